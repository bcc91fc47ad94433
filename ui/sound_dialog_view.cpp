// Dialogs 106 and 109 drawn with Dear ImGui: a switch and a slider per row.
#include <imgui.h>

#include "shell/game.h"
#include "ui/dialog_controls.h"
#include "ui/dialogs.h"
#include "ui/sound_dialog.h"

namespace {

void Row(SoundDialogLogic& d, SoundControl switchKind, SoundControl sliderKind, int voice) {
    const int sw = d.IdOf(switchKind, voice), sl = d.IdOf(sliderKind, voice);
    bool on = d.Checked(sw);
    // The text changes with the switch; the id must not.
    const std::string label = d.Text(sw) + "##" + std::to_string(sw);
    if (ImGui::Checkbox(label.c_str(), &on)) d.Click(sw);
    ImGui::SameLine(170.0f);
    int v = d.Position(sl);
    ImGui::SetNextItemWidth(220.0f);
    const std::string slider = "##" + std::to_string(sl);
    if (ImGui::SliderInt(slider.c_str(), &v, 0, 20)) d.Slide(sl, v);
}

void Frame(SoundDialogLogic& d) {
    const std::string title = std::string("サウンド設定###sound-") + std::to_string(d.Id());
    if (BeginDialogWindow(title.c_str(), 0.0f)) {
        Row(d, SoundControl::MusicSwitch, SoundControl::MusicSlider, 0);
        Row(d, SoundControl::EffectSwitch, SoundControl::EffectSlider, 0);
        ImGui::Separator();
        for (int c = 0; c < d.Voices(); ++c) Row(d, SoundControl::VoiceSwitch, SoundControl::VoiceSlider, c);
        ImGui::Spacing();
        ImGui::Separator();
        const float bw = 96.0f;
        ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 2 * bw - ImGui::GetStyle().ItemSpacing.x);
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        if (ImGui::Button("OK", ImVec2(bw, 0))) d.Click(1);
        ImGui::SameLine();
        if (ImGui::Button("キャンセル", ImVec2(bw, 0))) d.Click(2);
    }
    EndDialogWindow();
    if (!d.Ended() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) d.Click(2);
}

}  // namespace

bool RunSoundDialogView(Game& g, SoundDialogLogic& d) {
    return RunModalDialog(g, [&d] {
        Frame(d);
        return !d.Ended();
    });
}
