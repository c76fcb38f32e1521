#pragma once

// The hand-written x86 kernels, in source files built with -mavx2 -mfma.
// Called only through the table that X86Kernels.cpp hands out after checking
// that the processor has those instructions.
namespace vel::avx2
{
void levelsDb (const float* interleavedSpectrum, float* levelsDb, int n) noexcept;
void dbToGain (const float* db, float* gains, int n) noexcept;
void gainToDb (const float* gains, float* db, int n, float floorDb) noexcept;
float select (const float* values, int count, int rank, float* work) noexcept;
void spreadDense (const float* raw, const float* kernel, int radius, float* spread, int begin, int end) noexcept;
} // namespace vel::avx2
