#include "outputs/battle_view.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "console/descriptor.hpp"
#include "console/escape.hpp"
#include "console/held_file.hpp"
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
  // `file` is the file at its path, taken (HeldFile::take): the first page replaces it. `made`
  // when it was made for the page, empty.
  BattleView(console::HeldFile file, bool made) : file_(std::move(file)), made_(made) {}
  BattleView(const BattleView&) = delete;
  BattleView& operator=(const BattleView&) = delete;
  ~BattleView() override = default;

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
    if (made_) {
      file_.removeIfHeld();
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
    if (console::isSymbolicLink(file_.path()) || !holdsAPage()) {
      lost_ = true;
      diagnose("view " + console::quoteWord(file_.path()) + ": " +
               std::string(console::heldWords::tookItsPlace) +
               "; it is left as it is, and the page is no longer written");
      return;
    }
    const int error = replace();
    failing_ = error != 0;
    if (failing_ && !complained_) {
      complained_ = true;
      diagnose("view " + console::quoteWord(file_.path()) +
               ": cannot write: " + std::strerror(error));
    }
  }

  // Whether the file at the path is the one held, still a page (another program may have
  // written into it): nothing there is, as the path is free.
  [[nodiscard]] bool holdsAPage() const {
    // (On Windows a replace that failed has let the file go: it is known by its identity alone.)
    switch (file_.atPath()) {
      case console::HeldFile::AtPath::nothing:
        return true;
      case console::HeldFile::AtPath::held:
        return file_.descriptor() < 0 || startsAsAPage(file_.descriptor(), false);
      case console::HeldFile::AtPath::another:
        break;
    }
    return false;
  }

  // Replaces the page with written_, whole (HeldFile::replaceWith). The errno, or 0.
  int replace() {
    const int error = file_.replaceWith(BattlePage::stamped(written_));
    if (error == 0) {
      made_ = false;
    }
    return error;
  }

  // Removes what runs killed while they replaced this page left beside it: files named as they
  // name them for it, that no program holds locked, and that hold nothing or the start of a page.
  // Nothing else is ever removed.
  void removeLeftovers() const {
    std::vector<std::string> names;
    const std::string& path = file_.path();
    if (console::namesBeside(path, names) != 0) {
      return;
    }
    const std::string temporary = console::temporaryName(path);
    const std::string page = console::lastPartOf(path);
    for (const std::string& name : names) {
      if (!temporaryOfThePage(name, temporary, page)) {
        continue;
      }
      console::HeldFile leftover(console::pathBeside(path, name));
      if (console::isSymbolicLink(leftover.path()) || leftover.openExisting() != 0) {
        continue;
      }
      if (leftover.identify() == 0 && leftover.identity().regular && leftover.lock() == 0 &&
          startsAsAPage(leftover.descriptor(), true)) {
        console::removeFile(leftover.path());
      }
    }
  }

  // The file at the path, locked for the run: the one the tracker last put there.
  console::HeldFile file_;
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
// page this program wrote; never a symbolic link. Empty, with `file` held and `made` said, when it
// is taken; otherwise why not.
std::string holdPage(console::HeldFile& file, bool& made) {
  const auto failed = [](std::string_view what, int error) {
    return std::string(what) + ": " + std::strerror(error);
  };
  constexpr std::string_view foreign = "holds something else; name a new file, or remove it first";
  int error = 0;
  const console::HeldFile::Taking taking = file.take(error);
  made = taking == console::HeldFile::Taking::made;
  switch (taking) {
    case console::HeldFile::Taking::taken:
      if (!startsAsAPage(file.descriptor(), false)) {
        file.close();
        return std::string(foreign);
      }
      return "";
    case console::HeldFile::Taking::made:
      return "";
    case console::HeldFile::Taking::link:
      return "is a symbolic link; name the page itself";
    case console::HeldFile::Taking::notRegular:
      return std::string(foreign);
    case console::HeldFile::Taking::cannotOpen:
      return failed("cannot open", error);
    case console::HeldFile::Taking::cannotMake:
      return failed("cannot write", error);
    case console::HeldFile::Taking::cannotLock:
      // A file made here and locked first by another tracker is that one's page now.
      return console::whyNotLocked(error, console::heldWords::ofItsOwn);
    case console::HeldFile::Taking::keptChanging:
      break;
  }
  return std::string(console::heldWords::keptChanging);
}

}  // namespace

std::unique_ptr<Follower> openBattleView(const std::string& path, std::string& problem) {
  const std::string named = "view " + console::quoteWord(path) + ": ";
  console::HeldFile file(path);
  bool made = false;
  if (const std::string refused = holdPage(file, made); !refused.empty()) {
    problem = named + refused;
    return nullptr;
  }
  auto view = std::make_unique<BattleView>(std::move(file), made);
  if (const int error = view->start(); error != 0) {
    problem = named + "cannot write: " + std::strerror(error);
    view->abandon();
    return nullptr;
  }
  return view;
}

}  // namespace atb::outputs
