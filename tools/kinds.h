#pragma once
// The archive kinds odntool handles, their names and how a file's kind is recognised.
#include <filesystem>
#include <optional>
#include <string>

#include "archive/format/index.h"

namespace tool {

enum class Kind { Backgrounds, Sprites, Scenario, Music, Effects, Frames, Menus, Voices, VoiceOld };

struct KindInfo {
    Kind kind;
    const char* name;       // as given on the command line
    const char* alias;      // the archive's file stem, also accepted
    const char* extension;  // of the files extract writes and pack reads
    const char* what;       // for --help
};

const KindInfo& Info(Kind k);
std::optional<Kind> KindFromName(const std::string& name);
// From the file name ("data03.odn" is music; a dataNN.odn inside a "snd" folder holds voices,
// in the 24-byte or the old 16-byte layout as the index shows). nullopt when it cannot tell;
// `why` then says so.
std::optional<Kind> KindFromFile(const std::filesystem::path& p, std::string& why);

bool HasIndex(Kind k);
odn::IndexKind IndexKindOf(Kind k);
bool IsScrambled(Kind k);
std::string KindList();

}  // namespace tool
