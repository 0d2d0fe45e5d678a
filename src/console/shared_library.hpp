#pragma once

#include <string>

namespace atb::console {

// A library loaded only when an option needs it, so that a battle without that option never pays
// for loading it (and what it depends on) at start. POSIX: dlopen; Windows: LoadLibrary.

// The library named `name`, or null with `problem` saying why.
[[nodiscard]] void* openLibrary(const char* name, std::string& problem);
// The address of `symbol` in `library`, or null.
[[nodiscard]] void* symbolIn(void* library, const char* symbol);

}  // namespace atb::console
