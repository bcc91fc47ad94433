// Menu-bar commands, also reached from the wheel, Page Up / Page Down and the option screen.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "movie/movie.h"
#include "shell/frame.h"
#include "shell/game.h"
#include "ui/input.h"
#include "ui/input_internal.h"
#include "ui/menu_dialogs.h"
#include "ui/menu_state.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The menu is refreshed only if skip was really on. The indicator is handled apart from that, so
// it can be cleared even when skip is already off.
void SkipOff(Game& g, bool hideIndicator) {
    if (g.ui.SkipMode) {
        g.ui.SkipMode = 0;
        UpdateMenuState(g, 0x800);
    }
    if (hideIndicator) g.render.Layers[LayerSkipIndicator].flags = 0;
}

// In full screen the menu bar drops over the picture; it goes up before a box or dialog opens.
void HideBar(Game& g) {
    if (g.settings.FullScreen) g.shell.MenuBarShown = 0;
}

// Message and gallery modes also need a nonzero ClickCounter; the two choice modes and the movie
// menu do not.
bool SaveLoadAllowed(Game& g) {
    const int mode = g.GameMode;
    return (mode == ModeMessage && g.ui.ClickCounter != 0) || mode == ModeChoice2 || mode == ModeChoice3 ||
           (mode == ModeGallery && g.ui.ClickCounter != 0) || mode == ModeMovieMenu;
}

// Skip stops even when the request is then refused, while auto mode ends only once the dialog is
// really going to open.
bool SaveOrLoad(Game& g, bool save) {
    SkipOff(g, false);
    if (!SaveLoadAllowed(g)) return false;
    HideBar(g);
    g.ui.AutoMode = 0;
    UpdateMenuState(g, 0x800);
    g.render.Layers[LayerSkipIndicator].flags = 0;
    return OpenSaveLoadDialog(g, save);
}

// A toggle: the first call stores the current mode and hides the window, the next one restores
// that mode. The result says whether the mode changed; the focus goes back to the main window
// either way.
bool HideMessage(Game& g) {
    bool changed = false;
    if (g.GameMode == ModeWindowHidden && g.ui.ClickCounter != 0) {
        g.GameMode = g.ui.SavedMode;
        MenuStateForMode(g, 0);
        changed = true;
    } else if (g.GameMode <= ModeMessageB && g.ui.ClickCounter != 0) {
        SkipOff(g, false);
        // Must come before GameMode is overwritten. HistoryBack keeps its return mode in the same
        // field, so the two states cannot be nested.
        g.ui.SavedMode = g.GameMode;
        g.GameMode = ModeWindowHidden;
        MenuStateForMode(g, 0);
        changed = true;
    }
    FocusMainWindow(g);
    return changed;
}

// Works only in modes up to ModeMessageB, so the order of the mode values matters here. Auto and
// skip exclude each other: switching either one clears the other.
bool ToggleAuto(Game& g) {
    if (g.GameMode > ModeMessageB) return false;
    g.ui.AutoMode = g.ui.AutoMode ? 0 : 1;
    g.ui.SkipMode = 0;
    UpdateMenuState(g, 0x800);
    FocusMainWindow(g);
    if (g.GameMode == ModeMessage) g.render.Layers[LayerSkipIndicator].flags = 0;
    return true;
}

// The counterpart of ToggleAuto, with the indicator layer on top. The indicator is set up only
// while the window buttons are shown, and takes its source row from them.
bool ToggleSkipCommand(Game& g) {
    if (g.GameMode > ModeMessageB) return false;
    g.ui.SkipMode = g.ui.SkipMode ? 0 : 1;
    g.ui.AutoMode = 0;
    UpdateMenuState(g, 0x800);
    FocusMainWindow(g);
    auto& ind = g.render.Layers[LayerSkipIndicator];
    if (g.render.Layers[LayerWindowButtons].flags != 0) {
        ind.x = 552;
        ind.y = 353;
        ind.srcX = 136;
        ind.srcY = g.render.Layers[LayerWindowButtons].srcY;
        ind.width = 24;
        ind.height = 24;
        ind.level = 255;
        ind.flags = 1;
    }
    // Comes after the set-up above, which runs for both directions of the toggle, so that
    // switching skip off ends with the indicator hidden.
    if (!g.ui.SkipMode) ind.flags = 0;
    return true;
}

// Rendering is off while the box is open and comes back on whatever the answer. Without a box
// service the answer counts as no. Quitting only sets a flag, and the result is true even when the
// player declines.
bool Quit(Game& g) {
    g.RenderEnabled = 0;
    SkipOff(g, false);
    HideBar(g);
    int answer = g.platform.boxes ? g.platform.boxes->Show("ゲームを終了しますか？", "確認", BoxButtons::YesNo,
                                                           BoxIcon::Question, true)
                                  : AnswerNo;
    if (answer == AnswerYes) g.QuitRequested = 1;
    g.RenderEnabled = 1;
    FocusMainWindow(g);
    return true;
}

// `kind` becomes the flags of the fade layer, which starts from level 0 at the current time. With
// simplified effects it starts at level 255 and time 0 instead.
void BeginReturnFade(Game& g, int32_t kind) {
    auto& fade = g.render.Layers[LayerScreenFade];
    fade.flags = kind;
    fade.level = 0;
    fade.rate = 2550;
    // CoverBlackOverWhiteMask tests this index to know whether the window picture needs restoring,
    // so it has to run before this function.
    g.ui.BacklogIndex = 0;
    g.render.EffectStartTime = g.Now();
    if (g.settings.SimplifiedEffects == 1) {
        fade.level = 255;
        g.render.EffectStartTime = 0;
    }
}

// Both callers hold StateLock, as this rewrites buffers of the render state.
void CoverBlackOverWhiteMask(Game& g) {
    // The history keeps the window picture in the buffer about to be covered: put it back first,
    // or the game after the return would show the history's flat window for good.
    if (g.ui.BacklogIndex != 0) {
        auto& sheet = g.render.SystemSheetColour;
        const auto& saved = g.render.NextBackgroundBuffer;
        // The size check keeps the copy from reading past the saved buffer; if that is too small,
        // the sheet stays as it is.
        if (!sheet.empty() && saved.size() >= sheet.size()) std::memcpy(sheet.data(), saved.data(), sheet.size());
    }
    std::memset(g.render.NextBackgroundBuffer.data(), 0, g.render.NextBackgroundBuffer.size());
    std::memset(g.render.MaskBuffer.data(), 255, g.render.MaskBuffer.size());
}

// Asks first, then starts a fade either to the title or to the scene selection, depending on
// ReturnLabelIsDefault. True means the question was asked, not that the player agreed; false means
// a running effect blocked it.
bool ReturnToTitle(Game& g) {
    const int mode = g.GameMode;
    // The mode at entry is kept because GameMode may be overwritten below, while later steps still
    // depend on where the player came from. A running effect blocks the command except in the
    // movie menu.
    if (mode != ModeMovieMenu && g.render.ActiveEffect != 0) return false;
    g.RenderEnabled = 0;
    bool yes = false;
    HideBar(g);
    if (ReturnLabelIsDefault(g)) {
        int answer = g.platform.boxes ? g.platform.boxes->Show("タイトルへ戻りますか？", "確認", BoxButtons::YesNo,
                                                               BoxIcon::Question, true)
                                      : AnswerNo;
        if (answer == AnswerYes) {
            yes = true;
            // The two gallery modes keep their GameMode through the fade; the others go to the
            // transition mode.
            if (mode != ModeGallery && mode != ModeGalleryB) g.GameMode = ModeTransition;
            g.render.ActiveEffect = LayerScreenFade;
            g.script.CommandCounter = 0;
            g.ui.PendingTarget = 40048;
            g.ui.ClickCounter = 0;
            UpdateMenuState(g, 0x54);
            // Taken only after the box has been answered, so the state is not locked while the
            // player thinks.
            Lock lock(g.StateLock);
            CoverBlackOverWhiteMask(g);
            // The cast is needed because the value, the top bit alone, does not fit a signed
            // 32-bit integer.
            BeginReturnFade(g, static_cast<int32_t>(0x80000000u));
        }
    } else {
        int answer = g.platform.boxes ? g.platform.boxes->Show("回想選択画面に戻りますか？", "確認",
                                                               BoxButtons::YesNo, BoxIcon::Question, true)
                                      : AnswerNo;
        if (answer == AnswerYes) {
            yes = true;
            Lock lock(g.StateLock);
            g.GameMode = ModeTransition;
            g.render.ActiveEffect = LayerScreenFade;
            g.script.CommandCounter = 0;
            g.ui.PendingTarget = 40048;
            g.ui.ClickCounter = 0;
            UpdateMenuState(g, 0x54);
            CoverBlackOverWhiteMask(g);
            // Only this branch switches these layers off by hand before the fade begins.
            for (int layer : {LayerMessageWindow, LayerNameWindow, LayerMessageText, LayerCharacter0,
                              LayerCharacter1, LayerCursor, LayerMenu})
                g.render.Layers[layer].flags = 0;
            BeginReturnFade(g, 0x100);
        }
    }
    if (yes) {
        JpegMovie_Release(g);
        ClearJpegMovieState(g);
        // Tests the saved mode, since GameMode has already changed by now.
        if (mode == ModeMovieMenu) g.render.Layers[LayerBackground].flags = 1;
    }
    g.RenderEnabled = 1;
    FocusMainWindow(g);
    return true;
}

bool HasText(const HistoryEntry& e) { return e.text[0] != 0; }

// Index 0 is the live text and higher indexes lie further back. A step is refused at the last
// slot, or when the next entry is empty, which marks the end of what has been recorded.
bool HistoryBack(Game& g) {
    const int i = g.ui.BacklogIndex;
    if (i >= kHistoryEntries - 1 || i < 0 || !HasText(g.ui.History[i + 1])) return false;
    const int mode = g.GameMode;
    // With a positive ClickCounter the message text must also be visible; otherwise only the
    // history itself and the choice screens qualify.
    if (g.ui.ClickCounter > 0) {
        const bool allowed = mode == ModeMessage || mode == ModeMessageB || mode == ModeBacklog ||
                             mode == ModeChoice2 || mode == ModeChoice3;
        if (!allowed || g.render.Layers[LayerMessageText].flags == 0) return false;
    } else {
        // Three choices of the second style open the history like every other choice screen.
        const bool allowed = mode == ModeBacklog || mode == ModeChoice2 || mode == ModeChoice3 ||
                             mode == ModeChoice2B || mode == ModeChoice3B;
        if (!allowed) return false;
    }
    g.ui.BacklogIndex = i + 1;
    // True only on the step from the live text into the history. Later steps skip this block, or
    // the flattened sheet would be saved over the real one.
    if (g.ui.BacklogIndex == 1) {
        Lock lock(g.StateLock);
        auto& text = g.render.TextColour;
        // Recolours the first 64 pixels of the text colour buffer to red 253, green 232, blue 115,
        // stopping early if the buffer is shorter.
        for (int p = 0; p < 64 && size_t(p * 3 + 2) < text.size(); ++p) {
            text[p * 3 + 0] = 115;  // stored blue, green, red
            text[p * 3 + 1] = 232;
            text[p * 3 + 2] = 253;
        }
        auto& sheet = g.render.SystemSheetColour;
        auto& keep = g.render.NextBackgroundBuffer;
        // The background buffer serves as storage for the sheet, and CoverBlackOverWhiteMask takes
        // it back from there. The fill below covers 102 rows of 640 pixels at 3 bytes each, 195840
        // bytes.
        if (!sheet.empty() && keep.size() >= sheet.size()) std::memcpy(keep.data(), sheet.data(), sheet.size());
        // The bottom 102 rows of the bottom-up atlas hold the window picture: a flat dark window.
        if (sheet.size() >= 195840) std::memset(sheet.data(), 80, 195840);
        g.ui.SavedMode = g.GameMode;
        g.GameMode = ModeBacklog;
        MenuStateForMode(g, 0);
    }
    ShowHistoryEntry(g, g.ui.BacklogIndex);
    g.ui.AutoMode = 0;
    g.ui.SkipMode = 0;
    UpdateMenuState(g, 0x800);
    return true;
}

// Goes one entry towards the live text. Reaching 0 shows that entry first and then leaves the
// history; at 0 already, there is nothing to do.
bool HistoryForward(Game& g) {
    if (g.ui.BacklogIndex <= 0) return false;
    g.ui.BacklogIndex--;
    ShowHistoryEntry(g, g.ui.BacklogIndex);
    if (g.ui.BacklogIndex == 0) LeaveBacklog(g);
    return true;
}

// Looks for the file before touching the display, and returns true even when it could not be
// opened.
bool Help(Game& g) {
    SkipOff(g, false);
    const auto path = g.platform.fs ? g.platform.fs->Resolve("readme.txt") : std::nullopt;
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec)) {
        // Nothing to open: the game stays as it is, full screen included.
        std::fprintf(stderr, "advplayer: help: no readme.txt in the game directory\n");
        return true;
    }
    if (g.settings.FullScreen) {
        // Out of the way of the reader's text viewer; the next focus brings full screen back.
        ApplyDisplayMode(g, 0);
        if (g.platform.window) g.platform.window->Minimise();
        g.shell.ShellOpenPending = 1;
    }
    // The game path, not the resolved one: the opener only takes files named inside the game.
    if (g.platform.shell && !g.platform.shell->Open("readme.txt"))
        std::fprintf(stderr, "advplayer: help: the desktop could not open %s\n", path->c_str());
    return true;
}

}  // namespace

// Maps a command number to its handler; an unknown number gives false. What true means differs by
// handler: Quit and Help return it even when nothing came of the command.
bool RunCommand(Game& g, int id) {
    switch (id) {
    case 40066: return SaveOrLoad(g, true);
    case 40067: return SaveOrLoad(g, false);
    case 40062: {
        // Held for as long as the settings dialog call lasts. The mutex is recursive, so code on
        // this thread may lock it again.
        Lock lock(g.StateLock);
        SkipOff(g, true);
        HideBar(g);
        return OpenSettingsDialog(g);
    }
    case 40005:
        SkipOff(g, true);
        HideBar(g);
        return OpenSoundDialog(g);
    case 40056: return Help(g);
    case 40045: return HideMessage(g);
    case 40046: return ToggleAuto(g);
    case 40068: return ToggleSkipCommand(g);
    case 40049: return Quit(g);
    case 40048: return ReturnToTitle(g);
    case 40001: return HistoryBack(g);
    case 40002: return HistoryForward(g);
    default: return false;
    }
}
