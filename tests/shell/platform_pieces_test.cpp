/*
 * Checks three helpers of the shell against real files and the process environment: which link
 * targets may be opened, how a named lock is taken and probed, and how CP932 text becomes UTF-8.
 * The target cases resolve against a small game folder built on disk. The lock cases share one
 * piece of process-wide state, XDG_RUNTIME_DIR, which decides where lock paths lie, so a case that
 * changes it has to put it back.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/shell_target.h"
#include "shell/instance_lock.h"
#include "shell/startup.h"
#include "tiny_game.h"

namespace {

TEST(ShellTargetTest, OnlyAddressesAndFilesOfTheGameAreOpened) {
    TinyGame game({}, false);
    // Names on disk are in mixed case, so "readme.txt" and "docs\\MANUAL.html" below succeed only
    // if lookup ignores case and takes a backslash as a separator.
    std::filesystem::create_directories(game.dir / "Docs");
    std::ofstream(game.dir / "ReadMe.txt") << "x";
    std::ofstream(game.dir / "Docs" / "manual.html") << "x";
    FileSystem fs(game.dir);

    const struct { const char* target; bool opened; } cases[] = {
        {"https://example.org/page?a=1&b=2", true},
        {"HTTP://example.org", true},
        {"mailto:someone@example.org", true},
        {"readme.txt", true},
        {"docs\\MANUAL.html", true},
        {"missing.txt", false},
        {"docs", false},                    // a folder
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"C:\\Windows\\notepad.exe", false},
        {"/etc/passwd", false},
        {"..\\..\\etc\\passwd", false},
        {"docs/../readme.txt", false},
        {"--help", false},                  // would be an option of the opener
        {"https://x\n--y", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto arg = ShellTargetFor(fs, c.target);
        EXPECT_EQ(arg.has_value(), c.opened) << c.target;
    }
    // The result carries the spelling found on disk, not the one asked for, because a
    // case-sensitive file system would not find the latter.
    EXPECT_EQ(*ShellTargetFor(fs, "readme.txt"), (game.dir / "ReadMe.txt").string());
}

TEST(InstanceLockTest, OneHolderAtATimeAndProbesNeverBlockEachOther) {
    UsePrivateLockDir();
    using R = InstanceLock::Result;
    InstanceLock a, b;
    EXPECT_FALSE(InstanceLock::HeldByOther("Lockee"));
    EXPECT_FALSE(std::filesystem::exists(InstanceLock::PathFor("Lockee"))) << "a probe leaves nothing behind";
    ASSERT_EQ(a.Acquire("Lockee"), R::Taken);
    // The holder lives in this same process, so the lock has to conflict between objects and not
    // merely between processes.
    EXPECT_TRUE(InstanceLock::HeldByOther("Lockee"));
    EXPECT_EQ(b.Acquire("Lockee"), R::HeldByOther);
    a.Release();
    EXPECT_EQ(b.Acquire("Lockee"), R::Taken);
}

TEST(InstanceLockTest, ClassNamesNeverLeaveTheLockDirectory) {
    UsePrivateLockDir();
    // The variable must be set by now: building a std::string from a null pointer is undefined.
    const std::string dir = std::getenv("XDG_RUNTIME_DIR");
    std::string longName(300, 'x');
    for (int i = 0; i < 60; ++i) longName += "\x83\x65";
    for (const std::string& name : {std::string("../../etc/x"), std::string("a/b"), std::string("\x83\x65\x83\x58"),
                                    std::string("with space"), std::string(), longName}) {
        const std::string path = InstanceLock::PathFor(name);
        EXPECT_EQ(path.rfind(dir + "/advplayer-", 0), 0u) << path;
        // The search starts just past the slash that follows the directory, so a second slash from
        // "a/b" would be found.
        EXPECT_EQ(path.find('/', dir.size() + 1), std::string::npos) << path;
        EXPECT_LT(path.size() - dir.size(), 80u) << path;
    }
    // Names that differ only where the readable prefix drops or cuts them still get their own lock.
    EXPECT_NE(InstanceLock::PathFor("a/b"), InstanceLock::PathFor("ab"));
    EXPECT_NE(InstanceLock::PathFor("\x83\x65"), InstanceLock::PathFor("\x83\x58"));
    EXPECT_NE(InstanceLock::PathFor(longName), InstanceLock::PathFor(longName + "y"));
    EXPECT_EQ(InstanceLock::PathFor("Game").rfind(dir + "/advplayer-Game-", 0), 0u);
    // The readable part holds the name's own ASCII, not the letters inside its CP932 characters
    // ("テスト" is 83 65 83 58 83 67).
    EXPECT_EQ(InstanceLock::PathFor("\x83\x65\x83\x58\x83\x67" "2").rfind(dir + "/advplayer-2-", 0), 0u);
    EXPECT_EQ(InstanceLock::PathFor("\x83\x65\x83\x58").rfind(dir + "/advplayer-", 0), 0u);
    // Offset 11 skips "/advplayer-"; no further dash means the readable part is left out together
    // with its separator.
    EXPECT_EQ(InstanceLock::PathFor("\x83\x65\x83\x58").find('-', dir.size() + 11), std::string::npos);
}

TEST(InstanceLockTest, SharedTmpFallbackKeepsUsersApart) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied before unsetenv, which may invalidate the pointer getenv returned.
    const std::string keep = saved ? saved : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string path = InstanceLock::PathFor("Game");
    if (!keep.empty()) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    EXPECT_EQ(path.rfind("/tmp/advplayer-" + std::to_string(::getuid()) + "-Game-", 0), 0u) << path;
}

TEST(TitleTextTest, Cp932BecomesUtf8AndBadBytesAreMarked) {
    EXPECT_EQ(Cp932ToUtf8("\x83\x65\x83\x58\x83\x67 2", 100), "テスト 2");
    // The literals are split because a hex escape would otherwise take the following "c" as
    // another digit.
    EXPECT_EQ(Cp932ToUtf8("ab\x80" "c", 100), "ab\xEF\xBF\xBD" "c");
    // A name that fills its whole store without a terminating zero stops at the store's end.
    char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(Cp932ToUtf8(full, sizeof full), "abcd");
}

}  // namespace
