// The menu bar's model and the rules that gray Return to title and set the check marks.
#include "ui/menu_state.h"

#include "script/parse_text.h"
#include "shell/game.h"

namespace {

// The remaining fields keep their defaults, so a command starts enabled, unchecked and without
// inner items.
MenuBarItem Command(int32_t id, const char* label) {
    MenuBarItem item;
    item.id = id;
    item.label = label;
    return item;
}

MenuBarItem Separator() {
    MenuBarItem item;
    item.separator = true;
    return item;
}

// Searches depth first, so a command inside a popup is found as well. The pointer leads into the
// model and is good only until the item lists change.
const MenuBarItem* Find(const std::vector<MenuBarItem>& items, int32_t id) {
    for (const MenuBarItem& item : items) {
        // Popups and separators carry id 0, so a search for 0 must find nothing.
        if (!item.separator && item.id == id && id != 0) return &item;
        if (const MenuBarItem* inner = Find(item.items, id)) return inner;
    }
    return nullptr;
}

// An id that is not in the bar is ignored.
void SetEnabled(Game& g, int32_t id, bool enabled) {
    if (MenuBarItem* item = FindMenuItem(g.ui.MenuBar, id)) item->enabled = enabled;
}

void SetChecked(Game& g, int32_t id, bool checked) {
    if (MenuBarItem* item = FindMenuItem(g.ui.MenuBar, id)) item->checked = checked;
}

}  // namespace

MenuBarModel DefaultMenuBar() {
    MenuBarModel m;
    MenuBarItem system;
    system.label = "システム(&D)";
    system.items = {
        Command(kCmdHideMessage, "メッセージ消去(&E)"),
        Command(kCmdAutoMode, "オートモード(&A)"),
        Command(kCmdAutoSkip, "オートスキップ(&S)"),
        Separator(),
        Command(kCmdReturnToTitle, kReturnToTitleLabel),
        Separator(),
        Command(kCmdQuit, "ゲームを終了する(&X)"),
    };
    m.entries = {
        system,
        Command(kCmdLoad, "ロード(&L)"),
        Command(kCmdSave, "セーブ(&S)"),
        Command(kCmdSettings, "環境設定(&W)"),
        Command(kCmdSoundSettings, "サウンド設定(&O)"),
        Command(kCmdHelp, "ヘルプ(&H)"),
    };
    return m;
}

MenuBarItem* FindMenuItem(MenuBarModel& menu, int32_t id) {
    return const_cast<MenuBarItem*>(Find(menu.entries, id));
}

const MenuBarItem* FindMenuItem(const MenuBarModel& menu, int32_t id) { return Find(menu.entries, id); }

// Bits other than the three tested change no item. 0x3F57 contains 0x4 and 0x800, so it grays the
// item and refreshes the checks; 0xA8 and 0x58 contain 0x8 and enable it; 0x54 grays it. If both
// 0x4 and 0x8 were set, enabling would win because it comes second.
void UpdateMenuState(Game& g, int mask) {
    if (mask & 0x4) SetEnabled(g, kCmdReturnToTitle, false);
    if (mask & 0x8) SetEnabled(g, kCmdReturnToTitle, true);
    if (mask & 0x800) {
        SetChecked(g, kCmdAutoMode, g.ui.AutoMode == 1);
        SetChecked(g, kCmdAutoSkip, g.ui.SkipMode == 1);
    }
    // Advances even when no item changed, so a caching widget may redraw without need but does not
    // miss a change.
    ++g.ui.MenuBar.revision;
}

void MenuStateForMode(Game& g, int refreshAll) {
    // Has to come before the switch: it grays the item, and the mode's own mask may then enable it
    // again. In a mode the switch doesn't list, it stays gray.
    if (refreshAll == 1) UpdateMenuState(g, 0x3F57);
    switch (g.GameMode) {
        case ModeMessage:
        case ModeImageButton:
            UpdateMenuState(g, g.ui.ClickCounter != 0 ? 0xA8 : 0x58);
            break;
        case ModeMenu:
        case ModeChoice2:
        case ModeChoice3:
            UpdateMenuState(g, 0xA8);
            break;
        case ModeTitleMenu:
            UpdateMenuState(g, 0x54);
            break;
        case ModeMessageB:
        case ModeWindowHidden:
        case ModeBacklog:
        case ModeImageButtonB:
        case ModeChoice2B:
        case ModeChoice3B:
            UpdateMenuState(g, 0x58);
            break;
        case ModeScript:
            UpdateMenuState(g, 0x3F57);
            break;
        default:
            break;
    }
}

// False also when the item is missing, not just when its text differs.
bool ReturnLabelIsDefault(Game& g) {
    const MenuBarItem* item = FindMenuItem(g.ui.MenuBar, kCmdReturnToTitle);
    return item && item->label == kReturnToTitleLabel;
}

void SetReturnLabel(Game& g, const char* shiftJis) {
    if (MenuBarItem* item = FindMenuItem(g.ui.MenuBar, kCmdReturnToTitle)) {
        item->label = ShiftJisToUtf8(shiftJis);
        ++g.ui.MenuBar.revision;
    }
}

// Puts back the text alone; whether the item is enabled stays as it was.
void RestoreReturnLabel(Game& g) {
    if (MenuBarItem* item = FindMenuItem(g.ui.MenuBar, kCmdReturnToTitle)) {
        item->label = kReturnToTitleLabel;
        ++g.ui.MenuBar.revision;
    }
}
