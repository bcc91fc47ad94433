#pragma once
// Test sounds made on the spot: Vorbis streams encoded with libvorbisenc, raw PCM, and a small
// game directory holding music, effect and voice archives.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "shell/game.h"

namespace soundtest {

// Interleaved float frames of a sine tone (all channels alike unless `invertSecond`).
std::vector<float> Tone(double seconds, double hz, int rate, int channels, float amplitude,
                        bool invertSecond = false);
// A tone with noise over it: compresses about as badly as speech, so it fills many Ogg pages.
std::vector<float> NoisyTone(double seconds, double hz, int rate, float amplitude);

// An Ogg Vorbis stream of the frames. `commentBytes` pads the comment header, so the headers
// can be made to reach past the first chunks.
std::vector<uint8_t> EncodeVorbis(const std::vector<float>& interleaved, int channels, int rate,
                                  float quality = 0.3f, size_t commentBytes = 0);

// What libvorbisfile decodes the stream to, each sample converted as the game converts it.
struct Reference {
    int channels = 0;
    long rate = 0;
    std::vector<int16_t> samples;  // interleaved
    uint32_t Bytes() const { return uint32_t(samples.size() * 2); }
};
Reference ReferenceDecode(const std::vector<uint8_t>& ogg);

// Raw PcmFormat bytes: `frames` samples following a short ramp from `start`, so each entry is
// recognisable and never silent at its first sample.
std::vector<uint8_t> RawPcm(size_t frames, int16_t start);

std::vector<int16_t> SamplesOf(const uint8_t* bytes, size_t count);

// A game directory with data03.odn (music), data04.odn (effects) and voice archives for the
// given characters (snd/data%02d.odn), on a headless platform with the audio device open.
struct SoundGame {
    struct Voice {
        std::vector<uint8_t> ogg;
        uint32_t declaredPcm = 0;
    };
    SoundGame();
    ~SoundGame();
    void WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes);
    void WriteRawArchive(const std::string& name, const std::vector<std::vector<uint8_t>>& entries);
    void WriteVoiceArchive(int character, const std::vector<Voice>& entries);
    void Start();  // makes the Game and opens the device
    std::vector<AudioEvent> EventsOf(int bufferId);
    int CountEvents(AudioEventType type);

    std::filesystem::path dir;
    std::unique_ptr<HeadlessPlatform> hp;
    std::unique_ptr<Game> game;
    Game& g() { return *game; }
};

// A short voice of its own for a voice archive (about 0.3 s unless told otherwise).
SoundGame::Voice MakeVoice(double seconds = 0.3, double hz = 440.0);

}  // namespace soundtest
