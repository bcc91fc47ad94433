// Option-script reader.
#include "render/option_script.h"

#include <cstring>

namespace {

enum class Shape {
    State,        // background, atlas
    Notch,        // x y w h imageX imageY value index [test effect]
    GroupNotch,   // x y w h imageX imageY value group index test voice
    Switch,       // x y w h imageX imageY onX onY index
    GroupSwitch,  // x y w h imageX imageY onX onY group index
    Choice,       // x y w h imageX imageY onX onY choice index
    Action,       // x y w h imageX imageY index
};

struct Keyword {
    const char* name;
    Shape shape;
    int32_t kind;     // the kind of group or choice 0
    int32_t choices;  // choices (or groups) accepted
};

// Group and choice g shift the setting bits of the base kind left by g.
constexpr Keyword kKeywords[] = {
    {"SetOptionState", Shape::State, 0, 0},
    {"SetBGMVolume", Shape::Notch, 0x10002, 1},
    {"SetBGMMute", Shape::Switch, 0x10001, 1},
    {"SetSEVolume", Shape::Notch, 0x20002, 1},
    {"SetSEMute", Shape::Switch, 0x20001, 1},
    {"SetCVVolume", Shape::GroupNotch, 0x100002, 3},
    {"SetCVMute", Shape::GroupSwitch, 0x100001, 3},
    {"SetFontRank", Shape::Choice, 0x11, 4},
    {"SetFontFlag", Shape::Choice, 0x101, 2},
    {"SetSkipFlag", Shape::Choice, 0x401, 2},
    {"SetFontShadow", Shape::Switch, 4, 1},
    {"SetAutoRank", Shape::Choice, 0x1001, 3},
    {"SetAutoWait", Shape::Switch, 0x8001, 1},
    {"SetEffectFlag", Shape::Switch, 0x1000001, 1},
    {"SetMovieMenu", Shape::Switch, 0x2000001, 1},
    {"SetScreenMode", Shape::Switch, 0x4000001, 1},
    {"SetFullMode", Shape::Switch, 0x8000001, 1},
    {"SetTitleBack", Shape::Action, 0x10000001, 1},
    {"SetGameExit", Shape::Action, 0x20000001, 1},
    {"SetReturn", Shape::Action, 0x40000001, 1},
};

const Keyword* Find(const std::string& name) {
    for (const Keyword& k : kKeywords)
        if (name == k.name) return &k;
    return nullptr;
}

int32_t Shifted(int32_t kind, int32_t by) {
    const int32_t low = kind & 7;  // the element-type bits stay
    return low | ((kind & ~7) << by);
}

}  // namespace

bool IsOptionKeyword(const std::string& name) { return Find(name) != nullptr; }

// A damaged script's name may hold line breaks; the refusal stays one line.
static std::string Printable(const std::string& name) {
    std::string out = name;
    for (char& ch : out)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
    return out;
}

bool ReadOptionScript(const uint8_t* text, size_t length, std::vector<OptionCommand>& out, std::string& error) {
    out.clear();
    size_t i = 0;
    for (;;) {
        while (i < length && text[i] != '%' && text[i] != '$') ++i;
        if (i >= length) {
            error = "the script has no closing \"$\"";
            return false;
        }
        if (text[i] == '$') return true;
        const size_t start = ++i;
        while (i < length && text[i] != '(' && i - start <= kOptionNameMax) ++i;
        if (i - start > kOptionNameMax) {
            error = "command " + std::to_string(out.size() + 1) + ": a name longer than " +
                    std::to_string(kOptionNameMax) + " bytes";
            return false;
        }
        if (i >= length) {
            error = "command " + std::to_string(out.size() + 1) + ": a name without \"(\"";
            return false;
        }
        OptionCommand c;
        c.name.assign(reinterpret_cast<const char*>(text + start), i - start);
        int arg = 0;
        int64_t v = 0;
        for (++i; i < length && text[i] != ';'; ++i) {
            const uint8_t b = text[i];
            if (b >= '0' && b <= '9') {
                if (arg >= kOptionArguments) {
                    error = "\"" + Printable(c.name) + "\": more than " + std::to_string(kOptionArguments) + " arguments";
                    return false;
                }
                v = v * 10 + (b - '0');
                if (v > INT32_MAX) {
                    error = "\"" + Printable(c.name) + "\": a number beyond 2147483647";
                    return false;
                }
                c.args[arg] = static_cast<int32_t>(v);
            } else if (b == ',') {
                // Commas alone past the last argument are harmless; a digit there is not.
                ++arg;
                v = 0;
            }
        }
        if (i >= length) {
            error = "\"" + Printable(c.name) + "\": the command has no closing \";\"";
            return false;
        }
        ++i;
        out.push_back(std::move(c));
    }
}

bool BuildOptionLayout(const std::vector<OptionCommand>& commands, OptionLayout& out, std::string& error) {
    out = OptionLayout{};
    for (size_t n = 0; n < commands.size(); ++n) {
        const OptionCommand& c = commands[n];
        const Keyword* k = Find(c.name);
        if (!k) continue;
        const int32_t* a = c.args;
        if (k->shape == Shape::State) {
            out.hasState = true;
            out.background = a[0];
            out.atlas = a[1];
            continue;
        }
        // Where the index, the group or choice, and the test sound stand in the argument list.
        int indexAt = 8, choiceAt = -1, testAt = -1;
        switch (k->shape) {
            case Shape::Notch: indexAt = 7, testAt = 8; break;
            case Shape::GroupNotch: choiceAt = 7, indexAt = 8, testAt = 9; break;
            case Shape::Switch: indexAt = 8; break;
            case Shape::GroupSwitch: choiceAt = 8, indexAt = 9; break;
            case Shape::Choice: choiceAt = 8, indexAt = 9; break;
            case Shape::Action: indexAt = 6; break;
            case Shape::State: break;
        }
        const int32_t index = a[indexAt];
        if (index < 0 || index >= kOptionHighlight) {
            error = "\"" + Printable(c.name) + "\" (command " + std::to_string(n + 1) + "): element " + std::to_string(index) +
                    " outside 0..126";
            return false;
        }
        const bool group = k->shape == Shape::GroupNotch || k->shape == Shape::GroupSwitch;
        const int32_t choice = choiceAt >= 0 ? a[choiceAt] : 0;
        if (choice < 0 || choice >= k->choices) {
            if (group) {
                error = "\"" + Printable(c.name) + "\" (command " + std::to_string(n + 1) + "): voice group " +
                        std::to_string(choice) + " outside 0..2";
                return false;
            }
            continue;  // a choice the keyword does not have: no element
        }
        OptionElement e{};
        e.x = a[0], e.y = a[1], e.width = a[2], e.height = a[3], e.imageX = a[4], e.imageY = a[5];
        if (k->shape == Shape::Notch || k->shape == Shape::GroupNotch) {
            e.value = a[6];
        } else if (k->shape != Shape::Action) {
            e.onX = a[6], e.onY = a[7];
        }
        e.kind = Shifted(k->kind, choice);
        out.elements[index] = e;
        if (testAt >= 0) {
            if (k->shape == Shape::GroupNotch) out.testVoice[choice] = a[testAt];
            else if (e.kind & 0x20000) out.testEffect = a[testAt];
        }
    }
    return true;
}

bool ParseOptionScript(const uint8_t* text, size_t length, OptionLayout& out, std::string& error) {
    std::vector<OptionCommand> commands;
    return ReadOptionScript(text, length, commands, error) && BuildOptionLayout(commands, out, error);
}
