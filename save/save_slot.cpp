// The save slot file: 68766 bytes written field by field, and what loading rebuilds from it.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sys/time.h>

#include "archive/archive.h"
#include "movie/movie.h"
#include "render/animation.h"
#include "render/render.h"
#include "save/save.h"
#include "save/slot_codec.h"
#include "script/interpreter.h"
#include "shell/game.h"
#include "sound/sound.h"
#include "ui/menu_script.h"
#include "ui/menu_state.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Offsets of the fields read on their own.
constexpr size_t kOffMode = 0, kOffTitle = 205, kOffVoice = 10955, kOffVoicePresent = 10956,
                 kOffButtons = 10957, kOffTime = 10958, kOffPreview = 10974;

// The order of this list is the file layout. GetLayer reads the same ten fields in the same order,
// so a field moved or added here must change there too, and it shifts every later offset in the
// slot file.
void PutLayer(ByteWriter& w, const LayerRecord& r) {
    for (int32_t v : {r.x, r.y, r.srcX, r.srcY, r.width, r.height, r.level, r.param, r.flags, r.rate}) w.I32(v);
}

void GetLayer(ByteReader& r, LayerRecord& l) {
    for (int32_t* f : {&l.x, &l.y, &l.srcX, &l.srcY, &l.width, &l.height, &l.level, &l.param, &l.flags, &l.rate})
        *f = r.I32();
}

// The animation and movie records belong to their subsystems; each is stored field by field in
// the order its owner declares.
void PutAnimationSlots(ByteWriter& w, const Game& g) {
    // Each slot is its six head values followed by the frames, nine values per frame, with no
    // count stored. The reader relies on both arrays having the same fixed lengths.
    for (const AnimationSlotRecord& s : g.render.animation.AnimationSlot) {
        for (int32_t v : {s.frame, s.lastChange, s.source, s.state, s.pause, s.lastFrame}) w.I32(v);
        for (const AnimationFrame& f : s.frames)
            for (int32_t v : {f.u1, f.u2, f.u3, f.u4, f.u5, f.u6, f.duration, f.spare, f.picture}) w.I32(v);
    }
}

void GetAnimationSlots(ByteReader& r, Game& g) {
    for (AnimationSlotRecord& s : g.render.animation.AnimationSlot) {
        // Clearing first means a member that is not in the file starts from its default instead of
        // keeping a value from the scene before the load.
        s = {};
        for (int32_t* v : {&s.frame, &s.lastChange, &s.source, &s.state, &s.pause, &s.lastFrame}) *v = r.I32();
        for (AnimationFrame& f : s.frames)
            for (int32_t* v : {&f.u1, &f.u2, &f.u3, &f.u4, &f.u5, &f.u6, &f.duration, &f.spare, &f.picture})
                *v = r.I32();
    }
}

void PutTempMovie(ByteWriter& w, const Game& g) {
    const TempMovieStateRecord& t = g.movie.TempMovieState;
    for (int32_t v : {t.active, t.block, t.counter, t.timedCounter, t.timedLimit, t.passLimit, t.passesDone,
                      t.passFrame, t.framesPerPass, t.scriptPosition, t.returnFrame})
        w.I32(v);
}

// Mirrors PutTempMovie value for value. ResumeMovieMenu later depends on block and counter read
// here.
void GetTempMovie(ByteReader& r, Game& g) {
    TempMovieStateRecord& t = g.movie.TempMovieState;
    for (int32_t* v : {&t.active, &t.block, &t.counter, &t.timedCounter, &t.timedLimit, &t.passLimit,
                       &t.passesDone, &t.passFrame, &t.framesPerPass, &t.scriptPosition, &t.returnFrame})
        *v = r.I32();
}

// Only the four head values of the three records are stored. SaveSlot_Apply reads them back before
// it calls ReloadCharacterAnimations at its end.
void PutCharacterHeads(ByteWriter& w, const Game& g) {
    for (int i = 0; i < 3; ++i) {
        const CharacterAnimationRecord& c = g.render.animation.CharacterAnimation[i];
        for (int32_t v : {c.tick, c.frameCount, c.ticksPerFrame, c.spare}) w.I32(v);
    }
}

void GetCharacterHeads(ByteReader& r, Game& g) {
    for (int i = 0; i < 3; ++i) {
        CharacterAnimationRecord& c = g.render.animation.CharacterAnimation[i];
        for (int32_t* v : {&c.tick, &c.frameCount, &c.ticksPerFrame, &c.spare}) *v = r.I32();
    }
}

// Moves the script to the position kept in the movie record, replacing the one SaveSlot_Apply has
// just worked out from the slot's own block and counter. It therefore has to run after that step.
void ResumeMovieMenu(Game& g) {
    TempMovieStateRecord& t = g.movie.TempMovieState;
    SeekScriptEntry(g, t.block);
    SkipCommands(g, t.counter);
    g.script.CurrentBlock = t.block;
    g.script.CommandCounter = t.counter;
    // Clears the low byte and keeps the higher bits, so 0x101 becomes 0x100.
    t.active &= ~0xFF;
}

// Modes a slot file may hold, tested on the unmasked byte. The gaps (26, 28, 29, 32 to 39, 42 to
// 49 and everything above 50) make SaveSlot_Check reject the file, so a new mode that can be saved
// must be added here.
bool ValidMode(int m) {
    return (m >= 0 && m <= 25) || m == 27 || m == 30 || m == 31 || m == 40 || m == 41 || m == 50;
}

SlotTime LocalTimeNow() {
    struct timeval tv{};
    gettimeofday(&tv, nullptr);
    struct tm t{};
    const time_t secs = tv.tv_sec;
    localtime_r(&secs, &t);
    SlotTime s;
    // struct tm counts years from 1900 and months from 0. After these corrections the fields fit
    // the ranges SaveSlot_Check demands, such as months 1 to 12; the weekday stays 0 to 6 with
    // Sunday as 0.
    s.year = uint16_t(t.tm_year + 1900);
    s.month = uint16_t(t.tm_mon + 1);
    s.dayOfWeek = uint16_t(t.tm_wday);
    s.day = uint16_t(t.tm_mday);
    s.hour = uint16_t(t.tm_hour);
    s.minute = uint16_t(t.tm_min);
    s.second = uint16_t(t.tm_sec);
    s.milliseconds = uint16_t(tv.tv_usec / 1000);
    return s;
}

// Derives the rectangle from the name index, because the slot file stores nothing else of this
// layer. Level, param and flags are left alone.
void NameWindowRect(LayerRecord& n, int idx) {
    n.x = 0;
    n.y = 345;
    n.width = 120;
    n.height = 30;
    // The source sheet has two grids of 120x30 cells: four columns from the top for indices below
    // 20, then five columns starting at y 200. Index 7 gives srcX 360, srcY 30; index 27 gives 7
    // in the second grid, so srcX 240, srcY 230.
    if (idx < 20) {
        n.srcX = (idx % 4) * 120;
        n.srcY = (idx / 4) * 30;
    } else {
        n.srcX = ((idx - 20) % 5) * 120;
        n.srcY = ((idx - 20) / 5) * 30 + 200;
    }
}

}  // namespace

// Shrinks 640x480 to 160x120 by averaging each 4x4 block, one colour channel at a time. Row and
// channel order stay as they are in the source, so the result is bottom-up BGR as well. `screen`
// must hold a full frame of 921600 bytes.
void SavePreview_Compute(const uint8_t* screen, uint8_t* preview) {
    for (int r = 0; r < kPreviewH; ++r) {
        for (int c = 0; c < kPreviewW; ++c) {
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx) sum += screen[((r * 4 + dy) * 640 + c * 4 + dx) * 3 + ch];
                // Sixteen samples add up to at most 16 * 255 = 4080, and 4080 >> 4 is 255, so the
                // result fits a byte. The fraction is dropped, not rounded.
                preview[(r * kPreviewW + c) * 3 + ch] = uint8_t(sum >> 4);
            }
        }
    }
}

// The sequence of writes is the file format. SaveSlot_Apply consumes the bytes in this order, and
// SaveSlot_Check and Save_ReadSlotTitle reach some of them through the kOff constants, so nothing
// may be inserted or reordered without changing all of these.
std::vector<uint8_t> SaveSlot_Encode(Game& g) {
    ByteWriter w;
    w.bytes.reserve(kSlotFileBytes);
    const auto& L = g.render.Layers;
    const ScriptState& s = g.script;
    w.Masked(g.GameMode, kSaveMaskA);
    for (uint8_t f : s.Flags) w.Masked(f, kSaveMaskA);
    for (uint8_t c : s.Counters) w.Masked(c, kSaveMaskB);
    w.Masked(s.CurrentBlock, kSaveMaskA);
    w.Pair(s.CommandCounter);
    // Holds the place of a byte that loading reads and discards; without it the title would not
    // start at kOffTitle.
    w.Masked(0, kSaveMaskA);
    for (int i = 0; i < 30; ++i) w.Masked(uint8_t(s.SceneTitle[i]), kSaveMaskA);
    w.Pair(L[LayerBackground].param);
    w.Masked(L[LayerNextBackground].param, kSaveMaskC);
    // This is the file's order, not the order of the layer numbers. SaveSlot_Apply repeats the
    // same list.
    for (int layer : {int(LayerMessageWindow), int(LayerCharacter0), int(LayerCharacter1), int(LayerModeButton)})
        PutLayer(w, L[layer]);
    for (const ImageListEntry& e : g.ui.ImageList) {
        w.I32(e.image);
        w.U8(e.byte);
        // Padding after the single byte; the reader skips the same three bytes for each entry.
        w.Zeros(3);
    }
    PutAnimationSlots(w, g);
    for (const MenuItemRecord& m : g.ui.MenuItem)
        for (int32_t v : {m.x, m.y, m.width, m.height, m.srcX, m.srcY, m.hlX, m.hlY, m.state, m.target, m.varIndex, m.param})
            w.I32(v);
    for (const ValueItemRecord& m : g.ui.ValueItem)
        for (int32_t v : {m.x, m.y, m.width, m.height, m.srcX, m.srcY, m.unused6, m.unused7, m.state, m.value,
                          m.unused10, m.initialValue})
            w.I32(v);
    w.Masked(g.sound.CurrentTrack, kSaveMaskC);
    w.Masked(L[LayerNameWindow].param, kSaveMaskC);
    w.Masked(L[LayerAnimationBuffer].param, kSaveMaskC);
    w.Pair(s.MessageNumber);
    const int32_t voice = g.ui.History[0].voiceEntry;
    w.Masked(voice, kSaveMaskC);
    // Stored unmasked, unlike the voice before it. SaveSlot_Check uses the pair as a consistency
    // test: a 0 here with a nonzero voice is refused.
    w.U8(voice != 0 ? 1 : 0);
    // Packs two values in one byte, flags in the lowest bit: param 2 with flags 1 gives 5, the
    // largest value SaveSlot_Check accepts. Loading splits it with / 2 and % 2.
    w.Masked(L[LayerWindowButtons].param * 2 + L[LayerWindowButtons].flags, kSaveMaskA);

    // Timestamp and preview: the scene as it is composed now.
    const SlotTime t = LocalTimeNow();
    for (uint16_t v : {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds}) w.U16(v);
    // An index is kept, not a pointer, so it stays valid if the vector reallocates. The space is
    // zeroed first, which leaves a black preview when there is no compose buffer to draw into.
    const size_t preview = w.bytes.size();
    w.Zeros(kPreviewW * kPreviewH * 3);
    {
        // The render thread composes into the same buffer with StateLock held, so the lock has to
        // cover both the composing and the reading of the picture.
        Lock lock(g.StateLock);
        if (g.render.ComposeBuffer.size() >= size_t(kFrameBytes)) {
            ComposeFrame(g);
            SavePreview_Compute(g.render.ComposeBuffer.data(), w.bytes.data() + preview);
        }
    }
    PutTempMovie(w, g);
    w.Bytes(g.movie.JpegMovieState.bytes, sizeof g.movie.JpegMovieState.bytes);
    PutCharacterHeads(w, g);
    // bytes is a member of w, so a plain return would copy it; the move hands the storage over.
    return std::move(w.bytes);
}

// Tests the bytes without touching the game, so a caller can refuse a file before anything has
// changed. It covers the size, the mode, the voice pair, the button byte and the date, not the
// scene fields between them.
bool SaveSlot_Check(const std::vector<uint8_t>& b) {
    // Has to come first: the fixed offsets below are in range only when the size is exact.
    if (b.size() != size_t(kSlotFileBytes)) return false;
    if (!ValidMode(b[kOffMode] ^ kSaveMaskA)) return false;
    const uint8_t present = b[kOffVoicePresent];
    if (present > 1 || (present == 0 && (b[kOffVoice] ^ kSaveMaskC) != 0)) return false;
    if ((b[kOffButtons] ^ kSaveMaskA) > 5) return false;
    ByteReader r(b.data(), b.size());
    r.Skip(kOffTime);
    // The eight reads run in the order written, since each declarator is evaluated before the
    // next. The year has no limits but must be read to reach the month.
    const int year = r.U16(), month = r.U16(), wday = r.U16(), day = r.U16(), hour = r.U16(), minute = r.U16(),
              second = r.U16(), ms = r.U16();
    (void)year;
    // Each field is tested alone, so 31 February passes. Second 60 is allowed because struct tm
    // can report a leap second.
    return month >= 1 && month <= 12 && wday <= 6 && day >= 1 && day <= 31 && hour < 24 && minute < 60 &&
           second <= 60 && ms < 1000;
}

// Expects bytes that passed SaveSlot_Check, as it overwrites the game in place and cannot go back.
// Plain fields are restored first, then the pictures they refer to, then the script position, and
// last the menus and animations that build on these.
void SaveSlot_Apply(Game& g, const std::vector<uint8_t>& bytes) {
    ByteReader r(bytes.data(), bytes.size());
    auto& L = g.render.Layers;
    ScriptState& s = g.script;
    int mode = r.Masked(kSaveMaskA);
    // A game saved with its window hidden comes back as a message scene, so the rewind for message
    // modes below applies to it too.
    if (mode == ModeWindowHidden) mode = ModeMessage;
    g.ui.SavedMode = mode;
    // Compares the raw byte with a masked zero, so any nonzero stored flag comes back as exactly
    // 1.
    for (uint8_t& f : s.Flags) f = r.U8() != kSaveMaskA ? 1 : 0;
    for (uint8_t& c : s.Counters) c = uint8_t(r.Masked(kSaveMaskB));
    s.CurrentBlock = r.Masked(kSaveMaskA);
    // Kept aside, because how far to rewind from it depends on the mode and on the voice fields
    // read further down.
    const int stored = r.Pair();
    r.Masked(kSaveMaskA);  // the spare byte: nothing reads it
    std::memset(s.SceneTitle, 0, sizeof s.SceneTitle);
    for (int i = 0; i < 30; ++i) s.SceneTitle[i] = char(r.Masked(kSaveMaskA));
    const int background = r.Pair();
    const int atlas = r.Masked(kSaveMaskC);
    L[LayerBackground].param = background;
    L[LayerNextBackground].param = atlas;
    for (int layer : {int(LayerMessageWindow), int(LayerCharacter0), int(LayerCharacter1), int(LayerModeButton)})
        GetLayer(r, L[layer]);
    for (ImageListEntry& e : g.ui.ImageList) e = {};
    for (ImageListEntry& e : g.ui.ImageList) {
        e.image = r.I32();
        e.byte = r.U8();
        r.Skip(3);
    }
    GetAnimationSlots(r, g);
    for (MenuItemRecord& m : g.ui.MenuItem) m = {};
    for (MenuItemRecord& m : g.ui.MenuItem)
        for (int32_t* v : {&m.x, &m.y, &m.width, &m.height, &m.srcX, &m.srcY, &m.hlX, &m.hlY, &m.state, &m.target,
                           &m.varIndex, &m.param})
            *v = r.I32();
    for (ValueItemRecord& m : g.ui.ValueItem) m = {};
    for (ValueItemRecord& m : g.ui.ValueItem)
        for (int32_t* v : {&m.x, &m.y, &m.width, &m.height, &m.srcX, &m.srcY, &m.unused6, &m.unused7, &m.state,
                           &m.value, &m.unused10, &m.initialValue})
            *v = r.I32();

    g.sound.CurrentTrack = r.Masked(kSaveMaskC);
    if (g.sound.CurrentTrack != 0) Sound_Play(g, 0, g.sound.CurrentTrack);

    const int name = r.Masked(kSaveMaskC);
    L[LayerNameWindow].param = name;
    g.ui.History[0].nameIndex = name;
    // Needs the index just read, since the rectangle itself is not in the file.
    NameWindowRect(L[LayerNameWindow], name);

    const int animationImage = r.Masked(kSaveMaskC);
    L[LayerAnimationBuffer].param = animationImage;
    s.MessageNumber = r.Pair();
    const int voice = r.Masked(kSaveMaskC);
    g.ui.History[0].voiceEntry = voice;
    const int voicePresent = r.U8();
    const int buttons = r.Masked(kSaveMaskA);
    L[LayerWindowButtons].param = buttons / 2;
    L[LayerWindowButtons].flags = buttons % 2;
    // Passes over the 16 date bytes and the 57600 preview bytes, which are not part of the game
    // state. Save_ReadSlotTitle is what reads them.
    r.Skip(16 + kPreviewW * kPreviewH * 3);
    GetTempMovie(r, g);
    r.Bytes(g.movie.JpegMovieState.bytes, sizeof g.movie.JpegMovieState.bytes);
    GetCharacterHeads(r, g);

    // Pictures of the scene.
    RenderState& rs = g.render;
    // The picture buffers are empty before StartRenderer and after StopRenderer. Each load is
    // guarded by that, so the rest of the state can still be restored without them.
    if (!rs.BackgroundBuffer.empty()) LoadBackground(g, rs.BackgroundBuffer.data(), background);
    if (!rs.SystemSheetColour.empty() && !rs.SystemSheetAlpha.empty())
        LoadSprite(g, atlas, rs.SystemSheetColour.data(), rs.SystemSheetAlpha.data(), 640, 480);
    for (int slot = 0; slot < 2; ++slot) {
        const int image = L[LayerCharacter0 + slot].param;
        // Image 0 means the slot has no character picture, so nothing is decoded for it.
        if (image != 0 && !rs.CharacterColour[slot].empty() && !rs.CharacterAlpha[slot].empty())
            LoadSprite(g, image, rs.CharacterColour[slot].data(), rs.CharacterAlpha[slot].data(), 640, 480);
    }
    // The animation picture goes into MaskBuffer. The layer's flags are not stored in the file, so
    // they are set here once there is a picture to show.
    if (animationImage != 0 && !rs.MaskBuffer.empty()) {
        LoadBackground(g, rs.MaskBuffer.data(), animationImage);
        L[LayerAnimationBuffer].flags = 1;
    }
    // Mask animations before the mode's own menus, which are built over them below.
    ReloadMaskAnimations(g);

    // Only param and flags of this layer were saved, so its rectangle is rebuilt. Param 1 takes 80
    // pixels of the strip from srcX 28, param 2 the whole 112 from srcX 0; with any other param x,
    // width and srcX stay as they were.
    if (L[LayerWindowButtons].flags != 0) {
        LayerRecord& b = L[LayerWindowButtons];
        if (b.param == 1) b.x = 552, b.width = 80, b.srcX = 28;
        if (b.param == 2) b.x = 524, b.width = 112, b.srcX = 0;
        b.y = 353;
        b.height = 24;
        b.srcY = 166;
    }

    // Back to the command that put this scene up: in message modes the message itself (and its
    // voice) runs again.
    int skip = stored - 1;
    SeekScriptEntry(g, s.CurrentBlock);
    // A message scene goes back further than the one command of other modes. With stored at 10,
    // another mode skips 9 commands, a message without voice skips 8, and one with a voice skips
    // 6, as SaveSlot_Check lets a nonzero voice through only when voicePresent is 1.
    if (mode == ModeMessage || mode == ModeImageButton) skip = voice == 0 ? stored - 2 : stored - 3 - voicePresent;
    SkipCommands(g, skip);
    // Near the start of a block the rewind can fall below zero, for example stored 1 in an
    // unvoiced message gives -1; the counter is then held at 0.
    s.CommandCounter = skip > 0 ? skip : 0;

    g.ui.ClickCounter = 0;
    // Text and cursor start hidden, while the background is switched on. The movie restore below
    // may replace this background flag, so it must stay after this line.
    L[LayerBackground].flags = 1;
    L[LayerMessageText].flags = 0;
    L[LayerCursor].flags = 0;
    UpdateMenuState(g, 0x50);
    s.ScriptRun = 0;

    // These two modes need more than the general restore: the gallery builds two menus, the second
    // after the first, and the movie menu moves the script to its own saved position.
    if (mode == ModeGallery) {
        BuildMenu(g, L[LayerAnimationBuffer].param, 0);
        BuildMenu(g, 13, 0);
    } else if (mode == ModeMovieMenu) {
        ResumeMovieMenu(g);
    }
    // The background flag changes to 0x800 only if the movie was really restored; on failure the
    // still background set above remains.
    if (g.movie.JpegMovieState.bytes[0] == 1 && JpegMovie_Restore(g)) L[LayerBackground].flags = 0x800;
    ReloadCharacterAnimations(g);
}

// `slot` counts from 0, while the messages show it from 1. The whole file is built in memory
// before the disk is touched.
bool Save_Write(Game& g, int slot) {
    if (slot < 0 || slot > 9999) return false;
    const std::vector<uint8_t> bytes = SaveSlot_Encode(g);
    const std::filesystem::path path = SlotWritePath(g, slot);
    std::string error;
    if (WriteFileAtomically(path, bytes, error)) {
        // DamageTold covers only the first kSaveSlots slots, though higher numbers can be saved.
        // Clearing the mark lets damage that happens later be reported again.
        if (slot < kSaveSlots) g.save.DamageTold[slot] = 0;
        // The system file goes with every save, so read marks outlive a crash as the slot does.
        SystemData_Write(g);
        return true;
    }
    std::fprintf(stderr, "advplayer: cannot save slot %d to %s: %s; the slot keeps what it held\n", slot + 1,
                 path.c_str(), error.c_str());
    if (g.platform.boxes) {
        char text[160];
        // %.2d pads to two digits, so slot 4 is shown as 05. A long error text is cut to the
        // buffer and still ends in a zero.
        std::snprintf(text, sizeof text, "データ%.2d番にセーブできませんでした。\n%s", slot + 1, error.c_str());
        g.platform.boxes->Show(text, "セーブ", BoxButtons::Ok, BoxIcon::Exclamation, true);
    }
    return false;
}

// Returns true only with bytes that passed SaveSlot_Check; on every failure `bytes` is left empty.
// A file that cannot be opened fails silently, a damaged one is reported.
bool Save_ReadSlotFile(Game& g, int slot, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const std::filesystem::path path = SlotReadPath(g, slot);
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Asks for one byte more than a slot has, so a file that is too long ends up with the wrong
    // size and fails the check just like one that is too short.
    bytes.resize(kSlotFileBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    if (SaveSlot_Check(bytes)) return true;
    // A damaged slot counts as empty; it is replaced only when the player saves into it.
    if (slot >= 0 && slot < kSaveSlots && !g.save.DamageTold[slot]) {
        g.save.DamageTold[slot] = 1;
        std::fprintf(stderr, "advplayer: save slot %d (%s) is damaged and is shown as empty\n", slot + 1, path.c_str());
        if (g.platform.boxes) {
            char text[160];
            std::snprintf(text, sizeof text, "データ%.2d番のセーブデータが壊れているため、空きとして扱います。", slot + 1);
            g.platform.boxes->Show(text, "セーブデータ", BoxButtons::Ok, BoxIcon::Exclamation, true);
        }
    }
    bytes.clear();
    return false;
}

bool Save_Read(Game& g, int slot) {
    std::vector<uint8_t> bytes;
    // SaveSlot_Apply runs only on checked bytes, so a failed load leaves the scene as it was.
    if (!Save_ReadSlotFile(g, slot, bytes)) return false;
    SaveSlot_Apply(g, bytes);
    return true;
}

bool Save_ReadSlotTitle(Game& g, int slot, char (&title)[31], bool withDate) {
    // Clears all 31 bytes: the last one stays as the terminator after 30 title bytes, and a failed
    // read leaves an empty title.
    std::memset(title, 0, sizeof title);
    std::vector<uint8_t> bytes;
    if (!Save_ReadSlotFile(g, slot, bytes)) return false;
    for (int i = 0; i < 30; ++i) title[i] = char(bytes[kOffTitle + i] ^ kSaveMaskA);
    // The thumbnail sheet has room for 4 x 4 previews, hence the limit of 16, whatever slot
    // numbers exist beyond it.
    if (withDate && slot >= 0 && slot < 16) {
        ByteReader r(bytes.data() + kOffTime, 16);
        SlotTime& t = g.save.SlotTimes[slot];
        for (uint16_t* v : {&t.year, &t.month, &t.dayOfWeek, &t.day, &t.hour, &t.minute, &t.second, &t.milliseconds})
            *v = r.U16();
        SlotPreview_Store(g, slot, bytes.data() + kOffPreview);
    }
    return true;
}

// Copies a preview into its cell of the 640x480 sheet. A null `preview` blanks the cell: black
// colour and zero alpha, so an empty slot does not keep an old picture.
void SlotPreview_Store(Game& g, int slot, const uint8_t* preview) {
    auto& sheet = g.render.ThumbnailSheet;
    auto& alpha = g.render.ThumbnailAlpha;
    if (slot < 0 || slot > 15 || sheet.size() < size_t(kFrameBytes)) return;
    // Four cells of 160x120 per row: slot 6 starts at x 320, y 120. The last row of slot 15 ends
    // exactly at byte 921600, which is why a full frame is required above.
    const int x0 = 160 * (slot % 4), y0 = 120 * (slot / 4);
    Lock lock(g.StateLock);
    for (int row = 0; row < kPreviewH; ++row) {
        const size_t at = (size_t(y0 + row) * 640 + x0) * 3;
        if (preview) std::memcpy(&sheet[at], preview + row * kPreviewW * 3, kPreviewW * 3);
        else std::memset(&sheet[at], 0, kPreviewW * 3);
        // The alpha sheet also uses three bytes per pixel, so the same offset and length apply to
        // it.
        if (alpha.size() >= size_t(kFrameBytes)) std::memset(&alpha[at], preview ? 255 : 0, kPreviewW * 3);
    }
}

// Reverses the storage order for a caller that wants top-down RGB; `rgbTopDown` must have room for
// 160 * 120 * 3 = 57600 bytes. A slot outside the sheet, or a sheet not allocated, gives a black
// picture.
void SlotPreview_Get(const Game& g, int slot, uint8_t* rgbTopDown) {
    const auto& sheet = g.render.ThumbnailSheet;
    if (slot < 0 || slot > 15 || sheet.size() < size_t(kFrameBytes)) {
        std::memset(rgbTopDown, 0, kPreviewW * kPreviewH * 3);
        return;
    }
    const int x0 = 160 * (slot % 4), y0 = 120 * (slot / 4);
    for (int row = 0; row < kPreviewH; ++row) {
        // The sheet is bottom-up: its last preview row is the picture's top.
        const uint8_t* src = &sheet[(size_t(y0 + kPreviewH - 1 - row) * 640 + x0) * 3];
        uint8_t* dst = rgbTopDown + size_t(row) * kPreviewW * 3;
        for (int x = 0; x < kPreviewW; ++x) {
            // Swaps the first and third channel, turning BGR into RGB.
            dst[x * 3 + 0] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3 + 0];
        }
    }
}
