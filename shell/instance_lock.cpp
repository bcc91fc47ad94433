#include "shell/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int OpenLockFile(const std::string& className) {
    return ::open(InstanceLock::PathFor(className).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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
    for (unsigned char ch : className) {
        if (ch == 0) break;
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
            ch == '-') {
            name.push_back(static_cast<char>(ch));
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", ch);
            name += hex;
        }
    }
    return dir + "/" + name + ".lock";
}

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire(const std::string& className) {
    Release();
    const int fd = OpenLockFile(className);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool InstanceLock::HeldByOther(const std::string& className) {
    const int fd = OpenLockFile(className);
    if (fd < 0) return false;
    // A shared probe never conflicts with other probes, only with a running copy's exclusive lock.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}
