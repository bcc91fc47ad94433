#pragma once
// Menu 105 drawn with Dear ImGui in the band above the picture. In full screen there is no band:
// the bar drops down over the picture while the game says so (the pointer at the top edge), and
// stays while one of its menus is open so the pointer can travel into it.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "ui/menu_state.h"

// The text a menu shows for a label: "&" marks the access key on desktop menus and is dropped,
// "&&" stands for one "&".
std::string MenuLabel(const std::string& label);

class MenuBarWidget {
public:
    // `choose` receives the id of each chosen item; it runs inside the ImGui frame, so it should
    // only post the command.
    MenuBarWidget(const MenuBarModel& model, std::function<void(int32_t)> choose)
        : model_(model), choose_(std::move(choose)) {}

    // One turn inside an ImGui frame. `shown` false hides the bar unless a menu of it is open.
    // `height` is the band the bar fills.
    void Draw(bool shown, float height);
    bool MenuOpen() const { return menuOpen_; }

    // Screen rectangles of the items drawn in the last turn, by command id (popup titles by their
    // position, as -1 - index): where a pointer has to go to reach them.
    struct Rect { float x0, y0, x1, y1; };
    const std::map<int32_t, Rect>& ItemRects() const { return rects_; }

private:
    void Item(const MenuBarItem& item, int32_t key);

    const MenuBarModel& model_;
    std::function<void(int32_t)> choose_;
    bool menuOpen_ = false;
    std::map<int32_t, Rect> rects_;
};
