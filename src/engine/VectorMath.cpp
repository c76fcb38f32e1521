#include "engine/VectorMath.h"

#include "engine/cpu/CpuKernels.h"

namespace vel
{

void VectorMath::levelsDb (const std::complex<float>* spectrum, float* levels, int n) noexcept
{
    // std::complex<float> is laid out as two floats, real part first.
    CpuKernels::active().levelsDb (reinterpret_cast<const float*> (spectrum), levels, n);
}

void VectorMath::dbToGain (const float* db, float* gains, int n) noexcept
{
    CpuKernels::active().dbToGain (db, gains, n);
}

void VectorMath::gainToDb (const float* gains, float* db, int n, float floorDb) noexcept
{
    CpuKernels::active().gainToDb (gains, db, n, floorDb);
}

} // namespace vel
