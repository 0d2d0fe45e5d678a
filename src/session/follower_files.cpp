#include "session/follower_files.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/descriptor.hpp"
#include "console/diagnostic.hpp"
#include "console/escape.hpp"
#include "console/held_file.hpp"
#include "outputs/battle_view.hpp"
#include "outputs/event_stream.hpp"
#include "outputs/served_view.hpp"

namespace atb::session {

namespace {

// What the file at `path` already is that a page or an event stream must not be written over
// or into: the journal (open by now, so made if it was new) or a standard stream, however it is
// named. Empty when it is none of them. A device is no file to lose, but a terminal that is a
// standard stream would show the page or the events amid the dialogue.
std::string takenAs(const std::string& path, const SessionOptions& options) {
  const std::optional<console::FileIdentity> file = console::identityAt(path);
  if (!file) {
    return "";
  }
  if (!file->special && options.journal && console::identityAt(*options.journal) == file) {
    return "the journal";
  }
  return std::string(console::standardStreamNamed(*file));
}

}  // namespace

bool openFollowers(const SessionOptions& options, outputs::Followers& followers,
                   std::ostream& err) {
  using Open =
      std::unique_ptr<outputs::Follower> (*)(const std::string& path, std::string& problem);
  struct File {
    const std::optional<std::string>& path;
    const char* kind;
    const char* what;
    Open open;
  };
  const File files[] = {{options.view, "view ", "the page", outputs::openBattleView},
                        {options.events, "events ", "the events", outputs::openEventStream}};
  // Every name is checked before any file is opened: a page is written as it opens.
  for (const File& file : files) {
    if (!file.path) {
      continue;
    }
    if (const std::string taken = takenAs(*file.path, options); !taken.empty()) {
      console::writeDiagnostic(err, file.kind + console::quoteWord(*file.path) + ": is " + taken +
                                        std::string(console::heldWords::ofItsOwn));
      return false;
    }
  }
  // The files opened so far: one the command line took for another (named before it was made,
  // on a system that finds names in either case) is refused all the same.
  std::vector<std::pair<console::FileIdentity, const char*>> opened;
  for (const File& file : files) {
    if (!file.path) {
      continue;
    }
    const std::optional<console::FileIdentity> identity = console::identityAt(*file.path);
    for (const auto& [earlier, what] : opened) {
      if (identity == earlier) {
        console::writeDiagnostic(err, file.kind + console::quoteWord(*file.path) + ": is " + what +
                                          " too" + std::string(console::heldWords::ofItsOwn));
        return false;
      }
    }
    std::string problem;
    std::unique_ptr<outputs::Follower> follower = file.open(*file.path, problem);
    if (!follower) {
      console::writeDiagnostic(err, problem);
      return false;
    }
    followers.add(std::move(follower));
    if (const std::optional<console::FileIdentity> now = console::identityAt(*file.path);
        now && !now->special) {
      opened.emplace_back(*now, file.what);
    }
  }
  if (options.serve) {
    std::string problem;
    // A terminal that does not say its width is taken as the usual 80 columns.
    std::size_t columns = 0;
    if (console::isTerminal(console::standardError) &&
        (console::terminalColumns(console::standardError, columns) != 0 || columns == 0)) {
      columns = 80;
    }
    std::unique_ptr<outputs::Follower> served = outputs::openServedView(
        *options.serve, [&err](std::string_view line) { console::writeDiagnostic(err, line); },
        columns, problem);
    if (!served) {
      console::writeDiagnostic(err, problem);
      return false;
    }
    followers.add(std::move(served));
  }
  return true;
}

}  // namespace atb::session
