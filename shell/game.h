#pragma once
// The whole game state. One Game per run (or per test); free functions of each subsystem
// operate on it. Each member struct belongs to the subsystem in whose folder it is defined.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "archive/archive_state.h"
#include "movie/movie_state.h"
#include "platform/platform.h"
#include "render/render_state.h"
#include "save/save_state.h"
#include "script/script_state.h"
#include "shell/game_mode.h"
#include "shell/shell_state.h"
#include "sound/sound_state.h"
#include "text/text_state.h"
#include "ui/ui_state.h"

struct Game {
    explicit Game(Platform& p) : platform(p) {}
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    Platform& platform;

    // Shared by the main thread and the render thread; re-entrant for its owner.
    std::recursive_mutex StateLock;
    std::atomic<int32_t> QuitRequested{0};
    std::atomic<int32_t> RenderEnabled{0};
    int32_t GameMode = ModeMessage;
    int32_t ExitCode = 0;

    Settings settings;
    ShellState shell;
    ScriptState script;
    RenderState render;
    TextState text;
    SoundState sound;
    MovieState movie;
    UiState ui;
    SaveState save;
    ArchiveState archive;

    uint32_t Now() { return platform.clock->NowMs(); }
};
