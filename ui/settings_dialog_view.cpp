// Dialog 115 as a dialog model: its controls by id, laid out in two columns as the original
// template. The marks always come from the working copy, so the rows stay independent whatever
// radio group a control is in.
#include <string>

#include "shell/game.h"
#include "ui/dialog_model.h"
#include "ui/settings_dialog.h"

namespace {

// "高速(&U)" as a control shows it: "高速(U)".
std::string Shown(const char* label) {
    std::string s;
    for (const char* p = label; *p; ++p)
        if (*p != '&') s += *p;
    return s;
}

constexpr const char* kRule = "＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿＿";

class SettingsDialog : public Dialog {
public:
    explicit SettingsDialog(SettingsDialogLogic& logic) : Dialog(115, "環境設定", 565, 322), logic_(logic) {
        // Left column: the text rows.
        AddGroup(0, "フォント設定", {0, 0, 280, 280});
        AddLabel(0, "□ 文字速度", {10, 22, 260, 20});
        Radio(1127, "一括(&A)", 20, 44, 1);
        Radio(1128, "高速(&H)", 140, 44, 1);
        Radio(1129, "通常(&N)", 20, 66, 1);
        Radio(1130, "低速(&L)", 140, 66, 1);
        AddLabel(0, kRule, {10, 80, 260, 20});
        AddLabel(0, "□ 既読文章設定", {10, 108, 260, 20});
        Radio(1131, "一括表示(&O)", 20, 130, 2);
        Radio(1132, "変更しない(&I)", 140, 130, 2);
        AddLabel(0, kRule, {10, 144, 260, 20});
        AddLabel(0, "□ 文字スキップ設定", {10, 172, 260, 20});
        Radio(1133, "全て(&R)", 20, 194, 3);
        Radio(1134, "既読文章のみ(&S)", 110, 194, 3, 160);
        AddLabel(0, kRule, {10, 208, 260, 20});
        AddLabel(0, "□ 文字設定", {10, 234, 260, 20});
        AddCheckBox(1142, Shown("文字に影をつける(&K)"), {20, 254, 250, 22});
        // Right column: auto mode, effects, screen mode.
        AddGroup(0, "オートモード設定", {295, 0, 270, 118});
        AddLabel(0, "□ オートモード速度設定", {305, 22, 250, 20});
        Radio(1135, "高速(&U)", 315, 44, 4, 80);
        Radio(1136, "通常(&M)", 398, 44, 4, 80);
        Radio(1137, "低速(&D)", 481, 44, 4, 80);
        AddLabel(0, "□ オートモード設定", {305, 68, 250, 20});
        AddCheckBox(1138, Shown("音声再生終了を待つ(&T)"), {315, 90, 240, 22});
        AddGroup(0, "システム設定", {295, 124, 270, 70});
        AddLabel(0, "□ 画面効果設定", {305, 146, 250, 20});
        AddCheckBox(1139, Shown("簡略表示(&E)"), {315, 168, 240, 22});
        AddGroup(0, "スクリーンモード設定", {295, 200, 270, 80});
        Radio(1140, "ウィンドウモード(&W)", 315, 222, 5, 240);
        Radio(1141, "フルスクリーンモード(&F)", 315, 248, 5, 240);
        AddButton(1, "OK", {380, 292, 85, 26});
        AddButton(2, "ｷｬﾝｾﾙ", {480, 292, 85, 26});
    }

    void OnOpen(Game&) override { Sync(); }
    void OnClick(Game&, int id) override {
        logic_.Click(id);
        Sync();
        if (logic_.Ended()) End(logic_.Result());
    }
    void OnCancel(Game&) override {
        logic_.Cancel();
        End(logic_.Result());
    }

private:
    void Radio(int id, const char* label, float x, float y, int group, float w = 115) {
        AddRadio(id, Shown(label), {x, y, w, 22}, group);
    }
    void Sync() {
        for (int id = kSetTextSpeed0; id <= kSetShadow; ++id)
            if (DialogControl* c = Find(id)) c->checked = logic_.Marked(id);
    }
    SettingsDialogLogic& logic_;
};

}  // namespace

bool RunSettingsDialogView(Game& g, SettingsDialogLogic& logic) {
    SettingsDialog d(logic);
    return RunDialog(g, d) >= 0 || logic.Ended();
}
