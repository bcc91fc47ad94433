#pragma once
// The decoding contexts of the voice and the five movie lines, and the voice worker.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "sound/audio_device.h"
#include "sound/ogg_decoder.h"

constexpr int kMovieLines = 5;

// One context with the compressed bytes it reads from (owned by the decoding).
struct DecodeSlot {
    OggDecodeContext context;
    std::vector<uint8_t> compressed;
    bool begun = false;
};

struct SoundDecoding {
    SoundDecoding();
    ~SoundDecoding();
    SoundDecoding(const SoundDecoding&) = delete;
    SoundDecoding& operator=(const SoundDecoding&) = delete;

    DecodeSlot voice;
    std::atomic<uint8_t> VoiceKeepDecoding{1};
    std::thread worker;                    // the VoiceDecodeWorker, while it has not been joined
    std::atomic<bool> workerRunning{false};
    SoundBufferPtr workerBuffer;           // the voice buffer the worker writes into
    // Called by the worker before each step with the step's number (from 0); lets a test hold
    // the worker at a point it wants to look at. Set it only while no worker runs.
    std::function<void(int step)> workerStepHook;

    DecodeSlot lines[kMovieLines];
    std::atomic<uint8_t> LineKeepDecoding[kMovieLines];

    // Sets VoiceKeepDecoding to 0 when the worker still runs, waits for it, and restores the flag.
    void StopWorker();
};

SoundDecoding& Decoding(struct Game& g);
void EndSlot(DecodeSlot& s);
