#include "engine/VectorMath.h"

#include "engine/VectorMathKernels.h"

namespace vel
{
namespace
{
bool detectAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

const float* interleaved (const std::complex<float>* spectrum) noexcept
{
    // std::complex<float> is laid out as two floats, real part first.
    return reinterpret_cast<const float*> (spectrum);
}
} // namespace

bool VectorMath::usesAvx2() noexcept
{
    static const bool available = detectAvx2();
    return available;
}

void VectorMath::levelsDb (const std::complex<float>* spectrum, float* levels, int n) noexcept
{
    if (usesAvx2())
        vector_kernels::avx2::levelsDb (interleaved (spectrum), levels, n);
    else
        vector_kernels::sse::levelsDb (interleaved (spectrum), levels, n);
}

void VectorMath::dbToGain (const float* db, float* gains, int n) noexcept
{
    if (usesAvx2())
        vector_kernels::avx2::dbToGain (db, gains, n);
    else
        vector_kernels::sse::dbToGain (db, gains, n);
}

void VectorMath::gainToDb (const float* gains, float* db, int n, float floorDb) noexcept
{
    if (usesAvx2())
        vector_kernels::avx2::gainToDb (gains, db, n, floorDb);
    else
        vector_kernels::sse::gainToDb (gains, db, n, floorDb);
}

} // namespace vel
