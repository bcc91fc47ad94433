#pragma once
// Running the real advplayer on the built demo game and reading what it reports.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace e2e {

std::string PlayerPath();  // the advplayer of this build tree
std::string GamePath();    // the packed demo game of this build tree
std::string DemoSource();  // demo/ in the source tree
std::string TempDir(const std::string& name);  // a fresh folder for one test's files

struct FrameLine {
    int frame = 0, mode = 0, run = 0, block = 0, counter = 0, effect = 0;
};
struct SoundLine {
    int frame = 0, kind = 0, entry = 0, volume = 0;
};
// A dialog opens and closes while the input lines of its frame apply, before that frame's line.
struct DialogLine {
    int frame = 0, id = 0;
    bool open = false;
};
struct Trace {
    std::vector<FrameLine> frames;
    std::vector<SoundLine> sounds;
    std::vector<DialogLine> dialogs;
    std::set<int> Blocks() const;
    bool Played(int kind, int entry) const;
};

bool ReadTrace(const std::string& path, Trace& out);

// Spawns a program with an argument vector (no shell) and waits; returns its exit status,
// or -1 when it could not be started or was killed.
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
// The first of `tools` that is not on PATH, or "" when all are.
std::string MissingTool(std::initializer_list<const char*> tools);
// A shell command line run with `env`, its output dropped (xdotool, import and the like); at
// most 30 s.
void Shell(const std::string& cmd, const std::vector<std::string>& env);
// The first line a shell command line prints; `scratch` is a file it may use for that.
std::string ShellLine(const std::string& cmd, const std::vector<std::string>& env, const std::string& scratch);
// Asks `ok` every `step` seconds until it holds (true) or `seconds` have passed (false).
bool WaitUntil(const std::function<bool()>& ok, double seconds, double step = 0.05);
// Starts a program without waiting; returns its process id or -1.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
// Waits up to `seconds` for the process; returns its exit status, -1 when killed, -2 on time-out.
int WaitFor(int pid, double seconds);
// Starts an X server of the given screen size ("800x600x24") on a display it finds free itself,
// so no other server is mistaken for ours. Returns its process id and sets `number` to its
// display number, or returns -1 and leaves `number` empty.
int StartXvfb(const std::string& screen, std::string& number);

// A copy of the demo game directory whose archives are links to the built ones, so a run's
// settings and read marks stay in that copy.
std::string GameCopy(const std::string& name);

struct Result {
    int exitCode = -1;
    int frameLimit = 0;
    Trace trace;
};
// advplayer --headless with the given input lines.
Result PlayHeadless(const std::string& dir, const std::string& game, const std::vector<std::string>& input,
                    int frames, const std::string& dumpAt = "");

bool IsChoiceMode(int mode);

// Block numbers of the demo's scenario: the block files under demo/script/scenario.
std::set<int> ScenarioBlocks();

uint64_t Fnv1a(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ULL);

}  // namespace e2e
