#pragma once

// Entry points of the per-instruction-set builds of VectorMath's loops.
namespace vel::vector_kernels
{

namespace sse
{
void levelsDb (const float* interleavedSpectrum, float* levelsDb, int n) noexcept;
void dbToGain (const float* db, float* gains, int n) noexcept;
void gainToDb (const float* gains, float* db, int n, float floorDb) noexcept;
} // namespace sse

namespace avx2
{
void levelsDb (const float* interleavedSpectrum, float* levelsDb, int n) noexcept;
void dbToGain (const float* db, float* gains, int n) noexcept;
void gainToDb (const float* gains, float* db, int n, float floorDb) noexcept;
} // namespace avx2

} // namespace vel::vector_kernels
