/*
 * Keeps a fixed table of paths that the handler for three ending signals unlinks before the
 * process dies. A slot goes from free to filling to active and back to free, and its atomic state
 * alone tells the handler whether the path may be read. Writers claim a slot by
 * compare-and-exchange, so no lock is involved that an interrupted thread could be holding.
 */
#include "render/TemporaryFileRegistry.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace vel
{
namespace
{
enum SlotState : int
{
    freeSlot,
    // Taken, so no other add can claim it, but the path may be half copied, so the handler passes
    // over it.
    fillingSlot,
    activeSlot
};

struct Slot
{
    std::atomic<int> state { freeSlot };
    char path[PATH_MAX] {};
};

static_assert (std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' states");

Slot slots[TemporaryFileRegistry::capacity];

constexpr int endingSignals[] = { SIGHUP, SIGINT, SIGTERM };
} // namespace

void TemporaryFileRegistry::installSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = removeAllAndDie;
    sigfillset (&action.sa_mask); // no other signal interrupts the clean-up

    for (const int signal : endingSignals)
    {
        struct sigaction current {};
        if (::sigaction (signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            ::sigaction (signal, &action, nullptr);
    }
    std::signal (SIGXFSZ, SIG_IGN);
}

int TemporaryFileRegistry::add (const std::string& path) noexcept
{
    // Equality is refused too, since the copy below includes the terminating null.
    if (path.size() >= sizeof (Slot::path))
        return -1;

    for (int i = 0; i < capacity; ++i)
    {
        auto& slot = slots[i];
        // Set anew for each slot, because a failed exchange overwrites it with the state it found.
        int expected = freeSlot;
        if (! slot.state.compare_exchange_strong (expected, fillingSlot))
            continue;
        std::memcpy (slot.path, path.c_str(), path.size() + 1);
        // Pairs with the acquire load in removeAllAndDie: a handler that sees the slot active also
        // sees the whole path.
        slot.state.store (activeSlot, std::memory_order_release);
        return i;
    }
    return -1;
}

void TemporaryFileRegistry::remove (int slot) noexcept
{
    if (slot >= 0 && slot < capacity)
        slots[slot].state.store (freeSlot, std::memory_order_release);
}

void TemporaryFileRegistry::removeAllAndDie (int signal)
{
    for (auto& slot : slots)
        if (slot.state.load (std::memory_order_acquire) == activeSlot)
            ::unlink (slot.path);

    // Ends the process as the signal would have, once this handler returns.
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

} // namespace vel
