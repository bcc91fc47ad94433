// The in-picture option screen: built from an option script, drawn from a parts atlas, and
// changing the settings and volumes as the pointer moves over it.
#include "render/option_screen.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "archive/archive.h"
#include "archive/format/index.h"
#include "render/option_script.h"
#include "render/render.h"
#include "shell/frame.h"
#include "shell/game.h"
#include "sound/sound.h"
#include "ui/input.h"

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

// A kind combines a low type bit (1 button, 2 notch, 4 shadow switch, 8 highlight) with a high bit
// naming the setting. Voice groups use three neighbouring bits from kVoiceBit: 0x100000, 0x200000
// and 0x400000.
constexpr int32_t kMusicBit = 0x10000, kEffectsBit = 0x20000, kVoiceBit = 0x100000;
// These include the button bit, so they are compared as whole values, not tested as masks.
constexpr int32_t kWindowMode = 0x4000001, kFullMode = 0x8000001;
constexpr int32_t kTitleBack = 0x10000001, kGameExit = 0x20000001, kClose = 0x40000001;
constexpr int kReturnToTitleCommand = 40048, kQuitCommand = 40049;

OptionScreenState& O(Game& g) { return g.render.option; }

// Both edges are inclusive: x 10 with width 20 covers 10 to 30. Elements that touch share a
// border, and the earlier one in the array gets the pointer. The sums are 64-bit so that large
// script values cannot overflow.
bool Inside(const OptionElement& e, int px, int py) {
    return e.x <= px && int64_t(px) <= int64_t(e.x) + e.width && e.y <= py && int64_t(py) <= int64_t(e.y) + e.height;
}

// Gives 0 to 2 for the lowest voice bit set, 1 for 0x200000 for example, or -1 when the kind has
// none.
int VoiceGroup(int32_t kind) {
    for (int g = 0; g < 3; ++g)
        if (kind & (kVoiceBit << g)) return g;
    return -1;
}

// Whether the setting a button stands for is on (drawn with its "on" picture).
bool SettingOn(Game& g, int32_t kind) {
    const Settings& s = g.settings;
    const SoundSettings& snd = g.sound.settings;
    // Plain commands have no state to show. They are sorted out by exact value before the bit
    // tests.
    if (kind == kTitleBack || kind == kGameExit || kind == kClose) return false;
    if (kind == 4) return s.ShadowEnabled == 1;
    if (kind & kMusicBit) return snd.musicOn != 0;
    if (kind & kEffectsBit) return snd.effectsOn != 0;
    if (const int v = VoiceGroup(kind); v >= 0) return snd.voiceOn[v] != 0;
    for (int c = 0; c < 4; ++c)
        if (kind & (0x10 << c)) return s.TextSpeed == c;
    if (kind & 0x100) return s.ReadTextDisplay == 0;
    if (kind & 0x200) return s.ReadTextDisplay == 1;
    if (kind & 0x400) return s.SkipReadOnly == 0;
    if (kind & 0x800) return s.SkipReadOnly == 1;
    for (int c = 0; c < 3; ++c)
        if (kind & (0x1000 << c)) return s.AutoSpeed == c;
    if (kind & 0x8000) return s.WaitForVoice == 1;
    if (kind & 0x1000000) return s.SimplifiedEffects == 1;
    // Inverted: the "on" picture stands for the menu not being always shown.
    if (kind & 0x2000000) return s.MovieMenuAlwaysShown == 0;
    if (kind & 0x4000000) return s.FullScreen == 0;
    if (kind & 0x8000000) return s.FullScreen == 1;
    return false;
}

// A notch's channel: whether it is on and its level.
bool NotchChannel(Game& g, int32_t kind, int32_t& level) {
    // The level is written even when the channel is off, so callers must check the result before
    // using it. A kind without a channel gives level 0 and false.
    SoundSettings& snd = g.sound.settings;
    if (kind & kMusicBit) return level = snd.musicLevel, snd.musicOn != 0;
    if (kind & kEffectsBit) return level = snd.effectLevel, snd.effectsOn != 0;
    if (const int v = VoiceGroup(kind); v >= 0) return level = snd.voiceLevel[v], snd.voiceOn[v] != 0;
    return level = 0, false;
}

bool LeftDown(Game& g) { return g.platform.input && g.platform.input->LeftButtonDown(); }

void SetEffectLevel(Game& g, int32_t value) {
    SoundSettings& snd = g.sound.settings;
    // The pointer can stay on one notch for many calls, so the test sound plays only when the
    // level really changes. The new level is stored first.
    if (snd.effectLevel != value) {
        snd.effectLevel = value;
        Sound_Play(g, 1, O(g).TestEffect);
    }
}

// As with the effects, the group's test voice plays only on a change.
void SetVoiceLevel(Game& g, int group, int32_t value) {
    SoundSettings& snd = g.sound.settings;
    if (snd.voiceLevel[group] != value) {
        snd.voiceLevel[group] = value;
        Sound_Play(g, 2 + group, O(g).TestVoice[group]);
    }
    // Only the voice of the message on screen is playing; another character's level waits.
    if (g.ui.History[0].voiceCharacter == group) Sound_SetVolume(g, 2, snd.voiceLevel[group]);
}

// Puts back the mode saved by OpenOptionScreen, which has to be read before OptionOpenMode is
// cleared. The mutex is recursive, so a caller may already hold it.
void Close(Game& g) {
    Lock lock(g.StateLock);
    OptionScreenState& o = O(g);
    Sound_Stop(g, 15);
    g.GameMode = o.OptionOpenMode;
    g.render.ActiveEffect = 0;
    g.script.ScriptRun = 0;
    g.ui.SkipMode = 0;
    g.ui.AutoMode = 0;
    o.OptionOpenMode = 0;
    o.DragChannel = 0;
}

// Whole-value commands come first, then the setting bits, and the first match returns. Choices
// such as text speed store the button's own value, while the flip cases toggle, turning any
// non-zero value into 0.
void ClickButton(Game& g, int32_t kind) {
    Settings& s = g.settings;
    SoundSettings& snd = g.sound.settings;
    auto flip = [](uint8_t& b) { b = b ? 0 : 1; };
    if (kind == kClose) return Close(g);
    if (kind == kTitleBack) return void(RunCommand(g, kReturnToTitleCommand));
    if (kind == kGameExit) return void(RunCommand(g, kQuitCommand));
    if (kind & kMusicBit) {
        if (!snd.musicOn) {
            snd.musicOn = 1;
            Sound_SetVolume(g, 0, snd.musicLevel);
        } else {
            snd.musicOn = 0;
            // Switching music off only lowers the raw volume and leaves musicLevel alone, so
            // switching it on again restores the reader's level.
            Music_SetRawVolume(g, -10000);
        }
        return;
    }
    if (kind & kEffectsBit) return flip(snd.effectsOn);
    if (const int v = VoiceGroup(kind); v >= 0) return flip(snd.voiceOn[v]);
    for (int c = 0; c < 4; ++c)
        if (kind & (0x10 << c)) return void(s.TextSpeed = uint8_t(c));
    if (kind & 0x100) return void(s.ReadTextDisplay = 0);
    if (kind & 0x200) return void(s.ReadTextDisplay = 1);
    if (kind & 0x400) return void(s.SkipReadOnly = 0);
    if (kind & 0x800) return void(s.SkipReadOnly = 1);
    for (int c = 0; c < 3; ++c)
        if (kind & (0x1000 << c)) return void(s.AutoSpeed = uint8_t(c));
    if (kind & 0x8000) return flip(s.WaitForVoice);
    if (kind & 0x1000000) return flip(s.SimplifiedEffects);
    if (kind & 0x2000000) return flip(s.MovieMenuAlwaysShown);
    if (kind & 0x4000000) {
        // Acts only on a real change, so a click on the button for the current mode does not apply
        // the display mode again.
        if (s.FullScreen == 1) {
            s.FullScreen = 0;
            ApplyDisplayMode(g, 0);
        }
        return;
    }
    if (kind & 0x8000000) {
        if (s.FullScreen == 0) {
            s.FullScreen = 1;
            ApplyDisplayMode(g, 1);
        }
    }
}

// Failure exit for OpenOptionScreen once the mode has been switched: logs the reason and puts the
// earlier mode back.
void Refuse(Game& g, int entry, const std::string& why) {
    std::fprintf(stderr, "advplayer: option script %d refused: %s\n", entry, why.c_str());
    Lock lock(g.StateLock);
    g.GameMode = O(g).OptionOpenMode;
    O(g).OptionOpenMode = 0;
}

}  // namespace

// Only notes the request. OpenOptionScreen gets its entry as a parameter and does not clear the
// pending flag.
void ArmOptionScreen(Game& g, int entry) {
    O(g).OptionPending = 1;
    O(g).OptionEntry = entry;
}

bool OptionArmed(Game& g) { return O(g).OptionPending != 0; }

int ArmedOptionEntry(Game& g) { return O(g).OptionEntry; }

// Switches the mode, then reads and parses the script, loads the pictures and publishes the
// elements last. On each failure the earlier mode is restored and false returned. Call it only
// while the screen is closed, since the current mode is saved as the one to return to.
bool OpenOptionScreen(Game& g, int entry) {
    OptionScreenState& o = O(g);
    {
        Lock lock(g.StateLock);
        o.OptionOpenMode = g.GameMode;
        g.GameMode = ModeOptionScreen;
        // Zeroed elements have kind 0, which drawing, hovering and clicking skip, so nothing
        // reacts while the new layout is loading.
        std::memset(o.OptionElements, 0, sizeof o.OptionElements);
        o.DragChannel = 0;
    }
    std::vector<uint8_t> archive;
    if (!ReadMenuScriptArchive(g, archive)) {
        Lock lock(g.StateLock);
        g.GameMode = o.OptionOpenMode;
        o.OptionOpenMode = 0;
        return false;
    }
    const odn::MemorySource src(archive);
    const odn::IndexListing index = odn::ReadIndex(src, odn::IndexKind::Relative);
    if (!index.ok()) {
        Refuse(g, entry, std::string("data06.odn: ") + odn::IndexFaultText(index.fault));
        return false;
    }
    // The negative test must come first, because the cast would turn -1 into a huge index.
    if (entry < 0 || size_t(entry) >= index.entries.size()) {
        Refuse(g, entry, "data06.odn has no such entry");
        return false;
    }
    const odn::EntryLocation& at = index.entries[size_t(entry)];
    OptionLayout layout;
    std::string why;
    // Parsed into a local layout, so a refused script leaves nothing half-written in the screen's
    // state.
    if (!ParseOptionScript(archive.data() + at.offset, size_t(at.length), layout, why)) {
        Refuse(g, entry, why);
        return false;
    }

    RenderState& r = g.render;
    // Checked before LoadSprite writes whole pictures into these buffers.
    if (r.ThumbnailSheet.size() < size_t(kFrameBytes) || r.ThumbnailAlpha.size() < size_t(kFrameBytes)) {
        Refuse(g, entry, "the picture buffers are not there");
        return false;
    }
    if (layout.hasState) {
        // The background is the first sprite over black; the atlas then takes the second.
        LoadSprite(g, layout.background, r.ThumbnailSheet.data(), r.ThumbnailAlpha.data(), kScreenW, kScreenH);
        Lock lock(g.StateLock);
        o.OptionBackground.assign(kFrameAlloc, 0);
        // The background must be flattened into its own buffer now, because the atlas is loaded
        // into the same sheet and alpha buffers next.
        BlendMasked(o.OptionBackground.data(), r.ThumbnailSheet.data(), r.ThumbnailAlpha.data(), kFrameBytes, 255);
    }
    if (layout.hasState)
        LoadSprite(g, layout.atlas, r.ThumbnailSheet.data(), r.ThumbnailAlpha.data(), kScreenW, kScreenH);
    Lock lock(g.StateLock);
    // A script without a state has no pictures, so the background is black and the sheet is
    // cleared of what it held before.
    if (!layout.hasState) {
        o.OptionBackground.assign(kFrameAlloc, 0);
        std::memset(r.ThumbnailSheet.data(), 0, kFrameBytes);
        std::memset(r.ThumbnailAlpha.data(), 0, kFrameBytes);
    }
    std::memcpy(o.OptionElements, layout.elements, sizeof o.OptionElements);
    o.TestEffect = layout.testEffect;
    std::memcpy(o.TestVoice, layout.testVoice, sizeof o.TestVoice);
    return true;
}

// Paints the background at full level, then the elements in array order. Buffers that are too
// small end the drawing early instead of being read.
void ComposeOptionScreen(Game& g) {
    RenderState& r = g.render;
    OptionScreenState& o = O(g);
    if (r.ComposeBuffer.size() < size_t(kFrameBytes)) return;
    uint8_t* out = r.ComposeBuffer.data();
    if (o.OptionBackground.size() >= size_t(kFrameBytes)) BlendLevel(out, o.OptionBackground.data(), kFrameBytes, 255);
    if (r.ThumbnailSheet.size() < size_t(kFrameBytes) || r.ThumbnailAlpha.size() < size_t(kFrameBytes)) return;
    const uint8_t* sheet = r.ThumbnailSheet.data();
    const uint8_t* alpha = r.ThumbnailAlpha.data();
    for (const OptionElement& e : o.OptionElements) {
        if (e.kind == 0) continue;
        // A setting that is off draws nothing, so the background shows through at that place.
        if ((e.kind & 5) && SettingOn(g, e.kind))
            SheetRect(out, sheet, alpha, e.x, e.y, e.onX, e.onY, e.width, e.height, 255);
        int32_t level = 0;
        // Lights the notches up to the current level: with values 1, 2 and 3 and level 2, the
        // first two are drawn. A channel that is switched off lights none.
        if ((e.kind & 2) && NotchChannel(g, e.kind, level) && e.value <= level)
            SheetRect(out, sheet, alpha, e.x, e.y, e.imageX, e.imageY, e.width, e.height, 255);
        if (e.kind & 8) SheetRect(out, sheet, alpha, e.x, e.y, e.onX, e.onY, e.width, e.height, 255);
    }
}

// DragChannel is 0 for no drag, 1 for music, 2 for effects and 3 to 5 for the voice groups. A drag
// stays with the channel it began on, so crossing another slider with the button held changes
// nothing there.
void OptionHover(Game& g, int px, int py) {
    OptionScreenState& o = O(g);
    SoundSettings& snd = g.sound.settings;
    const bool left = LeftDown(g);
    for (int i = 0; i < kOptionHighlight; ++i) {
        const OptionElement& e = o.OptionElements[i];
        if (e.kind == 0 || !Inside(e, px, py)) continue;
        if (e.kind & 5) {
            // Buttons do not light up during a drag. Breaking out, not returning, lets the code
            // after the loop clear the highlight and notice a release.
            if (o.DragChannel != 0) break;
            const bool hidden = (e.kind == kWindowMode && g.settings.FullScreen == 0) ||
                                (e.kind == kFullMode && g.settings.FullScreen == 1);
            if (hidden) return;
            Lock lock(g.StateLock);
            OptionElement& h = o.OptionElements[kOptionHighlight];
            // The highlight reuses the element's place and size, takes its imageX and imageY as
            // the atlas source, and gets kind 8, which ComposeOptionScreen draws without asking
            // for a setting.
            h = OptionElement{e.x, e.y, e.width, e.height, e.imageX, e.imageY, 0, 0, 8, 0};
            return;
        }
        if (!(e.kind & 2) || !left) continue;
        if ((e.kind & kMusicBit) && (o.DragChannel == 0 || o.DragChannel == 1) && snd.musicOn) {
            snd.musicLevel = e.value;
            Sound_SetVolume(g, 0, snd.musicLevel);
            o.DragChannel = 1;
            return;
        }
        if ((e.kind & kEffectsBit) && (o.DragChannel == 0 || o.DragChannel == 2) && snd.effectsOn) {
            SetEffectLevel(g, e.value);
            // The volume is applied on each pass, while SetEffectLevel plays the test sound only
            // when the level differs.
            Sound_SetVolume(g, 1, snd.effectLevel);
            o.DragChannel = 2;
            return;
        }
        const int v = VoiceGroup(e.kind);
        if (v >= 0 && (o.DragChannel == 0 || o.DragChannel == 3 + v) && snd.voiceOn[v]) {
            SetVoiceLevel(g, v, e.value);
            o.DragChannel = 3 + v;
            return;
        }
    }
    // Each release during a drag gets here: with the button up, notches are skipped, and a button
    // under the pointer breaks out of the loop.
    if (o.DragChannel != 0 && !left) o.DragChannel = 0;
    Lock lock(g.StateLock);
    o.OptionElements[kOptionHighlight] = OptionElement{};
}

void OptionClick(Game& g, int px, int py) {
    OptionScreenState& o = O(g);
    for (int i = 0; i < kOptionHighlight; ++i) {
        // Taken by value, so the click is handled from one fixed element even if the array changes
        // meanwhile.
        const OptionElement e = o.OptionElements[i];
        if (e.kind == 0 || !Inside(e, px, py)) continue;
        if (e.kind & 1) {
            ClickButton(g, e.kind);
        } else if (e.kind & 2) {
            SoundSettings& snd = g.sound.settings;
            int32_t level = 0;
            // A channel that is switched off ignores clicks on its notches.
            if (!NotchChannel(g, e.kind, level)) return;
            if (e.kind & kMusicBit) {
                snd.musicLevel = e.value;
                Sound_SetVolume(g, 0, snd.musicLevel);
            } else if (e.kind & kEffectsBit) {
                SetEffectLevel(g, e.value);
            } else if (const int v = VoiceGroup(e.kind); v >= 0) {
                SetVoiceLevel(g, v, e.value);
            }
        } else if (e.kind == 4) {
            g.settings.ShadowEnabled = g.settings.ShadowEnabled ? 0 : 1;
        }
        // Only the first element under the pointer is handled, even if others overlap it.
        return;
    }
}

void OptionRightClick(Game& g) {
    OptionScreenState& o = O(g);
    for (int i = 0; i < kOptionHighlight; ++i) {
        const OptionElement& e = o.OptionElements[i];
        // Right click acts as a click one pixel inside the close button. OptionClick looks the
        // element up again by position, so an earlier element covering that point would get the
        // click.
        if ((e.kind & 0x40000000) && (e.kind & 1)) return OptionClick(g, e.x + 1, e.y + 1);
    }
    // A screen without a close button still lets the reader out.
    Close(g);
}
