// The dialog font's atlas: the program's own texts are there from the start, and glyphs a game's
// labels need are added between frames, once each.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "ui/dialogs.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

class DialogFont : public ::testing::Test {
protected:
    void SetUp() override {
        ctx = ImGui::CreateContext();
        ImGui::SetCurrentContext(ctx);
        // fontconfig keeps a block of its configuration for the whole process.
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        const bool found = SetupDialogFont();
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
        if (!found) GTEST_SKIP() << "IPAGothic is not installed";
        ImGui::GetIO().DisplaySize = ImVec2(640, 500);
        ImGui::GetIO().Fonts->Build();
    }
    void TearDown() override {
        ReleaseDialogFont();
        ImGui::DestroyContext(ctx);
    }
    static bool Has(ImWchar c) { return ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(c) != nullptr; }
    // NeedDialogGlyphs is called while a frame draws, as the dialogs and the menu bar do.
    void Frame(const std::string& label) {
        ImGui::NewFrame();
        NeedDialogGlyphs(label);
        ImGui::Render();
    }
    ImGuiContext* ctx = nullptr;
};

TEST_F(DialogFont, HoldsTheProgramsTextsAndAddsAGamesGlyphsOnce) {
    // From the menus and dialogs; kana for any game text; not the whole of the kanji.
    // 終 了 □ あ ヴ Ａ ?
    for (ImWchar c : {0x7D42, 0x4E86, 0x25A1, 0x3042, 0x30F4, 0xFF21, 0x3F}) EXPECT_TRUE(Has(c)) << c;
    const ImWchar kDense = 0x9B31, kRose = 0x8594;  // 鬱 薔
    EXPECT_FALSE(Has(kDense));
    EXPECT_FALSE(Has(kRose));

    Frame("・01  鬱蒼とした薔薇の庭");
    EXPECT_FALSE(Has(kDense)) << "the atlas changes between frames only";
    EXPECT_TRUE(RebuildDialogFont());
    EXPECT_TRUE(Has(kDense));
    EXPECT_TRUE(Has(kRose));
    EXPECT_TRUE(Has(0x7D42)) << "what was there stays";

    // Known glyphs, ASCII and a character the face lacks do not rebuild it again and again.
    Frame("・01  鬱蒼とした薔薇の庭 abc");
    EXPECT_FALSE(RebuildDialogFont());
    Frame("\xF0\x9F\x98\x80 \xE2\x98\x83");  // beyond the font: asked for once
    RebuildDialogFont();
    Frame("\xE2\x98\x83");
    EXPECT_FALSE(RebuildDialogFont());
}

}  // namespace
