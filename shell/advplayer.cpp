// The program's command line. The game itself takes no options; these are ours.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/headless/headless.h"
#include "platform/picture_fit.h"
#include "shell/advplayer_args.h"
#include "shell/headless_run.h"
#include "shell/startup.h"
#include "shell/user_settings.h"

namespace {

// Exit status for a bad command line and for directories or files that cannot be used; it is
// returned before a game starts.
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: advplayer [OPTIONS] [GAME_DIR]\n"
    "Plays the game in GAME_DIR (default: the current directory).\n"
    "\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "  --scale N           window size: 1, 2, 3 times the picture or fit (over settings.ini);\n"
    "                        headless: clicks are given in a picture N times larger (1 to 3)\n"
    "  --fullscreen        start in full screen (over the stored screen mode)\n"
    "  --window            start in a window (over the stored screen mode)\n"
    "  --gamepad on|off    game controllers in the window (over settings.ini)\n"
    "  --headless          run without a window or sound card (a clock of 33 ms a frame)\n"
    "  --input FILE        headless: input lines by frame number:\n"
    "                        F click X Y | F rclick | F key NAME down|up | F wheel up|down\n"
    "                        F move X Y  | F answer yes|no|ok|cancel (the next box's answer)\n"
    "                        F menu ID   (a menu-bar command, e.g. 40046 auto mode)\n"
    "                        F dialog click ID | F dialog select|double ID INDEX\n"
    "                        F dialog slider ID VALUE (the open dialog's controls)\n"
    "  --frames N          headless: stop after N frames (default: when the game quits)\n"
    "  --seed S            headless: seed of the game's random generator (default 0)\n"
    "  --trace FILE        headless: one line per frame and per sound started ('-': stdout)\n"
    "  --dump DIR          headless: write the picture as PNG at the frames of --dump-at\n"
    "  --dump-at LIST      headless: frame numbers, separated by commas\n"
    "  --texthook WHERE    each message and choice as a UTF-8 line: 'stdout', or 'clipboard'\n"
    "                      (window only)\n"
    "  --save-dir DIR      keep save slots and the system file in DIR (default: the game\n"
    "                      directory, or $XDG_DATA_HOME/advplayer/GAME_ID when it is read-only)\n";

// Any .odn file here or in Snd/ marks a game directory, even a damaged or incomplete one: that
// still gets the game's own missing-archive box rather than the usage text.
bool HoldsAnyArchive(const std::filesystem::path& dir) {
    // The error_code overloads keep a missing or unreadable directory from throwing: the loop ends
    // at once, ec is cleared and the next place is tried.
    std::error_code ec;
    for (const auto& where : {dir, dir / "Snd", dir / "snd", dir / "SND"}) {
        for (std::filesystem::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
            std::string ext = it->path().extension().string();
            // Lowering the extension lets DATA.ODN match too; the cast to unsigned char keeps
            // tolower defined for bytes from 0x80 up.
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (ext == ".odn") return true;
        }
        ec.clear();
    }
    return false;
}

// Gives back the exit status, so a caller can report and leave in one return statement.
int UsageError(const std::string& why) {
    std::fprintf(stderr, "advplayer: %s (try --help)\n", why.c_str());
    return kExitUsage;
}

// Takes plain decimal digits only: a sign, a space or an empty string fails, and out is written
// only on success. The limit of 18 digits keeps v below 10^18, inside int64_t, so the
// multiplication cannot overflow before the range is checked.
bool ParseNumber(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
    if (s.empty() || s.size() > 18) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// Appends to out, so a second --dump-at adds to the frames of the first. "10,20" gives 10 and 20;
// "10,,20" fails on its empty item, with 10 already stored; "10," passes, since getline finds no
// item after the last comma. The upper bound of 2^30 fits an int.
bool ParseFrameList(const std::string& s, std::vector<int>& out) {
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) {
        int64_t v;
        if (!ParseNumber(item, 1, 1 << 30, v)) return false;
        out.push_back(static_cast<int>(v));
    }
    return !out.empty();
}

}  // namespace

// Reads the arguments from left to right into out, then checks the rules that span several
// options. After a failure out holds whatever was read up to that point, so use it only when the
// result is true.
bool ParseAdvPlayerArgs(const std::vector<std::string>& args, AdvPlayerArgs& out, std::string& error) {
    out = AdvPlayerArgs{};
    HeadlessOptions& ho = out.headlessOptions;
    PlayerOptions& player = out.player;
    bool headlessOnly = false;
    std::string headlessOption;
    // Stores the reason and yields false, so each refusal below is a single return.
    auto usage = [&](const std::string& why) {
        error = why;
        return false;
    };

    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasValue = false;
        if (arg.rfind("--", 0) == 0) {
            // Splits at the first "=", so a value may contain one itself: --trace=a=b becomes
            // --trace with the value a=b. Arguments without two leading dashes stay whole, so a
            // directory name may hold "=" too.
            if (const size_t eq = arg.find('='); eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg.resize(eq);
                hasValue = true;
            }
        }
        // Prefers the part after "="; otherwise it takes the next argument and moves i past it,
        // whatever that looks like: in "--trace --headless" the file name is --headless. False
        // only when the arguments have run out.
        auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        // Help and version stop the reading at once: later arguments and the checks after the loop
        // no longer matter, but an error further left has already been returned.
        if (arg == "--help" || arg == "-h") {
            out.action = AdvPlayerArgs::Action::Help;
            return true;
        } else if (arg == "--version") {
            out.action = AdvPlayerArgs::Action::Version;
            return true;
        } else if (arg == "--headless") {
            out.headless = true;
        } else if (arg == "--texthook") {
            if (!takeValue()) return usage("--texthook needs a value");
            if (value == "stdout") player.textHook = TextHookMode::Stdout;
            else if (value == "clipboard") player.textHook = TextHookMode::Clipboard;
            else return usage("--texthook wants 'stdout' or 'clipboard', not '" + value + "'");
        } else if (arg == "--scale") {
            if (!takeValue()) return usage(arg + " needs a value");
            const auto scale = ParseWindowScale(value);
            if (!scale) return usage("--scale wants 1, 2, 3 or fit, not '" + value + "'");
            player.overrides.windowScale = *scale;
        } else if (arg == "--fullscreen" || arg == "--window") {
            const bool full = arg == "--fullscreen";
            // The override stays unset until one of the two is met, so repeating the same option
            // passes and only the opposite one is refused.
            if (player.overrides.fullScreen && *player.overrides.fullScreen != full)
                return usage("--fullscreen and --window exclude each other");
            player.overrides.fullScreen = full;
        } else if (arg == "--gamepad") {
            if (!takeValue()) return usage("--gamepad needs a value");
            if (value == "on" || value == "off") player.overrides.gamepad = value == "on";
            else return usage("--gamepad wants 'on' or 'off', not '" + value + "'");
        } else if (arg == "--input" || arg == "--frames" || arg == "--seed" || arg == "--trace" ||
                   arg == "--dump" || arg == "--dump-at") {
            if (!takeValue()) return usage(arg + " needs a value");
            headlessOnly = true;
            // Whether --headless is present is known only after the loop, so the name is kept for
            // the message there; with several such options it is the last one given.
            headlessOption = arg;
            int64_t n = 0;
            if (arg == "--input") {
                out.inputFile = value;
            } else if (arg == "--frames") {
                if (!ParseNumber(value, 0, int64_t(1) << 40, n)) return usage("--frames wants a number, not '" + value + "'");
                ho.frames = n;
            } else if (arg == "--seed") {
                // The upper bound is the largest uint32_t, so the cast below loses nothing.
                if (!ParseNumber(value, 0, 0xFFFFFFFFLL, n)) return usage("--seed wants a number from 0 to 4294967295, not '" + value + "'");
                // Tells an explicit --seed 0 from no seed at all.
                ho.seedGiven = true;
                ho.seed = static_cast<uint32_t>(n);
            } else if (arg == "--trace") {
                out.traceFile = value;
            } else if (arg == "--dump") {
                out.dumpDir = value;
            } else {
                if (!ParseFrameList(value, ho.dumpAt)) return usage("--dump-at wants frame numbers separated by commas, not '" + value + "'");
            }
        } else if (arg == "--save-dir") {
            // An empty value has to be refused here, because an empty saveDir later stands for
            // "option not given".
            if (!takeValue() || value.empty()) return usage("--save-dir needs a directory");
            out.saveDir = value;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            // A lone "-" is no option and goes on as a game directory. An empty argument does too,
            // and leaves gameDir empty, which means the current directory.
            return usage("unknown option '" + arg + "'");
        } else {
            if (!out.gameDir.empty()) return usage("only one game directory, not '" + out.gameDir + "' and '" + arg + "'");
            out.gameDir = arg;
        }
    }
    // These checks wait for the end of the loop so that the order of options does not matter:
    // "--frames 10 --headless" is as good as "--headless --frames 10".
    if (headlessOnly && !out.headless) return usage(headlessOption + " works only with --headless");
    // An unset scale is not equal to kScaleFit, so a headless run without --scale passes.
    if (out.headless && player.overrides.windowScale == kScaleFit)
        return usage("--scale fit needs a window; headless takes 1, 2 or 3");
    // The directory and the frame list are useful only together, so either one alone is refused
    // here or on the next line.
    if (!out.dumpDir.empty() && ho.dumpAt.empty()) return usage("--dump needs --dump-at");
    if (out.dumpDir.empty() && !ho.dumpAt.empty()) return usage("--dump-at needs --dump");
    if (out.headless && player.textHook == TextHookMode::Clipboard)
        return usage("--texthook clipboard needs the window; headless runs take --texthook stdout");
    return true;
}

// Parses the arguments, checks the directories, opens the files a headless run needs, then hands
// over to RunWindowedGame or RunHeadless, whose result becomes the exit status. Each problem met
// on the way prints one reason to stderr and returns kExitUsage.
int AdvPlayerMain(int argc, char** argv) {
    AdvPlayerArgs a;
    std::string why;
    // argc can be 0, with no program name to step over; both ends of the range are then argv and
    // the list is empty.
    if (!ParseAdvPlayerArgs(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), a, why))
        return UsageError(why);
    if (a.action == AdvPlayerArgs::Action::Help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (a.action == AdvPlayerArgs::Action::Version) {
        std::printf("advplayer 0.1.0\n");
        return 0;
    }
    const bool headless = a.headless;
    const std::string& gameDir = a.gameDir;
    const std::string& inputFile = a.inputFile;
    const std::string& traceFile = a.traceFile;
    const std::string& dumpDir = a.dumpDir;
    const std::string& saveDir = a.saveDir;
    // References into a, not copies: what is written to ho and player below reaches the run
    // through them.
    HeadlessOptions& ho = a.headlessOptions;
    PlayerOptions& player = a.player;

    std::error_code ec;
    // If the current directory cannot be read, current_path gives an empty path, which the
    // directory test below turns down.
    const std::filesystem::path dir = gameDir.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(gameDir);
    if (!std::filesystem::is_directory(dir, ec)) {
        std::fprintf(stderr, "advplayer: no such game directory: %s\n", dir.c_str());
        return kExitUsage;
    }

    // Only the default directory is searched for archives. A directory named on the command line
    // goes on to the game even when it holds none.
    if (gameDir.empty() && !HoldsAnyArchive(dir)) {
        std::fprintf(stderr, "advplayer: no game here (no .odn archive in %s)\n\n", dir.c_str());
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    if (!saveDir.empty()) {
        // The result is ignored because it is also false for a directory that already exists;
        // is_directory decides instead, and catches a plain file of that name. This stands before
        // the split between window and headless because both use saveDir.
        std::filesystem::create_directories(saveDir, ec);
        if (!std::filesystem::is_directory(saveDir, ec)) {
            std::fprintf(stderr, "advplayer: cannot make save directory %s\n", saveDir.c_str());
            return kExitUsage;
        }
        ho.saveDir = saveDir;
        player.saveDir = saveDir;
    }
    // The windowed game gets its settings through player alone; everything from here on prepares a
    // headless run.
    if (!headless) return RunWindowedGame(dir, player);
    // Headless runs are repeatable: they read no settings.ini, only what the command line says.
    ho.textHookStdout = player.textHook == TextHookMode::Stdout;
    if (player.overrides.windowScale) ho.scale = *player.overrides.windowScale;
    // Written only when --fullscreen or --window was given; otherwise the field keeps its default,
    // so "not given" stays distinct from 0.
    if (player.overrides.fullScreen) ho.fullScreenOverride = *player.overrides.fullScreen ? 1 : 0;

    if (!inputFile.empty()) {
        std::ifstream in(inputFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "advplayer: cannot read input file %s\n", inputFile.c_str());
            return kExitUsage;
        }
        std::stringstream text;
        // An empty file sets the fail bit of text here, but str() still returns the empty string,
        // which then goes to ParseInputScript like any other.
        text << in.rdbuf();
        std::string error;
        if (!ParseInputScript(text.str(), ho.input, error)) {
            std::fprintf(stderr, "advplayer: %s: %s\n", inputFile.c_str(), error.c_str());
            return kExitUsage;
        }
    }
    if (!dumpDir.empty()) {
        // Made before the run, so a path that cannot be used ends the program now and not at the
        // first dumped frame.
        std::filesystem::create_directories(dumpDir, ec);
        if (!std::filesystem::is_directory(dumpDir, ec)) {
            std::fprintf(stderr, "advplayer: cannot make dump directory %s\n", dumpDir.c_str());
            return kExitUsage;
        }
        ho.dumpDir = dumpDir;
    }
    // Declared outside the branches because trace may point to it until RunHeadless returns; its
    // destructor then flushes and closes the file. Without --trace the pointer stays null.
    std::ofstream traceOut;
    std::ostream* trace = nullptr;
    if (traceFile == "-") {
        trace = &std::cout;
    } else if (!traceFile.empty()) {
        traceOut.open(traceFile, std::ios::binary | std::ios::trunc);
        if (!traceOut) {
            std::fprintf(stderr, "advplayer: cannot write trace file %s\n", traceFile.c_str());
            return kExitUsage;
        }
        trace = &traceOut;
    }
    HeadlessPlatform hp(dir);
    // Boxes are told on stderr and sounds in the trace as they happen; nothing here reads the
    // records again, so a long run keeps only a few and its memory stays flat.
    hp.boxes.limit = 64;
    hp.audio.eventLimit = 256;
    return RunHeadless(hp, ho, trace);
}
