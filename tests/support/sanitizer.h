#pragma once
// Whether this test program is the sanitizer build's (scripts/sanitize: AddressSanitizer and
// UndefinedBehaviorSanitizer). A few tests judge what that build changes by itself (how a crash
// ends, how much memory a process takes); they are skipped there, saying why.
#include <gtest/gtest.h>

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

}  // namespace testsupport

// Skips the test in the sanitizer build with the reason given.
#define RENDO_SKIP_IN_SANITIZER_BUILD(reason)                                      \
    do {                                                                           \
        if (testsupport::kSanitizerBuild) GTEST_SKIP() << "sanitizer build: " << reason; \
    } while (false)
