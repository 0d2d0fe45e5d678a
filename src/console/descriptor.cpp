#include "console/descriptor.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/utf8.hpp"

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

namespace {

// A path as std::filesystem takes it: names are UTF-8 on every system.
std::filesystem::path pathOf(std::string_view name) {
  return {std::u8string(name.begin(), name.end())};
}

std::string textOf(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// The folder a path names an entry of, as open takes it: "." for a bare name.
std::filesystem::path folderOf(const std::string& path) {
  std::filesystem::path folder = pathOf(path).parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

std::string lastPartOf(const std::string& path) {
  try {
    return textOf(pathOf(path).filename());
  } catch (const std::exception&) {
    return "";
  }
}

std::string temporaryName(const std::string& path) {
  std::string last = lastPartOf(path);
  // Room for the rest of the name in any file system's 255 bytes, never half a character.
  constexpr std::size_t kept = 64;
  if (last.size() > kept) {
    last.resize(kept);
    last.resize(kept - unfinishedTail(last));
  }
  return "." + last + ".atb-";
}

std::string pathBeside(const std::string& path, std::string_view name) {
  try {
    const std::filesystem::path folder = pathOf(path).parent_path();
    return folder.empty() ? std::string(name) : textOf(folder / pathOf(name));
  } catch (const std::exception&) {
    return std::string(name);
  }
}

int createBeside(const std::string& path, int& descriptor, std::string& made) {
  // Six letters and digits, from a count, the time and this process's number: another program's
  // file of that name is never written into, as it is made only where nothing is.
  static std::uint64_t count = 0;
  constexpr std::string_view letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string start = pathBeside(path, temporaryName(path));
  int error = EEXIST;
  for (int tries = 0; tries < 100 && error == EEXIST; ++tries) {
    std::uint64_t mixed =
        (processId() << 32U) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (++count * 0x9E3779B97F4A7C15ULL);
    made = start;
    for (int i = 0; i < 6; ++i) {
      mixed ^= mixed >> 29U;
      mixed *= 0xBF58476D1CE4E5B9ULL;
      made += letters[mixed % letters.size()];
    }
    error = createExclusively(made, descriptor);
  }
  if (error != 0) {
    return error;
  }
  // Locked before anything is in it: a later run takes only an unlocked one for a leftover.
  error = lockExclusively(descriptor);
  if (error != 0) {
    closeDescriptor(descriptor);
    descriptor = -1;
    removeFile(made);
  }
  return error;
}

int namesBeside(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  try {
    std::error_code error;
    std::filesystem::directory_iterator entry(folderOf(path), error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
      names.push_back(textOf(entry->path().filename()));
    }
    return error ? error.value() : 0;
  } catch (const std::exception&) {
    return ENOMEM;
  }
}

bool nameOneFile(const std::string& one, const std::string& other) {
  if (one == other) {
    return true;
  }
  const std::optional<FileIdentity> a = identityAt(one);
  const std::optional<FileIdentity> b = identityAt(other);
  if (a || b) {
    return a == b;
  }
  // Neither is there yet: one name in one folder is one file once either is made.
  try {
    const std::filesystem::path first = pathOf(one).filename();
    const std::filesystem::path second = pathOf(other).filename();
    if (first.empty() || first == "." || first == ".." ||
        !sameEntryName(textOf(first), textOf(second))) {
      return false;
    }
    const std::optional<FileIdentity> folder = identityAt(textOf(folderOf(one)));
    return folder && folder == identityAt(textOf(folderOf(other)));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace atb::console
