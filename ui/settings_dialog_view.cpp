// Dialog 115 drawn with Dear ImGui: the rows of the left column, the groups of the right one.
#include <imgui.h>

#include <vector>

#include "shell/game.h"
#include "ui/dialog_controls.h"
#include "ui/dialogs.h"
#include "ui/settings_dialog.h"

namespace {

struct Choice {
    int id;
    const char* label;
};

// `perLine` buttons side by side, so the dialog stays inside a 640-wide picture.
void Radios(SettingsDialogLogic& d, const std::vector<Choice>& row, std::vector<int>& alt, size_t perLine = 4) {
    for (size_t i = 0; i < row.size(); ++i) {
        if (i % perLine != 0) ImGui::SameLine();
        if (ImGui::RadioButton(dialogui::Shown(row[i].label, row[i].id).c_str(), d.Marked(row[i].id))) d.Click(row[i].id);
        if (dialogui::AltLetter(dialogui::Mnemonic(row[i].label))) alt.push_back(row[i].id);
    }
}

void Check(SettingsDialogLogic& d, int id, const char* label, std::vector<int>& alt) {
    bool on = d.Marked(id);
    if (ImGui::Checkbox(dialogui::Shown(label, id).c_str(), &on)) d.Click(id);
    if (dialogui::AltLetter(dialogui::Mnemonic(label))) alt.push_back(id);
}

// A label of a row, after the small square the dialog marks its rows with (drawn: not every
// Japanese face the dialogs may get has the square sign).
void Heading(const char* text) {
    ImGui::Spacing();
    const float size = ImGui::GetTextLineHeight() * 0.7f;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float top = p.y + (ImGui::GetTextLineHeight() - size) * 0.5f;
    ImGui::GetWindowDrawList()->AddRect(ImVec2(p.x + 1, top), ImVec2(p.x + 1 + size, top + size),
                                        ImGui::GetColorU32(ImGuiCol_Text));
    ImGui::Dummy(ImVec2(size + 2, size));
    ImGui::SameLine();
    ImGui::TextUnformatted(text);
}

void RowSeparator() {
    // The rows of the left column are parted by lines of "＿", as a thin rule here.
    ImGui::Dummy(ImVec2(0, 2));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y), ImVec2(p.x + 250, p.y), ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::Dummy(ImVec2(250, 2));
}

void Group(const char* title) {
    ImGui::Spacing();
    ImGui::TextColored(ImVec4(0.15f, 0.30f, 0.60f, 1.0f), "%s", title);
    ImGui::Separator();
}

void Frame(SettingsDialogLogic& d) {
    std::vector<int> alt;  // controls reached with Alt + their letter this frame
    if (BeginDialogWindow("環境設定###settings-115", 0.0f)) {
        ImGui::BeginGroup();
        Group("フォント設定");
        Heading("文字速度");
        Radios(d, {{1127, "一括(&A)"}, {1128, "高速(&H)"}, {1129, "通常(&N)"}, {1130, "低速(&L)"}}, alt, 2);
        RowSeparator();
        Heading("既読文章設定");
        Radios(d, {{1131, "一括表示(&O)"}, {1132, "変更しない(&I)"}}, alt);
        RowSeparator();
        Heading("文字スキップ設定");
        Radios(d, {{1133, "全て(&R)"}, {1134, "既読文章のみ(&S)"}}, alt);
        RowSeparator();
        Heading("文字設定");
        Check(d, kSetShadow, "文字に影をつける(&K)", alt);
        ImGui::EndGroup();

        ImGui::SameLine(0.0f, 16.0f);
        ImGui::BeginGroup();
        Group("オートモード設定");
        Heading("オートモード速度設定");
        Radios(d, {{1135, "高速(&U)"}, {1136, "通常(&M)"}, {1137, "低速(&D)"}}, alt, 2);
        Heading("オートモード設定");
        Check(d, kSetWaitVoice, "音声再生終了を待つ(&T)", alt);
        Group("システム設定");
        Heading("画面効果設定");
        Check(d, kSetSimplified, "簡略表示(&E)", alt);
        Group("スクリーンモード設定");
        Radios(d, {{1140, "ウィンドウモード(&W)"}}, alt);
        Radios(d, {{1141, "フルスクリーンモード(&F)"}}, alt);
        ImGui::EndGroup();

        ImGui::Spacing();
        ImGui::Separator();
        const float bw = 96.0f;
        ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - 2 * bw - ImGui::GetStyle().ItemSpacing.x);
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        if (ImGui::Button("OK", ImVec2(bw, 0))) d.Click(kSetOk);
        ImGui::SameLine();
        if (ImGui::Button("ｷｬﾝｾﾙ", ImVec2(bw, 0))) d.Click(kSetCancel);
    }
    EndDialogWindow();
    for (int id : alt) d.Click(id);
    if (d.Ended()) return;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) d.Click(kSetCancel);
}

}  // namespace

bool RunSettingsDialogView(Game& g, SettingsDialogLogic& d) {
    return RunModalDialog(g, [&d] {
        Frame(d);
        return !d.Ended();
    });
}
