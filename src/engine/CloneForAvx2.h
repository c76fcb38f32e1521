#pragma once

// Marks a hot loop to be compiled twice, for AVX2 and for the baseline, with
// the dynamic loader picking one. Under ThreadSanitizer the loader's ifunc
// resolvers would run instrumented code before the sanitizer is initialised,
// so that build keeps the baseline only.
#if defined(__SANITIZE_THREAD__)
 #define VELTRANE_CLONE_FOR_AVX2
#else
 #define VELTRANE_CLONE_FOR_AVX2 __attribute__ ((target_clones ("avx2", "default")))
#endif
