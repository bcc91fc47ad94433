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
// names.txt of the game directory: the speakers the plates of the atlas show.
std::string PlateNamesText();

}  // namespace gen
