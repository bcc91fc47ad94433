#pragma once
// The SDL2 platform the program runs on: clock, input, desktop opener, the game window with its
// Dear ImGui overlay and modal loop, and message boxes. Only this folder sees SDL itself.
#include <array>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "movie/video_player.h"
#include "platform/picture_fit.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_gamepad.h"
#include "platform/sdl/sdl_menu_bar.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;
struct ImGuiContext;

class SdlClock : public Clock {
public:
    uint32_t NowMs() override;
    void SleepMs(uint32_t ms) override;
};

class SdlWindow;

class SdlInput : public InputState {
public:
    explicit SdlInput(SdlWindow& w) : window_(w) {}
    ~SdlInput() override;
    void Release();
    bool KeyDown(Key k) override;
    bool LeftButtonDown() override;
    bool RightButtonDown() override;
    void PointerPosition(int& x, int& y) override;
    void WarpPointer(int x, int y) override;
    void SetPointerVisible(bool visible) override;
    void EndFrame() override;

private:
    SdlWindow& window_;
    SDL_Cursor* cursor_ = nullptr;
};

class SdlShell : public Shell {
public:
    explicit SdlShell(const FileSystem& fs) : fs_(fs) {}
    // xdg-open started with an argument vector; the opened program is not waited for.
    bool Open(const std::string& target) override;

private:
    const FileSystem& fs_;
};

// An SDL window with a renderer and a Dear ImGui context on it.
struct ImGuiSurface {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    ImGuiContext* imgui = nullptr;
    bool Open(const std::string& title, int w, int h, unsigned extraFlags);
    void Close();
    // Hands an SDL event to ImGui. A key released in the same frame it went down is held back
    // until the frame has seen it down; ImGui samples keys once a frame.
    void Feed(const void* sdlEvent);
    void BeginFrame();
    void EndFrame();

    std::vector<unsigned char> heldBack;  // whole SDL events
    std::vector<int> downThisFrame;       // scancodes
    // Every key press since the last frame began, in order, and those of the frame being drawn:
    // ImGui's key state sees a key tapped twice between frames once, the menu bar must see both.
    std::vector<MenuKeyPress> presses, framePresses;
};

class SdlWindow : public Window {
public:
    ~SdlWindow() override;
    void Destroy();
    bool Create(const std::string& utf8Title) override;
    bool Created() const override { return surface_.window != nullptr; }
    void Show() override;
    void Minimise() override;
    void Focus() override;
    int CaptionMenuHeight() const override;
    bool PollEvent(WindowEvent& e) override;
    void PostEvent(const WindowEvent& e) override;
    void Present() override;
    void SetOverlay(std::function<void()> draw) override { overlay_ = std::move(draw); }
    bool RunModal(const std::function<bool()>& frame) override;
    void* DialogPicture(int key, const uint8_t* rgbTopDown, int w, int h) override;
    void SetTitle(const std::string& utf8Title) override;
    void Publish(const uint8_t* bgrBottomUp, int keepX, int keepY, int keepW, int keepH) override;
    void PublishVideo(const uint8_t* bgrBottomUp, int x, int y, int w, int h) override;
    void EndVideo() override;
    bool SetFullScreen(bool on) override;
    bool SetWindowScale(int scale) override;

    // Window coordinates (logical, as SDL reports the pointer) to picture coordinates and back,
    // both through the rectangle the picture fills in the window.
    void WindowToPicture(int wx, int wy, int& x, int& y) const;
    void PictureToWindow(int x, int y, int& wx, int& wy) const;
    // The pointer in picture coordinates, from the window's own events; far outside when the
    // pointer is not over the window.
    void PointerInPicture(int& x, int& y) const;
    // A key as the game sees it: held now, or pressed since the last EndInputFrame(), and not
    // taken by the menu bar or a dialog.
    bool GameKeyDown(int scancode) const;
    // Where the game last saw the pointer (SdlInput::PointerPosition).
    void NotePointerSample(int x, int y) {
        sampledX_ = x;
        sampledY_ = y;
    }
    // The same for the game controllers' keys and buttons.
    bool PadKeyDown(Key k) const;
    bool PadHeld(PadButton b) const;
    void EndInputFrame();
    // Controller events are taken out of the window's events and handed to `pads` (null: none).
    void SetGamepads(SdlGamepads* pads);
    // True while the overlay holds the pointer and keys (its menu is in use).
    void SetOverlayGrab(std::function<bool()> grab) { overlayGrab_ = std::move(grab); }
    // F12: gets the picture as shown (640x480 bottom-up BGR, no menu bar).
    void SetScreenshotHandler(std::function<void(const std::vector<uint8_t>&)> take) { screenshot_ = std::move(take); }
    // Called around every modal loop, e.g. to let go of a lock the render thread waits for.
    void SetModalHooks(std::function<void()> enter, std::function<void()> leave) {
        modalEnter_ = std::move(enter);
        modalLeave_ = std::move(leave);
    }
    bool InModal() const { return modalDepth_ > 0; }
    SDL_Window* Handle() const { return surface_.window; }
    bool FullScreen() const { return fullScreen_; }
    // Last frame's answer of ImGui: the pointer is over a menu or dialog, not the picture.
    bool OverlayWantsMouse() const { return overlayWantsMouse_; }

private:
    // The picture's place in the renderer's output pixels.
    PictureRect PictureArea() const;
    // Renderer output pixels per window unit (above 1 on a hi-DPI desktop).
    double OutputRatio() const;
    void WindowSizeFor(int scale, int& w, int& h) const;
    void RestoreWindowedSize();
    void DrawPicture();
    void UploadPicture();
    void Draw(const std::function<bool()>* modalFrame, bool* modalGoesOn);
    bool Translate(const void* sdlEvent, WindowEvent& e);
    bool OverlayGrabs() const { return overlayGrab_ && overlayGrab_(); }
    void NoteKey(const void* sdlEvent, bool modal);
    // A box's key from a controller, as the keyboard would send it.
    void FeedModalKey(Key k);
    void SwallowHeldKeys();

    ImGuiSurface surface_;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* sharp_ = nullptr;  // the whole-factor copy a fractional scale is filtered from
    int sharpFactor_ = 0;
    int scale_ = 1;
    bool fullScreen_ = false;
    bool overlayWantsMouse_ = false;
    float drawnMouseX_ = -1, drawnMouseY_ = -1;  // where the pointer was for that judgement
    int modalDepth_ = 0;
    bool inFrame_ = false;
    uint32_t lastDraw_ = 0;
    uint32_t lastEvent_ = 0;  // SDL ticks of the last event polled
    // A click comes to the game where it last saw the pointer. A press that arrives together with
    // the motion to it (a touch tap, a quick hand) waits for the game to look once more.
    int sampledX_ = -1, sampledY_ = -1;
    std::deque<WindowEvent> heldClicks_;
    uint32_t heldSince_ = 0;
    std::function<void()> overlay_;
    std::deque<WindowEvent> posted_;
    struct DialogTexture { int key, w, h; SDL_Texture* texture; };
    std::vector<DialogTexture> dialogTextures_;
    std::function<bool()> overlayGrab_;
    SdlGamepads* pads_ = nullptr;
    std::function<void()> modalEnter_, modalLeave_;
    // Key states by scancode, kept from the events: down now, pressed since the last frame, and
    // down but not the game's until released. The render thread reads them too.
    static constexpr int kScancodes = 512;
    static constexpr uint8_t kHeld = 1, kLatched = 2, kSwallowed = 4;
    std::array<std::atomic<uint8_t>, kScancodes> keys_{};
    std::atomic<bool> grabbing_{false};

    std::function<void(const std::vector<uint8_t>&)> screenshot_;
    void TakeScreenshot();
    std::mutex pictureMutex_;
    std::vector<uint8_t> picture_;     // top-down 32-bit pixels, as the texture wants them
    std::vector<uint8_t> lastSource_;  // the last whole frame published, bottom-up BGR
    bool pictureDirty_ = false;
    int dirtyTop_ = 0, dirtyBottom_ = 0;  // rows of picture_ not yet uploaded
    std::vector<uint8_t> video_;  // the video frame over the picture, top-down BGR
    int videoX_ = 0, videoY_ = 0, videoW_ = 0, videoH_ = 0;
    void OverlayVideoLocked();
};

class SdlBoxes : public MessageBoxes {
public:
    explicit SdlBoxes(SdlWindow& w) : window_(w) {}
    int Show(const std::string& text, const std::string& caption, BoxButtons buttons, BoxIcon icon,
             bool owned) override;

private:
    SdlWindow& window_;
};

// All SDL pieces together, wired into a Platform. Init() starts SDL's video; false with `error`
// when there is no display.
struct SdlPlatform {
    explicit SdlPlatform(std::filesystem::path gameDir);
    ~SdlPlatform();
    bool Init(std::string& error);
    // Game controllers in the window, plugged in before or while it runs.
    void EnableGamepads();

    SdlClock clock;
    FileSystem fs;
    SdlWindow window;
    SdlInput input{window};
    SdlShell shell{fs};
    SdlBoxes boxes{window};
    SdlAudioDevice audio;
    VideoPlayer video{clock, &window, &audio, true};
    SdlGamepads pads;
    Platform platform;

private:
    bool started_ = false;
};
