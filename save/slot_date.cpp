// The save date under the pointer in the in-picture load menu.
#include <cstring>
#include <mutex>

#include "save/save.h"
#include "shell/game.h"
#include "text/message.h"

namespace {

// Full-width digit in CP932: "０" is 0x82 0x4F.
void Digit(std::string& s, int d) {
    s += char(0x82);
    // Only the last decimal digit of d is used, so callers pass the whole number for the units: 27
    // is written as Digit(27 / 10) for the 2 and Digit(27) for the 7.
    s += char(0x4F + d % 10);
}

}  // namespace

std::string SlotDateText(const SlotTime& t) {
    std::string s;
    const int m = t.month % 100, d = t.day % 100;
    // Month and day below 10 get "/s" where the tens digit would be; hour, minute and second keep
    // their leading zero.
    if (m < 10) s += "/s";
    else Digit(s, m / 10);
    Digit(s, m);
    s += "\x8C\x8E";  // 月
    if (d < 10) s += "/s";
    else Digit(s, d / 10);
    Digit(s, d);
    s += "\x93\xFA/r/s/s";  // 日
    const int parts[3] = {t.hour % 100, t.minute % 100, t.second % 100};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) s += "\x81\x46";  // ：
        Digit(s, parts[i] / 10);
        Digit(s, parts[i]);
    }
    return s;
}

void SlotDate_Render(Game& g, int slot) {
    // SlotTimes has 16 entries, two more than kSaveSlots, so 14 and 15 are valid here too.
    if (slot < 0 || slot > 15) return;
    const std::string text = SlotDateText(g.save.SlotTimes[slot]);
    std::lock_guard<std::recursive_mutex> lock(g.StateLock);
    auto& colour = g.render.TextColour;
    auto& coverage = g.render.TextCoverage;
    if (colour.empty() || coverage.empty()) return;
    std::memset(colour.data(), 255, colour.size());
    std::memset(coverage.data(), 0, coverage.size());
    const int cells = LayoutText(g, text.c_str(), coverage.data());
    LayerRecord& L = g.render.Layers[LayerMessageText];
    L.height = cells;
    L.param = cells;
}
