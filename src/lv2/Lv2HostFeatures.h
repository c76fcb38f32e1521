#pragma once

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

namespace vel
{

/** What the plug-in takes from the features a host offers. Every one is
    optional: without urid:map there is no saved state (its keys are mapped
    URIs) and no options; without a block length the plug-in assumes one. */
class Lv2HostFeatures
{
public:
    explicit Lv2HostFeatures (const LV2_Feature* const* features) noexcept;

    LV2_URID_Map* uridMap() const noexcept { return map; }

    /** The block length to allocate for: the host's largest block when it
        says, else its usual one, else defaultBlockLength; never more than
        largestBlockLength (longer blocks are processed in pieces). */
    int blockLength() const noexcept;

    static constexpr int defaultBlockLength = 4096;
    static constexpr int largestBlockLength = 8192;

private:
    void readOptions (const void* optionsArray) noexcept;

    LV2_URID_Map* map = nullptr;
    int maxBlockLength = 0;
    int nominalBlockLength = 0;
};

} // namespace vel
