/*
 * Forwards both reads to the live DSP processor and keeps no copy; the result of the read attempt
 * is passed on unchanged.
 */
#include "lv2/ui/InstanceSnapshotSource.h"

#include "effect/EffectProcessor.h"

namespace vel
{

bool InstanceSnapshotSource::tryReadSnapshot (SpectrumSnapshot& destination) noexcept
{
    return effect.engine().tryReadSnapshot (destination);
}

float InstanceSnapshotSource::gainReductionDb() const noexcept { return effect.gainReductionDb(); }

} // namespace vel
