#include "outputs/battle_page.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "battle/due_order.hpp"
#include "combat/dialogue.hpp"
#include "console/descriptor.hpp"
#include "console/escape.hpp"
#include "console/output.hpp"
#include "console/utf8.hpp"
#include "outputs/page/battle_page_css.hpp"
#include "outputs/page/battle_page_js.hpp"
#include "outputs/page/served_page_css.hpp"
#include "outputs/page/served_page_js.hpp"

namespace atb::outputs {

namespace {

// How many units each list holds at most: cheap to write at any roster size. The page's script
// hides what its panel has no room for and counts it into "+N more".
constexpr std::size_t nextShown = 10;
constexpr std::size_t holdersShown = 20;
constexpr std::size_t enteredShown = 20;

// The page's style and scripts, built in from src/outputs/page/ so that the page needs nothing
// beside it; those files hold no comments, since every byte of them goes into the page. The style:
// sizes are in rem and em over a root size that grows with browser zoom (a rem part) and with the
// screen (a small vmin part), so a TV across the room and a zoomed laptop both get large text. Wide
// screens get a grid of fixed panels; small or short screens a single column that scrolls, so
// nothing is ever cut there. The script hides the items a panel has no room for, last first, and
// counts them into its "+N more" (with those the page left out, data-more), and keeps the page's
// age current; without it the page still shows everything it holds, the panels cutting what does
// not fit.
//
// A served page has a style and script of its own: it hears the server's stream (/events) and
// swaps its header, main and footer for each new state's, with no reload; its live region says
// whose turn it is when that changes; its status line says whether the tracker is reachable. A
// stream that drops is taken up again by the browser; one refused (too many viewers) or ended is
// tried again every few seconds, so that a battle resumed on the same port is taken up; one
// silent for 40 s (the tracker sends a sign of life every 15) counts as dropped.
void appendStyle(std::string& to, std::string_view style) {
  to += "<style>\n";
  to += style;
  to += "</style>\n";
}
void appendScript(std::string& to, std::string_view script) {
  to += "<script>\n";
  to += script;
  to += "</script>\n";
}

void appendNameSpan(std::string& to, std::string_view name) {
  to += "<span class=\"name\">";
  console::appendHtmlName(to, name);
  to += "</span>";
}

// A countdown as players read it: ticks until the unit acts, at least the one that makes it due.
void appendCountdown(std::string& to, std::int32_t countdown) {
  to += "in ";
  console::appendNumber(to, std::max(countdown, std::int32_t{1}));
}

// The time a page is written, in UTC: ISO 8601 for the page's script, which shows it in local
// time, and the time of day for a browser that runs no script.
std::string stampNow() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date(day);
  const hh_mm_ss<seconds> time(now - day);
  std::array<char, 48> text{};
  const int written = std::snprintf(
      text.data(), text.size(), "%04d-%02u-%02uT%02ld:%02ld:%02ldZ\">%02ld:%02ld:%02ld UTC",
      static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
      static_cast<unsigned>(date.day()), static_cast<long>(time.hours().count()),
      static_cast<long>(time.minutes().count()), static_cast<long>(time.seconds().count()),
      static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
      static_cast<long>(time.seconds().count()));
  return {text.data(), static_cast<std::size_t>(std::max(written, 0))};
}

// The "+N more" of a list whose id is `list`, for the `more` items the page leaves out; the
// script adds those its panel has no room for.
void appendMore(std::string& text, std::string_view list, std::size_t more) {
  text += "<p class=\"more\" id=\"";
  text += list;
  text += "-more\"";
  if (more == 0) {
    text += " hidden></p>";
    return;
  }
  text += ">+";
  console::appendNumber(text, more);
  text += " more</p>";
}
void openList(std::string& text, std::string_view tag, std::string_view id, std::size_t more) {
  text += '<';
  text += tag;
  text += " id=\"";
  text += id;
  text += "\" data-fit";
  if (more > 0) {
    text += " data-more=\"";
    console::appendNumber(text, more);
    text += '"';
  }
  text += '>';
}

}  // namespace

// A happening as a line of the story, after `to`.
void BattlePage::describe(std::string& to, std::size_t place) const {
  const Happening& happening = story_[place];
  using Did = Happening::Did;
  to += "<span class=\"turn\">Turn ";
  console::appendNumber(to, happening.turn);
  to += ":</span> ";
  switch (happening.did) {
    case Did::newTurn:
      to += "a new turn began";
      return;
    case Did::ended:
      to += "The battle was ended";
      return;
    case Did::renamed:
      appendNameSpan(to, formerNames_[place]);
      to += " is now ";
      appendNameSpan(to, nameAt(place));
      return;
    default:
      break;
  }
  appendNameSpan(to, nameAt(place));
  switch (happening.did) {
    case Did::acted:
      to += " acted";
      break;
    case Did::saved:
      to += " saved its action";
      break;
    case Did::usedNow:
      to += " used its saved action at once";
      break;
    case Did::kept:
      to += " kept its action for the next turn";
      break;
    case Did::settled:
      to += " settled its held action, next ";
      appendCountdown(to, happening.countdown);
      break;
    case Did::left:
      to += " left";
      break;
    case Did::joined:
      to += " joined, next ";
      appendCountdown(to, happening.countdown);
      break;
    case Did::set:
      to += "'s countdown was set, next ";
      appendCountdown(to, happening.countdown);
      break;
    default:
      break;
  }
}

void BattlePage::setUp(const battle::BattleState& state) {
  heard(state, battle::beforeFirstSlot);
  setUp_ = true;
}
void BattlePage::turnEnded(const battle::BattleState& state) {
  // Told as the turn changes, before any held action is settled.
  heard(state, x_);
  tell(Happening::Did::newTurn, state.turnNumber);
}
void BattlePage::actionKept(const battle::BattleState& state, std::size_t x) {
  heard(state, x);
  if (x < state.roster.size()) {
    tellOf(Happening::Did::kept, state, x);
  }
}
void BattlePage::holderNamed(const battle::BattleState& state, std::size_t x) {
  heard(state, x);
  if (x < state.roster.size()) {
    // The newest value given at the turn end is its countdown.
    story_[tellOf(Happening::Did::settled, state, x)].countdown = state.roster[x].unitATBVal();
  }
}
void BattlePage::changed(const battle::BattleState& state, std::size_t x,
                         const combat::Change& change) {
  heard(state, x);
  using Kind = combat::Change::Kind;
  using Did = Happening::Did;
  const Did did = change.kind == Kind::removed   ? Did::left
                  : change.kind == Kind::added   ? Did::joined
                  : change.kind == Kind::set     ? Did::set
                  : change.kind == Kind::renamed ? Did::renamed
                                                 : Did::ended;
  const std::size_t place = tell(did, state.turnNumber);
  setName(place, change.name);
  story_[place].countdown = change.countdown;
  formerNames_[place].assign(change.formerName);
}
void BattlePage::ended(const battle::BattleState& state) {
  heard(state, x_);
  // The state goes with the battle: what the last page shows is drawn now. A battle that
  // stopped shows the question it stopped at; one that concluded, none.
  ifStopped_ = board(state, "Asked when it stopped");
  titleIfStopped_ = title_;
  question_.reset();
  board_ = board(state, "When it ended");
  state_ = nullptr;
}
void BattlePage::undone(std::string_view /*word*/) {
  // The battle is played again from its journal, in a state of its own, and its replay tells
  // again what still stands.
  state_ = nullptr;
  told_ = 0;
}
void BattlePage::restored(const battle::BattleState& state, std::size_t x, bool /*resumed*/,
                          std::size_t /*words*/) {
  heard(state, x);
  setUp_ = !battle::inSetup(state.question);
  // The question the battle stands at, which it may not ask again.
  question_ = state.question;
}

void BattlePage::waiting() {
  if (state_ != nullptr && dirty_) {
    board_ = board(*state_);
    dirty_ = false;
    kind_ = setUp_ ? "running" : "setup";
    said_ = setUp_ ? "In battle" : "";
    show();
  } else {
    idle();
  }
}

void BattlePage::stopped(combat::Ending ending, std::string_view why) {
  // The state is gone by now (exhausted memory takes it unannounced): the board stays as it
  // was last drawn.
  state_ = nullptr;
  stopped_ = true;
  if (ending == combat::Ending::concluded) {
    kind_ = "concluded";
    said_ = "Battle concluded";
  } else {
    if (!ifStopped_.empty()) {
      board_ = std::move(ifStopped_);
      title_ = std::move(titleIfStopped_);
    }
    kind_ = "stopped";
    said_ = "Stopped: " + std::string(why);
  }
  show();
}

void BattlePage::setName(std::size_t place, std::string_view name) {
  if (name.size() <= battle::UnitName::inlineSize) {
    // An empty view may hold no pointer at all, which memcpy must not be given.
    if (!name.empty()) {
      std::memcpy(story_[place].nameBytes.data(), name.data(), name.size());
    }
    story_[place].nameSize = static_cast<std::uint8_t>(name.size());
  } else {
    story_[place].nameSize = Happening::longNamed;
    longNames_[place].assign(name);
  }
}

// The board while units are entered: how many, and the last ones entered, newest first.
std::string BattlePage::setUpBoard(const battle::BattleState* state) {
  std::string text = "<h1 id=\"turn\">Setting up</h1><p id=\"actions\">";
  const std::int32_t count = state == nullptr ? 0 : state->slotNumber;
  if (count > 0) {
    console::appendNumber(text, state->unitsEntered);
    text += " of ";
    console::appendNumber(text, count);
    text += " units entered";
  } else {
    text += "Counting the units";
  }
  text +=
      "</p></header>\n<main>\n<section id=\"entered-panel\" class=\"panel\">"
      "<h2>Units entered, newest first</h2>";
  const std::size_t entered = state == nullptr ? 0 : state->roster.size();
  if (entered == 0) {
    text += "<p class=\"none\">None yet</p>";
  }
  const std::size_t shown = std::min(entered, enteredShown);
  openList(text, "ol", "entered", entered - shown);
  for (std::size_t k = 0; k < shown; ++k) {
    const battle::Unit& unit = state->roster[entered - 1 - k];
    text += "<li>";
    appendNameSpan(text, unit.nameOfUnit());
    text += "<span class=\"atb\">";
    appendCountdown(text, unit.unitATBVal());
    text += "</span></li>";
  }
  text += "</ol>";
  appendMore(text, "entered", entered - shown);
  text += "</section>\n</main>\n";
  return text;
}

// Everything the state shows: the turn, the question waiting, the next units, the holders
// and the story. A bounded number of each, so the page costs the same at any roster size but
// for the passes over the roster that find the soonest and the holders. Sets the title.
std::string BattlePage::board(const battle::BattleState& state, std::string_view nowLabel) {
  if (!setUp_) {
    title_ = "Setting up";
    return setUpBoard(&state);
  }
  // The unit the question is about, when it names one.
  // A slot past the roster is none; the sentinel keeps the comparisons below plain.
  constexpr std::size_t nobody = std::numeric_limits<std::size_t>::max();
  const std::size_t about =
      question_ && state.questionAbout && *state.questionAbout < state.roster.size()
          ? *state.questionAbout
          : nobody;
  // The questions of a turn end come once its actions are all counted.
  const bool turnEnd =
      question_ && !battle::inSetup(*question_) && !battle::traitsOf(*question_).aboutActiveUnit;

  title_ = "Turn ";
  console::appendNumber(title_, state.turnNumber);
  std::string text = "<h1 id=\"turn\">" + title_ + "</h1><p id=\"actions\">";
  if (turnEnd) {
    text += "End of the turn";
  } else {
    text += "Actions ";
    console::appendNumber(text, state.opportunityCount);
    text += " of ";
    console::appendNumber(text, state.slotNumber);
  }
  text += "</p></header>\n<main>\n";

  text += "<section id=\"now\" class=\"panel\"><p id=\"now-label\">";
  text += nowLabel;
  text += "</p><h2 id=\"now-name\" class=\"name\">";
  if (about != nobody) {
    console::appendHtmlName(text, state.roster[about].nameOfUnit());
    title_ += " · ";
    console::appendHtmlName(title_, state.roster[about].nameOfUnit());
  } else if (turnEnd) {
    text += "Turn end: game master";
    title_ += " · turn end";
  } else if (question_) {
    text += "Game master";
  } else {
    text += "Nobody";
  }
  text += "</h2><p id=\"now-asked\">";
  if (question_) {
    text += battle::traitsOf(*question_).plainWords;
  }
  text += "</p><p id=\"last\">";
  if (told_ > 0) {
    text += "Just now: ";
    describe(text, placeBefore(0));
  }
  text += "</p></section>\n";

  // The unit acting now comes first; the others in the order they will be announced after it.
  const bool acting = about != nobody && battle::traitsOf(*question_).aboutActiveUnit;
  std::array<std::size_t, nextShown + 1> found{};
  // Holders have a list of their own: they act when a turn end names them.
  const std::size_t count =
      battle::soonestSlots(state, x_, found, battle::HolderListing::passedOver);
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
  // The units the list could hold: all but the holders, though the unit asked may be one.
  const std::size_t candidates = state.roster.size() -
                                 std::min(state.holders.size(), state.roster.size()) +
                                 (acting && state.holders.holds(state.roster[about]) ? 1 : 0);
  const std::size_t nextMore = candidates - std::min(shown, candidates);
  text += "<section id=\"next-panel\" class=\"panel\"><h2>Next up, ticks until each acts</h2>";
  if (shown == 0) {
    text += "<p class=\"none\">Nobody</p>";
  }
  openList(text, "ol", "next", nextMore);
  for (std::size_t k = 0; k < shown; ++k) {
    const battle::Unit& unit = state.roster[soonest[k]];
    text += about == soonest[k] ? "<li class=\"waiting\">" : "<li>";
    appendNameSpan(text, unit.nameOfUnit());
    text += "<span class=\"atb\">";
    if (acting && k == 0) {
      text += "now";
    } else {
      appendCountdown(text, unit.unitATBVal());
    }
    text += "</span></li>";
  }
  text += "</ol>";
  appendMore(text, "next", nextMore);
  text += "</section>\n";

  const std::vector<std::size_t> holders = state.holders.slotsIn(state.roster);
  const std::size_t heldShown = std::min(holders.size(), holdersShown);
  text += "<section id=\"held-panel\" class=\"panel\"><h2>Holding an action</h2>";
  if (holders.empty()) {
    text += "<p class=\"none\">Nobody</p>";
  }
  openList(text, "ul", "holders", holders.size() - heldShown);
  for (std::size_t k = 0; k < heldShown; ++k) {
    text += "<li>";
    appendNameSpan(text, state.roster[holders[k]].nameOfUnit());
    text += "</li>";
  }
  text += "</ul>";
  appendMore(text, "holders", holders.size() - heldShown);
  text += "</section>\n";

  text += "<section id=\"story-panel\" class=\"panel\"><h2>What happened, newest first</h2>";
  if (told_ == 0) {
    text += "<p class=\"none\">Nothing yet</p>";
  }
  openList(text, "ol", "story", 0);
  for (std::size_t k = 0; k < storyLength(); ++k) {
    text += "<li>";
    describe(text, placeBefore(k));
    text += "</li>";
  }
  text += "</ol>";
  appendMore(text, "story", 0);
  text += "</section>\n</main>\n";
  return text;
}

std::string BattlePage::page(Refresh refresh) const {
  std::string text(pageMarker);
  text += "<html lang=\"en\"><head><meta charset=\"utf-8\">";
  text += refresh == Refresh::reload
              ? "<meta http-equiv=\"refresh\" content=\"1\">"
              : "<noscript><meta http-equiv=\"refresh\" content=\"2\"></noscript>";
  text += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>";
  if (!said_.empty() && kind_ != "running") {
    console::appendHtml(text, said_);
    text += " · ";
  }
  text += title_;
  text += " — atb-tracker</title>\n";
  appendStyle(text, page::battlePageCss);
  appendScript(text, page::battlePageJs);
  if (refresh == Refresh::stream) {
    appendStyle(text, page::servedPageCss);
    appendScript(text, page::servedPageJs);
  }
  text += "</head>\n<body class=\"";
  text += kind_;
  // A battle stopped while its units were entered keeps the setup's layout.
  if (!setUp_ && kind_ != "setup") {
    text += " setup";
  }
  text += "\">\n";
  if (refresh == Refresh::stream) {
    // Outside the parts a new state replaces, so that a screen reader hears each change once.
    text +=
        "<p id=\"link\" role=\"status\">Connecting to the tracker…</p>"
        "<p id=\"live\" class=\"hidden\" aria-live=\"polite\"></p>\n";
  }
  text += "<header>";
  if (!said_.empty()) {
    text += "<p id=\"state\">";
    console::appendHtml(text, said_);
    text += "</p>";
  }
  text += board_;
  text += "<footer><p>";
  if (!stopped_) {
    text += "Updated as the battle goes.";
  } else {
    text += "The tracker stopped: this page stays as the battle stood.";
  }
  text += "</p><p>Written at <time datetime=\"";
  text += stampPlace;
  text += "</time> <span id=\"age\"></span></p></footer>\n</body></html>\n";
  return text;
}

std::string BattlePage::stamped(std::string page) {
  if (const std::size_t at = page.rfind(stampPlace); at != std::string::npos) {
    page.replace(at, stampPlace.size(), stampNow());
  }
  return page;
}

}  // namespace atb::outputs
