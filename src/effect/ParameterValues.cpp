#include "effect/ParameterValues.h"

namespace vel
{
namespace
{
constexpr float percentToFraction = 0.01f;
constexpr float switchOnAt = 0.5f;
} // namespace

ParameterValues::ParameterValues() noexcept
{
    const auto& rows = ParameterTable::rows();
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = rows[i].defaultValue;
}

bool ParameterValues::isOn (ParameterTable::Index index) const noexcept
{
    return (*this)[index] >= switchOnAt;
}

int ParameterValues::fftSize() const noexcept
{
    return ParameterTable::fftSizeForChoice ((*this)[ParameterTable::fftSize]);
}

EngineSettings ParameterValues::engineSettings() const noexcept
{
    using P = ParameterTable;
    const auto& v = *this;
    EngineSettings s;
    s.fftSize = fftSize();
    s.thresholdDb = v[P::threshold];
    s.amount = v[P::amount] * percentToFraction;
    s.maxReductionDb = v[P::maxReduction];
    s.focus = v[P::focus] * percentToFraction;
    s.attackMs = v[P::attack];
    s.releaseMs = v[P::release];
    s.deHarsh = v[P::deHarsh] * percentToFraction;
    s.oddBias = v[P::oddBias] * percentToFraction;
    s.brightTrimDb = v[P::brightTrim];
    return s;
}

float ParameterValues::wetFraction() const noexcept
{
    return (*this)[ParameterTable::mix] * percentToFraction;
}

} // namespace vel
