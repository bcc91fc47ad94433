#include "shell/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Enough of the name to tell the files apart by eye; the hash does the real work.
constexpr size_t kReadablePrefix = 32;

uint64_t Fnv1a64(const std::string& s) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char ch : s) {
        h ^= ch;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string Describe(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

}  // namespace

std::string InstanceLock::PathFor(const std::string& className) {
    std::string dir = "/tmp";
    // /tmp is shared by every user: a lock file another user left there would open for nobody
    // else and keep them from ever starting, so there the name carries the user too.
    std::string name = "advplayer-" + std::to_string(::getuid()) + "-";
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        struct stat st{};
        if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode)) {
            dir = xdg;
            name = "advplayer-";
        }
    }
    // The class name comes from the game's data: only plain characters reach the file name, so
    // it can never name a path outside the lock directory.
    const std::string bytes = className.substr(0, className.find('\0'));
    size_t kept = 0;
    for (size_t i = 0; i < bytes.size() && kept < kReadablePrefix; ++i) {
        const unsigned char ch = static_cast<unsigned char>(bytes[i]);
        // The second byte of a two-byte CP932 character is often an ASCII letter: it is no
        // part of anything readable.
        if ((ch >= 0x81 && ch <= 0x9F) || (ch >= 0xE0 && ch <= 0xFC)) {
            ++i;
            continue;
        }
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
            ch == '-') {
            name.push_back(static_cast<char>(ch));
            ++kept;
        }
    }
    char hash[24];
    std::snprintf(hash, sizeof hash, "%s%016llx", kept ? "-" : "", static_cast<unsigned long long>(Fnv1a64(bytes)));
    return dir + "/" + name + hash + ".lock";
}

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::Result InstanceLock::Acquire(const std::string& className, std::string* why) {
    Release();
    const std::string path = PathFor(className);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (why) *why = Describe("cannot open", path, errno);
        return Result::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return Result::HeldByOther;
        if (why) *why = Describe("cannot lock", path, err);
        return Result::Unavailable;
    }
    fd_ = fd;
    return Result::Taken;
}

void InstanceLock::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool InstanceLock::HeldByOther(const std::string& className, std::string* why) {
    const std::string path = PathFor(className);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // No file: nobody ever ran here since the directory was made.
        if (errno != ENOENT && why) *why = Describe("cannot open", path, errno);
        return false;
    }
    // A shared probe never conflicts with other probes, only with a running copy's exclusive lock.
    bool held = false;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) held = true;
        else if (why) *why = Describe("cannot lock", path, errno);
    }
    ::close(fd);
    return held;
}
