#pragma once
// Narrow interfaces between the engine and the machine. The engine never includes SDL, ImGui or
// FFmpeg headers; it sees only these. Each has an SDL implementation (platform/sdl) used by the
// program and a headless one (platform/headless) used by tests and `advplayer --headless`.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AudioDevice;   // sound/audio_device.h
class VideoDecoder;  // movie/video_decoder.h

// Millisecond clock. The headless clock only moves when the caller advances it (or on Sleep).
class Clock {
public:
    virtual ~Clock() = default;
    virtual uint32_t NowMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

// Game paths as the scripts spell them ("Snd\\data00.odn"), resolved against the game directory
// with '\' as separator and each component matched case-insensitively.
class FileSystem {
public:
    explicit FileSystem(std::filesystem::path gameDir) : gameDir_(std::move(gameDir)) {}
    const std::filesystem::path& GameDir() const { return gameDir_; }
    // The existing file or directory for a game path, or nullopt.
    std::optional<std::filesystem::path> Resolve(const std::string& gamePath) const;
    // Where a new file of that game path goes: existing components keep their spelling, missing
    // ones are created as written.
    std::filesystem::path PathForWrite(const std::string& gamePath) const;
    // Whole file; false when it cannot be opened or read.
    bool ReadAll(const std::string& gamePath, std::vector<uint8_t>& out) const;
    bool Exists(const std::string& gamePath) const { return Resolve(gamePath).has_value(); }
    // True when the game directory lies on an ISO 9660 or UDF file system.
    bool OnOpticalDisc() const;

private:
    std::filesystem::path gameDir_;
};

// Message-box buttons and answers, with the values callers compare against.
enum class BoxButtons { Ok, OkCancel, YesNo };
enum class BoxIcon { None, Exclamation, Question, Information };
enum BoxAnswer : int { AnswerOk = 1, AnswerCancel = 2, AnswerYes = 6, AnswerNo = 7 };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Modal; UTF-8 texts. `owned` is false for boxes shown before the window exists.
    virtual int Show(const std::string& text, const std::string& caption, BoxButtons buttons,
                     BoxIcon icon = BoxIcon::None, bool owned = true) = 0;
};

// A scripted action on a control of the open dialog, addressed by the control's id.
struct DialogAction {
    enum Kind { Click, Select, Double, Slider };
    Kind kind = Click;
    int control = 0;
    int value = 0;  // Select/Double: list index; Slider: position
};

// Drives dialogs without a window (headless runs and tests). Where it is present, a dialog takes
// its actions from here instead of drawing.
class DialogScript {
public:
    virtual ~DialogScript() = default;
    // The next action for the open dialog; false when none is left, and the dialog then closes as
    // its close button would.
    virtual bool Next(DialogAction& a) = 0;
    virtual void Opened(int dialogId) {}
    virtual void Closed(int dialogId) {}
    // A scripted action the open dialog cannot take (no such control, index out of range).
    virtual void Refused(int dialogId, const DialogAction& a, const std::string& why) {}
};

// Keys the game polls, named after what they are, not a platform's codes.
enum class Key : int {
    Return, Control, Escape, F1, Space, PageUp, PageDown, Backspace, Up, Down, Left, Right, W, E,
    Alt, S, X, Count
};

class InputState {
public:
    virtual ~InputState() = default;
    virtual bool KeyDown(Key k) = 0;
    virtual bool LeftButtonDown() = 0;
    virtual bool RightButtonDown() = 0;
    // Pointer in client coordinates of the 640x480 picture (may lie outside it).
    virtual void PointerPosition(int& x, int& y) = 0;
    virtual void WarpPointer(int x, int y) = 0;
    // Show the game's pointer, or none.
    virtual void SetPointerVisible(bool visible) = 0;
    // Once a frame, after the keys were read: a key pressed and released between two frames
    // counts as down until then.
    virtual void EndFrame() {}
};

// "open" of a file or address by the desktop; never through a shell command line.
class Shell {
public:
    virtual ~Shell() = default;
    virtual bool Open(const std::string& target) = 0;
};

// What the window reports to the game's window procedure (shell/window_proc.h).
struct WindowEvent {
    enum Type {
        Close,        // the title-bar close button or the window manager's close request
        Destroy,      // the window goes away without asking (session end, terminating signal)
        Activate,     // became active; value 1 when it is minimised at the same time
        Deactivate,   // lost activation or was minimised
        FocusGained,
        KeyUp,
        LeftDown,     // over the picture
        RightDown,
        Wheel,        // value > 0 turned away from the user
        Command,      // value: menu command id (menu bar, posted by the overlay)
    };
    Type type = Close;
    int value = 0;
};

// The window the composed picture goes to.
class Window {
public:
    virtual ~Window() = default;
    // Creates the window hidden: a 640x480 picture with the menu band above it. Main thread only.
    virtual bool Create(const std::string& utf8Title) { return true; }
    virtual bool Created() const { return true; }
    virtual void Show() {}
    virtual void Minimise() {}
    virtual void Focus() {}
    // Height of menu band plus caption above the picture, as pointer y goes negative over them.
    virtual int CaptionMenuHeight() const { return 0; }
    // Next waiting event, without blocking; false when none. Main thread only.
    virtual bool PollEvent(WindowEvent& e) { return false; }
    virtual void PostEvent(const WindowEvent& e) {}
    // The main thread's turn: upload the newest published picture and redraw when needed.
    virtual void Present() {}
    // Drawn with Dear ImGui over the picture on every redraw (the menu bar). Main thread only.
    virtual void SetOverlay(std::function<void()> draw) {}
    // A modal dialog: runs `frame` (Dear ImGui calls) once per redraw over the last picture until
    // it returns false. Returns false when the dialog could not run or the window was closed
    // meanwhile; the caller then takes its cancel answer.
    virtual bool RunModal(const std::function<bool()>& frame) { return false; }
    // A picture for a dialog's current frame: `key` names it across frames (re-uploaded each
    // call), the pixels are top-down RGB. Returns the Dear ImGui texture id, or null.
    virtual void* DialogPicture(int key, const uint8_t* rgbTopDown, int w, int h) { return nullptr; }
    virtual void SetTitle(const std::string& utf8Title) = 0;
    // 640x480 BGR picture, rows bottom-up, 1920 bytes a row. Called from the render thread; the
    // window copies it and shows it on the main thread's next turn. `keep` is a rectangle of the
    // previous picture to leave untouched (a video playing there); width 0 for none.
    virtual void Publish(const uint8_t* bgrBottomUp, int keepX, int keepY, int keepW, int keepH) = 0;
    // A video frame: w x h BGR pixels, rows top-down, for the picture rectangle at (x, y). It
    // stays over every picture published after it, as a video window over the game's, until
    // EndVideo. Called from the video decoder's thread.
    virtual void PublishVideo(const uint8_t* bgrBottomUp, int x, int y, int w, int h) {}
    // The same frame written in place: a window that keeps its picture where the decoder may
    // write lends the first row of the rectangle and the step from row to row (negative for a
    // bottom-up picture), held until EndVideoFrame. Null: the window has no such place, so the
    // frame goes through PublishVideo.
    virtual uint8_t* BeginVideoFrame(int x, int y, int w, int h, int& rowStep) { return nullptr; }
    virtual void EndVideoFrame() {}
    virtual void EndVideo() {}
    virtual bool SetFullScreen(bool on) = 0;
    // Window size in windowed mode: 1, 2 or 3 times the picture, or 0 to fit the desktop. The
    // window stays resizable; the picture keeps its aspect inside it. False for other values.
    virtual bool SetWindowScale(int scale) { return scale >= 0 && scale <= 3; }
};

// Everything the engine asks of the machine. Members not yet provided are null.
struct Platform {
    Clock* clock = nullptr;
    FileSystem* fs = nullptr;
    MessageBoxes* boxes = nullptr;
    InputState* input = nullptr;
    Shell* shell = nullptr;
    Window* window = nullptr;
    AudioDevice* audio = nullptr;
    VideoDecoder* video = nullptr;
    DialogScript* dialogs = nullptr;  // headless only
    bool headless = false;
};
