#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/DisplaySpinLock.h"
#include "engine/SpectrumSnapshot.h"

namespace vel
{

struct LaneGainState;

/** What the engine publishes for the window: the record of lane 0's last
    frame under a spin lock, and the flag that says it may be read. The audio
    thread's writer waits for the lock; every reader makes one attempt. */
class DisplayFeed
{
public:
    /** The record's frequency of every bin for this frame length. Allocates
        only beyond the longest frame prepared before. */
    void prepare (int fftSize, float sampleRate);

    /** Builds the record of a frame from the lane's state in a work record of
        its own and publishes it. Audio thread only. */
    void publish (const LaneGainState& lane) noexcept;

    /** Copies a finished record in under the lock and counts it. Audio thread only. */
    void publishRecord (const SpectrumSnapshot& record) noexcept;

    /** Fills a record from the lane's state as its last frame left it. Every
        field is written, with the defaults where nothing is shown, so a record
        can be reused without clearing it first. */
    void build (const LaneGainState& lane, SpectrumSnapshot& snapshot) const noexcept;

    /** One attempt on the lock; false when it is busy or the feed is not
        ready. Any thread. */
    bool tryRead (SpectrumSnapshot& destination) noexcept;

    /** As tryRead, but hands the published record to visit under the lock
        instead of copying it out; visit must be brief and must not block. */
    template <typename Visitor>
    bool tryVisit (Visitor&& visit) noexcept
    {
        if (! ready.load() || ! lock.tryEnter())
            return false;
        visit (static_cast<const SpectrumSnapshot&> (snapshot));
        lock.exit();
        return true;
    }

    /** As tryVisit, but only when a record was published since the one
        numbered seen, which it then advances; false also when there is none. */
    template <typename Visitor>
    bool tryVisitNewer (std::uint32_t& seen, Visitor&& visit) noexcept
    {
        // Nothing new: the lock is left alone.
        if (publications.load (std::memory_order_relaxed) == seen || ! ready.load() || ! lock.tryEnter())
            return false;
        seen = publications.load (std::memory_order_relaxed); // the visited record's number, under the lock
        visit (static_cast<const SpectrumSnapshot&> (snapshot));
        lock.exit();
        return true;
    }

    std::atomic<bool> ready { false };
    DisplaySpinLock lock;
    SpectrumSnapshot snapshot; // the published record

private:
    std::atomic<std::uint32_t> publications { 0 }; // records published so far, counted under the lock

    // Kept here rather than on the stack so that no frame pays for clearing
    // ten kilobytes that build overwrites anyway.
    SpectrumSnapshot work;
    std::vector<float> binFrequenciesHz;
};

} // namespace vel
