#pragma once
// The game's modal dialogs as models: a dialog is a set of controls addressed by their resource
// ids, and handlers that run when a control is used. The same model is drawn with Dear ImGui in
// the game window and driven by scripted actions in headless runs, so tests exercise exactly
// the code a player does.
//
// How a dialog plugs in:
//   class SoundDialog : public Dialog {
//   public:
//       SoundDialog() : Dialog(106, "サウンド設定", 300, 200) {
//           AddCheckBox(1010, "BGM", {10, 10, 120, 20});
//           AddSlider(1011, {10, 40, 200, 24}, 0, 20);
//           AddButton(1, "OK", {200, 160, 80, 24});
//       }
//       void OnOpen(Game& g) override { /* fill the controls from the game */ }
//       void OnClick(Game& g, int id) override { if (id == 1) End(1); }
//       void OnSlider(Game& g, int id, int value) override { ... }
//   };
//   SoundDialog d;
//   RunDialog(g, d);
// Check boxes, radio buttons, list selections and slider positions are updated by the model
// before the handler runs. Closing the window, Escape, or a headless run whose lines ran out
// calls OnCancel (by default End(0)). Handlers may show message boxes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct Game;

struct DialogRect {
    float x = 0, y = 0, w = 0, h = 0;  // dialog pixels at scale 1, from the content's top left
};

enum class ControlKind { Button, CheckBox, Radio, ListBox, Slider, Label, Picture, Group };

struct DialogControl {
    int id = 0;
    ControlKind kind = ControlKind::Label;
    std::string text;
    DialogRect rect;
    bool enabled = true;
    bool checked = false;            // CheckBox, Radio
    int group = 0;                   // Radio: one checked per group
    std::vector<std::string> items;  // ListBox lines
    int selected = -1;               // ListBox; -1 none
    int value = 0, min = 0, max = 0; // Slider
    int picW = 0, picH = 0;          // Picture: top-down RGB pixels, picW x picH
    std::vector<uint8_t> picture;
};

class Dialog {
public:
    Dialog(int resourceId, std::string title, float width, float height);
    virtual ~Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    int Id() const { return id_; }
    const std::string& Title() const { return title_; }
    void SetTitle(std::string t) { title_ = std::move(t); }
    float Width() const { return width_; }
    float Height() const { return height_; }

    DialogControl& AddButton(int id, std::string text, DialogRect r);
    DialogControl& AddCheckBox(int id, std::string text, DialogRect r);
    DialogControl& AddRadio(int id, std::string text, DialogRect r, int group);
    DialogControl& AddListBox(int id, DialogRect r);
    DialogControl& AddSlider(int id, DialogRect r, int min, int max);
    DialogControl& AddLabel(int id, std::string text, DialogRect r);
    DialogControl& AddPicture(int id, DialogRect r, int w, int h);
    DialogControl& AddGroup(int id, std::string text, DialogRect r);
    DialogControl* Find(int id);
    // The button Return presses when no button has the keyboard's focus (0: none), as a desktop
    // dialog's default push button. OK (1) unless the dialog names another.
    int DefaultButton() const { return defaultButton_; }
    void SetDefaultButton(int id) { defaultButton_ = id; }
    const std::vector<DialogControl>& Controls() const { return controls_; }

    virtual void OnOpen(Game&) {}
    virtual void OnClick(Game&, int id) {}
    virtual void OnSelect(Game&, int id, int index) {}
    virtual void OnDouble(Game&, int id, int index) {}
    virtual void OnSlider(Game&, int id, int value) {}
    virtual void OnCancel(Game&) { End(0); }
    // Always runs once the dialog has ended, however it ended.
    virtual void OnClosed(Game&) {}

    void End(int result) { ended_ = true; result_ = result; }
    bool Ended() const { return ended_; }
    int Result() const { return result_; }

    // Applies one action as the window would: updates the control, then runs its handler.
    // False with `why` when the dialog has no such control or the value does not fit it.
    bool Apply(Game& g, const DialogAction& a, std::string& why);

private:
    int defaultButton_ = 1;
    DialogControl& Add(int id, ControlKind kind, std::string text, DialogRect r);
    int id_;
    std::string title_;
    float width_, height_;
    std::vector<DialogControl> controls_;
    bool ended_ = false;
    int result_ = 0;
};

// Runs `d` modally: in the game window, or from the platform's dialog script when there is one.
// Returns the dialog's result; -1 when it could not run at all (no window, no script).
int RunDialog(Game& g, Dialog& d);
