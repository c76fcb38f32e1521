#pragma once

#include "display/SnapshotSource.h"

namespace vel
{

class EffectProcessor;

/** The display feed of the DSP instance that the host lets the UI reach
    (LV2 instance access): the engine's published snapshot, taken with one
    attempt on its lock, and the processor's meter. The instance outlives
    the UI. */
class InstanceSnapshotSource final : public SnapshotSource
{
public:
    explicit InstanceSnapshotSource (EffectProcessor& dspEffect) noexcept : effect (dspEffect) {}

    bool tryReadSnapshot (SpectrumSnapshot& destination) noexcept override;
    float gainReductionDb() const noexcept override;

private:
    EffectProcessor& effect;
};

} // namespace vel
