#pragma once
// Menu 105 drawn with Dear ImGui in the band above the picture. In full screen there is no band:
// the bar drops down over the picture while the game says so (the pointer at the top edge), and
// stays while one of its menus is open so the pointer can travel into it.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ui/menu_state.h"

// The text a menu shows for a label: "&" marks the access key on desktop menus and is dropped,
// "&&" stands for one "&".
std::string MenuLabel(const std::string& label);
// The access key of a label as an upper-case ASCII letter or digit, 0 when it has none; `at`
// receives its byte offset in MenuLabel(label).
char MenuAccessKey(const std::string& label, size_t* at = nullptr);

// The rules of a desktop menu bar, apart from drawing: one popup at a time, Alt + access key
// opens a popup or runs a command, the arrows walk the bar and the open popup, Escape and a click
// elsewhere close. Every call answers the command id chosen, or 0.
class MenuBarNav {
public:
    enum class Key { Left, Right, Up, Down, Enter, Escape };

    MenuBarNav(const MenuBarModel& model, std::function<bool(int32_t)> available)
        : model_(model), available_(std::move(available)) {}

    int32_t AltLetter(char key);
    // A letter without Alt: an item of the open popup, or an entry while the bar has the keys.
    int32_t Letter(char key);
    int32_t Press(Key k);
    // Alt pressed and released with nothing else: the bar takes the keyboard, or gives it back.
    void AltTapped();
    // The first menu drops open with its first item highlighted, as from the keyboard (a game
    // controller's Start); a second call closes it again.
    void OpenFirst();

    int32_t ClickEntry(int index);
    void HoverEntry(int index);
    int32_t ClickItem(int index);
    void HoverItem(int index);
    void Close();

    // The bar holds the pointer and keyboard: a popup is open or an entry is highlighted.
    bool Active() const { return active_; }
    int OpenEntry() const { return open_; }
    int HotEntry() const { return hot_; }
    int HotItem() const { return item_; }
    // Opened from the keyboard: access keys are shown underlined.
    bool ByKeyboard() const { return byKeyboard_; }
    bool Usable(const MenuBarItem& item) const;
    static bool IsPopup(const MenuBarItem& e) { return !e.items.empty() || e.id == 0; }

private:
    int32_t Choose(const MenuBarItem& item);
    void OpenPopup(int index, bool selectFirst);
    int NextItem(int from, int step) const;

    const MenuBarModel& model_;
    std::function<bool(int32_t)> available_;
    // dropped_: a popup was opened, so moving along the bar opens the next one.
    bool active_ = false, byKeyboard_ = false, dropped_ = false;
    int open_ = -1, hot_ = -1, item_ = -1;
};

// A key press as the window received it. Several can come between two frames; the bar's keyboard
// walk takes each of them, in order.
struct MenuKeyPress {
    int scancode = 0;
    bool alt = false;     // Alt was down as the key went down
    bool repeat = false;  // the desktop's auto-repeat
};
// The presses of the frame being drawn, set by the window around each frame. Without them (null)
// the bar reads ImGui's key state, which sees a key pressed several times in a frame once.
void SetMenuKeyPresses(const std::vector<MenuKeyPress>* presses);

class MenuBarWidget {
public:
    // `choose` receives the id of each chosen item; it runs inside the ImGui frame, so it should
    // only post the command. `available` false shows an item disabled (its dialog is missing).
    MenuBarWidget(const MenuBarModel& model, std::function<void(int32_t)> choose,
                  std::function<bool(int32_t)> available = {})
        : model_(model), choose_(std::move(choose)), nav_(model, std::move(available)) {}

    // One turn inside an ImGui frame. `shown` false hides the bar unless it is in use. `height`
    // is the band the bar fills; everything else scales with it. `interactive` false (under a
    // modal dialog) draws the bar without letting it answer.
    void Draw(bool shown, float height, bool interactive = true);
    bool MenuOpen() const { return nav_.OpenEntry() >= 0; }
    // The bar wants the pointer and keys to itself: they must not reach the game meanwhile.
    bool Grabbing() const { return nav_.Active(); }
    // A game controller: Start opens the first menu, then its D-pad and buttons arrive as the
    // arrow keys, Return and Escape. Outside the ImGui frame; chosen items are posted as usual.
    void OpenFromPad() { nav_.OpenFirst(); }
    void PadKey(::Key k);

    // Screen rectangles of the items drawn in the last turn, by command id (popup titles by their
    // position, as -1 - index): where a pointer has to go to reach them.
    struct Rect { float x0, y0, x1, y1; };
    const std::map<int32_t, Rect>& ItemRects() const { return rects_; }

private:
    void Keyboard();
    void Run(int32_t id);

    const MenuBarModel& model_;
    std::function<void(int32_t)> choose_;
    MenuBarNav nav_;
    std::map<int32_t, Rect> rects_;
    bool altHeld_ = false, altUsed_ = false;
};
