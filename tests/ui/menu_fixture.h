#pragma once
// A headless game with its own data06.odn of menu scripts and a scenario of plain blocks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/format/rle.h"
#include "archive/format/writers.h"
#include "platform/headless/headless.h"
#include "render/render.h"
#include "script/interpreter.h"
#include "shell/game.h"
#include "ui/menu_script.h"

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("adv_menu_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Fresh();
    }
    void TearDown() override {
        g.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void Fresh() {
        g.reset();
        plat = std::make_unique<HeadlessPlatform>(dir);
        g = std::make_unique<Game>(plat->platform);
        StartRenderer(*g);  // a headless platform: buffers only, no thread
        g->RenderEnabled = 1;
        // Blocks 0..9, each naming itself, so that a jump can be seen in the position.
        std::vector<std::string> blocks;
        for (int b = 0; b < 10; ++b) blocks.push_back("block" + std::to_string(b) + ";");
        g->script.ScenarioBuffer = Scenario(blocks);
        g->script.ScriptPosition = 0;
    }

    static std::vector<uint8_t> Scenario(const std::vector<std::string>& blocks) {
        std::string index, data;
        char entry[17];
        for (size_t i = 0; i < blocks.size(); ++i) {
            std::snprintf(entry, sizeof entry, "blk%05u%08x", unsigned(i % 100000), unsigned(data.size()));
            index.append(entry, 16);
            data += blocks[i];
        }
        index += "--end---ffffffff";
        const std::string all = index + data;
        return {all.begin(), all.end()};
    }

    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // data06.odn with these scripts as entries 0, 1, ...
    void Menus(const std::vector<std::string>& scripts) {
        std::vector<odn::Bytes> entries;
        for (const std::string& s : scripts) entries.emplace_back(s.begin(), s.end());
        odn::Bytes out;
        ASSERT_TRUE(odn::BuildScrambledArchive(entries, out));
        WriteFile("data06.odn", out);
    }

    // Data00.odn with `count` backgrounds, picture i all of grey i.
    void Backgrounds(int count = 9) {
        std::vector<odn::Bytes> entries;
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> rgb(size_t(640) * 480 * 3, uint8_t(i));
            entries.push_back(odn::EncodeBackgroundRgb(rgb.data(), 640, 480));
        }
        odn::Bytes out;
        ASSERT_TRUE(odn::BuildRelativeArchive(entries, out));
        WriteFile("Data00.odn", out);
    }

    // Builds one script as entry 0 and returns what BuildMenu printed on stderr.
    std::string Build(const std::string& script, int slot = 0) {
        Menus({script});
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(BuildMenu(*g, 0, slot));
        return ::testing::internal::GetCapturedStderr();
    }

    // The block the script position stands in, from the text there ("block5;" -> 5), or -1.
    int BlockAtPosition() const {
        const auto& b = g->script.ScenarioBuffer;
        const size_t p = g->script.ScriptPosition;
        if (p + 6 > b.size() || std::string(b.begin() + long(p), b.begin() + long(p) + 5) != "block") return -1;
        return b[p + 5] - '0';
    }

    void Hover(int x, int y) {
        plat->input.pointerX = x;
        plat->input.pointerY = y;
    }

    std::filesystem::path dir;
    std::unique_ptr<HeadlessPlatform> plat;
    std::unique_ptr<Game> g;
};
