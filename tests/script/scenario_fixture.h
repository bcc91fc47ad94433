#pragma once
// A game on the headless platform with a scenario made of plain text blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "script/interpreter.h"
#include "shell/game.h"

// The scenario archive's layout, unscrambled: 16-byte entries (name, eight lowercase hex digits
// of the offset relative to the data), a terminator reading ffffffff, then the blocks' text.
inline std::vector<uint8_t> BuildScenario(const std::vector<std::string>& blocks) {
    std::string index, data;
    char entry[17];
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::snprintf(entry, sizeof entry, "blk%05zu%08zx", i % 100000, data.size());
        index.append(entry, 16);
        data += blocks[i];
    }
    index += "--end---ffffffff";
    std::string all = index + data;
    return std::vector<uint8_t>(all.begin(), all.end());
}

class ScenarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("adv_script_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        plat = std::make_unique<HeadlessPlatform>(dir);
        g = std::make_unique<Game>(plat->platform);
        SeedRandom(*g, 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Loads the blocks and starts block 0 running, as after a "LoadScript".
    void Load(const std::vector<std::string>& blocks, int start = 0) {
        g->script.ScenarioBuffer = BuildScenario(blocks);
        g->script.ScenarioBuffer.shrink_to_fit();
        ASSERT_TRUE(SeekScriptEntry(*g, start));
        g->script.CurrentBlock = start;
        g->script.CommandCounter = 0;
        g->script.ScriptRun = 1;
    }

    // One frame's worth of interpreter: one command.
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) ExecuteCommand(*g);
    }

    // Position of the first byte of `needle` in the scenario.
    size_t Find(const std::string& needle) const {
        const auto& b = g->script.ScenarioBuffer;
        std::string s(b.begin(), b.end());
        return s.find(needle);
    }

    ScriptState& S() { return g->script; }

    std::filesystem::path dir;
    std::unique_ptr<HeadlessPlatform> plat;
    std::unique_ptr<Game> g;
};
