// FREQHAVEN_ASAN is defined in a build with AddressSanitizer: there a
// process's memory is the sanitizer's own (shadow memory, freed blocks held
// back for a while), so a test of how much memory a program takes checks
// only what does not depend on it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define FREQHAVEN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FREQHAVEN_ASAN 1
#endif
#endif
