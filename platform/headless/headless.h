#pragma once
// The headless platform: a clock the caller advances, scripted input and box answers, and a
// window that keeps the last published picture. Used by tests and `advplayer --headless`.
#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "movie/video_player.h"
#include "platform/headless/headless_audio.h"
#include "platform/gamepad.h"
#include "platform/platform.h"

class HeadlessClock : public Clock {
public:
    explicit HeadlessClock(uint32_t start = 100000) : now_(start) {}
    uint32_t NowMs() override { return now_; }
    // Sleeping moves the clock, so paced loops behave as on a real machine but instantly.
    void SleepMs(uint32_t ms) override { now_ += ms; }
    void Advance(uint32_t ms) { now_ += ms; }
    void Set(uint32_t ms) { now_ = ms; }

private:
    uint32_t now_;
};

struct ShownBox {
    std::string text, caption;
    BoxButtons buttons;
    bool owned;
    int answer;
};

class HeadlessBoxes : public MessageBoxes {
public:
    // Answers are used in order; without one a box takes No or Cancel (OK for an OK box).
    void QueueAnswer(int answer) { answers_.push_back(answer); }
    int Show(const std::string& text, const std::string& caption, BoxButtons buttons, BoxIcon icon,
             bool owned) override;
    // The newest boxes shown. A long run keeps at most `limit` of them, so its memory stays flat;
    // older ones are dropped half at a time and counted in `dropped`.
    std::vector<ShownBox> shown;
    size_t limit = size_t(1) << 16;
    size_t dropped = 0;

private:
    std::deque<int> answers_;
};

class HeadlessInput : public InputState {
public:
    bool KeyDown(Key k) override { return keys[static_cast<int>(k)] || pad.KeyDown(k); }
    bool LeftButtonDown() override { return left; }
    bool RightButtonDown() override { return right; }
    void PointerPosition(int& x, int& y) override { x = pointerX; y = pointerY; }
    void WarpPointer(int x, int y) override { pointerX = x; pointerY = y; }
    void SetPointerVisible(bool visible) override { pointerVisible = visible; }
    void EndFrame() override { pad.EndFrame(); }

    std::array<bool, static_cast<int>(Key::Count)> keys{};
    bool left = false, right = false;
    int pointerX = 0, pointerY = 0;
    bool pointerVisible = true;
    GamepadMapper pad;  // the `pad` input lines
};

class HeadlessShell : public Shell {
public:
    bool Open(const std::string& target) override { opened.push_back(target); return true; }
    std::vector<std::string> opened;
};

class HeadlessWindow : public Window {
public:
    bool Create(const std::string& t) override { title = t; created = true; return true; }
    bool Created() const override { return created; }
    void Show() override { shown = true; minimised = false; }
    void Minimise() override { minimised = true; }
    void Focus() override { ++focused; }
    bool PollEvent(WindowEvent& e) override;
    void PostEvent(const WindowEvent& e) override { events.push_back(e); }
    void SetTitle(const std::string& t) override { title = t; }
    void Publish(const uint8_t* bgr, int keepX, int keepY, int keepW, int keepH) override;
    void PublishVideo(const uint8_t* bgr, int x, int y, int w, int h) override;
    uint8_t* BeginVideoFrame(int x, int y, int w, int h, int& rowStep) override;
    void EndVideoFrame() override;
    void EndVideo() override;
    bool SetFullScreen(bool on) override {
        fullScreen = on;
        if (on) ++fullScreenEntries;
        return true;
    }
    bool SetWindowScale(int s) override {
        if (s < 0 || s > 3) return false;
        scale = s;
        return true;
    }
    int CaptionMenuHeight() const override { return captionMenuHeight; }

    std::string title;
    bool created = false, shown = false, minimised = false;
    int focused = 0;
    std::deque<WindowEvent> events;
    bool fullScreen = false;
    int fullScreenEntries = 0;  // SetFullScreen(true) calls
    int scale = 1;
    int captionMenuHeight = 0;
    int published = 0;
    std::vector<uint8_t> picture;  // last published, bottom-up BGR, with the video frame in it
    // The video's rectangle, which later pictures leave as it is while a video shows.
    int videoX = 0, videoY = 0, videoW = 0, videoH = 0;
    int videoFrames = 0;
    std::mutex mutex;
};

// Scripted dialog actions. Tests queue them in `queued`; a headless run supplies `source`, which
// hands out the input lines that follow the one that opened the dialog. `log` keeps "open ID",
// "close ID" and "refused ID: why" in order.
class HeadlessDialogs : public DialogScript {
public:
    bool Next(DialogAction& a) override;
    void Opened(int dialogId) override;
    void Closed(int dialogId) override;
    void Refused(int dialogId, const DialogAction& a, const std::string& why) override;

    std::deque<DialogAction> queued;
    std::function<bool(DialogAction&)> source;
    std::function<void(const std::string&)> onLog;
    std::vector<std::string> log;
    int open = 0;  // dialogs open now
};

// All headless pieces together, wired into a Platform.
struct HeadlessPlatform {
    explicit HeadlessPlatform(std::filesystem::path gameDir);
    HeadlessClock clock;
    FileSystem fs;
    HeadlessBoxes boxes;
    HeadlessInput input;
    HeadlessShell shell;
    HeadlessWindow window;
    HeadlessDialogs dialogs;
    HeadlessAudioDevice audio{clock};
    // Decodes on the frame update's turn against the headless clock.
    VideoPlayer video{clock, &window, &audio, false};
    Platform platform;
};
