#include "outputs/battle_view.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "battle/due_order.hpp"
#include "console/descriptor.hpp"
#include "console/escape.hpp"
#include "console/output.hpp"
#include "console/utf8.hpp"

namespace atb::outputs {

namespace {

// The page's first bytes: what tells a page this program wrote from any other file, which it
// must never replace.
constexpr std::string_view marker =
    "<!DOCTYPE html>\n<!-- atb-tracker view: rewritten while a battle runs -->\n";

// How many units each list shows: a page read across a room, cheap to write at any roster size.
constexpr std::size_t nextShown = 10;
constexpr std::size_t holdersShown = 20;
constexpr std::size_t changesShown = 5;

// Inline, so the page needs nothing beside it; the refresh reloads one file of fixed structure,
// and every panel has a fixed place and height, so nothing jumps when it comes back.
constexpr std::string_view style = R"(<style>
:root{color-scheme:light dark;--bg:#f4f1ea;--fg:#1d1d1f;--dim:#5d5a55;--panel:#fffdf8;
--line:#d9d3c7;--mark:#1f5fbf;--markfg:#fff;--done:#2e7d32;--stop:#a15c00}
@media (prefers-color-scheme:dark){:root{--bg:#14161a;--fg:#eceae4;--dim:#a7a49c;
--panel:#1d2026;--line:#343841;--mark:#4d8ef0;--markfg:#0b0d10;--done:#66bb6a;--stop:#f0a040}}
*{box-sizing:border-box;margin:0;padding:0}
html,body{height:100%}
body{background:var(--bg);color:var(--fg);font-family:system-ui,-apple-system,"Segoe UI",
Roboto,"Noto Sans",sans-serif;font-size:clamp(16px,1.1vw + 1.1vh,34px);line-height:1.25;
display:flex;flex-direction:column;padding:2vh 2vw;gap:2vh}
header{display:flex;align-items:baseline;gap:2vw;flex-wrap:wrap}
#turn{font-size:2.6em;font-weight:800;letter-spacing:-.01em}
#actions{font-size:1.3em;color:var(--dim)}
#state{order:3;margin-left:auto;font-size:1.2em;font-weight:700;padding:.2em .7em;border-radius:.4em;
background:var(--panel);border:2px solid var(--line)}
body.concluded #state{color:var(--done);border-color:var(--done)}
body.stopped #state{color:var(--stop);border-color:var(--stop)}
body.concluded #state,body.stopped #state{font-size:2.4em;padding:.25em .8em;border-width:4px}
body.concluded main,body.stopped main{opacity:.45}
main{flex:1;min-height:0;display:grid;gap:2vh 2vw;grid-template-columns:2fr 3fr;
grid-template-rows:auto 1fr 1fr;grid-template-areas:"now next" "held next" "changes next"}
.panel{background:var(--panel);border:2px solid var(--line);border-radius:.6em;
padding:1.5vh 1.2vw;overflow:hidden;min-height:0;min-width:0}
h2{font-size:.8em;text-transform:uppercase;letter-spacing:.08em;color:var(--dim);
margin-bottom:.6vh}
#now{grid-area:now;border-color:var(--mark);border-width:4px}
#now-name{font-size:2.2em;font-weight:800;color:var(--mark);display:-webkit-box;
-webkit-box-orient:vertical;-webkit-line-clamp:2;line-clamp:2;overflow:hidden}
#now-asked{font-size:1.2em;min-height:1.25em}
#next-panel{grid-area:next}
#held-panel{grid-area:held}
#changes-panel{grid-area:changes}
.name{overflow-wrap:anywhere;min-width:0;unicode-bidi:isolate}
#now-name{unicode-bidi:isolate}
#next .name,#holders .name{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
ol,ul{list-style:none}
#next li{display:flex;justify-content:space-between;gap:1em;font-size:1.45em;padding:.22em .4em;
border-bottom:1px solid var(--line);border-radius:.3em}
#next li .atb{font-variant-numeric:tabular-nums;color:var(--dim);white-space:nowrap}
#next li.waiting{background:var(--mark);color:var(--markfg);font-weight:700}
#next li.waiting .atb{color:var(--markfg)}
#holders li,#changes li{font-size:1.2em;padding:.15em 0;overflow-wrap:anywhere}
#holders li{display:flex}
#changes li{display:-webkit-box;-webkit-box-orient:vertical;-webkit-line-clamp:2;
line-clamp:2;overflow:hidden}
#holders{columns:2;column-gap:1.5em}
.more,.none{color:var(--dim)}
footer{color:var(--dim);font-size:.8em}
@media (max-width:700px){body{font-size:17px;height:auto}
main{display:flex;flex-direction:column}#turn{font-size:2em}#state{margin-left:0}
#holders{columns:1}}
</style>
)";

void appendNameSpan(std::string& to, std::string_view name) {
  to += "<span class=\"name\">";
  console::appendHtmlName(to, name);
  to += "</span>";
}

// One change at the table, as a line of the page.
std::string describe(const combat::Change& change, std::int64_t turn) {
  using Kind = combat::Change::Kind;
  std::string line = "Turn ";
  console::appendNumber(line, turn);
  line += ": ";
  switch (change.kind) {
    case Kind::removed:
      appendNameSpan(line, change.name);
      line += " left";
      break;
    case Kind::added:
      appendNameSpan(line, change.name);
      line += " joined, ATB ";
      console::appendNumber(line, change.countdown);
      break;
    case Kind::set:
      appendNameSpan(line, change.name);
      line += " set to ATB ";
      console::appendNumber(line, change.countdown);
      break;
    case Kind::renamed:
      appendNameSpan(line, change.formerName);
      line += " is now ";
      appendNameSpan(line, change.name);
      break;
    case Kind::ended:
      line += "the battle was ended";
      break;
  }
  return line;
}

// Whether the file open at `descriptor` begins as a page this program wrote: it holds nothing, or
// begins with the marker. With `cutShort`, a file that holds only the marker's first bytes does
// too: a page whose writing was cut short.
bool startsAsAPage(int descriptor, bool cutShort) {
  std::array<char, marker.size()> start{};
  std::size_t got = 0;
  if (console::readAt(descriptor, 0, start.data(), start.size(), got) != 0) {
    return false;
  }
  const std::string_view head(start.data(), got);
  return got == 0 || head == marker || (cutShort && head == marker.substr(0, got));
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

class BattleView final : public Follower {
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
    board_ = setUpBoard(0, 0);
    written_ = page("setup", "Setting up");
    return replace();
  }

  // After start failed: the empty file made for the page is not left behind.
  void abandon() {
    if (made_ && console::identityAt(path_) == identity_) {
      console::removeFile(path_);
    }
  }

  void setUp(const battle::BattleState& state) override {
    heard(state, battle::beforeFirstSlot);
    setUp_ = true;
  }
  void asking(const battle::BattleState& state, combat::Question question,
              std::optional<std::size_t> /*slot*/) override {
    heard(state, battle::inSetup(question) ? x_ : state.passPosition);
    question_ = question;
  }
  void taken(std::string_view /*word*/) override { dirty_ = true; }
  void reported(const battle::BattleState& state, std::size_t x, bool /*turnEnded*/) override {
    heard(state, x);
  }
  void actionKept(const battle::BattleState& state, std::size_t x) override { heard(state, x); }
  void holderNamed(const battle::BattleState& state, std::size_t x) override { heard(state, x); }
  void changed(const battle::BattleState& state, std::size_t x,
               const combat::Change& change) override {
    heard(state, x);
    noteChange(change, state.turnNumber);
  }
  void ended(const battle::BattleState& state) override {
    heard(state, x_);
    // The state goes with the battle: what the last page shows is drawn now.
    question_.reset();
    board_ = board(state);
    state_ = nullptr;
  }
  void replayedChange(const battle::BattleState& state, const combat::Change& change) override {
    noteChange(change, state.turnNumber);
  }
  void undone(std::string_view /*word*/) override {
    // The battle is played again from its journal, in a state of its own; its replay lists
    // again the changes that still stand.
    state_ = nullptr;
    changes_.clear();
  }
  void restored(const battle::BattleState& state, std::size_t x, bool /*resumed*/,
                std::size_t /*words*/) override {
    heard(state, x);
    setUp_ = !battle::inSetup(state.question);
    // The question the battle stands at, which it may not ask again.
    question_ = state.question;
  }

  void waiting() override {
    if (state_ != nullptr && dirty_) {
      board_ = board(*state_);
      dirty_ = false;
      const bool inSetup = !setUp_;
      deliver(inSetup ? page("setup", "Setting up") : page("running", "In battle"));
    } else if (failing_) {
      deliver(written_);
    }
  }

  void stopped(combat::Ending ending, std::string_view why) override {
    // The state is gone by now (exhausted memory takes it unannounced): the board stays as it
    // was last drawn.
    state_ = nullptr;
    if (ending == combat::Ending::concluded) {
      deliver(page("concluded", "Battle concluded"));
    } else {
      deliver(page("stopped", "Stopped: " + std::string(why)));
    }
  }

 private:
  void noteChange(const combat::Change& change, std::int64_t turn) {
    changes_.push_front(describe(change, turn));
    if (changes_.size() > changesShown) {
      changes_.pop_back();
    }
    dirty_ = true;
  }
  void heard(const battle::BattleState& state, std::size_t x) {
    state_ = &state;
    x_ = x;
    dirty_ = true;
  }

  [[nodiscard]] static std::string setUpBoard(std::int32_t entered, std::int32_t count) {
    std::string text = "<h1 id=\"turn\">Setting up</h1><p id=\"actions\">";
    if (count > 0) {
      console::appendNumber(text, entered);
      text += " of ";
      console::appendNumber(text, count);
      text += " units entered";
    } else {
      text += "Counting the units";
    }
    text += "</p></header>";
    return text;
  }

  // Everything the state shows: the turn, the question waiting, the next units and the
  // holders. A bounded number of each, so the page costs the same at any roster size but
  // for the passes over the roster that find the soonest and the holders.
  [[nodiscard]] std::string board(const battle::BattleState& state) const {
    if (!setUp_) {
      return setUpBoard(state.unitsEntered, state.slotNumber);
    }
    std::string text = "<h1 id=\"turn\">Turn ";
    console::appendNumber(text, state.turnNumber);
    text += "</h1><p id=\"actions\">Actions ";
    console::appendNumber(text, state.opportunityCount);
    text += " of ";
    console::appendNumber(text, state.slotNumber);
    text += "</p>";
    text += "</header>\n<main>\n";

    // The unit the question is about, when it names one.
    // A slot past the roster is none; the sentinel keeps the comparisons below plain.
    constexpr std::size_t nobody = std::numeric_limits<std::size_t>::max();
    const std::size_t about =
        question_ && state.questionAbout && *state.questionAbout < state.roster.size()
            ? *state.questionAbout
            : nobody;
    text += "<section id=\"now\" class=\"panel\"><h2>Now</h2><p id=\"now-name\" class=\"name\">";
    if (about != nobody) {
      console::appendHtmlName(text, state.roster[about].nameOfUnit());
    } else if (question_) {
      text += "Game master";
    } else {
      text += "&#8212;";
    }
    text += "</p><p id=\"now-asked\">";
    if (question_) {
      text += battle::traitsOf(*question_).plainWords;
    }
    text += "</p></section>\n";

    // The unit acting now comes first; the others in the order they will be announced after it.
    const bool acting = about != nobody && battle::traitsOf(*question_).aboutActiveUnit;
    std::array<std::size_t, nextShown + 1> found{};
    const std::size_t count = battle::soonestSlots(state, x_, found);
    std::array<std::size_t, nextShown> soonest{};
    std::size_t shown = 0;
    if (acting) {
      soonest[shown++] = about;
    }
    for (std::size_t k = 0; k < count && shown < nextShown; ++k) {
      if (!acting || found[k] != about) {
        soonest[shown++] = found[k];
      }
    }
    text += "<section id=\"next-panel\" class=\"panel\"><h2>Next up</h2><ol id=\"next\">";
    for (std::size_t k = 0; k < shown; ++k) {
      const battle::Unit& unit = state.roster[soonest[k]];
      text += about == soonest[k] ? "<li class=\"waiting\">" : "<li>";
      appendNameSpan(text, unit.nameOfUnit());
      text += "<span class=\"atb\">";
      if (acting && k == 0) {
        text += "now";
      } else if (state.holders.holds(unit)) {
        text += "holding";
      } else {
        text += "ATB ";
        console::appendNumber(text, unit.unitATBVal());
      }
      text += "</span></li>";
    }
    text += "</ol></section>\n";

    const std::vector<std::size_t> holders = state.holders.slotsIn(state.roster);
    text += "<section id=\"held-panel\" class=\"panel\"><h2>Holding an action</h2>";
    if (holders.empty()) {
      text += "<p class=\"none\">Nobody</p>";
    }
    text += "<ul id=\"holders\">";
    for (std::size_t k = 0; k < std::min(holders.size(), holdersShown); ++k) {
      text += "<li>";
      appendNameSpan(text, state.roster[holders[k]].nameOfUnit());
      text += "</li>";
    }
    text += "</ul>";
    if (holders.size() > holdersShown) {
      text += "<p class=\"more\">and ";
      console::appendNumber(text, holders.size() - holdersShown);
      text += " more</p>";
    }
    text += "</section>\n";

    text += "<section id=\"changes-panel\" class=\"panel\"><h2>Changes</h2>";
    if (changes_.empty()) {
      text += "<p class=\"none\">None yet</p>";
    }
    text += "<ol id=\"changes\">";
    for (const std::string& change : changes_) {
      text += "<li>" + change + "</li>";
    }
    text += "</ol></section>\n</main>\n<footer>";
    console::appendNumber(text, state.roster.size());
    text += state.roster.size() == 1 ? " unit" : " units";
    text += " on the field</footer>";
    return text;
  }

  // The whole page: its state (setup, running, concluded, stopped) and the board last drawn.
  [[nodiscard]] std::string page(std::string_view kind, std::string_view state) const {
    std::string text(marker);
    text +=
        "<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"refresh\" content=\"1\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
        "<title>Battle order</title>\n";
    text += style;
    text += "</head>\n<body class=\"";
    text += kind;
    text += "\">\n<header><p id=\"state\">";
    console::appendHtml(text, state);
    text += "</p>";
    text += board_;
    text += "\n</body></html>\n";
    return text;
  }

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
    error = console::writeAll(made, written_.data(), written_.size());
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
  const battle::BattleState* state_ = nullptr;
  bool setUp_ = false;
  bool dirty_ = false;
  std::size_t x_ = battle::beforeFirstSlot;
  // The question waiting, none once the battle ended. The unit it is about is the state's to
  // say: a change at the table moves it.
  std::optional<combat::Question> question_;
  std::deque<std::string> changes_;
  // The part of the page drawn from the state (from the turn on), and the whole page last
  // meant for the file.
  std::string board_;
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
