// The patch dialog on SDL2 and Dear ImGui: one read-only text box and the start and exit buttons.
#include "patch/dialog.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imgui.h"
#include "imgui_impl_sdl.h"
#include "imgui_impl_sdlrenderer.h"
#include "patch/core/session.h"
#include "patch/core/texts.h"

namespace sndpatch {

namespace {

constexpr int kWidth = 400, kHeight = 300;
constexpr float kFontSize = 16.0f;

// A button label with its "&" mnemonic taken out: what to draw, which letter to underline.
struct Mnemonic {
    std::string label;
    size_t underlineAt = std::string::npos;  // byte offset of the letter in `label`
    SDL_Keycode key = SDLK_UNKNOWN;
};

// Only the "&" is skipped; the letter after it is added on the next turn, so the label's length at
// that moment is the letter's offset. In UTF-8 "開始(&S)" becomes "開始(S)" with offset 7: two
// characters of three bytes and the bracket. A later "&", or one at the end, stays in the label.
Mnemonic ParseMnemonic(std::string_view text) {
    Mnemonic m;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && m.underlineAt == std::string::npos) {
            m.underlineAt = m.label.size();
            char c = text[i + 1];
            // SDL keycodes for letters are the lower-case ASCII values, whether or not Shift is
            // held.
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            m.key = static_cast<SDL_Keycode>(c);
            continue;
        }
        m.label += text[i];
    }
    return m;
}

// The Japanese face through fontconfig; empty when none is installed.
std::string FindJapaneseFont() {
    std::string path;
    if (!FcInit()) return path;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("IPAGothic"));
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    // Fontconfig expects both substitutions on the pattern before it is matched.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    if (FcPattern* match = FcFontMatch(nullptr, pat, &res)) {
        FcChar8* file = nullptr;
        // The file name belongs to the matched pattern, so it is copied into `path` before the
        // pattern is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) path = reinterpret_cast<char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    return path;
}

// Shared between the window loop and the patch worker.
struct DialogModel {
    std::mutex lock;
    std::string text;
    bool startEnabled = false;
    bool exitEnabled = true;
    bool changed = true;
};

Uint32 g_wakeEvent = 0;

// Called from the worker to end the loop's wait for events, so new text appears at once and not
// after the timeout. Nothing looks at the event's type; its arrival is enough. SDL_PushEvent may
// be called from any thread.
void Wake() {
    SDL_Event e{};
    e.type = g_wakeEvent;
    SDL_PushEvent(&e);
}

// A push button that can be disabled, with its mnemonic letter underlined.
bool DialogButton(const Mnemonic& m, bool enabled, ImVec2 size) {
    ImGui::BeginDisabled(!enabled);
    bool pressed = ImGui::Button(m.label.c_str(), size);
    if (m.underlineAt != std::string::npos) {
        ImVec2 rmin = ImGui::GetItemRectMin(), rmax = ImGui::GetItemRectMax();
        ImVec2 full = ImGui::CalcTextSize(m.label.c_str());
        // ImGui centres the label, so its left edge is the button's middle less half the text
        // width, and the width of the text before the letter is added. For a button from 100 to
        // 196, a label 56 wide and 40 before the letter, x0 is (296 - 56) / 2 + 40 = 160.
        float x0 = (rmin.x + rmax.x - full.x) * 0.5f +
                   ImGui::CalcTextSize(m.label.c_str(), m.label.c_str() + m.underlineAt).x;
        // Measures a single byte, so the mnemonic has to be an ASCII letter.
        float x1 = x0 + ImGui::CalcTextSize(m.label.c_str() + m.underlineAt, m.label.c_str() + m.underlineAt + 1).x;
        float y = (rmin.y + rmax.y + full.y) * 0.5f;
        ImU32 col = ImGui::GetColorU32(ImGuiCol_Text);
        ImGui::GetWindowDrawList()->AddLine(ImVec2(x0, y), ImVec2(x1, y), col, 1.0f);
    }
    ImGui::EndDisabled();
    return pressed && enabled;
}

// Breaks lines that do not fit the box, as a multi-line edit box without horizontal scrolling
// does; long paths in the problem texts would be cut off otherwise.
std::string WrapToWidth(const std::string& text, float width) {
    ImFont* font = ImGui::GetFont();
    float scale = ImGui::GetFontSize() / font->FontSize;
    std::string out;
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end) {
        const char* eol = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
        if (!eol) eol = end;
        const char* line = p;
        while (line < eol) {
            const char* cut = font->CalcWordWrapPositionA(scale, line, eol, width);
            // Takes at least one byte even if not a single character fits the width; without that
            // the loop would never advance.
            if (cut <= line) cut = line + 1;
            // Never split a UTF-8 sequence.
            while (cut < eol && (static_cast<unsigned char>(*cut) & 0xC0) == 0x80) ++cut;
            out.append(line, cut);
            if (cut < eol) out += '\n';
            // Spaces at a wrap point are skipped so the continued line does not start indented;
            // those at the start of an original line stay.
            line = cut;
            while (line < eol && *line == ' ') ++line;
        }
        if (eol < end) out += '\n';
        p = eol + 1;
    }
    return out;
}

}  // namespace

int RunDialog(const CommandLine& cmd) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::cerr << "sndpatch: cannot open a window (" << SDL_GetError() << "); try --cli\n";
        return ExitFailed;
    }
    // Without a display SDL falls back to drawing nowhere, and a window nobody can see would wait
    // for a click forever.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || !*asked) &&
        (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
        std::cerr << "sndpatch: no display to open the dialog on; try --cli\n";
        SDL_Quit();
        return ExitFailed;
    }
    g_wakeEvent = SDL_RegisterEvents(1);
    SDL_Window* window = SDL_CreateWindow(std::string(DialogTitle).c_str(), SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, kWidth, kHeight, SDL_WINDOW_SHOWN);
    // A dialog of text and two buttons needs no 3D stack (without a GPU, a software GL with a
    // thread per core); SDL_RENDER_DRIVER still picks another renderer.
    SDL_Renderer* renderer = nullptr;
    const char* askedRenderer = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (window && (!askedRenderer || !*askedRenderer || SDL_strcasecmp(askedRenderer, "software") == 0)) {
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (window && !renderer)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!window || !renderer) {
        std::cerr << "sndpatch: cannot open a window (" << SDL_GetError() << "); try --cli\n";
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return ExitFailed;
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.FrameBorderSize = 1.0f;
    style.ChildBorderSize = 1.0f;

    // Every text the dialog can show, so no glyph is missing whatever the ideograph table holds.
    static ImVector<ImWchar> ranges;
    {
        ImFontGlyphRangesBuilder b;
        b.AddRanges(io.Fonts->GetGlyphRangesJapanese());
        for (std::string_view t : {IntroText, NotInstalledText, PackageDoneText, DownloadDoneText, LogHeader,
                                   PackageStartText, PackageEndText, DownloadStartText, DownloadEndText, AllDoneText,
                                   DialogTitle, StartButtonText, ExitButtonText}) {
            std::string s(t);
            b.AddText(s.c_str());
        }
        for (const std::string& s : {EditionProblemText(true, ""), EditionProblemText(false, ""),
                                     PatchFailedText(true, false, ""), PatchFailedText(false, true, "")})
            b.AddText(s.c_str());
        b.BuildRanges(&ranges);
    }
    std::string fontPath = FindJapaneseFont();
    if (fontPath.empty() || !io.Fonts->AddFontFromFileTTF(fontPath.c_str(), kFontSize, nullptr, ranges.Data)) {
        std::cerr << "sndpatch: no Japanese font found (install fonts-ipafont-gothic); texts may not show\n";
        io.Fonts->AddFontDefault();
    }

    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);

    Detection detection = DetectEditions(LocateWine(cmd.systemDir));
    DialogModel model;
    model.text = StartupText(detection);
    model.startEnabled = CanStart(detection);

    const Mnemonic start = ParseMnemonic(StartButtonText), quit = ParseMnemonic(ExitButtonText);
    std::thread worker;
    std::string plain;        // the text with LF line ends
    std::string shown;        // the same wrapped to the box
    float wrappedAt = -1.0f;
    std::vector<char> buffer;  // what the text box edits (read-only)
    bool running = true;

    auto pressStart = [&] {
        {
            std::lock_guard<std::mutex> g(model.lock);
            if (!model.startEnabled) return;
            model.startEnabled = false;
            model.exitEnabled = false;
        }
        worker = std::thread([&] {
            RunStart(detection, [&](const std::string& log, const std::string&, bool) {
                std::lock_guard<std::mutex> g(model.lock);
                model.text = log;
                model.changed = true;
                Wake();
            });
            std::lock_guard<std::mutex> g(model.lock);
            model.exitEnabled = true;
            model.changed = true;
            Wake();
        });
    };
    auto pressExit = [&] {
        std::lock_guard<std::mutex> g(model.lock);
        if (model.exitEnabled) running = false;
    };

    int idleFrames = 0;
    while (running) {
        SDL_Event e;
        bool got = idleFrames > 2 ? SDL_WaitEventTimeout(&e, 250) != 0 : SDL_PollEvent(&e) != 0;
        while (got) {
            ImGui_ImplSDL2_ProcessEvent(&e);
            idleFrames = 0;
            if (e.type == SDL_QUIT ||
                (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
                pressExit();  // like the dialog's close box: only while exit is enabled
            } else if (e.type == SDL_KEYDOWN && !e.key.repeat) {
                bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
                SDL_Keycode k = e.key.keysym.sym;
                if ((alt && k == start.key) || k == SDLK_RETURN || k == SDLK_KP_ENTER) pressStart();
                else if ((alt && k == quit.key) || k == SDLK_ESCAPE) pressExit();
            }
            got = SDL_PollEvent(&e) != 0;
        }
        ++idleFrames;

        bool startEnabled, exitEnabled;
        {
            std::lock_guard<std::mutex> g(model.lock);
            if (model.changed) {
                plain = ToTerminalLines(model.text);
                wrappedAt = -1.0f;
                model.changed = false;
                idleFrames = 0;
            }
            startEnabled = model.startEnabled;
            exitEnabled = model.exitEnabled;
        }

        ImGui_ImplSDLRenderer_NewFrame();
        // The renderer holds the atlas now: the copy of the font file and the atlas pixels go.
        if (io.Fonts->TexPixelsAlpha8 || io.Fonts->TexPixelsRGBA32) {
            io.Fonts->ClearInputData();
            io.Fonts->ClearTexData();
        }
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##dialog", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
        const ImVec2 buttonSize(96, 0);
        float buttonsHeight = ImGui::GetFrameHeight() + style.ItemSpacing.y;
        ImVec2 area(ImGui::GetContentRegionAvail().x, ImGui::GetContentRegionAvail().y - buttonsHeight);

        // The box always shows its vertical scroll bar; the text field inside is as tall as its
        // text, so the surrounding child does the scrolling.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetStyleColorVec4(ImGuiCol_FrameBg));
        ImGui::BeginChild("##log", area, true, ImGuiWindowFlags_AlwaysVerticalScrollbar);
        float wrapWidth = ImGui::GetContentRegionAvail().x - style.FramePadding.x * 2 - 2;
        if (wrapWidth != wrappedAt) {
            shown = WrapToWidth(plain, wrapWidth);
            buffer.assign(shown.begin(), shown.end());
            buffer.push_back('\0');
            wrappedAt = wrapWidth;
        }
        float textHeight = ImGui::CalcTextSize(shown.c_str()).y + style.FramePadding.y * 2 + kFontSize;
        ImVec2 field(ImGui::GetContentRegionAvail().x, std::max(ImGui::GetContentRegionAvail().y, textHeight));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
        ImGui::InputTextMultiline("##text", buffer.data(), buffer.size(), field, ImGuiInputTextFlags_ReadOnly);
        ImGui::PopStyleVar();
        ImGui::EndChild();
        ImGui::PopStyleColor();

        float right = ImGui::GetWindowContentRegionMax().x;
        ImGui::SetCursorPosX(right - buttonSize.x * 2 - style.ItemSpacing.x);
        if (DialogButton(start, startEnabled, buttonSize)) pressStart();
        ImGui::SameLine();
        if (DialogButton(quit, exitEnabled, buttonSize)) pressExit();
        ImGui::End();

        ImGui::Render();
        SDL_SetRenderDrawColor(renderer, 240, 240, 240, 255);
        SDL_RenderClear(renderer);
        ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
        SDL_RenderPresent(renderer);
    }

    if (worker.joinable()) worker.join();
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return ExitOk;
}

}  // namespace sndpatch
