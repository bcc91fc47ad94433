#pragma once
// Save slots and the system data file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct Game;
struct SlotTime;

bool Save_Write(Game& g, int slot);
bool Save_Read(Game& g, int slot);
bool SystemData_Read(Game& g);
bool SystemData_Write(Game& g);
void SystemData_ApplyDefaults(Game& g);

// What the in-picture load menu reads of slot file `slot`: false when the slot has no file.
// `title` receives the 30-byte scene title, unmasked and zero-terminated. With `withDate` the
// slot's save date and preview are also read, as the load dialog reads them (SlotTimes and the
// ThumbnailSheet), for the menu's hover to show.
bool Save_ReadSlotTitle(Game& g, int slot, char (&title)[31], bool withDate);
// Writes the save date of `slot` into the message text planes (the load menu's caption).
void SlotDate_Render(Game& g, int slot);

// The save date as the load menu writes it: "/s１月/s０５日/r/s/s１２：３４：５６" (CP932).
std::string SlotDateText(const SlotTime& t);

// Chooses where saves go: --save-dir when given; else the game directory when it can be written;
// else $XDG_DATA_HOME/advplayer/<game id>/ (default ~/.local/share). Creates the slot directory.
void Save_ChooseDirectory(Game& g);
// The game id: the window class name made safe for a file name.
std::string SaveGameId(const Game& g);
// The file a slot is read from (the first root holding it), and the one it is written to.
std::filesystem::path SlotReadPath(const Game& g, int slot);
std::filesystem::path SlotWritePath(const Game& g, int slot);

// Writes `bytes` to `path` through a temporary file in the same directory, flushed and renamed
// over the old file, so the old file stays whole when anything fails. False with `error` then.
bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error);

// The byte formats, without files: a slot's 68766 bytes of the game now, and its reading back.
std::vector<uint8_t> SaveSlot_Encode(Game& g);
// False (nothing changed) when the bytes fail the size or consistency checks.
bool SaveSlot_Check(const std::vector<uint8_t>& bytes);
void SaveSlot_Apply(Game& g, const std::vector<uint8_t>& bytes);
// 160x120 preview of the composed picture (bottom-up BGR 640x480) in the slot's order.
void SavePreview_Compute(const uint8_t* screen, uint8_t* preview);

std::vector<uint8_t> SystemData_Encode(const Game& g);
// Reads as much as the bytes hold; false when they end inside the checked part.
bool SystemData_Decode(Game& g, const std::vector<uint8_t>& bytes);
// Writes the system file again when its contents changed: settings at once, read marks and
// unlocks at most every few minutes. Called once per frame update.
void SystemData_WriteIfChanged(Game& g);
