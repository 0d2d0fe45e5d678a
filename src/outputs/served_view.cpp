/*
 * Reads the address to serve at, opens a listening socket there and returns a battle page whose
 * changes go to a PageServer. readServeAddress fills the ListenAddress that openServedView then
 * binds. openServedView builds the view first, because the server starts with a page the view
 * draws, and announces the URLs only once the socket listens. From then on the view publishes each
 * page that differs from the last. Without the server library, both functions refuse with a
 * message.
 */
#include "outputs/served_view.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "console/diagnostic.hpp"
#include "console/escape.hpp"
#include "outputs/battle_page.hpp"
#if ATB_HAVE_SERVER
#include "outputs/page_server.hpp"
#include "outputs/qr_text.hpp"
#endif

namespace atb::outputs {

bool canServe() { return ATB_HAVE_SERVER != 0; }

std::string readServeAddress(std::string_view text, console::ListenAddress& address) {
  const std::string form =
      " is no [ADDRESS:]PORT: give a port (0 for any free one), alone or after an address, "
      "such as 8080, 0.0.0.0:8080 or [::1]:8080";
  // The last colon splits host from port, so "[::1]:8080" gives "[::1]" and "8080", while a bare
  // "8080" is all port.
  const std::size_t colon = text.rfind(':');
  std::string_view host = colon == std::string_view::npos ? "" : text.substr(0, colon);
  const std::string_view port = colon == std::string_view::npos ? text : text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    // The brackets are dropped here and put back by urlOf. A host with colons but no brackets is
    // refused, since in "::1:8080" the port could be part of the address.
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return console::quoteWord(text) + form;
  }
  unsigned number = 0;
  // The order matters: std::stoul throws on text without digits and on overflow, so it runs only
  // on one to five digits. "70000" passes those tests and is then refused by the range check.
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string_view::npos ||
      (number = static_cast<unsigned>(std::stoul(std::string(port)))) > 65535U) {
    return console::quoteWord(text) + form;
  }
  // Tested after the form, so a malformed address is reported as such in every build.
  if (!canServe()) {
    return "this build of atb-tracker cannot serve a view: it was built without libmicrohttpd";
  }
  // Both fields are written before the host is checked, so `address` is meaningful only when the
  // returned string is empty.
  address.port = static_cast<std::uint16_t>(number);
  address.host = host.empty() || host == "localhost" ? "127.0.0.1" : std::string(host);
  if (!console::isIpAddress(address.host)) {
    return console::quoteWord(text) + ": " + console::quoteWord(host) +
           " is no IP address; give one of this machine's, 0.0.0.0 for all of them, or none "
           "for this machine alone";
  }
  return "";
}

#if ATB_HAVE_SERVER

namespace {

// The page served as the battle goes: drawn as the file's, published when it changed.
class ServedView final : public BattlePage {
 public:
  explicit ServedView(std::string url) : url_(std::move(url)) {}
  // Must be called before the battle reaches the view: show, stopped and sayProblem use `server_`
  // without testing it.
  void serveWith(std::unique_ptr<PageServer> server) { server_ = std::move(server); }

  void waiting() override {
    BattlePage::waiting();
    sayProblem();
  }
  void stopped(combat::Ending ending, std::string_view why) override {
    BattlePage::stopped(ending, why);
    // A concluded battle is always given to the server as "concluded"; `why` is passed on only for
    // the other endings.
    server_->finish(ending == combat::Ending::concluded ? std::string_view("concluded") : why);
    sayProblem();
  }

 private:
  void show() override {
    std::string drawn = page(Refresh::stream);
    // Compared before the time is stamped on, so that a new time alone does not count as a change.
    // `shown_` starts empty, so the first page drawn here is published even if it equals the one
    // the server started with.
    if (drawn == shown_) {
      return;
    }
    shown_ = drawn;
    server_->publish(stamped(std::move(drawn)));
  }

  // What went wrong in the server's thread, said by the battle's.
  void sayProblem() {
    if (const std::string problem = server_->problem(); !problem.empty()) {
      diagnose("serve " + url_ + ": " + problem);
    }
  }

  std::string url_;
  std::unique_ptr<PageServer> server_;
  // The page last published, without its time.
  std::string shown_;
};

std::string urlOf(const std::string& host, std::uint16_t port) {
  const bool six = host.find(':') != std::string::npos;
  return "http://" + (six ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

}  // namespace

std::unique_ptr<Follower> openServedView(const console::ListenAddress& address,
                                         const std::function<void(std::string_view)>& say,
                                         std::size_t columns, std::string& problem) {
  // Names the port as asked for, possibly 0; the URLs made after listening use `port`, which
  // listenAt fills in.
  const std::string named = "serve " + urlOf(address.host, address.port) + ": ";
  int listening = -1;
  std::uint16_t port = 0;
  if (const int error = console::listenAt(address, listening, port); error != 0) {
    problem = named + "cannot listen there: " + std::strerror(error);
    if (error == EADDRNOTAVAIL) {
      problem += "; give an address of this machine, or 0.0.0.0";
    } else if (error == EADDRINUSE) {
      problem += "; give another port, or 0 for any free one";
    }
    return nullptr;
  }
  auto view = std::make_unique<ServedView>(urlOf(address.host, port));
  view->serveWith(PageServer::start(listening, BattlePage::stamped(view->page(Refresh::stream)),
                                    ServerLimits{}));

  // Where to open it: this machine alone, or each address another machine can reach.
  std::vector<std::string> urls;
  if (console::isAnyAddress(address.host)) {
    for (const std::string& host : console::reachableAddresses(address.host != "0.0.0.0")) {
      urls.push_back(urlOf(host, port));
    }
    if (urls.empty()) {
      // Nothing but loopback is up: this machine alone can open it.
      urls.push_back(urlOf(address.host == "0.0.0.0" ? "127.0.0.1" : "::1", port));
    }
  } else {
    urls.push_back(urlOf(address.host, port));
  }
  for (const std::string& url : urls) {
    say("serving the battle at " + url);
  }
  // A loopback address gets no code, since a phone that scanned it would look for the page on
  // itself.
  if (columns > 0 && !console::isLoopback(address.host)) {
    std::string qrProblem;
    // `urls` has at least one entry in both branches above, so front() is valid.
    const std::vector<std::string> lines = qrLines(urls.front(), qrProblem);
    // The code is square and each line draws two rows of it: it is at most twice as wide as it
    // has lines, after the diagnostics' prefix.
    const std::size_t wanted = console::diagnosticPrefix.size() + 2 * lines.size();
    // Tested first: a failed encoding has no lines, which would make `wanted` small enough to seem
    // to fit.
    if (lines.empty()) {
      say("no QR code of the address: " + qrProblem);
    } else if (wanted > columns) {
      say("no QR code of the address: it needs a terminal " + std::to_string(wanted) +
          " columns wide, and this one has " + std::to_string(columns));
    } else {
      for (const std::string& line : lines) {
        say(line);
      }
    }
  }
  return view;
}

#else

std::unique_ptr<Follower> openServedView(const console::ListenAddress& /*address*/,
                                         const std::function<void(std::string_view)>& /*say*/,
                                         std::size_t /*columns*/, std::string& problem) {
  problem = "this build of atb-tracker cannot serve a view: it was built without libmicrohttpd";
  return nullptr;
}

#endif

}  // namespace atb::outputs
