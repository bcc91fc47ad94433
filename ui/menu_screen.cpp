// Hover, click and right-click rules of the menu screens: menus, the load menu drawn in the
// picture, extras, the gallery and the movie menus.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "archive/archive.h"
#include "movie/movie.h"
#include "render/option_screen.h"
#include "save/save.h"
#include "script/interpreter.h"
#include "shell/game.h"
#include "ui/input_internal.h"
#include "ui/menu_screen.h"
#include "ui/menu_script.h"
#include "ui/menu_state.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Lies past the 24 items the menu and extras loops walk, so those loops do not treat it as an
// ordinary item; it is tested on its own.
constexpr int kBackItem = 31;
// Likewise past the 36 items the gallery loops walk.
constexpr int kLeaveItem = 47;
constexpr int kFirstPreview = 55;  // data01 sprite of gallery picture 0
// Added or taken off once per hover pass: from 0 the menu level runs 35, 70 and so on to 245, then
// is capped at 255 on the eighth pass.
constexpr int kMovieMenuFade = 35;

// All four edges count as inside: an item at x 100 with width 10 takes 100 to 110, so two items
// that touch share their common edge and the loop order decides between them. A negative width or
// height matches nothing.
bool Inside(const MenuItemRecord& m, int px, int py) {
    // Summed in 64 bits: the fields come from menu scripts.
    return m.x <= px && int64_t(px) <= int64_t(m.x) + m.width && m.y <= py && int64_t(py) <= int64_t(m.y) + m.height;
}
bool Inside(const ValueItemRecord& v, int px, int py) {
    return v.x <= px && int64_t(px) <= int64_t(v.x) + v.width && v.y <= py && int64_t(py) <= int64_t(v.y) + v.height;
}

// The index comes from a menu item, so one outside the table counts as not set instead of being
// read. N is deduced from the argument, which therefore has to be a real array and not a pointer.
template <size_t N>
bool Set(const uint8_t (&table)[N], int32_t index) {
    return index >= 0 && size_t(index) < N && table[index] != 0;
}
// The value has to be exactly 1; any other nonzero value still counts as locked here, whereas
// HoverGallery accepts every nonzero value. Using sizeof as the bound is right as long as the
// elements are one byte each.
bool OmakeUnlocked(Game& g, int32_t index) {
    return index >= 0 && size_t(index) < sizeof g.script.OmakeFlags && g.script.OmakeFlags[index] == 1;
}
// The comparison is strict: with param 3 the item opens when its counter reaches 4. An index
// outside the table leaves the item disabled.
bool CounterPasses(Game& g, const MenuItemRecord& m) {
    return m.varIndex >= 0 && size_t(m.varIndex) < sizeof g.script.Counters && g.script.Counters[m.varIndex] > m.param;
}

// Hands out a reference into the shared render state and takes no lock; locking is up to the
// caller.
LayerRecord& L(Game& g, int layer) { return g.render.Layers[layer]; }

// The cursor takes the item's rectangle and its highlight picture.
void Highlight(Game& g, const MenuItemRecord& m) {
    // Takes no lock itself; the hover functions call it with StateLock held.
    LayerRecord& c = L(g, LayerCursor);
    c.x = m.x;
    c.y = m.y;
    c.width = m.width;
    c.height = m.height;
    c.srcX = m.hlX;
    c.srcY = m.hlY;
    // Needed because HoverMenu sets the level to 0 when the pointer is on no item of a plain or
    // title menu.
    c.level = 255;
    c.flags = 1;
}

// Jumps to an item's block. A block the scenario does not have leaves everything as it was.
bool Jump(Game& g, int32_t block) {
    // The seek comes first because it can fail; the block number and command counter change after
    // it has succeeded. Callers rely on this and do their own changes after a true result.
    if (!SeekScriptEntry(g, block)) return false;
    g.script.CurrentBlock = block;
    g.script.CommandCounter = 0;
    return true;
}

// The first active item under the pointer settles the matter. If it is disabled, the cursor is
// hidden and the search ends, so an item lying beneath it does not light up.
void HoverMenu(Game& g) {
    const int px = g.ui.PointerX, py = g.ui.PointerY;
    const int mode = g.GameMode;
    Lock lock(g.StateLock);
    for (int k = 0; k < 24; ++k) {
        const MenuItemRecord& m = g.ui.MenuItem[k];
        if (m.state < 1 || !Inside(m, px, py)) continue;
        bool enabled = true;
        if (mode == ModeFlagMenu || mode == ModeFlagMenuB) enabled = Set(g.script.Flags, m.varIndex);
        else if (mode == ModeCounterMenu) enabled = CounterPasses(g, m);
        if (enabled) {
            Highlight(g, m);
            return;
        }
        L(g, LayerCursor).flags = 0;
        return;
    }
    L(g, LayerCursor).flags = 0;
    if (mode == ModeMenu || mode == ModeTitleMenu) L(g, LayerCursor).level = 0;
}

void HoverLoadMenu(Game& g) {
    const int px = g.ui.PointerX, py = g.ui.PointerY;
    Lock lock(g.StateLock);
    LayerRecord& c = L(g, LayerCursor);
    c.flags = 0;
    // Row 0 also stores 0 here, so the rate alone does not tell row 0 from no row; flags does.
    c.rate = 0;
    for (int i = 0; i < 14; ++i) {
        const MenuItemRecord& m = g.ui.MenuItem[i];
        if (m.param == 0 || !Inside(m, px, py)) continue;
        c.x = m.x;
        c.y = m.y;
        c.srcX = 400;
        c.srcY = 0;
        c.width = 240;
        c.height = 21;
        c.flags = 1;
        c.rate = i;
        // param holds the last row whose date was drawn, so the date is rendered when the row
        // differs from it.
        if (c.param != i) {
            SlotDate_Render(g, i);
            c.param = i;
        }
    }
    // Forgetting the slot makes a resting pointer ask for its date again on the next frame.
    c.param = 20;
    // Tested after the rows, so it takes the cursor where they overlap. Its rate of 15 lies
    // outside the row numbers 0 to 13.
    const MenuItemRecord& page = g.ui.MenuItem[14];
    if (page.state != 0 && Inside(page, px, py)) {
        Highlight(g, page);
        c.rate = 15;
    }
}

void HoverExtraMenu(Game& g) {
    // The click handlers set this counter to 0 when they start leaving the screen, so hovering
    // changes nothing until it is nonzero again.
    if (g.ui.ClickCounter == 0) return;
    const int px = g.ui.PointerX, py = g.ui.PointerY;
    Lock lock(g.StateLock);
    L(g, LayerCursor).flags = 0;
    for (int k = 0; k < 24; ++k) {
        const MenuItemRecord& m = g.ui.MenuItem[k];
        // There is no early exit: where items overlap the last match keeps the cursor, and the
        // back item, tested afterwards, wins over them all.
        if ((m.state & 2) && OmakeUnlocked(g, m.param) && Inside(m, px, py)) Highlight(g, m);
    }
    const MenuItemRecord& back = g.ui.MenuItem[kBackItem];
    if (back.state != 0 && Inside(back, px, py)) Highlight(g, back);
}

// Works in two locked stages. The first scans the items and picks a preview; the lock is then
// released so that LoadSprite can manage it itself, and taken again to place the layer. Wrapping
// the whole function in one lock would keep the recursive mutex held through the decoding.
void HoverGallery(Game& g) {
    if (g.ui.ClickCounter == 0) return;
    const bool first = g.GameMode == ModeGallery;
    const int px = g.ui.PointerX, py = g.ui.PointerY;
    int preview = -1;  // the item whose picture the pointer asks for
    {
        Lock lock(g.StateLock);
        L(g, LayerCharacter0).flags = 0;
        L(g, LayerCursor).flags = 0;
        for (int k = 0; k < 36; ++k) {
            MenuItemRecord& m = g.ui.MenuItem[k];
            ValueItemRecord& v = g.ui.ValueItem[k];
            // Items 0 to 25 of the first gallery use flags 450 to 475; item 3, for example, reads
            // flag 453.
            const bool seen = first && k <= 25 && g.script.OmakeFlags[450 + k] != 0;
            // Undoes the 0 written for a hovered item on an earlier pass; the item under the
            // pointer gets its 0 back a few lines below. The two writes together move the marking
            // along with the pointer.
            if (seen && v.srcX == 0) v.srcX = 192;
            if (m.state >= 1 && Inside(m, px, py)) {
                Highlight(g, m);
                if (seen) v.srcX = 0;
                preview = k;
            }
            // These value items ask for a preview without moving the cursor. A later match
            // replaces an earlier one.
            if (v.state != 0 && (v.srcX == 96 || v.srcX == 240) && Inside(v, px, py)) preview = k;
        }
        if (!first) {
            const MenuItemRecord& leave = g.ui.MenuItem[kLeaveItem];
            if ((leave.state & 1) && Inside(leave, px, py)) Highlight(g, leave);
        }
    }
    // The preview layer was already hidden in the scan. Its param is kept, so coming back to the
    // same picture needs no new decoding.
    if (preview < 0) return;
    // The first gallery remembers the sprite number, the second the item number.
    const int32_t mark = first ? kFirstPreview + preview : preview;
    LayerRecord& p = L(g, LayerCharacter0);
    // For item 3 the mark is 58 in the first gallery and 3 in the second, while both load sprite
    // 58.
    if (p.param != mark) {
        // Decoded only when the picture changes: a 640x480 sprite is too much for every frame.
        // The decoder takes the lock itself, and drops it to report a missing archive.
        if (!LoadSprite(g, kFirstPreview + preview, g.render.CharacterColour[0].data(),
                        g.render.CharacterAlpha[0].data(), kScreenW, kScreenH)) {
            // A picture the archive lacks shows nothing rather than the previous one, and is not
            // asked for again while the pointer stays.
            Lock lock(g.StateLock);
            std::fill(g.render.CharacterAlpha[0].begin(), g.render.CharacterAlpha[0].end(), uint8_t(0));
        }
    }
    Lock lock(g.StateLock);
    p.x = 320;
    p.y = 240;
    // Of the decoded picture, the 320x240 area starting at (320, 0) is used.
    p.srcX = 320;
    p.srcY = 0;
    p.width = 320;
    p.height = 240;
    p.level = 255;
    p.flags = 1;
    p.param = mark;
}

void HoverMovieMenu(Game& g) {
    const int px = g.ui.PointerX, py = g.ui.PointerY;
    LayerRecord& menu = L(g, LayerMenu);
    if (g.settings.MovieMenuAlwaysShown) {
        // Shown in full whatever the pointer does, so that its items always take clicks.
        menu.level = 255;
        menu.flags = 1;
    } else if (Inside(g.ui.ValueItem[0], px, py)) {
        menu.level = std::min(menu.level + kMovieMenuFade, 255);
        menu.flags = 1;
    } else {
        // The flag stays on until the level reaches 0, so the menu remains visible while it fades
        // out.
        menu.level = std::max(menu.level - kMovieMenuFade, 0);
        if (menu.level == 0) menu.flags = 0;
    }
    Lock lock(g.StateLock);
    L(g, LayerCursor).flags = 0;
    const bool autoPlay = g.settings.MovieAutoPlay != 0;
    for (int k = 0; k < 12; ++k) {
        const MenuItemRecord& m = g.ui.MenuItem[k];
        // An item with no target and a state of 0 or 1 has nothing to do on a click, so it does
        // not light up.
        if (!Inside(m, px, py) || (m.target == 0 && m.state <= 1)) continue;
        // The switch that would do nothing now is hidden; the one shown in its place lights up.
        if ((m.state == 4 && autoPlay) || (m.state == 2 && !autoPlay)) continue;
        Highlight(g, m);
        return;
    }
}

// The jump comes first: if the block is missing, the menu, mode and script state stay as they are.
// The remaining changes happen under the same lock, so other holders of it do not see the new mode
// with the old script position.
void JumpFromMenu(Game& g, const MenuItemRecord& m, int nextMode, bool cursorOff) {
    Lock lock(g.StateLock);
    if (!Jump(g, m.target)) return;
    L(g, LayerMenu).flags = 0;
    if (cursorOff) L(g, LayerCursor).flags = 0;
    g.GameMode = nextMode;
    g.render.ActiveEffect = 0;
    g.script.ScriptRun = 1;
}

void ClickMenu(Game& g, int x, int y) {
    // Read once, because JumpFromMenu changes GameMode while the loop is still running.
    const int mode = g.GameMode;
    for (int k = 0; k < 24; ++k) {
        const MenuItemRecord m = g.ui.MenuItem[k];
        if (mode == ModeMenu || mode == ModeTitleMenu) {
            if ((m.state & 1) && Inside(m, x, y)) JumpFromMenu(g, m, ModeMenuChosen, false);
            continue;
        }
        const bool counted = mode == ModeCounterMenu;
        // Counter menus accept any state from 1 up, the flag menus need bit 0: state 2 takes the
        // click in the former and is passed over in the latter.
        if (!(counted ? m.state >= 1 : (m.state & 1) != 0) || !Inside(m, x, y)) continue;
        // A disabled item takes the click: items under it are not asked.
        const bool enabled = counted ? CounterPasses(g, m) : Set(g.script.Flags, m.varIndex);
        if (!enabled) return;
        JumpFromMenu(g, m, ModeScript, true);
    }
}

void ClickLoadMenu(Game& g, int x, int y) {
    for (int i = 0; i < 14; ++i) {
        const MenuItemRecord& m = g.ui.MenuItem[i];
        if (m.param == 0 || !Inside(m, x, y)) continue;
        // Asked before the lock is taken, so StateLock is not held by this function while the
        // modal box waits for an answer.
        if (ConfirmBox(g, "ロードしてもよろしいですか？", BoxButtons::YesNo) != AnswerYes) return;
        Lock lock(g.StateLock);
        g.ui.PendingTarget = m.target;
        L(g, LayerMenu).flags = 0;
        L(g, LayerCursor).flags = 0;
        g.GameMode = ModeTransition;
        g.ui.ClickCounter = 0;
        // Clears at most the first four bytes, fewer if the buffer is shorter.
        std::memset(g.render.MaskBuffer.data(), 0, std::min<size_t>(4, g.render.MaskBuffer.size()));
        StartScreenTransition(g, 0x40000000);
        // The load is under way; nothing else on the page may act on this click.
        return;
    }
    for (int i = 14; i < 20; ++i) {
        // A copy, not a reference: the page branch below wipes MenuItem and still needs the target
        // afterwards.
        const MenuItemRecord m = g.ui.MenuItem[i];
        if (!Inside(m, x, y)) continue;
        // Bit 0 is tested before bit 1, so an item with state 3 jumps and does not change the
        // page.
        if (m.state & 1) {
            // The decoder takes the lock itself, and drops it to report a missing archive.
            if (!LoadBackground(g, g.render.NextBackgroundBuffer.data(), 8)) return;
            Lock lock(g.StateLock);
            if (!Jump(g, m.target)) return;
            g.GameMode = ModeLoadMenuChosen;
            L(g, LayerScreenFade).param = 0;
            StartScreenTransition(g, 0x100000);
            return;
        }
        if (m.state & 2) {
            Lock lock(g.StateLock);
            // Wiped before building, so no item of the old page is left where the new page sets
            // none.
            std::memset(g.ui.MenuItem, 0, sizeof g.ui.MenuItem);
            BuildMenu(g, m.target, 0);
            // The new page's items must not answer the click that brought them.
            return;
        }
    }
}

// Shared by the click and the right-click. It does not look at ClickCounter or the item's state,
// so both callers test them first; setting the counter to 0 then turns away further clicks.
void ExtraBack(Game& g) {
    Lock lock(g.StateLock);
    if (!Jump(g, g.ui.MenuItem[kBackItem].target)) return;
    g.ui.ClickCounter = 0;
    g.script.ScriptRun = 0;
    std::memset(g.render.NextBackgroundBuffer.data(), 0, std::min<size_t>(4, g.render.NextBackgroundBuffer.size()));
    L(g, LayerScreenFade).param = 0;
    StartScreenTransition(g, 0x200000);
}

void ClickExtraMenu(Game& g, int x, int y) {
    if (g.ui.ClickCounter == 0) return;
    for (int k = 0; k < 24; ++k) {
        const MenuItemRecord& m = g.ui.MenuItem[k];
        if (!(m.state & 2) || !OmakeUnlocked(g, m.param) || !Inside(m, x, y)) continue;
        Lock lock(g.StateLock);
        // Saved before Jump overwrites CurrentBlock; PendingTarget then keeps the block the player
        // came from.
        const int32_t from = g.script.CurrentBlock;
        if (!Jump(g, m.target)) return;
        g.ui.ClickCounter = 0;
        g.ui.PendingTarget = from;
        g.script.ScriptRun = 0;
        std::fill(g.render.NextBackgroundBuffer.begin(), g.render.NextBackgroundBuffer.end(), uint8_t(0));
        L(g, LayerScreenFade).param = 0;
        StartScreenTransition(g, 0x400000);
        L(g, LayerCursor).flags = 0;
        return;
    }
    const MenuItemRecord& back = g.ui.MenuItem[kBackItem];
    if (back.state != 0 && Inside(back, x, y)) ExtraBack(g);
}

// The leave item of the second gallery: back to the title with the game reset.
void LeaveGallery(Game& g) {
    UpdateMenuState(g, 0x54);
    Lock lock(g.StateLock);
    g.render.ActiveEffect = LayerScreenFade;
    g.script.CommandCounter = 0;
    g.ui.ClickCounter = 0;
    std::fill(g.render.NextBackgroundBuffer.begin(), g.render.NextBackgroundBuffer.end(), uint8_t(0));
    std::fill(g.render.MaskBuffer.begin(), g.render.MaskBuffer.end(), uint8_t(255));
    // The constant does not fit a signed 32-bit value, hence the explicit cast of the top bit.
    StartScreenTransition(g, static_cast<int32_t>(0x80000000u));
    // Done after StartScreenTransition so that the call cannot overwrite these two values.
    if (g.settings.SimplifiedEffects == 1) {
        L(g, LayerScreenFade).level = 255;
        g.render.EffectStartTime = 0;
    }
}

void ClickGallery(Game& g, int x, int y) {
    if (g.ui.ClickCounter == 0) return;
    for (int k = 0; k < 36; ++k) {
        const MenuItemRecord& m = g.ui.MenuItem[k];
        if (!(m.state & 1) || !Inside(m, x, y)) continue;
        Lock lock(g.StateLock);
        // A missing block does not end the search: another item under the same point may still
        // take the click.
        if (!Jump(g, m.target)) continue;
        L(g, LayerMenu).flags = 0;
        g.render.ActiveEffect = 0;
        g.script.ScriptRun = 1;
        L(g, LayerCharacter0).flags = 0;
        g.ui.ClickCounter = 0;
        return;
    }
    const MenuItemRecord& leave = g.ui.MenuItem[kLeaveItem];
    if (g.GameMode == ModeGalleryB && (leave.state & 1) && Inside(leave, x, y)) LeaveGallery(g);
}

void ClickMovieMenu(Game& g, int x, int y) {
    // A menu still fading in or out takes no clicks.
    if (L(g, LayerMenu).level != 255) return;
    // One click acts once: the two automatic-play switches share a place, and a second item
    // under the same click would undo the first.
    for (int k = 0; k < 12; ++k) {
        const MenuItemRecord m = g.ui.MenuItem[k];
        if (!Inside(m, x, y)) continue;
        // States are compared as whole values here, not as bits as in the other menus.
        if (m.state == 1 && m.target != 0) {
            for (int line = 0; line < 5; ++line) MovieLine_Stop(g, line);
            // Seeks directly and not through Jump, so CurrentBlock and CommandCounter are not set
            // here.
            if (!SeekScriptEntry(g, m.target)) return;
            g.script.ScriptRun = 1;
            Lock lock(g.StateLock);
            L(g, LayerBackground).flags = 1;
            JpegMovie_DecodeFrame(g, g.render.BackgroundBuffer.data(), L(g, LayerBackground).rate);
            TempMovie_LeaveForMenuJump(g);
            return;
        }
        // When automatic play is already off, the loop goes on, and the state 4 switch in the same
        // place gets the click.
        if (m.state == 2 && g.settings.MovieAutoPlay) {
            g.settings.MovieAutoPlay = 0;
            JpegMovie_ResetFrameTimer(g);
            return;
        }
        if (m.state == 4 && !g.settings.MovieAutoPlay) {
            g.settings.MovieAutoPlay = 1;
            JpegMovie_ResetFrameTimer(g);
            return;
        }
        if (m.state == 256 && OptionArmed(g)) {
            Lock lock(g.StateLock);
            // Stopped before the screen opens, and set back to 1 if opening fails.
            g.script.ScriptRun = 0;
            if (!OpenOptionScreen(g, ArmedOptionEntry(g))) {
                g.script.ScriptRun = 1;
                return;
            }
            g.render.ActiveEffect = 0;
            g.GameMode = ModeOptionScreen;
            MovieLine_PauseAll(g);
            // A timed wait keeps what is left of it while the screen is open.
            LayerRecord& wait = L(g, LayerShake);
            // Turns an end time into the time left: 5000 at time 4200 becomes 800. The unsigned
            // subtraction also holds across the clock's wrap: 0x10 minus 0xFFFFFFF0 gives 32.
            if (wait.flags & 0x10000000) wait.level = int32_t(uint32_t(wait.level) - g.Now());
            L(g, LayerMenu).level = 0;
            L(g, LayerMenu).flags = 0;
            return;
        }
    }
}

// Goes back without asking. With state 0 or a missing block the right-click has no effect.
void RightClickBack(Game& g) {
    const MenuItemRecord& back = g.ui.MenuItem[kBackItem];
    if (back.state == 0) return;
    Lock lock(g.StateLock);
    if (!Jump(g, back.target)) return;
    g.GameMode = ModeScript;
    g.render.ActiveEffect = 0;
    g.script.ScriptRun = 1;
}

}  // namespace

void MenuScreenHover(Game& g) {
    switch (g.GameMode) {
    case ModeMenu:
    case ModeTitleMenu:
    case ModeFlagMenu:
    case ModeFlagMenuB:
    case ModeCounterMenu:
        HoverMenu(g);
        return;
    case ModeLoadMenu:
        HoverLoadMenu(g);
        return;
    case ModeExtraMenu:
        HoverExtraMenu(g);
        return;
    case ModeGallery:
    case ModeGalleryB:
        HoverGallery(g);
        return;
    case ModeMovieMenu:
    case ModeMovieMenuB:
        HoverMovieMenu(g);
        return;
    default:
        return;
    }
}

// Uses the coordinates of the click itself, while hovering reads the pointer position from g.ui.
void MenuScreenClick(Game& g, int x, int y) {
    switch (g.GameMode) {
    case ModeMenu:
    case ModeTitleMenu:
    case ModeFlagMenu:
    case ModeFlagMenuB:
    case ModeCounterMenu:
        ClickMenu(g, x, y);
        return;
    case ModeLoadMenu:
        ClickLoadMenu(g, x, y);
        return;
    case ModeExtraMenu:
        ClickExtraMenu(g, x, y);
        return;
    case ModeGallery:
    case ModeGalleryB:
        ClickGallery(g, x, y);
        return;
    case ModeMovieMenu:
    case ModeMovieMenuB:
        ClickMovieMenu(g, x, y);
        return;
    default:
        return;
    }
}

// The flag and counter menus, the first gallery and the movie menus fall to the default and ignore
// the right-click.
void MenuScreenRightClick(Game& g) {
    switch (g.GameMode) {
    case ModeMenu:
    case ModeTitleMenu:
    case ModeLoadMenu:
        RightClickBack(g);
        return;
    case ModeExtraMenu:
        if (g.ui.MenuItem[kBackItem].state != 0 && g.ui.ClickCounter > 0) {
            ExtraBack(g);
            L(g, LayerCursor).flags = 0;
        }
        return;
    case ModeGalleryB:
        // LeaveGallery checks neither condition itself, so they are tested here just as
        // ClickGallery does.
        if (g.ui.ClickCounter != 0 && (g.ui.MenuItem[kLeaveItem].state & 1)) LeaveGallery(g);
        return;
    default:
        return;
    }
}
