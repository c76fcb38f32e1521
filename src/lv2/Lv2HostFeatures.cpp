/*
 * Scans the host's feature list once, in the constructor, for the URI map and the options array.
 * The options can be used only with the map, since their keys and types are compared as mapped
 * numbers. What they hold settles blockLength(), which always yields a length above zero, so
 * buffers can be sized from it.
 */
#include "lv2/Lv2HostFeatures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

namespace vel
{
namespace
{
/** An integer option's value; 0 for any other type. */
int integerValue (const LV2_Options_Option& option, LV2_URID intType, LV2_URID longType) noexcept
{
    if (option.value == nullptr)
        return 0;
    if (option.type == intType && option.size == sizeof (int32_t))
        return *static_cast<const int32_t*> (option.value);
    // Clamped before the narrowing cast: 4294967296 becomes 2147483647 instead of wrapping to 0,
    // which would read as no length announced.
    if (option.type == longType && option.size == sizeof (int64_t))
        return static_cast<int> (std::clamp<int64_t> (*static_cast<const int64_t*> (option.value), 0, INT32_MAX));
    return 0;
}
} // namespace

Lv2HostFeatures::Lv2HostFeatures (const LV2_Feature* const* features) noexcept
{
    if (features == nullptr)
        return;
    const void* options = nullptr;
    for (auto* const* feature = features; *feature != nullptr; ++feature)
    {
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0)
            map = static_cast<LV2_URID_Map*> ((*feature)->data);
        else if (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) == 0)
            options = (*feature)->data;
    }
    // Options name their keys by mapped URIs, so they are read once the map is known.
    if (map != nullptr && options != nullptr)
        readOptions (options);
}

void Lv2HostFeatures::readOptions (const void* optionsArray) noexcept
{
    const auto intType = map->map (map->handle, LV2_ATOM__Int);
    const auto longType = map->map (map->handle, LV2_ATOM__Long);
    const auto maxKey = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto nominalKey = map->map (map->handle, LV2_BUF_SIZE__nominalBlockLength);

    // The array carries no count: an option with key 0 ends it. If a key occurs twice, the later
    // value stays.
    for (auto* option = static_cast<const LV2_Options_Option*> (optionsArray); option->key != 0; ++option)
    {
        if (option->key == maxKey)
            maxBlockLength = integerValue (*option, intType, longType);
        else if (option->key == nominalKey)
            nominalBlockLength = integerValue (*option, intType, longType);
    }
}

int Lv2HostFeatures::blockLength() const noexcept
{
    const int announced = maxBlockLength > 0 ? maxBlockLength : nominalBlockLength;
    // A maximum of 16384 gives 8192; no maximum and a nominal length of 512 give 512; with neither
    // above zero the result is 4096.
    return std::min (announced > 0 ? announced : defaultBlockLength, largestBlockLength);
}

} // namespace vel
