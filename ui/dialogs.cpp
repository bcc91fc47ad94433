#include "ui/dialogs.h"

#include <SDL_scancode.h>
#include <algorithm>
#include <string>
#include <vector>
#include <fontconfig/fontconfig.h>
#include <imgui.h>

#include <algorithm>

#include "shell/game.h"
#include "ui_glyphs.h"

namespace {

// Labels and answers run in parallel, and only the first `count` of them are valid. The order
// matters: DrawMessageBox gives entry 0 to Return and the last entry to Escape.
struct ButtonSet {
    const char* labels[2];
    int answers[2];
    int count;
};

ButtonSet ButtonsFor(BoxButtons b) {
    switch (b) {
        case BoxButtons::YesNo: return {{"はい(Y)", "いいえ(N)"}, {AnswerYes, AnswerNo}, 2};
        case BoxButtons::OkCancel: return {{"OK", "キャンセル"}, {AnswerOk, AnswerCancel}, 2};
        case BoxButtons::Ok: break;
    }
    return {{"OK", nullptr}, {AnswerOk, 0}, 1};
}

// The background draw list lies behind all ImGui windows, so this darkens the game picture but not
// the dialog. An alpha of 90 out of 255 covers about a third.
void DimBackground() {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), size, IM_COL32(0, 0, 0, 90));
}

// Draw list calls do not move the layout cursor, so the Dummy reserves the disc's square and
// SameLine puts the text to its right. With 16 pixel lines r is 14.4 and the square 28.8 wide.
// Without an icon nothing is reserved and the text starts at the left edge.
void DrawIcon(BoxIcon icon) {
    if (icon == BoxIcon::None) return;
    const float r = ImGui::GetTextLineHeight() * 0.9f;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 c(p.x + r, p.y + r);
    ImU32 colour = IM_COL32(70, 120, 220, 255);
    const char* mark = "i";
    if (icon == BoxIcon::Exclamation) colour = IM_COL32(230, 170, 20, 255), mark = "!";
    if (icon == BoxIcon::Question) mark = "?";
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddCircleFilled(c, r, colour);
    const ImVec2 ts = ImGui::CalcTextSize(mark);
    dl->AddText(ImVec2(c.x - ts.x / 2, c.y - ts.y / 2), IM_COL32_WHITE, mark);
    ImGui::Dummy(ImVec2(2 * r, 2 * r));
    ImGui::SameLine();
}

// The false turns key repeat off, so a key that is held down counts once.
bool KeyPressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }
// ImGui has no named key for every letter; the SDL backend indexes keys by scancode.
bool ScancodePressed(int scancode) { return ImGui::IsKeyPressed(scancode, false); }

}  // namespace

// Agrees with what Escape gives in DrawMessageBox, the last button of each set; keep the two in
// step when a set changes.
int DismissAnswer(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::YesNo: return AnswerNo;
        case BoxButtons::OkCancel: return AnswerCancel;
        case BoxButtons::Ok: break;
    }
    return AnswerOk;
}

float DialogScale() {
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    const float s = std::min(d.x / 640.0f, d.y / 500.0f);
    return s > 0.5f ? s : 1.0f;
}

bool BeginDialogWindow(const char* title, float width, float height) {
    DimBackground();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The pivot of one half places the window's middle, not its corner, so a box stays centred
    // whatever size it is fitted to.
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Always);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings;
    if (width <= 0 || height <= 0) flags |= ImGuiWindowFlags_AlwaysAutoResize;
    ImGui::SetNextWindowFocus();
    return ImGui::Begin(title, nullptr, flags);
}

void EndDialogWindow() { ImGui::End(); }

void DrawMessageBox(MessageBoxView& box) {
    const ButtonSet set = ButtonsFor(box.buttons);
    // A stable id: the caption may repeat between boxes, the window must not keep old state.
    const std::string title = box.caption + "###message-box";
    // Inside the game window a box grows with the picture as the dialogs do: the font by the
    // window's font scale, its own measures and the spacing of the style by the same factor.
    const float s = box.ownWindow ? 1.0f : DialogScale();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 windowPadding(style.WindowPadding.x * s, style.WindowPadding.y * s);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, windowPadding);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x * s, style.FramePadding.y * s));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x * s, style.ItemSpacing.y * s));
    bool open;
    if (box.ownWindow) {
        // The whole desktop window; it is fitted to what the contents need (`size`).
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize, ImGuiCond_Always);
        ImGui::SetNextWindowFocus();
        open = ImGui::Begin(title.c_str(), nullptr,
                            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings);
    } else {
        open = BeginDialogWindow(title.c_str(), 0.0f);
    }
    int focused = -1;
    if (open) {
        ImGui::SetWindowFontScale(s);
        ImGui::Dummy(ImVec2(260 * s, 0));
        const float iconX = ImGui::GetCursorPosX();
        DrawIcon(box.icon);
        const float textX = ImGui::GetCursorPosX();
        ImGui::TextUnformatted(box.text.c_str());
        const float textW = ImGui::CalcTextSize(box.text.c_str()).x + (textX - iconX);
        ImGui::Spacing();
        ImGui::Separator();
        const float bw = 96.0f * s;
        const float total = bw * set.count + ImGui::GetStyle().ItemSpacing.x * (set.count - 1);
        ImGui::SetCursorPosX((ImGui::GetWindowContentRegionMax().x - total) * 0.5f);
        for (int i = 0; i < set.count; ++i) {
            if (i > 0) ImGui::SameLine();
            if (ImGui::Button(set.labels[i], ImVec2(bw, 0))) box.answer = set.answers[i];
            // The first button has the focus as the box opens; the arrow keys move it.
            if (i == 0) ImGui::SetItemDefaultFocus();
            if (ImGui::IsItemFocused()) focused = i;
        }
        box.size[0] = std::max(260.0f, textW) + 2 * windowPadding.x;
        box.size[1] = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + windowPadding.y;
    }
    EndDialogWindow();
    ImGui::PopStyleVar(3);
    if (box.answer != 0) return;
    // Return presses the button with the focus, as Space and a controller's A do.
    if (KeyPressed(ImGuiKey_Enter) || KeyPressed(ImGuiKey_KeyPadEnter)) box.answer = set.answers[focused < 0 ? 0 : focused];
    else if (KeyPressed(ImGuiKey_Escape)) box.answer = set.answers[set.count - 1];
    else if (box.buttons == BoxButtons::YesNo && ScancodePressed(SDL_SCANCODE_Y)) box.answer = AnswerYes;
    else if (box.buttons == BoxButtons::YesNo && ScancodePressed(SDL_SCANCODE_N)) box.answer = AnswerNo;
}

bool RunModalDialog(Game& g, const std::function<bool()>& frame) {
    Window* w = g.platform.window;
    if (!w || !w->Created()) return false;
    return w->RunModal(frame);
}

// fontconfig answers with the nearest match, so a family that is not installed usually yields
// another font's file, not an empty string. The "ja" language steers that choice towards a face
// with Japanese glyphs.
std::string FindFontFile(const char* family) {
    std::string path;
    if (!FcInit()) return path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (!pattern) return path;
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* file = nullptr;
        // The string belongs to the match pattern, so it is copied into `path` before the pattern
        // is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

namespace {

// What the current context's atlas was built from, kept in its io.UserData.
struct DialogFont {
    // Empty when no file was found; no face is loaded then and NeedDialogGlyphs notes nothing.
    std::string file;
    float pixelSize = 16.0f;
    std::vector<ImWchar> extra;  // glyphs games asked for, sorted
    bool pending = false;
    ImVector<ImWchar> ranges;    // must live as long as the atlas
};

DialogFont* CurrentDialogFont() {
    if (!ImGui::GetCurrentContext()) return nullptr;
    return static_cast<DialogFont*>(ImGui::GetIO().UserData);
}

bool AddDialogFace(DialogFont& f) {
    ImGuiIO& io = ImGui::GetIO();
    ImFontGlyphRangesBuilder b;
    b.AddRanges(io.Fonts->GetGlyphRangesDefault());
    // Geometric shapes too: the settings dialog marks its rows with them.
    static const ImWchar kKana[] = {0x2000, 0x206F, 0x25A0, 0x25FF, 0x3000, 0x30FF, 0x31F0, 0x31FF, 0xFF00, 0xFFEF, 0};
    b.AddRanges(kKana);
    b.AddText(kUiGlyphText);
    for (ImWchar c : f.extra) b.AddChar(c);
    // BuildRanges appends and ends with a zero, so ranges left from an earlier build would end the
    // list before the new ones.
    f.ranges.clear();
    b.BuildRanges(&f.ranges);
    return !f.file.empty() && io.Fonts->AddFontFromFileTTF(f.file.c_str(), f.pixelSize, nullptr, f.ranges.Data);
}

}  // namespace

bool SetupDialogFont(float pixelSize) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 3.0f;
    style.FrameRounding = 2.0f;
    style.WindowTitleAlign = ImVec2(0.0f, 0.5f);

    // Only the glyphs the menus and dialogs spell, with the kana and full-width forms, and later
    // those a game's labels need: a whole Japanese atlas is some 20 MB.
    ReleaseDialogFont();
    auto* f = new DialogFont;
    f->file = FindFontFile("IPAGothic");
    f->pixelSize = pixelSize;
    io.UserData = f;
    if (AddDialogFace(*f)) return true;
    io.Fonts->AddFontDefault();
    return false;
}

void NeedDialogGlyphs(const std::string& utf8) {
    DialogFont* f = CurrentDialogFont();
    ImFont* font = ImGui::GetFont();
    if (!f || f->file.empty() || !font) return;
    for (size_t i = 0; i < utf8.size();) {
        // Lead bytes give the length; broken sequences are passed over (ImGui shows '?').
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const size_t n = b < 0xC2 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // ASCII, stray continuation bytes and a sequence cut off by the end of the string move on
        // by one byte, so the loop always advances.
        if (b < 0xC2 || i + n > utf8.size()) {
            ++i;
            continue;
        }
        // The mask strips the length bits. E3 81 82 has n = 3: E3 & 0F gives 3, then 3 << 6 | 1 is
        // C1, and C1 << 6 | 2 is U+3042.
        char32_t c = b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (c < 0x80 || c > 0xFFFF || font->FindGlyphNoFallback(ImWchar(c))) continue;
        auto at = std::lower_bound(f->extra.begin(), f->extra.end(), ImWchar(c));
        if (at != f->extra.end() && *at == ImWchar(c)) continue;  // asked for; the face may lack it
        // Inserting at the lower bound keeps `extra` sorted, which the search above relies on.
        f->extra.insert(at, ImWchar(c));
        f->pending = true;
    }
}

bool RebuildDialogFont() {
    DialogFont* f = CurrentDialogFont();
    if (!f || !f->pending) return false;
    // A character the face lacks stays in `extra` and is not noted again, so it costs one rebuild
    // and not one per frame.
    f->pending = false;
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // Drops the old face along with its glyphs; otherwise the new one would be added beside it.
    // Text being drawn still uses the old font, hence the call between frames.
    atlas.Clear();
    if (!AddDialogFace(*f)) atlas.AddFontDefault();
    atlas.Build();
    return true;
}

// Can be called again without harm: the pointer is cleared after the delete, and deleting null
// does nothing.
void ReleaseDialogFont() {
    if (!ImGui::GetCurrentContext()) return;
    delete static_cast<DialogFont*>(ImGui::GetIO().UserData);
    ImGui::GetIO().UserData = nullptr;
}
