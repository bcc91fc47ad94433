#pragma once
// Game-side archive access: the scenario, the picture loaders and the missing-archive message.
// The byte formats themselves live in archive/format (no game state there).
#include <cstdint>
#include <string>
#include <vector>

struct Game;
namespace odn {
class FileSource;
}

enum class ArchiveId {
    Data00, Data01, Data02, Data03, Data04, Data05, Data06,
    Snd00, Snd01, Snd02, SndFurther,
};

// "Data00.odn", "Snd\\data01.odn", ... as the game spells them; `number` for SndFurther.
std::string ArchiveGamePath(ArchiveId id, int number = 0);
// "エラーコード[0x18568700]" ...
const char* MissingArchiveText(ArchiveId id);
// Sets QuitRequested and shows the message box ("ファイルが存在しません。"). Releases nothing.
void ShowMissingArchive(Game& g, ArchiveId id, bool ownedByWindow = true, int number = 0);

// Tells on stderr that an entry of a game archive cannot be used, and why: once for each entry
// of each file in a run, since a damaged picture or sound is asked for again and again. The
// game goes on without the entry.
void ReportDamagedEntry(Game& g, ArchiveId id, int number, int entry, const std::string& why);

bool LoadScenario(Game& g);
void FreeScenario(Game& g);

// Targets are FrameBuffer/AlphaBuffer sized buffers (kFrameAlloc bytes).
bool LoadBackground(Game& g, uint8_t* target, int entry);
bool LoadSprite(Game& g, int entry, uint8_t* colour, uint8_t* alpha, int width, int height);
bool LoadSpriteUnlocked(Game& g, int entry, uint8_t* colour, uint8_t* alpha, int width, int height);
bool LoadRawFrame(Game& g, int frame, uint8_t* target);

// Entry `entry` of an indexed archive (its index kind follows from `id`; `number` picks the
// further voice archive for SndFurther) read whole into `data`. A missing archive shows the
// missing-archive message and returns false with *missing set; a damaged index or an entry that
// does not fit the file returns false with *missing clear. `sizeField` receives the declared size
// of a voice entry.
bool ReadArchiveEntry(Game& g, ArchiveId id, int number, int entry, std::vector<uint8_t>& data,
                      uint32_t* sizeField = nullptr, bool* missing = nullptr);
// The start of a voice entry: `data` is sized for the whole entry and its first `headBytes`
// (all of it when shorter) are read. `file` is left open on the archive, where the rest begins at
// byte `restAt`. Missing archives and damaged indexes as ReadArchiveEntry.
bool ReadVoiceEntryHead(Game& g, ArchiveId id, int number, int entry, size_t headBytes, std::vector<uint8_t>& data,
                        odn::FileSource& file, uint64_t& restAt, uint32_t* sizeField = nullptr,
                        bool* missing = nullptr);
// The whole of data06.odn, descrambled, for the menu and option scripts.
bool ReadMenuScriptArchive(Game& g, std::vector<uint8_t>& data);
