// The served live view (--serve) under load and faults, on loopback: a scripted battle of about
// 10,000 actions is played once without it and once per row with it, clients of the row on the
// socket all the while (many streams, streams left unread or left mid-stream, requests that drip,
// that are malformed, too large, of other methods or with a body). Whatever the clients do, the
// battle's standard output, exit status and journal are those of the run without --serve; every
// stream that reads to the end gets the final state and its end; refusals get their status; and
// the tracker's peak memory stays bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "sanitizers.hpp"
#include "scripted_battle.hpp"

#if defined(ATB_UNDER_ASAN)
constexpr bool memoryCounts = false;
#else
constexpr bool memoryCounts = true;
#endif

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Only turns a hang into a failure; nothing waits for it to pass.
constexpr auto guard = 120s;

// Whether the files hold the same bytes.
bool sameBytes(const fs::path& one, const fs::path& other) {
  std::ifstream a(one, std::ios::binary);
  std::ifstream b(other, std::ios::binary);
  std::vector<char> fromA(std::size_t{1} << 16);
  std::vector<char> fromB(fromA.size());
  while (a && b) {
    a.read(fromA.data(), static_cast<std::streamsize>(fromA.size()));
    b.read(fromB.data(), static_cast<std::streamsize>(fromB.size()));
    if (a.gcount() != b.gcount() ||
        !std::equal(fromA.begin(), fromA.begin() + a.gcount(), fromB.begin())) {
      return false;
    }
  }
  return a.eof() && b.eof();
}

std::string slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Ten units, a thousand turn ends: about 10,000 actions, the battle concluded at the end.
const std::string& longBattle() {
  static const std::string text = [] {
    atb::bench::BattlePlan plan;
    plan.units = 10;
    plan.turnEnds = 1000;
    plan.seed = 7;
    return atb::bench::scriptBattle(plan);
  }();
  return text;
}
constexpr std::size_t setupLines = 1 + (2 * 10);

// The first `count` lines of `text`, and the rest.
std::pair<std::string, std::string> splitAfterLines(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < count && at < text.size(); ++k) {
    const std::size_t end = text.find('\n', at);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return {text.substr(0, at), text.substr(at)};
}

// How a run of the tracker ended.
struct Ended {
  int status = -1;  // the exit status, or minus the signal that ended it
  long peakKiB = 0;
  fs::path out;  // kept in its file: the test's own memory is what a child starts with
  std::string err;
  std::string journal;
};

// The real tracker in `folder`, its standard input a pipe this test writes to without waiting
// (the clients are served in the same loop), its output and errors in files.
class Tracker {
 public:
  Tracker(const fs::path& folder, const std::vector<std::string>& args) : folder_(folder) {
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    std::vector<char*> argv = {const_cast<char*>(ATB_TRACKER)};
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // A forked child's peak memory counts the pages it shares with this process, even after
    // it runs the tracker: this process gives back what it has freed first.
    malloc_trim(0);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) {
        _exit(126);
      }
      dup2(input[0], 0);
      const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      const int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      execv(ATB_TRACKER, argv.data());
      _exit(127);
    }
    close(input[0]);
    input_ = input[1];
    fcntl(input_, F_SETFL, O_NONBLOCK);
    // Readable once the tracker has exited; it is reaped only by finish().
    exited_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    EXPECT_GE(exited_, 0) << "pidfd_open: " << std::strerror(errno);
  }
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;
  ~Tracker() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {input_, exited_}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }

  // Queues `text` for standard input; `thenClose` closes it once all is written.
  void type(const std::string& text, bool thenClose = false) {
    typing_ += text;
    closeWhenTyped_ = thenClose;
    typeSome();
  }
  [[nodiscard]] bool typing() const { return input_ >= 0 && !typing_.empty(); }
  [[nodiscard]] int input() const { return input_; }
  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] int exitedFd() const { return exited_; }
  void typeSome() {
    while (input_ >= 0 && !typing_.empty()) {
      const ssize_t put = write(input_, typing_.data(), typing_.size());
      if (put <= 0) {
        // A full pipe waits for the poll; a tracker gone has nothing more to read.
        if (put < 0 && errno == EAGAIN) {
          return;
        }
        typing_.clear();
        break;
      }
      typing_.erase(0, static_cast<std::size_t>(put));
    }
    if (typing_.empty() && closeWhenTyped_ && input_ >= 0) {
      close(input_);
      input_ = -1;
    }
  }
  [[nodiscard]] bool hasExited() const {
    pollfd ready{exited_, POLLIN, 0};
    return poll(&ready, 1, 0) > 0;
  }
  // The address it serves at, from the line it says on standard error.
  [[nodiscard]] std::optional<sockaddr_in> address() const {
    static const std::regex serving(R"(serving the battle at http://127\.0\.0\.1:(\d+)/)");
    const std::string err = slurp(folder_ / "err");
    std::smatch match;
    if (!std::regex_search(err, match, serving)) {
      return std::nullopt;
    }
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(std::stoi(match.str(1))));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return at;
  }
  [[nodiscard]] std::string err() const { return slurp(folder_ / "err"); }

  Ended finish() {
    Ended ended;
    if (input_ >= 0) {
      close(input_);
      input_ = -1;
    }
    int status = 0;
    rusage usage{};
    EXPECT_EQ(wait4(pid_, &status, 0, &usage), pid_);
    reaped_ = true;
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    ended.peakKiB = usage.ru_maxrss;
    ended.out = folder_ / "out";
    ended.err = slurp(folder_ / "err");
    ended.journal = slurp(folder_ / "j.atb");
    return ended;
  }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
  int input_ = -1;
  int exited_ = -1;
  bool reaped_ = false;
  std::string typing_;
  bool closeWhenTyped_ = false;
};

// What a client does on the socket.
enum class Behaviour {
  reads,           // asks, and reads all it is sent
  readsFirstOnly,  // asks for the stream, reads up to its first state, then never reads again
  leaves,          // asks for the stream, reads two states, then closes mid-stream
  drips,           // sends its request a byte every 2 s, never completing it
  idles,           // connects and sends nothing
};

// An HTTP response, taken in as its bytes come: its head, its body (de-chunked when sent in
// chunks) and, for a stream, its events as each completes.
class Response {
 public:
  struct Event {
    std::string name;
    std::string data;
  };

  void take(std::string_view bytes) {
    if (!headed_) {
      head_.append(bytes);
      const std::size_t end = head_.find("\r\n\r\n");
      if (end == std::string::npos) {
        return;
      }
      bytes = {};
      pending_ = head_.substr(end + 4);
      head_.resize(end + 2);
      headed_ = true;
      static const std::regex statusLine(R"(^HTTP/1\.[01] (\d\d\d) )");
      std::smatch match;
      if (std::regex_search(head_, match, statusLine)) {
        status_ = std::stoi(match.str(1));
      }
      chunked_ = header("Transfer-Encoding").find("chunked") != std::string::npos;
      stream_ = header("Content-Type").starts_with("text/event-stream");
      const std::string length = header("Content-Length");
      if (!length.empty()) {
        length_ = std::stoul(length);
      }
    }
    pending_.append(bytes);
    if (chunked_) {
      unchunk();
    } else {
      body_.append(pending_);
      pending_.clear();
    }
    if (stream_) {
      scan();
    }
  }

  [[nodiscard]] bool headed() const { return headed_; }
  [[nodiscard]] int status() const { return status_; }
  [[nodiscard]] const std::string& head() const { return head_; }
  [[nodiscard]] const std::string& body() const { return body_; }
  [[nodiscard]] bool complete() const {
    return chunked_ ? lastChunk_ : length_ && body_.size() >= *length_;
  }
  [[nodiscard]] const std::vector<Event>& events() const { return events_; }
  [[nodiscard]] std::size_t states() const { return states_; }
  [[nodiscard]] std::string header(const std::string& name) const {
    const std::regex field("\r\n" + name + R"(:[ \t]*([^\r]*))", std::regex::icase);
    std::smatch match;
    return std::regex_search(head_, match, field) ? match.str(1) : std::string();
  }

 private:
  void unchunk() {
    while (!lastChunk_) {
      const std::size_t line = pending_.find("\r\n");
      if (line == std::string::npos) {
        return;
      }
      const std::size_t size = std::stoul(pending_.substr(0, line), nullptr, 16);
      if (pending_.size() < line + 2 + size + 2) {
        return;
      }
      body_.append(pending_, line + 2, size);
      pending_.erase(0, line + 2 + size + 2);
      lastChunk_ = size == 0;
    }
  }
  // The events completed since the last scan; comment lines are left out.
  void scan() {
    for (std::size_t end = 0; (end = body_.find('\n', scanned_)) != std::string::npos;
         scanned_ = end + 1) {
      std::string_view line(body_.data() + scanned_, end - scanned_);
      if (line.ends_with('\r')) {
        line.remove_suffix(1);
      }
      if (line.empty()) {
        if (any_) {
          states_ += next_.name == "state" ? 1U : 0U;
          events_.push_back(std::move(next_));
        }
        next_ = {};
        any_ = false;
        hasData_ = false;
        continue;
      }
      if (line.starts_with(':')) {
        continue;
      }
      const std::size_t colon = line.find(':');
      const std::string_view field = line.substr(0, colon);
      std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
      if (value.starts_with(' ')) {
        value.remove_prefix(1);
      }
      if (field == "event") {
        next_.name = value;
      } else if (field == "data") {
        // The lines of one data are joined by line ends, as a browser joins them.
        if (hasData_) {
          next_.data += '\n';
        }
        next_.data += value;
        hasData_ = true;
      }
      any_ = true;
    }
  }

  bool headed_ = false;
  int status_ = 0;
  std::string head_;
  std::string pending_;
  std::string body_;
  bool chunked_ = false;
  bool lastChunk_ = false;
  bool stream_ = false;
  std::optional<std::size_t> length_;
  std::size_t scanned_ = 0;
  Event next_;
  bool any_ = false;
  bool hasData_ = false;
  std::vector<Event> events_;
  std::size_t states_ = 0;
};

// A group of alike clients of a row, and what each must be answered: a stream (200) or a
// refusal with a status from `lowest` to `highest` (0 to 0: closed without an answer).
struct Asking {
  Behaviour behaviour;
  int count;
  std::string request;
  int lowest = 200;
  int highest = 200;
  bool closedAfterRefusal = false;  // the server closes the connection as it refuses
};

// One client of the served view: a non-blocking socket, what it has still to send, and the
// response as it comes.
struct Client {
  const Asking* group = nullptr;
  Behaviour behaviour = Behaviour::reads;
  std::string request;
  int fd = -1;
  bool connected = false;
  std::size_t sent = 0;
  Clock::time_point connectedAt;
  Clock::time_point nextDrip;
  std::string received;  // the first bytes, to show in a failure
  Response response;
  bool closed = false;  // by the server: end of file, or reset
  Clock::time_point closedAt;
  bool leftAlready = false;  // a leaver that has closed its end
  bool stopsReading = false;

  [[nodiscard]] bool wantsStream() const {
    return group->lowest == 200 && group->request.starts_with("GET /events ") && !slow();
  }
  // Whether the server must cut it, as it never completes its request.
  [[nodiscard]] bool slow() const {
    return behaviour == Behaviour::drips || behaviour == Behaviour::idles;
  }
  [[nodiscard]] bool reading() const { return !closed && !leftAlready && !stopsReading; }
};

void connectTo(Client& client, const sockaddr_in& at) {
  client.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  ASSERT_GE(client.fd, 0) << std::strerror(errno);
  const int done = connect(client.fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
  ASSERT_TRUE(done == 0 || errno == EINPROGRESS) << std::strerror(errno);
  client.connectedAt = Clock::now();
  client.nextDrip = client.connectedAt;
}

void readFrom(Client& client) {
  char bytes[65536];
  for (;;) {
    const ssize_t got = read(client.fd, bytes, sizeof bytes);
    if (got > 0) {
      const std::string_view taken(bytes, static_cast<std::size_t>(got));
      client.received.append(
          taken.substr(0, 4096 - std::min<std::size_t>(4096, client.received.size())));
      client.response.take(taken);
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
      break;
    }
    client.closed = true;
    client.closedAt = Clock::now();
    break;
  }
  if (client.behaviour == Behaviour::readsFirstOnly && client.response.states() > 0) {
    client.stopsReading = true;
  }
}

void sendFrom(Client& client) {
  if (!client.connected) {
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(client.fd, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) {
      client.closed = true;
      client.closedAt = Clock::now();
      return;
    }
    client.connected = true;
  }
  // A dripping client sends one byte when its time comes; the others all they can.
  const std::size_t most = client.behaviour == Behaviour::drips ? 1 : client.request.size();
  if (client.behaviour == Behaviour::drips) {
    if (Clock::now() < client.nextDrip) {
      return;
    }
    client.nextDrip += 2s;
  }
  const std::size_t count = std::min(most, client.request.size() - client.sent);
  const ssize_t put = send(client.fd, client.request.data() + client.sent, count, MSG_NOSIGNAL);
  if (put > 0) {
    client.sent += static_cast<std::size_t>(put);
  } else if (put < 0 && errno != EAGAIN) {
    // Refused before it was all sent: the answer is read as it comes.
    client.sent = client.request.size();
  }
}

// Moves the clients and the tracker's input on until `done` holds; false when the guard ran
// out first.
bool pump(std::vector<Client>& clients, Tracker& tracker, const std::function<bool()>& done,
          bool mayExit = false) {
  const auto deadline = Clock::now() + guard;
  std::vector<pollfd> ready;
  std::vector<Client*> whose;
  while (!done()) {
    if (Clock::now() > deadline) {
      return false;
    }
    if (!mayExit && tracker.hasExited()) {
      ADD_FAILURE() << "the tracker exited early:\n" << tracker.err();
      return false;
    }
    ready.clear();
    whose.clear();
    // Only conditions on files (the address said on standard error) need the timeout.
    auto wait = 50ms;
    if (tracker.typing()) {
      ready.push_back({tracker.input(), POLLOUT, 0});
      whose.push_back(nullptr);
    }
    ready.push_back({tracker.exitedFd(), POLLIN, 0});
    whose.push_back(nullptr);
    for (Client& client : clients) {
      if (client.fd < 0 || client.closed || client.leftAlready) {
        continue;
      }
      short events = client.reading() ? POLLIN : 0;
      const bool unsent = client.sent < client.request.size();
      if (unsent && client.behaviour == Behaviour::drips && client.connected) {
        const auto until =
            std::chrono::duration_cast<std::chrono::milliseconds>(client.nextDrip - Clock::now());
        wait = std::clamp(until, 0ms, wait);
        if (until <= 0ms) {
          events |= POLLOUT;
        }
      } else if (unsent || !client.connected) {
        events |= POLLOUT;
      }
      if (events != 0) {
        ready.push_back({client.fd, events, 0});
        whose.push_back(&client);
      }
    }
    if (poll(ready.data(), ready.size(), static_cast<int>(wait.count())) < 0 && errno != EINTR) {
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      return false;
    }
    tracker.typeSome();
    for (std::size_t k = 0; k < ready.size(); ++k) {
      Client* const client = whose[k];
      if (client == nullptr) {
        continue;
      }
      if ((ready[k].revents & POLLOUT) != 0 || (!client->connected && ready[k].revents != 0)) {
        sendFrom(*client);
      }
      if ((ready[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && client->reading()) {
        readFrom(*client);
      }
    }
    // A dripping client's time may come without any event.
    for (Client& client : clients) {
      if (client.behaviour == Behaviour::drips && client.connected && !client.closed &&
          client.sent < client.request.size() && Clock::now() >= client.nextDrip) {
        sendFrom(client);
      }
    }
  }
  return true;
}

const std::string eventsRequest = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

struct Row {
  const char* name;
  std::vector<Asking> clients;
  // 0: the second half of the battle is typed at once, and a stream may see only its end.
  // Otherwise in pieces of this many lines, each once every reading stream has a new state: the
  // streams follow the battle all along.
  std::size_t piece = 0;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The most streams open at once; past them a stream is refused with 503.
constexpr int mostStreams = 256;

const std::string bigHeader = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " +
                              std::string(std::size_t{64} * 1024, 'a') + "\r\n\r\n";

const Row rows[] = {
    // Every stream follows the battle: a state for each 200 lines typed.
    {"TwoHundredStreams", {{Behaviour::reads, 200, eventsRequest}}, 200},
    // Four streams never read past their first state, beside one that reads: about 5 MB of states
    // each, far more than their sockets hold, that the server must not keep.
    {"StreamsNeverRead",
     {{Behaviour::readsFirstOnly, 4, eventsRequest}, {Behaviour::reads, 1, eventsRequest}},
     16},
    // Each byte comes before the idle time runs out; the request is cut 10 s after connecting.
    // A client that says nothing is cut when its idle time runs out, 10 s after connecting.
    {"AHeaderByteEveryTwoSeconds",
     {{Behaviour::drips, 1, eventsRequest, 0, 0},
      {Behaviour::idles, 1, "", 0, 0},
      {Behaviour::reads, 1, eventsRequest}}},
    {"MalformedRequestLines",
     {{Behaviour::reads, 1, "GET /events\r\n\r\n", 400, 499},
      {Behaviour::reads, 1, "GET /events HTTP/1.1 more\r\n\r\n", 400, 499},
      {Behaviour::reads, 1, eventsRequest}}},
    // A request line of one word is no request at all to the HTTP library, which closes the
    // connection without an answer (status 0 here): refused all the same, and harmless.
    {"ARequestLineOfOneWord",
     {{Behaviour::reads, 1, "NONSENSE\r\n\r\n", 0, 0}, {Behaviour::reads, 1, eventsRequest}}},
    {"OversizedHeaders",
     {{Behaviour::reads, 1, bigHeader, 400, 499, true}, {Behaviour::reads, 1, eventsRequest}}},
    {"OtherMethods",
     {{Behaviour::reads, 1, "POST /events HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n",
       405, 405},
      {Behaviour::reads, 1, "DELETE / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405, 405},
      {Behaviour::reads, 1, "HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200, 200},
      {Behaviour::reads, 1, eventsRequest}}},
    {"GetWithABody",
     {{Behaviour::reads, 1,
       "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 11\r\n\r\n:quit\n:quit", 400, 499},
      {Behaviour::reads, 1,
       "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
       "6\r\n:quit\n\r\n0\r\n\r\n",
       400, 499},
      {Behaviour::reads, 1, eventsRequest}}},
    {"UnknownPath",
     {{Behaviour::reads, 1, "GET /j.atb HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, 404},
      {Behaviour::reads, 1, "GET /../out HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400, 404},
      {Behaviour::reads, 1, eventsRequest}}},
    {"AClientLeavesMidStream",
     {{Behaviour::leaves, 1, eventsRequest}, {Behaviour::reads, 1, eventsRequest}}},
    {"ThreeHundredClients", {{Behaviour::reads, 300, eventsRequest}}, 200},
};

// The tracker's peak memory over the run without --serve, in KiB: the HTTP library loaded, its
// thread and its listening socket (about 3 MiB measured with a stream or two), and for each
// stream open its connection's buffers and a page or two not yet sent (about 37 KiB measured
// with 200 and with 256 streams).
constexpr long memoryForServing = 5L * 1024;
constexpr long memoryForAStream = 64;

// What the server says when this build has none: the tracker then exits with status 2.
const std::string notBuilt = "cannot serve a view: it was built without";

// The part of a page that shows the battle, the same in the page of --view and a served state.
std::string mainOf(const std::string& page) {
  const std::size_t from = page.find("<main>");
  const std::size_t to = page.find("</main>");
  return from == std::string::npos || to == std::string::npos ? std::string()
                                                              : page.substr(from, to - from);
}

class ServeTest : public ::testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() {
    signal(SIGPIPE, SIG_IGN);
    std::string pattern = ::testing::TempDir() + "atb-serve-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // The battle without --serve, once for every row.
    const fs::path plain = folder_ / "plain";
    fs::create_directories(plain);
    Tracker tracker(plain, {"-j", "j.atb", "--view", "page.html"});
    tracker.type(longBattle(), true);
    std::vector<Client> none;
    EXPECT_TRUE(pump(
        none, tracker, [&] { return tracker.hasExited(); }, true));
    plain_ = tracker.finish();
    const std::string out = slurp(plain_.out);
    for (std::size_t at = 0; (at = out.find("taking action?", at)) != std::string::npos; ++at) {
      ++asked_;
    }
    finalMain_ = mainOf(slurp(plain / "page.html"));
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  static fs::path folder_;
  static Ended plain_;
  static std::string finalMain_;
  static std::size_t asked_;  // the actions the battle asks about
};
fs::path ServeTest::folder_;
Ended ServeTest::plain_;
std::string ServeTest::finalMain_;
std::size_t ServeTest::asked_ = 0;

TEST_P(ServeTest, TheBattleIsTheSameAndEveryClientIsAnswered) {
  const Row& row = GetParam();
  ASSERT_EQ(plain_.status, 0) << plain_.err;
  ASSERT_FALSE(finalMain_.empty());
  ASSERT_GE(asked_, 10000U) << "the battle is smaller than it should be";

  const fs::path folder = folder_ / row.name;
  fs::create_directories(folder);
  const auto started = Clock::now();
  Tracker tracker(folder, {"--serve", "127.0.0.1:0", "-j", "j.atb"});
  const auto [setup, rest] = splitAfterLines(longBattle(), setupLines);
  tracker.type(setup);
  std::vector<Client> clients;
  std::optional<sockaddr_in> at;
  ASSERT_TRUE(pump(
      clients, tracker,
      [&] {
        at = tracker.address();
        return at.has_value() || tracker.hasExited();
      },
      true));
  if (!at) {
    const Ended ended = tracker.finish();
    if (ended.status == 2 && ended.err.find(notBuilt) != std::string::npos) {
      GTEST_SKIP() << ended.err;
    }
    FAIL() << "no address said; status " << ended.status << ", standard error:\n" << ended.err;
  }

  for (const Asking& asking : row.clients) {
    for (int k = 0; k < asking.count; ++k) {
      Client client;
      client.group = &asking;
      client.behaviour = asking.behaviour;
      client.request = asking.request;
      clients.push_back(client);
    }
  }
  for (Client& client : clients) {
    connectTo(client, *at);
  }
  // Each stream has its first state, each refusal its answer (and is closed, where it must
  // be), each dripping request has begun.
  const auto answered = [](const Client& client) {
    if (client.behaviour == Behaviour::drips) {
      return client.sent > 0 || client.closed;
    }
    if (client.behaviour == Behaviour::idles) {
      return client.connected || client.closed;
    }
    const Response& response = client.response;
    if (client.group->closedAfterRefusal || client.closed) {
      return client.closed;
    }
    if (!response.headed()) {
      return false;
    }
    return response.status() == 200 && client.wantsStream() ? response.states() > 0
                                                            : response.complete();
  };
  ASSERT_TRUE(pump(clients, tracker, [&] {
    return std::all_of(clients.begin(), clients.end(), answered);
  })) << "not every client was answered";
  for (const Client& client : clients) {
    if (client.slow()) {
      EXPECT_FALSE(client.closed) << "a request still to come was cut at once";
    }
  }

  // Half the battle; then every leaver has seen a new state and goes, and every dripping
  // request is cut, while the battle waits.
  const auto [firstHalf, secondHalf] = splitAfterLines(rest, 5000);
  tracker.type(firstHalf);
  ASSERT_TRUE(pump(clients, tracker, [&] {
    return !tracker.typing() &&
           std::all_of(clients.begin(), clients.end(), [](const Client& client) {
             return client.behaviour != Behaviour::leaves || client.closed ||
                    client.response.states() > 1;
           });
  }));
  for (Client& client : clients) {
    if (client.behaviour == Behaviour::leaves && !client.closed) {
      // Closed with a reset, as a browser tab that is shut.
      const linger abrupt{1, 0};
      setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
      close(client.fd);
      client.fd = -1;
      client.leftAlready = true;
    }
  }
  ASSERT_TRUE(pump(clients, tracker, [&] {
    return std::all_of(clients.begin(), clients.end(),
                       [](const Client& client) { return !client.slow() || client.closed; });
  })) << "a request that never came whole was never cut";
  for (const Client& client : clients) {
    if (client.slow()) {
      // The bytes of a dripping request came every 2 s, well within the idle time: only the
      // 10 s a whole request may take can cut it; a silent client has its 10 s of idle time (a
      // little less is allowed for the clocks).
      EXPECT_GE(client.closedAt - client.connectedAt, 9s);
      if (!client.received.empty()) {
        EXPECT_TRUE(client.received.starts_with("HTTP/1.1 4")) << client.received.substr(0, 200);
      }
    }
  }

  // The rest, and the end of the input: the battle concludes, the streams end, and the tracker
  // exits whatever the clients that do not read.
  if (row.piece > 0) {
    std::vector<std::string> pieces;
    for (std::string left = secondHalf; !left.empty();) {
      auto [piece, after] = splitAfterLines(left, row.piece);
      pieces.push_back(std::move(piece));
      left = std::move(after);
    }
    pieces.pop_back();
    for (const std::string& piece : pieces) {
      std::vector<std::size_t> seen;
      seen.reserve(clients.size());
      for (const Client& client : clients) {
        seen.push_back(client.response.states());
      }
      tracker.type(piece);
      ASSERT_TRUE(pump(clients, tracker, [&] {
        for (std::size_t k = 0; k < clients.size(); ++k) {
          if (clients[k].reading() && clients[k].response.states() == seen[k]) {
            return false;
          }
        }
        return !tracker.typing();
      })) << "a stream did not follow the battle";
    }
    tracker.type(splitAfterLines(secondHalf, pieces.size() * row.piece).second, true);
  } else {
    tracker.type(secondHalf, true);
  }
  ASSERT_TRUE(pump(
      clients, tracker,
      [&] {
        return tracker.hasExited() &&
               std::none_of(clients.begin(), clients.end(),
                            [](const Client& client) { return client.reading(); });
      },
      true))
      << "the tracker or a stream never ended";
  const Ended ended = tracker.finish();
  const auto took = std::chrono::duration<double>(Clock::now() - started).count();
  std::size_t mostStates = 0;
  std::size_t mostBytes = 0;
  for (const Client& client : clients) {
    mostStates = std::max(mostStates, client.response.states());
    mostBytes = std::max(mostBytes, client.response.body().size());
  }
  std::cout << row.name << ": peak memory " << ended.peakKiB << " KiB (without --serve "
            << plain_.peakKiB << " KiB), " << took << " s; the longest stream read " << mostStates
            << " states, " << (mostBytes >> 10) << " KiB\n";

  EXPECT_EQ(ended.status, plain_.status) << ended.err;
  EXPECT_TRUE(sameBytes(ended.out, plain_.out))
      << "standard output differs from the run without --serve";
  EXPECT_TRUE(ended.journal == plain_.journal)
      << "the journal differs from the run without --serve";
  const int asking = static_cast<int>(std::count_if(
      clients.begin(), clients.end(), [](const Client& c) { return c.wantsStream(); }));
  // Memory figures mean nothing under AddressSanitizer, whose quarantine keeps what is freed.
  if (memoryCounts) {
    EXPECT_LT(ended.peakKiB, plain_.peakKiB + memoryForServing +
                                 (memoryForAStream * std::min(asking, mostStreams)))
        << "KiB at most";
  }

  // A client that stopped reading takes what is left now: the beginning of its stream.
  for (Client& client : clients) {
    if (client.stopsReading && client.fd >= 0) {
      client.stopsReading = false;
      pollfd ready{client.fd, POLLIN, 0};
      while (!client.closed && poll(&ready, 1, 10000) > 0) {
        readFrom(client);
      }
      EXPECT_TRUE(client.closed) << "a stream left open after the tracker exited";
    }
  }

  int streams = 0;
  int refused = 0;
  for (std::size_t k = 0; k < clients.size(); ++k) {
    const Client& client = clients[k];
    if (client.slow()) {
      continue;
    }
    SCOPED_TRACE("client " + std::to_string(k) + ": " + client.request.substr(0, 40));
    const Response& response = client.response;
    if (client.group->highest == 0) {
      EXPECT_TRUE(client.closed);
      EXPECT_FALSE(response.headed()) << response.head();
      continue;
    }
    ASSERT_TRUE(response.headed()) << client.received.substr(0, 300);
    if (!client.wantsStream()) {
      EXPECT_GE(response.status(), client.group->lowest) << response.head();
      EXPECT_LE(response.status(), client.group->highest) << response.head();
      continue;
    }
    if (response.status() == 503) {
      ++refused;
      EXPECT_TRUE(response.header("Content-Type").starts_with("text/plain")) << response.head();
      EXPECT_TRUE(response.body().ends_with(".\n") || response.body().ends_with("."))
          << response.body();
      continue;
    }
    ASSERT_EQ(response.status(), 200) << response.head();
    ++streams;
    EXPECT_TRUE(response.header("Content-Type").starts_with("text/event-stream"))
        << response.head();
    if (client.behaviour != Behaviour::reads) {
      // A stream left or not read: what came is the stream's beginning.
      EXPECT_GE(response.states(), 1U);
      continue;
    }
    ASSERT_GE(response.events().size(), 2U);
    const Response::Event& last = response.events().back();
    EXPECT_EQ(last.name, "end");
    EXPECT_EQ(last.data, "concluded");
    // Nothing after the end.
    EXPECT_TRUE(response.body().ends_with("\n\n") || response.body().ends_with("\r\n\r\n"))
        << response.body().substr(response.body().size() - 200);
    const Response::Event& final = response.events()[response.events().size() - 2];
    ASSERT_EQ(final.name, "state");
    EXPECT_NE(final.data.find("id=\"state\">Battle concluded<"), std::string::npos)
        << final.data.substr(0, 2000);
    EXPECT_TRUE(mainOf(final.data) == finalMain_)
        << "the final state shows another battle than the page of --view:\n"
        << mainOf(final.data).substr(0, 2000) << "\n---\n"
        << finalMain_.substr(0, 2000);
  }
  EXPECT_EQ(streams, std::min(asking, mostStreams));
  EXPECT_EQ(refused, asking - std::min(asking, mostStreams));
  for (const Client& client : clients) {
    if (client.fd >= 0) {
      close(client.fd);
    }
  }
}

// A port another program holds: the tracker says so and exits with status 1 before the battle
// asks anything.
TEST(ServeRefusalTest, APortInUseStopsTheTrackerBeforeTheBattle) {
  signal(SIGPIPE, SIG_IGN);
  const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  socklen_t size = sizeof at;
  ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&at), &size), 0);
  const std::string port = std::to_string(ntohs(at.sin_port));

  std::string pattern = ::testing::TempDir() + "atb-serve-busy-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  Ended ended;
  {
    Tracker tracker(folder, {"--serve", "127.0.0.1:" + port});
    tracker.type("2\nVex 98\nKol 99\n", true);
    std::vector<Client> none;
    ASSERT_TRUE(pump(
        none, tracker, [&] { return tracker.hasExited(); }, true));
    ended = tracker.finish();
  }
  close(holder);
  if (ended.status == 2 && ended.err.find(notBuilt) != std::string::npos) {
    fs::remove_all(folder);
    GTEST_SKIP() << ended.err;
  }
  EXPECT_EQ(ended.status, 1) << ended.err;
  EXPECT_EQ(slurp(ended.out), "") << "the battle began";
  EXPECT_TRUE(ended.err.starts_with("atb-tracker: ")) << ended.err;
  EXPECT_NE(ended.err.find(port), std::string::npos) << "the port is not named: " << ended.err;
  EXPECT_EQ(ended.err.find("serving the battle"), std::string::npos) << ended.err;
  fs::remove_all(folder);
}

// Stops at the table that are not the battle's conclusion: every stream still gets the state the
// battle stopped at and its end with the reason, and the tracker exits as it would without --serve.
struct Stop {
  const char* name;
  const char* typed;   // what stops the battle at the table, when no signal does
  const char* reason;  // as the page and the end of the stream give it
  int signal;          // sent once the streams are open; 0: `typed` is typed instead
  int status;          // the exit status, or minus the signal that ended the tracker
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.name; }

const Stop stops[] = {
    {"Interrupted", "", "interrupted", SIGINT, -SIGINT},
    {"Terminated", "", "terminated", SIGTERM, -SIGTERM},
    {"InputEnded", "", "input ended", 0, 1},
    {"Quit", ":quit\n", "quit", 0, 1},
};

class ServeStopTest : public ::testing::TestWithParam<Stop> {};

TEST_P(ServeStopTest, EveryStreamGetsTheStopAndItsReason) {
  const Stop& stop = GetParam();
  signal(SIGPIPE, SIG_IGN);
  std::string pattern = ::testing::TempDir() + "atb-serve-stop-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  Ended ended;
  std::vector<Client> clients(3);
  {
    Tracker tracker(folder, {"--serve", "127.0.0.1:0", "-j", "j.atb"});
    tracker.type("2\nVex 98\nKol 99\n");
    std::optional<sockaddr_in> at;
    std::vector<Client> none;
    ASSERT_TRUE(pump(
        none, tracker,
        [&] {
          at = tracker.address();
          return at.has_value() || tracker.hasExited();
        },
        true));
    if (!at) {
      ended = tracker.finish();
      if (ended.status == 2 && ended.err.find(notBuilt) != std::string::npos) {
        fs::remove_all(folder);
        GTEST_SKIP() << ended.err;
      }
      FAIL() << "no address said; status " << ended.status << ":\n" << ended.err;
    }
    static const Asking streams{Behaviour::reads, 3, eventsRequest};
    for (Client& client : clients) {
      client.group = &streams;
      client.request = eventsRequest;
      connectTo(client, *at);
    }
    // Each stream shows Kol asked, as the battle waits.
    ASSERT_TRUE(pump(clients, tracker, [&] {
      return std::all_of(clients.begin(), clients.end(), [](const Client& client) {
        return !client.response.events().empty() &&
               client.response.events().back().data.find("id=\"now-name\" class=\"name\">Kol<") !=
                   std::string::npos;
      });
    }));
    if (stop.signal != 0) {
      kill(tracker.pid(), stop.signal);
    } else {
      tracker.type(stop.typed, true);
    }
    ASSERT_TRUE(pump(
        clients, tracker,
        [&] {
          return tracker.hasExited() &&
                 std::none_of(clients.begin(), clients.end(),
                              [](const Client& client) { return client.reading(); });
        },
        true));
    ended = tracker.finish();
  }
  EXPECT_EQ(ended.status, stop.status) << ended.err;
  for (const Client& client : clients) {
    const std::vector<Response::Event>& events = client.response.events();
    ASSERT_GE(events.size(), 2U) << client.received;
    EXPECT_EQ(events.back().name, "end");
    EXPECT_EQ(events.back().data, stop.reason);
    const Response::Event& final = events[events.size() - 2];
    EXPECT_EQ(final.name, "state");
    EXPECT_NE(final.data.find(std::string("id=\"state\">Stopped: ") + stop.reason + "<"),
              std::string::npos)
        << final.data.substr(0, 2000);
    EXPECT_NE(final.data.find("class=\"name\">Kol<"), std::string::npos)
        << "the unit asked when it stopped is not shown";
    close(client.fd);
  }
  fs::remove_all(folder);
}

std::string stopName(const ::testing::TestParamInfo<Stop>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Stops, ServeStopTest, ::testing::ValuesIn(stops), stopName);

std::string rowName(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Clients, ServeTest, ::testing::ValuesIn(rows), rowName);

}  // namespace
