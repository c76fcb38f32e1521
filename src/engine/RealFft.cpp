#include "engine/RealFft.h"

#include <algorithm>

namespace vel
{

void RealFft::prepare (int newSize)
{
    size = newSize;
    plans = FftPlanBank::findOrCreate (newSize);

    // The buffers only grow: a smaller size runs in the front of them.
    if (capacity < newSize)
    {
        time.reset (fftwf_alloc_real (static_cast<size_t> (newSize)));
        spectrum.reset (fftwf_alloc_complex (static_cast<size_t> (getNumBins())));
        capacity = newSize;
    }
    std::fill_n (time.get(), newSize, 0.0f);
    std::fill_n (spectrumData(), getNumBins(), std::complex<float> {});
}

void RealFft::forward() noexcept
{
    fftwf_execute_dft_r2c (plans->forward, time.get(), spectrum.get());
}

void RealFft::inverse() noexcept
{
    fftwf_execute_dft_c2r (plans->inverse, spectrum.get(), time.get());
}

} // namespace vel
