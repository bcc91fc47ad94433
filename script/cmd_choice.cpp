// Choices: two or three lines of text in the message area, one script section each.
#include <cstring>
#include <string>
#include <vector>

#include "script/choice.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "shell/game.h"
#include "text/message.h"
#include "ui/input_internal.h"
#include "ui/menu_state.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The texts up to the first empty slot, joined by line breaks.
std::vector<std::string> ChoiceRows(const CommandLine& c) {
    std::vector<std::string> rows;
    for (const auto& slot : c.strings) {
        if (slot[0] == 0) break;
        rows.emplace_back(slot, strnlen(slot, sizeof(slot)));
    }
    return rows;
}

std::string BuildChoiceText(const CommandLine& c, int& count) {
    std::string text;
    count = 0;
    for (const auto& slot : c.strings) {
        if (slot[0] == 0) break;
        if (count > 0) text += "/r";
        text.append(slot, strnlen(slot, sizeof(slot)));
        ++count;
    }
    return text;
}

void LayOutChoices(Game& g, const std::string& text) {
    Lock lock(g.StateLock);
    std::string scratch = text;  // the layout rewrites full-width spaces in place
    int cells = LayoutText(g, scratch.data(), g.render.TextCoverage.data());
    auto& t = g.render.Layers[LayerMessageText];
    t.height = cells;
    t.rate = cells;
    t.flags = 1;
    t.level = 255;
}

// A script with one or four choices is damaged; its rows are still offered as two or three so
// the reader is never left in a mode that takes no input.
int ChoiceModeCount(int count) { return count < 2 ? 2 : count > 3 ? 3 : count; }

void EnterChoiceMode(Game& g, int count, bool timed) {
    const int from = g.GameMode;
    const int n = ChoiceModeCount(count);
    const bool firstStyle = from == ModeMessage || from == ModeChoice2 || from == ModeChoice3;
    g.ui.SavedMode = from;
    g.GameMode = firstStyle ? n + 3 : n + 19;
    // A timed choice enables Return to title only when shown straight from a message page.
    const bool enable = timed ? from == ModeMessage : firstStyle;
    UpdateMenuState(g, enable ? 0xa8 : 8);
}

void RecordChoiceText(HistoryEntry& e, const std::string& text) {
    e = HistoryEntry{};
    e.colour[0] = e.colour[1] = e.colour[2] = 255;
    std::strncpy(e.text, text.c_str(), sizeof(e.text) - 1);
}

void ShowChoices(Game& g, const CommandLine& c) {
    int count = 0;
    const std::string text = BuildChoiceText(c, count);
    LayOutChoices(g, text);
    EnterChoiceMode(g, count, false);
    RecordChoiceText(g.ui.History[0], text);
    TextHookChoices(g, ChoiceRows(c));
    g.ui.ClickCounter = 0;
    g.script.ScriptRun = 0;
    // The Enter press that ended the previous page must not choose at once.
    if (g.platform.input && g.platform.input->KeyDown(Key::Return)) g.ui.KeyUpSeen = 0;
    g.ui.AutoWaitStart = 0;
    g.ui.ChoiceCursor = -1;
}

}  // namespace

void Cmd_SetSelect(Game& g, const CommandLine& c) { ShowChoices(g, c); }

void Cmd_SetSelectPlus(Game& g, const CommandLine& c) {
    ShowChoices(g, c);
    Lock lock(g.StateLock);
    auto& strip = g.render.Layers[LayerWindowButtons];
    if (strip.flags != 0) strip.srcX = strip.param == 1 ? 268 : 240;
    const int lines = c.strings[2][0] != 0 ? 3 : 2;
    auto& colour = g.render.TextColour;
    constexpr int kRowBytes = 720 * 3;
    for (int k = 0; k < lines; ++k) {
        const int mark = c.ints[k];
        if (mark < 0 || mark >= int(sizeof(g.script.OmakeFlags)) || g.script.OmakeFlags[mark] != 1) continue;
        for (int row = 24 * k; row < 24 * k + 24; ++row) {
            const size_t start = size_t(row) * kRowBytes;
            if (start + kRowBytes > colour.size()) break;
            for (int x = 0; x < 720; ++x) {
                colour[start + x * 3 + 0] = 0x30;  // blue, green, red: red 245, green 169, blue 48
                colour[start + x * 3 + 1] = 0xA9;
                colour[start + x * 3 + 2] = 0xF5;
            }
        }
    }
}

void Cmd_SetSelectPlusPlus(Game& g, const CommandLine& c) {
    int count = 0;
    const std::string text = BuildChoiceText(c, count);
    LayOutChoices(g, text);
    EnterChoiceMode(g, count, true);
    std::memmove(&g.ui.History[1], &g.ui.History[0], sizeof(HistoryEntry) * (kHistoryEntries - 1));
    RecordChoiceText(g.ui.History[0], text);
    TextHookChoices(g, ChoiceRows(c));
    g.ui.ClickCounter = 0;
    g.script.ScriptRun = 0;
    {
        Lock lock(g.StateLock);
        auto& timer = g.script.ChoiceTimer;
        timer.state = 1;
        timer.startTime = g.Now();
        timer.limit = c.ints[3];
        timer.step = c.ints[3] / 488;
    }
    g.ui.KeyUpSeen = 0;
    g.ui.ChoiceCursor = -1;
}

void ChoiceTimeLimitStep(Game& g) {
    Lock lock(g.StateLock);
    auto& timer = g.script.ChoiceTimer;
    const uint32_t now = g.Now();
    const uint32_t elapsed = now - timer.startTime;
    if (timer.state & 1) {
        const int mode = g.GameMode;
        if (!IsChoiceMode(mode)) {
            // Over the history the time-out waits for the choice to be back on screen, so that
            // it counts that choice's sections. Any other mode means the choice was left (a
            // return to the title): its gauge must go, and it must not time out a later choice.
            if (!(mode == ModeBacklog && IsChoiceMode(g.ui.SavedMode))) timer = {};
            return;
        }
        if (int64_t(elapsed) <= int64_t(timer.limit)) return;
        // The time-out section follows the choices' own sections.
        SkipPastMarks(g, '#', ChoiceRows(mode) + 1);
        g.GameMode = (mode == ModeChoice2B || mode == ModeChoice3B) ? ModeMessageB : ModeMessage;
        timer.state = 2;
        timer.step = 0;
        // The time-out icon's ten frames count from the time-out itself, so the reader always
        // sees the whole second of it before the time-out section runs.
        timer.startTime = now;
    } else if (timer.state & 2) {
        timer.step = int32_t((elapsed / 100) % 10);
        if (timer.step > 8) {
            timer.state = 0;
            g.script.ScriptRun = 1;
        }
    }
}
