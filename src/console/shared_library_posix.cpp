/*
 * Loads libraries with dlopen, resolving every symbol at once, and looks symbols up by name.
 */
#include <dlfcn.h>

#include "console/shared_library.hpp"

namespace atb::console {

void* openLibrary(const char* name, std::string& problem) {
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // Asked just once: dlerror clears its message when it returns it.
    const char* why = dlerror();
    problem = why != nullptr ? why : "cannot be loaded";
  }
  return library;
}

void* symbolIn(void* library, const char* symbol) { return dlsym(library, symbol); }

}  // namespace atb::console
