/*
 * Runs the player and helper tools as child processes and turns the player's text trace into
 * structures that tests can check. Every process starts in Spawn and is collected by WaitFor; Run
 * joins the two. The main path is PlayHeadless, which writes the input lines to a file, runs the
 * player to its end and hands the trace file to ReadTrace. The game folder from GameCopy and the
 * run folder from TempDir must exist before that, since PlayHeadless creates neither. Results pass
 * between the steps through files in those folders.
 */
#include "tests/e2e/e2e_support.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// POSIX leaves this declaration to the program; Spawn reads it to pass the inherited environment
// on.
extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

std::string PlayerPath() { return std::string(ADV_BINARY_DIR) + "/advplayer"; }
std::string GamePath() { return std::string(ADV_BINARY_DIR) + "/demo/game"; }
std::string DemoSource() { return std::string(ADV_SOURCE_DIR) + "/demo"; }

// Wipes whatever an earlier call with the same name left. GameCopy builds on this too, so a run
// folder must not share its game copy's name, or the second call deletes the first one's files.
std::string TempDir(const std::string& name) {
    fs::path p = fs::path(ADV_BINARY_DIR) / "tests" / "e2e_runs" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

std::set<int> Trace::Blocks() const {
    std::set<int> out;
    for (const auto& f : frames) out.insert(f.block);
    return out;
}

bool Trace::Played(int kind, int entry) const {
    for (const auto& s : sounds)
        if (s.kind == kind && s.entry == entry) return true;
    return false;
}

// Appends to `out`. False means only that the file could not be opened; a line that does not parse
// in full is dropped without notice.
bool ReadTrace(const std::string& path, Trace& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("frame=", 0) == 0) {
            FrameLine f;
            if (std::sscanf(line.c_str(), "frame=%d mode=%d run=%d block=%d counter=%d effect=%d", &f.frame, &f.mode,
                            &f.run, &f.block, &f.counter, &f.effect) == 6)
                out.frames.push_back(f);
        } else if (line.rfind("sound ", 0) == 0) {
            SoundLine s;
            // A sound line belongs to the frame line read before it, or to frame 0 if none has
            // come yet.
            s.frame = out.frames.empty() ? 0 : out.frames.back().frame;
            if (std::sscanf(line.c_str(), "sound kind=%d entry=%d volume=%d", &s.kind, &s.entry, &s.volume) == 3)
                out.sounds.push_back(s);
        } else if (line.rfind("dialog ", 0) == 0) {
            DialogLine d;
            // Dialog lines precede their own frame's line, so after "frame=41" a dialog belongs to
            // frame 42.
            d.frame = out.frames.empty() ? 1 : out.frames.back().frame + 1;
            // Seven characters and the terminator, matching the %7s below.
            char what[8] = {};
            if (std::sscanf(line.c_str(), "dialog %7s %d", what, &d.id) == 2) {
                d.open = std::string(what) == "open";
                out.dialogs.push_back(d);
            }
        }
    }
    return true;
}

// The caller must pass the returned id to WaitFor, or the ended child stays a zombie.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Overrides replace the inherited variable of the same name.
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        std::string var(*e);
        bool replaced = false;
        // The comparison includes the '=', so an override "HOME=/x" replaces "HOME=..." but leaves
        // "HOMEDIR=..." alone. Each override must therefore have the form NAME=value.
        for (const auto& o : env) replaced |= var.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
        if (!replaced) envStore.push_back(var);
    }
    for (const auto& e : env) envStore.push_back(e);
    std::vector<char*> envp;
    // Pointers are taken only once envStore is complete; a later push_back could move the strings
    // and leave them dangling.
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
    return int(pid);
}

int StartXvfb(const std::string& screen, std::string& number) {
    number.clear();
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const int pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"});
    ::close(fds[1]);
    // Our copy of the write end is closed by now, so a server that exits early ends this loop at
    // end of file, with `number` empty, instead of blocking it.
    if (pid > 0)
        for (char c; ::read(fds[0], &c, 1) == 1 && c != '\n';) number.push_back(c);
    ::close(fds[0]);
    // The number comes once the server is set up; its socket is asked too before a client is
    // let at it, so a loaded machine cannot start a player against a server not yet taking
    // connections (the player would fall back to no display at all).
    bool answers = false;
    if (pid > 0 && !number.empty()) {
        const std::string path = "/tmp/.X11-unix/X" + number;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!answers && std::chrono::steady_clock::now() < until) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
            answers = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
            if (fd >= 0) ::close(fd);
            if (!answers) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // The server is stopped and reaped here, because a caller that receives -1 has no id to do it
    // with.
    if (pid > 0 && !answers) {
        kill(pid, SIGTERM);
        WaitFor(pid, 5);
        number.clear();
        return -1;
    }
    return pid;
}

// Polls every 20 ms. The process is checked before the clock, so one that has already ended gives
// its status even with a limit of 0.
int WaitFor(int pid, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be ignored, so this blocking wait ends and leaves no zombie.
            waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string MissingTool(std::initializer_list<const char*> tools) {
    // `command -v` is built into the shell, hence the sh around it.
    for (const char* tool : tools)
        if (Run({"sh", "-c", std::string("command -v ") + tool + " >/dev/null"}) != 0) return tool;
    return "";
}

// X tools wait for ever on a server that stopped answering; a bound turns that into a failure.
void Shell(const std::string& cmd, const std::vector<std::string>& env) {
    Run({"timeout", "30", "sh", "-c", cmd + " >/dev/null 2>&1"}, env);
}

std::string ShellLine(const std::string& cmd, const std::vector<std::string>& env, const std::string& scratch) {
    // The shell empties `scratch` before the command runs, so a command that prints nothing gives
    // "" and not an earlier call's line.
    Run({"timeout", "30", "sh", "-c", cmd + " >" + scratch + " 2>/dev/null"}, env);
    std::ifstream in(scratch);
    std::string line;
    std::getline(in, line);
    return line;
}

bool WaitUntil(const std::function<bool()>& ok, double seconds, double step) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is asked before the clock is read, so it is tried at least once.
    while (!ok()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::duration<double>(step));
    }
    return true;
}

int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int pid = Spawn(argv, env);
    // A program still running after 600 seconds is killed, and WaitFor's -2 is passed on.
    return pid < 0 ? -1 : WaitFor(pid, 600);
}

std::string GameCopy(const std::string& name) {
    std::string dir = TempDir(name) + "/game";
    fs::create_directories(dir);
    for (const auto& e : fs::recursive_directory_iterator(GamePath())) {
        fs::path rel = fs::relative(e.path(), GamePath());
        // A folder is visited before its contents, so a link's parent exists by the time it is
        // made. Files named data07.odn are left out, so the copy starts without them.
        if (e.is_directory()) fs::create_directories(fs::path(dir) / rel);
        else if (rel.filename() != "data07.odn") fs::create_symlink(e.path(), fs::path(dir) / rel);
    }
    return dir;
}

Result PlayHeadless(const std::string& dir, const std::string& game, const std::vector<std::string>& input,
                    int frames, const std::string& dumpAt) {
    std::string inputPath = dir + "/input.txt", tracePath = dir + "/trace.txt";
    {
        // The inner scope closes the file, which flushes it before the player reads it.
        std::ofstream in(inputPath);
        for (const auto& l : input) in << l << '\n';
    }
    // The seed is the same in every run, as tests take frame numbers from one run and use them in
    // the next.
    std::vector<std::string> argv = {PlayerPath(), "--headless", "--input", inputPath, "--frames",
                                     std::to_string(frames), "--trace", tracePath, "--seed", "7"};
    if (!dumpAt.empty()) {
        argv.insert(argv.end(), {"--dump", dir, "--dump-at", dumpAt});
    }
    argv.push_back(game);
    Result r;
    r.frameLimit = frames;
    // Tests reuse `dir` for several runs; without this, a player that failed early would leave the
    // previous run's trace to be read as its own.
    fs::remove(tracePath);
    // The player refuses a second copy of itself through a lock in the runtime folder;
    // each run gets its own so that tests may run side by side.
    r.exitCode = Run(argv, {"XDG_RUNTIME_DIR=" + dir});
    ReadTrace(tracePath, r.trace);
    return r;
}

bool IsChoiceMode(int mode) { return mode == 5 || mode == 6 || mode == 21 || mode == 22; }

std::set<int> ScenarioBlocks() {
    std::set<int> out;
    for (const auto& e : fs::directory_iterator(DemoSource() + "/script/scenario")) {
        std::string stem = e.path().stem().string();
        // Only all-digit names count: "0104.txt" gives 104, while "notes.txt" is passed over
        // before stoi could throw on it.
        if (e.path().extension() == ".txt" && stem.find_first_not_of("0123456789") == std::string::npos)
            out.insert(std::stoi(stem));
    }
    return out;
}

// Passing one call's result as `h` to the next hashes several buffers as if they were one; with n
// = 0, `h` comes back unchanged. The product wraps modulo 2^64 by design.
uint64_t Fnv1a(const uint8_t* p, size_t n, uint64_t h) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
    return h;
}

}  // namespace e2e
