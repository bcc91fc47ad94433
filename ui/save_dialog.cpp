// The save and load dialogs (resource 119): fourteen slots with their titles, the selected
// slot's preview and date, and a confirmation before saving or loading.
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "save/save.h"
#include "save/slot_codec.h"
#include "shell/game.h"
#include "ui/dialog_model.h"
#include "ui/input_internal.h"
#include "ui/menu_dialogs.h"
#include "ui/menu_state.h"
#include "ui/save_dialog.h"

namespace {

// Runs one modal dialog that either saves to or loads from a slot, depending on a flag fixed at
// construction. Opening it reads the slots into the list; selecting a line records the slot in
// g.save.SlotSelection, which the preview and the confirmation both read back. Saving happens at
// once and leaves the dialog open. Loading only prepares a screen fade and hands the slot over in
// PendingTarget, then ends the dialog.
enum : int { kOk = 1143, kClose = 1144, kList = 1146, kDate = 1147, kPreview = 1148, kNoSelection = 15 };

// Returns the input unconverted when iconv has no such converter. Three output bytes per input
// byte are enough, since a replaced byte also takes three.
std::string Utf8(const std::string& cp932) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return cp932;
    std::string in = cp932, out(in.size() * 3 + 4, '\0');
    char* s = in.data();
    size_t sl = in.size();
    char* d = out.data();
    size_t dl = out.size();
    while (sl > 0) {
        // On failure iconv leaves s and d at the fault, so the loop skips one byte and resumes
        // from there.
        if (iconv(cd, &s, &sl, &d, &dl) != static_cast<size_t>(-1)) break;
        if (dl < 3) break;
        // A byte that is not CP932 shows as a replacement mark instead of ending the title.
        ++s, --sl;
        std::memcpy(d, "\xEF\xBF\xBD", 3);
        d += 3, dl -= 3;
    }
    iconv_close(cd);
    // dl counts the unused bytes, so this trims the buffer to what was written.
    out.resize(out.size() - dl);
    return out;
}

}  // namespace

// The slot is zero-based but shown from one: slot 0 gives "・01". A null title gives the dashes of
// an empty slot.
std::string SlotLabel(int slot, const char* title) {
    char head[32];
    std::snprintf(head, sizeof head, "・%.2d  ", slot + 1);
    if (!title) return std::string(head) + "－－－－－－－－－－－－";
    std::string t;
    const size_t n = strnlen(title, 30);
    for (size_t i = 0; i < n; ++i) {
        if (title[i] == '/') {
            // A slash takes the byte after it along, so "AB/nCD" shows as AB, a full-width space,
            // CD. It cannot be half of a double-byte character, because CP932 trail bytes start at
            // 0x40.
            t += "\x81\x40";  // the pair becomes one full-width space
            ++i;
        } else {
            t += title[i];
        }
    }
    return head + Utf8(t);
}

std::string SlotDateLabel(const SlotTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4d  %.2d/%.2d  %.2d:%.2d:%.2d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

class SaveLoadDialog : public Dialog {
public:
    explicit SaveLoadDialog(bool save) : Dialog(119, save ? "セーブ" : "ロード", 480, 292), save_(save) {
        // Tall enough for all fourteen lines at once.
        AddListBox(kList, {0, 0, 300, 292});
        AddPicture(kPreview, {312, 0, 160, 120}, kPreviewW, kPreviewH);
        AddLabel(kDate, "日付", {312, 130, 168, 20});
        AddButton(kOk, save ? "セーブ" : "ロード", {312, 264, 78, 28});
        AddButton(kClose, "終了", {398, 264, 78, 28});
        // Needed because the model's default button is id 1, which this dialog does not have.
        SetDefaultButton(kOk);
    }

    void OnOpen(Game& g) override {
        g.ui.KeyUpSeen = 0;
        // Lies outside the slot range, so Confirm does nothing until a line is selected.
        g.save.SlotSelection = kNoSelection;
        {
            std::lock_guard<std::recursive_mutex> lock(g.StateLock);
            for (auto* b : {&g.render.ThumbnailSheet, &g.render.ThumbnailAlpha})
                if (!b->empty()) std::memset(b->data(), 0, b->size());
        }
        // The lines must exist before Refresh, which assigns them by index.
        Find(kList)->items.assign(kSaveSlots, std::string());
        for (int i = 0; i < kSaveSlots; ++i) Refresh(g, i);
        ShowPreview(g);
    }

    void OnSelect(Game& g, int id, int index) override {
        if (id != kList) return;
        // Stored first, because ShowPreview takes the slot from here.
        g.save.SlotSelection = index;
        Find(kDate)->text = SlotDateLabel(g.save.SlotTimes[index]);
        ShowPreview(g);
    }

    void OnDouble(Game& g, int id, int index) override {
        // The index is not used; Confirm works on SlotSelection. True selects the quicker start of
        // the load.
        if (id == kList) Confirm(g, true);
    }

    void OnClick(Game& g, int id) override {
        if (id == kOk) Confirm(g, false);
        if (id == kClose) End(0);
    }

    void OnClosed(Game& g) override {
        // The painter of the preview goes with the dialog; nothing outlives it.
        g.save.SlotSelection = 0;
        g.ui.KeyUpSeen = 1;
    }

private:
    // Rebuilds one slot's line, date and preview from its file.
    void Refresh(Game& g, int slot) {
        // Thirty title bytes and the terminator, matching the limit in SlotLabel.
        char title[31];
        const bool has = Save_ReadSlotTitle(g, slot, title, true);
        if (!has) SlotPreview_Store(g, slot, nullptr);
        g.save.SlotHasData[slot] = has ? 1 : 0;
        Find(kList)->items[slot] = SlotLabel(slot, has ? title : nullptr);
    }

    void ShowPreview(Game& g) {
        DialogControl* p = Find(kPreview);
        SlotPreview_Get(g, g.save.SlotSelection, p->picture.data());
    }

    void Confirm(Game& g, bool doubleClick) {
        const int slot = g.save.SlotSelection;
        if (slot < 0 || slot >= kSaveSlots) return;
        // An empty slot can be saved to but not loaded.
        if (!save_ && !g.save.SlotHasData[slot]) return;
        char text[96];
        std::snprintf(text, sizeof text, save_ ? "データ%.2d番にセーブします。" : "データ%.2d番をロードします。", slot + 1);
        // Without a message box provider the answer counts as No, so nothing is saved or loaded.
        const int answer = g.platform.boxes ? g.platform.boxes->Show(text, save_ ? "セーブ確認" : "ロード確認",
                                                                     BoxButtons::YesNo, BoxIcon::Question, true)
                                            : AnswerNo;
        if (answer != AnswerYes) return;
        if (save_) {
            Save_Write(g, slot);
            Refresh(g, slot);
            // Set by hand, since calling the handler directly bypasses Apply, which normally
            // updates the control.
            Find(kList)->selected = slot;
            OnSelect(g, kList, slot);
            return;
        }
        StartLoad(g, slot, doubleClick);
        FocusMainWindow(g);
        End(1);
    }

    // The load itself runs in the fade: out, load the slot, back in.
    static void StartLoad(Game& g, int slot, bool doubleClick) {
        std::lock_guard<std::recursive_mutex> lock(g.StateLock);
        RenderState& r = g.render;
        auto& L = r.Layers;
        if (g.GameMode == ModeImageButton) {
            if (!r.BackgroundBuffer.empty()) std::memset(r.BackgroundBuffer.data(), 0, r.BackgroundBuffer.size());
            L[LayerBackground].flags = 1;
        }
        // The gallery modes keep their GameMode during the fade.
        if (g.GameMode != ModeGallery && g.GameMode != ModeGalleryB) g.GameMode = ModeTransition;
        r.ActiveEffect = LayerScreenFade;
        // Keeps the chosen slot for the fade, as OnClosed resets SlotSelection.
        g.ui.PendingTarget = slot;
        g.ui.ClickCounter = 0;
        L[LayerNextBackground].flags = 0;
        g.ui.JumpIndex = 0;
        for (auto* b : {&r.NextBackgroundBuffer, &r.MaskBuffer})
            if (!b->empty()) std::memset(b->data(), 0, b->size());
        UpdateMenuState(g, 0x54);
        LayerRecord& fade = L[LayerScreenFade];
        fade.flags = 0x40000000;
        fade.level = 0;
        g.sound.MusicFade.fadeState = 2;
        r.EffectStartTime = g.Now();
        fade.rate = doubleClick ? 2550 : 3000;
        // Must follow the assignments above, as it overrides both the level of 0 and the start
        // time. A load through the button never takes this path.
        if (doubleClick && g.settings.SimplifiedEffects) {
            fade.level = 255;
            r.EffectStartTime = 0;
        }
    }

    bool save_;
};

bool OpenSaveLoadDialog(Game& g, bool save) {
    SaveLoadDialog d(save);
    // True also when the player cancels (result 0); false only when the dialog could not run (-1).
    return RunDialog(g, d) >= 0;
}
