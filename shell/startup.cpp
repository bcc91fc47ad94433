/*
 * Starts the game, runs its main loop and takes it down again. The start loads the scenario, looks
 * for another copy, creates the window, initialises the subsystems and seeds the random numbers.
 * The scenario comes first because its class name identifies both the lock and the window. A
 * failed step ends the start with false, and callers must go by that result, since a failed
 * initialisation leaves the exit code at 0.
 */
#include "shell/startup.h"

#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "archive/archive.h"
#include "movie/movie.h"
#include "render/render.h"
#include "save/save.h"
#include "script/interpreter.h"
#include "shell/frame.h"
#include "shell/game.h"
#include "shell/instance_lock.h"
#include "shell/window_proc.h"
#include "sound/sound.h"
#include "text/message.h"

namespace {

bool CpuHasMmx() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("mmx");
#else
    return false;
#endif
}

// A name may fill the array to its last byte with no zero after it, so the length is bounded by
// the array size.
std::string ClassName(const Game& g) {
    return std::string(g.shell.WindowClassName, strnlen(g.shell.WindowClassName, sizeof g.shell.WindowClassName));
}

}  // namespace

// Reads up to the first zero or `maxBytes`, whichever comes first. When no converter is available
// the bytes are returned unconverted.
std::string Cp932ToUtf8(const char* text, size_t maxBytes) {
    std::string in(text, strnlen(text, maxBytes));
    if (in.empty()) return {};
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;
    // Three bytes of output for each byte of input are enough: a half-width katakana byte takes
    // three in UTF-8, and so does the replacement mark for a bad byte.
    std::string out(in.size() * 3 + 4, '\0');
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        // iconv advances the pointers and counts itself, so after an error `src` stands at the
        // offending byte and the loop goes on from there. A lead byte cut off at the end of the
        // text is an error too and yields one mark.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
        if (dstLeft < 3) break;
        // A byte that is not CP932 becomes U+FFFD instead of ending the text.
        ++src;
        --srcLeft;
        std::memcpy(dst, "\xEF\xBF\xBD", 3);
        dst += 3;
        dstLeft -= 3;
    }
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

bool InstallationCheck(Game& g) { return InstallationCheck(g, g.platform.fs->OnOpticalDisc()); }

bool InstallationCheck(Game& g, bool onOpticalDisc) {
    const FileSystem& fs = *g.platform.fs;
    int score = 0;
    // Only files that open count: a folder of that name is not the installer's.
    for (const char* name : {"install.exe", "install.dat", "uninstalla.dat", "uninstallb.dat", "redist\\dxsetup.exe"}) {
        const auto path = fs.Resolve(name);
        std::error_code ec;
        if (path && std::filesystem::is_regular_file(*path, ec) && std::ifstream(*path, std::ios::binary)) ++score;
    }
    if (onOpticalDisc) score += 5;
    // Each of the five files gives one point and the disc gives five, so 10 needs all of them
    // together. All five files on a hard disk score 5, and four files on a disc score 9; both may
    // start.
    if (score != 10) return true;
    g.platform.boxes->Show("CD-ROMドライブから起動はできません。", "確認", BoxButtons::Ok, BoxIcon::Exclamation);
    return false;
}

bool InitialiseSystems(Game& g) {
    if (!InstallationCheck(g)) return false;
    {
        std::lock_guard<std::recursive_mutex> lock(g.StateLock);
        std::memset(g.render.Layers, 0, sizeof g.render.Layers);
        for (ImageListEntry& e : g.ui.ImageList) e = {};
    }
    Save_ChooseDirectory(g);
    if (!AudioDevice_Open(g)) {
        // The game cannot start without its sound device; say why instead of vanishing.
        if (!g.platform.headless)
            std::fprintf(stderr,
                         "advplayer: no sound device could be opened (set SDL_AUDIODRIVER=dummy to play "
                         "without sound)\n");
        return false;
    }
    if (!SystemData_Read(g)) SystemData_ApplyDefaults(g);
    // Has to follow the reading of the stored settings, which would otherwise replace it, and to
    // precede ApplyDisplayMode, which uses the result.
    if (g.shell.FullScreenOverride >= 0) g.settings.FullScreen = static_cast<uint8_t>(g.shell.FullScreenOverride);
    // Neither result is examined: without them the game still runs, only shows or writes less.
    StartRenderer(g);
    CreateGlyphFont(g);
    ResetGame(g);
    ApplyDisplayMode(g, g.settings.FullScreen);
    SystemData_Write(g);
    if (g.platform.input) g.platform.input->SetPointerVisible(true);
    g.platform.window->Show();
    ClearJpegMovieState(g);
    g.RenderEnabled = 1;
    return true;
}

// StateLock is held from the first release until the renderer has stopped, so the render thread
// cannot draw from state that is half taken down. The window leaves full screen only after the
// lock is let go.
void ShutdownSystems(Game& g) {
    {
        std::lock_guard<std::recursive_mutex> lock(g.StateLock);
        Video_Release(g);
        JpegMovie_Release(g);
        g.render.Layers[LayerBackground].flags &= ~0x800;
        for (int line = 0; line < 5; ++line) MovieLine_Stop(g, line);
        AudioDevice_Close(g);
        SystemData_Write(g);
        // The render thread only ever tries the lock, so it can be joined while we hold it.
        StopRenderer(g);
        DestroyGlyphFont(g);
    }
    if (g.settings.FullScreen) {
        g.shell.MenuBarShown = 0;
        g.platform.window->SetFullScreen(false);
    }
}

bool StartUp(Game& g, const StartOptions& o, InstanceLock& lock, int& exitCode) {
    exitCode = 0;
    if (!LoadScenario(g)) {
        exitCode = kExitScenarioMissing;
        return false;
    }
    const std::string className = ClassName(g);
    std::string why;
    // A headless run only probes, so several can run side by side, yet it still gives way to a
    // copy that holds the lock. A windowed run keeps its hold in `lock`, which must therefore
    // outlive the game.
    const bool otherCopy = o.headless ? InstanceLock::HeldByOther(className, &why)
                                      : lock.Acquire(className, &why) == InstanceLock::Result::HeldByOther;
    // A lock that cannot be made is no sign of another copy: refusing would keep the game from
    // ever starting on that machine.
    if (!why.empty()) std::fprintf(stderr, "advplayer: %s; starting without the single-copy check\n", why.c_str());
    if (otherCopy) {
        g.platform.boxes->Show("既に起動しています。", "警告", BoxButtons::Ok, BoxIcon::None, false);
        exitCode = kExitSecondCopy;
        return false;
    }
    Window* w = g.platform.window;
    if (!w->Create(Cp932ToUtf8(g.shell.WindowClassName, sizeof g.shell.WindowClassName))) {
        exitCode = kExitNoWindow;
        return false;
    }
    OnWindowCreated(g);
    g.save.SaveDirOption = o.saveDir;
    if (!InitialiseSystems(g)) {
        exitCode = 0;
        return false;
    }
    g.shell.HasMmx = CpuHasMmx() ? 1 : 0;
    g.RenderEnabled = 1;
    SeedRandom(g, o.seedGiven ? o.seed : static_cast<uint32_t>(std::time(nullptr)));
    w->Focus();
    return true;
}

// Waiting events are handled one at a time before any tick, each under its own FrameLock, and the
// quit flag is tested again after each. With no event waiting and ticks not allowed, the short
// sleep keeps the loop from spinning.
void RunMainLoop(Game& g) {
    Window& w = *g.platform.window;
    while (g.QuitRequested == 0) {
        WindowEvent e;
        if (w.PollEvent(e)) {
            FrameLock hold(g);
            HandleWindowEvent(g, e);
            continue;
        }
        w.Present();
        if (TickAllowed(g))
            FrameTick(g);
        else
            g.platform.clock->SleepMs(1);
    }
}

// Meant for a run whose StartUp succeeded. The exit code is read last, so a change made during the
// shutdown still counts.
int FinishRun(Game& g) {
    FreeScenario(g);
    ShutdownSystems(g);
    return g.ExitCode;
}
