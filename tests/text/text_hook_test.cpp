// The text hook's lines: control pairs gone, spaces kept, broken text cut as layout cuts it.
#include <gtest/gtest.h>

#include "text/sjis.h"
#include "text/text_hook.h"

TEST(TextHook, CleansControlPairsAsLayoutReadsThem) {
    const struct {
        const char* utf8;  // converted to CP932 before cleaning
        const char* want;
    } cases[] = {
        {"海が/r見える。", "海が見える。"},
        {"待って/w……ね", "待って……ね"},
        {"一/s二", "一　二"},
        {"一　二", "一　二"},
        {"/r/r/w始め", "始め"},
        {"終わり/", "終わり"},    // a lone slash at the end ends the text
        {"未知/x記号", "未知記号"},  // unknown pairs are dropped like the layout skips them
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string sjis = Utf8ToCp932(c.utf8);
        EXPECT_EQ(TextHookClean(sjis.c_str(), sjis.size() + 1), c.want) << c.utf8;
    }
    // A lead byte without its partner ends the text, and the byte limit is honoured.
    const std::string broken = Utf8ToCp932("ああ") + "\x82";
    EXPECT_EQ(TextHookClean(broken.c_str(), broken.size()), "ああ");
    const std::string longer = Utf8ToCp932("あいう");
    EXPECT_EQ(TextHookClean(longer.c_str(), 4), "あい");
    EXPECT_EQ(TextHookClean(nullptr, 10), "");
}

TEST(TextHook, PlateNamesSkipBadLinesAndSayWhich) {
    std::vector<std::string> problems;
    const auto names = ParsePlateNames(
        "\xEF\xBB\xBF# comment after a byte-order mark\n"
        "1 汐里\r\n"
        "2\t灯子\n"
        "x 誰\n"          // no number
        "3\n"             // no name
        "4誰か\n"         // no separator
        "9999999 長い\n"  // too many digits
        "\n"
        "   # an indented comment\n"
        "5 \xff\xfe\n"      // not UTF-8
        "8   ？？？",
        &problems);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.at(1), "汐里");
    EXPECT_EQ(names.at(2), "灯子");
    EXPECT_EQ(names.at(8), "？？？");
    const std::vector<std::string> want = {
        "names.txt:4: it does not start with a plate number (line skipped)",
        "names.txt:5: no name follows the plate number (line skipped)",
        "names.txt:6: no space between the plate number and the name (line skipped)",
        "names.txt:7: the plate number has more than six digits (line skipped)",
        "names.txt:10: the name is not UTF-8 (line skipped)",
    };
    EXPECT_EQ(problems, want);
}
