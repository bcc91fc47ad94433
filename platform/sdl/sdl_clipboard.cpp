/*
 * Puts UTF-8 text on the desktop clipboard; without SDL video it does nothing, and failures are
 * logged.
 */
#include "platform/sdl/sdl_clipboard.h"

#include <SDL.h>

#include <cstdio>

void SdlSetClipboardText(const std::string& utf8) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    if (SDL_SetClipboardText(utf8.c_str()) != 0)
        std::fprintf(stderr, "advplayer: cannot set the clipboard: %s\n", SDL_GetError());
}
