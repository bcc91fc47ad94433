#pragma once
// The texts the dialog and the terminal show. Line breaks are CR LF, as the edit box expects; the
// terminal form converts them.
#include <string>
#include <string_view>

namespace sndpatch {

extern const std::string_view IntroText;
extern const std::string_view NotInstalledText;
extern const std::string_view PackageDoneText;
extern const std::string_view DownloadDoneText;
extern const std::string_view LogHeader;
extern const std::string_view PackageStartText;
extern const std::string_view PackageEndText;
extern const std::string_view DownloadStartText;
extern const std::string_view DownloadEndText;
extern const std::string_view AllDoneText;

extern const std::string_view DialogTitle;
extern const std::string_view StartButtonText;
extern const std::string_view ExitButtonText;

// Our own additions for what the original tool never checked: an edition whose files cannot be
// patched safely, and a patch run that stopped before writing anything.
std::string EditionProblemText(bool package, const std::string& reason);
// `partly`: some archives were already replaced when it stopped; a second run finishes them.
std::string PatchFailedText(bool package, bool partly, const std::string& reason);

// CR LF to LF, for the terminal.
std::string ToTerminalLines(std::string_view text);

}  // namespace sndpatch
