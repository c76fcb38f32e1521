#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace vel
{

/** The spin lock over one 32-bit word that guards the published snapshot.
    The audio thread's writer waits for it (spinning, then yielding); every
    reader makes a single attempt and skips its work when the lock is held. */
class DisplaySpinLock
{
public:
    static constexpr int extraSpinAttempts = 20;

    bool tryEnter() noexcept
    {
        int32_t expected = 0;
        return word.compare_exchange_strong (expected, 1, std::memory_order_acquire);
    }

    void enter() noexcept
    {
        if (tryEnter())
            return;

        for (int i = 0; i < extraSpinAttempts; ++i)
            if (tryEnter())
                return;

        while (! tryEnter())
            std::this_thread::yield();
    }

    void exit() noexcept { word.exchange (0, std::memory_order_release); }

    bool isHeld() const noexcept { return word.load (std::memory_order_relaxed) != 0; }

private:
    std::atomic<int32_t> word { 0 };
};

} // namespace vel
