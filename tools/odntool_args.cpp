/*
 * Sorts the argument list into an OdntoolArgs in two passes: the loop takes options wherever they
 * stand and gathers the other words in `out.args`, then the checks below it measure those words
 * against the command named first. An option tied to one command may thus stand before or after
 * it. A failure returns through `usage`, which sets `error`, and may leave `out` partly filled.
 */
#include "tools/odntool_args.h"

namespace tool {

bool ParseOdntoolArgs(const std::vector<std::string>& argv, OdntoolArgs& out, std::string& error) {
    out = OdntoolArgs{};
    auto usage = [&](const std::string& why) {
        error = why;
        return false;
    };
    // The movie commands read their own options.
    if (!argv.empty() && argv[0] == "movie") {
        // The scan covers the whole list, so `movie x --help` gives the tool's help and the movie
        // commands do not see the flag.
        for (const std::string& s : argv)
            if (s == "--help" || s == "-h") {
                out.action = OdntoolArgs::Action::Help;
                return true;
            }
        out.action = OdntoolArgs::Action::Movie;
        out.movieArgs.assign(argv.begin() + 1, argv.end());
        return true;
    }
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& s = argv[i];
        if (s == "--force") {
            out.force = true;
            continue;
        }
        if (s == "--json") {
            out.json = true;
            continue;
        }
        if (s == "--quiet" || s == "-q") {
            out.quiet = true;
            continue;
        }
        if (s == "--fullwidth") {
            out.fullwidth = true;
            continue;
        }
        // Ends the parse at once: `--help --bogus` succeeds, while `--bogus --help` fails on its
        // first word.
        if (s == "--help" || s == "-h") {
            out.action = OdntoolArgs::Action::Help;
            return true;
        }
        if (s == "--version") {
            out.action = OdntoolArgs::Action::Version;
            return true;
        }
        std::string value;
        if (s == "--kind") {
            if (i + 1 >= argv.size()) return usage("--kind needs a kind");
            value = argv[++i];
        } else if (s.rfind("--kind=", 0) == 0) {
            value = s.substr(7);
        } else if (s.size() > 1 && s[0] == '-') {
            return usage("unknown option " + s);
        } else {
            // A lone `-` also lands here, as the option test wants more than one character.
            out.args.push_back(s);
            continue;
        }
        out.kind = KindFromName(value);
        if (!out.kind) return usage("unknown kind '" + value + "'");
    }
    if (out.args.empty()) return usage("no command given");
    const std::string& cmd = out.args[0];
    const size_t n = out.args.size();
    if (out.force && cmd != "extract") return usage("--force goes with extract only");
    if (out.fullwidth && cmd != "pack") return usage("--fullwidth goes with pack only");
    if (out.json && cmd != "list") return usage("--json goes with list only");
    // `n` counts the command itself, so `list FILE` has n = 2 and `pack` with its three operands
    // has n = 4.
    if ((cmd == "list" || cmd == "info" || cmd == "lint" || cmd == "verify") && n == 2) return true;
    if (cmd == "extract" && n == 3) return true;
    if (cmd == "pack" && n == 4) {
        out.packKind = KindFromName(out.args[1]);
        if (!out.packKind) return usage("unknown kind '" + out.args[1] + "'");
        if (out.fullwidth && *out.packKind != Kind::Scenario) return usage("--fullwidth goes with scenario packing only");
        return true;
    }
    if (cmd == "list" || cmd == "extract" || cmd == "verify" || cmd == "pack" || cmd == "info" || cmd == "lint")
        return usage("wrong number of arguments for " + cmd);
    return usage("unknown command '" + cmd + "'");
}

}  // namespace tool
