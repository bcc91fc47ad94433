#pragma once
// The menu bar's model (menu 105): item states, check marks and the Return-to-title label.
// Plain data that a menu-bar widget walks each redraw; changed only on the main thread.
#include <cstdint>
#include <string>
#include <vector>

struct Game;

// Command ids of menu 105 and of the two commands that have no item.
enum : int32_t {
    kCmdHistoryBack = 40001,
    kCmdHistoryForward = 40002,
    kCmdSoundSettings = 40005,
    kCmdHideMessage = 40045,
    kCmdAutoMode = 40046,
    kCmdReturnToTitle = 40048,
    kCmdQuit = 40049,
    kCmdHelp = 40056,
    kCmdSettings = 40062,
    kCmdSave = 40066,
    kCmdLoad = 40067,
    kCmdAutoSkip = 40068,
};

// The default text of item 40048.
inline constexpr char kReturnToTitleLabel[] = "タイトルへ戻る(&T)";

struct MenuBarItem {
    int32_t id = 0;            // command sent when chosen; 0 for a popup or a separator
    std::string label;         // UTF-8; "&" marks the access key
    bool separator = false;
    bool enabled = true;       // false: disabled and drawn grayed
    bool checked = false;
    std::vector<MenuBarItem> items;  // a popup's items, in order; empty for a command
};

struct MenuBarModel {
    std::vector<MenuBarItem> entries;  // the bar's top level, in order
    uint32_t revision = 0;             // advanced by every change, for a widget that caches
};

// Menu 105 as it is when the window is created: everything enabled, nothing checked.
MenuBarModel DefaultMenuBar();
MenuBarItem* FindMenuItem(MenuBarModel& menu, int32_t id);
const MenuBarItem* FindMenuItem(const MenuBarModel& menu, int32_t id);

// Each set bit selects one change: 0x4 gray 40048, 0x8 enable 40048, 0x800 check marks of
// 40046/40068 follow AutoMode/SkipMode.
void UpdateMenuState(Game& g, int mask);
void MenuStateForMode(Game& g, int refreshAll);
bool ReturnLabelIsDefault(Game& g);
// Item 40048's text from script text (Shift-JIS); bytes that are not Shift-JIS show as "?".
void SetReturnLabel(Game& g, const char* shiftJis);
void RestoreReturnLabel(Game& g);
