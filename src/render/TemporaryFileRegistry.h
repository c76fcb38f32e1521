#pragma once

#include <string>

namespace vel
{

/** The temporary files this process is writing, so that a signal that ends it
    (SIGHUP, SIGINT, SIGTERM) first removes them. The table is fixed and its
    slots are claimed through atomics, so the handler needs nothing but unlink,
    signal and raise: it is safe at any moment of the program. */
class TemporaryFileRegistry
{
public:
    static constexpr int capacity = 16;

    /** Installs the handler for the signals the process did not start with
        ignored (under nohup a hang-up stays ignored), and ignores SIGXFSZ so
        that a file-size limit fails a write instead of ending the process. */
    static void installSignalHandlers();

    /** Returns the slot that now holds the path, or -1 when the path is too
        long or every slot is taken. */
    static int add (const std::string& path) noexcept;

    /** Forgets a slot given by add; -1 is ignored. */
    static void remove (int slot) noexcept;

private:
    static void removeAllAndDie (int signal);
};

} // namespace vel
