#pragma once

#include <string>

namespace vel
{

/** Names the processor this process runs on closely enough to tell whether
    FFTW plans measured on one machine suit another: the architecture and a
    fingerprint of the model and its instruction-set features (as the
    processor reports them on x86, as the kernel lists them elsewhere).
    Constant for one machine across reboots and kernel updates on x86. */
class ProcessorSignature
{
public:
    /** For example "x86_64-3f0c9a1e7d2b4c58": only letters, digits, '_' and '-'. */
    static std::string ofThisMachine();
};

} // namespace vel
