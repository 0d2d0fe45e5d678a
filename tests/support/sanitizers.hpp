#pragma once

// ATB_UNDER_ASAN is defined in a build with AddressSanitizer (GCC says so one way, clang
// another), where a process's memory and its limits mean nothing.
#if defined(__SANITIZE_ADDRESS__)
#define ATB_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ATB_UNDER_ASAN 1
#endif
#endif
