// odntool's command line, its movie commands too: refused with a reason, or a known command with
// the operands it takes and only the options that go with it.
#include <cstdlib>

#include "fuzz/args.h"
#include "tools/movie_kind.h"
#include "tools/odntool_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> args = fuzzargs::Split(data, size);
    tool::OdntoolArgs a;
    std::string error;
    if (!tool::ParseOdntoolArgs(args, a, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (a.action == tool::OdntoolArgs::Action::Movie) {
        tool::MovieArgs m;
        if (!tool::ParseMovieArgs(a.movieArgs, m, error)) {
            if (error.empty()) std::abort();
            return 0;
        }
        // An accepted movie command must hold at least its own name: at() throws on an empty list,
        // which ends the run as a failure just as abort() does.
        const std::string& c = m.plain.at(0);
        const size_t n = m.plain.size();
        // n counts the command word too, so "build" with n == 3 has two operands and "list" with n
        // == 2 has one.
        const bool known = ((c == "build" || c == "extract") && n == 3) || ((c == "list" || c == "verify") && n == 2);
        if (!known || m.quality < 1 || m.quality > 100 || (m.force && c != "extract")) std::abort();
        return 0;
    }
    if (a.action != tool::OdntoolArgs::Action::Run) return 0;
    // Has to come before a.args[0], which does no bounds check of its own.
    if (a.args.empty()) std::abort();
    const std::string& cmd = a.args[0];
    const size_t n = a.args.size();
    const bool known = ((cmd == "list" || cmd == "info" || cmd == "lint" || cmd == "verify") && n == 2) ||
                       (cmd == "extract" && n == 3) || (cmd == "pack" && n == 4);
    if (!known) std::abort();
    if (cmd == "pack" && !a.packKind) std::abort();
    if ((a.force && cmd != "extract") || (a.json && cmd != "list") || (a.fullwidth && cmd != "pack")) std::abort();
    // The checks above leave fullwidth only with "pack", and "pack" only with a kind set, so this
    // compares a kind that is present.
    if (a.fullwidth && a.packKind != tool::Kind::Scenario) std::abort();
    return 0;
}
