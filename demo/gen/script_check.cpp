/*
 * Parses script text into commands and checks them, adding each problem as a line to the caller's
 * error list and carrying on. CheckBlock works on one block by itself: the width and length of its
 * text, its choices, and the pairing of each voice command with a later message. CheckSceneChanges
 * needs the whole set of blocks, because text shown on entry to one block depends on jumps out of
 * others. Both start from ParseCommands and keep no state between calls.
 */
#include "demo/gen/script_check.h"

#include <iconv.h>

#include <cstdio>
#include <set>

namespace gen {

namespace {

// CP932 bytes of one UTF-8 character, or empty when it has none.
std::string ToCp932(const std::string& ch) {
    // The converter is opened for each character, so nothing is carried over from a failed
    // conversion. If iconv has no CP932 the result is empty, and CheckDrawable then reports the
    // character as not full-width.
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == iconv_t(-1)) return {};
    char out[8];
    char* in = const_cast<char*>(ch.data());
    size_t inLeft = ch.size(), outLeft = sizeof out;
    char* o = out;
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1) || inLeft != 0) return {};
    return std::string(out, size_t(o - out));
}

std::vector<std::string> Characters(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        uint8_t c = uint8_t(s[i]);
        // The lead byte gives the length: 0xE3 >> 4 is 14, so three bytes. At the end of the text
        // substr cuts a truncated character short instead of reading past it.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

std::string Where(int block, const Command& c) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "block %04d line %d", block, c.line);
    // The name is joined outside the 64-byte buffer, so a long one is not cut.
    return std::string(buf) + " (" + c.name + ")";
}

// Text the runtime draws two bytes a character: every character must be double-byte in
// CP932, apart from the control pairs.
void CheckDrawable(int block, const Command& c, const std::string& s, std::vector<std::string>& errors) {
    auto chars = Characters(s);
    size_t bytes = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        const std::string& ch = chars[i];
        // A control pair counts as two bytes and takes its letter with it. Any other "/" falls
        // through, converts to a single byte and is reported.
        if (ch == "/" && i + 1 < chars.size() && (chars[i + 1] == "r" || chars[i + 1] == "s" || chars[i + 1] == "w")) {
            ++i;
            bytes += 2;
            continue;
        }
        std::string sj = ToCp932(ch);
        if (sj.size() != 2) {
            errors.push_back(Where(block, c) + ": \"" + ch + "\" is not a full-width character");
            continue;
        }
        bytes += 2;
    }
    // Ninety-nine full-width characters make 198 bytes and pass; a hundred make 200 and are
    // reported.
    if (bytes > 199) errors.push_back(Where(block, c) + ": text longer than 199 bytes");
}

}  // namespace

// Scans for '%', takes the name up to '(' and the arguments up to ';', or to the end of the text
// when there is none. Everything between commands is skipped, apart from counting its newlines.
std::vector<Command> ParseCommands(const std::string& t) {
    std::vector<Command> out;
    int line = 1;
    size_t i = 0;
    while (i < t.size()) {
        if (t[i] == '\n') ++line;
        if (t[i] != '%') { ++i; continue; }
        Command c;
        c.line = line;
        size_t p = i + 1;
        while (p < t.size() && t[p] != '(') c.name += t[p++];
        long cur = 0;
        bool any = false;
        while (p < t.size() && t[p] != ';') {
            char ch = t[p];
            // Characters that match no branch are passed over without ending the number, so "-5"
            // gives 5 and "1 2" gives 12.
            if (ch >= '0' && ch <= '9') { cur = cur * 10 + (ch - '0'); any = true; }
            else if (ch == ',') { c.ints.push_back(cur); cur = 0; any = false; }
            else if (ch == '"') {
                size_t q = t.find('"', p + 1);
                if (q == std::string::npos) break;
                c.strings.push_back(t.substr(p + 1, q - p - 1));
                // That byte is normally the comma, which would otherwise push a number: ("abc",5)
                // gives ints {5}, not {0, 5}.
                p = q + 1;  // the byte after the closing quote is skipped
            } else if (ch == '\n') ++line;
            ++p;
        }
        // The last number has no comma after it. Once a number has been pushed, an empty last
        // place counts as 0: (1,) gives {1, 0}, while () gives none.
        if (any || !c.ints.empty()) c.ints.push_back(cur);
        out.push_back(c);
        i = p;
    }
    return out;
}

int MessageCells(const std::string& s) {
    auto chars = Characters(s);
    int k = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == "/" && i + 1 < chars.size()) {
            const std::string& code = chars[++i];
            if (code == "r") {
                // A break moves to the start of the next line: 5 becomes 26 and 30 becomes 52. At
                // 26 it changes nothing, so a break right after a full line, or a second break in
                // a row, adds no empty line.
                if (k / 26 == 0) k = 26;
                else if (k % 26 != 0) k = 26 * (k / 26 + 1);
            } else if (code == "s") {
                ++k;
            }
            continue;
        }
        ++k;
    }
    return k;
}

void CheckBlock(int block, const std::string& text, std::vector<std::string>& errors, std::vector<VoiceLine>& voices) {
    std::vector<Command> cmds = ParseCommands(text);
    // An archive of -1 means no voice is waiting. A voice command sets the pair, and the next
    // message that has text uses it up.
    int pendingArchive = -1, pendingEntry = 0;
    std::string last;
    for (const Command& c : cmds) {
        // A missing argument reads as 0, so a SetCV without an entry is reported as entry 0.
        auto arg = [&](size_t n) { return n < c.ints.size() ? c.ints[n] : 0L; };
        if (c.name == "SetMessage" || c.name == "AddMessage") {
            if (c.strings.empty()) { errors.push_back(Where(block, c) + ": no text"); continue; }
            CheckDrawable(block, c, c.strings[0], errors);
            // AddMessage continues the page, so the cells are counted over the joined text; 78 is
            // three lines of 26. The voice line below still gets just the added part.
            std::string whole = c.name == "AddMessage" ? last + c.strings[0] : c.strings[0];
            if (MessageCells(whole) > 78) errors.push_back(Where(block, c) + ": more than three lines of text");
            last = whole;
            if (pendingArchive >= 0) {
                voices.push_back({pendingArchive, pendingEntry, c.strings[0]});
                pendingArchive = -1;
            }
        } else if (c.name == "SetSelect" || c.name == "SetSelect+" || c.name == "SetSelect++") {
            if (c.strings.size() < 2 || c.strings.size() > 3)
                errors.push_back(Where(block, c) + ": a choice needs two or three lines");
            for (const auto& s : c.strings) {
                CheckDrawable(block, c, s, errors);
                if (MessageCells(s) > 26) errors.push_back(Where(block, c) + ": choice longer than one line");
            }
        } else if (c.name == "SetCV" || c.name == "SetCVEx") {
            if (pendingArchive >= 0) errors.push_back(Where(block, c) + ": previous voice has no message");
            pendingArchive = int(arg(1));
            pendingEntry = int(arg(0));
            if (pendingEntry == 0) errors.push_back(Where(block, c) + ": voice entry 0 means no voice");
            if (c.name == "SetCV" && pendingArchive > 2) errors.push_back(Where(block, c) + ": SetCV reaches characters 0 to 2 only");
        } else if (c.name == "SetTitle") {
            if (!c.strings.empty()) {
                size_t bytes = 0;
                // Titles may mix half-width and full-width characters, so the converted bytes are
                // summed. A character without a CP932 form adds 0.
                for (const auto& ch : Characters(c.strings[0])) bytes += ToCp932(ch).size();
                if (bytes > 47) errors.push_back(Where(block, c) + ": scene title longer than 47 bytes");
            }
        }
    }
    if (pendingArchive >= 0) errors.push_back("block " + std::to_string(block) + ": voice without a message at the end");
}

namespace {

bool ShowsText(const std::string& n) {
    return n == "SetMessage" || n == "AddMessage" || n == "SetSelect" || n == "SetSelect+" || n == "SetSelect++";
}

// Commands after which the script goes on in one of the sections that follow.
bool Branches(const std::string& n) {
    return n == "SetSelect" || n == "SetSelect+" || n == "SetSelect++" || n == "GetFlag" || n == "GetOmake" ||
           n == "GetCount" || n == "CheckCount" || n == "ComCount";
}

bool ChangesScene(const std::string& n) {
    return n == "SetBackGround" || n == "ChangeBackGround" || n == "ScrollBackGround" || n == "EraseBackGround" ||
           n == "FadeOUT";
}

}  // namespace

// Finds by repeated walks which blocks can be entered with text still shown, then walks each block
// once more to report. An entry flag goes from false to true and not back, so the repetition ends
// even when blocks jump in a circle.
void CheckSceneChanges(const std::map<int, std::string>& blocks, std::vector<std::string>& errors) {
    std::map<int, std::vector<Command>> parsed;
    for (const auto& [b, text] : blocks) parsed[b] = ParseCommands(text);
    // Whether a page may still be shown on entering each block; blocks nobody jumps to start
    // from the title or a menu, with no text.
    std::map<int, bool> entry;
    std::set<std::string> told;
    auto walk = [&](int block, bool report) {
        bool shown = entry[block], atBranch = shown;
        bool changed = false;
        for (const Command& c : parsed[block]) {
            if (ShowsText(c.name)) shown = true;
            if (c.name == "EraseMessage") shown = false;
            if (Branches(c.name)) atBranch = shown;
            if (ChangesScene(c.name) && shown && report) {
                std::string e = Where(block, c) + ": the text of the last page is still shown; erase it first "
                                                  "(EraseMessage)";
                if (told.insert(e).second) errors.push_back(e);
                shown = false;  // one line per page left shown, not one per later change
            }
            if (c.name == "LoadScript" && !c.ints.empty()) {
                const int to = int(c.ints[0]);
                // Jumps to blocks outside the map are ignored. If a page is shown at SetSelect and
                // the first section erases it before jumping, that target is entered clear, but
                // the next section starts from the state at SetSelect again.
                if (parsed.count(to) && shown && !entry[to]) {
                    entry[to] = true;
                    changed = true;
                }
                // What follows a jump is the next section of the last branch.
                shown = atBranch;
            }
        }
        return changed;
    };
    for (bool again = true; again;) {
        again = false;
        // walk stands before the || so that it runs for each block, even after an earlier one has
        // changed something.
        for (const auto& [b, cmds] : parsed) again = walk(b, false) || again;
    }
    for (const auto& [b, cmds] : parsed) walk(b, true);
}

}  // namespace gen
