// Music, effects and voices, synthesised from sines, noise and a small formant model.
#include "archive/format/vorbis_encode.h"
#include "demo/gen/audio.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "demo/gen/canvas.h"  // Hash, Rand01

namespace gen {

namespace {

// Synthesises mono float sample buffers from formulas and noise with fixed or given seeds. Song,
// behind MakeTrack, adds chords and melody note by note into a buffer exactly as long as the loop;
// the recipes behind MakeEffect shape noise or sines; Speak turns text into syllables and sounds
// them as harmonics weighted by moving formants. These recipes end in Normalise, which must come
// after filtering and reverb because both change the peak. No state outlives a call: generators,
// filter memories and phases are locals. WriteWav and WriteOgg then store a finished buffer.
constexpr float kPi = 3.14159265f;

// Equal temperament around note 69 at 440 Hz: twelve steps double the frequency, so 81 gives 880
// Hz.
float Midi(float note) { return 440.f * std::pow(2.f, (note - 69) / 12.f); }

// Adds a note into `out` at `start` seconds; tails past the end wrap to the start, so a
// track rendered this way loops without a seam.
template <typename Voice>
void AddWrapped(Samples& out, float start, float length, Voice voice) {
    // `out` must not be empty, since n is the divisor of the wrap below.
    size_t n = out.size();
    size_t s0 = size_t(start * kRate);
    size_t len = size_t(length * kRate);
    // Adds rather than assigns, so notes overlap freely and a note longer than the track laps onto
    // itself. The voice is called once per sample with t rising from 0, an order that voices
    // drawing random numbers depend on.
    for (size_t i = 0; i < len; ++i) out[(s0 + i) % n] += voice(float(i) / kRate);
}

// Six partials, each quieter and faster to die than the one below: the first decays at 2.1 per
// second, the sixth at 6.6. The stretch term puts the sixth 1.44 % above a true multiple, as stiff
// strings do.
float Piano(float t, float f, float dur) {
    float v = 0;
    for (int k = 1; k <= 6; ++k) {
        float amp = 1.f / std::pow(float(k), 1.6f);
        v += amp * std::sin(2 * kPi * f * k * t * (1 + 0.0004f * k * k)) * std::exp(-t * (1.2f + 0.9f * k));
    }
    float attack = std::min(1.f, t / 0.004f);
    // Starts from exp(0) = 1 at t = dur, so the release joins the held note without a step.
    float release = t > dur ? std::exp(-(t - dur) * 9) : 1;
    return v * attack * release * 0.5f;
}

float Pad(float t, float f, float dur) {
    float v = 0;
    // Three slightly mistuned copies beat against each other, which keeps the held chord moving.
    const float detune[3] = {-0.004f, 0, 0.0035f};
    for (float d : detune)
        for (int k = 1; k <= 4; ++k) v += std::sin(2 * kPi * f * (1 + d) * k * t + k) / float(k * k);
    float env = Smooth(0, 0.7f, t) * (t > dur ? std::exp(-(t - dur) * 2.5f) : 1);
    return v * env * 0.12f;
}

float Bass(float t, float f, float dur) {
    float v = std::sin(2 * kPi * f * t) + 0.25f * std::sin(4 * kPi * f * t);
    float env = std::min(1.f, t / 0.01f) * std::exp(-t * 1.2f) * (t > dur ? std::exp(-(t - dur) * 12) : 1);
    return v * env * 0.35f;
}

// The partials are not whole multiples of f, which gives the metallic colour. There is no note
// length: the sound ends by its own decay, so callers must allow enough time for the tail.
float Bell(float t, float f) {
    const float ratio[4] = {1, 2.76f, 5.4f, 8.93f};
    const float amp[4] = {1, 0.5f, 0.25f, 0.12f};
    float v = 0;
    for (int k = 0; k < 4; ++k) v += amp[k] * std::sin(2 * kPi * f * ratio[k] * t) * std::exp(-t * (1.1f + k * 1.3f));
    return v * std::min(1.f, t / 0.002f) * 0.35f;
}

// A loop-friendly ambience: the buffer is run through the reverb twice and the second pass
// kept, so the echo of the end carries over into the beginning.
void Reverb(Samples& s, float wet) {
    const int combs[4] = {1557, 1617, 1491, 1422};
    const int allp[2] = {225, 556};
    // The delay lines, their positions and the filter memories live outside the pass loop, because
    // the second pass must start with what the first left in them. `s` stays untouched until the
    // final swap, so both passes hear the same input.
    size_t n = s.size();
    Samples out(n, 0.f);
    std::vector<Samples> cb(4);
    std::vector<size_t> ci(4, 0);
    std::vector<float> lp(4, 0.f);
    for (int k = 0; k < 4; ++k) cb[k].assign(size_t(combs[k]) * 2, 0.f);
    std::vector<Samples> ab(2);
    std::vector<size_t> ai(2, 0);
    for (int k = 0; k < 2; ++k) ab[k].assign(size_t(allp[k]), 0.f);
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < n; ++i) {
            float in = s[i] * 0.3f, acc = 0;
            for (int k = 0; k < 4; ++k) {
                Samples& b = cb[k];
                // The slot at the index holds the oldest sample; it is read before being
                // overwritten, so the delay equals the buffer length, for instance 2 * 1557 = 3114
                // samples.
                float y = b[ci[k]];
                // Low-passing inside the feedback path makes high frequencies fade sooner than low
                // ones. The 0.84 below keeps the loop gain under one; at one or more the echo
                // would not die away.
                lp[k] = y * 0.7f + lp[k] * 0.3f;
                b[ci[k]] = in + lp[k] * 0.84f;
                ci[k] = (ci[k] + 1) % b.size();
                acc += y;
            }
            for (int k = 0; k < 2; ++k) {
                Samples& b = ab[k];
                float bo = b[ai[k]];
                // These two stages run in series after the summed combs and smear their separate
                // echoes into a denser tail.
                float y = -acc + bo;
                b[ai[k]] = acc + bo * 0.5f;
                ai[k] = (ai[k] + 1) % b.size();
                acc = y;
            }
            // Only the second pass is written out; the first merely charges the delay lines.
            if (pass == 1) out[i] = s[i] + acc * wet;
        }
    }
    s.swap(out);
}

// Scales up as well as down: a maximum of 2.8 with `peak` 0.7 multiplies everything by 0.25. A
// silent buffer is left alone, which avoids dividing by zero.
void Normalise(Samples& s, float peak) {
    float m = 0;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (float& v : s) v *= peak / m;
}

struct Note {
    // Start and length count in beats, the start from the beginning of the song rather than of its
    // bar.
    float beat, midi, len;
};

// One chord fills a bar of four beats. A chord's first entry is the bass and the rest are upper
// tones; the patterns index up to 3, so every chord needs at least four entries.
Samples Song(float bpm, const std::vector<std::vector<int>>& chords, const std::vector<Note>& melody, int style) {
    float beat = 60.f / bpm;
    int bars = int(chords.size());
    // Exactly the length of the bars, with no room for tails, since AddWrapped folds those back.
    // Eight bars at 96 bpm give 32 * 0.625 = 20 seconds.
    Samples out(size_t(bars * 4 * beat * kRate), 0.f);
    // Declared outside the bar loop so the shaker's noise runs on from hit to hit instead of
    // repeating.
    uint32_t rs = 1234u + uint32_t(style);
    for (int b = 0; b < bars; ++b) {
        const auto& c = chords[size_t(b)];
        float t0 = b * 4 * beat;
        float root = float(c[0]);
        AddWrapped(out, t0, 4 * beat + 0.3f, [&](float t) { return Bass(t, Midi(root - 12 * (style == 1 ? 0 : 0)), 3.6f * beat); });
        if (style != 0 || true)
            for (size_t k = 1; k < c.size(); ++k) {
                float f = Midi(float(c[k]));
                // The two extra seconds hold the release: at 2.5 per second it has fallen to
                // exp(-5), about 0.7 %, when the note is cut.
                AddWrapped(out, t0, 4 * beat + 2, [&](float t) { return Pad(t, f, 4 * beat) * (style == 0 ? 0.5f : 1.f); });
            }
        if (style == 0) {
            // Bright eighth-note arpeggio.
            const int pat[8] = {1, 2, 3, 2, 1, 2, 3, 2};
            for (int e = 0; e < 8; ++e) {
                float f = Midi(float(c[size_t(pat[e])] + 12));
                AddWrapped(out, t0 + e * beat / 2, 1.5f, [&](float t) { return Piano(t, f, beat / 2) * 0.45f; });
            }
            // A soft shaker on the off-beats.
            for (int e = 0; e < 8; ++e) {
                // Odd eighths fall between the beats and are twice as loud as the even ones.
                float accent = e % 2 ? 0.05f : 0.025f;
                AddWrapped(out, t0 + e * beat / 2, 0.08f, [&](float t) {
                    return (Rand01(rs) * 2 - 1) * accent * std::exp(-t * 60);
                });
            }
        } else if (style == 1) {
            // Slow broken chord in quarters.
            const int pat[4] = {1, 2, 3, 2};
            for (int q = 0; q < 4; ++q) {
                float f = Midi(float(c[size_t(pat[q])]));
                AddWrapped(out, t0 + q * beat, 2.5f, [&](float t) { return Piano(t, f, beat) * 0.4f; });
            }
        } else {
            // Music-box sparkle on the chord tones.
            for (int q = 0; q < 4; ++q) {
                // q % 3 walks the upper tones 1, 2, 3 and back to 1, skipping the bass entry; 24
                // lifts them two octaves.
                float f = Midi(float(c[size_t(1 + q % 3)] + 24));
                AddWrapped(out, t0 + q * beat + beat / 2, 2.5f, [&](float t) { return Bell(t, f) * 0.25f; });
            }
        }
    }
    for (const Note& n : melody) {
        float f = Midi(n.midi);
        float len = n.len * beat;
        if (style == 2)
            AddWrapped(out, n.beat * beat, len + 3, [&](float t) { return Bell(t, f) * 0.9f; });
        else
            AddWrapped(out, n.beat * beat, len + 2, [&](float t) { return Piano(t, f, len) * 0.9f; });
    }
    Reverb(out, style == 0 ? 0.25f : 0.45f);
    Normalise(out, 0.7f);
    return out;
}

Samples Noise(float seconds, uint32_t seed) {
    Samples s(size_t(seconds * kRate));
    uint32_t st = seed;
    for (float& v : s) v = Rand01(st) * 2 - 1;
    return s;
}

// One-pole low-pass, run forwards.
void LowPass(Samples& s, float cutoff) {
    // Turns the cutoff in Hz into the share of the gap to the input that y closes with each
    // sample. y starts at 0, so the filter fades in over its first few samples.
    float a = 1 - std::exp(-2 * kPi * cutoff / kRate), y = 0;
    for (float& v : s) { y += a * (v - y); v = y; }
}

Samples Waves() {
    // Eight seconds of surf: low-passed noise swelling twice, made to loop.
    const float len = 8;
    Samples s = Noise(len, 77);
    Samples hiss = Noise(len, 78);
    LowPass(s, 500);
    // A second pass over the same buffer steepens the gentle slope of a single pole.
    LowPass(s, 800);
    LowPass(hiss, 3000);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        float swell = 0.35f + 0.65f * std::pow(0.5f + 0.5f * std::sin(2 * kPi * t / 4 - 1.2f), 2.f);
        // The sixth power narrows the foam to a short burst each period. It peaks near 1.32 s,
        // ahead of the swell's 1.76 s.
        float foam = std::pow(std::max(0.f, std::sin(2 * kPi * t / 4 - 0.5f)), 6.f);
        s[i] = s[i] * 3 * swell + hiss[i] * 0.25f * foam;
    }
    // Crossfade the end into the start.
    size_t fade = kRate / 2;
    Samples head(s.begin(), s.begin() + long(fade));
    for (size_t i = 0; i < fade; ++i) {
        float t = float(i) / fade;
        // The last half second turns into a copy of the first, which is then erased. The buffer
        // now ends on the sample just before the one it begins with, so the loop has no seam, and
        // it lasts 7.5 s instead of 8.
        s[s.size() - fade + i] = s[s.size() - fade + i] * (1 - t) + head[i] * t;
    }
    s.erase(s.begin(), s.begin() + long(fade));
    Normalise(s, 0.5f);
    return s;
}

Samples Chime() {
    Samples s(size_t(3.5f * kRate), 0.f);
    uint32_t st = 5;
    const float notes[] = {84, 88, 91, 86, 93, 89};
    for (int i = 0; i < 6; ++i) {
        // The random shift stays below the 0.12 s spacing, so the notes keep their order.
        float start = 0.12f * i + Rand01(st) * 0.08f;
        float f = Midi(notes[i]);
        // Unlike AddWrapped, this cuts a note off at the end of the buffer.
        for (size_t k = size_t(start * kRate); k < s.size(); ++k) {
            float t = float(k) / kRate - start;
            s[k] += Bell(t, f) * 0.5f;
        }
    }
    Reverb(s, 0.3f);
    Normalise(s, 0.6f);
    return s;
}

Samples Door() {
    Samples s = Noise(1.0f, 91);
    LowPass(s, 900);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        float rattle = 0.6f + 0.4f * std::sin(2 * kPi * 23 * t);
        s[i] *= Smooth(0, 0.05f, t) * Smooth(0.9f, 0.6f, t) * rattle * 4;
        // Added after the noise has been shaped, so the knock keeps its full level although the
        // door noise is fading by then.
        if (t > 0.62f) s[i] += std::sin(2 * kPi * 90 * t) * std::exp(-(t - 0.62f) * 30) * 0.6f;  // it knocks shut
    }
    Normalise(s, 0.6f);
    return s;
}

Samples Foghorn() {
    Samples s(size_t(3.0f * kRate));
    for (size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        float f = 98 * (1 + 0.004f * std::sin(2 * kPi * 5 * t));
        float v = 0;
        // Harmonics fall off as 1/k except the second, raised from 0.5 to 0.7.
        for (int k = 1; k <= 8; ++k) v += std::sin(2 * kPi * f * k * t) / float(k) * (k == 2 ? 1.4f : 1.f);
        s[i] = v * Smooth(0, 0.3f, t) * Smooth(3.0f, 2.0f, t);
    }
    LowPass(s, 700);
    Reverb(s, 0.5f);
    Normalise(s, 0.6f);
    return s;
}

Samples Footsteps() {
    Samples s(size_t(2.2f * kRate), 0.f);
    uint32_t st = 19;
    for (int step = 0; step < 5; ++step) {
        float start = 0.15f + step * 0.4f;
        // Steps begin 0.4 s apart and last 0.18 s, so they never overlap; the last ends at 1.93 s,
        // inside the 2.2 s buffer.
        for (size_t k = size_t(start * kRate); k < s.size() && k < size_t((start + 0.18f) * kRate); ++k) {
            float t = float(k) / kRate - start;
            float grit = Rand01(st) * 2 - 1;
            // The second factor starts at one half and reaches almost one within some 20 ms, which
            // softens the first contact.
            s[k] += grit * std::exp(-t * 25) * (1 - 0.5f * std::exp(-t * 200));
        }
    }
    LowPass(s, 2500);
    Normalise(s, 0.5f);
    return s;
}

Samples Thump() {
    Samples s(size_t(1.2f * kRate));
    uint32_t st = 3;
    for (size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        // f falls from 120 at the start towards 40, while the added noise dies far sooner than the
        // tone and leaves only a click at the front.
        float f = 40 + 80 * std::exp(-t * 12);
        s[i] = std::sin(2 * kPi * f * t) * std::exp(-t * 4) + (Rand01(st) * 2 - 1) * std::exp(-t * 30) * 0.4f;
    }
    LowPass(s, 1200);
    Normalise(s, 0.8f);
    return s;
}

Samples BellDing() {
    Samples s(size_t(2.5f * kRate));
    for (size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        // 88 lies seven semitones above 81, a fifth, at half the level.
        s[i] = Bell(t, Midi(81)) + 0.5f * Bell(t, Midi(88));
    }
    Reverb(s, 0.3f);
    Normalise(s, 0.55f);
    return s;
}

Samples Radio() {
    Samples s = Noise(1.4f, 55);
    for (size_t i = 0; i < s.size(); ++i) {
        float t = float(i) / kRate;
        // The product of two unrelated rhythms raised to the eighth power is near zero except
        // where both peak together, which gives irregular bursts.
        float crackle = std::pow(std::fabs(std::sin(2 * kPi * 7.3f * t) * std::sin(2 * kPi * 3.1f * t)), 8.f);
        s[i] = s[i] * (0.15f + 0.6f * crackle) * Smooth(0, 0.03f, t) * Smooth(1.4f, 1.1f, t);
        // 20 ms at 1000 Hz is twenty whole cycles, so the beep stops close to zero and does not
        // click.
        if (t < 0.02f) s[i] += std::sin(2 * kPi * 1000 * t) * 0.6f;
    }
    Normalise(s, 0.45f);
    return s;
}

// Syllables of a line for the voice synthesiser.
struct Syllable {
    char vowel;      // a i u e o, n for the moraic nasal, 0 for a pause
    char onset;      // consonant class: 0 none, k, s, t, h, n, r, p (plosive b/p/g/d voiced)
    float length;    // seconds
    bool rise;       // question: pitch rises
};

// Vowel and onset of each hiragana from U+3041, row by row of the syllabary.
const char* const kKanaVowel =
    "aaiiuueeoo" "aaiiuueeoo" "aaiiuueeoo" "aaii" "_" "uueeoo" "aiueo" "aaaiiiuuueeeooo" "aiueo" "aauuoo"
    "aiueo" "aaieon" "uae";
// Must stay aligned with the vowel table character for character, as one index reads both. Each
// holds 86 entries, covering U+3041 to U+3096; a space means no onset and an underscore the small
// tsu.
const char* const kKanaOnset =
    "          " "kkkkkkkkkk" "ssssssssss" "tttt" "_" "tttttt" "nnnnn" "hhhhhhhhhhhhhhh" "mmmmm" "      "
    "rrrrr" "      " "   ";

// Decodes UTF-8 without validating it. The lead byte sets the length and six bits come from each
// following byte: E3 81 82 becomes 0x3042. A sequence cut short by the end of the string is not
// read past it.
std::vector<uint32_t> Codepoints(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        uint8_t c = uint8_t(s[i]);
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1f) : n == 3 ? (c & 0x0f) : (c & 0x07);
        for (int k = 1; k < n && i + size_t(k) < s.size(); ++k) cp = (cp << 6) | (uint8_t(s[i + size_t(k)]) & 0x3f);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

// `tempo` is syllables per second and must not be zero. Characters matching no branch, such as
// Latin letters and spaces, are skipped without a pause.
std::vector<Syllable> Syllables(const std::string& text, float tempo) {
    std::vector<Syllable> out;
    float base = 1.f / tempo;
    size_t hv = std::strlen(kKanaVowel), ho = std::strlen(kKanaOnset);
    for (uint32_t cp : Codepoints(text)) {
        // Checked before each character, and pauses count too. A kanji adds two entries, so the
        // result can reach 25.
        if (out.size() >= 24) break;
        if (cp >= 0x30A1 && cp <= 0x30F6) cp -= 0x60;  // katakana read as hiragana
        if (cp >= 0x3041 && cp <= 0x3096) {
            size_t i = cp - 0x3041;
            char v = i < hv ? kKanaVowel[i] : 'a';
            char o = i < ho ? kKanaOnset[i] : ' ';
            if (v == '_') { out.push_back({0, 0, base * 0.6f, false}); continue; }  // small tsu
            bool small = cp == 0x3083 || cp == 0x3085 || cp == 0x3087;
            // A small ya, yu or yo merges into the syllable before it: ki followed by small ya
            // keeps the onset k and changes its vowel from i to a. With nothing voiced before it,
            // it becomes a syllable of its own.
            if (small && !out.empty() && out.back().vowel) { out.back().vowel = v; continue; }
            char onset = o == ' ' || o == '`' ? 0 : o == 'm' ? 'n' : o;
            // The low three bits of the hash vary the length from 0.85 to 1.15 of the base, tied
            // to the character rather than drawn at random.
            out.push_back({v, onset, base * (0.85f + 0.3f * float(Hash(cp) & 7) / 7.f), false});
        } else if (cp == 0x30FC) {  // long mark
            if (!out.empty()) out.back().length += base * 0.8f;
        } else if (cp == 0x3001 || cp == 0xFF0C) {
            out.push_back({0, 0, base * 1.5f, false});
        } else if (cp == 0x3002 || cp == 0xFF01 || cp == 0x2026) {
            out.push_back({0, 0, base * 2.2f, false});
        } else if (cp == 0xFF1F) {
            // Marks the syllable already stored, so this must come before the pause is appended.
            if (!out.empty()) out.back().rise = true;
            out.push_back({0, 0, base * 2.2f, false});
        } else if (cp >= 0x4E00 && cp <= 0x9FFF) {
            // A kanji has no reading here; give it two syllables from its code.
            const char vs[] = "aiueo";
            const char os[] = "kstnhr";
            uint32_t h = Hash(cp);
            for (int k = 0; k < 2; ++k) {
                out.push_back({vs[(h >> (k * 5)) % 5], os[(h >> (k * 5 + 3)) % 6], base * 0.9f, false});
            }
        }
    }
    while (!out.empty() && out.back().vowel == 0) out.pop_back();
    // Trailing pauses have been dropped, so text of punctuation alone comes back empty; Speak
    // substitutes a short vowel.
    return out;
}

struct Formants {
    // Resonance centres in Hz, lowest first; Speak multiplies them by the speaker's `formant`.
    float f[3];
};

Formants VowelFormants(char v) {
    switch (v) {
        case 'a': return {{800, 1250, 2600}};
        case 'i': return {{300, 2250, 3000}};
        case 'u': return {{350, 1350, 2400}};
        case 'e': return {{480, 1850, 2600}};
        case 'o': return {{480, 880, 2500}};
        default: return {{260, 1100, 2500}};  // n
    }
}

}  // namespace

// Each tune has eight chords, hence 32 beats, and its last melody note ends on beat 32; only its
// tail wraps. An unknown number gives a tenth of a second of silence, not an empty buffer.
Samples MakeTrack(int track) {
    switch (track) {
        case TrAfternoon:
            return Song(96, {{48, 55, 60, 64}, {47, 55, 59, 62}, {45, 52, 57, 60}, {43, 52, 55, 59},
                             {41, 53, 57, 60}, {40, 55, 60, 64}, {38, 53, 57, 60}, {43, 50, 55, 59}},
                        {{0, 76, 1}, {1, 74, .5f}, {1.5f, 76, .5f}, {2, 79, 2}, {4, 74, 1}, {5, 71, .5f}, {5.5f, 74, .5f},
                         {6, 79, 2}, {8, 72, 1}, {9, 76, 1}, {10, 81, 1.5f}, {11.5f, 79, .5f}, {12, 79, 1}, {13, 76, 1},
                         {14, 71, 2}, {16, 81, 1}, {17, 79, .5f}, {17.5f, 77, .5f}, {18, 81, 2}, {20, 79, 1},
                         {21, 76, .5f}, {21.5f, 72, .5f}, {22, 76, 2}, {24, 77, 1}, {25, 76, 1}, {26, 74, 1},
                         {27, 72, 1}, {28, 74, 2}, {30, 71, 1}, {31, 67, 1}},
                        0);
        case TrDusk:
            return Song(72, {{45, 57, 60, 64}, {41, 57, 60, 65}, {48, 55, 60, 64}, {43, 55, 59, 62},
                             {38, 53, 57, 62}, {45, 57, 60, 64}, {40, 56, 59, 64}, {45, 57, 60, 64}},
                        {{0, 76, 2}, {2, 72, 1}, {3, 71, 1}, {4, 69, 3}, {7, 72, 1}, {8, 76, 2}, {10, 79, 2}, {12, 74, 3},
                         {15, 71, 1}, {16, 77, 2}, {18, 76, 1}, {19, 74, 1}, {20, 72, 2}, {22, 76, 2}, {24, 71, 2},
                         {26, 68, 1}, {27, 71, 1}, {28, 69, 4}},
                        1);
        case TrLantern:
            return Song(84, {{41, 57, 60, 65}, {43, 55, 59, 62}, {40, 55, 59, 64}, {45, 57, 60, 64},
                             {38, 57, 62, 65}, {46, 58, 62, 65}, {48, 55, 60, 64}, {48, 55, 60, 64}},
                        {{0, 81, 1.5f}, {1.5f, 79, .5f}, {2, 77, 2}, {4, 83, 1.5f}, {5.5f, 81, .5f}, {6, 79, 2},
                         {8, 79, 1.5f}, {9.5f, 81, .5f}, {10, 83, 2}, {12, 84, 1}, {13, 83, 1}, {14, 81, 2},
                         {16, 81, 1}, {17, 77, 1}, {18, 86, 2}, {20, 86, 1}, {21, 84, 1}, {22, 82, 2}, {24, 79, 1},
                         {25, 81, 1}, {26, 84, 2}, {28, 84, 2}, {30, 79, 2}},
                        2);
        default:
            return Samples(kRate / 10, 0.f);
    }
}

// Only the waves are crossfaded for looping; the others are one-shots.
Samples MakeEffect(int effect) {
    switch (effect) {
        case SeWavesLoop: return Waves();
        case SeWindChime: return Chime();
        case SeDoor: return Door();
        case SeFoghorn: return Foghorn();
        case SeFootsteps: return Footsteps();
        case SeThump: return Thump();
        case SeBell: return BellDing();
        case SeRadio: return Radio();
        default: return Samples(kRate / 10, 0.f);
    }
}

// `seed` affects only breath and consonant noise; timing and pitch follow from the text and the
// VoiceSpec.
Samples Speak(const std::string& text, const VoiceSpec& v, uint32_t seed) {
    std::vector<Syllable> syl = Syllables(text, v.tempo);
    if (syl.empty()) syl.push_back({'a', 0, 0.2f, false});
    float total = 0.08f;
    for (auto& s : syl) total += s.length;
    total += 0.15f;
    Samples out(size_t(total * kRate), 0.f);
    uint32_t rs = seed;
    const int kHarm = 48;
    // One running phase per harmonic, kept from syllable to syllable so that the waveform does not
    // jump at their borders.
    float phase[kHarm] = {};
    float breathLp = 0;
    float t = 0.08f;
    Formants prev = VowelFormants(syl[0].vowel ? syl[0].vowel : 'a');
    for (size_t si = 0; si < syl.size(); ++si) {
        const Syllable& s = syl[si];
        size_t a = size_t(t * kRate), b = std::min(out.size(), size_t((t + s.length) * kRate));
        // `prev` is left as it was, so the syllable after a pause glides from the vowel heard
        // before it.
        if (s.vowel == 0) { t += s.length; continue; }
        Formants cur = VowelFormants(s.vowel);
        float onsetLen = s.onset == 's' ? 0.07f : s.onset ? 0.035f : 0;
        float phrase = t / total;
        for (size_t i = a; i < b; ++i) {
            float lt = float(i - a) / kRate;
            float u = lt / s.length;
            // Pitch: a falling phrase, a little lift per syllable, a rise on questions.
            float f0 = v.pitch * (1.08f - 0.16f * phrase) * (1 + 0.04f * std::sin(kPi * u));
            // Growing with the square of u, the rise comes late: 7.5 % halfway through the
            // syllable and 30 % at its end.
            if (s.rise) f0 *= 1 + 0.3f * u * u;
            f0 *= 1 + 0.006f * std::sin(2 * kPi * 5.5f * lt);
            float mix = Smooth(0, 0.05f, lt);
            // The voice waits for 60 % of the onset: 42 ms after an s, 21 ms after other
            // consonants. The consonant's noise therefore overlaps the start of the vowel.
            float env = Smooth(0, 0.025f, lt - onsetLen * 0.6f) * Smooth(s.length, s.length - 0.035f, lt);
            float voiced = 0;
            for (int k = 1; k <= kHarm; ++k) {
                float fk = f0 * k;
                // fk only grows with k, so the remaining harmonics can be dropped together. At an
                // f0 of 200 Hz the first 26 sound.
                if (fk > 5200) break;
                float g = 0;
                const float w[3] = {1, 0.6f, 0.25f};
                const float bw[3] = {90, 120, 180};
                for (int j = 0; j < 3; ++j) {
                    float fj = (prev.f[j] + (cur.f[j] - prev.f[j]) * mix) * v.formant;
                    float d = (fk - fj) / bw[j];
                    // A resonance curve: full weight at the formant, half of it one `bw` away, so
                    // 90 Hz off the first formant gives 0.5.
                    g += w[j] / (1 + d * d);
                }
                // The pitch changes with each sample, so the phase is accumulated; computing it as
                // frequency times time would bend the pitch wrongly.
                phase[k - 1] += 2 * kPi * fk / kRate;
                if (phase[k - 1] > 2 * kPi) phase[k - 1] -= 2 * kPi;
                voiced += g / std::sqrt(float(k)) * std::sin(phase[k - 1]);
            }
            float noise = Rand01(rs) * 2 - 1;
            breathLp += 0.3f * (noise - breathLp);
            float sample = voiced * env * (s.vowel == 'n' ? 0.5f : 1.f) + breathLp * v.breath * env;
            if (s.onset && lt < onsetLen) {
                float k = 1 - lt / onsetLen;
                // Subtracting the low-passed noise leaves the bright part for s, while h uses the
                // dull part and stops get plain noise.
                float hiss = s.onset == 's' ? noise - breathLp : s.onset == 'h' ? breathLp * 0.6f : noise * 0.5f;
                // n and r get no noise, but still delay the voice through onsetLen.
                if (s.onset == 'n' || s.onset == 'r') hiss = 0;
                sample += hiss * k * 0.35f;
            }
            out[i] += sample * 0.25f;
        }
        prev = cur;
        t += s.length;
    }
    LowPass(out, 6000);
    Normalise(out, 0.8f);
    return out;
}

bool WriteWav(const std::string& path, const Samples& s) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    uint32_t data = uint32_t(s.size() * 2);
    // Bytes are split by hand so the file is little-endian on any host.
    auto le32 = [&](uint32_t v) { uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; std::fwrite(b, 1, 4, f); };
    auto le16 = [&](uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; std::fwrite(b, 1, 2, f); };
    // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, plus the
    // samples.
    std::fwrite("RIFF", 1, 4, f); le32(36 + data); std::fwrite("WAVE", 1, 4, f);
    std::fwrite("fmt ", 1, 4, f); le32(16); le16(1); le16(1); le32(kRate); le32(kRate * 2); le16(2); le16(16);
    std::fwrite("data", 1, 4, f); le32(data);
    std::vector<int16_t> pcm(s.size());
    // The clamp stops samples beyond full scale from wrapping to the opposite sign: 1.2 would be
    // 39320 and becomes 32767.
    for (size_t i = 0; i < s.size(); ++i) pcm[i] = int16_t(std::clamp(int(std::lround(s[i] * 32767)), -32768, 32767));
    std::vector<uint8_t> bytes(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i) { bytes[2 * i] = uint8_t(pcm[i]); bytes[2 * i + 1] = uint8_t(uint16_t(pcm[i]) >> 8); }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0;
}

bool WriteOgg(const std::string& path, const Samples& s, uint32_t serial) {
    odn::VorbisEncodeOptions o;
    o.serial = int(serial);
    o.comments = {{"ENCODER", "demo generator"}};
    const std::vector<uint8_t> ogg = odn::EncodeVorbis(s.data(), s.size(), 1, kRate, o);
    // Encoding comes before opening, so a failed encode leaves an existing file untouched.
    if (ogg.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool wrote = std::fwrite(ogg.data(), 1, ogg.size(), f) == ogg.size();
    // fclose stands first so that the file is closed even after a short write; the other order
    // would skip it.
    return std::fclose(f) == 0 && wrote;
}

}  // namespace gen
