// The menu bar widget in an ImGui context of its own, driven by a simulated pointer.
#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

#include "platform/sdl/sdl_menu_bar.h"

namespace {

class MenuBar : public ::testing::Test {
protected:
    MenuBar() : model(DefaultMenuBar()), widget(model, [this](int32_t id) { chosen.push_back(id); }) {
        ctx = ImGui::CreateContext();
        ImGui::SetCurrentContext(ctx);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(640, 500);
        io.DeltaTime = 1.0f / 30;
        io.IniFilename = nullptr;
        unsigned char* px;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    }
    ~MenuBar() override { ImGui::DestroyContext(ctx); }

    void Frame(bool shown, float x, float y, bool down) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        widget.Draw(shown, 20.0f);
        ImGui::Render();
    }
    // Press and release over a point, with a few still frames around it.
    void ClickAt(float x, float y, bool shown = true) {
        for (bool down : {false, false, true, true, false, false}) Frame(shown, x, y, down);
    }
    void ClickItem(int32_t key, bool shown = true) {
        ASSERT_TRUE(widget.ItemRects().count(key)) << key;
        const auto r = widget.ItemRects().at(key);
        ClickAt((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, shown);
    }

    ImGuiContext* ctx = nullptr;
    MenuBarModel model;
    std::vector<int32_t> chosen;
    MenuBarWidget widget;
};

TEST(MenuLabels, AccessKeyMarksAreDropped) {
    EXPECT_EQ(MenuLabel("ロード(&L)"), "ロード(L)");
    EXPECT_EQ(MenuLabel("&File"), "File");
    EXPECT_EQ(MenuLabel("A && B"), "A & B");
    EXPECT_EQ(MenuLabel("end&"), "end");
}

TEST_F(MenuBar, ItemsInTheBandSendTheirCommands) {
    Frame(true, 600, 300, false);
    ASSERT_TRUE(widget.ItemRects().count(kCmdLoad));
    const auto load = widget.ItemRects().at(kCmdLoad);
    EXPECT_LE(load.y1, 20.0f) << "the bar fits the band above the picture";
    ClickItem(kCmdLoad);
    EXPECT_EQ(chosen, std::vector<int32_t>{kCmdLoad});

    // The first entry is a popup; its items reach the game only once it is open.
    ClickItem(-1);
    ASSERT_TRUE(widget.MenuOpen());
    ClickItem(kCmdQuit);
    EXPECT_EQ(chosen, (std::vector<int32_t>{kCmdLoad, kCmdQuit}));
}

TEST_F(MenuBar, GrayedItemsDoNothing) {
    FindMenuItem(model, kCmdSave)->enabled = false;
    Frame(true, 600, 300, false);
    ClickItem(kCmdSave);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(MenuBar, FullScreenBarShowsOnlyWhenAskedButStaysWhileAMenuIsOpen) {
    Frame(false, 10, 5, false);
    EXPECT_TRUE(widget.ItemRects().empty()) << "hidden";
    Frame(true, 600, 300, false);
    ClickItem(-1);
    ASSERT_TRUE(widget.MenuOpen());
    // The pointer has left the top edge on its way into the menu: the game no longer asks for
    // the bar, yet the open menu keeps it.
    ClickItem(kCmdAutoMode, false);
    EXPECT_EQ(chosen, std::vector<int32_t>{kCmdAutoMode});
    Frame(false, 600, 300, false);
    Frame(false, 600, 300, false);
    EXPECT_TRUE(widget.ItemRects().empty()) << "gone once the menu closed";
}

}  // namespace
