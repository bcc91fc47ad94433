#pragma once
// Interpreter position, game variables and choice state.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Positions are byte offsets into ScenarioBuffer; kNoPosition stands for "none".
constexpr size_t kNoPosition = static_cast<size_t>(-1);

struct CallReturnRecord {
    uint8_t InCalledScript = 0;
    size_t savedPosition = kNoPosition;
    int32_t savedBlock = 0;
    int32_t savedCounter = 0;
    int32_t savedMessageNumber = 0;
    int32_t calledBlock = 0;
    int32_t skip = 0;
    int32_t count = 0;
};

struct SelectLoopRecord {
    size_t startPosition = kNoPosition;
    int32_t limit = 0;
    int32_t played = 0;
    int32_t sections = 0;
    uint8_t active = 0;
};

struct ChoiceTimerRecord {
    uint32_t startTime = 0;
    int32_t limit = 0;
    int32_t step = 0;
    int32_t state = 0;  // bit 0 running, bit 1 timed out
};

struct ScriptState {
    std::vector<uint8_t> ScenarioBuffer;  // data02.odn, descrambled
    size_t ScriptPosition = kNoPosition;
    uint8_t ScriptRun = 0;
    int32_t CurrentBlock = 0;
    int32_t CommandCounter = 0;
    int32_t MessageNumber = 0;
    CallReturnRecord CallReturn;
    SelectLoopRecord SelectLoop;
    int32_t LastGroup[10] = {};
    int32_t GroupNesting = 0;  // random groups being run inside one another right now
    int64_t GroupCommandsLeft = 0;  // of the outermost group's frame

    char SceneTitle[48] = {};  // Shift-JIS; written into save slots

    // The process-wide generator behind ScaledRandom (0..32767).
    uint32_t RandomState = 1;

    uint8_t Flags[100] = {};
    uint8_t Counters[100] = {};
    int32_t LongCounters[10] = {};
    uint8_t OmakeFlags[512] = {};

    ChoiceTimerRecord ChoiceTimer;

    // Where faults of a damaged scenario are told, one line each; stderr when unset.
    std::function<void(const std::string&)> FaultSink;
    // The script was stopped by a fault already told: the fetch that follows finds nothing and
    // says nothing more.
    bool StoppedByFault = false;
};
