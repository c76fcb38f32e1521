#pragma once

#include <cstdint>

#include "engine/cpu/CpuKernels.h"

// The Highway kernels' side of the choice: what each target the build has
// compiled offers. SimdKernels.cpp is built once and holds a copy of the
// kernels for every target; CpuKernels picks among them.

namespace vel::simd
{
struct TargetKernels
{
    std::int64_t target; // Highway's bit for the instruction set (HWY_AVX2, HWY_NEON, ...)
    CpuKernels kernels;  // without a name: CpuKernels gives it the target's
};

/** Room for every target Highway may compile for one architecture. */
constexpr int maxTargets = 16;

/** Fills tables with the kernels of every target compiled into this build,
    the best first, whether or not this processor runs them; returns how many. */
int compiledTargets (const TargetKernels* (&tables)[maxTargets]);
} // namespace vel::simd
