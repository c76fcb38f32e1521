#pragma once

#include "engine/SpectrumSnapshot.h"

namespace vel
{

/** Where a window takes the spectrum and the meter from: the engine that runs
    in its own process object, or one it reaches in another (an LV2 UI reads
    the DSP instance's). Readers call it on the message thread. */
class SnapshotSource
{
public:
    virtual ~SnapshotSource() = default;

    /** One attempt on the publisher's lock; false when it is busy or nothing
        has been published yet. Never waits. */
    virtual bool tryReadSnapshot (SpectrumSnapshot& destination) noexcept = 0;

    /** The current "GR" meter value in dB. */
    virtual float gainReductionDb() const noexcept = 0;
};

} // namespace vel
