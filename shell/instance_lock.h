#pragma once
// One copy of a game at a time: an flock'ed file named after the window class name, in
// $XDG_RUNTIME_DIR (else /tmp, per user). The lock goes with the process, so a crash never leaves it held.
#include <string>

class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // Takes the lock for `className` (bytes as the scenario spells them); false when another
    // copy holds it or the file cannot be made.
    bool Acquire(const std::string& className);
    void Release();
    // True when a running copy holds the lock; takes nothing that would keep another copy out.
    static bool HeldByOther(const std::string& className);
    static std::string PathFor(const std::string& className);

private:
    int fd_ = -1;
};
