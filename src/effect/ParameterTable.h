#pragma once

#include <array>
#include <string_view>

#include "engine/EngineSettings.h"

namespace vel
{

/** One row of the parameter table: plain data that every format reads (the
    framework's parameter tree, the LV2 description, the renderer). */
struct ParameterInfo
{
    enum class Kind
    {
        floating,
        choice,
        toggle
    };

    /** The unit a value is in. The framework's parameters show no unit text;
        formats that can name a unit (LV2) do. */
    enum class Unit
    {
        none,
        decibels,
        percent,
        milliseconds
    };

    static constexpr int maxChoices = 3;

    const char* id;
    const char* name;
    Kind kind;
    float minimum;
    float maximum;
    float step;
    float defaultValue; // in the parameter's own units (choice index, 0/1 for switches)
    Unit unit;
    int numChoices;                                 // choice parameters only
    std::array<const char*, maxChoices> choiceLabels; // in index order
};

/** The fifteen parameters in host index order, and the conversions from their
    stored values that every format shares. */
class ParameterTable
{
public:
    static constexpr int numParameters = 15;

    /** Index of each parameter in the table (and in ParameterValues). */
    enum Index : int
    {
        fftSize,
        threshold,
        amount,
        maxReduction,
        focus,
        attack,
        release,
        deHarsh,
        oddBias,
        brightTrim,
        mode,
        soloRemoved,
        mix,
        outputGain,
        bypass
    };

    static const std::array<ParameterInfo, numParameters>& rows() noexcept;

    /** The row's index for an ID, -1 when there is none. */
    static int indexOf (std::string_view id) noexcept;

    /** The value a parameter holds for a value from outside: clamped to the
        range and snapped to the step (choices and switches to whole numbers). */
    static float constrain (int index, float value) noexcept;

    /** FFT sizes indexed by the fft choice; the choice is truncated and clamped. */
    static constexpr auto fftSizes = EngineSettings::offeredFftSizes;
    static int fftSizeForChoice (float choiceValue) noexcept;
};

} // namespace vel
