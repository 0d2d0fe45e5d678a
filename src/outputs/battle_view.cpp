#include "outputs/battle_view.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "console/descriptor.hpp"
#include "console/escape.hpp"
#include "outputs/battle_page.hpp"

namespace atb::outputs {

namespace {

// Whether the file open at `descriptor` begins as a page this program wrote: it holds nothing, or
// begins with the marker. With `cutShort`, a file that holds only the marker's first bytes does
// too: a page whose writing was cut short.
bool startsAsAPage(int descriptor, bool cutShort) {
  std::array<char, pageMarker.size()> start{};
  std::size_t got = 0;
  if (console::readAt(descriptor, 0, start.data(), start.size(), got) != 0) {
    return false;
  }
  const std::string_view head(start.data(), got);
  return got == 0 || head == pageMarker || (cutShort && head == pageMarker.substr(0, got));
}

// Whether `name` is one a run of this program gave a file it meant to rename over the page
// `path`: `temporary` (console::temporaryName) and six letters and digits, or, as it named them
// before, the page's name, ".new-", its process number, "-" and a count.
bool temporaryOfThePage(std::string_view name, std::string_view temporary, std::string_view page) {
  const auto alphanumeric = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  const auto digits = [](std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (name.starts_with(temporary)) {
    const std::string_view rest = name.substr(temporary.size());
    return rest.size() == 6 && std::all_of(rest.begin(), rest.end(), alphanumeric);
  }
  if (page.empty() || !name.starts_with(page) || !name.substr(page.size()).starts_with(".new-")) {
    return false;
  }
  const std::string_view numbers = name.substr(page.size() + 5);
  const std::size_t dash = numbers.find('-');
  return dash != std::string_view::npos && digits(numbers.substr(0, dash)) &&
         digits(numbers.substr(dash + 1));
}

// The page kept in a file, replaced whole (never half written) when it changed.
class BattleView final : public BattlePage {
 public:
  // `held` is the file at `path`, locked, whose `identity` is given: the first page replaces it.
  // `made` when it was made for the page, empty.
  BattleView(std::string path, int held, const console::FileIdentity& identity, bool made)
      : path_(std::move(path)), held_(held), identity_(identity), made_(made) {}
  BattleView(const BattleView&) = delete;
  BattleView& operator=(const BattleView&) = delete;
  ~BattleView() override { console::closeDescriptor(held_); }

  // The first page, written at once: it shows the battle is being set up, and proves the page
  // can be written before the battle begins. Leftovers of runs killed while they replaced this
  // page are removed first.
  int start() {
    removeLeftovers();
    written_ = page(Refresh::reload);
    return replace();
  }

  // After start failed: the empty file made for the page is not left behind.
  void abandon() {
    if (made_ && console::identityAt(path_) == identity_) {
      console::removeFile(path_);
    }
  }

  void show() override { deliver(page(Refresh::reload)); }
  void idle() override {
    if (failing_) {
      deliver(written_);
    }
  }

 private:
  // Writes the page when it differs from the one written; says once that it cannot, and
  // tries again at the next chance.
  void deliver(std::string text) {
    if (lost_ || (!failing_ && text == written_)) {
      return;
    }
    written_ = std::move(text);
    // Only the file the tracker itself put there, still as it wrote it, is replaced: another
    // file put in its place since (whatever its permissions) or written into it is left alone,
    // and so is the page from then on. A page removed is written anew.
    if (console::isSymbolicLink(path_) || !holds(console::identityAt(path_))) {
      lost_ = true;
      diagnose("view " + console::quoteWord(path_) +
               ": another file took its place; it is left as it is, and the page is no longer "
               "written");
      return;
    }
    const int error = replace();
    failing_ = error != 0;
    if (failing_ && !complained_) {
      complained_ = true;
      diagnose("view " + console::quoteWord(path_) + ": cannot write: " + std::strerror(error));
    }
  }

  // Whether the file found at the path is the one held, still a page (another program may have
  // written into it): nothing there is, as the path is free.
  [[nodiscard]] bool holds(const std::optional<console::FileIdentity>& found) const {
    // (On Windows a replace that failed has let the file go: it is known by its identity alone.)
    return !found || (*found == identity_ && (held_ < 0 || startsAsAPage(held_, false)));
  }

  // Puts written_ in a new file beside the page, locked before anything is in it, and renames it
  // over the page: the page is never half written, and the file at its path is always locked.
  // The new file is held from then on. The errno, or 0.
  int replace() {
    int made = -1;
    std::string temporary;
    int error = console::createBeside(path_, made, temporary);
    if (error != 0) {
      return error;
    }
    const std::string stamped = BattlePage::stamped(written_);
    error = console::writeAll(made, stamped.data(), stamped.size());
    const std::optional<console::FileIdentity> identity =
        error == 0 ? console::identityOf(made) : std::nullopt;
    if (error == 0 && !identity) {
      error = errno != 0 ? errno : EIO;
    }
    if (error == 0) {
      error = console::renameOverHeld(temporary, path_, held_);
    }
    if (error != 0) {
      console::closeDescriptor(made);
      console::removeFile(temporary);
      return error;
    }
    held_ = made;
    identity_ = *identity;
    made_ = false;
    return 0;
  }

  // Removes what runs killed while they replaced this page left beside it: files named as they
  // name them for it, that no program holds locked, and that hold nothing or the start of a page.
  // Nothing else is ever removed.
  void removeLeftovers() const {
    std::vector<std::string> names;
    if (console::namesBeside(path_, names) != 0) {
      return;
    }
    const std::string temporary = console::temporaryName(path_);
    const std::string page = console::lastPartOf(path_);
    for (const std::string& name : names) {
      if (!temporaryOfThePage(name, temporary, page)) {
        continue;
      }
      const std::string leftover = console::pathBeside(path_, name);
      int descriptor = -1;
      if (console::isSymbolicLink(leftover) || console::openExisting(leftover, descriptor) != 0) {
        continue;
      }
      const std::optional<console::FileIdentity> identity = console::identityOf(descriptor);
      if (identity && identity->regular && console::lockExclusively(descriptor) == 0 &&
          startsAsAPage(descriptor, true)) {
        console::removeFile(leftover);
      }
      console::closeDescriptor(descriptor);
    }
  }

  std::string path_;
  // The file at the path, locked for the run: the one the tracker last put there. (-1 on Windows
  // after a replace that failed: see renameOverHeld.)
  int held_ = -1;
  console::FileIdentity identity_;
  bool made_ = false;
  // Another file took the page's place: the page is written no more.
  bool lost_ = false;
  // The whole page last meant for the file.
  std::string written_;
  bool failing_ = false;
  bool complained_ = false;
};

// Takes the file at `path` for the page, locked so that no other tracker takes it (a second
// tracker's page, events or journal): made empty where nothing is, or else an empty file or a
// page this program wrote; never a symbolic link. Empty, with `held` open on it and its
// `identity`, when it is taken; otherwise why not.
std::string holdPage(const std::string& path, int& held, console::FileIdentity& identity,
                     bool& made) {
  const auto failed = [](std::string_view what, int error) {
    return std::string(what) + ": " + std::strerror(error);
  };
  // A file replaced between its opening and its locking is opened again: the file locked must be
  // the one at the path.
  for (int tries = 0; tries < 3; ++tries) {
    made = false;
    held = -1;
    // A link would be replaced by the page, not the file it points to: the page is named itself.
    if (console::isSymbolicLink(path)) {
      return "is a symbolic link; name the page itself";
    }
    const std::optional<console::FileIdentity> found = console::identityAt(path);
    if (!found && errno != ENOENT) {
      return failed("cannot open", errno);
    }
    if (found && !found->regular) {
      return "holds something else; name a new file, or remove it first";
    }
    // Nothing there: made at once, empty, so that there is a file to lock.
    const int error =
        found ? console::openExisting(path, held) : console::createExclusively(path, held);
    if (error == (found ? ENOENT : EEXIST)) {
      continue;
    }
    if (error != 0) {
      return failed(found ? "cannot open" : "cannot write", error);
    }
    made = !found;
    if (const int locked = console::lockExclusively(held); locked != 0) {
      // A file made here and locked first by another tracker is that one's page now.
      console::closeDescriptor(held);
      held = -1;
      return locked == EWOULDBLOCK ? "is in use by another atb-tracker; give it a file of its own"
                                   : failed("cannot lock", locked);
    }
    const std::optional<console::FileIdentity> opened = console::identityOf(held);
    if (opened && !console::isSymbolicLink(path) && console::identityAt(path) == opened) {
      if (made || startsAsAPage(held, false)) {
        identity = *opened;
        return "";
      }
      console::closeDescriptor(held);
      held = -1;
      return "holds something else; name a new file, or remove it first";
    }
    console::closeDescriptor(held);
  }
  held = -1;
  return "kept changing while it was opened; try again";
}

}  // namespace

std::unique_ptr<Follower> openBattleView(const std::string& path, std::string& problem) {
  const std::string named = "view " + console::quoteWord(path) + ": ";
  int held = -1;
  console::FileIdentity identity;
  bool made = false;
  if (const std::string refused = holdPage(path, held, identity, made); !refused.empty()) {
    problem = named + refused;
    return nullptr;
  }
  auto view = std::make_unique<BattleView>(path, held, identity, made);
  if (const int error = view->start(); error != 0) {
    problem = named + "cannot write: " + std::strerror(error);
    view->abandon();
    return nullptr;
  }
  return view;
}

}  // namespace atb::outputs
