#pragma once

#include <complex>

namespace vel
{

/** The per-bin transcendental work of a frame, vectorised (within one ulp
    of the exact value) by the kernels CpuKernels chose for this processor. */
class VectorMath
{
public:
    /** levelsDb[k] = 20·log10(|spectrum[k]| + 1e-9). */
    static void levelsDb (const std::complex<float>* spectrum, float* levelsDb, int n) noexcept;

    /** gains[k] = 10^(db[k] · 0.05). */
    static void dbToGain (const float* db, float* gains, int n) noexcept;

    /** db[k] = 20·log10(gains[k]), or floorDb where gains[k] <= 1e-9. */
    static void gainToDb (const float* gains, float* db, int n, float floorDb) noexcept;
};

} // namespace vel
