/*
 * Turns a running headless game into the bytes of a save slot and checks what SaveSlot_Apply,
 * Save_Read and Save_ReadSlotTitle make of them, whole or damaged. Round trips call Restart
 * between encoding and applying, so a value that comes back comes from the bytes. The scenario's
 * numbered commands let NextCommand show where the script would go on. File tests work in the
 * fixture's own folder and count the boxes its platform recorded; Restart replaces that platform
 * too, so the count begins again.
 */
#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include "tests/save/save_fixture.h"

namespace {

using SlotTest = SaveFixture;

// Offsets are plain numbers, so a field that moves fails here even if encoder and decoder move
// together and a round trip still works.
TEST_F(SlotTest, TheFileHasItsSizeAndFieldsWhereTheyBelong) {
    g->GameMode = ModeMessage;
    g->script.Flags[0] = 1;
    g->script.Flags[99] = 1;
    g->script.Counters[5] = 200;
    g->script.CurrentBlock = 1;
    // Two-byte numbers are split in base 255, high part first. 300 is above 255, so a split in
    // base 256 (1 and 44) would be seen.
    g->script.CommandCounter = 300;
    std::strcpy(g->script.SceneTitle, "Chapter/ one");
    g->render.Layers[LayerBackground].param = 600;
    g->render.Layers[LayerNextBackground].param = 7;
    g->render.Layers[LayerMessageWindow].x = 0x01020304;
    g->render.Layers[LayerModeButton].rate = -2;
    g->ui.ImageList[7] = {99, 5};
    g->ui.MenuItem[47].param = 77;
    g->ui.ValueItem[0].initialValue = 3;
    g->sound.CurrentTrack = 4;
    g->script.MessageNumber = 1000;
    g->ui.History[0].voiceEntry = 0x105;
    g->render.Layers[LayerWindowButtons].param = 2;
    g->render.Layers[LayerWindowButtons].flags = 1;
    const std::vector<uint8_t> b = SaveSlot_Encode(*g);
    ASSERT_EQ(b.size(), 68766u);
    // Reads a little-endian integer. The top byte is made unsigned before its shift by 24, since a
    // large one would not fit a signed int; FE FF FF FF then reads as -2.
    auto i32 = [&](size_t at) { return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    const struct { size_t offset; int value; } cases[] = {
        {0, 0 ^ kSaveMaskA},
        {1, 1 ^ kSaveMaskA},
        {2, 0 ^ kSaveMaskA},
        {100, 1 ^ kSaveMaskA},
        {106, 200 ^ kSaveMaskB},
        {201, 1 ^ kSaveMaskA},
        {202, 1},   // 300 = 1 x 255 + 45
        {203, 45},
        {204, kSaveMaskA},
        {205, 'C' ^ kSaveMaskA},
        {234, 0 ^ kSaveMaskA},
        {235, 2},  // 600 = 2 x 255 + 90
        {236, 90},
        {237, 7 ^ kSaveMaskC},
        {10950, 4 ^ kSaveMaskC},
        {10953, 3},  // 1000 = 3 x 255 + 235
        {10954, 235},
        {10955, 0x05 ^ kSaveMaskC},  // the voice's low byte only
        {10956, 1},
        {10957, 5 ^ kSaveMaskA},
    };
    for (const auto& c : cases) EXPECT_EQ(b[c.offset], c.value) << "offset " << c.offset;
    // Records are stored field by field: a layer takes 40 bytes with rate as its tenth integer
    // (+36), an image entry 8, a menu or value item 48 with its twelfth integer at +44. The tables
    // follow one another: 6342 + 48 x 48 = 8646.
    EXPECT_EQ(i32(238), 0x01020304);
    EXPECT_EQ(i32(358 + 36), -2);
    EXPECT_EQ(i32(398 + 7 * 8), 99);
    EXPECT_EQ(b[398 + 7 * 8 + 4], 5);
    EXPECT_EQ(i32(6342 + 47 * 48 + 44), 77);
    EXPECT_EQ(i32(8646 + 44), 3);
}

TEST_F(SlotTest, ReadingBackRestoresTheSceneAndLeavesTheRestAlone) {
    g->GameMode = ModeChoice2;
    for (int i = 0; i < 100; ++i) g->script.Flags[i] = uint8_t(i % 3 == 0);
    // The counters wrap in a byte: i = 37 gives 259, kept as 3. As values depend on the index, a
    // table read one place off fails.
    for (int i = 0; i < 100; ++i) g->script.Counters[i] = uint8_t(i * 7);
    g->script.CurrentBlock = 1;
    g->script.CommandCounter = 12;
    std::strcpy(g->script.SceneTitle, "title");
    g->render.Layers[LayerCharacter1] = {1, 2, 3, 4, 5, 6, 7, 0, 9, 10};
    g->ui.MenuItem[3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    g->ui.ValueItem[47].value = 9;
    g->ui.ImageList[0] = {5, 1};
    g->render.Layers[LayerNameWindow].param = 22;
    g->script.MessageNumber = 17;
    const std::vector<uint8_t> b = SaveSlot_Encode(*g);

    Restart();
    // Both are set after Restart, since before it they would be lost with the old Game and the
    // checks below would prove nothing.
    g->ui.MenuItem[10].x = 55;  // cleared by the read
    g->script.LongCounters[0] = 1234;  // not in the file
    SaveSlot_Apply(*g, b);
    EXPECT_EQ(g->ui.SavedMode, ModeChoice2);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(g->script.Flags[i], i % 3 == 0) << i;
        EXPECT_EQ(g->script.Counters[i], uint8_t(i * 7)) << i;
    }
    EXPECT_STREQ(g->script.SceneTitle, "title");
    const LayerRecord& c = g->render.Layers[LayerCharacter1];
    EXPECT_EQ(c.x, 1);
    EXPECT_EQ(c.rate, 10);
    EXPECT_EQ(g->ui.MenuItem[3].param, 12);
    EXPECT_EQ(g->ui.MenuItem[10].x, 0);
    EXPECT_EQ(g->ui.ValueItem[47].value, 9);
    EXPECT_EQ(g->ui.ImageList[0].image, 5);
    EXPECT_EQ(g->script.LongCounters[0], 1234);
    EXPECT_EQ(g->script.MessageNumber, 17);
    // Name plate 22 lies in the second part of the sheet.
    const LayerRecord& n = g->render.Layers[LayerNameWindow];
    // Of the name plate, the test set only its number before encoding; after applying, the source
    // position has to match that number and History[0] has to name it too.
    EXPECT_EQ(n.param, 22);
    EXPECT_EQ(g->ui.History[0].nameIndex, 22);
    EXPECT_EQ(n.srcX, 240);
    EXPECT_EQ(n.srcY, 200);
    EXPECT_EQ(n.y, 345);
    EXPECT_EQ(g->ui.ClickCounter, 0);
    EXPECT_EQ(g->script.ScriptRun, 0);
    EXPECT_EQ(g->render.Layers[LayerBackground].flags, 1);
}

// How far the script steps back depends on the mode and the voice. From counter 10 a choice gives
// 9, a message 8 and a message with a voice 6; a result below 0 stops at 0, as 2 - 4 does.
TEST_F(SlotTest, TheScriptGoesBackToTheCommandThatPutTheSceneUp) {
    const struct {
        int mode, counter, voice;
        int savedMode, commandCounter;
        const char* next;
    } cases[] = {
        {ModeChoice2, 10, 0, ModeChoice2, 9, "C9"},             // the command itself again
        {ModeMessage, 10, 0, ModeMessage, 8, "C8"},             // the message before its click wait
        {ModeMessage, 10, 3, ModeMessage, 6, "C6"},             // and its voice before that
        {ModeImageButton, 10, 3, ModeImageButton, 6, "C6"},
        {ModeWindowHidden, 10, 0, ModeMessage, 8, "C8"},        // a hidden window comes back shown
        {ModeMessage, 1, 0, ModeMessage, 0, "C0"},              // nothing before the entry
        {ModeMessage, 2, 3, ModeMessage, 0, "C0"},
        {ModeMessage, 10, 0x100, ModeMessage, 8, "C8"},         // a voice whose low byte is 0 reads as none
    };
    for (const auto& c : cases) {
        // The first restart clears what the case before left, the second makes sure the position
        // comes from the bytes.
        Restart();
        g->GameMode = c.mode;
        g->script.CurrentBlock = 2;
        g->script.CommandCounter = c.counter;
        g->ui.History[0].voiceEntry = c.voice;
        const std::vector<uint8_t> b = SaveSlot_Encode(*g);
        Restart();
        SaveSlot_Apply(*g, b);
        EXPECT_EQ(g->ui.SavedMode, c.savedMode) << c.mode << "/" << c.counter;
        EXPECT_EQ(g->script.CurrentBlock, 2);
        EXPECT_EQ(g->script.CommandCounter, c.commandCounter) << c.mode << "/" << c.counter;
        EXPECT_EQ(NextCommand(), c.next) << c.mode << "/" << c.counter << "/" << c.voice;
    }
}

// Any unmasked byte other than 0 means set. Byte n holds flag n - 1, as byte 0 is the mode. b[3]
// unmasks to 7, and b[4] to kSaveMaskA itself, so that flag is set unless the mask is 0.
TEST_F(SlotTest, AFlagByteThatIsNeitherMaskedValueReadsAsSet) {
    std::vector<uint8_t> b = SaveSlot_Encode(*g);
    b[1] = kSaveMaskA;      // 0
    b[2] = kSaveMaskA ^ 1;  // 1
    b[3] = kSaveMaskA ^ 7;  // neither
    b[4] = 0;
    SaveSlot_Apply(*g, b);
    EXPECT_EQ(g->script.Flags[0], 0);
    EXPECT_EQ(g->script.Flags[1], 1);
    EXPECT_EQ(g->script.Flags[2], 1);
    EXPECT_EQ(g->script.Flags[3], kSaveMaskA != 0 ? 1 : 0);
}

// An empty slot is an ordinary case: the read returns false without a message box, unlike a
// damaged slot, and leaves the game's state as it was.
TEST_F(SlotTest, AMissingSlotChangesNothing) {
    g->script.Flags[3] = 1;
    g->script.CurrentBlock = 2;
    g->GameMode = ModeMessage;
    EXPECT_FALSE(Save_Read(*g, 5));
    EXPECT_EQ(g->script.Flags[3], 1);
    EXPECT_EQ(g->script.CurrentBlock, 2);
    EXPECT_TRUE(plat->boxes.shown.empty());
}

TEST_F(SlotTest, APreviewIsTheMeanOfEach4x4BlockInMemoryOrder) {
    std::vector<uint8_t> screen(kFrameBytes);
    // Four screen rows are 7680 bytes, and 7680 x 31 is a multiple of 256, so without the shifted
    // term every preview row would be alike and a wrong row could pass. The term adds 15 per
    // preview row.
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = uint8_t(i * 31 + (i >> 9));
    std::vector<uint8_t> preview(kPreviewW * kPreviewH * 3);
    SavePreview_Compute(screen.data(), preview.data());
    for (int r : {0, 57, 119})
        for (int c : {0, 80, 159})
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx) sum += screen[((r * 4 + dy) * 640 + c * 4 + dx) * 3 + ch];
                // The mean is cut down, not rounded. Sixteen bytes sum to at most 4080, and 4080
                // >> 4 is 255, so it fits a byte.
                EXPECT_EQ(preview[(r * 160 + c) * 3 + ch], sum >> 4) << r << "," << c;
            }
}

TEST_F(SlotTest, AUniformSceneGivesAUniformPreviewOfItsColour) {
    auto& bg = g->render.BackgroundBuffer;
    for (size_t i = 0; i + 2 < size_t(kFrameBytes); i += 3) bg[i] = 10, bg[i + 1] = 120, bg[i + 2] = 250;
    g->render.Layers[LayerBackground].flags = 1;
    g->render.Layers[LayerBackground].level = 255;
    const std::vector<uint8_t> b = SaveSlot_Encode(*g);
    // The preview is of the picture as composed, whatever the blend made of the colour.
    const auto& screen = g->render.ComposeBuffer;
    for (size_t i = 0; i + 2 < size_t(kFrameBytes); i += 3)
        ASSERT_TRUE(screen[i] == screen[0] && screen[i + 1] == screen[1] && screen[i + 2] == screen[2]) << i;
    // A compose buffer left all zero would also be uniform and match a black preview, so the test
    // could pass with nothing drawn.
    ASSERT_NE(screen[2], 0) << "the scene was not composed";
    // The preview takes 160 x 120 x 3 = 57600 bytes from 10974 on. The mean of sixteen equal bytes
    // is that byte, so an exact match can be asked for.
    for (size_t i = 10974; i < 10974 + 57600; i += 3) {
        ASSERT_EQ(b[i], screen[0]) << i;
        ASSERT_EQ(b[i + 1], screen[1]) << i;
        ASSERT_EQ(b[i + 2], screen[2]) << i;
    }
}

TEST_F(SlotTest, SavingWritesTheSlotFileAndTheSystemFile) {
    g->script.CurrentBlock = 1;
    ASSERT_TRUE(Save_Write(*g, 3));
    EXPECT_EQ(std::filesystem::file_size(Slot(3)), 68766u);
    EXPECT_EQ(std::filesystem::file_size(game.dir / "data07.odn"), 32882u);
    char title[31];
    EXPECT_TRUE(Save_ReadSlotTitle(*g, 3, title, true));
    EXPECT_GE(g->save.SlotTimes[3].year, 2000);
    EXPECT_FALSE(Save_ReadSlotTitle(*g, 4, title, true));
    // No stray temporary files beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(game.dir / "data")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(SlotTest, ADamagedSlotCountsAsEmptyIsToldOnceAndIsKept) {
    ASSERT_TRUE(Save_Write(*g, 2));
    const std::vector<uint8_t> good = ReadFile(Slot(2));
    struct Damage { const char* what; std::vector<uint8_t> bytes; };
    std::vector<Damage> cases;
    // The first two cases have a wrong length. The later ones keep the right 68766 bytes, so they
    // can be refused only for what the bytes say.
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 30000)});
    cases.push_back({"one byte long", good});
    cases.back().bytes.push_back(0);
    cases.push_back({"a mode that does not exist", good});
    cases.back().bytes[0] = uint8_t(33 ^ kSaveMaskA);
    cases.push_back({"voice byte without its voice", good});
    cases.back().bytes[10956] = 0;
    cases.back().bytes[10955] = uint8_t(9 ^ kSaveMaskC);
    cases.push_back({"month 13", good});
    cases.back().bytes[10960] = 13;
    cases.push_back({"random bytes", std::vector<uint8_t>(68766, 0xA5)});
    for (const auto& c : cases) {
        // With a new platform the box list starts empty, so the count of 1 below covers this
        // case's two calls, Save_Read and Save_ReadSlotTitle, which meet the same damage.
        Restart();
        WriteFile(Slot(2), c.bytes);
        g->script.Flags[9] = 1;
        EXPECT_FALSE(Save_Read(*g, 2)) << c.what;
        char title[31];
        EXPECT_FALSE(Save_ReadSlotTitle(*g, 2, title, false)) << c.what;
        EXPECT_EQ(g->script.Flags[9], 1) << c.what;
        EXPECT_EQ(BoxesCaptioned("セーブデータ"), 1) << c.what;
        EXPECT_EQ(ReadFile(Slot(2)), c.bytes) << c.what << ": the damaged file was touched";
    }
    // Saving into it replaces it.
    ASSERT_TRUE(Save_Write(*g, 2));
    EXPECT_TRUE(Save_Read(*g, 2));
}

// A disk that fills up while the slot is written: the file size limit makes the write fail
// part way, as a full disk would.
TEST_F(SlotTest, AFailedWriteKeepsTheOldSlotAndSaysSo) {
    g->script.Flags[0] = 1;
    ASSERT_TRUE(Save_Write(*g, 1));
    const std::vector<uint8_t> old = ReadFile(Slot(1));
    g->script.Flags[0] = 0;

    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. Once it is
    // ignored the write fails with an error instead, so this has to come before the limit is
    // lowered.
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // The slot's 68766 bytes go well past 4096, so the write stops part way. The hard limit stays,
    // so that the soft one can be raised again.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = Save_Write(*g, 1);
    // Both are put back before the first check, as they hold for the whole process, test output
    // included. The limit goes first, so that no write meets it with the default signal action
    // back.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(Slot(1)), old);
    EXPECT_EQ(BoxesCaptioned("セーブ"), 1);
    ASSERT_FALSE(plat->boxes.shown.empty());
    // The box numbers slots from 1, so slot 1 is told as 02.
    EXPECT_NE(plat->boxes.shown.back().text.find("データ02番"), std::string::npos);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(game.dir / "data")) files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "the half-written temporary file was left behind";
    ASSERT_TRUE(Save_Read(*g, 1));
    EXPECT_EQ(g->script.Flags[0], 1);
}

TEST_F(SlotTest, AnimationRecordsAreStoredFieldByFieldAndComeBack) {
    auto& a = g->render.animation;
    a.AnimationSlot[4].frame = 3;
    a.AnimationSlot[4].frames[31].picture = 1234;
    a.AnimationSlot[0].frames[0].u1 = -7;
    a.CharacterAnimation[2].spare = 99;
    a.CharacterAnimation[0].tick = 5;
    const std::vector<uint8_t> b = SaveSlot_Encode(*g);
    auto i32 = [&](size_t at) { return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    EXPECT_EQ(i32(462 + 4 * 1176), 3);
    // A record is 24 bytes and 32 frames of 36 bytes, 1176 in all, with picture at +32. This one
    // lies at 6338, the last integer before the menu items at 6342.
    EXPECT_EQ(i32(462 + 4 * 1176 + 24 + 31 * 36 + 32), 1234);
    EXPECT_EQ(i32(462 + 24), -7);
    EXPECT_EQ(i32(68718), 5);
    // The character records end the file: 68718 + 2 x 16 + 12 = 68762 is the start of its last
    // four bytes.
    EXPECT_EQ(i32(68718 + 2 * 16 + 12), 99);
    Restart();
    SaveSlot_Apply(*g, b);
    EXPECT_EQ(g->render.animation.AnimationSlot[4].frames[31].picture, 1234);
    EXPECT_EQ(g->render.animation.CharacterAnimation[2].spare, 99);
}

TEST_F(SlotTest, MovieStatesComeBackWithTheSlot) {
    auto& t = g->movie.TempMovieState;
    t.active = 1;
    t.block = 2;
    t.counter = 5;
    t.returnFrame = 77;
    g->movie.JpegMovieState.bytes[48] = 'm';
    // The script's own position (block 1, command 30) differs from the one in the movie state
    // (block 2, command 5), so the checks show which was used.
    g->GameMode = ModeMovieMenu;
    g->script.CurrentBlock = 1;
    g->script.CommandCounter = 30;
    const std::vector<uint8_t> b = SaveSlot_Encode(*g);
    Restart();
    SaveSlot_Apply(*g, b);
    EXPECT_EQ(g->movie.TempMovieState.returnFrame, 77);
    EXPECT_EQ(g->movie.JpegMovieState.bytes[48], 'm');
    // The movie menu resumes its own script position, and its state is no longer active.
    EXPECT_EQ(g->script.CurrentBlock, 2);
    EXPECT_EQ(g->script.CommandCounter, 5);
    EXPECT_EQ(NextCommand(), "C5");
    EXPECT_EQ(g->movie.TempMovieState.active & 0xFF, 0);
}

// A gallery saved while a mask animation ran: the animation's frames are rebuilt first, and the
// gallery's own screen over them, so the gallery's items are the ones that stand.
TEST_F(SlotTest, TheGalleryScreenIsBuiltOverTheRestoredAnimation) {
    std::vector<odn::Bytes> menus(14, odn::Bytes{'$'});
    // Both scripts set menu item 2, with target 7 here and 9 in the gallery, so the target left at
    // the end tells which was built last. Picture 5 shows that this script ran as well.
    const std::string animation = "%SetMenu(1,1,1,1,0,0,7,2);%SetFile(5,100,0);$";
    const std::string gallery = "%SetMenu(1,1,1,1,0,0,9,2);$";
    menus[1].assign(animation.begin(), animation.end());
    menus[2].assign(gallery.begin(), gallery.end());
    odn::Bytes archive;
    ASSERT_TRUE(odn::BuildScrambledArchive(menus, archive));
    WriteFile(game.dir / "data06.odn", archive);

    g->GameMode = ModeGallery;
    g->script.CurrentBlock = 1;
    g->script.CommandCounter = 4;
    g->render.Layers[LayerAnimationBuffer].param = 2;
    g->render.animation.AnimationSlot[0].source = 1;
    const std::vector<uint8_t> b = SaveSlot_Encode(*g);
    Restart();
    SaveSlot_Apply(*g, b);
    EXPECT_EQ(g->ui.MenuItem[2].target, 9) << "the animation's menu was built over the gallery's";
    EXPECT_EQ(g->render.animation.AnimationSlot[0].frames[0].picture, 5);
    // NextCommand reads the scenario buffer, so this also shows that the scene's block is in it
    // after the menu scripts ran. The gallery steps back one command, from 4 to 3.
    EXPECT_EQ(NextCommand(), "C3");
}

}  // namespace
