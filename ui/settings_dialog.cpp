/*
 * Clicks edit a private copy of the settings, and the live ones change only when the dialog ends
 * with OK. OpenSettingsDialog builds the logic from the live settings, lets the view run it, then
 * either hands the copy to ApplySettingsCopy or drops it. Click and Marked must map ids to fields
 * in the same way, because the view draws its marks from Marked after each Click.
 */
#include "ui/settings_dialog.h"

#include "shell/frame.h"
#include "shell/game.h"
#include "ui/menu_dialogs.h"

namespace {
uint8_t Inverted(uint8_t v) { return v == 0 ? 1 : 0; }
}  // namespace

void SettingsDialogLogic::Click(int id) {
    Settings& c = copy_;
    // A radio's value is its distance from the first id of its row: 1129 - 1127 stores TextSpeed
    // 2, and Marked compares the same difference.
    if (id >= kSetTextSpeed0 && id <= kSetTextSpeed0 + 3) c.TextSpeed = uint8_t(id - kSetTextSpeed0);
    else if (id == kSetReadText0 || id == kSetReadText0 + 1) c.ReadTextDisplay = uint8_t(id - kSetReadText0);
    else if (id == kSetSkip0 || id == kSetSkip0 + 1) c.SkipReadOnly = uint8_t(id - kSetSkip0);
    else if (id >= kSetAutoSpeed0 && id <= kSetAutoSpeed0 + 2) c.AutoSpeed = uint8_t(id - kSetAutoSpeed0);
    else if (id == kSetWaitVoice) c.WaitForVoice = Inverted(c.WaitForVoice);
    else if (id == kSetSimplified) c.SimplifiedEffects = Inverted(c.SimplifiedEffects);
    else if (id == kSetShadow) c.ShadowEnabled = Inverted(c.ShadowEnabled);
    else if (id == kSetWindowMode || id == kSetFullScreen) c.FullScreen = id == kSetFullScreen ? 1 : 0;
    else if (id == kSetOk || id == kSetCancel) result_ = id;
}

bool SettingsDialogLogic::Marked(int id) const {
    const Settings& c = copy_;
    if (id >= kSetTextSpeed0 && id <= kSetTextSpeed0 + 3) return c.TextSpeed == id - kSetTextSpeed0;
    if (id == kSetReadText0 || id == kSetReadText0 + 1) return c.ReadTextDisplay == id - kSetReadText0;
    if (id == kSetSkip0 || id == kSetSkip0 + 1) return c.SkipReadOnly == id - kSetSkip0;
    if (id >= kSetAutoSpeed0 && id <= kSetAutoSpeed0 + 2) return c.AutoSpeed == id - kSetAutoSpeed0;
    if (id == kSetWaitVoice) return c.WaitForVoice != 0;
    if (id == kSetSimplified) return c.SimplifiedEffects != 0;
    if (id == kSetShadow) return c.ShadowEnabled != 0;
    if (id == kSetWindowMode) return c.FullScreen == 0;
    if (id == kSetFullScreen) return c.FullScreen != 0;
    return false;
}

void ApplySettingsCopy(Game& g, const Settings& copy) {
    Settings& live = g.settings;
    uint8_t screen = copy.FullScreen;
    // Compared before the live value is overwritten below, since it is also the value kept when
    // the switch is refused.
    if (screen != live.FullScreen) {
        // A switch the desktop refuses leaves the setting telling the truth about the screen.
        if (!ApplyDisplayMode(g, screen)) screen = live.FullScreen;
        if (g.platform.input) g.platform.input->SetPointerVisible(true);
    }
    // Copied field by field: assigning the whole struct would also write back the two movie
    // settings and lose the corrected screen mode.
    live.TextSpeed = copy.TextSpeed;
    live.ReadTextDisplay = copy.ReadTextDisplay;
    live.SkipReadOnly = copy.SkipReadOnly;
    live.AutoSpeed = copy.AutoSpeed;
    live.WaitForVoice = copy.WaitForVoice;
    live.SimplifiedEffects = copy.SimplifiedEffects;
    live.FullScreen = screen;
    live.ShadowEnabled = copy.ShadowEnabled;
}

bool OpenSettingsDialog(Game& g) {
    g.RenderEnabled = 0;
    SettingsDialogLogic d(g.settings);
    // A view that fails or leaves no result counts as Cancel, so the copy is applied only after an
    // explicit OK.
    if (!RunSettingsDialogView(g, d) || !d.Ended()) d.Cancel();
    if (d.Result() == kSetOk) ApplySettingsCopy(g, d.Copy());
    g.RenderEnabled = 1;
    return true;
}
