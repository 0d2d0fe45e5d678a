#include "console/descriptor.hpp"

#include <cerrno>

namespace atb::console {

int openForAppending(const std::string& path, int& descriptor, bool& created) {
  created = false;
  // Creating only where nothing is tells a new file from one that was there; a file appearing
  // between the two tries is simply opened.
  for (int tries = 0; tries < 2; ++tries) {
    const int error = openExisting(path, descriptor);
    if (error != ENOENT) {
      return error;
    }
    const int made = createExclusively(path, descriptor);
    if (made != EEXIST) {
      created = made == 0;
      return made;
    }
  }
  // Twice something was at the path that opens as nothing: a symbolic link to nowhere. Creating
  // its target would make a file wherever the link points, maybe planted by someone else, so it
  // is refused as reading through it would be.
  return ENOENT;
}

}  // namespace atb::console
