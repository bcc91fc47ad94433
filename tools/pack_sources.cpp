#include "tools/pack_sources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "archive/format/png_io.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

constexpr int kW = 640, kH = 480;
constexpr size_t kPixels = size_t(kW) * kH;

}  // namespace

std::vector<fs::path> ParseListFile(const Bytes& list, const fs::path& base) {
    std::vector<fs::path> files;
    std::string line;
    auto take = [&] {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (!line.empty() && line[0] != '#') files.push_back(base / line);
        line.clear();
    };
    // Editors that put a byte-order mark first would otherwise glue it to the first name.
    const size_t bom = list.size() >= 3 && list[0] == 0xef && list[1] == 0xbb && list[2] == 0xbf ? 3 : 0;
    for (uint8_t c : std::span(list).subspan(bom)) {
        if (c == '\n') take();
        else line.push_back(char(c));
    }
    take();
    return files;
}

// Scripts and sounds are called by their entry number, so when every file of a folder is named
// by a number ("0100.txt") that number is its entry, not its place in the listing: a new block
// "0150.txt" must not quietly become entry 120. Numbers nobody uses become empty entries where the
// game can live with them (script blocks, raw sounds); pictures and voices cannot be empty.
bool PlaceNumberedFiles(Kind k, const fs::path& source, const std::vector<fs::path>& files, NumberedFiles& out,
                        std::string& error) {
    out = NumberedFiles{};
    std::vector<size_t> numbers;
    const fs::path* unnumbered = nullptr;
    for (const fs::path& f : files) {
        const std::string stem = f.stem().string();
        // Five digits at most, so the table of entries stays small whatever the names say.
        if (stem.empty() || stem.size() > 5 || stem.find_first_not_of("0123456789") != std::string::npos)
            unnumbered = &f;
        else
            numbers.push_back(size_t(std::stoul(stem)));
    }
    if (numbers.empty()) {  // not numbered: name order
        out.files = files;
        return true;
    }
    // A stray "0100 copy.txt" among numbered files would move every entry after it.
    if (unnumbered) {
        error = source.string() + ": " + unnumbered->filename().string() +
                " is not named by an entry number as the other files are; rename or remove it, or give a list file";
        return false;
    }
    const size_t last = *std::max_element(numbers.begin(), numbers.end());
    std::vector<fs::path> placed(last + 1);
    for (size_t i = 0; i < files.size(); ++i) {
        fs::path& slot = placed[numbers[i]];
        if (!slot.empty()) {
            error = source.string() + ": " + slot.filename().string() + " and " + files[i].filename().string() +
                    " both name entry " + std::to_string(numbers[i]);
            return false;
        }
        slot = files[i];
    }
    const bool emptyAllowed = k == Kind::Scenario || k == Kind::Menus || k == Kind::Music || k == Kind::Effects;
    for (size_t n = 0; n < placed.size(); ++n) {
        if (!placed[n].empty()) continue;
        if (!emptyAllowed) {
            error = source.string() + ": no file for entry " + std::to_string(n) +
                    " (files are named by entry number; " + Info(k).name + " entries cannot be empty)";
            return false;
        }
        ++out.gaps;
    }
    out.files = std::move(placed);
    return true;
}

namespace {

// The size from the PNG header, so a picture of the wrong size is refused before its pixels are
// allocated and decoded (a small file can claim a huge picture).
bool CheckPngHeader(const fs::path& p, std::string& error) {
    uint8_t head[24] = {};
    std::FILE* f = std::fopen(p.c_str(), "rb");
    const size_t got = f ? std::fread(head, 1, sizeof head, f) : 0;
    if (f) std::fclose(f);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (got < sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        error = p.string() + ": not a readable PNG";
        return false;
    }
    auto be32 = [](const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; };
    const uint32_t w = be32(head + 16), h = be32(head + 20);
    if (w != uint32_t(kW) || h != uint32_t(kH)) {
        error = p.string() + ": is " + std::to_string(w) + "x" + std::to_string(h) + ", pictures must be 640x480";
        return false;
    }
    return true;
}

}  // namespace

bool ReadPictureFile(const fs::path& p, bool wantAlpha, Bytes& bgr, Bytes& alpha, std::string& error) {
    if (!CheckPngHeader(p, error)) return false;
    int w = 0, h = 0, ch = 0;
    Bytes px;
    if (!ReadPng(p.string(), w, h, ch, px)) {
        error = p.string() + ": not a readable PNG";
        return false;
    }
    if (w != kW || h != kH) {
        error = p.string() + ": is " + std::to_string(w) + "x" + std::to_string(h) + ", pictures must be 640x480";
        return false;
    }
    bgr.assign(kPixels * 3, 0);
    if (ch == 4) {
        Bytes a(kPixels * 3);
        odn::RgbaTopDownToSprite(px.data(), kW, kH, bgr.data(), a.data());
        if (!wantAlpha && std::any_of(a.begin(), a.end(), [](uint8_t v) { return v != 255; })) {
            error = p.string() + ": has transparency; only sprites carry coverage";
            return false;
        }
        alpha = std::move(a);
    } else {
        odn::RgbTopDownToBgrBottomUp(px.data(), kW, kH, bgr.data());
        alpha.assign(kPixels * 3, 255);
    }
    return true;
}

}  // namespace tool
