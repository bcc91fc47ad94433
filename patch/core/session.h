#pragma once
// What the dialog and the terminal form share: the start-up detection and the start sequence.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "patch/core/install.h"
#include "patch/core/patch_archives.h"

namespace sndpatch {

// Bits of EditionState.
enum : uint8_t {
    PackageToPatch = 1,
    DownloadToPatch = 2,
    PackagePatched = 4,
    DownloadPatched = 8,
};

struct EditionInfo {
    bool installed = false;       // the installer file exists
    std::filesystem::path dir;    // the mapped installation directory, when it exists
    std::string problem;          // why an installed edition can be neither patched nor reported done
};

struct Detection {
    uint8_t EditionState = 0;
    EditionInfo package, download;
    std::vector<std::filesystem::path> searched;  // where the installer files were looked for
    const EditionInfo& Info(Edition e) const { return e == Edition::Package ? package : download; }
};

// Reads both installer files in the system directory and looks at each installation's archives.
Detection DetectEditions(const WineLocation& wine);

// The text the dialog shows at start-up, and whether the start button is enabled. Without
// `withFaults` the lines about editions that cannot be patched, and where nothing was found, are
// left out (the terminal tells them on stderr).
std::string StartupText(const Detection& d, bool withFaults = true);
// Those lines, one reason each: an edition that cannot be patched, or the folders searched when
// nothing is installed.
std::vector<std::string> DetectionFaults(const Detection& d);
bool CanStart(const Detection& d);

struct StartOutcome {
    std::string log;
    bool allOk = true;
    std::string firstFailure;  // one line, for the terminal
};

// The start button: patches the editions EditionState marks, in order. `show` receives the whole
// log each time the dialog would show it, the piece just appended, and whether that piece tells
// of a fault.
StartOutcome RunStart(const Detection& d,
                      const std::function<void(const std::string& log, const std::string& added, bool fault)>& show,
                      const PatchOptions& options = {});

}  // namespace sndpatch
