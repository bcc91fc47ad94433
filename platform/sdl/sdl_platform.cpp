#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <fcntl.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>
#include <imgui_impl_sdlrenderer.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/picture_fit.h"
#include "platform/shell_target.h"
#include "resources/cursor_101.h"
#include "resources/icon_102.h"
#include "ui/dialogs.h"

extern char** environ;

namespace {

constexpr int kPictureW = 640;
constexpr int kPictureH = 480;
constexpr int kPictureBytes = kPictureW * kPictureH * 4;
constexpr int kSourceBytes = kPictureW * kPictureH * 3;
// The menu bar's band above the picture in a window.
constexpr int kBand = 20;
// Redraws for the overlay alone (menu hover) need not come faster than this, and stop this
// long after the last input or window event: a menu bar nobody touches does not change.
constexpr uint32_t kOverlayRedrawMs = 16;
constexpr uint32_t kOverlayQuietMs = 500;

uint32_t PaletteColour(char c, bool icon) {
    if (icon) {
        switch (c) {
            case 'K': return 0xFF202028;
            case 'W': return 0xFFF8F4EA;
            case 'G': return 0xFFB8B0A0;
            case 'B': return 0xFF1E2850;
            case 'Y': return 0xFFF0D860;
            default: return 0;
        }
    }
    switch (c) {
        case 'X': return 0xFF101010;
        case 'o': return 0xFF3050A0;
        case '+': return 0xFFE8ECF8;
        default: return 0;
    }
}

SDL_Surface* SurfaceFromArt(const char* const* rows, int w, int h, bool icon) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) row[x] = PaletteColour(rows[y][x], icon);
    }
    return s;
}

int ScancodeFor(Key k) {
    switch (k) {
        case Key::Return: return SDL_SCANCODE_RETURN;
        case Key::Escape: return SDL_SCANCODE_ESCAPE;
        case Key::F1: return SDL_SCANCODE_F1;
        case Key::Space: return SDL_SCANCODE_SPACE;
        case Key::PageUp: return SDL_SCANCODE_PAGEUP;
        case Key::PageDown: return SDL_SCANCODE_PAGEDOWN;
        case Key::Backspace: return SDL_SCANCODE_BACKSPACE;
        case Key::Up: return SDL_SCANCODE_UP;
        case Key::Down: return SDL_SCANCODE_DOWN;
        case Key::Left: return SDL_SCANCODE_LEFT;
        case Key::Right: return SDL_SCANCODE_RIGHT;
        case Key::W: return SDL_SCANCODE_W;
        case Key::E: return SDL_SCANCODE_E;
        case Key::S: return SDL_SCANCODE_S;
        case Key::X: return SDL_SCANCODE_X;
        default: return SDL_SCANCODE_UNKNOWN;
    }
}

// The SDL backends on the current context, which has its font already.
void InitImGuiBackends(SDL_Window* window, SDL_Renderer* renderer) {
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);
    // The arrow keys move the focus over a box's or dialog's controls and Space presses the one
    // that has it; a game controller's D-pad and A arrive as those keys. The backend has mapped
    // the keys keyboard navigation needs by now.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
}

}  // namespace

// ---- clock

uint32_t SdlClock::NowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SdlClock::SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- input

SdlInput::~SdlInput() { Release(); }

void SdlInput::Release() {
    if (cursor_) SDL_FreeCursor(cursor_);
    cursor_ = nullptr;
}

bool SdlInput::KeyDown(Key k) {
    if (window_.PadKeyDown(k)) return true;
    auto down = [&](int sc) { return window_.GameKeyDown(sc); };
    if (k == Key::Control) return down(SDL_SCANCODE_LCTRL) || down(SDL_SCANCODE_RCTRL);
    if (k == Key::Alt) return down(SDL_SCANCODE_LALT) || down(SDL_SCANCODE_RALT);
    if (k == Key::Return) return down(SDL_SCANCODE_RETURN) || down(SDL_SCANCODE_KP_ENTER);
    return down(ScancodeFor(k));
}

void SdlInput::EndFrame() { window_.EndInputFrame(); }

bool SdlInput::LeftButtonDown() {
    if (window_.PadHeld(PadButton::A)) return true;
    return window_.Created() && (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
}

bool SdlInput::RightButtonDown() {
    if (window_.PadHeld(PadButton::B)) return true;
    return window_.Created() && (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(SDL_BUTTON_RIGHT)) != 0;
}

void SdlInput::PointerPosition(int& x, int& y) {
    window_.PointerInPicture(x, y);
    window_.NotePointerSample(x, y);
}

void SdlInput::WarpPointer(int x, int y) {
    if (!window_.Created()) return;
    int wx = 0, wy = 0;
    window_.PictureToWindow(x, y, wx, wy);
    SDL_WarpMouseInWindow(window_.Handle(), wx, wy);
}

void SdlInput::SetPointerVisible(bool visible) {
    if (visible) {
        if (!cursor_) {
            if (SDL_Surface* s = SurfaceFromArt(kCursor101, kCursor101W, kCursor101H, false)) {
                cursor_ = SDL_CreateColorCursor(s, kCursor101HotX, kCursor101HotY);
                SDL_FreeSurface(s);
            }
        }
        if (cursor_) SDL_SetCursor(cursor_);
    }
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// ---- desktop opener

bool SdlShell::Open(const std::string& target) {
    const auto arg = ShellTargetFor(fs_, target);
    if (!arg) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "xdg-open";
    std::string argument = *arg;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    // Reaped aside so the game never waits for the opened program and leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

// ---- ImGui surface

bool ImGuiSurface::Open(const std::string& title, int w, int h, unsigned extraFlags) {
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                              SDL_WINDOW_HIDDEN | extraFlags);
    if (!window) return false;
    // A 640x480 picture and a menu bar need no 3D stack: without a GPU that is a software GL
    // with a thread per core and some 90 MB. SDL_RENDER_DRIVER still picks another renderer.
    // The software renderer draws into the window's framebuffer, which SDL would otherwise
    // present through a GL texture of its own (bringing up the same stack).
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (!asked || !*asked || SDL_strcasecmp(asked, "software") == 0) {
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        Close();
        return false;
    }
    ImGuiContext* previous = ImGui::GetCurrentContext();
    imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui);
    SetupDialogFont();
    InitImGuiBackends(window, renderer);
    if (previous) ImGui::SetCurrentContext(previous);
    return true;
}

void ImGuiSurface::Close() {
    if (imgui) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(imgui);
        ReleaseDialogFont();
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(imgui);
        ImGui::SetCurrentContext(previous == imgui ? nullptr : previous);
        imgui = nullptr;
    }
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    renderer = nullptr;
    window = nullptr;
}

void ImGuiSurface::Feed(const void* raw) {
    const SDL_Event& ev = *static_cast<const SDL_Event*>(raw);
    ImGui::SetCurrentContext(imgui);
    if (ev.type == SDL_KEYDOWN) {
        downThisFrame.push_back(ev.key.keysym.scancode);
        // A window that does not draw for a while (a hung game) keeps only the first presses.
        constexpr size_t kMaxPresses = 256;
        if (presses.size() < kMaxPresses)
            presses.push_back({int(ev.key.keysym.scancode), (ev.key.keysym.mod & KMOD_ALT) != 0, ev.key.repeat != 0});
    } else if (ev.type == SDL_KEYUP &&
               std::find(downThisFrame.begin(), downThisFrame.end(), int(ev.key.keysym.scancode)) != downThisFrame.end()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&ev);
        heldBack.insert(heldBack.end(), bytes, bytes + sizeof(SDL_Event));
        return;
    }
    ImGui_ImplSDL2_ProcessEvent(&ev);
}

void ImGuiSurface::BeginFrame() {
    ImGui::SetCurrentContext(imgui);
    // Glyphs a game's labels asked for last frame: the next frame draws them.
    if (RebuildDialogFont()) ImGui_ImplSDLRenderer_DestroyFontsTexture();
    ImGui_ImplSDLRenderer_NewFrame();
    // The renderer holds the atlas now. The copy of the font file (some 6 MB) and the atlas
    // pixels are not needed again until glyphs are added, which reads the file anew.
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    if (atlas.TexPixelsAlpha8 || atlas.TexPixelsRGBA32) {
        atlas.ClearInputData();
        atlas.ClearTexData();
    }
    ImGui_ImplSDL2_NewFrame();
    // On X11 the backend reads the desktop's pointer, which there moves with clicks but not
    // with warped or injected motion (xdotool, remote desktops): the bar and the dialogs would
    // hover and close by a stale position. Over this window its own record of its events holds.
    if (SDL_GetMouseFocus() == window) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        ImGui::GetIO().MousePos = ImVec2(float(x), float(y));
    }
    framePresses.swap(presses);
    presses.clear();
    SetMenuKeyPresses(&framePresses);
    ImGui::NewFrame();
}

void ImGuiSurface::EndFrame() {
    SetMenuKeyPresses(nullptr);
    framePresses.clear();
    ImGui::Render();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    SDL_RenderPresent(renderer);
    downThisFrame.clear();
    for (size_t i = 0; i + sizeof(SDL_Event) <= heldBack.size(); i += sizeof(SDL_Event)) {
        SDL_Event ev;
        std::memcpy(&ev, heldBack.data() + i, sizeof ev);
        ImGui_ImplSDL2_ProcessEvent(&ev);
    }
    heldBack.clear();
}

// ---- window

SdlWindow::~SdlWindow() { Destroy(); }

void SdlWindow::Destroy() {
    for (auto& t : dialogTextures_) SDL_DestroyTexture(t.texture);
    dialogTextures_.clear();
    if (sharp_) SDL_DestroyTexture(sharp_);
    sharp_ = nullptr;
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    surface_.Close();
}

bool SdlWindow::Create(const std::string& utf8Title) {
    if (Created()) return true;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    int w = kPictureW, h = kPictureH + kBand;
    WindowSizeFor(scale_, w, h);
    if (!surface_.Open(utf8Title, w, h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI)) return false;
    // Below half size the menu bar and the picture stop being usable.
    SDL_SetWindowMinimumSize(surface_.window, kPictureW / 2, kPictureH / 2 + kBand);
    if (SDL_Surface* icon = SurfaceFromArt(kIcon102, kIcon102Size, kIcon102Size, true)) {
        SDL_SetWindowIcon(surface_.window, icon);
        SDL_FreeSurface(icon);
    }
    // The window's own 32-bit format, so no renderer converts the picture on every draw.
    texture_ = SDL_CreateTexture(surface_.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kPictureW,
                                 kPictureH);
    {
        std::lock_guard<std::mutex> lock(pictureMutex_);
        picture_.assign(kPictureBytes, 0);
        lastSource_.clear();
        dirtyTop_ = 0;
        dirtyBottom_ = kPictureH;
        pictureDirty_ = true;
    }
    // The game never types text; keep an input method from eating its keys.
    SDL_StopTextInput();
    ImGui::SetCurrentContext(surface_.imgui);
    return true;
}

void SdlWindow::Show() {
    if (!Created()) return;
    SDL_ShowWindow(surface_.window);
    SDL_RestoreWindow(surface_.window);
}

void SdlWindow::Minimise() {
    if (Created()) SDL_MinimizeWindow(surface_.window);
}

void SdlWindow::Focus() {
    if (!Created()) return;
    SDL_RaiseWindow(surface_.window);
}

int SdlWindow::CaptionMenuHeight() const {
    int top = 0;
    if (Created()) SDL_GetWindowBordersSize(surface_.window, &top, nullptr, nullptr, nullptr);
    // In picture pixels, as the pointer test compares it with a picture y.
    const int band = (fullScreen_ ? 0 : kBand) + top;
    const PictureRect r = PictureArea();
    const double perPicturePixel = std::max(OutputRatio() * r.h / kPictureH, 1e-6);
    return static_cast<int>(std::ceil(band / perPicturePixel));
}

double SdlWindow::OutputRatio() const {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    if (!Created()) return 1.0;
    SDL_GetWindowSize(surface_.window, &ww, &wh);
    SDL_GetRendererOutputSize(surface_.renderer, &ow, &oh);
    (void)ww;
    return double(oh) / std::max(wh, 1);
}

void SdlWindow::WindowSizeFor(int scale, int& w, int& h) const {
    int s = std::clamp(scale, 0, kMaxWindowScale);
    if (s == kScaleFit) {
        // As large as the desktop's free area takes the picture and the menu bar, borders included.
        SDL_Rect usable{0, 0, kPictureW, kPictureH + kBand};
        const int display = Created() ? std::max(SDL_GetWindowDisplayIndex(surface_.window), 0) : 0;
        if (SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = {0, 0, kPictureW, kPictureH + kBand};
        int top = 0, left = 0, bottom = 0, right = 0;
        if (Created()) SDL_GetWindowBordersSize(surface_.window, &top, &left, &bottom, &right);
        const PictureRect r = FitPicture(0, 0, usable.w - left - right, usable.h - top - bottom - kBand);
        w = std::max(r.w, kPictureW / 2);
        h = std::max(r.h, kPictureH / 2) + kBand;
        return;
    }
    w = kPictureW * s;
    h = kPictureH * s + kBand;
}

bool SdlWindow::SetWindowScale(int scale) {
    if (scale < kScaleFit || scale > kMaxWindowScale) return false;
    scale_ = scale;
    if (!Created() || fullScreen_) return true;
    int w = 0, h = 0;
    WindowSizeFor(scale_, w, h);
    SDL_SetWindowSize(surface_.window, w, h);
    SDL_SetWindowPosition(surface_.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    lastDraw_ = 0;
    return true;
}

void SdlWindow::SetTitle(const std::string& utf8Title) {
    if (Created()) SDL_SetWindowTitle(surface_.window, utf8Title.c_str());
}

PictureRect SdlWindow::PictureArea() const {
    if (!Created()) return {0, kBand, kPictureW, kPictureH};
    int w = kPictureW, h = kPictureH + kBand;
    SDL_GetRendererOutputSize(surface_.renderer, &w, &h);
    if (fullScreen_) return FitPicture(0, 0, w, h);
    // The band above the picture keeps its height in window units; on a hi-DPI desktop the
    // renderer has more pixels than the window has units.
    const int band = static_cast<int>(std::lround(kBand * OutputRatio()));
    return FitPicture(0, band, w, h - band);
}

void SdlWindow::WindowToPicture(int wx, int wy, int& x, int& y) const {
    x = y = -1;
    if (!Created()) return;
    const PictureRect r = PictureArea();
    // Window coordinates are logical; the renderer's output may be larger on a scaled desktop.
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(surface_.window, &ww, &wh);
    SDL_GetRendererOutputSize(surface_.renderer, &ow, &oh);
    const double sx = double(ow) / std::max(ww, 1), sy = double(oh) / std::max(wh, 1);
    MapToPicture(r, (wx + 0.5) * sx, (wy + 0.5) * sy, x, y);
}

void SdlWindow::PointerInPicture(int& x, int& y) const {
    x = y = -1;
    if (!Created()) return;
    int wx = 0, wy = 0;
    if (SDL_GetMouseFocus() == surface_.window) {
        // The window's own record of its pointer events: it never lags behind them.
        SDL_GetMouseState(&wx, &wy);
    } else {
        // Elsewhere on the desktop (the caption counts as near the picture): the desktop's
        // position is the only one there is.
        int dx = 0, dy = 0, px = 0, py = 0;
        SDL_GetGlobalMouseState(&dx, &dy);
        SDL_GetWindowPosition(surface_.window, &px, &py);
        wx = dx - px;
        wy = dy - py;
    }
    WindowToPicture(wx, wy, x, y);
}

bool SdlWindow::GameKeyDown(int sc) const {
    // Also asked by the render thread (Ctrl shows a page at once): only atomics here.
    if (sc <= 0 || sc >= kScancodes || grabbing_.load()) return false;
    return (keys_[size_t(sc)].load() & (kHeld | kLatched)) && !(keys_[size_t(sc)].load() & kSwallowed);
}

void SdlWindow::EndInputFrame() {
    for (auto& k : keys_) k.fetch_and(uint8_t(~kLatched));
    // The frame has looked at the pointer where the held clicks went down.
    posted_.insert(posted_.end(), heldClicks_.begin(), heldClicks_.end());
    heldClicks_.clear();
    if (pads_) pads_->mapper.EndFrame();
}

bool SdlWindow::PadKeyDown(Key k) const {
    // While the menu bar has the keys, the controller's are its too.
    return pads_ && !grabbing_.load() && pads_->mapper.KeyDown(k);
}

bool SdlWindow::PadHeld(PadButton b) const { return pads_ && !grabbing_.load() && pads_->mapper.Held(b); }

void SdlWindow::SetGamepads(SdlGamepads* pads) {
    pads_ = pads;
    if (pads_) pads_->modalKey = [this](Key k) { FeedModalKey(k); };
}

void SdlWindow::FeedModalKey(Key k) {
    const int sc = ScancodeFor(k);
    if (sc == SDL_SCANCODE_UNKNOWN || !Created()) return;
    // The focus shows from the controller's first press on, and A presses what it shows; ImGui
    // keeps it hidden (and Space idle) until the keyboard moved it.
    ImGui::SetCurrentContext(surface_.imgui);
    ImGui::GetCurrentContext()->NavDisableHighlight = false;
    // Down and up at once: the surface holds the release back until a frame has seen the press.
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.windowID = SDL_GetWindowID(surface_.window);
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.scancode = SDL_Scancode(sc);
    ev.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(sc));
    surface_.Feed(&ev);
    ev.type = SDL_KEYUP;
    ev.key.state = SDL_RELEASED;
    surface_.Feed(&ev);
}

void SdlWindow::NoteKey(const void* raw, bool modal) {
    static_assert(kScancodes >= SDL_NUM_SCANCODES);
    const SDL_Event& ev = *static_cast<const SDL_Event*>(raw);
    if (ev.type != SDL_KEYDOWN && ev.type != SDL_KEYUP) return;
    const int sc = ev.key.keysym.scancode;
    if (sc <= 0 || sc >= kScancodes) return;
    std::atomic<uint8_t>& k = keys_[size_t(sc)];
    if (ev.type == SDL_KEYUP) {
        // A tap shorter than a frame still counts once.
        k.fetch_and(kLatched);
        return;
    }
    k.fetch_or(kHeld);
    if (ev.key.repeat) return;
    // A box's keys, and with Alt held the menu bar's access keys, are not the game's.
    if (modal || (ev.key.keysym.mod & KMOD_ALT) || OverlayGrabs()) k.fetch_or(kSwallowed);
    else k.fetch_or(kLatched);
}

void SdlWindow::SwallowHeldKeys() {
    // The key that opened or answered a box may still be down when the game looks again.
    for (auto& k : keys_) {
        const uint8_t v = k.load();
        k.store(v & kHeld ? uint8_t(kHeld | kSwallowed) : uint8_t(0));
    }
}

void SdlWindow::PictureToWindow(int x, int y, int& wx, int& wy) const {
    const PictureRect r = PictureArea();
    int ww = 1, wh = 1, ow = 1, oh = 1;
    if (Created()) {
        SDL_GetWindowSize(surface_.window, &ww, &wh);
        SDL_GetRendererOutputSize(surface_.renderer, &ow, &oh);
    }
    double px = 0, py = 0;
    MapFromPicture(r, x, y, px, py);
    wx = static_cast<int>(std::floor(px * ww / std::max(ow, 1)));
    wy = static_cast<int>(std::floor(py * wh / std::max(oh, 1)));
}

void SdlWindow::Publish(const uint8_t* bgr, int keepX, int keepY, int keepW, int keepH) {
    std::lock_guard<std::mutex> lock(pictureMutex_);
    if (picture_.size() != size_t(kPictureBytes)) picture_.assign(kPictureBytes, 0);
    const bool keep = keepW > 0 && keepH > 0;
    // Rows like the last frame's are no news: while a page waits only the icon's rows change,
    // and only those are converted and uploaded.
    const bool known = !keep && lastSource_.size() == size_t(kSourceBytes);
    if (keep) lastSource_.clear();
    else if (!known) lastSource_.assign(kSourceBytes, 0);
    const int left = keep ? std::clamp(keepX, 0, kPictureW) : 0, right = keep ? std::clamp(keepX + keepW, 0, kPictureW) : 0;
    constexpr size_t kRow = size_t(kPictureW) * 3;
    for (int y = 0; y < kPictureH; ++y) {
        const size_t at = size_t(kPictureH - 1 - y) * kRow;
        const uint8_t* src = bgr + at;
        if (known && std::memcmp(lastSource_.data() + at, src, kRow) == 0) continue;
        if (!keep) std::memcpy(lastSource_.data() + at, src, kRow);
        uint8_t* dst = picture_.data() + size_t(y) * kPictureW * 4;
        // A video plays in the kept rectangle: only the parts of the row beside it change.
        const bool kept = keep && y >= keepY && y < keepY + keepH;
        for (int x = 0; x < kPictureW; ++x) {
            if (kept && x >= left && x < right) continue;
            dst[x * 4 + 0] = src[x * 3 + 0];
            dst[x * 4 + 1] = src[x * 3 + 1];
            dst[x * 4 + 2] = src[x * 3 + 2];
            dst[x * 4 + 3] = 0xFF;
        }
        dirtyTop_ = std::min(dirtyTop_, y);
        dirtyBottom_ = std::max(dirtyBottom_, y + 1);
        pictureDirty_ = true;
    }
    OverlayVideoLocked();
}

void SdlWindow::TakeScreenshot() {
    std::vector<uint8_t> bgr(size_t(kPictureW) * kPictureH * 3);
    {
        std::lock_guard<std::mutex> lock(pictureMutex_);
        if (picture_.size() != size_t(kPictureBytes)) return;
        // The shown picture, video included, as the game's bottom-up BGR.
        for (int y = 0; y < kPictureH; ++y) {
            const uint8_t* src = picture_.data() + size_t(y) * kPictureW * 4;
            uint8_t* dst = bgr.data() + size_t(kPictureH - 1 - y) * kPictureW * 3;
            for (int x = 0; x < kPictureW; ++x) {
                dst[x * 3 + 0] = src[x * 4 + 0];
                dst[x * 3 + 1] = src[x * 4 + 1];
                dst[x * 3 + 2] = src[x * 4 + 2];
            }
        }
    }
    screenshot_(bgr);
}

void SdlWindow::OverlayVideoLocked() {
    if (video_.empty() || videoW_ <= 0 || videoH_ <= 0) return;
    // The picture holds 32-bit pixels; the video frame comes as BGR.
    for (int r = 0; r < videoH_; ++r) {
        uint8_t* dst = picture_.data() + (size_t(videoY_ + r) * kPictureW + videoX_) * 4;
        const uint8_t* src = video_.data() + size_t(r) * videoW_ * 3;
        for (int x = 0; x < videoW_; ++x) {
            dst[x * 4 + 0] = src[x * 3 + 0];
            dst[x * 4 + 1] = src[x * 3 + 1];
            dst[x * 4 + 2] = src[x * 3 + 2];
            dst[x * 4 + 3] = 0xFF;
        }
    }
    dirtyTop_ = std::min(dirtyTop_, videoY_);
    dirtyBottom_ = std::max(dirtyBottom_, videoY_ + videoH_);
    pictureDirty_ = true;
}

void SdlWindow::PublishVideo(const uint8_t* bgr, int x, int y, int w, int h) {
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > kPictureW || y + h > kPictureH) return;
    std::lock_guard<std::mutex> lock(pictureMutex_);
    if (picture_.size() != size_t(kPictureBytes)) picture_.assign(kPictureBytes, 0);
    video_.assign(bgr, bgr + size_t(w) * h * 3);
    videoX_ = x, videoY_ = y, videoW_ = w, videoH_ = h;
    OverlayVideoLocked();
    pictureDirty_ = true;
}

void SdlWindow::EndVideo() {
    std::lock_guard<std::mutex> lock(pictureMutex_);
    video_.clear();
    videoW_ = videoH_ = 0;
}

void SdlWindow::UploadPicture() {
    std::lock_guard<std::mutex> lock(pictureMutex_);
    if (!pictureDirty_ || !texture_) return;
    const int top = std::clamp(dirtyTop_, 0, kPictureH), bottom = std::clamp(dirtyBottom_, top, kPictureH);
    if (bottom > top) {
        const SDL_Rect rows{0, top, kPictureW, bottom - top};
        SDL_UpdateTexture(texture_, &rows, picture_.data() + size_t(top) * kPictureW * 4, kPictureW * 4);
    }
    dirtyTop_ = kPictureH;
    dirtyBottom_ = 0;
    pictureDirty_ = false;
}

bool SdlWindow::SetFullScreen(bool on) {
    if (!Created()) return false;
    SDL_Window* w = surface_.window;
    if (on) {
        // Cover the display as a borderless window first: with no window manager to honour the
        // full-screen request the window would otherwise keep its size while SDL draws for the
        // whole screen. A window manager then makes it full screen proper.
        const int display = std::max(SDL_GetWindowDisplayIndex(w), 0);
        SDL_Rect bounds{0, 0, 0, 0};
        if (SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
            SDL_SetWindowBordered(w, SDL_FALSE);
            SDL_SetWindowPosition(w, bounds.x, bounds.y);
            SDL_SetWindowSize(w, bounds.w, bounds.h);
        }
        if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            SDL_SetWindowBordered(w, SDL_TRUE);
            RestoreWindowedSize();
            return false;
        }
        fullScreen_ = true;
    } else {
        if (SDL_SetWindowFullscreen(w, 0) != 0) return false;
        fullScreen_ = false;
        SDL_SetWindowBordered(w, SDL_TRUE);
        RestoreWindowedSize();
    }
    lastDraw_ = 0;
    return true;
}

void SdlWindow::RestoreWindowedSize() {
    int w = 0, h = 0;
    WindowSizeFor(scale_, w, h);
    SDL_SetWindowSize(surface_.window, w, h);
    SDL_SetWindowPosition(surface_.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void SdlWindow::DrawPicture() {
    if (!texture_) return;
    const PictureRect r = PictureArea();
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    if (r.WholeFactor()) {
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        SDL_RenderCopy(surface_.renderer, texture_, nullptr, &dst);
        return;
    }
    // Between whole factors: replicate pixels to the next whole size, then let a linear filter
    // take that down to the rectangle. Edges stay sharp instead of smearing text.
    const int factor = std::max(1, static_cast<int>(std::ceil(double(r.w) / kPictureW)));
    if (!sharp_ || sharpFactor_ != factor) {
        if (sharp_) SDL_DestroyTexture(sharp_);
        sharp_ = SDL_CreateTexture(surface_.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   kPictureW * factor, kPictureH * factor);
        sharpFactor_ = factor;
    }
    if (sharp_ && SDL_RenderTargetSupported(surface_.renderer) && SDL_SetRenderTarget(surface_.renderer, sharp_) == 0) {
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        SDL_RenderCopy(surface_.renderer, texture_, nullptr, nullptr);
        SDL_SetRenderTarget(surface_.renderer, nullptr);
        SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
        SDL_RenderCopy(surface_.renderer, sharp_, nullptr, &dst);
        return;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    SDL_RenderCopy(surface_.renderer, texture_, nullptr, &dst);
}

void SdlWindow::Draw(const std::function<bool()>* modalFrame, bool* modalGoesOn) {
    UploadPicture();
    SDL_SetRenderDrawColor(surface_.renderer, 0, 0, 0, 255);
    SDL_RenderClear(surface_.renderer);
    DrawPicture();

    surface_.BeginFrame();
    inFrame_ = true;
    if (overlay_) {
        // Under a modal dialog the menu bar stays visible but does not answer.
        if (modalFrame) ImGui::BeginDisabled();
        overlay_();
        if (modalFrame) ImGui::EndDisabled();
    }
    if (modalFrame) *modalGoesOn = (*modalFrame)();
    inFrame_ = false;
    overlayWantsMouse_ = ImGui::GetIO().WantCaptureMouse || OverlayGrabs();
    drawnMouseX_ = ImGui::GetIO().MousePos.x;
    drawnMouseY_ = ImGui::GetIO().MousePos.y;
    grabbing_.store(OverlayGrabs());
    surface_.EndFrame();
}

void SdlWindow::Present() {
    if (!Created()) return;
    bool dirty;
    {
        std::lock_guard<std::mutex> lock(pictureMutex_);
        dirty = pictureDirty_;
    }
    const uint32_t now = SDL_GetTicks();
    // lastDraw_ 0: the window was exposed, resized or came back from a dialog.
    const bool overlayBusy = overlay_ && now - lastEvent_ < kOverlayQuietMs;
    if (!dirty && lastDraw_ != 0 && !(overlayBusy && now - lastDraw_ >= kOverlayRedrawMs)) return;
    lastDraw_ = now ? now : 1;
    Draw(nullptr, nullptr);
}

bool SdlWindow::Translate(const void* raw, WindowEvent& e) {
    const SDL_Event& ev = *static_cast<const SDL_Event*>(raw);
    switch (ev.type) {
        case SDL_QUIT:
            // Closing the window itself arrives as its close event; a quit of its own is a signal.
            e = {WindowEvent::Destroy, 0};
            return true;
        case SDL_WINDOWEVENT:
            if (ev.window.windowID != SDL_GetWindowID(surface_.window)) return false;
            switch (ev.window.event) {
                case SDL_WINDOWEVENT_CLOSE: e = {WindowEvent::Close, 0}; return true;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    // Activation first, the focus notice right after, as the desktop sends them.
                    posted_.push_back({WindowEvent::FocusGained, 0});
                    e = {WindowEvent::Activate,
                         (SDL_GetWindowFlags(surface_.window) & SDL_WINDOW_MINIMIZED) ? 1 : 0};
                    return true;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED: e = {WindowEvent::Deactivate, 0}; return true;
                case SDL_WINDOWEVENT_RESTORED:
                    if (!(SDL_GetWindowFlags(surface_.window) & SDL_WINDOW_INPUT_FOCUS)) return false;
                    e = {WindowEvent::Activate, 0};
                    return true;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED: lastDraw_ = 0; return false;
                default: return false;
            }
        case SDL_KEYUP:
            e = {WindowEvent::KeyUp, 0};
            return true;
        case SDL_KEYDOWN:
            if (ev.key.keysym.scancode == SDL_SCANCODE_F12 && !ev.key.repeat && screenshot_) TakeScreenshot();
            return false;
        case SDL_MOUSEBUTTONDOWN: {
            // Whether the bar wants the pointer is known for where the last frame saw it. A press
            // elsewhere with no frame between (a touch, a remote desktop) is judged by a frame
            // drawn now, which also lets the bar take the press when it lands on the bar.
            if (overlayWantsMouse_ && !modalDepth_ &&
                (float(ev.button.x) != drawnMouseX_ || float(ev.button.y) != drawnMouseY_)) {
                lastDraw_ = SDL_GetTicks() | 1;
                Draw(nullptr, nullptr);
            }
            if (overlayWantsMouse_ || OverlayGrabs()) return false;
            if (ev.button.button != SDL_BUTTON_LEFT && ev.button.button != SDL_BUTTON_RIGHT) return false;
            int x = 0, y = 0;
            WindowToPicture(ev.button.x, ev.button.y, x, y);
            // Clicks on the menu band or the border are not the game's.
            if (x < 0 || y < 0 || x >= kPictureW || y >= kPictureH) return false;
            e = {ev.button.button == SDL_BUTTON_LEFT ? WindowEvent::LeftDown : WindowEvent::RightDown, 0};
            if (e.type == WindowEvent::LeftDown && !modalDepth_ && (x != sampledX_ || y != sampledY_ || !heldClicks_.empty())) {
                if (heldClicks_.empty()) heldSince_ = SDL_GetTicks();
                heldClicks_.push_back(e);
                return false;
            }
            return true;
        }
        case SDL_MOUSEWHEEL: {
            if (overlayWantsMouse_ || OverlayGrabs()) return false;
            int dy = ev.wheel.y;
            if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
            if (dy == 0) return false;
            e = {WindowEvent::Wheel, dy};
            return true;
        }
        default:
            return false;
    }
}

bool SdlWindow::PollEvent(WindowEvent& e) {
    // No frame ran for a while (the game is paused): the held clicks go as they are.
    if (!heldClicks_.empty() && SDL_GetTicks() - heldSince_ > 200) {
        posted_.insert(posted_.end(), heldClicks_.begin(), heldClicks_.end());
        heldClicks_.clear();
    }
    if (!posted_.empty()) {
        e = posted_.front();
        posted_.pop_front();
        return true;
    }
    if (!Created()) return false;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        lastEvent_ = SDL_GetTicks();
        if (pads_ && pads_->Handle(ev)) {
            // A press may have opened the menu bar or posted a click.
            grabbing_.store(OverlayGrabs());
            if (!posted_.empty()) {
                e = posted_.front();
                posted_.pop_front();
                return true;
            }
            continue;
        }
        surface_.Feed(&ev);
        NoteKey(&ev, false);
        grabbing_.store(OverlayGrabs());
        if (Translate(&ev, e)) return true;
    }
    return false;
}

void SdlWindow::PostEvent(const WindowEvent& e) { posted_.push_back(e); }

void* SdlWindow::DialogPicture(int key, const uint8_t* rgb, int w, int h) {
    if (!Created() || w <= 0 || h <= 0) return nullptr;
    auto it = std::find_if(dialogTextures_.begin(), dialogTextures_.end(), [key](const DialogTexture& t) { return t.key == key; });
    if (it != dialogTextures_.end() && (it->w != w || it->h != h)) {
        SDL_DestroyTexture(it->texture);
        dialogTextures_.erase(it);
        it = dialogTextures_.end();
    }
    if (it == dialogTextures_.end()) {
        SDL_Texture* t = SDL_CreateTexture(surface_.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!t) return nullptr;
        dialogTextures_.push_back({key, w, h, t});
        it = dialogTextures_.end() - 1;
    }
    SDL_UpdateTexture(it->texture, nullptr, rgb, w * 3);
    return it->texture;
}

bool SdlWindow::RunModal(const std::function<bool()>& frame) {
    if (!Created()) return false;
    // A dialog that opens a box from inside its own frame: the box gets an ImGui context of its
    // own, since the outer one is in the middle of a frame.
    ImGuiContext* outer = ImGui::GetCurrentContext();
    ImGuiContext* own = surface_.imgui;
    const bool nested = inFrame_;
    if (nested) {
        own = ImGui::CreateContext();
        ImGui::SetCurrentContext(own);
        SetupDialogFont();
        InitImGuiBackends(surface_.window, surface_.renderer);
    }
    ImGuiContext* savedMain = surface_.imgui;
    surface_.imgui = own;
    ++modalDepth_;
    if (modalEnter_) modalEnter_();

    bool ended = false, closed = false;
    while (!ended && !closed) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            if (pads_ && pads_->Handle(ev, true)) continue;
            surface_.Feed(&ev);
            NoteKey(&ev, true);
            WindowEvent we;
            const bool inputEvent = ev.type == SDL_KEYUP || ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEWHEEL;
            if (!Translate(&ev, we) || inputEvent) continue;
            if (we.type == WindowEvent::Close) {
                closed = true;
            } else if (we.type == WindowEvent::Destroy) {
                closed = true;
                posted_.push_back(we);
            } else {
                // Activation changes still reach the game once the dialog is gone.
                posted_.push_back(we);
            }
        }
        if (closed) break;
        bool goesOn = true;
        const bool wasInFrame = inFrame_;
        inFrame_ = false;
        Draw(&frame, &goesOn);
        inFrame_ = wasInFrame;
        ended = !goesOn;
        SDL_Delay(10);
    }

    if (modalLeave_) modalLeave_();
    --modalDepth_;
    SwallowHeldKeys();
    surface_.imgui = savedMain;
    if (nested) {
        ImGui::SetCurrentContext(own);
        ReleaseDialogFont();
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(own);
    }
    ImGui::SetCurrentContext(outer ? outer : savedMain);
    // The inner box took the releases of the keys that opened and answered it; the outer dialog
    // would hold them down, and its next press of the same key would not count.
    if (nested) ImGui::GetIO().ClearInputKeys();
    lastDraw_ = 0;
    return !closed;
}

namespace {
bool InteractiveDriver();
}

// ---- message boxes

int SdlBoxes::Show(const std::string& text, const std::string& caption, BoxButtons buttons, BoxIcon icon, bool) {
    MessageBoxView box{text, caption, buttons, icon, 0};
    auto frame = [&box] {
        DrawMessageBox(box);
        return box.answer == 0;
    };
    if (window_.Created()) {
        if (!window_.RunModal(frame)) return DismissAnswer(buttons);
        return box.answer;
    }

    // Before the game window exists (a missing scenario, a second copy): a small window of its own,
    // which the window manager titles with the caption.
    ImGuiSurface s;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !InteractiveDriver() || !s.Open(caption, 360, 120, SDL_WINDOW_ALWAYS_ON_TOP)) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return DismissAnswer(buttons);
    }
    box.ownWindow = true;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    bool closed = false, shown = false;
    int width = 0, height = 0;
    while (box.answer == 0 && !closed) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            s.Feed(&ev);
            if (ev.type == SDL_QUIT || (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE))
                closed = true;
        }
        SDL_SetRenderDrawColor(s.renderer, 240, 240, 240, 255);
        SDL_RenderClear(s.renderer);
        s.BeginFrame();
        DrawMessageBox(box);
        s.EndFrame();
        // The window takes the size its contents need once they are laid out, then shows.
        const int w = int(std::ceil(box.size[0])), h = int(std::ceil(box.size[1]));
        if (w > 0 && h > 0 && (w != width || h != height)) {
            width = w;
            height = h;
            SDL_SetWindowSize(s.window, w, h);
            SDL_SetWindowPosition(s.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        if (!shown && width > 0) {
            SDL_ShowWindow(s.window);
            SDL_RaiseWindow(s.window);
            shown = true;
        }
        SDL_Delay(10);
    }
    s.Close();
    ImGui::SetCurrentContext(previous);
    return box.answer != 0 ? box.answer : DismissAnswer(buttons);
}

// ---- platform

SdlPlatform::SdlPlatform(std::filesystem::path gameDir) : fs(std::move(gameDir)) {
    platform.clock = &clock;
    platform.fs = &fs;
    platform.boxes = &boxes;
    platform.input = &input;
    platform.shell = &shell;
    platform.window = &window;
    platform.audio = &audio;
    platform.video = &video;
    platform.headless = false;
}

SdlPlatform::~SdlPlatform() {
    // SDL goes last: the window, the cursor and the controllers belong to it.
    window.SetGamepads(nullptr);
    pads.Close();
    input.Release();
    window.Destroy();
    if (started_) SDL_Quit();
}

namespace {

// Drivers with a person in front of them; "offscreen" and "dummy" would leave a box unanswered.
bool InteractiveDriver() {
    const char* d = SDL_GetCurrentVideoDriver();
    if (!d) return false;
    return std::strcmp(d, "x11") == 0 || std::strcmp(d, "wayland") == 0 || std::strcmp(d, "kmsdrm") == 0;
}

}  // namespace

bool SdlPlatform::Init(std::string& error) {
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "0");
    // The close button asks first; SDL must not turn it into a quit of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        error = SDL_GetError();
        return false;
    }
    started_ = true;
    if (!InteractiveDriver()) {
        error = std::string("no display (SDL video driver \"") + SDL_GetCurrentVideoDriver() + "\")";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

void SdlPlatform::EnableGamepads() {
    if (!started_ || !pads.Init()) return;
    window.SetGamepads(&pads);
}
