/*
 * Gathers the kernel tables this processor can run and picks one for the whole process. active()
 * asks choose(), which searches the list from available() by name or takes its front; that list
 * points into function-local statics, so the returned references and pointers stay valid until
 * program exit.
 */
#include "engine/cpu/CpuKernels.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include <hwy/targets.h>

#include "engine/cpu/BaselineKernels.h"
#include "engine/cpu/SimdKernels.h"

namespace vel
{
namespace
{
/** Names the table to use instead of the fastest: "baseline" or a target's name. */
constexpr const char* choiceVariable = "VELTRANE_CPU";

/** Highway's name of a target in lower case: "avx2", "sse4", "neon", ... */
std::string lowerCaseName (std::int64_t target)
{
    std::string name = hwy::TargetName (target);
    for (char& c : name)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return name;
}

/** The tables of every target this build has and this processor runs, with their names. */
struct SimdTables
{
    // Owns the characters that each table's name points to, so it must stay unchanged, and the
    // struct uncopied, while tables are in use.
    std::vector<std::string> names;
    std::vector<CpuKernels> tables;

    SimdTables()
    {
        const simd::TargetKernels* compiled[simd::maxTargets] {};
        const int count = simd::compiledTargets (compiled);
        const std::int64_t supported = hwy::SupportedTargets();
        for (int i = 0; i < count; ++i)
            if ((compiled[i]->target & supported) != 0)
                names.push_back (lowerCaseName (compiled[i]->target));

        // Named only once every name is in place, so no name moves afterwards.
        size_t named = 0;
        // Repeats the filter above so that named stays in step: with three compiled targets of
        // which the first is unsupported, the second gets names[0] and the third names[1].
        for (int i = 0; i < count; ++i)
            if ((compiled[i]->target & supported) != 0)
            {
                CpuKernels table = compiled[i]->kernels;
                table.name = names[named++].c_str();
                tables.push_back (table);
            }
    }
};

const CpuKernels& choose() noexcept
{
    const auto& all = CpuKernels::available();
    // Null when unset. The match is case-sensitive, and a name that is not available falls through
    // to the fastest table.
    const char* choice = std::getenv (choiceVariable);
    if (choice != nullptr)
        if (const CpuKernels* named = CpuKernels::named (choice))
            return *named;
    // The list is never empty, since available() appends the baseline last.
    return *all.front();
}
} // namespace

const CpuKernels& CpuKernels::active() noexcept
{
    // Initialised once, even with concurrent first callers; later changes to the environment have
    // no effect.
    static const CpuKernels& chosen = choose();
    return chosen;
}

const CpuKernels& CpuKernels::baseline() noexcept
{
    // Filled by position, so the order must match the fields: levelsDb and dbToGain share one
    // function type, and swapping them would still compile.
    static constexpr CpuKernels table { "baseline", baseline::levelsDb, baseline::dbToGain, baseline::gainToDb,
                                        baseline::select, baseline::spreadDense, baseline::medians,
                                        baseline::thresholdCuts, baseline::deeperGains, baseline::smoothGains,
                                        baseline::scaleBins, baseline::envelope,
                                        baseline::listPeakCandidates, baseline::selectPeaks, baseline::loudestInWindows,
                                        baseline::fiveBinMeans, baseline::brightTrim, baseline::harmonicCuts,
                                        baseline::multiply, baseline::multiplyAdd, baseline::holdFinite,
                                        baseline::mixAndClip };
    return table;
}

const std::vector<const CpuKernels*>& CpuKernels::available()
{
    // Must be complete before all is built, which stores pointers to its elements.
    static const SimdTables simd;
    static const std::vector<const CpuKernels*> all = [] {
        std::vector<const CpuKernels*> tables;
        for (const CpuKernels& table : simd.tables)
            tables.push_back (&table);
        tables.push_back (&baseline());
        return tables;
    }();
    return all;
}

const CpuKernels* CpuKernels::named (std::string_view name)
{
    // Compares characters, not pointers, because name is a string_view.
    for (const CpuKernels* table : available())
        if (name == table->name)
            return table;
    return nullptr;
}

} // namespace vel
