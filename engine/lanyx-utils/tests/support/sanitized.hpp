// For the engine's tests: how much slower sanitized builds run, so that a time
// bound meant to catch only a runaway cost scales with them. Shared by the
// tests of several libraries.
#pragma once

namespace lanyx_test {

// AddressSanitizer and ThreadSanitizer builds run the engine several times
// slower (ThreadSanitizer most, on a busy machine).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizedSlower = 10;
#else
inline constexpr int kSanitizedSlower = 1;
#endif

}  // namespace lanyx_test
