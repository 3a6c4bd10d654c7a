// What the sanitizer builds change for a test.
#pragma once

#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitized = true;
#else
constexpr bool kThreadSanitized = false;
#endif

// Once QProcess has started a child in a test process under ThreadSanitizer,
// the sanitizer loses track of that process's own locks and reports races
// between accesses that one mutex guards (Qt starts the child by a clone it
// does not see). A test skips its steps that start tools that way there;
// every other build runs them.
#define PIMBREL_SKIP_QPROCESS_UNDER_TSAN()                                         \
    if (kThreadSanitized)                                                          \
    GTEST_SKIP() << "ThreadSanitizer cannot follow the children QProcess starts, " \
                    "and reports the test's own locked accesses after them"
