/*
 * Holds the user-visible Japanese texts and puts together those that carry a reason. The header's
 * extern declarations must be included here, since a const at namespace scope would otherwise be
 * local to this file.
 */
#include "patch/core/texts.h"

namespace sndpatch {

const std::string_view IntroText =
    "WINDOWS Vista 対応パッチ\r\n\r\nMireluneを\r\nWINDOWS Vistaで起動できるように修整します。\r\n"
    "パッケージ版、ダウンロード版の\r\nどちらにも修整が適応されます。\r\n\r\n";
const std::string_view NotInstalledText = "ゲームがインストールされていません。\r\n";
const std::string_view PackageDoneText = "パッケージ版はすでに修整されています。\r\n";
const std::string_view DownloadDoneText = "ダウンロード版はすでに修整されています。\r\n";
// The missing "W" is how the tool has always shown it.
const std::string_view LogHeader = "INDOWS Vista 対応パッチ\r\n\r\n";
const std::string_view PackageStartText = "パッケージ版のパッチ作業を開始します。\r\n";
const std::string_view PackageEndText = "パッケージ版のパッチ作業が完了しました。\r\n";
const std::string_view DownloadStartText = "ダウンロード版のパッチ作業を開始します。\r\n";
const std::string_view DownloadEndText = "ダウンロード版のパッチ作業が完了しました。\r\n";
// Brings its own blank lines in front and has no line break at the end, unlike the start and end
// texts.
const std::string_view AllDoneText = "\r\n\r\n全てのパッチ作業が終了しました。";

const std::string_view DialogTitle = "パッチツール";
// The "&" marks the next letter as the keyboard mnemonic; the dialog takes it out before drawing.
const std::string_view StartButtonText = "開始(&S)";
const std::string_view ExitButtonText = "終了(&X)";

static std::string_view EditionName(bool package) {
    return package ? "パッケージ版" : "ダウンロード版";
}

std::string EditionProblemText(bool package, const std::string& reason) {
    std::string s(EditionName(package));
    s += "は修整できません。\r\n";
    s += reason;
    s += "\r\n";
    return s;
}

std::string PatchFailedText(bool package, bool partly, const std::string& reason) {
    std::string s(EditionName(package));
    s += partly ? "のパッチ作業を中止しました。もう一度実行すると残りを修整します。\r\n"
                : "のパッチ作業を中止しました。ファイルは変更されていません。\r\n";
    s += reason;
    s += "\r\n";
    return s;
}

// Drops a CR only when an LF follows: "a\r\nb" becomes "a\nb", while a lone CR, also one at the
// very end, is kept.
std::string ToTerminalLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

}  // namespace sndpatch
