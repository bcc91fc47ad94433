/*
 * Runs a desktop-style menu bar in two halves: a rule set that tracks which entry and item are
 * open or highlighted, and a widget that feeds it input and paints the result with ImGui. Keys,
 * clicks and hovers become calls on the rules, and those that can choose return a command id, with
 * 0 for nothing chosen. The widget hands a nonzero id to its callback. Each interactive frame
 * takes the keyboard first, then the bar, then the open popup, so every stage sees the state the
 * one before it left.
 */
#include "platform/sdl/sdl_menu_bar.h"

#include <SDL_scancode.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/dialogs.h"

// Turns label markup into the text on screen: a single & is dropped and && becomes one &, so "Save
// && E&xit" reads "Save & Exit". A lone & at the very end vanishes too.
std::string MenuLabel(const std::string& label) {
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] != '&') {
            out.push_back(label[i]);
        } else if (i + 1 < label.size() && label[i + 1] == '&') {
            out.push_back('&');
            ++i;
        }
    }
    return out;
}

// Finds the letter or digit after the first single &, upper-cased, or returns 0. `at` gets its
// byte position in the text MenuLabel makes: for "Save && E&xit" that is 'X' at 8, since the pair
// counts as one character and the marker as none. The first marker decides, even when no letter or
// digit follows it; without a marker `at` is left untouched.
char MenuAccessKey(const std::string& label, size_t* at) {
    size_t shown = 0;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] != '&') {
            ++shown;
            continue;
        }
        if (i + 1 >= label.size()) break;
        if (label[i + 1] == '&') {
            ++shown;
            ++i;
            continue;
        }
        const char c = label[i + 1];
        if (at) *at = shown;
        if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
        return 0;
    }
    return 0;
}

// ---- rules

bool MenuBarNav::Usable(const MenuBarItem& item) const {
    // An id of 0 is never put to available_, and with no available_ callback the enabled flag
    // alone decides.
    if (item.separator || !item.enabled) return false;
    return item.id == 0 || !available_ || available_(item.id);
}

void MenuBarNav::Close() {
    active_ = byKeyboard_ = dropped_ = false;
    open_ = hot_ = item_ = -1;
}

// Closes the menu before handing back the id, so the command runs with the bar already idle. An
// unusable item or one with id 0 gives 0 and leaves the menu as it was.
int32_t MenuBarNav::Choose(const MenuBarItem& item) {
    if (!Usable(item) || item.id == 0) return 0;
    Close();
    return item.id;
}

// Walks the open popup from `from`, wrapping at both ends and skipping what is not usable. A
// negative `from` starts at the first row going down and at the last going up. With 3 rows,
// stepping up from 0 gives (0 - 1 + 3) % 3 = 2. At most n steps are taken, so a popup with nothing
// usable ends in -1 and a single usable row finds itself again.
int MenuBarNav::NextItem(int from, int step) const {
    if (open_ < 0) return -1;
    const auto& items = model_.entries[size_t(open_)].items;
    const int n = int(items.size());
    int i = from;
    for (int k = 0; k < n; ++k) {
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (Usable(items[size_t(i)])) return i;
    }
    return -1;
}

void MenuBarNav::OpenPopup(int index, bool selectFirst) {
    active_ = dropped_ = true;
    // open_ has to be set before NextItem runs, because NextItem searches the popup that open_
    // names.
    hot_ = open_ = index;
    item_ = selectFirst ? NextItem(-1, 1) : -1;
}

// Works whether or not the bar is active. The first entry with the letter decides: a command is
// chosen, a usable popup drops with its first usable row selected, and an unusable one ends the
// search. A key of 0 is refused, or it would match every label that has no access key.
int32_t MenuBarNav::AltLetter(char key) {
    for (size_t i = 0; i < model_.entries.size(); ++i) {
        const MenuBarItem& e = model_.entries[i];
        if (!key || MenuAccessKey(e.label) != key) continue;
        if (!IsPopup(e)) return Choose(e);
        if (!Usable(e)) return 0;
        OpenPopup(int(i), true);
        byKeyboard_ = true;
        return 0;
    }
    return 0;
}

// An open popup takes the letter for itself: one that matches none of its rows does nothing, even
// if an entry on the bar has it. With no popup open, an active bar treats a plain letter like
// Alt+letter.
int32_t MenuBarNav::Letter(char key) {
    if (open_ >= 0) {
        for (const MenuBarItem& item : model_.entries[size_t(open_)].items)
            if (key && !item.separator && MenuAccessKey(item.label) == key) return Choose(item);
        return 0;
    }
    return active_ ? AltLetter(key) : 0;
}

int32_t MenuBarNav::Press(Key k) {
    if (!active_) return 0;
    const int n = int(model_.entries.size());
    switch (k) {
        // Escape leaves the whole menu at once, not just the open popup.
        case Key::Escape: Close(); return 0;
        case Key::Left:
        case Key::Right: {
            if (n == 0) return 0;
            // Adding n keeps the remainder from going negative: with 3 entries, Left from 0 gives
            // 2. No highlight counts as entry 0.
            const int next = ((hot_ < 0 ? 0 : hot_) + (k == Key::Right ? 1 : -1) + n) % n;
            const MenuBarItem& e = model_.entries[size_t(next)];
            if (dropped_ && IsPopup(e) && Usable(e)) {
                OpenPopup(next, true);
            } else {
                // dropped_ stays set here, so walking across a plain command hides the popup, and
                // the next usable popup entry drops open again.
                open_ = item_ = -1;
                hot_ = next;
            }
            byKeyboard_ = true;
            return 0;
        }
        case Key::Up:
        case Key::Down:
            if (open_ >= 0) {
                // After a mouse opening item_ is -1, so Down picks the first usable row and Up the
                // last.
                item_ = NextItem(item_, k == Key::Down ? 1 : -1);
            } else if (hot_ >= 0 && IsPopup(model_.entries[size_t(hot_)]) && Usable(model_.entries[size_t(hot_)])) {
                OpenPopup(hot_, true);
            }
            return 0;
        case Key::Enter:
            if (open_ >= 0) {
                const auto& items = model_.entries[size_t(open_)].items;
                // With no row selected Enter does nothing and the popup stays open.
                if (item_ >= 0 && item_ < int(items.size())) return Choose(items[size_t(item_)]);
                return 0;
            }
            if (hot_ >= 0 && hot_ < n) {
                const MenuBarItem& e = model_.entries[size_t(hot_)];
                if (!IsPopup(e)) return Choose(e);
                if (Usable(e)) OpenPopup(hot_, true);
            }
            return 0;
    }
    return 0;
}

// Toggles the keyboard's hold on the bar. Only the first entry is highlighted; no popup drops
// until Up, Down, Enter or a letter asks for it.
void MenuBarNav::AltTapped() {
    if (active_) {
        Close();
        return;
    }
    if (model_.entries.empty()) return;
    active_ = byKeyboard_ = true;
    hot_ = 0;
    open_ = item_ = -1;
}

// Toggles like AltTapped, but drops the first entry's popup straight away when that entry is a
// usable one.
void MenuBarNav::OpenFirst() {
    if (active_) {
        Close();
        return;
    }
    if (model_.entries.empty()) return;
    const MenuBarItem& e = model_.entries[0];
    if (IsPopup(e) && Usable(e)) {
        OpenPopup(0, true);
    } else {
        active_ = true;
        hot_ = 0;
        open_ = item_ = -1;
    }
    byKeyboard_ = true;
}

int32_t MenuBarNav::ClickEntry(int index) {
    if (index < 0 || index >= int(model_.entries.size())) return 0;
    const MenuBarItem& e = model_.entries[size_t(index)];
    if (!IsPopup(e)) {
        // A command on the bar itself: whatever was open closes, as on any desktop.
        const int32_t id = Choose(e);
        // Choose closes the menu only when the command is usable; this also closes it after a
        // click on a greyed one.
        Close();
        return id;
    }
    // A second click on the open entry shuts it, and so does a click on a popup that cannot be
    // used.
    if (open_ == index || !Usable(e)) {
        Close();
        return 0;
    }
    OpenPopup(index, false);
    byKeyboard_ = false;
    return 0;
}

void MenuBarNav::HoverEntry(int index) {
    // Draw reports a hover every frame, so the current entry must be ignored: reopening its popup
    // would reset item_ to -1 each time and lose the selected row.
    if (!active_ || index == hot_ || index < 0 || index >= int(model_.entries.size())) return;
    const MenuBarItem& e = model_.entries[size_t(index)];
    if (dropped_ && IsPopup(e) && Usable(e)) {
        OpenPopup(index, false);
    } else {
        if (open_ >= 0) open_ = item_ = -1;
        hot_ = index;
    }
}

int32_t MenuBarNav::ClickItem(int index) {
    if (open_ < 0) return 0;
    const auto& items = model_.entries[size_t(open_)].items;
    if (index < 0 || index >= int(items.size())) return 0;
    return Choose(items[size_t(index)]);
}

// A greyed row can be highlighted, a separator cannot. Choose still refuses the greyed row if it
// is then clicked or entered.
void MenuBarNav::HoverItem(int index) {
    if (open_ < 0) return;
    const auto& items = model_.entries[size_t(open_)].items;
    if (index >= 0 && index < int(items.size()) && !items[size_t(index)].separator) item_ = index;
}

// ---- drawing

namespace {

// Colours of a plain light desktop menu.
constexpr ImU32 kBarBg = IM_COL32(243, 243, 243, 255);
constexpr ImU32 kBarEdge = IM_COL32(214, 214, 214, 255);
constexpr ImU32 kPopupBg = IM_COL32(249, 249, 249, 255);
constexpr ImU32 kPopupEdge = IM_COL32(160, 160, 160, 255);
constexpr ImU32 kShadow = IM_COL32(0, 0, 0, 40);
constexpr ImU32 kHotBg = IM_COL32(204, 232, 255, 255);
constexpr ImU32 kHotEdge = IM_COL32(153, 209, 255, 255);
constexpr ImU32 kText = IM_COL32(0, 0, 0, 255);
constexpr ImU32 kGrayText = IM_COL32(150, 150, 150, 255);
constexpr ImU32 kSeparator = IM_COL32(215, 215, 215, 255);

// Text drawing at one font and size. `dl` may be null as long as only Width is called, which is
// how the popup is measured before its window exists.
struct Painter {
    ImDrawList* dl;
    ImFont* font;
    float size;

    float Width(const std::string& text) const {
        return font->CalcTextSizeA(size, 1e9f, 0.0f, text.c_str()).x;
    }
    void Label(const std::string& label, ImVec2 at, ImU32 colour, bool underline) const {
        const std::string text = MenuLabel(label);
        NeedDialogGlyphs(text);  // labels may come from the game
        dl->AddText(font, size, at, colour, text.c_str());
        size_t pos = 0;
        // A label with no access key gets no line. The key is a plain letter or digit, so the one
        // byte taken below is a whole character.
        if (!underline || !MenuAccessKey(label, &pos) || pos >= text.size()) return;
        const float x0 = at.x + Width(text.substr(0, pos));
        const float x1 = x0 + Width(text.substr(pos, 1));
        // The half pixel centres the line on one pixel row: at.y = 2 with size 16 gives
        // floor(17.2) + 0.5 = 17.5.
        const float y = std::floor(at.y + size * 0.95f) + 0.5f;
        dl->AddLine(ImVec2(x0, y), ImVec2(x1, y), colour, 1.0f);
    }
};

// The windows paint their own background and border, and ImGui's own keyboard navigation is off
// because MenuBarNav decides where the highlight goes.
constexpr ImGuiWindowFlags kPlainWindow = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                          ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground |
                                          ImGuiWindowFlags_NoFocusOnAppearing;

// Borrowed, not owned: the list must outlive the Keyboard call that copies it, and must be set on
// the thread that draws. Null falls back to ImGui's key state.
thread_local const std::vector<MenuKeyPress>* gFramePresses = nullptr;

// The bar's keys pressed this frame from ImGui's state: one press a key at most.
std::vector<MenuKeyPress> PressesFromKeyState(bool alt) {
    std::vector<MenuKeyPress> out;
    // SDL numbers A..Z, 1..9 and 0 in one unbroken run, so this range covers every access key. The
    // list comes out in this fixed order, not in the order the keys went down.
    for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_0; ++sc)
        if (ImGui::IsKeyPressed(sc, false)) out.push_back({sc, alt, false});
    // The arrows are asked with repeat on; a press that shows up only that way is marked as a
    // repeat.
    for (int sc : {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN})
        if (ImGui::IsKeyPressed(sc, true)) out.push_back({sc, alt, !ImGui::IsKeyPressed(sc, false)});
    for (int sc : {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_ESCAPE})
        if (ImGui::IsKeyPressed(sc, false)) out.push_back({sc, alt, false});
    return out;
}

// A..Z and 0..9 as the access keys spell them, 0 for any other key.
char AccessKeyOf(int scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return char('A' + (scancode - SDL_SCANCODE_A));
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return char('1' + (scancode - SDL_SCANCODE_1));
    // SDL puts 0 after 9, so the sum used for 1..9 would turn it into ':'.
    if (scancode == SDL_SCANCODE_0) return '0';
    return 0;
}

// From the keys themselves, not the modifier flags: a tap of Alt+letter quicker than a frame
// still shows both keys down in the frame that sees it.
bool AltDown() {
    const ImGuiIO& io = ImGui::GetIO();
    return io.KeysDown[SDL_SCANCODE_LALT] || io.KeysDown[SDL_SCANCODE_RALT];
}

}  // namespace

void SetMenuKeyPresses(const std::vector<MenuKeyPress>* presses) { gFramePresses = presses; }

// The one place where ids leave the widget: 0 means that nothing was chosen, and a missing
// callback drops the id.
void MenuBarWidget::Run(int32_t id) {
    if (id != 0 && choose_) choose_(id);
}

// Accepts the same six keys that the gamepad code's KeyFor can produce, and ignores any other.
void MenuBarWidget::PadKey(::Key k) {
    switch (k) {
        case ::Key::Left: Run(nav_.Press(MenuBarNav::Key::Left)); break;
        case ::Key::Right: Run(nav_.Press(MenuBarNav::Key::Right)); break;
        case ::Key::Up: Run(nav_.Press(MenuBarNav::Key::Up)); break;
        case ::Key::Down: Run(nav_.Press(MenuBarNav::Key::Down)); break;
        case ::Key::Return: Run(nav_.Press(MenuBarNav::Key::Enter)); break;
        case ::Key::Escape: Run(nav_.Press(MenuBarNav::Key::Escape)); break;
        default: break;
    }
}

void MenuBarWidget::Keyboard() {
    const ImGuiIO& io = ImGui::GetIO();
    const bool alt = AltDown();
    const std::vector<MenuKeyPress> presses = gFramePresses ? *gFramePresses : PressesFromKeyState(alt);
    // A lone tap of Alt gives the bar the keyboard; Alt used with a letter does not.
    if (alt && !altHeld_) altUsed_ = false;
    // Looks through all of ImGui's key slots for a key held along with Alt. The press list is
    // checked as well, for an Alt+key that came and went between two frames.
    for (int sc = 0; sc < 512 && alt; ++sc)
        if (sc != SDL_SCANCODE_LALT && sc != SDL_SCANCODE_RALT && io.KeysDown[sc]) altUsed_ = true;
    for (const MenuKeyPress& p : presses)
        if (p.alt && p.scancode != SDL_SCANCODE_LALT && p.scancode != SDL_SCANCODE_RALT) altUsed_ = true;
    // The tap counts on release: Alt was down last frame, is up now, and nothing else was pressed
    // meanwhile. Alt down, F down, Alt up therefore only opens F's menu. altHeld_ is updated last
    // because this test needs the previous frame's value.
    if (!alt && altHeld_ && !altUsed_) nav_.AltTapped();
    altHeld_ = alt;

    // Presses act one by one on the live state, so Alt+F and Down in the same frame open the popup
    // and then move to its second usable row.
    for (const MenuKeyPress& p : presses) {
        if (const char key = AccessKeyOf(p.scancode)) {
            // p.alt is Alt as recorded with this press, not as it stands now. Repeats are dropped,
            // so a held letter acts once.
            if (!p.repeat) Run(p.alt ? nav_.AltLetter(key) : nav_.Letter(key));
            continue;
        }
        // The walk keys are the bar's only while it has the keyboard; the arrows repeat.
        if (!nav_.Active()) continue;
        switch (p.scancode) {
            case SDL_SCANCODE_LEFT: Run(nav_.Press(MenuBarNav::Key::Left)); break;
            case SDL_SCANCODE_RIGHT: Run(nav_.Press(MenuBarNav::Key::Right)); break;
            case SDL_SCANCODE_UP: Run(nav_.Press(MenuBarNav::Key::Up)); break;
            case SDL_SCANCODE_DOWN: Run(nav_.Press(MenuBarNav::Key::Down)); break;
            case SDL_SCANCODE_RETURN:
            case SDL_SCANCODE_KP_ENTER:
                // Without the repeat check, a held Return would open a popup and go on to choose
                // its first row.
                if (!p.repeat) Run(nav_.Press(MenuBarNav::Key::Enter));
                break;
            case SDL_SCANCODE_ESCAPE:
                if (!p.repeat) Run(nav_.Press(MenuBarNav::Key::Escape));
                break;
            default: break;
        }
    }
}

// Must be called within an ImGui frame. A hidden bar still reads the keyboard when interactive,
// and is drawn for as long as the menu is active, so Alt can bring it up.
void MenuBarWidget::Draw(bool shown, float height, bool interactive) {
    rects_.clear();
    if (interactive) {
        Keyboard();
    } else {
        nav_.Close();
        // Forgetting Alt here keeps a release that happened while the bar was not interactive from
        // counting as a tap later.
        altHeld_ = false;
    }
    if (!shown && !nav_.Active()) return;

    const ImGuiIO& io = ImGui::GetIO();
    // Sizes are laid out for a bar 20 pixels high: a height of 40 gives scale 2 and a side padding
    // of 14.
    const float scale = height > 0 ? height / 20.0f : 1.0f;
    ImFont* font = ImGui::GetFont();
    // The font's own size where it fits: a scaled atlas would blur the text.
    const float textSize = std::min(height * 0.8f, std::max(font->FontSize, 16.0f * scale));
    const float padX = std::round(7.0f * scale);
    const float width = io.DisplaySize.x;
    const bool underline = nav_.ByKeyboard() || (interactive && AltDown());

    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    // ImGui's default minimum window size is larger than a low bar and would stretch it past its
    // band.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));

    // The bar fills exactly the band: rows [0, height).
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Always);
    // Left edge of each entry, kept so the popup can hang under the one that is open.
    std::vector<float> entryX;
    if (ImGui::Begin("##menu-bar", nullptr, kPlainWindow | ImGuiWindowFlags_NoBringToFrontOnFocus)) {
        Painter p{ImGui::GetWindowDrawList(), font, textSize};
        p.dl->AddRectFilled(ImVec2(0, 0), ImVec2(width, height), kBarBg);
        p.dl->AddLine(ImVec2(0, height - 0.5f), ImVec2(width, height - 0.5f), kBarEdge);
        float x = std::round(2.0f * scale);
        for (size_t i = 0; i < model_.entries.size(); ++i) {
            const MenuBarItem& e = model_.entries[i];
            const int index = int(i);
            const float w = p.Width(MenuLabel(e.label)) + 2 * padX;
            const ImVec2 a(x, 0), b(x + w, height - 1);
            entryX.push_back(x);
            ImGui::SetCursorScreenPos(a);
            ImGui::PushID(index);
            ImGui::InvisibleButton("##entry", ImVec2(w, height - 1));
            // While the mouse button is held, the entry pressed first is ImGui's active item and
            // would block hovering elsewhere. The flag lets a drag pass to other entries and into
            // the popup.
            const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
            if (hovered) nav_.HoverEntry(index);
            // A popup opens on the press and a command runs on the release, so one can press on
            // the bar, drag down and let go on a row.
            if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && MenuBarNav::IsPopup(e)) Run(nav_.ClickEntry(index));
            if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && !MenuBarNav::IsPopup(e))
                Run(nav_.ClickEntry(index));
            ImGui::PopID();
            const bool usable = nav_.Usable(e);
            // Read after the hover and click calls above, so the highlight follows them in the
            // same frame.
            const bool hot = nav_.OpenEntry() == index || nav_.HotEntry() == index || (hovered && usable && interactive);
            if (hot) {
                p.dl->AddRectFilled(a, b, kHotBg);
                p.dl->AddRect(a, b, kHotEdge);
            }
            p.Label(e.label, ImVec2(x + padX, std::floor((height - textSize) / 2)), usable ? kText : kGrayText, underline);
            // Commands are filed under their id, popup entries under -1 - index: the first is -1,
            // the third -3.
            rects_[MenuBarNav::IsPopup(e) ? -1 - index : e.id] = {a.x, a.y, b.x, b.y};
            x += w;
        }
    }
    ImGui::End();

    const int open = nav_.OpenEntry();
    bool overPopup = false;
    if (open >= 0 && open < int(model_.entries.size())) {
        const auto& items = model_.entries[size_t(open)].items;
        const float row = std::round(textSize + 8.0f * scale), sepRow = std::round(7.0f * scale);
        const float check = std::round(26.0f * scale), right = std::round(28.0f * scale);
        const float edge = std::max(1.0f, std::floor(scale));
        // Height starts with the border and one spare pixel at top and bottom. At scale 1 with
        // 16-pixel text, three rows and a separator make 4 + 3 * 24 + 7 = 83.
        float w = std::round(140.0f * scale), h = 2 * (edge + 1);
        {
            Painter measure{nullptr, font, textSize};
            for (const MenuBarItem& item : items) {
                h += item.separator ? sepRow : row;
                if (!item.separator) w = std::max(w, check + measure.Width(MenuLabel(item.label)) + right);
            }
        }
        // Shifts the popup left when it would run off the right side: an entry at 700 with a
        // 200-wide popup in an 800-wide display puts it at 600. One wider than the display starts
        // at 0.
        const ImVec2 at(std::min(entryX[size_t(open)], std::max(0.0f, width - w)), height);
        ImGui::SetNextWindowPos(at, ImGuiCond_Always);
        // The extra 3 * scale leaves room for the shadow, which ImGui would otherwise clip at the
        // window's edge.
        ImGui::SetNextWindowSize(ImVec2(w + 3 * scale, h + 3 * scale), ImGuiCond_Always);
        if (ImGui::Begin("##menu-popup", nullptr, kPlainWindow)) {
            ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
            Painter p{ImGui::GetWindowDrawList(), font, textSize};
            const ImVec2 a = at, b(at.x + w, at.y + h);
            p.dl->AddRectFilled(ImVec2(a.x + 3 * scale, a.y + 3 * scale), ImVec2(b.x + 3 * scale, b.y + 3 * scale), kShadow);
            p.dl->AddRectFilled(a, b, kPopupBg);
            p.dl->AddRect(a, b, kPopupEdge, 0.0f, 0, edge);
            float y = a.y + edge + 1;
            for (size_t i = 0; i < items.size(); ++i) {
                const MenuBarItem& item = items[i];
                const int index = int(i);
                // Separators get no button, so they take no hover or click, yet they still use up
                // an index to keep rows in step with the model.
                if (item.separator) {
                    const float ly = std::floor(y + sepRow / 2) + 0.5f;
                    p.dl->AddLine(ImVec2(a.x + check, ly), ImVec2(b.x - edge - 2, ly), kSeparator);
                    y += sepRow;
                    continue;
                }
                const ImVec2 ra(a.x + edge + 1, y), rb(b.x - edge - 1, y + row);
                ImGui::SetCursorScreenPos(ra);
                ImGui::PushID(1000 + index);
                ImGui::InvisibleButton("##item", ImVec2(rb.x - ra.x, row));
                const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
                // Only a moving mouse takes the highlight; a pointer at rest on a row would
                // otherwise undo each step of the arrow keys.
                if (hovered && ImGui::GetIO().MouseDelta.x * ImGui::GetIO().MouseDelta.x +
                                       ImGui::GetIO().MouseDelta.y * ImGui::GetIO().MouseDelta.y > 0)
                    nav_.HoverItem(index);
                if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) Run(nav_.ClickItem(index));
                ImGui::PopID();
                const bool usable = nav_.Usable(item);
                // The click just handled may have closed the menu while this loop is still drawing
                // it, hence the check that the same popup is open.
                if (nav_.OpenEntry() == open && nav_.HotItem() == index) {
                    p.dl->AddRectFilled(ra, rb, kHotBg);
                    p.dl->AddRect(ra, rb, kHotEdge);
                }
                const ImU32 colour = usable ? kText : kGrayText;
                if (item.checked) {
                    // A tick drawn in the left column, as wide as the text is tall.
                    const float cx = a.x + check / 2, cy = y + row / 2, s = textSize * 0.3f;
                    const ImVec2 pts[3] = {ImVec2(cx - s, cy), ImVec2(cx - s * 0.3f, cy + s * 0.7f),
                                           ImVec2(cx + s, cy - s * 0.8f)};
                    p.dl->AddPolyline(pts, 3, colour, 0, std::max(1.5f, 1.6f * scale));
                }
                p.Label(item.label, ImVec2(a.x + check, std::floor(y + (row - textSize) / 2)), colour, underline);
                // Rows without an id are filed from -1000 downwards, apart from the bar's popup
                // entries, which count down from -1.
                rects_[item.id ? item.id : -1000 - index] = {ra.x, ra.y, rb.x, rb.y};
                y += row;
            }
            // Covers the whole window, shadow margin included, so a press there does not count as
            // outside. The test below also leaves out the bar, whose entries handle their own
            // clicks.
            overPopup = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
        }
        ImGui::End();
    }
    // Must match the five PushStyleVar calls above, and is reached whether or not a popup was
    // drawn.
    ImGui::PopStyleVar(5);

    // A press anywhere else closes the menu; the press is the menu's, not the game's.
    if (interactive && nav_.Active() && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !overPopup &&
        !(io.MousePos.y >= 0 && io.MousePos.y < height && io.MousePos.x >= 0 && io.MousePos.x < width))
        nav_.Close();
}
