#include "console/descriptor.hpp"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/output.hpp"

namespace atb::console {

bool isSymbolicLink(const std::string& path) {
  // Names are UTF-8 on every system; one that is not cannot name a link here.
  try {
    const std::filesystem::path name(std::u8string(path.begin(), path.end()));
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(name, error));
  } catch (const std::exception&) {
    return false;
  }
}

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

int replaceWhole(const std::string& path, std::string_view text) {
  // Each call makes its own file: one left by a run that was killed, or by another tracker
  // that happened to have this process's number, is never written into.
  static std::uint64_t made = 0;
  std::string temporary;
  int descriptor = -1;
  int error = EEXIST;
  for (int tries = 0; tries < 100 && error == EEXIST; ++tries) {
    temporary = path;
    temporary += ".new-";
    appendNumber(temporary, processId());
    temporary += '-';
    appendNumber(temporary, ++made);
    error = createExclusively(temporary, descriptor);
  }
  if (error != 0) {
    return error;
  }
  error = writeAll(descriptor, text.data(), text.size());
  closeDescriptor(descriptor);
  if (error == 0) {
    error = renameOver(temporary, path);
  }
  if (error != 0) {
    removeFile(temporary);
  }
  return error;
}

}  // namespace atb::console
