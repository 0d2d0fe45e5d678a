/*
 * Loads libraries with LoadLibraryA and finds their functions with GetProcAddress, passing the
 * module handle around as a plain pointer; failures are reported by error number.
 */
#include <windows.h>

#include "console/shared_library.hpp"

namespace atb::console {

void* openLibrary(const char* name, std::string& problem) {
  HMODULE library = LoadLibraryA(name);
  if (library == nullptr) {
    problem = "cannot be loaded (error " + std::to_string(GetLastError()) + ")";
  }
  return reinterpret_cast<void*>(library);
}

void* symbolIn(void* library, const char* symbol) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), symbol));
}

}  // namespace atb::console
