// Dialogs 106 and 109 as dialog models: a switch and a slider per row, by the ids of each
// template. Texts and positions come from the working copy after every change.
#include <string>

#include "shell/game.h"
#include "ui/dialog_model.h"
#include "ui/sound_dialog.h"

namespace {

// Holds no settings of its own: each event goes to the logic first, and Sync then copies the
// result into the controls.
class SoundDialog : public Dialog {
public:
    // The height grows with the voices: 64 + 30 * 4 = 184 for two and 214 for three. The buttons
    // then start at y 140 or 170.
    explicit SoundDialog(SoundDialogLogic& logic)
        : Dialog(logic.Id(), "サウンド設定", 420, 64 + 30 * (2 + logic.Voices())), logic_(logic) {
        float y = 0;
        Row(SoundControl::MusicSwitch, SoundControl::MusicSlider, 0, y);
        Row(SoundControl::EffectSwitch, SoundControl::EffectSlider, 0, y += 30);
        // The first voice row moves down 40 instead of 30, which leaves a gap below the effects
        // row: voices start at 70, then 100.
        for (int c = 0; c < logic.Voices(); ++c) Row(SoundControl::VoiceSwitch, SoundControl::VoiceSlider, c, y += 30 + (c == 0 ? 10 : 0));
        y += 40;
        AddButton(1, "OK", {230, y, 85, 26});
        AddButton(2, "キャンセル", {325, y, 95, 26});
    }

    void OnOpen(Game&) override { Sync(); }
    void OnClick(Game&, int id) override {
        logic_.Click(id);
        Sync();
        if (logic_.Ended()) End(logic_.Result());
    }
    void OnSlider(Game&, int id, int value) override {
        logic_.Slide(id, value);
        Sync();
    }
    void OnCancel(Game&) override {
        logic_.Cancel();
        End(logic_.Result());
    }

private:
    // The check box starts with empty text; Sync fills it in when the dialog opens.
    void Row(SoundControl sw, SoundControl sl, int voice, float y) {
        AddCheckBox(logic_.IdOf(sw, voice), {}, {0, y, 160, 24});
        AddSlider(logic_.IdOf(sl, voice), {170, y, 250, 24}, 0, 20);
    }
    void Sync() {
        for (const DialogControl& c : Controls()) {
            // The loop's reference is const, so Find supplies the control to write to. Buttons
            // match neither kind and stay as they are.
            DialogControl* m = Find(c.id);
            if (m->kind == ControlKind::CheckBox) {
                m->checked = logic_.Checked(c.id);
                m->text = logic_.Text(c.id);
            } else if (m->kind == ControlKind::Slider) {
                m->value = logic_.Position(c.id);
            }
        }
    }
    SoundDialogLogic& logic_;
};

}  // namespace

bool RunSoundDialogView(Game& g, SoundDialogLogic& logic) {
    SoundDialog d(logic);
    // Logic that has ended counts as success even when RunDialog returns a negative value, so the
    // caller does not turn an OK into a Cancel.
    return RunDialog(g, d) >= 0 || logic.Ended();
}
