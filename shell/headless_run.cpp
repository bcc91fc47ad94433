/*
 * Plays the game without a visible window. A text script is parsed into actions sorted by frame; a
 * loop then feeds each frame's actions into the platform's input fields and the window event
 * handler, ticks the game, renders once and moves the clock on. A dialog opened by an action pulls
 * its own lines from the same script through a callback, so the loop and the callback share one
 * cursor into the list. That cursor only moves forward, which is why the actions must be sorted
 * before the run starts. Boxes and refused dialog lines are told on stderr, while the state of
 * each frame goes to the optional trace.
 */
#include "shell/headless_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <cstdio>
#include <memory>
#include <ostream>
#include <sstream>

#include "archive/format/png_io.h"
#include "platform/headless/headless.h"
#include "platform/picture_fit.h"
#include "render/render.h"
#include "shell/frame.h"
#include "shell/game.h"
#include "shell/instance_lock.h"
#include "shell/startup.h"
#include "shell/window_proc.h"
#include "ui/input.h"

namespace {

// Clock step of one frame in milliseconds, about 30 frames a second. A frame that has already used
// more time is not cut back to it.
constexpr uint32_t kFrameMs = 33;

std::string Lower(std::string s) {
    // tolower takes only unsigned char values and EOF, so a byte that is negative as a plain char
    // has to be converted first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Accepts a decimal number only when strtol uses up the whole text and the value lies in lo..hi:
// "12x" stops at the x and fails. errno is cleared first because strtol sets it on overflow but
// does not reset it on success. On failure `out` keeps its old value.
bool ParseInt(const std::string& s, long lo, long hi, int& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// Sounds reach the trace through SoundState::OnSoundStarted once the sound subsystem has it;
// until then a run simply has no sound lines.
template <class S>
void HookSoundTrace(S& sound, std::ostream* trace) {
    // The test depends on S, so for a sound state without this member the branch is dropped at
    // compile time instead of failing to build.
    if constexpr (requires { sound.OnSoundStarted = [](int, int, int) {}; }) {
        // The handler keeps the bare pointer, so the stream must live as long as sounds can start.
        if (trace)
            sound.OnSoundStarted = [trace](int kind, int entry, int volume) {
                *trace << "sound kind=" << kind << " entry=" << entry << " volume=" << volume << '\n';
            };
    }
}

// A position on a window of that scale to the picture pixel under it, by the window's own mapping.
InputAction Scaled(const InputAction& in, int scale) {
    InputAction a = in;
    // At scale 1 the mapping is skipped altogether, so positions outside the picture, negative
    // ones included, arrive unchanged.
    if (scale <= 1 || (a.kind != InputAction::Click && a.kind != InputAction::Move)) return a;
    const PictureRect r = FitPicture(0, 0, kScreenW * scale, kScreenH * scale);
    // The half aims at the centre of the window pixel rather than its corner: at scale 2,
    // positions 10 and 11 are passed on as 10.5 and 11.5.
    MapToPicture(r, a.x + 0.5, a.y + 0.5, a.x, a.y);
    return a;
}

// Carries out one script action. Pointer, button and key states are written to the platform's
// input fields, where the coming tick can poll them, and the matching window event is sent after
// the state is set, so its handler already sees the new state.
void Apply(Game& g, HeadlessPlatform& hp, const InputAction& scripted, int scale) {
    const InputAction a = Scaled(scripted, scale);
    switch (a.kind) {
        case InputAction::Move:
            hp.input.pointerX = a.x;
            hp.input.pointerY = a.y;
            break;
        case InputAction::Click:
            hp.input.pointerX = a.x;
            hp.input.pointerY = a.y;
            // As on the window, a click on the menu band, the border or beside the picture only
            // moves the pointer there.
            if (a.x < 0 || a.y < 0 || a.x >= kScreenW || a.y >= kScreenH) break;
            // The click goes where the pointer was last sampled, as on the window; a scripted
            // click means this very point.
            g.ui.PointerX = a.x;
            g.ui.PointerY = a.y;
            hp.input.left = true;
            HandleWindowEvent(g, {WindowEvent::LeftDown, 0});
            break;
        case InputAction::RightClick:
            hp.input.right = true;
            HandleWindowEvent(g, {WindowEvent::RightDown, 0});
            break;
        case InputAction::KeyPress:
            // A key stays held over the following frames until a line releases it. Only the
            // release is also sent as an event.
            hp.input.keys[static_cast<int>(a.key)] = a.down;
            if (!a.down) HandleWindowEvent(g, {WindowEvent::KeyUp, 0});
            break;
        case InputAction::Wheel:
            // `down` carries the direction here: "wheel up" sets it and gives +120, "wheel down"
            // gives -120.
            HandleWindowEvent(g, {WindowEvent::Wheel, a.down ? 120 : -120});
            break;
        case InputAction::Answer:
            hp.boxes.QueueAnswer(a.answer);
            break;
        case InputAction::Menu:
            RunCommand(g, a.command);
            break;
        case InputAction::Pad:
            // Set before Button is called, so that window events posted for this very button
            // already arrive here.
            hp.input.pad.post = [&](const WindowEvent& e) {
                if (e.type == WindowEvent::LeftDown) {
                    // A clicks where the pointer is, as a mouse button would there.
                    const int x = hp.input.pointerX, y = hp.input.pointerY;
                    // Beside the picture the press is dropped before any event is sent, by the
                    // same bounds as a scripted click.
                    if (x < 0 || y < 0 || x >= kScreenW || y >= kScreenH) return;
                    g.ui.PointerX = x;
                    g.ui.PointerY = y;
                    hp.input.left = true;
                } else if (e.type == WindowEvent::RightDown) {
                    hp.input.right = true;
                }
                HandleWindowEvent(g, e);
            };
            hp.input.pad.Button(a.pad, a.down);
            break;
        case InputAction::DialogLine:
            // Lines a dialog takes are consumed while it is open; one left over had no dialog.
            std::fprintf(stderr, "advplayer: frame %d: input line %d: no dialog is open\n", a.frame, a.line);
            break;
    }
}

// Declared ahead for the frame loop; the definition is in the second unnamed namespace below,
// which is the same namespace within one source file.
void DumpPicture(HeadlessPlatform& hp, const std::string& dir, int frame);

}  // namespace

// The name is lowered before the comparison, so entries of the table must be lower case. Two
// spellings may share a key, as "esc" and "escape" do. An unknown name leaves `key` as it was.
bool KeyFromName(const std::string& name, Key& key) {
    static const struct { const char* name; Key key; } kNames[] = {
        {"return", Key::Return}, {"enter", Key::Return}, {"control", Key::Control}, {"ctrl", Key::Control},
        {"escape", Key::Escape}, {"esc", Key::Escape}, {"f1", Key::F1}, {"space", Key::Space},
        {"pageup", Key::PageUp}, {"pagedown", Key::PageDown}, {"backspace", Key::Backspace},
        {"up", Key::Up}, {"down", Key::Down}, {"left", Key::Left}, {"right", Key::Right},
        {"w", Key::W}, {"e", Key::E}, {"alt", Key::Alt}, {"s", Key::S}, {"x", Key::X},
    };
    const std::string l = Lower(name);
    for (const auto& k : kNames) {
        if (l == k.name) {
            key = k.key;
            return true;
        }
    }
    return false;
}

// Splits each line at white space and stops at the first bad one. `out` then still holds the
// actions accepted before it, not yet sorted, so it is usable only when the result is true.
bool ParseInputScript(const std::string& text, std::vector<InputAction>& out, std::string& error) {
    out.clear();
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why + ": \"" + raw + "\"";
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        // getline leaves the CR of a CR LF ending in place. The word split would skip it as white
        // space, but it would show up in the quoted error text.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty() || w[0][0] == '#') continue;

        InputAction a;
        a.line = lineNo;
        // Frames of a run count from 1, so an action for frame 0 could not be reached. The upper
        // bound of 1 << 30 fits an int.
        if (!ParseInt(w[0], 1, 1L << 30, a.frame)) return fail("the frame must be a number from 1");
        if (w.size() < 2) return fail("missing action");
        const std::string verb = Lower(w[1]);
        // The count includes the frame and the verb: "10 click 5 6" has four words. Testing for
        // equality also refuses surplus words at the end.
        auto want = [&](size_t n) { return w.size() == n; };
        if (verb == "click" || verb == "move") {
            if (!want(4)) return fail("expected \"" + verb + " X Y\"");
            if (!ParseInt(w[2], -100000, 100000, a.x) || !ParseInt(w[3], -100000, 100000, a.y))
                return fail("X and Y must be numbers");
            a.kind = verb == "click" ? InputAction::Click : InputAction::Move;
        } else if (verb == "rclick") {
            if (!want(2)) return fail("expected \"rclick\"");
            a.kind = InputAction::RightClick;
        } else if (verb == "key") {
            if (!want(4)) return fail("expected \"key NAME down|up\"");
            if (!KeyFromName(w[2], a.key)) return fail("unknown key \"" + w[2] + "\"");
            const std::string d = Lower(w[3]);
            if (d != "down" && d != "up") return fail("expected down or up");
            a.kind = InputAction::KeyPress;
            a.down = d == "down";
        } else if (verb == "wheel") {
            if (!want(3)) return fail("expected \"wheel up|down\"");
            const std::string d = Lower(w[2]);
            if (d != "up" && d != "down") return fail("expected up or down");
            a.kind = InputAction::Wheel;
            a.down = d == "up";
        } else if (verb == "answer") {
            if (!want(3)) return fail("expected \"answer yes|no|ok|cancel\"");
            const std::string d = Lower(w[2]);
            if (d == "yes") a.answer = AnswerYes;
            else if (d == "no") a.answer = AnswerNo;
            else if (d == "ok") a.answer = AnswerOk;
            else if (d == "cancel") a.answer = AnswerCancel;
            else return fail("expected yes, no, ok or cancel");
            a.kind = InputAction::Answer;
        } else if (verb == "pad") {
            if (!want(4) || !PadButtonFromName(w[2], a.pad)) return fail("expected \"pad BUTTON down|up\" (a, b, x, y, back, start, lb, rb, up, down, left, right, rt)");
            const std::string state = Lower(w[3]);
            if (state != "down" && state != "up") return fail("expected \"pad BUTTON down|up\"");
            a.down = state == "down";
            a.kind = InputAction::Pad;
        } else if (verb == "menu") {
            if (!want(3) || !ParseInt(w[2], 1, 65535, a.command)) return fail("expected \"menu ID\"");
            a.kind = InputAction::Menu;
        } else if (verb == "dialog") {
            // A bare "dialog" gives an empty word here, which matches no form and ends in the last
            // branch with the list of accepted ones.
            const std::string d = w.size() >= 3 ? Lower(w[2]) : "";
            a.kind = InputAction::DialogLine;
            if (d == "click") {
                if (!want(4) || !ParseInt(w[3], 0, 65535, a.dialog.control)) return fail("expected \"dialog click ID\"");
                a.dialog.kind = DialogAction::Click;
            } else if (d == "select" || d == "double") {
                // The word count is tested first, so w[3] and w[4] are read only when they exist.
                if (!want(5) || !ParseInt(w[3], 0, 65535, a.dialog.control) || !ParseInt(w[4], 0, 65535, a.dialog.value))
                    return fail("expected \"dialog " + d + " ID INDEX\"");
                a.dialog.kind = d == "select" ? DialogAction::Select : DialogAction::Double;
            } else if (d == "slider") {
                // A slider value may be negative, unlike the index of a list entry.
                if (!want(5) || !ParseInt(w[3], 0, 65535, a.dialog.control) ||
                    !ParseInt(w[4], -100000, 100000, a.dialog.value))
                    return fail("expected \"dialog slider ID VALUE\"");
                a.dialog.kind = DialogAction::Slider;
            } else {
                return fail("expected \"dialog click|select|double|slider ...\"");
            }
        } else {
            return fail("unknown action \"" + w[1] + "\"");
        }
        out.push_back(a);
    }
    // Lines may come in any order; a frame's actions keep their order in the file.
    std::stable_sort(out.begin(), out.end(), [](const InputAction& a, const InputAction& b) { return a.frame < b.frame; });
    return true;
}

// When the start fails, its exit code is returned at once and FinishRun is not called; otherwise
// the result is the game's own exit code from FinishRun.
int RunHeadless(HeadlessPlatform& hp, const HeadlessOptions& o, std::ostream* trace) {
    auto game = std::make_unique<Game>(hp.platform);
    Game& g = *game;
    HookSoundTrace(g.sound, trace);
    if (o.textHookStdout)
        ConfigureTextHook(g, [](const std::string& line) {
            // Text and newline go out in one call and are flushed at once, so a program reading
            // from a pipe gets each line as it appears.
            std::fputs((line + "\n").c_str(), stdout);
            std::fflush(stdout);
        });

    StartOptions so;
    so.headless = true;
    so.seedGiven = true;  // repeatable unless asked otherwise
    // Without a seed option this is 0. As it counts as given, StartUp does not fall back to the
    // time of day.
    so.seed = o.seedGiven ? o.seed : 0;
    // Has to be set before StartUp, which puts a value of 0 or 1 over the stored screen mode and
    // ignores -1.
    g.shell.FullScreenOverride = static_cast<int8_t>(o.fullScreenOverride);
    hp.window.SetWindowScale(o.scale);
    so.saveDir = o.saveDir;
    // Nobody sees the boxes of a headless run, so each is told on stderr with the answer it took:
    // a missing archive must not end a run without a word.
    size_t boxesTold = 0;
    auto tellBoxes = [&](int64_t frame) {
        // Counted from the first box ever shown, as the oldest records may have been dropped.
        for (boxesTold = std::max(boxesTold, hp.boxes.dropped); boxesTold < hp.boxes.dropped + hp.boxes.shown.size();
             ++boxesTold) {
            // boxesTold numbers the boxes from the first ever shown, while the list holds only
            // those not dropped. With 3 dropped, 5 kept and 6 told, the bound is 8, and the boxes
            // numbered 6 and 7 are read from positions 3 and 4.
            const ShownBox& b = hp.boxes.shown[boxesTold - hp.boxes.dropped];
            const char* answer = b.answer == AnswerYes ? "yes" : b.answer == AnswerNo ? "no"
                               : b.answer == AnswerOk ? "ok" : "cancel";
            std::fprintf(stderr, "advplayer: frame %lld: box \"%s\": %s (answered %s)\n",
                         static_cast<long long>(frame), b.caption.c_str(), b.text.c_str(), answer);
        }
    };
    // Stays without a lock: a headless StartUp only probes for another copy and does not touch
    // this argument.
    InstanceLock unused;
    int exitCode = 0;
    const bool started = StartUp(g, so, unused, exitCode);
    // Comes before the failure return, so a box that explains why the start failed is still told,
    // under frame 0.
    tellBoxes(0);
    if (!started) return exitCode;

    size_t next = 0;
    int64_t lastFrame = 0;
    int64_t currentFrame = 0;
    // A dialog opened by a line takes the dialog and answer lines that follow it in the same
    // frame; answers go to the boxes ahead of the action that will show them.
    auto queueAnswers = [&] {
        while (next < o.input.size() && o.input[next].frame == currentFrame &&
               o.input[next].kind == InputAction::Answer)
            hp.boxes.QueueAnswer(o.input[next++].answer);
    };
    // The loop moves `next` past an action before applying it, so a dialog opened by that action
    // starts reading at the following line. For "10 menu 5", "10 dialog click 1", "10 answer yes",
    // the menu line opens the dialog, this call hands out the click and queues the yes. The
    // callback uses locals of this run, so dialogs may call it only until RunHeadless returns.
    hp.dialogs.source = [&](DialogAction& out) {
        queueAnswers();
        if (next >= o.input.size() || o.input[next].frame != currentFrame ||
            o.input[next].kind != InputAction::DialogLine)
            return false;
        out = o.input[next++].dialog;
        queueAnswers();
        return true;
    };
    hp.dialogs.onLog = [&](const std::string& line) {
        // rfind from position 0 is a prefix test; the 8 skipped below are the length of "refused
        // ". Such lines reach stderr even when there is no trace.
        if (line.rfind("refused ", 0) == 0) {
            std::fprintf(stderr, "advplayer: frame %lld: dialog %s\n", static_cast<long long>(currentFrame),
                         line.c_str() + 8);
        } else if (trace) {
            *trace << "dialog " << line << '\n';
        }
        // Boxes inside the dialog are told in their order.
        tellBoxes(currentFrame);
    };
    // A negative frame count runs until the game asks to quit.
    for (int64_t frame = 1; o.frames < 0 || frame <= o.frames; ++frame) {
        currentFrame = frame;
        lastFrame = frame;
        // Read before the input is applied, so time that passes on the clock during input, tick or
        // rendering counts towards the frame's 33 ms.
        const uint32_t frameStart = hp.clock.NowMs();
        while (next < o.input.size() && o.input[next].frame < frame) ++next;
        while (next < o.input.size() && o.input[next].frame == frame) Apply(g, hp, o.input[next++], o.scale);
        for (WindowEvent e; hp.window.PollEvent(e);) HandleWindowEvent(g, e);
        // A quit caused by input ends the run before the tick, and this frame leaves no trace
        // line. A quit during the tick is caught at the end of the loop, after the frame has been
        // traced and dumped.
        if (g.QuitRequested) break;

        if (TickAllowed(g)) FrameTick(g);
        // A mouse press lasts for one tick only, unlike a key, which waits for its "up" line.
        hp.input.left = false;
        hp.input.right = false;
        RenderOnce(g);
        // The difference is taken in 32 bits and read as signed, so the test survives a wrap of
        // the counter. From a start of 0xFFFFFFF0 the target is 0x11; a clock at 0xFFFFFFF8 gives
        // -25, so it is moved on to the target. A clock already at or past the target is left
        // alone.
        if (static_cast<int32_t>(hp.clock.NowMs() - (frameStart + kFrameMs)) < 0) hp.clock.Set(frameStart + kFrameMs);

        if (trace) {
            *trace << "frame=" << frame << " mode=" << g.GameMode << " run=" << int(g.script.ScriptRun)
                   << " block=" << g.script.CurrentBlock << " counter=" << g.script.CommandCounter
                   << " effect=" << g.render.ActiveEffect << '\n';
        }
        if (!o.dumpDir.empty() && std::find(o.dumpAt.begin(), o.dumpAt.end(), frame) != o.dumpAt.end())
            DumpPicture(hp, o.dumpDir, static_cast<int>(frame));
        tellBoxes(frame);
        if (g.QuitRequested) break;
    }
    if (trace) trace->flush();
    const int code = FinishRun(g);
    // Boxes shown while shutting down are told under the last frame reached, or under 0 when no
    // frame ran.
    tellBoxes(lastFrame);
    return code;
}

namespace {

// Frame 42 becomes frame000042.png in `dir`. A failed write is told on stderr and does not stop
// the run.
void DumpPicture(HeadlessPlatform& hp, const std::string& dir, int frame) {
    std::vector<uint8_t> rgb;
    {
        // Held for the copy and conversion only, so that writing the PNG does not keep the
        // window's picture locked.
        std::lock_guard<std::mutex> lock(hp.window.mutex);
        // Nothing published yet (rendering still off): the window is black.
        if (hp.window.picture.size() < size_t(kFrameBytes))
            rgb.assign(size_t(kFrameBytes), 0);
        else
            rgb = odn::FrameBufferToRgb(hp.window.picture.data());
    }
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06d.png", frame);
    if (!WritePng(dir + name, kScreenW, kScreenH, 3, rgb.data()))
        std::fprintf(stderr, "advplayer: cannot write %s%s\n", dir.c_str(), name);
}

}  // namespace
