#pragma once
// A headless game with a small scenario and its picture buffers, saving into its own folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "platform/headless/headless.h"
#include "render/render.h"
#include "save/save.h"
#include "save/slot_codec.h"
#include "shell/game.h"
#include "tests/shell/tiny_game.h"

// Block 1 is "%C0(0);%C1(0);...": after a seek and n skipped commands the next name is "Cn".
inline std::string NumberedBlock(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "%C" + std::to_string(i) + "(0);";
    return s;
}

class SaveFixture : public ::testing::Test {
protected:
    TinyGame game{{"%SetInitialize(\"SaveTest\",\"a\",\"b\",\"c\");", NumberedBlock(40), NumberedBlock(40)}};
    std::unique_ptr<HeadlessPlatform> plat;
    std::unique_ptr<Game> g;

    void SetUp() override { Restart(); }
    void TearDown() override {
        if (g) StopRenderer(*g);
    }
    // A new process of the same game: fresh state, the same folder.
    void Restart() {
        if (g) StopRenderer(*g);
        g.reset();
        plat = std::make_unique<HeadlessPlatform>(game.dir);
        g = std::make_unique<Game>(plat->platform);
        ASSERT_TRUE(LoadScenario(*g));
        StartRenderer(*g);
        Save_ChooseDirectory(*g);
    }
    std::filesystem::path Slot(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "save%.4d.odn", n);
        return game.dir / "data" / name;
    }
    static std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    // The name of the command the script will fetch next (the one after the next "%").
    std::string NextCommand() const {
        const auto& buf = g->script.ScenarioBuffer;
        size_t p = g->script.ScriptPosition;
        while (p < buf.size() && buf[p] != '%') ++p;
        ++p;
        std::string name;
        while (p < buf.size() && buf[p] != '(' && name.size() < 8) name += char(buf[p++]);
        return name;
    }
    int BoxesCaptioned(const std::string& caption) const {
        int n = 0;
        for (const auto& b : plat->boxes.shown) n += b.caption == caption;
        return n;
    }
};
