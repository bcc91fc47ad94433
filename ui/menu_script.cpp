// The menu-script reader: commands of ten integer arguments, conditional blocks, load items
// and lines. Scripts come from the game's files, so every number is checked before it is used
// as an index and the reading never leaves the script's own entry.
#include "ui/menu_script.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "archive/archive.h"
#include "archive/format/index.h"
#include "save/save.h"
#include "script/interpreter.h"
#include "shell/game.h"
#include "text/message.h"

namespace {

// Bounds both MenuItem and ValueItem in Item() and Value(). Their fault texts spell out 0..47, so
// a change here has to reach them too.
constexpr int kItems = 48;
constexpr size_t kMaxName = 255;
constexpr int kArgs = 10;
// Blocks nest; a script that nests deeper than this is damaged, and the reader must not recurse
// without bound.
constexpr int kMaxDepth = 32;
// Twelve full-width dashes in Shift-JIS: the label of a slot without a save.
constexpr char kNoSaveLabel[] =
    "\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c\x81\x7c";
// One row of the label plane, 2160 bytes. LoadItem gives each label 24 such rows.
constexpr int kPlaneRowBytes = 720 * 3;

// One parsed command. Next() clears it before each read, so an argument the script leaves out
// reads as 0, and many commands rely on that.
struct Command {
    std::string name;
    int32_t a[kArgs + 1] = {};  // the last slot takes what follows a tenth ","
};

enum class Got { Command, End };
// What ended a run of commands inside a block. End covers the "$", the end of the text and a
// reader that has been stopped.
enum class Stop { Else, Endif, End };

bool IsIf(const std::string& n) { return n == "IfCounter" || n == "IfFlag" || n == "IfOmake"; }

// Walks the text once, front to back. Run() takes top-level commands from Next() and hands plain
// ones to Apply() and conditional ones to Block(), which runs one branch through Execute() and
// passes over the other with Skip(). All of them share pos_, so each must leave it just past what
// it consumed. Apply() writes straight into the game's tables, so whatever ran before a fault
// stays in effect.
class Reader {
public:
    Reader(Game& g, const uint8_t* text, size_t size, int slot) : g_(g), t_(text), n_(size), slot_(slot) {}

    void Run() {
        Command c;
        while (!stopped_ && Next(c, false) == Got::Command) {
            if (IsIf(c.name)) {
                Block(c, 1);
            } else if (c.name == "else" || c.name == "endif") {
                Fault("\"" + c.name + "\" outside a conditional block");
            } else {
                Apply(c, false);
            }
        }
    }

    std::string fault;

private:
    // Keeps the first fault only, since later ones are often its consequences. The line is where
    // the reader stands now; for a fault raised by Apply() that is the line of the command's
    // closing ";".
    void Fault(const std::string& what) {
        if (fault.empty()) fault = "line " + std::to_string(line_) + ": " + what;
    }

    // Bytes come back as 0..255 and the end as -1, so Shift-JIS bytes above 127 are not mistaken
    // for the end.
    int At() const { return pos_ < n_ ? t_[pos_] : -1; }
    // Needs a byte at pos_: callers test At() for -1 first.
    void Step() {
        if (t_[pos_] == '\n') ++line_;
        ++pos_;
    }

    // The next command: skips text to a "%" (a "$" there ends the script), reads the name up to
    // "(" (or, inside a block, a ";" that comes first), then the arguments up to ";".
    Got Next(Command& c, bool inBlock) {
        c = Command{};
        for (;;) {
            const int ch = At();
            if (ch < 0) {
                Fault("the script ends without \"$\"");
                return Got::End;
            }
            // The "$" is not stepped over, so any further call ends here again. It counts only
            // between commands; inside a name or an argument list it is an ordinary byte.
            if (ch == '$') return Got::End;
            Step();
            if (ch == '%') break;
        }
        const size_t nameLine = line_;
        bool longName = false;
        for (;;) {
            const int ch = At();
            if (ch < 0) {
                Fault("command \"%" + c.name.substr(0, 40) + "\" cut short");
                return Got::End;
            }
            Step();
            if (ch == '(') break;
            // Lets "%else;" and "%endif;" stand without parentheses inside a block. At the top
            // level the ";" joins the name instead, so "%else;" followed by "%SetSkip(" reads as
            // one long name.
            if (inBlock && ch == ';') return Got::Command;
            // Bytes past the limit are dropped but still consumed, so the reader finds the "(" and
            // stays in step.
            if (c.name.size() < kMaxName) c.name += char(ch);
            else longName = true;
        }
        if (longName) {
            Fault("a command name longer than 255 bytes");
            // A shortened name could match no keyword honestly, so it is emptied; the arguments
            // are still read and the command then does nothing.
            c.name.clear();
        } else if (!inBlock && c.name.find('%') != std::string::npos) {
            // The name ran on into the next command, which is lost with it.
            const size_t here = line_;
            // Borrowed for this one report, so that the fault names the line where the lost
            // command began and not the one where its "(" turned up.
            line_ = nameLine;
            Fault("command \"" + c.name.substr(0, c.name.find_first_of(";\r\n%")) +
                  "\" has no \"(\" before the next command");
            line_ = here;
        }
        int i = 0;
        bool tooMany = false, tooBig = false;
        for (;;) {
            const int ch = At();
            if (ch < 0) {
                Fault("command \"" + c.name.substr(0, 40) + "\" cut short in its arguments");
                return Got::End;
            }
            Step();
            if (ch == ';') break;
            if (ch >= '0' && ch <= '9') {
                // Only digits count; spaces, signs and letters are passed over, so "-5" gives 5
                // and "1 2" gives 12, and no argument is ever negative. The sum is made in 64 bits
                // and then clamped: "3000000000" becomes 2147483647, and more digits leave it
                // there.
                const int64_t v = int64_t(c.a[i]) * 10 + (ch - '0');
                if (v > std::numeric_limits<int32_t>::max()) tooBig = true;
                c.a[i] = int32_t(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()));
            } else if (ch == ',') {
                if (i < kArgs - 1) ++i;
                else {
                    // With i at 9 the tenth argument is full. Later numbers all land in the spare
                    // slot, cleared at each comma, so the first ten stay intact and the command is
                    // still carried out with them.
                    tooMany = true;
                    i = kArgs;
                    c.a[kArgs] = 0;
                }
            }
        }
        if (tooMany) Fault("\"" + c.name + "\" has more than ten arguments");
        if (tooBig) Fault("\"" + c.name + "\": a number above 2147483647");
        return Got::Command;
    }

    // Decides which branch runs. A bad index or an unknown comparison code gives false, which
    // selects the "else" branch. For IfCounter the arguments are index, value and code: with
    // counter 5 holding 3, (5,4,0) asks 3 < 4 and is true.
    bool Condition(const Command& c) {
        const std::string& k = c.name;
        if (k == "IfCounter") {
            const int32_t* counter = Var(g_.script.Counters, c.a[0], "counter");
            if (!counter) return false;
            const int32_t v = *counter;
            if (c.a[2] == 0) return v < c.a[1];
            if (c.a[2] == 1) return v == c.a[1];
            if (c.a[2] == 2) return v > c.a[1];
            return false;
        }
        const bool flag = k == "IfFlag";
        const int32_t* v = flag ? Var(g_.script.Flags, c.a[0], "flag") : Var(g_.script.OmakeFlags, c.a[0], "extras flag");
        if (!v) return false;
        // The code is inverted from what one might expect: 0 asks for a flag of 1, and 1 asks for
        // a flag of 0. A flag holding another value satisfies neither.
        if (c.a[1] == 0) return *v == 1;
        if (c.a[1] == 1) return *v == 0;
        return false;
    }

    template <size_t N>
    const int32_t* Var(const uint8_t (&table)[N], int32_t index, const char* what) {
        if (index < 0 || size_t(index) >= N) {
            Fault(std::string(what) + " " + std::to_string(index) + " outside 0.." + std::to_string(N - 1));
            return nullptr;
        }
        // The byte is widened into a member so that null can stand for a bad index. The pointer
        // holds this value only until the next Var() call.
        var_ = table[index];
        return &var_;
    }

    // A conditional block: the branch the condition picks runs, the other is skipped.
    void Block(const Command& ifc, int depth) {
        if (depth > kMaxDepth) {
            Fault("conditional blocks nested deeper than " + std::to_string(kMaxDepth));
            // Reading cannot resume inside a block that was never entered, so every loop up the
            // call chain is made to end. Run() starts at depth 1, so 32 levels are accepted and
            // the 33rd stops the script.
            stopped_ = true;
            return;
        }
        const std::string kind = ifc.name;
        // Both paths end just past this block's "endif": run to "else" then skip, or skip to
        // "else" then run.
        if (Condition(ifc)) {
            const Stop s = Execute(depth, true);
            if (s == Stop::End) return Unclosed(kind);
            // The "endif" is already consumed, so this is reported and reading goes on after the
            // block. Its commands have run by now; on the false path below they were all skipped.
            if (s == Stop::Endif) return Fault("\"" + kind + "\" block without \"else\"");
            if (Skip(false) == Stop::End) Unclosed(kind);
        } else {
            const Stop s = Skip(true);
            if (s == Stop::End) return Unclosed(kind);
            if (s == Stop::Endif) return Fault("\"" + kind + "\" block without \"else\"");
            if (Execute(depth, false) == Stop::End) Unclosed(kind);
        }
    }

    void Unclosed(const std::string& kind) {
        // Every enclosing block comes through here as the calls unwind. Only the innermost
        // reports, because it sets stopped_ for the others.
        if (!stopped_) Fault("\"" + kind + "\" block not closed by \"endif\"");
        stopped_ = true;
    }

    // Runs commands up to the "else" (when `toElse`) or the "endif" of this block.
    Stop Execute(int depth, bool toElse) {
        Command c;
        while (!stopped_ && Next(c, true) == Got::Command) {
            if (IsIf(c.name)) {
                Block(c, depth + 1);
            } else if (c.name == "else") {
                if (toElse) return Stop::Else;
                // Not fatal: the commands after it run as part of the same branch until "endif".
                Fault("a second \"else\" in one block");
            } else if (c.name == "endif") {
                return Stop::Endif;
            } else {
                Apply(c, true);
            }
        }
        return Stop::End;
    }

    // Reads commands without acting on them, up to this block's "else" (when `toElse`) or its
    // "endif"; nested blocks are passed over whole.
    Stop Skip(bool toElse) {
        Command c;
        // Counts open inner blocks instead of recursing, so kMaxDepth does not apply here. An
        // inner "else" is ignored while the count is above 0, and an inner "endif" lowers it.
        // Inner conditions are not evaluated, so a bad index in them raises no fault.
        int nested = 0;
        while (!stopped_ && Next(c, true) == Got::Command) {
            if (IsIf(c.name)) {
                ++nested;
            } else if (c.name == "else") {
                if (nested == 0 && toElse) return Stop::Else;
            } else if (c.name == "endif") {
                if (nested == 0) return Stop::Endif;
                --nested;
            }
        }
        return Stop::End;
    }

    // Null means the fault is already recorded; callers then drop the whole command without
    // touching any record.
    MenuItemRecord* Item(int32_t n, const std::string& k) {
        if (n < 0 || n >= kItems) {
            Fault("\"" + k + "\": item " + std::to_string(n) + " outside 0..47");
            return nullptr;
        }
        return &g_.ui.MenuItem[n];
    }
    ValueItemRecord* Value(int32_t n, const std::string& k) {
        if (n < 0 || n >= kItems) {
            Fault("\"" + k + "\": value item " + std::to_string(n) + " outside 0..47");
            return nullptr;
        }
        return &g_.ui.ValueItem[n];
    }
    // The slot comes from the caller of the script and the frame from the script itself; both are
    // checked here, at the point of use.
    AnimationFrame* Frame(int slot, int32_t frame, const std::string& k) {
        if (slot < 0 || slot >= kAnimationSlots) {
            Fault("\"" + k + "\": animation slot " + std::to_string(slot) + " outside 0..4");
            return nullptr;
        }
        if (frame < 0 || frame >= kAnimationFrames) {
            Fault("\"" + k + "\": frame " + std::to_string(frame) + " outside 0..31");
            return nullptr;
        }
        return &g_.render.animation.AnimationSlot[slot].frames[frame];
    }

    static void Rect(MenuItemRecord& m, int32_t x, int32_t y, int32_t w, int32_t h) {
        m.x = x;
        m.y = y;
        m.width = w;
        m.height = h;
    }

    // Carries out one command by exact name. The same keyword can act differently in a block:
    // SetLoadMenu takes a fourth argument, SetValue ignores source 3, and SetFrame and SetFile
    // write to animation slot 0.
    void Apply(const Command& c, bool inBlock) {
        const std::string& k = c.name;
        const int32_t* a = c.a;
        if (k == "SetMenu" || k == "SetMenu_Flg" || k == "SetMenu_Cnt" || k == "SetExtraMenu") {
            MenuItemRecord* m = Item(a[7], k);
            if (!m) return;
            Rect(*m, a[0], a[1], a[2], a[3]);
            m->hlX = a[4];
            m->hlY = a[5];
            m->target = a[6];
            m->state = 1;
            if (k == "SetMenu_Flg") {
                m->varIndex = a[8];
                if (a[8] >= int32_t(sizeof g_.script.Flags)) Fault("\"SetMenu_Flg\": flag " + std::to_string(a[8]) + " outside 0..99");
            } else if (k == "SetMenu_Cnt") {
                m->varIndex = a[8];
                m->param = a[9];
                if (a[8] >= int32_t(sizeof g_.script.Counters)) Fault("\"SetMenu_Cnt\": counter " + std::to_string(a[8]) + " outside 0..99");
            } else if (k == "SetExtraMenu") {
                m->param = a[8];
                // Replaces the state 1 given above to the whole SetMenu family.
                m->state = 2;
                if (a[8] >= int32_t(sizeof g_.script.OmakeFlags)) Fault("\"SetExtraMenu\": extras flag " + std::to_string(a[8]) + " outside 0..511");
            }
        } else if (k == "SetPageButton") {
            MenuItemRecord* m = Item(a[7], k);
            if (!m) return;
            Rect(*m, a[0], a[1], a[2], a[3]);
            m->srcX = a[4];
            m->srcY = a[5];
            m->target = a[6];
            m->state = 2;
        } else if (k == "SetLoadMenu") {
            // In a block slot and item are separate: (10,20,3,5) puts save slot 3 into item 5. At
            // the top level the third argument serves as both, so (10,20,3) puts slot 3 into item
            // 3.
            if (inBlock) LoadItem(a[0], a[1], a[2], a[3], false);
            else LoadItem(a[0], a[1], a[2], a[2], true);
        } else if (k == "SetRbutton") {
            // The item is fixed, so a command that names item 31 itself writes to this same
            // record, and the later one wins.
            g_.ui.MenuItem[31].state = 1;
            g_.ui.MenuItem[31].target = a[0];
        } else if (k == "SetValue") {
            ValueItemRecord* v = Value(a[8], k);
            if (!v) return;
            // Stays 0 for an unknown source or a bad index; the item is built all the same and
            // shows 0.
            int32_t value = 0;
            const int32_t source = a[6], index = a[7];
            const int32_t* var = nullptr;
            if (source == 0) var = Var(g_.script.OmakeFlags, index, "extras flag");
            else if (source == 1) var = Var(g_.script.Flags, index, "flag");
            else if (source == 2) var = Var(g_.script.Counters, index, "counter");
            if (var) value = *var;
            if (source == 3 && !inBlock) {
                if (index < 0 || index >= int32_t(std::size(g_.script.LongCounters)))
                    Fault("long counter " + std::to_string(index) + " outside 0..9");
                else value = g_.script.LongCounters[index];
            }
            SetValueRect(*v, a);
            v->value = v->initialValue = value;
            v->state = 2;
            // SetValue and SetObject set the menu layer's flags; the commands that fill MenuItem
            // leave them as they are.
            g_.render.Layers[LayerMenu].flags = 1;
        } else if (k == "SetObject") {
            ValueItemRecord* v = Value(a[6], k);
            if (!v) return;
            SetValueRect(*v, a);
            v->state = 1;
            g_.render.Layers[LayerMenu].flags = 1;
        } else if (k == "SetMovieModeMenu" || k == "SetSymtemMenu") {
            MenuItemRecord* m = Item(a[6], k);
            if (!m) return;
            Rect(*m, a[0], a[1], a[4], a[5]);
            m->hlX = a[2];
            m->hlY = a[3];
            if (k == "SetMovieModeMenu") {
                m->target = a[7];
                m->state = 1;
            } else {
                // This form takes no target, so the record keeps whatever target it had.
                m->state = 256;
            }
        } else if (k == "SetMovieModeAutoMatic") {
            MenuItemRecord* m = Item(a[9], k);
            if (!m) return;
            Rect(*m, a[1], a[2], a[3], a[4]);
            m->hlX = a[5];
            m->hlY = a[6];
            m->srcX = a[7];
            m->srcY = a[8];
            // Gives 2 for 0, 4 for 1 and 8 for 3. Unsigned arithmetic lets the largest argument,
            // 2147483647, wrap to 0 where a signed product would overflow.
            m->state = int32_t(uint32_t(a[0]) * 2u + 2u);
        } else if (k == "SetFrame") {
            AnimationFrame* f = Frame(inBlock ? 0 : slot_, a[7], k);
            if (!f) return;
            f->u1 = a[4];
            f->u2 = a[5];
            f->u3 = a[0];
            f->u4 = a[1];
            f->u5 = a[2];
            f->u6 = a[3];
            f->duration = a[6];
        } else if (k == "SetFile") {
            AnimationFrame* f = Frame(inBlock ? 0 : slot_, a[2], k);
            if (!f) return;
            // SetFrame writes the duration as well, so for one frame the later of the two commands
            // decides it.
            f->duration = a[1];
            f->picture = a[0];
        } else if (k == "SetSkip") {
            SkipCommands(g_, a[0]);
        } else if (k == "LineSprite" || k == "LineSpriteEx") {
            Line(a, k == "LineSpriteEx");
        }
        // "Anime_SetFrame" and names that are no keyword do nothing.
    }

    static void SetValueRect(ValueItemRecord& v, const int32_t* a) {
        v.x = a[0];
        v.y = a[1];
        v.width = a[2];
        v.height = a[3];
        v.srcX = a[4];
        v.srcY = a[5];
    }

    // A load item: the slot's title (or dashes) laid out as one label line of MaskBuffer.
    void LoadItem(int32_t x, int32_t y, int32_t slot, int32_t item, bool withDate) {
        MenuItemRecord* m = Item(item, "SetLoadMenu");
        if (!m) return;
        RenderState& r = g_.render;
        // At most the first 384 bytes are set; a shorter table is filled whole and not overrun.
        std::fill_n(r.TextColour.begin(), std::min<size_t>(r.TextColour.size(), 128 * 3), uint8_t(255));
        char title[31] = {};
        bool saved = false;
        // Such a slot is treated as unsaved: the item is still built, with dashes for its label
        // and param 0.
        if (slot > 9999) Fault("\"SetLoadMenu\": slot " + std::to_string(slot) + " has no file name");
        else saved = Save_ReadSlotTitle(g_, slot, title, withDate);
        // Guarantees an end for the text whatever was read, leaving at most 30 bytes of title.
        title[30] = 0;
        // Each item owns 24 rows of 2160 bytes, 51840 in all, so item 3 starts at byte 155520. The
        // whole text plane must fit behind that start, or no label is drawn while the item itself
        // is still set up.
        const size_t start = size_t(item) * 24 * kPlaneRowBytes;
        if (start + kTextPlaneBytes <= r.MaskBuffer.size())
            LayoutText(g_, saved ? static_cast<const char*>(title) : kNoSaveLabel, r.MaskBuffer.data() + start);
        else
            Fault("\"SetLoadMenu\": item " + std::to_string(item) + " has no room for its label");
        Rect(*m, x, y, 240, 20);
        m->hlX = 400;
        m->hlY = 0;
        m->target = slot;
        m->state = 1;
        m->param = saved ? 1 : 0;
    }

    // Bresenham from (x0, y0) to (x1, y1), y from the top; the dotted form sets every fifth step.
    void Line(const int32_t* a, bool dotted) {
        const int64_t x0 = a[0], y0 = a[1], x1 = a[2], y1 = a[3];
        // A line may start or end off the picture, but not so far that drawing it would take long.
        auto near = [](int64_t v, int64_t span) { return v >= -span && v < 2 * span; };
        // For a span of 100 this accepts -100 to 199, which bounds the loop below to under three
        // spans.
        if (!near(x0, kScreenW) || !near(x1, kScreenW) || !near(y0, kScreenH) || !near(y1, kScreenH)) {
            Fault("a line reaching far outside the picture");
            return;
        }
        // Arguments are never negative, so only the upper end needs clamping before the cut to a
        // byte.
        const uint8_t red = uint8_t(std::min(a[4], 255)), green = uint8_t(std::min(a[5], 255)),
                      blue = uint8_t(std::min(a[6], 255));
        std::vector<uint8_t>& bg = g_.render.BackgroundBuffer;
        if (bg.size() < size_t(kFrameBytes)) return;
        // The caller already holds this lock; it is recursive, so taking it again on the same
        // thread does not block.
        std::lock_guard<std::recursive_mutex> lock(g_.StateLock);
        auto plot = [&](int64_t x, int64_t y) {
            // Points off the picture are dropped one by one while the stepping goes on, so the
            // visible part keeps its exact slope and dot rhythm.
            if (x < 0 || x >= kScreenW || y < 0 || y >= kScreenH) return;
            uint8_t* p = bg.data() + PixelOffset(int(x), int(y));
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        };
        const int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
        const int64_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
        const bool wide = dx >= dy;
        const int64_t steps = wide ? dx : dy;
        const int64_t major = steps, minor = wide ? dy : dx;
        // d says when to step along the shorter axis. From (0,0) to (5,2) it starts at 2*2-5 = -1,
        // and the points are (0,0), (1,0), (2,1), (3,1), (4,2), (5,2).
        int64_t x = x0, y = y0, d = 2 * minor - major;
        // Both ends are included, so a line of zero length sets one pixel. Dotted over 12 steps, a
        // wide line sets 0, 5, 10 and 12, a steep one 0, 5 and 10.
        for (int64_t i = 0; i <= steps; ++i) {
            // A wide dotted line always gets its end point; a steep one only on the beat.
            if (!dotted || i % 5 == 0 || (wide && i == steps)) plot(x, y);
            if (d > 0) {
                (wide ? y : x) += wide ? sy : sx;
                d -= 2 * major;
            }
            d += 2 * minor;
            (wide ? x : y) += wide ? sx : sy;
        }
    }

    Game& g_;
    // Borrowed: the buffer has to outlive the reader.
    const uint8_t* t_;
    size_t n_;
    size_t pos_ = 0;
    size_t line_ = 1;
    int slot_;
    // Once set it is not cleared, and it ends the loops in Run(), Execute() and Skip().
    bool stopped_ = false;
    int32_t var_ = 0;
};

}  // namespace

std::string ApplyMenuScript(Game& g, const uint8_t* text, size_t size, int animationSlot) {
    Reader r(g, text, size, animationSlot);
    r.Run();
    return r.fault;
}

// Reads the archive, looks the script up by its zero-based position in the index and applies it. A
// bad index or a missing entry is only reported, and the call still returns true.
bool BuildMenu(Game& g, int script, int animationSlot) {
    std::vector<uint8_t> data;
    if (!ReadMenuScriptArchive(g, data)) return false;
    std::string fault;
    const odn::IndexListing index = odn::ReadIndex(odn::MemorySource(data), odn::IndexKind::Relative);
    if (!index.ok()) {
        fault = std::string("data06.odn: ") + odn::IndexFaultText(index.fault);
    } else if (script < 0 || size_t(script) >= index.entries.size()) {
        fault = "no such entry (data06.odn has " + std::to_string(index.entries.size()) + ")";
    } else {
        const odn::EntryLocation& e = index.entries[size_t(script)];
        // The render thread reads the tables, the mask and the background while this fills them.
        std::lock_guard<std::recursive_mutex> lock(g.StateLock);
        fault = ApplyMenuScript(g, data.data() + e.offset, size_t(e.length), animationSlot);
    }
    // Printed after the lock is released, so a slow stderr does not hold up the render thread.
    if (!fault.empty()) std::fprintf(stderr, "advplayer: menu script %d: %s\n", script, fault.c_str());
    return true;
}
