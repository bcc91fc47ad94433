#pragma once
// The text hook: each message and each set of choice rows, as UTF-8 lines without the control
// pairs, for readers who look words up with dictionary tools beside the game.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct Game;

enum class TextHookMode { Off, Stdout, Clipboard };

struct TextHook {
    // Receives one finished line (or several rows joined by '\n' for a choice). Empty: off.
    std::function<void(const std::string&)> sink;
    // Speaker names by name-plate number; the plates themselves are pictures.
    std::map<int, std::string> plateNames;
};

// CP932 message text (at most `maxBytes`) as UTF-8: "/s" becomes a full-width space, "/r", "/w"
// and every other control pair go, and text after a broken character is dropped as layout does.
std::string TextHookClean(const char* cp932, size_t maxBytes);
// "N name" lines (UTF-8, '#' comments) naming the game's plates; bad lines are skipped, and
// each is described in `problems` ("names.txt:LINE: why (line skipped)") when it is given.
std::map<int, std::string> ParsePlateNames(std::string_view text, std::vector<std::string>* problems = nullptr);

// Sets the sink and reads names.txt from the game directory when there is one.
void ConfigureTextHook(Game& g, std::function<void(const std::string&)> sink);
// A message that appears (the appended part only, for "AddMessage").
void TextHookMessage(Game& g, const char* cp932, size_t maxBytes);
void TextHookChoices(Game& g, const std::vector<std::string>& cp932Rows);
