// Mode, page and system commands: game mode, page end and auto-mode timing, the image-cycling
// button, reset, scene title, menus, start-up names, the desktop's "open", quitting.
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "archive/archive.h"
#include "render/option_screen.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/parse_text.h"
#include "shell/frame.h"
#include "shell/game.h"
#include "ui/menu_script.h"
#include "ui/menu_state.h"

namespace {

// Cut to fit with the terminating zero kept; the rest of the store is cleared.
template <size_t N>
void CopyText(char (&dst)[N], const char* src) {
    size_t len = std::strlen(src);
    if (len > N - 1) len = N - 1;
    std::memcpy(dst, src, len);
    std::memset(dst + len, 0, N - len);
}

LayerRecord& Layer(Game& g, int index) { return g.render.Layers[index]; }

// Page delay of auto mode: flat up to 22 cells, then growing with the page's length.
int32_t AutoDelay(int autoSpeed, int32_t cells) {
    const bool longPage = cells > 22;
    switch (autoSpeed) {
        case 1: return longPage ? 75 * cells - 50 : 1600;
        case 2: return longPage ? 125 * cells - 350 : 2400;
        default: return longPage ? 25 * cells + 250 : 800;
    }
}

// True when the current message has a voice that actually plays and auto mode waits for it.
bool WaitsForVoice(Game& g) {
    const HistoryEntry& h = g.ui.History[0];
    if (h.voiceEntry == 0 || !g.settings.WaitForVoice) return false;
    const auto& on = g.sound.settings.voiceOn;
    const int32_t ch = h.voiceCharacter;
    // A character without a switch never started a voice, so it cannot have set the wait.
    if (ch < 0 || static_cast<size_t>(ch) >= sizeof(on)) return false;
    return on[ch] != 0;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char a = s[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != prefix[i]) return false;
    }
    return true;
}

bool HasControlBytes(const std::string& s) {
    for (unsigned char ch : s)
        if (ch < 0x20 || ch == 0x7f) return true;
    return false;
}

// Script text decides only which web page opens: nothing but http and https addresses reach
// the desktop, so a script cannot start programs or open local files through it.
bool IsWebAddress(const std::string& url) {
    if (HasControlBytes(url)) return false;
    const char* scheme = StartsWithNoCase(url, "https://") ? "https://"
                         : StartsWithNoCase(url, "http://") ? "http://"
                                                            : nullptr;
    return scheme && url.size() > std::strlen(scheme);
}

// A file named by the script opens only if it is a regular file inside the game directory.
bool GameFilePath(Game& g, const char* name, std::string& out) {
    if (!g.platform.fs) return false;
    const std::string utf8 = ShiftJisToUtf8(name);
    if (utf8.empty() || HasControlBytes(utf8)) return false;
    auto resolved = g.platform.fs->Resolve(utf8);
    if (!resolved) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*resolved, ec)) return false;
    out = std::filesystem::absolute(*resolved, ec).string();
    return !ec && !out.empty();
}

}  // namespace

void Cmd_SetMode(Game& g, const CommandLine& c) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    const int32_t previous = g.GameMode;
    const int32_t mode = c.ints[0];
    g.GameMode = mode;
    Layer(g, LayerModeButton).flags = 0;
    UpdateMenuState(g, 0x54);
    switch (mode) {
        case ModeMessage:
            Layer(g, LayerCursor).flags = 0;
            break;
        case ModeMessageB:
            UpdateMenuState(g, 4);
            break;
        case ModeMenu:
            g.script.ScriptRun = 0;
            UpdateMenuState(g, 0xa8);
            break;
        case ModeTitleMenu:
            g.script.ScriptRun = 0;
            break;
        case ModeLoadMenu:
            g.ui.ChoiceCursor = -1;
            g.script.ScriptRun = 0;
            Layer(g, LayerMenu).flags = 1;
            break;
        case ModeImageButton: {
            LayerRecord& b = Layer(g, LayerModeButton);
            b.x = 30;
            b.y = 30;
            b.srcX = 0;
            b.srcY = 200;
            b.width = 120;
            b.height = 30;
            b.level = 255;
            b.flags = 1;
            b.param = previous;
            break;
        }
        case ModeFlagMenu:
        case ModeCounterMenu:
            UpdateMenuState(g, 0xa8);
            g.script.ScriptRun = 0;
            break;
        case ModeFlagMenuB:
            g.script.ScriptRun = 0;
            break;
        case ModeLoadMenuChosen:
            Layer(g, LayerMenu).flags = 1;
            break;
        case ModeVideo:
            Layer(g, LayerCursor).flags = 0;
            break;
        case ModeGallery:
        case ModeGalleryB:
            UpdateMenuState(g, 8);
            Layer(g, LayerCharacter0).flags = 0;
            Layer(g, LayerCharacter0).param = -1;
            break;
        default:
            break;
    }
}

void Cmd_MoveAll(Game& g, const CommandLine& c) {
    const int32_t clicks = c.ints[0];
    g.ui.ClickCounter = clicks;
    const int32_t mode = g.GameMode;
    if (mode == ModeMessage || mode == ModeImageButton) UpdateMenuState(g, 0xa8);
    if (mode == ModeMessageB || mode == ModeImageButtonB) UpdateMenuState(g, 8);
    if (mode == ModeMessage || mode == ModeImageButton || mode == ModeMessageB || mode == ModeImageButtonB) {
        LayerRecord& cursor = Layer(g, LayerCursor);
        cursor.height = 24;
        cursor.flags = 1;
        cursor.param = static_cast<int32_t>(g.Now());
    }

    g.ui.AutoWaitLength = 0;
    // With a voice that plays, its start already put AutoWaitStart at the voice's end.
    if (!WaitsForVoice(g))
        g.ui.AutoWaitLength = AutoDelay(g.settings.AutoSpeed, Layer(g, LayerMessageText).height);
    if (g.ui.AutoWaitStart == 0) g.ui.AutoWaitStart = static_cast<int32_t>(g.Now());

    g.script.ScriptRun = 0;
    if (clicks == 0) {
        g.script.ScriptRun = 1;
        g.ui.ClickCounter = 0;
    }
}

void Cmd_SetButton(Game& g, const CommandLine& c) {
    constexpr int kImages = sizeof(g.ui.ImageList) / sizeof(g.ui.ImageList[0]);
    // A shorter list must not leave pictures of an earlier, longer one behind.
    for (ImageListEntry& e : g.ui.ImageList) e = ImageListEntry{};
    for (int i = 0; i < kImages && c.ints[i] != 0; ++i) g.ui.ImageList[i].image = c.ints[i];
    g.ui.JumpIndex = 0;
}

void Cmd_EraseButton(Game& g, const CommandLine&) {
    {
        std::lock_guard<std::recursive_mutex> lock(g.StateLock);
        for (ImageListEntry& e : g.ui.ImageList) e = ImageListEntry{};
        LayerRecord& button = Layer(g, LayerModeButton);
        button.flags = 0;
        g.GameMode = button.param;
    }
    if (g.ui.JumpIndex == 0) return;
    // A cycled picture is on screen: cross-fade back to the scene's own background. The decoder
    // takes the lock itself, and must be able to drop it to report a missing archive.
    std::vector<uint8_t>& next = g.render.NextBackgroundBuffer;
    if (next.size() >= static_cast<size_t>(kFrameAlloc))
        LoadBackground(g, next.data(), Layer(g, LayerBackground).param);
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    LayerRecord& nb = Layer(g, LayerNextBackground);
    nb.level = 0;
    nb.flags = 0x800000;
    nb.rate = 4;
    g.ui.JumpIndex = 0;
    g.render.ActiveEffect = 2;
}

void Cmd_Reset(Game& g, const CommandLine&) { ResetGame(g); }

void Cmd_SetTitle(Game& g, const CommandLine& c) { CopyText(g.script.SceneTitle, c.strings[0]); }

void Cmd_SetMenu(Game& g, const CommandLine& c) {
    const int32_t script = c.ints[0];
    if (g.GameMode != ModeMovieMenu) Layer(g, LayerCursor).flags = 0;
    Layer(g, LayerMenu).param = script;
    // Save files keep the menu script's number here.
    Layer(g, LayerAnimationBuffer).param = script;
    BuildMenu(g, script, 0);
}

void Cmd_ResetMenu(Game& g, const CommandLine&) {
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    Layer(g, LayerCursor).flags = 0;
    std::memset(g.ui.MenuItem, 0, sizeof(g.ui.MenuItem));
    std::memset(g.ui.ValueItem, 0, sizeof(g.ui.ValueItem));
}

void Cmd_SetOptionSetup(Game& g, const CommandLine& c) {
    if (c.ints[1] != 0) ArmOptionScreen(g, c.ints[0]);
}

void Cmd_SetInitialize(Game& g, const CommandLine& c) {
    g.script.ScriptRun = 1;
    CopyText(g.shell.WindowClassName, c.strings[0]);
    for (int i = 0; i < 3; ++i) CopyText(g.shell.VoiceNames[i], c.strings[i + 1]);
}

void Cmd_OpenFile(Game& g, const CommandLine& c) {
    std::string path;
    if (g.platform.shell && GameFilePath(g, c.strings[0], path)) g.platform.shell->Open(path);
    g.script.ScriptRun = 1;
}

void Cmd_SetURL(Game& g, const CommandLine& c) {
    const std::string url = ShiftJisToUtf8(c.strings[0]);
    if (IsWebAddress(url) && g.platform.shell) {
        if (g.settings.FullScreen && g.platform.window) {
            // Make room for the browser (this also drops the menu bar); the next focus brings
            // full screen back.
            ApplyDisplayMode(g, 0);
            g.platform.window->Minimise();
            g.shell.ShellOpenPending = 1;
        }
        g.platform.shell->Open(url);
    }
    g.script.ScriptRun = 1;
}

void Cmd_SetMenubar(Game& g, const CommandLine& c) {
    SetReturnLabel(g, c.strings[0]);
    g.ui.JumpIndex = c.ints[0];
}

void Cmd_EraseMenubar(Game& g, const CommandLine&) {
    RestoreReturnLabel(g);
    g.ui.JumpIndex = 1;
}

void Cmd_Game_END(Game& g, const CommandLine&) {
    if (!g.platform.boxes) return;
    const int32_t render = g.RenderEnabled.exchange(0);
    const int answer = g.platform.boxes->Show("ゲームを終了しますか？", "確認", BoxButtons::YesNo);
    g.RenderEnabled = render;
    if (answer == AnswerYes) g.QuitRequested = 1;
}
