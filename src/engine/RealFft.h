#pragma once

#include <complex>
#include <memory>

#include "engine/FftPlanBank.h"

namespace vel
{

/** A real-input transform of one size with its own SIMD-aligned buffers.

    forward() turns timeData() into the N/2+1 bins of spectrumData() without
    normalisation; inverse() turns spectrumData() back into timeData(), also
    unnormalised (the caller applies 1/N). For real frames the bins are exactly
    the lower half of the complex transform; the upper half is their mirror. */
class RealFft
{
public:
    RealFft() = default;

    /** Picks the plans for N points and clears the buffers. Allocates only
        for a size larger than any before, and plans only for a size the plan
        bank does not hold yet. */
    void prepare (int size);

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return size / 2 + 1; }

    float* timeData() noexcept { return time.get(); }
    std::complex<float>* spectrumData() noexcept { return reinterpret_cast<std::complex<float>*> (spectrum.get()); }

    void forward() noexcept;
    void inverse() noexcept; // destroys the spectrum

private:
    struct FftwDeleter
    {
        void operator() (void* p) const noexcept { fftwf_free (p); }
    };

    int size = 0;
    int capacity = 0; // the largest size the buffers hold
    const FftPlanBank::Plans* plans = nullptr;
    std::unique_ptr<float[], FftwDeleter> time;
    std::unique_ptr<fftwf_complex[], FftwDeleter> spectrum;
};

} // namespace vel
