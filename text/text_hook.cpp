/*
 * Turns message and choice text into UTF-8 lines and hands them to one sink. Configuring the hook
 * stores the sink and loads speaker names from names.txt; after that each message or set of rows
 * loses its control pairs, is converted and is passed on. A message also takes a speaker's name
 * when the name-plate layer shows a plate with a known number. Without a sink both entry points
 * return at once.
 */
#include "text/text_hook.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "shell/game.h"
#include "text/sjis.h"

std::string TextHookClean(const char* cp932, size_t maxBytes) {
    std::string kept;
    if (!cp932) return kept;
    const size_t n = strnlen(cp932, maxBytes);
    // Reads at or past `n` give 0, so a '/' or a lead byte in the last place ends the loop below
    // instead of reading beyond the text.
    auto at = [&](size_t i) { return i < n ? uint8_t(cp932[i]) : uint8_t(0); };
    size_t p = 0;
    while (p < n) {
        if (at(p) == '/') {
            const uint8_t letter = at(p + 1);
            if (letter == 0) break;
            if (letter == 's') kept += "\x81\x40";
            p += 2;
            continue;
        }
        if (at(p + 1) == 0) break;  // a lead byte without its partner ends the text
        kept += char(at(p));
        kept += char(at(p + 1));
        p += 2;
    }
    return Cp932ToUtf8(kept);
}

std::map<int, std::string> ParsePlateNames(std::string_view text, std::vector<std::string>* problems) {
    std::map<int, std::string> names;
    size_t pos = 0;
    int lineNo = 0;
    auto skip = [&](const char* why) {
        if (problems) problems->push_back("names.txt:" + std::to_string(lineNo) + ": " + why + " (line skipped)");
    };
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);  // a byte-order mark
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        // Parsing starts at column 0, not at `first`: an indented '#' line passes silently, but an
        // indented number is reported as a problem.
        size_t i = 0;
        int number = 0, digits = 0;
        // Six digits cannot overflow an int. A seventh stays unread for the check below, so
        // "1234567 A" is refused rather than taken as plate 123456.
        while (i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 6) {
            number = number * 10 + (line[i++] - '0');
            ++digits;
        }
        if (digits == 0) {
            skip("it does not start with a plate number");
            continue;
        }
        if (i < line.size() && line[i] >= '0' && line[i] <= '9') {
            skip("the plate number has more than six digits");
            continue;
        }
        if (i >= line.size() || (line[i] != ' ' && line[i] != '\t')) {
            skip(i >= line.size() ? "no name follows the plate number" : "no space between the plate number and the name");
            continue;
        }
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) {
            skip("no name follows the plate number");
            continue;
        }
        const std::string_view name = line.substr(i);
        if (!WellFormedUtf8(name)) {
            skip("the name is not UTF-8");
            continue;
        }
        // A plate number given twice keeps the later name.
        names[number] = std::string(name);
    }
    return names;
}

void ConfigureTextHook(Game& g, std::function<void(const std::string&)> sink) {
    g.text.Hook.sink = std::move(sink);
    // The old names go even when there is no sink or no file to read.
    g.text.Hook.plateNames.clear();
    std::vector<uint8_t> bytes;
    if (g.text.Hook.sink && g.platform.fs && g.platform.fs->ReadAll("names.txt", bytes)) {
        std::vector<std::string> problems;
        g.text.Hook.plateNames =
            ParsePlateNames(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &problems);
        for (const std::string& p : problems) std::fprintf(stderr, "advplayer: %s\n", p.c_str());
    }
}

void TextHookMessage(Game& g, const char* cp932, size_t maxBytes) {
    TextHook& h = g.text.Hook;
    if (!h.sink) return;
    std::string line = TextHookClean(cp932, maxBytes);
    if (line.empty()) return;
    const LayerRecord& plate = g.render.Layers[LayerNameWindow];
    // Shown or fading in; a plate fading out belongs to the previous speaker.
    if (plate.flags == 1 || plate.flags == 2) {
        if (auto it = h.plateNames.find(plate.param); it != h.plateNames.end()) {
            // Speech usually carries its own brackets; narration by a speaker gets them here.
            const bool bracketed = line.rfind("「", 0) == 0 || line.rfind("『", 0) == 0 || line.rfind("（", 0) == 0;
            // With the name A, the line B becomes A「B」, and a line that is already 「B」 becomes
            // A「B」 as well.
            line = bracketed ? it->second + line : it->second + "「" + line + "」";
        }
    }
    h.sink(line);
}

void TextHookChoices(Game& g, const std::vector<std::string>& cp932Rows) {
    TextHook& h = g.text.Hook;
    if (!h.sink) return;
    std::string rows;
    for (const auto& r : cp932Rows) {
        const std::string row = TextHookClean(r.c_str(), r.size());
        // A row that held nothing but control pairs gets no bullet of its own.
        if (row.empty()) continue;
        if (!rows.empty()) rows += '\n';
        rows += "・" + row;
    }
    if (!rows.empty()) h.sink(rows);
}
