#pragma once
// One copy of a game at a time: an flock'ed file named after the window class name, in
// $XDG_RUNTIME_DIR (else /tmp, per user). The lock goes with the process, so a crash never leaves it held.
#include <string>

class InstanceLock {
public:
    enum class Result {
        Taken,        // this process holds the lock now
        HeldByOther,  // a running copy holds it
        Unavailable,  // no lock could be made (see `why`); the caller starts without one
    };

    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // Takes the lock for `className` (bytes as the scenario spells them).
    Result Acquire(const std::string& className, std::string* why = nullptr);
    void Release();
    // True when a running copy holds the lock. Creates nothing, so probes leave no file behind;
    // a lock that cannot be looked at counts as not held, with `why` set.
    static bool HeldByOther(const std::string& className, std::string* why = nullptr);
    // A readable prefix of the name and a hash of all of it: any class name gives one short,
    // plain file name inside the lock directory.
    static std::string PathFor(const std::string& className);

private:
    int fd_ = -1;
};
