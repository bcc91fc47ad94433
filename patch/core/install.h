#pragma once
// Finding installed editions: the installer's record files in the Windows system directory of a
// Wine prefix, and the Windows installation path in them mapped onto the prefix's drives.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sndpatch {

enum class Edition { Package, Download };

// Installer file names in the system directory (UTF-8 here; the installer wrote them in the
// Windows code page, which Wine stores as UTF-8 on disk).
const char* InstallerFileName(Edition e);

// Where the record files and the drives are looked up.
struct WineLocation {
    std::filesystem::path prefix;     // holds dosdevices/ and drive_c/
    std::filesystem::path systemDir;  // holds the installer files
    // Where a 32-bit installer's files end up in a 64-bit prefix; looked at when systemDir
    // lacks a file. Empty when the directory was given.
    std::filesystem::path wow64SystemDir;
};

// $WINEPREFIX (default ~/.wine) and its drive_c/windows/system32 (then syswow64). With `systemDirOverride` the
// record files are read from there; the drives come from the prefix that directory lies in when it
// is a prefix's system32, else from $WINEPREFIX.
WineLocation LocateWine(const std::optional<std::filesystem::path>& systemDirOverride);

// The record is the first 276 bytes of an installer file: 4 unused bytes, then the installation
// directory as a zero-terminated string in code page 932.
constexpr size_t InstallRecordSize = 276;

struct InstallRecord {
    std::string windowsDir;  // UTF-8, always ending in '\'
};

// Parses a record; on failure `error` says why.
std::optional<InstallRecord> ParseInstallRecord(const std::vector<uint8_t>& fileBytes, std::string& error);

// Maps "D:\\Games\\X\\" through the prefix's dosdevices links (C: falls back to drive_c) and
// matches every component without regard to case. Only absolute drive paths are accepted, and no
// "." or ".." components, so the record cannot point outside the drive it names.
std::optional<std::filesystem::path> MapWindowsDir(const WineLocation& wine, const std::string& windowsDir,
                                                   std::string& error);

// Resolves a relative Windows-style path ("Snd\\data00.odn") below `dir`, each component matched
// exactly first and then without regard to case. nullopt when a component does not exist.
std::optional<std::filesystem::path> ResolveCaseInsensitive(const std::filesystem::path& dir,
                                                            const std::string& relative);

// Conversion of the installer's code page 932 bytes to UTF-8; nullopt on bytes that are not CP932.
std::optional<std::string> Cp932ToUtf8(const std::string& bytes);

}  // namespace sndpatch
