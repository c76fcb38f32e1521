#include "engine/ProcessorSignature.h"

#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>

#include <sys/utsname.h>

#if defined(__x86_64__) || defined(__i386__)
  #include <cpuid.h>
#else
  #include <sys/auxv.h>
#endif

#include "engine/Fnv1a.h"

namespace vel
{
namespace
{
uint64_t mix (uint64_t hash, uint32_t value) noexcept
{
    const char bytes[] = { static_cast<char> (value), static_cast<char> (value >> 8), static_cast<char> (value >> 16),
                           static_cast<char> (value >> 24) };
    return fnv1a64 (std::string_view (bytes, sizeof (bytes)), hash);
}

#if defined(__x86_64__) || defined(__i386__)
/** Vendor, family, model and stepping, the feature bits, the extended
    features, the brand string, and which register sets the system saves
    (FFTW's AVX code needs the system's support as well as the processor's).
    Leaf 1's EBX is left out: it holds the number of the core that answered. */
uint64_t fingerprint()
{
    uint64_t hash = fnv1a64 ({});
    unsigned a = 0, b = 0, c = 0, d = 0;
    for (const unsigned leaf : { 0u, 0x80000002u, 0x80000003u, 0x80000004u })
        if (__get_cpuid (leaf, &a, &b, &c, &d))
            for (const auto value : { a, b, c, d })
                hash = mix (hash, value);

    if (__get_cpuid_count (7, 0, &a, &b, &c, &d))
        for (const auto value : { b, c, d })
            hash = mix (hash, value);

    if (__get_cpuid (1, &a, &b, &c, &d))
    {
        for (const auto value : { a, c, d })
            hash = mix (hash, value);
        if ((c & bit_OSXSAVE) != 0)
        {
            uint32_t low = 0, high = 0;
            __asm__ volatile ("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
            hash = mix (mix (hash, low), high);
        }
    }
    return hash;
}
#else
/** The first processor's model and feature lines as the kernel lists them,
    with the hardware capability bits the kernel passes to every process. */
uint64_t fingerprint()
{
    static constexpr std::string_view identifyingKeys[] = { "model name", "vendor_id", "flags",      "Features",
                                                           "CPU implementer", "CPU architecture", "CPU variant",
                                                           "CPU part", "CPU revision", "isa", "uarch", "cpu model" };
    uint64_t hash = fnv1a64 ({});
    std::ifstream cpuinfo ("/proc/cpuinfo");
    for (std::string line; std::getline (cpuinfo, line) && ! line.empty();)
    {
        auto key = std::string_view (line).substr (0, line.find (':'));
        key = key.substr (0, key.find_last_not_of (" \t") + 1);
        for (const auto identifying : identifyingKeys)
            if (key == identifying)
                hash = fnv1a64 (line, hash);
    }
    hash = mix (hash, static_cast<uint32_t> (getauxval (AT_HWCAP)));
    hash = mix (hash, static_cast<uint32_t> (getauxval (AT_HWCAP) >> 32));
    hash = mix (hash, static_cast<uint32_t> (getauxval (AT_HWCAP2)));
    return hash;
}
#endif

std::string architecture()
{
    utsname names {};
    std::string machine = ::uname (&names) == 0 ? names.machine : "unknown";
    for (auto& c : machine)
        if (! (std::isalnum (static_cast<unsigned char> (c)) || c == '_'))
            c = '_';
    return machine;
}
} // namespace

std::string ProcessorSignature::ofThisMachine()
{
    char hex[17];
    std::snprintf (hex, sizeof (hex), "%016" PRIx64, fingerprint());
    return architecture() + '-' + hex;
}

} // namespace vel
