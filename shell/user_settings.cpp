/*
 * Finds the settings file, reads it whole and turns its text into fields of a UserSettings.
 * LoadUserSettings vets the file and passes the text to ParseUserSettings, which writes each good
 * value straight into the caller's struct and adds a message for each bad line. Fields the text
 * doesn't set keep what they held, so the defaults must be in place before the call.
 */
#include "shell/user_settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/picture_fit.h"

namespace {

std::string Trim(const std::string& s) {
    // The kept part is [a, b). Text of nothing but white space ends with a == b and gives an empty
    // string.
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Unset means neither on nor off, so the caller can report the word and keep the old value.
std::optional<bool> ParseSwitch(const std::string& v) {
    const std::string l = Lower(v);
    if (l == "on" || l == "yes" || l == "true" || l == "1") return true;
    if (l == "off" || l == "no" || l == "false" || l == "0") return false;
    return std::nullopt;
}

}  // namespace

std::optional<int> ParseWindowScale(const std::string& value) {
    const std::string l = Lower(Trim(value));
    if (l == "fit") return kScaleFit;
    // Compares a single character, so kMaxWindowScale must stay below 10. "2" gives 2; "0" and
    // "10" are refused, which leaves "fit" as the one way to kScaleFit.
    if (l.size() == 1 && l[0] >= '1' && l[0] <= '0' + kMaxWindowScale) return l[0] - '0';
    return std::nullopt;
}

void ParseUserSettings(const std::string& text, UserSettings& out, std::vector<std::string>& problems,
                       const std::string& fileName) {
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // Captures lineNo by reference, so a message carries the number of the line being read at the
    // time of the call.
    auto problem = [&](const std::string& why) {
        problems.push_back(fileName + ":" + std::to_string(lineNo) + ": " + why + " (line skipped)");
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        // Also drops the '\r' of CRLF files, which the binary read leaves in.
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            // The check for ']' comes first: for a lone "[" the length size() - 2 would wrap
            // around. The section isn't remembered, so it has no effect on the keys below it.
            if (line.back() != ']' || Lower(Trim(line.substr(1, line.size() - 2))) != "advplayer")
                problem("unknown section " + line);
            continue;
        }
        // Only the first '=' splits, so "font = /a=b.ttf" keeps "/a=b.ttf" whole.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            problem("expected key = value, not \"" + line + "\"");
            continue;
        }
        const std::string key = Lower(Trim(line.substr(0, eq)));
        const std::string value = Trim(line.substr(eq + 1));
        if (key == "window_scale") {
            // A repeated key overwrites the earlier value, but a bad repeat leaves it alone.
            if (auto s = ParseWindowScale(value)) out.windowScale = *s;
            else problem("window_scale wants 1, 2, 3 or fit, not \"" + value + "\"");
        } else if (key == "font") {
            if (value.empty()) problem("font wants a file name");
            else out.fontFile = value;
        } else if (key == "gamepad") {
            if (const auto on = ParseSwitch(value)) out.gamepad = *on;
            else problem("gamepad wants on or off, not \"" + value + "\"");
        } else if (key == "text_hook") {
            const std::string l = Lower(value);
            if (l == "off") out.textHook = TextHookMode::Off;
            else if (l == "stdout") out.textHook = TextHookMode::Stdout;
            else if (l == "clipboard") out.textHook = TextHookMode::Clipboard;
            else problem("text_hook wants off, stdout or clipboard, not \"" + value + "\"");
        } else {
            problem("unknown key \"" + key + "\"");
        }
    }
}

std::filesystem::path UserSettingsPath() {
    // An XDG variable that is not absolute is to be ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // An empty variable fails this test too and falls through to HOME.
    if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "advplayer" / "settings.ini";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::filesystem::path(home) / ".config" / "advplayer" / "settings.ini";
    return {};
}

bool LoadUserSettings(const std::filesystem::path& file, UserSettings& out, std::vector<std::string>& problems) {
    if (file.empty()) return true;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return true;
    if (!std::filesystem::is_regular_file(file, ec)) {
        problems.push_back(file.string() + ": not a file");
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    // Inserting an empty file sets the failbit of `text`, so a failure here doesn't yet mean an
    // unreadable file.
    if (!in || !(text << in.rdbuf())) {
        // An empty file reads nothing and is fine; only a failed open is a problem.
        if (!in.is_open()) {
            problems.push_back(file.string() + ": cannot be read");
            return false;
        }
    }
    // A settings file is a few lines; anything huge is not ours.
    std::string s = text.str();
    if (s.size() > (1u << 20)) {
        problems.push_back(file.string() + ": too large to be a settings file");
        return false;
    }
    // Bad lines don't change the result; they show only in `problems`.
    ParseUserSettings(s, out, problems, file.string());
    return true;
}
