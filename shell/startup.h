#pragma once
// Start-up, the main loop and shutdown of the game.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/user_settings.h"
#include "text/text_hook.h"

struct Game;
class InstanceLock;

struct StartOptions {
    // Headless runs create no window of their own, so they only refuse to start beside a running
    // windowed copy instead of taking the lock.
    bool headless = false;
    bool seedGiven = false;
    uint32_t seed = 0;
    // Where saves go instead of the automatic choice (empty: automatic).
    std::filesystem::path saveDir;
};

// Exit codes of the program.
constexpr int kExitScenarioMissing = 1;
constexpr int kExitSecondCopy = -1;
constexpr int kExitNoWindow = 2;  // the window could not be made (no display)

// Everything before the main loop. True: run the loop. False: leave with `exitCode`.
bool StartUp(Game& g, const StartOptions& o, InstanceLock& lock, int& exitCode);
bool InitialiseSystems(Game& g);
void ShutdownSystems(Game& g);
bool InstallationCheck(Game& g);
// The same with the disc test given, as a test cannot put the game on a disc.
bool InstallationCheck(Game& g, bool onOpticalDisc);
// The polling loop of the windowed program; returns when QuitRequested is set.
void RunMainLoop(Game& g);
// After the loop: frees the scenario and shuts everything down; returns the exit code.
int FinishRun(Game& g);

// WindowClassName and other game texts are CP932; the window wants UTF-8.
std::string Cp932ToUtf8(const char* text, size_t maxBytes);

// What the command line adds to a windowed run.
struct PlayerOptions {
    // Unset: as settings.ini says (off when it says nothing).
    std::optional<TextHookMode> textHook;
    UserSettingsOverrides overrides;
    std::filesystem::path saveDir;  // --save-dir
};

// The program with its window on the desktop; returns the exit code.
// `overrides` come from the command line and win over settings.ini.
int RunWindowedGame(const std::filesystem::path& gameDir, const PlayerOptions& options = {});
