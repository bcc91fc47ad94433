/*
 * Keeps a dialog as a list of plain controls and drives it by actions: the same DialogAction goes
 * through Dialog::Apply whether a script supplies it or DrawDialog gathers it from the screen.
 * Apply checks the action against its control, updates the control and then calls the dialog's
 * handler for it. RunDialog frames this with OnOpen first, OnCancel if the dialog is still open
 * after its loop, and OnClosed last. Drawing itself writes nothing to the controls, so a frame
 * shows what Apply and the handlers stored before it.
 */
#include "ui/dialog_model.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

#include "shell/game.h"
#include "ui/dialogs.h"

Dialog::Dialog(int resourceId, std::string title, float width, float height)
    : id_(resourceId), title_(std::move(title)), width_(width), height_(height) {}

// The returned reference points into `controls_`, so it is good only while that container keeps
// the element in place.
DialogControl& Dialog::Add(int id, ControlKind kind, std::string text, DialogRect r) {
    DialogControl c;
    c.id = id;
    c.kind = kind;
    c.text = std::move(text);
    c.rect = r;
    controls_.push_back(std::move(c));
    return controls_.back();
}

DialogControl& Dialog::AddButton(int id, std::string text, DialogRect r) {
    return Add(id, ControlKind::Button, std::move(text), r);
}
DialogControl& Dialog::AddCheckBox(int id, std::string text, DialogRect r) {
    return Add(id, ControlKind::CheckBox, std::move(text), r);
}
DialogControl& Dialog::AddRadio(int id, std::string text, DialogRect r, int group) {
    DialogControl& c = Add(id, ControlKind::Radio, std::move(text), r);
    // Radio buttons with the same number exclude each other, wherever they stand in the list.
    c.group = group;
    return c;
}
DialogControl& Dialog::AddListBox(int id, DialogRect r) { return Add(id, ControlKind::ListBox, {}, r); }
DialogControl& Dialog::AddSlider(int id, DialogRect r, int min, int max) {
    DialogControl& c = Add(id, ControlKind::Slider, {}, r);
    c.min = min;
    c.max = max;
    // Starts at the low end, so the value lies in range even if the dialog sets none.
    c.value = min;
    return c;
}
DialogControl& Dialog::AddLabel(int id, std::string text, DialogRect r) {
    return Add(id, ControlKind::Label, std::move(text), r);
}
DialogControl& Dialog::AddPicture(int id, DialogRect r, int w, int h) {
    DialogControl& c = Add(id, ControlKind::Picture, {}, r);
    c.picW = w;
    c.picH = h;
    // Three bytes a pixel, black until filled: 160x120 takes 57600 bytes. DrawDialog hands this
    // buffer on with `picW` and `picH`, so the three must keep matching.
    c.picture.assign(size_t(w) * h * 3, 0);
    return c;
}
DialogControl& Dialog::AddGroup(int id, std::string text, DialogRect r) {
    return Add(id, ControlKind::Group, std::move(text), r);
}

// The first match wins and Add does not look for repeats, so of two controls with one id only the
// earlier can be acted on.
DialogControl* Dialog::Find(int id) {
    for (auto& c : controls_)
        if (c.id == id) return &c;
    return nullptr;
}

// Carries out one action, or returns false with the reason in `why`; a refused action changes no
// control and calls no handler. The control is updated before its handler runs, so the handler
// reads the new state. `c` is not used once a handler has run, as handlers may change the
// controls.
bool Dialog::Apply(Game& g, const DialogAction& a, std::string& why) {
    DialogControl* c = Find(a.control);
    if (!c) {
        why = "no control " + std::to_string(a.control);
        return false;
    }
    if (!c->enabled) {
        why = "control " + std::to_string(a.control) + " is disabled";
        return false;
    }
    switch (a.kind) {
        case DialogAction::Click:
            if (c->kind == ControlKind::CheckBox) {
                c->checked = !c->checked;
            } else if (c->kind == ControlKind::Radio) {
                // Clears the whole group, this button included, and then sets this one. Clicking a
                // button that is already checked therefore leaves it checked and still reaches
                // OnClick.
                for (auto& o : controls_)
                    if (o.kind == ControlKind::Radio && o.group == c->group) o.checked = false;
                c->checked = true;
            } else if (c->kind != ControlKind::Button) {
                why = "control " + std::to_string(a.control) + " is not a button, check box or radio button";
                return false;
            }
            OnClick(g, c->id);
            return true;
        case DialogAction::Select:
        case DialogAction::Double: {
            if (c->kind != ControlKind::ListBox) {
                why = "control " + std::to_string(a.control) + " is not a list box";
                return false;
            }
            if (a.value < 0 || a.value >= static_cast<int>(c->items.size())) {
                why = "list " + std::to_string(a.control) + " has no line " + std::to_string(a.value);
                return false;
            }
            const int id = c->id;
            // A double click selects its line first, as the first of its two clicks would.
            if (c->selected != a.value || a.kind == DialogAction::Select) {
                c->selected = a.value;
                OnSelect(g, id, a.value);
            }
            // OnSelect may have ended the dialog, and then the second half of the double click is
            // dropped.
            if (a.kind == DialogAction::Double && !Ended()) OnDouble(g, id, a.value);
            return true;
        }
        case DialogAction::Slider: {
            if (c->kind != ControlKind::Slider) {
                why = "control " + std::to_string(a.control) + " is not a slider";
                return false;
            }
            // A trackbar clamps what it is given; so does ours.
            c->value = std::clamp(a.value, c->min, c->max);
            OnSlider(g, c->id, c->value);
            return true;
        }
    }
    why = "unknown action";
    return false;
}

namespace {

// Draws one frame and collects what the user did in `events`, then looks at the keys, and applies
// the events last. The arrow and Return keys count only while no event has been collected, so one
// frame does not act twice on the same key press.
void DrawDialog(Game& g, Dialog& d) {
    const float s = DialogScale();
    // Slot titles and other texts from the game may need glyphs the font does not hold yet.
    NeedDialogGlyphs(d.Title());
    for (const DialogControl& c : d.Controls()) {
        NeedDialogGlyphs(c.text);
        for (const std::string& item : c.items) NeedDialogGlyphs(item);
    }
    std::vector<DialogAction> events;
    int focusedButton = 0;
    // ImGui takes a window's identity from the part after "###", so a changed title does not make
    // it a new window.
    const std::string title = d.Title() + "###dialog" + std::to_string(d.Id());
    if (BeginDialogWindow(title.c_str(), 0.0f)) {
        ImGui::SetWindowFontScale(s);
        const ImVec2 origin = ImGui::GetCursorPos();
        for (const DialogControl& c : d.Controls()) {
            ImGui::PushID(c.id);
            // Control rectangles are in unscaled dialog units; the scale is applied only here, at
            // drawing time.
            const ImVec2 pos(origin.x + c.rect.x * s, origin.y + c.rect.y * s);
            const ImVec2 size(c.rect.w * s, c.rect.h * s);
            ImGui::SetCursorPos(pos);
            if (!c.enabled) ImGui::BeginDisabled();
            switch (c.kind) {
                case ControlKind::Button:
                    if (ImGui::Button(c.text.c_str(), size)) events.push_back({DialogAction::Click, c.id, 0});
                    if (c.enabled && ImGui::IsItemFocused()) focusedButton = c.id;
                    break;
                case ControlKind::CheckBox: {
                    // ImGui flips this copy and Apply flips the stored value. Passing the stored
                    // value itself would flip it twice.
                    bool v = c.checked;
                    if (ImGui::Checkbox(c.text.c_str(), &v)) events.push_back({DialogAction::Click, c.id, 0});
                    break;
                }
                case ControlKind::Radio:
                    if (ImGui::RadioButton(c.text.c_str(), c.checked)) events.push_back({DialogAction::Click, c.id, 0});
                    break;
                case ControlKind::ListBox:
                    if (ImGui::BeginListBox("##list", size)) {
                        for (int i = 0; i < static_cast<int>(c.items.size()); ++i) {
                            // Lines may have equal texts, and the index keeps their ImGui ids
                            // apart.
                            ImGui::PushID(i);
                            if (ImGui::Selectable(c.items[i].c_str(), i == c.selected,
                                                  ImGuiSelectableFlags_AllowDoubleClick)) {
                                const bool dbl = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
                                events.push_back({dbl ? DialogAction::Double : DialogAction::Select, c.id, i});
                            }
                            ImGui::PopID();
                        }
                        ImGui::EndListBox();
                    }
                    break;
                case ControlKind::Slider: {
                    // A copy again: Apply stores the value. SliderInt reports each change during a
                    // drag, so OnSlider can run many times before the mouse is released.
                    int v = c.value;
                    ImGui::SetNextItemWidth(size.x);
                    if (ImGui::SliderInt("##slider", &v, c.min, c.max)) events.push_back({DialogAction::Slider, c.id, v});
                    break;
                }
                case ControlKind::Label:
                    ImGui::PushTextWrapPos(pos.x + size.x);
                    ImGui::TextUnformatted(c.text.c_str());
                    ImGui::PopTextWrapPos();
                    break;
                case ControlKind::Picture: {
                    // The picture's number joins both ids: dialog 130 with control 1005 gives
                    // 1301005. Control ids must stay below 10000 to keep the numbers of different
                    // dialogs apart.
                    void* tex = nullptr;
                    if (g.platform.window && !c.picture.empty())
                        tex = g.platform.window->DialogPicture(d.Id() * 10000 + c.id, c.picture.data(), c.picW, c.picH);
                    if (tex) {
                        ImGui::Image(tex, size);
                    } else {
                        const ImVec2 p = ImGui::GetCursorScreenPos();
                        ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + size.x, p.y + size.y),
                                                                  IM_COL32(0, 0, 0, 255));
                        // Takes up the same room as the image would, since the draw list alone
                        // does not move the layout.
                        ImGui::Dummy(size);
                    }
                    break;
                }
                case ControlKind::Group: {
                    const ImVec2 p = ImGui::GetCursorScreenPos();
                    const float th = ImGui::GetTextLineHeight();
                    // The frame starts half a text line down, so that its top edge runs level with
                    // the middle of the caption.
                    ImGui::GetWindowDrawList()->AddRect(ImVec2(p.x, p.y + th * 0.5f),
                                                        ImVec2(p.x + size.x, p.y + size.y),
                                                        ImGui::GetColorU32(ImGuiCol_Border));
                    ImGui::SetCursorPos(ImVec2(pos.x + 8 * s, pos.y));
                    ImGui::TextUnformatted(c.text.c_str());
                    break;
                }
            }
            if (!c.enabled) ImGui::EndDisabled();
            ImGui::PopID();
        }
        // The dialog's own size, whatever its controls reach.
        ImGui::SetCursorPos(origin);
        ImGui::Dummy(ImVec2(d.Width() * s, d.Height() * s));
    }
    EndDialogWindow();
    // Escape goes before the rest: events collected in this frame are dropped unapplied.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        d.OnCancel(g);
        return;
    }
    // Up and Down walk the list's selection, as in a desktop dialog whose list has the focus
    // (the buttons sit side by side, so these keys never move between them); a controller's
    // D-pad arrives as these keys, so a slot can be picked without a pointer.
    if (events.empty()) {
        const int step = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow), true)  ? 1
                         : ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow), true) ? -1
                                                                                            : 0;
        for (const DialogControl& c : d.Controls()) {
            // The first enabled list with lines takes the key, and the `break` below keeps later
            // lists still.
            if (step == 0 || c.kind != ControlKind::ListBox || !c.enabled || c.items.empty()) continue;
            const int last = static_cast<int>(c.items.size()) - 1;
            const int to = c.selected < 0 ? 0 : std::clamp(c.selected + step, 0, last);
            if (to != c.selected) events.push_back({DialogAction::Select, c.id, to});
            break;
        }
    }
    // Return presses the button the keyboard has put the focus on, else the default button, as
    // in a desktop dialog. The focus counts only once it shows: it sits unseen on the first
    // control until the keyboard or a controller moves it.
    if (events.empty() && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false))) {
        // Id 0 stands for no button here. A default button that is missing or disabled makes
        // Return do nothing.
        int id = ImGui::GetCurrentContext()->NavDisableHighlight ? 0 : focusedButton;
        if (id == 0) id = d.DefaultButton();
        const DialogControl* b = id ? d.Find(id) : nullptr;
        if (b && b->kind == ControlKind::Button && b->enabled) events.push_back({DialogAction::Click, id, 0});
    }
    // Handlers run after the drawing, as they may change the controls or open a box.
    for (const DialogAction& a : events) {
        // An earlier handler in this frame may have ended the dialog, and the remaining events
        // must not reach it.
        if (d.Ended()) break;
        std::string why;
        // The reason is dropped: an earlier handler may have disabled or removed the control, and
        // then the event simply lapses.
        d.Apply(g, a, why);
    }
}

}  // namespace

// Runs the dialog to its end and returns its result. A script needs no window; without a script or
// a created window the answer is -1, and no handler has run.
int RunDialog(Game& g, Dialog& d) {
    DialogScript* script = g.platform.dialogs;
    if (script) {
        script->Opened(d.Id());
        d.OnOpen(g);
        DialogAction a;
        // Ended() is asked first, so no action is taken from the script after the dialog has
        // closed. A refused action is reported and the loop goes on.
        while (!d.Ended() && script->Next(a)) {
            std::string why;
            if (!d.Apply(g, a, why)) script->Refused(d.Id(), a, why);
        }
    } else {
        Window* w = g.platform.window;
        if (!w || !w->Created()) return -1;
        d.OnOpen(g);
        // OnOpen may already have ended the dialog, in which case nothing is drawn. The callback
        // returns true for as long as the dialog stays open.
        if (!d.Ended()) RunModalDialog(g, [&g, &d] {
            DrawDialog(g, d);
            return !d.Ended();
        });
    }
    // Still open here means that the script ran out of actions or the modal loop stopped by
    // itself, which counts as cancelling.
    if (!d.Ended()) d.OnCancel(g);
    // A dialog that would not close on its own must not hold the program.
    if (!d.Ended()) d.End(0);
    d.OnClosed(g);
    if (script) script->Closed(d.Id());
    return d.Result();
}
