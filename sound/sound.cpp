// The channels: music, three effect slots and the voice; the music fade.
#include "sound/sound.h"

#include <algorithm>

#include "shell/game.h"
#include "sound/audio_device.h"
#include "sound/ogg_sound.h"

namespace {

// Empties a channel and tolerates one that is already empty. The buffer is released explicitly
// before the pointer is dropped, since other shared owners, such as the decoder's workerBuffer,
// may keep the object alive.
void ReleaseBuffer(SoundBufferPtr& b) {
    if (!b) return;
    b->Release();
    b.reset();
}

void Started(Game& g, int kind, int entry, int32_t volume) {
    if (g.sound.OnSoundStarted) g.sound.OnSoundStarted(kind, entry, volume);
}

struct KindArchive {
    ArchiveId id;
    int number;
};

}  // namespace

// Levels come from the settings file; a damaged one plays as the nearest level there is
// instead of overflowing into some arbitrary volume.
int32_t ClampedLevel(int32_t level) { return std::clamp<int32_t>(level, 0, 20); }
// Linear in steps of 150: level 20 gives 0, 10 gives -1500 and 0 gives -3000. The voice scale
// below is flatter, with 10 giving -1000.
int32_t MusicVolumeFor(int level) { return 150 * ClampedLevel(level) - 3000; }
int32_t VoiceVolumeFor(int level) { return 100 * ClampedLevel(level) - 2000; }

bool AudioDevice_Open(Game& g) {
    if (!g.platform.audio || !g.platform.audio->Open()) return false;
    for (auto& s : g.sound.EffectSlot) s.reset();
    g.sound.NextEffectSlot = 0;
    return true;
}

// The worker is joined first because it writes into the voice buffer; the buffers then go before
// the device closes.
void AudioDevice_Close(Game& g) {
    VoiceDecode_Stop(g);
    ReleaseBuffer(g.sound.MusicBuffer);
    for (auto& s : g.sound.EffectSlot) ReleaseBuffer(s);
    ReleaseBuffer(g.sound.VoiceBuffer);
    if (g.platform.audio) g.platform.audio->Close();
}

bool Sound_Play(Game& g, int kind, int entry) {
    SoundState& s = g.sound;
    const bool voice = kind >= 2 && kind != 5;
    // Kinds 2..4 map to characters 0..2 and kinds from 6 count from 0 again, so 7 is character 1
    // and 23 is the last, 17.
    const int character = kind <= 4 ? kind - 2 : kind - 6;
    if (kind < 0 || (voice && character >= kVoiceCharacters)) return true;  // no such channel: nothing to open

    // Done before the archive and voiceOn checks, so a muted or missing voice of these kinds still
    // cuts off the current one.
    if (kind >= 2 && kind <= 4) Sound_Stop(g, 1);
    if (voice) Decoding(g).VoiceKeepDecoding.store(1);

    // Music keeps this default. Kinds 2..4 add the character to Snd00, so those three archive ids
    // must stay consecutive.
    KindArchive a{ArchiveId::Data03, 0};
    if (kind == 1 || kind == 5) a = {ArchiveId::Data04, 0};
    else if (kind >= 2 && kind <= 4) a = {ArchiveId(int(ArchiveId::Snd00) + character), 0};
    else if (kind >= 6) a = {ArchiveId::SndFurther, character};

    if (!g.platform.fs || !g.platform.fs->Exists(ArchiveGamePath(a.id, a.number))) {
        ShowMissingArchive(g, a.id, true, a.number);
        return false;
    }

    const SoundSettings& set = s.settings;
    switch (kind) {
        case 0: {
            // The old track goes before the load, so an unreadable entry leaves silence. That
            // still returns true, as false is kept for a missing archive.
            ReleaseBuffer(s.MusicBuffer);
            s.MusicBuffer = RawSound_Load(g, a.id, entry);
            if (!s.MusicBuffer) return true;
            // Switched-off music still loops at the minimum volume, so a later volume change is
            // enough to make it heard.
            const int32_t v = set.musicOn ? MusicVolumeFor(set.musicLevel) : kVolumeMin;
            s.MusicBuffer->SetVolume(v);
            s.MusicBuffer->Play(true);
            Started(g, kind, entry, v);
            return true;
        }
        case 1: {
            const int slot = s.NextEffectSlot;
            ReleaseBuffer(s.EffectSlot[slot]);
            s.EffectSlot[slot] = RawSound_Load(g, a.id, entry);
            // Slots rotate 0, 1, 2, 0, so a fourth effect replaces the first. The turn advances
            // even when the load failed.
            s.NextEffectSlot = (slot + 1) % 3;
            SoundBufferPtr& b = s.EffectSlot[slot];
            if (!b) return true;
            const int32_t v = MusicVolumeFor(set.effectLevel);
            b->SetVolume(v);
            if (set.effectsOn) {
                b->Play(false);
                Started(g, kind, entry, v);
            }
            return true;
        }
        case 5: {
            // The looping effect shares slot 0 with the one-shot effects and leaves their rotation
            // alone, so a one-shot whose turn is slot 0 replaces it.
            ReleaseBuffer(s.EffectSlot[0]);
            s.EffectSlot[0] = RawSound_Load(g, a.id, entry);
            SoundBufferPtr& b = s.EffectSlot[0];
            if (!b) return true;
            const int32_t v = VoiceVolumeFor(set.effectLevel);
            b->SetVolume(v);
            if (set.effectsOn) {
                b->Play(true);
                Started(g, kind, entry, v);
            }
            return true;
        }
        default: {
            if (!set.voiceOn[character]) return true;  // for kinds 6 up the current voice plays on
            if (kind >= 6) Sound_Stop(g, 1);
            const int32_t v = VoiceVolumeFor(set.voiceLevel[character]);
            s.LastVoiceArchive = character;
            bool missing = false;
            if (OggSound_StartVoice(g, a.id, a.number, entry, v, &missing)) Started(g, kind, entry, v);
            return !missing;
        }
    }
}

void Sound_Stop(Game& g, int mask) {
    SoundState& s = g.sound;
    if ((mask & 1) && s.VoiceBuffer) {
        // The worker must have ended before the buffer it fills is released.
        VoiceDecode_Stop(g);
        ReleaseBuffer(s.VoiceBuffer);
    }
    for (int i = 0; i < 3; ++i)
        if (mask & (2 << i)) ReleaseBuffer(s.EffectSlot[i]);
}

// Changes only a buffer that exists now; the settings are not written, so the next Sound_Play uses
// the stored level.
void Sound_SetVolume(Game& g, int channel, int level) {
    SoundState& s = g.sound;
    switch (channel) {
        case 0: if (s.MusicBuffer) s.MusicBuffer->SetVolume(MusicVolumeFor(level)); break;
        case 1: if (s.EffectSlot[0]) s.EffectSlot[0]->SetVolume(MusicVolumeFor(level)); break;
        case 2: if (s.VoiceBuffer) s.VoiceBuffer->SetVolume(VoiceVolumeFor(level)); break;
        default: break;
    }
}

void Music_SetRawVolume(Game& g, int32_t v) {
    if (g.sound.MusicBuffer) g.sound.MusicBuffer->SetVolume(v);
}

void Music_Stop(Game& g) {
    ReleaseBuffer(g.sound.MusicBuffer);
    // Without this, a fade in progress would carry over to the next track.
    g.sound.MusicFade.fadeState = 0;
}

void Music_UpdateFade(Game& g) {
    SoundState& s = g.sound;
    MusicFadeState& f = s.MusicFade;
    if (f.fadeState == 2) {
        ReleaseBuffer(s.MusicBuffer);
        f.fadeState = 0;
        return;
    }
    if (f.fadeState != 1) return;
    if (f.fadeDuration == 0) {  // nothing sets this, but a division by it must not happen
        Music_Stop(g);
        return;
    }
    const int32_t level = ClampedLevel(s.settings.musicLevel);
    // Volume units lost per millisecond, in whole numbers: level 10 over 1000 ms gives 9000 / 1000
    // = 9. Starting at -1500, the volume passes -8000 after 723 ms.
    const int32_t rate = (100 - level) * 100 / f.fadeDuration;
    // The signed 32-bit difference stays right when the clock wraps: start 0xFFFFFFF0 and now 0x10
    // give 32. The product below is 64-bit so that a long elapsed time cannot overflow it.
    const int64_t elapsed = int64_t(int32_t(g.Now() - uint32_t(g.ui.AutoWaitStart)));
    const int64_t volume = int64_t(MusicVolumeFor(level)) - elapsed * rate;
    // Tested before musicOn, so a muted track is also released when its fade ends.
    if (volume <= -8000) {
        Music_Stop(g);
        return;
    }
    // A value above 0 (the shared start time moved ahead of now) is refused by the buffer.
    if (s.settings.musicOn && s.MusicBuffer && volume <= INT32_MAX) s.MusicBuffer->SetVolume(int32_t(volume));
}

void Music_Pause(Game& g) {
    // The fade state is untouched, so a running fade keeps counting by the clock during a pause.
    if (g.sound.MusicBuffer) g.sound.MusicBuffer->Stop();
}

void Music_Resume(Game& g) {
    if (g.sound.MusicBuffer) g.sound.MusicBuffer->Play(true);
}
