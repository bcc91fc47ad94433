#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "sound/sound_state.h"

struct Game;

// The device (start-up and shutdown).
bool AudioDevice_Open(Game& g);
void AudioDevice_Close(Game& g);

// Channels: kinds 0 music, 1 effect, 2..4 voices of "Snd\\data0N.odn", 5 looping effect,
// 6 + c voice of character c. False only when the archive is missing (the message was shown).
bool Sound_Play(Game& g, int kind, int entry);
// Bits: 1 voice, 2 effect slot 0, 4 effect slot 1, 8 effect slot 2.
void Sound_Stop(Game& g, int mask);
// Channel 0 music, 1 effect slot 0, 2 voice; level 0..20.
void Sound_SetVolume(Game& g, int channel, int level);
void Music_SetRawVolume(Game& g, int32_t hundredthsOfDb);
void Music_Stop(Game& g);
void Music_UpdateFade(Game& g);
// Halts the music where it stands and goes on from there (the buffer is kept).
void Music_Pause(Game& g);
void Music_Resume(Game& g);

// Volumes of the levels 0..20, in hundredths of a decibel (levels outside count as 0 or 20).
int32_t ClampedLevel(int32_t level);
int32_t MusicVolumeFor(int level);   // also one-shot effects
int32_t VoiceVolumeFor(int level);   // also the looping effect
// PanSetting 0 centre, 1 left, anything else right, as a buffer pan.
int32_t PanFor(int32_t panSetting);

// Loaders. Raw entries are copied into a stopped buffer; null when the entry cannot be read or
// the buffer cannot be made. A missing archive shows its message only through the archive ids
// (the movie lines name archives of their own and stay quiet).
SoundBufferPtr RawSound_Load(Game& g, ArchiveId id, int entry);
SoundBufferPtr RawSound_LoadPath(Game& g, const std::string& gamePath, int entry, bool* missing = nullptr);
SoundBufferPtr RawSound_FromBytes(Game& g, const uint8_t* data, size_t length);

// Decodes the first page of a voice and starts it; the worker decodes the rest while it plays.
// The buffer becomes g.sound.VoiceBuffer. True when it plays.
bool OggSound_StartVoice(Game& g, ArchiveId id, int number, int entry, int32_t volume,
                         bool* missing = nullptr);
bool OggSound_StartVoiceData(Game& g, std::vector<uint8_t> compressed, uint32_t declaredPcmSize,
                             int32_t volume);
// A movie-script line (0..4) from an archive with a voice-archive index, decoded completely
// before it starts once. Null when nothing plays.
SoundBufferPtr OggSound_StartLine(Game& g, const std::string& gamePath, int entry, int32_t volume,
                                  int line, bool* missing = nullptr);
SoundBufferPtr OggSound_StartLineData(Game& g, std::vector<uint8_t> compressed, uint32_t declaredPcmSize,
                                      int32_t volume, int line);
// Stops a voice decoding in progress and waits for the worker.
void VoiceDecode_Stop(Game& g);
// True while the voice worker is decoding.
bool VoiceDecode_Running(Game& g);
