// Message boxes drawn in an ImGui context of their own.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "ui/dialogs.h"

namespace {

class MessageBoxTest : public ::testing::Test {
protected:
    MessageBoxTest() {
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(200, 60);
        io.DeltaTime = 1.0f / 30;
        io.IniFilename = nullptr;
        unsigned char* px;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    }
    ~MessageBoxTest() override { ImGui::DestroyContext(ctx); }

    // One turn of the box.
    void Frame(MessageBoxView& box) {
        ImGui::NewFrame();
        DrawMessageBox(box);
        ImGui::Render();
    }
    ImGuiContext* ctx = nullptr;
};

// A box in a desktop window of its own is titled by the window manager: no title bar inside,
// and it asks for a window as large as its text, however small the window is now.
TEST_F(MessageBoxTest, OwnWindowBoxHasNoTitleOfItsOwnAndAsksForRoomForItsText) {
    const std::string longText(90, 'W');
    MessageBoxView box{longText, "Caption", BoxButtons::Ok, BoxIcon::None};
    box.ownWindow = true;
    for (int i = 0; i < 3; ++i) Frame(box);
    const float textW = ImGui::CalcTextSize(longText.c_str()).x;
    EXPECT_GT(box.size[0], textW);
    EXPECT_GT(box.size[1], ImGui::GetTextLineHeight() * 2) << "text and the button row";
    EXPECT_LT(box.size[1], 200.0f);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    int found = 0;
    for (ImGuiWindow* w : g.Windows) {
        if (std::string(w->Name).find("message-box") == std::string::npos) continue;
        ++found;
        EXPECT_TRUE(w->Flags & ImGuiWindowFlags_NoTitleBar);
    }
    EXPECT_EQ(found, 1);
}

}  // namespace
