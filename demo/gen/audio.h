#pragma once
// The demo's sounds: music loops and effects as 44.1 kHz mono 16-bit PCM, voices as Ogg Vorbis.
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

constexpr int kRate = 44100;
using Samples = std::vector<float>;  // -1..1, mono, kRate a second

// Music tracks ("data03.odn"); 0 is never played (track 0 means "none").
enum Track { TrNone = 0, TrAfternoon = 1, TrDusk = 2, TrLantern = 3, TrCount };
// Effects ("data04.odn").
enum Effect {
    SeWavesLoop = 0,
    SeWindChime = 1,
    SeDoor = 2,
    SeFoghorn = 3,
    SeFootsteps = 4,
    SeThump = 5,
    SeBell = 6,
    SeRadio = 7,
    SeCount
};

Samples MakeTrack(int track);
Samples MakeEffect(int effect);

struct VoiceSpec {
    float pitch;      // speaking pitch in Hz
    float formant;    // formant scale: 1 for an adult man, about 1.2 for a girl
    float breath;     // noise mixed into the voice
    float tempo;      // syllables a second
};
// Speaks the UTF-8 line as a babble of its syllables: kana give their own vowels and
// consonants, other characters borrow a vowel from their code.
Samples Speak(const std::string& utf8, const VoiceSpec& voice, uint32_t seed);

bool WriteWav(const std::string& path, const Samples& s);
bool WriteOgg(const std::string& path, const Samples& s, uint32_t serial);

}  // namespace gen
