#pragma once

// The baseline kernels: plain C++ that every compiler builds for every
// processor, vectorised as far as the target allows. See CpuKernels for
// what each one computes.
namespace vel::portable
{
void levelsDb (const float* interleavedSpectrum, float* levelsDb, int n) noexcept;
void dbToGain (const float* db, float* gains, int n) noexcept;
void gainToDb (const float* gains, float* db, int n, float floorDb) noexcept;
float select (const float* values, int count, int rank, float* work) noexcept;
void spreadDense (const float* raw, const float* kernel, int radius, float* spread, int begin, int end) noexcept;
} // namespace vel::portable
