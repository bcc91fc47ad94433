#pragma once
// Dialog 115, "環境設定": the reader's settings on a working copy that OK makes live.
#include <cstdint>

#include "ui/ui_state.h"

struct Game;

// Control ids of dialog 115.
enum : int {
    kSetOk = 1,
    kSetCancel = 2,
    kSetTextSpeed0 = 1127,  // ..1130: 一括, 高速, 通常, 低速
    kSetReadText0 = 1131,   // 1131, 1132
    kSetSkip0 = 1133,       // 1133, 1134
    kSetAutoSpeed0 = 1135,  // ..1137
    kSetWaitVoice = 1138,
    kSetSimplified = 1139,
    kSetWindowMode = 1140,
    kSetFullScreen = 1141,
    kSetShadow = 1142,
};

class SettingsDialogLogic {
public:
    explicit SettingsDialogLogic(const Settings& live) : copy_(live) {}
    // A control used; ids that are not controls of the dialog are ignored. OK and Cancel end it.
    void Click(int id);
    // Whether a radio button or check box shows its mark. Each row follows its own setting, so
    // choosing in one row never unmarks another.
    bool Marked(int id) const;
    const Settings& Copy() const { return copy_; }
    bool Ended() const { return result_ != 0; }
    int Result() const { return result_; }  // 1 OK, 2 Cancel
    void Cancel() { result_ = kSetCancel; }

private:
    Settings copy_;
    int result_ = 0;
};

// OK: switches the display when the copy's screen mode differs, then makes every edited setting
// live. Settings the dialog does not edit keep their live values.
void ApplySettingsCopy(Game& g, const Settings& copy);

// Draws the dialog in the game window until it ends; false when there is no window (the dialog
// then counts as cancelled). Defined with the drawing code.
bool RunSettingsDialogView(Game& g, SettingsDialogLogic& d);
