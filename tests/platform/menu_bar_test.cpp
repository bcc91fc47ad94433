// The menu bar widget in an ImGui context of its own, driven by a simulated pointer.
#include <gtest/gtest.h>
#include <imgui.h>

#include <SDL_scancode.h>

#include <string>
#include <vector>

#include "platform/sdl/sdl_menu_bar.h"

namespace {

// Checks the menu bar at three levels: the label helpers, the navigation rules on their own, and
// the drawn widget fed with made-up mouse and key state. The fixture gives each test a fresh ImGui
// context, model and widget, and the widget's callback appends command ids to one list that the
// tests compare. Input goes into ImGui's IO structure before a frame is drawn, and clicks are
// aimed with the item rectangles left by an earlier frame, so a test draws at least once before it
// clicks.
class MenuBar : public ::testing::Test {
protected:
    // The callback writes to chosen and the widget is given the model, so both are declared before
    // widget: members are built in declaration order, whatever the order here.
    MenuBar() : model(DefaultMenuBar()), widget(model, [this](int32_t id) { chosen.push_back(id); }) {
        ctx = ImGui::CreateContext();
        ImGui::SetCurrentContext(ctx);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(640, 500);
        io.DeltaTime = 1.0f / 30;
        // A null name keeps ImGui from loading or saving window settings on disk, so runs do not
        // affect one another.
        io.IniFilename = nullptr;
        unsigned char* px;
        int w, h;
        // No renderer backend is set up to build the font atlas, and NewFrame asserts on an
        // unbuilt one; the pixels returned here are not used.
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
        // ImGui finds presses and releases by comparing one frame with the last, hence separate
        // frames for down and up; the first two let the hover settle before the button goes down.
        for (bool down : {false, false, true, true, false, false}) Frame(shown, x, y, down);
    }
    void ClickItem(int32_t key, bool shown = true) {
        // A failed ASSERT leaves only this helper, not the calling test, and it stops at() from
        // throwing on a missing key.
        ASSERT_TRUE(widget.ItemRects().count(key)) << key;
        const auto r = widget.ItemRects().at(key);
        ClickAt((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, shown);
    }

    // A tap quicker than a frame: the keys are down together for one frame only.
    void Tap(std::initializer_list<int> scancodes) {
        ImGuiIO& io = ImGui::GetIO();
        for (int sc : scancodes) io.KeysDown[sc] = true;
        Frame(true, 600, 300, false);
        for (int sc : scancodes) io.KeysDown[sc] = false;
        Frame(true, 600, 300, false);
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

// The reported position is a byte offset into the text as displayed, with the marks gone: "A &&
// &B" shows as "A & B", so B is at 4, while the three kana take three UTF-8 bytes each and put L
// at 10. The key comes back in upper case.
TEST(MenuLabels, AccessKeyAndWhereItShows) {
    struct Case {
        const char* label;
        char key;
        size_t at;
    } cases[] = {
        {"ロード(&L)", 'L', std::string("ロード(").size()},
        {"&file", 'F', 0},
        {"A && &B", 'B', 4},
        {"none", 0, 99},
        {"end&", 0, 99},
        {"&&", 0, 99},
    };
    for (const Case& c : cases) {
        // 99 is no real position in these labels, so it shows that a label without a key leaves
        // the output untouched.
        size_t at = 99;
        EXPECT_EQ(MenuAccessKey(c.label, &at), c.key) << c.label;
        EXPECT_EQ(at, c.at) << c.label;
    }
}

// The bar's rules without drawing: each step is a key, a letter with or without Alt, or a
// click or hover on an entry or item; the table says what is open and chosen afterwards.
TEST(MenuBarRules, KeyboardAndPointerWalkTheBarOneMenuAtATime) {
    enum Op { AltKey, Plain, Press, ClickEntry, HoverEntry, ClickItem, AltTap, PadStart };
    struct Step {
        Op op;
        int arg;  // letter, key, or index
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // -1 stands for no open entry or no highlighted item. A menu opened by key starts on item
        // 0, one opened by the pointer starts with no highlight.
        int open, hotItem;
        std::vector<int32_t> chosen;
    };
    using K = MenuBarNav::Key;
    const Case cases[] = {
        {"Alt+D opens the system menu on its first item", {{AltKey, 'D'}}, 0, 0, {}},
        {"Alt+L runs load at once", {{AltKey, 'L'}}, -1, -1, {kCmdLoad}},
        {"a letter then runs the open menu's item", {{AltKey, 'D'}, {Plain, 'X'}}, -1, -1, {kCmdQuit}},
        {"a letter no item has does nothing", {{AltKey, 'D'}, {Plain, 'Q'}}, 0, 0, {}},
        {"without Alt a letter is the game's", {{Plain, 'D'}}, -1, -1, {}},
        {"Escape closes", {{AltKey, 'D'}, {Press, int(K::Escape)}}, -1, -1, {}},
        {"Down walks the items", {{AltKey, 'D'}, {Press, int(K::Down)}, {Press, int(K::Down)}}, 0, 2, {}},
        {"Up from the first wraps to the last", {{AltKey, 'D'}, {Press, int(K::Up)}}, 0, 6, {}},
        {"Enter runs the highlighted item",
         {{AltKey, 'D'}, {Press, int(K::Down)}, {Press, int(K::Enter)}}, -1, -1, {kCmdAutoMode}},
        {"Right leaves the popup for the next entry", {{AltKey, 'D'}, {Press, int(K::Right)}}, -1, -1, {}},
        {"Left from the first entry wraps round to help, Enter runs it",
         {{AltKey, 'D'}, {Press, int(K::Left)}, {Press, int(K::Enter)}}, -1, -1, {kCmdHelp}},
        {"Right and Left come back into the popup",
         {{AltKey, 'D'}, {Press, int(K::Right)}, {Press, int(K::Left)}, {Press, int(K::Down)}}, 0, 1, {}},
        {"a lone Alt gives the bar the keys; Down opens",
         {{AltTap, 0}, {Press, int(K::Down)}}, 0, 0, {}},
        {"a second lone Alt gives them back", {{AltTap, 0}, {AltTap, 0}, {Press, int(K::Down)}}, -1, -1, {}},
        {"a click on load while the menu is open closes it and runs load",
         {{ClickEntry, 0}, {ClickEntry, 1}}, -1, -1, {kCmdLoad}},
        {"a second click on the open entry closes it", {{ClickEntry, 0}, {ClickEntry, 0}}, -1, -1, {}},
        {"hovering another entry while a menu is open leaves the popup", {{ClickEntry, 0}, {HoverEntry, 2}}, -1, -1, {}},
        {"hovering back reopens it", {{ClickEntry, 0}, {HoverEntry, 2}, {HoverEntry, 0}}, 0, -1, {}},
        {"a separator is not an item", {{ClickEntry, 0}, {ClickItem, 3}}, 0, -1, {}},
        {"an item click runs it and closes", {{ClickEntry, 0}, {ClickItem, 6}}, -1, -1, {kCmdQuit}},
        {"a controller's Start opens the first menu on its first item", {{PadStart, 0}}, 0, 0, {}},
        {"a second Start closes it", {{PadStart, 0}, {PadStart, 0}}, -1, -1, {}},
        {"Start over a menu opened by the pointer closes it", {{ClickEntry, 0}, {PadStart, 0}}, -1, -1, {}},
        {"after Start the keys walk on", {{PadStart, 0}, {Press, int(K::Up)}, {Press, int(K::Enter)}}, -1, -1, {kCmdQuit}},
    };
    for (const Case& c : cases) {
        MenuBarModel model = DefaultMenuBar();
        MenuBarNav nav(model, {});
        std::vector<int32_t> chosen;
        for (const Step& s : c.steps) {
            // 0 means no command to run; hover, a lone Alt and Start change only what is open or
            // highlighted, so they leave it at 0.
            int32_t id = 0;
            switch (s.op) {
                case AltKey: id = nav.AltLetter(char(s.arg)); break;
                case Plain: id = nav.Letter(char(s.arg)); break;
                case Press: id = nav.Press(K(s.arg)); break;
                case ClickEntry: id = nav.ClickEntry(s.arg); break;
                case HoverEntry: nav.HoverEntry(s.arg); break;
                case ClickItem: id = nav.ClickItem(s.arg); break;
                case AltTap: nav.AltTapped(); break;
                case PadStart: nav.OpenFirst(); break;
            }
            if (id) chosen.push_back(id);
        }
        EXPECT_EQ(nav.OpenEntry(), c.open) << c.name;
        EXPECT_EQ(nav.HotItem(), c.hotItem) << c.name;
        EXPECT_EQ(chosen, c.chosen) << c.name;
        // The bar can hold the keys with no popup open, as after Alt+D and Left, where Enter still
        // runs help; the highlighted entry covers that state.
        EXPECT_EQ(nav.Active(), c.open >= 0 || nav.HotEntry() >= 0) << c.name;
    }
}

// Grayed or missing: an item that cannot run is passed over by the keys and refuses clicks.
TEST(MenuBarRules, UnusableItemsAreSkippedAndRefused) {
    MenuBarModel model = DefaultMenuBar();
    FindMenuItem(model, kCmdHideMessage)->enabled = false;
    FindMenuItem(model, kCmdReturnToTitle)->enabled = false;
    // The predicate is a second way to rule out a command, apart from the enabled flag: Load stays
    // enabled in the model yet is refused.
    MenuBarNav nav(model, [](int32_t id) { return id != kCmdLoad; });
    EXPECT_EQ(nav.AltLetter('L'), 0) << "load's dialog is missing";
    EXPECT_EQ(nav.AltLetter('D'), 0);
    EXPECT_EQ(nav.HotItem(), 1) << "the grayed first item is passed over";
    // Two presses move five rows, from item 1 to item 6, because rows that cannot run do not count
    // as stops.
    nav.Press(MenuBarNav::Key::Down);
    nav.Press(MenuBarNav::Key::Down);
    EXPECT_EQ(nav.HotItem(), 6) << "past the separators and the grayed Return to title";
    EXPECT_EQ(nav.Letter('T'), 0);
    EXPECT_EQ(nav.ClickItem(0), 0);
    EXPECT_EQ(nav.OpenEntry(), 0) << "a refused item leaves the menu open";
}

TEST_F(MenuBar, ItemsInTheBandSendTheirCommands) {
    // Rectangles exist only for what has been drawn, so one frame has to pass before the first
    // lookup.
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
    // The widget was built before this change, so the test passes only if the widget reads the
    // fixture's own model and not a copy taken at construction.
    FindMenuItem(model, kCmdSave)->enabled = false;
    Frame(true, 600, 300, false);
    ClickItem(kCmdSave);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(MenuBar, AltAndALetterInOneQuickTapOpenTheMenuAndALetterRunsItsItem) {
    Tap({SDL_SCANCODE_LALT, SDL_SCANCODE_D});
    ASSERT_TRUE(widget.MenuOpen());
    EXPECT_TRUE(widget.Grabbing()) << "keys must not reach the game meanwhile";
    Tap({SDL_SCANCODE_A});
    EXPECT_EQ(chosen, std::vector<int32_t>{kCmdAutoMode});
    EXPECT_FALSE(widget.Grabbing());
}

TEST_F(MenuBar, UnderAModalDialogTheBarNeitherOpensNorAnswers) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[SDL_SCANCODE_LALT] = io.KeysDown[SDL_SCANCODE_D] = true;
    ImGui::NewFrame();
    // Frame passes no third argument, so this frame is written out by hand; the false is what
    // keeps the bar from taking Alt+D, which opens the menu in the test above.
    widget.Draw(true, 20.0f, false);
    ImGui::Render();
    EXPECT_FALSE(widget.MenuOpen());
}

TEST_F(MenuBar, TheEntriesFillTheBandAndThePopupOpensBelowIt) {
    Frame(true, 600, 300, false);
    ClickItem(-1);
    ASSERT_TRUE(widget.MenuOpen());
    const auto& rects = widget.ItemRects();
    for (size_t i = 0; i < model.entries.size(); ++i) {
        const MenuBarItem& e = model.entries[i];
        const int32_t key = MenuBarNav::IsPopup(e) ? -1 - int32_t(i) : e.id;
        ASSERT_TRUE(rects.count(key)) << key;
        EXPECT_LE(rects.at(key).y1, 20.0f) << key;
    }
    for (const MenuBarItem& item : model.entries[0].items) {
        if (item.separator) continue;
        ASSERT_TRUE(rects.count(item.id)) << item.id;
        EXPECT_GE(rects.at(item.id).y0, 20.0f) << item.id;
    }
}

TEST_F(MenuBar, FullScreenBarShowsOnlyWhenAskedButStaysWhileAMenuIsOpen) {
    // The pointer is inside the band at y 5, yet the bar stays hidden: the widget goes by the flag
    // and does not reveal itself on hover.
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
