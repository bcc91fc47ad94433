#pragma once
// The SDL2 platform the program runs on: clock, input, desktop opener, the game window with its
// Dear ImGui overlay and modal loop, and message boxes. Only this folder sees SDL itself.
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

    // Desktop pointer position to picture coordinates, and back (window-relative).
    void DesktopToPicture(int dx, int dy, int& x, int& y) const;
    void PictureToWindow(int x, int y, int& wx, int& wy) const;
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

    ImGuiSurface surface_;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* sharp_ = nullptr;  // the whole-factor copy a fractional scale is filtered from
    int sharpFactor_ = 0;
    int scale_ = 1;
    bool fullScreen_ = false;
    bool overlayWantsMouse_ = false;
    int modalDepth_ = 0;
    bool inFrame_ = false;
    uint32_t lastDraw_ = 0;
    std::function<void()> overlay_;
    std::deque<WindowEvent> posted_;
    struct DialogTexture { int key, w, h; SDL_Texture* texture; };
    std::vector<DialogTexture> dialogTextures_;

    std::mutex pictureMutex_;
    std::vector<uint8_t> picture_;  // top-down BGR, as the texture wants it
    bool pictureDirty_ = false;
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

    SdlClock clock;
    FileSystem fs;
    SdlWindow window;
    SdlInput input{window};
    SdlShell shell{fs};
    SdlBoxes boxes{window};
    SdlAudioDevice audio;
    VideoPlayer video{clock, &window, &audio, true};
    Platform platform;

private:
    bool started_ = false;
};
