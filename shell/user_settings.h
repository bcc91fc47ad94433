#pragma once
// The reader's own settings of this program, kept apart from the game's system data file (whose
// layout is fixed): $XDG_CONFIG_HOME/advplayer/settings.ini, else ~/.config/advplayer/settings.ini.
//
//   # comment            ; comment
//   [advplayer]          (optional section header)
//   window_scale = 2     1, 2, 3 or fit
//   font = /path/to/face.ttf
//   gamepad = on         on or off
//   text_hook = off      off, stdout or clipboard (as --texthook)
//
// A bad line is reported with its line number and skipped; the rest still applies.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "text/text_hook.h"

struct UserSettings {
    int windowScale = 1;  // 1..3, or kScaleFit (0)
    std::string fontFile;  // empty: the game's own face
    bool gamepad = true;
    TextHookMode textHook = TextHookMode::Off;
};

// What the command line says; unset fields leave the file's value.
struct UserSettingsOverrides {
    std::optional<int> windowScale;
    std::optional<bool> fullScreen;
    std::optional<bool> gamepad;
};

// Applies the lines of `text` over `out`. Each problem is "settings.ini:N: why".
void ParseUserSettings(const std::string& text, UserSettings& out, std::vector<std::string>& problems,
                       const std::string& fileName = "settings.ini");
// "1", "2", "3" or "fit" (any case); nullopt for anything else.
std::optional<int> ParseWindowScale(const std::string& value);
// The file's place from the environment; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::filesystem::path UserSettingsPath();
// Reads the file when it exists (a missing file is not a problem). False when it exists but
// cannot be read.
bool LoadUserSettings(const std::filesystem::path& file, UserSettings& out, std::vector<std::string>& problems);
