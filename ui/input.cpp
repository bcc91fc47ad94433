// Mouse and keyboard input by game mode: hover highlights, clicks, right clicks, the keyboard
// pass, and the end of a message page.
#include "ui/input.h"

#include <cstring>

#include "archive/archive.h"
#include "render/option_screen.h"
#include "render/render.h"
#include "script/interpreter.h"
#include "shell/frame.h"
#include "shell/game.h"
#include "sound/sound.h"
#include "text/message.h"
#include "ui/input_internal.h"
#include "ui/menu_screen.h"
#include "ui/menu_state.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Both edges count, so a width of 24 from 580 takes in 580 to 604, the same span OnVoice tests.
bool Inside(int px, int py, int x, int y, int w, int h) {
    return x <= px && px <= x + w && y <= py && py <= y + h;
}


bool ButtonsShown(Game& g) { return g.render.Layers[LayerWindowButtons].flags != 0; }
int ButtonStyle(Game& g) { return g.render.Layers[LayerWindowButtons].param; }

// The message-window buttons all sit on one row, 24 x 24.
constexpr int kButtonTop = 353;
constexpr int kButtonBottom = 377;
bool OnButtonRow(int y) { return kButtonTop <= y && y <= kButtonBottom; }
// The buttons stand 28 pixels apart, 24 wide with a gap of 4: 524, 552, 580 and 608. This one
// answers only while the strip's style is 2; the others need just a visible strip.
bool OnNextScene(Game& g, int x, int y) {
    return ButtonsShown(g) && ButtonStyle(g) == 2 && OnButtonRow(y) && 524 <= x && x <= 548;
}
bool OnSkip(Game& g, int x, int y) { return ButtonsShown(g) && OnButtonRow(y) && 552 <= x && x <= 576; }
bool OnVoice(Game& g, int x, int y) { return ButtonsShown(g) && OnButtonRow(y) && 580 <= x && x <= 604; }
bool OnHide(Game& g, int x, int y) { return ButtonsShown(g) && OnButtonRow(y) && 608 <= x && x <= 632; }

// Auto mode is cleared whichever way skip is switched, so turning skip off does not fall back into
// auto.
void ToggleSkip(Game& g) {
    g.ui.SkipMode = g.ui.SkipMode ? 0 : 1;
    g.ui.AutoMode = 0;
    UpdateMenuState(g, 0x800);
    FocusMainWindow(g);
}

// SavedMode has to be taken before GameMode is overwritten: it is the way back that ClickAt,
// RightClick and KeySpace use to show the window again.
void HideWindow(Game& g) {
    g.ui.SavedMode = g.GameMode;
    g.GameMode = ModeWindowHidden;
    MenuStateForMode(g, 0);
}

// Asks, decodes the picture, then starts the fade. A refusal or a failed load returns before any
// state is changed, so the page simply stays up.
void NextScene(Game& g) {
    if (ConfirmBox(g, "次のシーンへ", BoxButtons::OkCancel) != AnswerOk) return;
    // The decoder takes the lock itself and must be free to drop it to report a missing archive.
    if (!LoadBackground(g, g.render.NextBackgroundBuffer.data(), 8)) return;
    auto& fade = g.render.Layers[LayerScreenFade];
    {
        Lock lock(g.StateLock);
        fade = {};
        fade.flags = 0x800;
        fade.rate = 2550;
        fade.param = 0;
        g.render.EffectStartTime = g.Now();
        g.render.ActiveEffect = LayerScreenFade;
    }
    // With the counter at 0, ClickAt ignores clicks in ModeTransition, so the fade cannot be
    // clicked away; the script stands still meanwhile.
    g.ui.ClickCounter = 0;
    g.GameMode = ModeTransition;
    g.script.ScriptRun = 0;
}

// ClickCounter tells the two halves apart: above 0 the page is complete and waits for that many
// clicks, at 0 it is still being typed. The buttons are tested before the count, so pressing one
// does not use up a click. With a count of 2, the first plain click leaves 1 and the second
// advances the page.
void ClickMessage(Game& g, int x, int y) {
    if (g.ui.ClickCounter > 0) {
        if (OnSkip(g, x, y)) {
            ToggleSkip(g);
        } else if (OnVoice(g, x, y)) {
            // On a finished page a click on the voice button of an unvoiced message does nothing;
            // while typing, the same click completes the page.
            if (g.ui.History[0].voiceEntry != 0) ReplayVoice(g);
        } else if (OnHide(g, x, y)) {
            HideWindow(g);
        } else if (OnNextScene(g, x, y)) {
            NextScene(g);
        } else if (--g.ui.ClickCounter == 0) {
            AdvancePage(g);
        }
        return;
    }
    // Still typing: a click completes the page; only skip and voice keep their meaning.
    if (OnSkip(g, x, y)) {
        CompleteEffectNow(g);
        ToggleSkip(g);
    } else if (OnVoice(g, x, y) && g.ui.History[0].voiceEntry != 0) {
        ReplayVoice(g);
    } else {
        CompleteEffectNow(g);
    }
}

// While the picture change runs the counter is 0 and a click only finishes the effect. Afterwards
// a click outside the button counts towards the next page, and one on it shows the next picture of
// the list.
void ClickImageButton(Game& g, int x, int y) {
    if (g.ui.ClickCounter < 1) {
        CompleteEffectNow(g);
        return;
    }
    if (!Inside(x, y, 30, 30, 120, 30)) {
        if (--g.ui.ClickCounter == 0) AdvancePage(g);
        return;
    }
    // An index outside the list and an empty entry both give 0, which stands for the end of the
    // list. With images 5, 9, 0 the clicks show 5, then 9, then the scene's background, and
    // JumpIndex goes 1, 2, 0.
    int index = g.ui.JumpIndex;
    int image = (index >= 0 && index < 8) ? g.ui.ImageList[index].image : 0;
    // After the last picture of the list the scene's own background comes back. The decoder
    // takes the lock itself, so that it can drop it to report a missing archive.
    const int shown = image != 0 ? image : g.render.Layers[LayerBackground].param;
    // JumpIndex moves only after a successful load, so a failed picture is tried again by the next
    // click.
    if (!LoadBackground(g, g.render.NextBackgroundBuffer.data(), shown)) return;
    Lock lock(g.StateLock);
    g.ui.JumpIndex = image != 0 ? index + 1 : 0;
    auto& next = g.render.Layers[LayerNextBackground];
    next.flags = 0x800000;
    next.level = 0;
    next.rate = 2550;
    g.render.ActiveEffect = LayerNextBackground;
    // Sends clicks during the fade to the CompleteEffectNow branch at the top.
    g.ui.ClickCounter = 0;
    g.render.EffectStartTime = g.Now();
}

void ClickChoice(Game& g, int x, int y) {
    // The rows come first; a click that hits neither a row nor the skip button is ignored, as a
    // choice cannot be passed by clicking elsewhere.
    int row = ChoiceRowAt(g, x, y);
    if (row >= 0) {
        ChooseRow(g, row);
        return;
    }
    if (OnSkip(g, x, y)) {
        ToggleSkip(g);
        g.render.Layers[LayerSkipIndicator].flags = g.ui.SkipMode;
    }
}

// Counts a click down; true when it reached zero with this click.
bool CountDown(Game& g) {
    if (g.ui.ClickCounter == 0) return false;
    return --g.ui.ClickCounter == 0;
}

// One layer serves as the highlight of whichever button is meant, so at most one is lit. srcY
// follows the button strip, which keeps the highlight on the same row of the sheet as the strip
// itself.
void SetSkipHighlightHover(Game& g, int x, int srcX) {
    auto& ind = g.render.Layers[LayerSkipIndicator];
    ind.x = x;
    ind.y = kButtonTop;
    ind.srcX = srcX;
    ind.srcY = g.render.Layers[LayerWindowButtons].srcY;
    ind.width = 24;
    ind.height = 24;
    ind.level = 255;
    ind.flags = 1;
}

void HoverMessage(Game& g) {
    // While skipping, this layer marks the skip button as active, so hovering must leave it alone.
    if (!ButtonsShown(g) || g.ui.SkipMode) return;
    const int x = g.ui.PointerX, y = g.ui.PointerY;
    // Cleared first, so the highlight goes out when the pointer leaves the buttons.
    g.render.Layers[LayerSkipIndicator].flags = 0;
    if (OnNextScene(g, x, y)) SetSkipHighlightHover(g, 524, 112);
    else if (OnSkip(g, x, y)) SetSkipHighlightHover(g, 552, 136);
    else if (OnVoice(g, x, y) && g.ui.History[0].voiceEntry != 0) SetSkipHighlightHover(g, 580, 160);
    else if (OnHide(g, x, y)) SetSkipHighlightHover(g, 608, 184);
}

void HoverBacklog(Game& g) {
    g.render.Layers[LayerSkipIndicator].flags = 0;
    const int x = g.ui.PointerX, y = g.ui.PointerY;
    // The voice button lights up only if the entry being shown has a voice; the index is checked
    // before the array is read.
    const int i = g.ui.BacklogIndex;
    if (580 <= x && x <= 604 && OnButtonRow(y) && i >= 0 && i < kHistoryEntries &&
        g.ui.History[i].voiceEntry != 0) {
        SetSkipHighlightHover(g, 580, 160);
    }
}

void HoverChoice(Game& g) {
    int row = ChoiceRowAt(g, g.ui.PointerX, g.ui.PointerY);
    Lock lock(g.StateLock);
    auto& cursor = g.render.Layers[LayerCursor];
    if (row < 0) {
        cursor.flags = 0;
        return;
    }
    cursor.x = 0;
    // Rows are 24 high from 388, as in ChoiceRowAt: row 2 puts the bar at 436.
    cursor.y = 388 + 24 * row;
    cursor.srcX = 0;
    cursor.srcY = 320;
    cursor.width = 640;
    cursor.height = 24;
    cursor.level = 255;
    cursor.flags = 1;
}

// Moves the pointer as the arrow keys do: the game's position and the real pointer alike.
void WarpTo(Game& g, int x, int y) {
    // The stored position is set as well as the real pointer, so a Return handled before the next
    // HoverPass already clicks at the new place, and it works without an input device.
    g.ui.PointerX = x;
    g.ui.PointerY = y;
    if (g.platform.input) g.platform.input->WarpPointer(x, y);
}

// Read marks start at block 100: block 105, message 3 looks at ReadFlags[5][3]. Lower blocks count
// as read, while numbers beyond the table count as unread, which stops Control when only read text
// may be skipped.
bool CurrentMessageRead(Game& g) {
    const int block = g.script.CurrentBlock;
    const int message = g.script.MessageNumber;
    if (block < 100) return true;
    if (block - 100 >= kReadFlagBlocks || message < 0 || message >= kReadFlagBytes) return false;
    return g.ui.ReadFlags[block - 100][message] != 0;
}

// A negative cursor means no row was picked yet and goes to the first. The arrows choose nothing
// themselves: they put the pointer in the middle of a row, where Return then clicks. Row 1 of a
// choice gives 424, halfway between its edges 412 and 436.
void KeyArrowUp(Game& g) {
    int& c = g.ui.ChoiceCursor;
    if (IsChoiceMode(g.GameMode)) {
        if (c < 0) c = 0;
        else if (c > 0) --c;
        WarpTo(g, 264, 400 + 24 * c);
    } else if (g.GameMode == ModeLoadMenu) {
        if (c < 0) c = 0;
        else if (c > 0) --c;
        WarpTo(g, 120, 52 + 24 * c);
    }
}

// From no row at all Down goes straight to the second row, unlike Up, which goes to the first. The
// cursor stops at the last row: 1 with two choices, 2 with three, and 13 in the load menu, where y
// is 52 + 24 * 13 = 364.
void KeyArrowDown(Game& g) {
    int& c = g.ui.ChoiceCursor;
    const int mode = g.GameMode;
    if (mode == ModeChoice2 || mode == ModeChoice2B) {
        c = 1;
        WarpTo(g, 264, 424);
    } else if (mode == ModeChoice3 || mode == ModeChoice3B) {
        if (c < 0) c = 1;
        else if (c < 2) ++c;
        WarpTo(g, 264, 400 + 24 * c);
    } else if (mode == ModeLoadMenu) {
        if (c < 0) {
            c = 1;
            WarpTo(g, 120, 76);
        } else {
            if (c < 13) ++c;
            WarpTo(g, 120, 52 + 24 * c);
        }
    }
}

// Stopping skip does not end the key's work: the same press goes on to hide or show the window.
// Both directions need a nonzero ClickCounter, so a page still being typed is not hidden.
void KeySpace(Game& g) {
    if (g.ui.SkipMode) {
        g.ui.SkipMode = 0;
        UpdateMenuState(g, 0x800);
    }
    if (g.GameMode == ModeWindowHidden && g.ui.ClickCounter != 0) {
        g.GameMode = g.ui.SavedMode;
        MenuStateForMode(g, 0);
    } else if (g.GameMode <= ModeMessageB && g.GameMode >= 0 && g.ui.ClickCounter != 0) {
        HideWindow(g);
    }
}

// ToggleSkip leaves the indicator layer alone, so it is lit here over the skip button and put out
// again if skip has just been switched off.
void KeyW(Game& g) {
    ToggleSkip(g);
    SetSkipHighlightHover(g, 552, 136);
    if (!g.ui.SkipMode) g.render.Layers[LayerSkipIndicator].flags = 0;
    g.ui.EnterRepeat = 0;
}

}  // namespace

bool IsChoiceMode(int mode) {
    return mode == ModeChoice2 || mode == ModeChoice3 || mode == ModeChoice2B || mode == ModeChoice3B;
}

// The count is worked out from the mode's own number, less 3 in the first pair and less 19 in the
// second: a mode numbered 5 has 2 rows. Renumbering the modes would change the rows.
int ChoiceRows(int mode) {
    if (mode == ModeChoice2 || mode == ModeChoice3) return mode - 3;
    if (mode == ModeChoice2B || mode == ModeChoice3B) return mode - 19;
    return 0;
}

// Hovering and clicking both ask here, so the lit row is the one a click takes. The edges are left
// out: row 0 covers y 389 to 411, row 1 starts at 413, and 412 belongs to neither. Outside the
// choice modes there are no rows and the result is -1.
int ChoiceRowAt(Game& g, int x, int y) {
    if (!(59 < x && x < 587)) return -1;
    const int rows = ChoiceRows(g.GameMode);
    for (int k = 0; k < rows; ++k) {
        if (388 + 24 * k < y && y < 412 + 24 * k) return k;
    }
    return -1;
}

// Rows count from 0 but the marks from 1, so row 2 asks for 3 marks. Each pair of choice modes
// returns to its own message mode, and only then is the script set running again.
void ChooseRow(Game& g, int row) {
    const int from = g.GameMode;
    SkipPastMarks(g, '#', row + 1);
    g.GameMode = (from == ModeChoice2 || from == ModeChoice3) ? ModeMessage : ModeMessageB;
    g.script.ScriptRun = 1;
    {
        Lock lock(g.StateLock);
        g.script.ChoiceTimer = {};
    }
    auto& strip = g.render.Layers[LayerWindowButtons];
    if (strip.flags != 0) strip.srcX = strip.param == 1 ? 28 : 0;
}

void FocusMainWindow(Game& g) {
    if (g.platform.window) g.platform.window->Focus();
}

// RenderEnabled is 0 for as long as the box is up and is set to 1 afterwards, whatever it was
// before. With no box service the answer is the refusing one, so nothing is confirmed without the
// player.
int ConfirmBox(Game& g, const char* text, BoxButtons buttons) {
    g.RenderEnabled = 0;
    int answer = g.platform.boxes ? g.platform.boxes->Show(text, "確認", buttons, BoxIcon::Question, true)
                                  : (buttons == BoxButtons::YesNo ? AnswerNo : AnswerCancel);
    g.RenderEnabled = 1;
    return answer;
}

// The index must lie within the history, as it is not checked here. LeaveBacklog calls this with
// StateLock already held, which works because the mutex is recursive.
void ShowHistoryEntry(Game& g, int index) {
    Lock lock(g.StateLock);
    HistoryEntry& e = g.ui.History[index];
    // LayoutText rewrites full-width spaces in place, so lay out a copy of the stored text.
    char text[sizeof(e.text)];
    std::memcpy(text, e.text, sizeof(text));
    // Makes sure the copy ends even if the stored text fills its whole array.
    text[sizeof(text) - 1] = 0;
    int cells = LayoutText(g, text, g.render.TextCoverage.data());
    if (cells > 78) cells = 78;
    auto& t = g.render.Layers[LayerMessageText];
    t.height = cells;
    t.rate = cells;
    t.param = 0;
    t.level = 255;
    auto& plate = g.render.Layers[LayerNameWindow];
    const int n = e.nameIndex;
    plate.x = 0;
    plate.y = 345;
    plate.width = 120;
    plate.height = 30;
    // The first 20 plates stand four to a row, the rest five to a row from y 200. Plate 6 is at
    // 240, 30; plate 27 counts as 7 in the second block and is at 240, 230.
    if (n < 20) {
        plate.srcX = (n % 4) * 120;
        plate.srcY = (n / 4) * 30;
    } else {
        plate.srcX = ((n - 20) % 5) * 120;
        plate.srcY = ((n - 20) / 5) * 30 + 200;
    }
}

// Undoes what the backlog view put in place: text colours, the system sheet, the text and name
// plate, then the mode. Entry 0 is the current page, so laying it out again brings back what was
// on screen.
void LeaveBacklog(Game& g) {
    Lock lock(g.StateLock);
    auto& text = g.render.TextColour;
    const HistoryEntry& now = g.ui.History[0];
    // The history keeps its colours with the outer two channels the other way round, so they are
    // swapped back here. The size test ends the loop early if the colour table is shorter than 64
    // entries.
    for (int p = 0; p < 64 && size_t(p * 3 + 2) < text.size(); ++p) {
        text[p * 3 + 0] = now.colour[2];
        text[p * 3 + 1] = now.colour[1];
        text[p * 3 + 2] = now.colour[0];
    }
    auto& sheet = g.render.SystemSheetColour;
    // The next-background buffer is the source of the sheet's pixels here, so nothing may be
    // decoded into it while the backlog is open. A buffer smaller than the sheet is not copied.
    const auto& saved = g.render.NextBackgroundBuffer;
    if (!sheet.empty() && saved.size() >= sheet.size()) std::memcpy(sheet.data(), saved.data(), sheet.size());
    ShowHistoryEntry(g, 0);
    g.GameMode = g.ui.SavedMode;
    g.ui.BacklogIndex = 0;
    MenuStateForMode(g, 0);
}

// Ends the page: marks the message as read, moves the history on by one and lets the script run.
// The mark has to be set before MessageNumber goes up, or it would land on the following message.
void AdvancePage(Game& g) {
    const int mode = g.GameMode;
    const bool imageButton = mode == ModeImageButton || mode == ModeImageButtonB;
    const int block = g.script.CurrentBlock;
    if (block >= 100 && (!imageButton || block <= 163)) {
        const int message = g.script.MessageNumber;
        // Blocks past the table's end carry no marks.
        if (block - 100 < kReadFlagBlocks && message >= 0 && message < kReadFlagBytes)
            g.ui.ReadFlags[block - 100][message] = 1;
        g.script.MessageNumber++;
    }
    if (imageButton) g.script.MessageNumber++;
    // The ranges overlap, hence memmove. The oldest entry falls off the end and entry 0 is emptied
    // for the coming page. Entries are moved as raw bytes, so HistoryEntry must not gain members
    // that own memory.
    std::memmove(&g.ui.History[1], &g.ui.History[0], sizeof(HistoryEntry) * (kHistoryEntries - 1));
    g.ui.History[0] = HistoryEntry{};
    UpdateMenuState(g, 0x54);
    Sound_Stop(g, 1);
    g.render.Layers[LayerCursor].flags = 0;
    g.script.ScriptRun = 1;
}

// The mode alone decides what a click means. The keyboard comes through here too: Return passes
// the pointer's position, Control passes -1, -1, which hits no button or row and so works as a
// plain click.
void ClickAt(Game& g, int x, int y) {
    const int mode = g.GameMode;
    switch (mode) {
    case ModeMessage:
    case ModeMessageB:
        ClickMessage(g, x, y);
        return;
    case ModeImageButton:
    case ModeImageButtonB:
        ClickImageButton(g, x, y);
        return;
    case ModeChoice2:
    case ModeChoice3:
    case ModeChoice2B:
    case ModeChoice3B:
        ClickChoice(g, x, y);
        return;
    case ModeTransition:
        if (g.ui.ClickCounter > 0 && --g.ui.ClickCounter == 0) {
            // The click that ends a wait point inside a message: typing resumes.
            g.render.Layers[LayerCursor].flags = 0;
            g.render.Layers[LayerMessageText].flags = 0x40;
            g.render.ActiveEffect = LayerMessageText;
            g.GameMode = g.ui.SavedMode;
        }
        return;
    case ModeWindowHidden:
        // A click anywhere brings the window back and does nothing else; the page does not
        // advance.
        g.GameMode = g.ui.SavedMode;
        MenuStateForMode(g, 0);
        return;
    case ModeBacklog:
        // Only the voice button keeps the backlog open, even for an entry without a voice; a click
        // elsewhere leaves it.
        if (Inside(x, y, 580, kButtonTop, 24, 24)) {
            const int i = g.ui.BacklogIndex;
            if (i >= 0 && i < kHistoryEntries && g.ui.History[i].voiceEntry != 0) ReplayVoice(g);
        } else {
            LeaveBacklog(g);
        }
        return;
    case ModeClickWait:
        if (g.ui.ClickCounter > 0 && --g.ui.ClickCounter == 0) g.script.ScriptRun = 1;
        return;
    case ModeTextWait:
        // As with messages, a click first completes running text, and only later clicks count down
        // to the script.
        if (g.ui.ClickCounter < 1) {
            CompleteEffectNow(g);
        } else if (--g.ui.ClickCounter == 0) {
            g.render.ActiveEffect = 0;
            g.script.ScriptRun = 1;
        }
        return;
    case ModeVideo:
        if (CountDown(g)) {
            g.script.ScriptRun = 1;
            g.RenderEnabled = 1;
        }
        return;
    case ModeTimedWait:
        if (CountDown(g)) {
            // Zero means no effect is running. The bounds are checked before the number is used as
            // a layer index; the interrupted effect's layer is then hidden, so it does not stay
            // half drawn.
            const int e = g.render.ActiveEffect;
            if (e > 0 && e < kLayerCount) {
                g.render.Layers[e].flags = 0;
                g.render.Layers[e].level = 0;
            }
            g.render.ActiveEffect = 0;
            g.script.ScriptRun = 1;
            g.GameMode = g.ui.SavedMode;
        }
        return;
    case ModeOptionScreen:
        OptionClick(g, x, y);
        return;
    default:
        if (IsMenuScreenMode(mode)) MenuScreenClick(g, x, y);
        return;
    }
}

void RightClick(Game& g) {
    const int mode = g.GameMode;
    switch (mode) {
    case ModeMessage:
    case ModeMessageB:
    case ModeImageButton:
    case ModeImageButtonB:
        // Skip and auto are stopped first, and the window stays up; it takes another right click
        // to hide it.
        if (g.ui.SkipMode || g.ui.AutoMode) {
            g.ui.SkipMode = 0;
            g.ui.AutoMode = 0;
            UpdateMenuState(g, 0x800);
        } else if (g.ui.ClickCounter != 0) {
            HideWindow(g);
        }
        return;
    case ModeChoice2:
    case ModeChoice3:
    case ModeChoice2B:
    case ModeChoice3B:
        if (g.ui.SkipMode) {
            g.ui.SkipMode = 0;
            g.render.Layers[LayerSkipIndicator].flags = 0;
            UpdateMenuState(g, 0x800);
            FocusMainWindow(g);
        }
        return;
    case ModeWindowHidden:
        g.GameMode = g.ui.SavedMode;
        MenuStateForMode(g, 0);
        return;
    case ModeBacklog:
        LeaveBacklog(g);
        return;
    case ModeClickWait:
        // A single right click is enough here, however many clicks remain. The script position and
        // CurrentBlock move together under the lock, so later read marks go to the new block.
        if (g.ui.ClickCounter > 0) {
            Lock lock(g.StateLock);
            SeekScriptEntry(g, g.ui.PendingTarget);
            g.script.CurrentBlock = g.ui.PendingTarget;
            std::memset(g.render.NextBackgroundBuffer.data(), 0, g.render.NextBackgroundBuffer.size());
            StartScreenTransition(g, 2);
            g.GameMode = ModeTransition;
            g.ui.ClickCounter = 0;
        }
        return;
    case ModeTextWait:
        // Unlike a left click, this does not complete text that is still running; with the counter
        // at 0 nothing happens.
        if (g.ui.ClickCounter > 0 && --g.ui.ClickCounter == 0) {
            g.render.ActiveEffect = 0;
            g.script.ScriptRun = 1;
        }
        return;
    case ModeOptionScreen:
        OptionRightClick(g);
        return;
    default:
        if (IsMenuScreenMode(mode)) MenuScreenRightClick(g);
        return;
    }
}

// `kind` goes into the layer's flags as it is. The fade starts from level 0 with its start time
// set before ActiveEffect names the layer.
void StartScreenTransition(Game& g, int32_t kind) {
    auto& fade = g.render.Layers[LayerScreenFade];
    fade.flags = kind;
    fade.level = 0;
    fade.rate = 2550;
    g.render.EffectStartTime = g.Now();
    g.render.ActiveEffect = LayerScreenFade;
}

void HoverPass(Game& g) {
    // Without an input device the stored position stays as it was, so places set by WarpTo still
    // hold.
    if (g.platform.input) g.platform.input->PointerPosition(g.ui.PointerX, g.ui.PointerY);
    const int mode = g.GameMode;
    switch (mode) {
    case ModeMessage:
    case ModeMessageB:
        HoverMessage(g);
        return;
    case ModeBacklog:
        HoverBacklog(g);
        return;
    case ModeChoice2:
    case ModeChoice3:
    case ModeChoice2B:
    case ModeChoice3B:
        HoverChoice(g);
        return;
    case ModeImageButton:
        // The lit button picture lies 30 pixels, one button height, below the plain one.
        g.render.Layers[LayerModeButton].srcY =
            Inside(g.ui.PointerX, g.ui.PointerY, 30, 30, 120, 30) ? 230 : 200;
        return;
    case ModeOptionScreen:
        OptionHover(g, g.ui.PointerX, g.ui.PointerY);
        return;
    default:
        if (IsMenuScreenMode(mode)) MenuScreenHover(g);
        return;
    }
}

// Handles at most one key per pass: the first one held in the order below wins, and its branch
// returns even if it did nothing. The end is therefore reached only when none of these keys is
// down, and that is where single presses are armed again.
void KeyboardPass(Game& g) {
    --g.ui.EnterRepeat;
    InputState* in = g.platform.input;
    if (!in) return;
    auto down = [&](Key k) { return in->KeyDown(k); };
    // A once-per-press key acts only on the first frame it is seen after all keys were up.
    auto once = [&]() {
        if (!g.ui.KeyReady) return false;
        g.ui.KeyReady = 0;
        return true;
    };
    const int mode = g.GameMode;
    const bool messageMode = mode == ModeMessage || mode == ModeMessageB;

    if (down(Key::Return)) {
        // A held Return acts, then is ignored until the count has run down: set to 8, it passes 7
        // to 1 and acts again on the eighth pass. Letting go resets it to 0, so a new press acts
        // at once.
        if (g.ui.EnterRepeat > 0) return;
        g.ui.EnterRepeat = 8;
        // Only message pages repeat while Return is held; in other modes each click uses up
        // KeyUpSeen. During skip, Return just stops it without advancing.
        if (messageMode) {
            if (g.ui.SkipMode) {
                g.ui.SkipMode = 0;
                UpdateMenuState(g, 0x800);
            } else {
                ClickAt(g, g.ui.PointerX, g.ui.PointerY);
            }
        } else if (g.ui.KeyUpSeen) {
            g.ui.KeyUpSeen = 0;
            ClickAt(g, g.ui.PointerX, g.ui.PointerY);
        }
        return;
    }
    if (down(Key::Control)) {
        // Control has no once() and no countdown, so it clicks on each pass while held. With
        // SkipReadOnly set it stops at an unread message, except inside a called script.
        if (messageMode) {
            if (g.settings.SkipReadOnly == 0 || CurrentMessageRead(g) || g.script.CallReturn.InCalledScript)
                ClickAt(g, -1, -1);
        } else if (mode == ModeImageButton || mode == ModeImageButtonB || mode == ModeTextWait ||
                   mode == ModeTimedWait) {
            ClickAt(g, -1, -1);
        }
        return;
    }
    if (down(Key::Escape)) {
        // Without a box service the answer is No, so Escape alone cannot end the game.
        g.RenderEnabled = 0;
        int answer = g.platform.boxes
                         ? g.platform.boxes->Show("ゲームを終了しますか？", "確認", BoxButtons::YesNo,
                                                  BoxIcon::Question, true)
                         : AnswerNo;
        if (answer == AnswerYes) g.QuitRequested = 1;
        g.RenderEnabled = 1;
        return;
    }
    if (down(Key::F1)) {
        // once() stands last in these conditions because it uses up the press: a key refused by
        // the mode must leave KeyReady as it was.
        if (mode != ModeVideo && once()) {
            g.settings.FullScreen = g.settings.FullScreen ? 0 : 1;
            ApplyDisplayMode(g, g.settings.FullScreen);
        }
        return;
    }
    if (down(Key::Space)) {
        if (once()) KeySpace(g);
        return;
    }
    if (down(Key::PageUp)) {
        if (once()) RunCommand(g, 40001);
        return;
    }
    if (down(Key::PageDown)) {
        if (once()) RunCommand(g, 40002);
        return;
    }
    if (down(Key::Backspace)) {
        if ((messageMode || mode == ModeBacklog) && !g.ui.SkipMode && once()) ReplayVoice(g);
        return;
    }
    if (down(Key::Up)) {
        if ((IsChoiceMode(mode) || mode == ModeLoadMenu) && once()) KeyArrowUp(g);
        return;
    }
    if (down(Key::Down)) {
        if ((IsChoiceMode(mode) || mode == ModeLoadMenu) && once()) KeyArrowDown(g);
        return;
    }
    if (down(Key::W)) {
        if (mode != ModeWindowHidden && ButtonsShown(g) && once()) KeyW(g);
        return;
    }
    if (down(Key::E)) {
        if (g.ui.KeyReady && ButtonsShown(g) && ButtonStyle(g) == 2) {
            g.ui.KeyReady = 0;
            g.ui.EnterRepeat = 0;
        }
        return;
    }
    g.ui.KeyReady = 1;
    g.ui.EnterRepeat = 0;
}
