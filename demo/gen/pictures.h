#pragma once
// The demo's pictures. Entry numbers are the ones the scenario uses.
#include <string>

#include "demo/gen/canvas.h"

namespace gen {

constexpr int kW = 640, kH = 480;

// Backgrounds ("Data00.odn").
enum Background {
    BgNone = 0,       // never shown: image number 0 means "no picture" to the runtime
    BgBlack = 1,
    BgWhite = 2,
    BgRoom = 3,
    BgStreetDusk = 4,
    BgShoreDay = 5,
    BgShoreNight = 6,
    BgSummerSky = 7,
    // The runtime shows image 8 by itself under the next-scene button's cover and on the way
    // back to the title, between any two scenes: it must belong to none of them.
    BgInterlude = 8,
    BgMemory = 9,
    BgLighthouse = 10,
    BgExtras = 11,    // menu screens (demo/gen/menus.cpp)
    BgGallery = 12,
    BgReplay = 13,
    BgLoadMenu = 14,
    BgTitle = 15,
    BgCount
};

// Sprite sheets ("data01.odn"). Each character pose is a sheet of its own, drawn 280 pixels
// wide at x 0, because a character change swaps whole sheets and keeps the source rectangle.
enum Sprite {
    SpNone = 0,
    SpUiAtlas = 1,
    SpShiori = 2,     // normal, smile, sad, surprised: 2..5
    SpToko = 6,       // 6..9
    SpSaku = 10,      // 10..13
    SpVignette = 14,  // soft-edged screen cover
    SpBlackSheet = 15,  // opaque black, for covers that wipe in stripes
    SpShioriBlinkHalf = 16,  // Shiori's normal pose with the lids half down, then shut
    SpShioriBlinkShut = 17,
    SpBeamCover = 18,         // the lighthouse's light: its colour everywhere, the beam as coverage
    SpOptionBackground = 19,  // the option screen (demo/gen/options.cpp)
    SpOptionParts = 20,
    SpTheaterSheet = 21,      // the sheet the movie menus draw from while they are up
    SpCount,
    // The gallery previews sit where the runtime looks for them: sprite 55 + gallery item.
    SpGalleryPreview = 55,
};

Canvas DrawBackground(int id);
Canvas DrawSprite(int id);
Canvas DrawUiAtlas();

// The gallery shows these backgrounds, item k at cell k.
constexpr int kGalleryCount = 8;
extern const int kGalleryPictures[kGalleryCount];
int GalleryCellX(int k);
int GalleryCellY(int k);
Canvas DrawMenuBackground(int id);
// Sprite SpGalleryPreview + k: gallery picture k at 320x240 in the upper right of the sheet.
Canvas DrawGalleryPreview(int k);
// The menu screens' parts of the UI atlas.
void DrawMenuParts(Canvas& atlas);
// The movie menus' sheet: the film room's panel and the settings room's panel sit where they show
// on screen, so each panel's picture is the sheet's own rectangle; highlights at the top.
Canvas DrawTheaterSheet();
// The option screen's background, its parts atlas, and the option script placing both.
Canvas DrawOptionBackground();
Canvas DrawOptionParts();
std::string OptionScriptText();
constexpr int kOptionScriptEntry = 9;  // in data06, after the written menu scripts
// Raw frames of the lighthouse beam sweeping over the night shore, as grey coverage.
constexpr int kBeamFrames = 12;
constexpr int kBeamFirstRaw = 2;  // raw frames 2 .. 13
Canvas DrawBeamFrame(int k);
// names.txt of the game directory: the speakers the plates of the atlas show.
std::string PlateNamesText();

}  // namespace gen
