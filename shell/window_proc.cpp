#include "shell/window_proc.h"

#include "render/render.h"
#include "shell/frame.h"
#include "shell/game.h"
#include "sound/sound.h"
#include "ui/input.h"
#include "ui/menu_state.h"

namespace {

void SetPointer(Game& g, bool visible) {
    if (g.platform.input) g.platform.input->SetPointerVisible(visible);
}

// The close confirmation of the title-bar button.
void AskClose(Game& g) {
    g.RenderEnabled = 0;
    const int answer = g.platform.boxes->Show("ゲームを終了しますか？", "ゲーム終了確認", BoxButtons::YesNo);
    if (answer == AnswerYes) {
        g.QuitRequested = 1;
        return;
    }
    g.RenderEnabled = 1;
}

void OnActivate(Game& g, bool active) {
    if (g.settings.FullScreen) {
        g.shell.RunState = 1;
        g.shell.ResumePending = 0;
    } else if (active) {
        // The desktop decorates a window only once it is shown, so the caption's height is
        // known for sure from the first activation on.
        if (g.platform.window) g.shell.CaptionMenuHeight = g.platform.window->CaptionMenuHeight();
        if (g.RenderEnabled == 0) g.RenderEnabled = 1;
        // Not a blocking wait: the window keeps redrawing, and a new deactivation cancels it.
        g.shell.ResumePending = 1;
        g.shell.ResumeAt = g.Now() + kResumeDelayMs;
    } else {
        if (g.RenderEnabled == 1) g.RenderEnabled = 0;
        g.shell.RunState = 0;
        g.shell.ResumePending = 0;
        g.ui.KeyUpSeen = 1;
    }
    SetPointer(g, false);
    SetPointer(g, true);
}

// A click or right click while skipping only ends the skip.
bool EndSkipInsteadOfClick(Game& g) {
    if (!g.ui.SkipMode || (g.GameMode != ModeMessage && g.GameMode != ModeMessageB)) return false;
    g.ui.SkipMode = 0;
    g.render.Layers[LayerSkipIndicator].flags = 0;
    UpdateMenuState(g, 0x800);
    return true;
}

}  // namespace

void OnWindowCreated(Game& g) {
    g.ui.KeyUpSeen = 1;
    if (g.platform.input) g.platform.input->PointerPosition(g.ui.PointerX, g.ui.PointerY);
    if (g.platform.window) g.shell.CaptionMenuHeight = g.platform.window->CaptionMenuHeight();
    g.shell.WindowCreated = 1;
}

bool TickAllowed(Game& g) {
    if (g.shell.ResumePending && static_cast<int32_t>(g.Now() - g.shell.ResumeAt) >= 0) {
        g.shell.ResumePending = 0;
        g.shell.RunState = 1;
    }
    return g.shell.RunState == 1;
}

void HandleWindowEvent(Game& g, const WindowEvent& e) {
    // Clicks, commands and activation may load pictures without touching a layer record.
    NoteFrameChange(g);
    switch (e.type) {
        case WindowEvent::Close:
            AskClose(g);
            break;
        case WindowEvent::Destroy:
            g.QuitRequested = 1;
            break;
        case WindowEvent::Activate:
            OnActivate(g, e.value == 0);
            break;
        case WindowEvent::Deactivate:
            OnActivate(g, false);
            break;
        case WindowEvent::FocusGained:
            if (g.shell.ShellOpenPending) {
                ApplyDisplayMode(g, g.settings.FullScreen);
                g.shell.ShellOpenPending = 0;
            }
            if (g.sound.settings.musicOn) Sound_SetVolume(g, 0, g.sound.settings.musicLevel);
            break;
        case WindowEvent::KeyUp:
            g.ui.KeyUpSeen = 1;
            break;
        case WindowEvent::LeftDown:
            if (!EndSkipInsteadOfClick(g)) ClickAt(g, g.ui.PointerX, g.ui.PointerY);
            break;
        case WindowEvent::RightDown:
            if (!EndSkipInsteadOfClick(g)) RightClick(g);
            break;
        case WindowEvent::Wheel:
            RunCommand(g, e.value > 0 ? 40001 : 40002);
            break;
        case WindowEvent::Command:
            RunCommand(g, e.value);
            break;
    }
}
