/*
 * RunOdntool starts the tool as a child process, blocks until it ends and returns its exit code
 * and text in a ToolRun. The text passes through fixed file names in `dir`, so runs sharing a
 * folder must not overlap.
 */
#pragma once
// Runs the built odntool with its standard output and error caught in files of the test's folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ToolRun {
    // Stays -1 when the process could not be started.
    int code = -1;
    std::string out, err;
};

inline std::string ReadWholeFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `stdoutPath` sends the standard output elsewhere (it is then not read back).
inline ToolRun RunOdntool(const std::filesystem::path& dir, const std::vector<std::string>& args,
                          const std::filesystem::path& stdoutPath = {}) {
    std::vector<std::string> all = {ODNTOOL_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of `all`, which must stay unchanged until the spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::filesystem::path out = stdoutPath.empty() ? dir / "stdout.txt" : stdoutPath, err = dir / "stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Applied in the child only, so the test's own descriptors stay as they are; O_TRUNC drops an
    // earlier run's text.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ToolRun r;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // An exit with 3 gives 3; death by any signal gives 128.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    posix_spawn_file_actions_destroy(&fa);
    if (stdoutPath.empty()) r.out = ReadWholeFile(out);
    r.err = ReadWholeFile(err);
    return r;
}
