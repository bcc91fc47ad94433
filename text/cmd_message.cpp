// Script commands of the message window.
#include <mutex>

#include "script/commands.h"
#include "shell/game.h"
#include "text/message.h"

void Cmd_SetMessage(Game& g, const CommandLine& c) {
    ShowMessage(g, c.ints[0], c.ints[1], c.ints[2], c.strings[0]);
}

void Cmd_AddMessage(Game& g, const CommandLine& c) {
    {
        std::lock_guard<std::recursive_mutex> lock(g.StateLock);
        HistoryEntry* h = g.ui.History;
        if (h[0].text[0] == 0) {
            // The reader has just advanced past the message: make it current again and extend
            // it, so the next click marks the same message as read.
            // At 0 the previous message belongs to the block before; numbers stay valid indexes.
            if (g.script.MessageNumber > 0) --g.script.MessageNumber;
            for (int i = 0; i + 1 < kHistoryEntries; ++i) h[i] = h[i + 1];
        }
    }
    AppendMessage(g, c.strings[0]);
}

void Cmd_EraseMessage(Game& g, const CommandLine& c) { EraseMessageText(g, c.ints[0]); }
void Cmd_SetWindow(Game& g, const CommandLine& c) { ShowMessageWindow(g, c.ints[0], c.ints[1]); }
void Cmd_EraseWindow(Game& g, const CommandLine& c) { HideMessageWindow(g, c.ints[0]); }
void Cmd_SetNameWindow(Game& g, const CommandLine& c) { ShowNamePlate(g, c.ints[0], c.ints[1]); }
void Cmd_EraseNameWindow(Game& g, const CommandLine& c) { HideNamePlate(g, c.ints[0], c.ints[1]); }
