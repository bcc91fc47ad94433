#pragma once
// JPEG-frame movies, movie-script sound lines and video.
#include <cstdint>

struct MovieState {
    char VideoFileName[260] = {};  // cleared by ResetGame
};
