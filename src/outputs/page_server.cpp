#include "outputs/page_server.hpp"

#include <microhttpd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "console/network.hpp"
#include "console/process.hpp"
#include "console/shared_library.hpp"

namespace atb::outputs {

namespace {

using Clock = std::chrono::steady_clock;

// The library's functions this server calls, found when it is first needed: a battle served by
// no one never loads it, nor the TLS libraries it brings.
struct Library {
  decltype(&MHD_start_daemon) startDaemon = nullptr;
  decltype(&MHD_stop_daemon) stopDaemon = nullptr;
  decltype(&MHD_create_response_from_callback) fromCallback = nullptr;
  decltype(&MHD_create_response_from_buffer) fromBuffer = nullptr;
  decltype(&MHD_add_response_header) addHeader = nullptr;
  decltype(&MHD_queue_response) queue = nullptr;
  decltype(&MHD_destroy_response) destroy = nullptr;
  decltype(&MHD_suspend_connection) suspend = nullptr;
  decltype(&MHD_resume_connection) resume = nullptr;
  decltype(&MHD_get_connection_info) connectionInfo = nullptr;
  decltype(&MHD_lookup_connection_value) lookup = nullptr;
};

template <typename Function>
bool find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(console::symbolIn(library, name));
  return function != nullptr;
}

// The library, loaded once for the process; null with `problem` set when it cannot be.
const Library* loadLibrary(std::string& problem) {
  static Library library;
  static std::string failed;
  static const bool loaded = [] {
    void* opened = console::openLibrary("libmicrohttpd.so.12", failed);
    if (opened == nullptr) {
      return false;
    }
    const bool all = find(opened, "MHD_start_daemon", library.startDaemon) &&
                     find(opened, "MHD_stop_daemon", library.stopDaemon) &&
                     find(opened, "MHD_create_response_from_callback", library.fromCallback) &&
                     find(opened, "MHD_create_response_from_buffer", library.fromBuffer) &&
                     find(opened, "MHD_add_response_header", library.addHeader) &&
                     find(opened, "MHD_queue_response", library.queue) &&
                     find(opened, "MHD_destroy_response", library.destroy) &&
                     find(opened, "MHD_suspend_connection", library.suspend) &&
                     find(opened, "MHD_resume_connection", library.resume) &&
                     find(opened, "MHD_get_connection_info", library.connectionInfo) &&
                     find(opened, "MHD_lookup_connection_value", library.lookup);
    if (!all) {
      failed = "libmicrohttpd.so.12 lacks a function this program calls";
    }
    return all;
  }();
  if (!loaded) {
    problem = failed;
    return nullptr;
  }
  return &library;
}

// What every answer says of itself: never cached, never sniffed, never framed, no script or
// style but its own, and nothing fetched but the stream.
constexpr std::pair<const char*, const char*> commonHeaders[] = {
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Content-Security-Policy",
     "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
     "connect-src 'self'; frame-ancestors 'none'"},
    // One request a connection: every request is then bounded by the connection's limits.
    {"Connection", "close"},
};

class Server final : public PageServer {
 public:
  Server(int listening, const ServerLimits& limits, std::string page)
      : listening_(listening),
        limits_(limits),
        page_(std::make_shared<const std::string>(std::move(page))),
        frame_(std::make_shared<const std::string>(eventMessage("state", *page_))) {
    thread_ = console::startThreadWithoutSignals([this] { run(); });
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() override { finish("stopped"); }

  void publish(std::string page) override {
    auto frame = std::make_shared<const std::string>(eventMessage("state", page));
    auto shown = std::make_shared<const std::string>(std::move(page));
    std::unique_lock lock(mutex_);
    if (closing_) {
      return;
    }
    page_ = std::move(shown);
    frame_ = std::move(frame);
    ++version_;
    wake(lock);
  }

  std::string problem() override {
    const std::lock_guard lock(mutex_);
    return std::exchange(problem_, {});
  }

  void finish(std::string_view reason) override {
    std::unique_lock lock(mutex_);
    if (closing_) {
      return;
    }
    closing_ = true;
    end_ = std::make_shared<const std::string>(eventMessage("end", reason));
    if (daemon_ == nullptr) {
      // Still waiting for its first browser: that wait ends now.
      console::cutConnection(listening_);
    }
    wake(lock);
    thread_.join();
    if (daemon_ == nullptr) {
      console::closeSocket(listening_);
      return;
    }
    lock.lock();
    changed_.wait_until(lock, Clock::now() + std::chrono::seconds(limits_.endSeconds),
                        [this] { return streams_ == 0; });
    lock.unlock();
    // It closes every connection, and the listening socket.
    library_->stopDaemon(daemon_);
  }

 private:
  // A stream of events to one browser.
  struct Stream {
    Server* server = nullptr;
    MHD_Connection* connection = nullptr;
    // What it is taking, and how much of it it took.
    std::shared_ptr<const std::string> taking;
    std::size_t taken = 0;
    std::uint64_t version = 0;
    std::uint64_t alive = 0;
    bool started = false;
    bool ended = false;
  };
  // A connection, from its start: cut when its request takes too long.
  struct Peer {
    Clock::time_point since;
    int socket = -1;
    bool asked = false;
  };

  // Resumes every stream waiting for something new; takes the lock and lets it go.
  void wake(std::unique_lock<std::mutex>& lock) {
    std::vector<MHD_Connection*> waiting;
    waiting.reserve(suspended_.size());
    for (Stream* stream : suspended_) {
      waiting.push_back(stream->connection);
    }
    suspended_.clear();
    lock.unlock();
    changed_.notify_all();
    // Outside the lock: the library takes locks of its own. A connection suspended cannot close,
    // so each is still there, and only the one who took it off the list resumes it.
    for (MHD_Connection* connection : waiting) {
      library_->resume(connection);
    }
  }

  // The server's own thread. Nothing is loaded until a browser comes: a battle that no one
  // watches never pays for the library. Then it serves until the battle is over.
  void run() {
    if (const int error = console::waitReadable(listening_); error != 0) {
      const std::lock_guard lock(mutex_);
      problem_ = std::string("cannot wait for browsers: ") + std::strerror(error);
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      if (closing_) {
        return;
      }
    }
    std::string problem;
    const Library* library = loadLibrary(problem);
    MHD_Daemon* daemon = nullptr;
    if (library != nullptr) {
      library_ = library;
      daemon = library->startDaemon(
          MHD_USE_AUTO_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr, &answer,
          this, MHD_OPTION_LISTEN_SOCKET, listening_, MHD_OPTION_CONNECTION_LIMIT,
          static_cast<unsigned>(limits_.connections), MHD_OPTION_CONNECTION_TIMEOUT,
          limits_.idleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.connectionMemory,
          MHD_OPTION_NOTIFY_CONNECTION, &noticed, this, MHD_OPTION_END);
      if (daemon == nullptr) {
        problem = "the HTTP library would not start";
      }
    }
    {
      const std::lock_guard lock(mutex_);
      if (daemon == nullptr) {
        problem_ = "cannot serve: " + problem;
        return;
      }
      daemon_ = daemon;
    }
    tend();
  }

  // Cuts connections whose request is not in after its time, and tells every stream to send a
  // sign of life now and then, until the server finishes.
  void tend() {
    std::unique_lock lock(mutex_);
    auto nextAlive = Clock::now() + std::chrono::seconds(limits_.aliveSeconds);
    while (!closing_) {
      auto until = nextAlive;
      for (const Peer* peer : peers_) {
        if (!peer->asked) {
          until = std::min(until, peer->since + std::chrono::seconds(limits_.requestSeconds));
        }
      }
      changed_.wait_until(lock, until);
      const auto now = Clock::now();
      for (Peer* peer : peers_) {
        if (!peer->asked && now >= peer->since + std::chrono::seconds(limits_.requestSeconds)) {
          // The library closes it on its next read; its socket is open until the library says
          // it closed (noticed), which takes this lock.
          console::cutConnection(peer->socket);
          peer->asked = true;
        }
      }
      if (now >= nextAlive && !closing_) {
        nextAlive = now + std::chrono::seconds(limits_.aliveSeconds);
        ++alive_;
        wake(lock);
        lock.lock();
      }
    }
  }

  static void noticed(void* self, MHD_Connection* connection, void** context,
                      MHD_ConnectionNotificationCode what) {
    auto& server = *static_cast<Server*>(self);
    if (what == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info =
          server.library_->connectionInfo(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      auto* peer = new Peer{Clock::now(), info != nullptr ? info->connect_fd : -1, false};
      *context = peer;
      const std::lock_guard lock(server.mutex_);
      server.peers_.push_back(peer);
      server.changed_.notify_all();
      return;
    }
    auto* peer = static_cast<Peer*>(*context);
    if (peer == nullptr) {
      return;
    }
    const std::lock_guard lock(server.mutex_);
    std::erase(server.peers_, peer);
    delete peer;
    *context = nullptr;
  }

  static MHD_Result answer(void* self, MHD_Connection* connection, const char* url,
                           const char* method, const char* /*version*/, const char* /*upload*/,
                           // NOLINTNEXTLINE(readability-non-const-parameter): the library's type
                           std::size_t* uploadSize, void** /*request*/) {
    auto& server = *static_cast<Server*>(self);
    server.asked(connection);
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
      return server.plain(connection, MHD_HTTP_METHOD_NOT_ALLOWED,
                          "This view only shows the battle: ask it with GET.\n");
    }
    const char* length =
        server.library_->lookup(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (*uploadSize != 0 || (length != nullptr && std::strcmp(length, "0") != 0) ||
        server.library_->lookup(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING) !=
            nullptr) {
      return server.plain(connection, MHD_HTTP_CONTENT_TOO_LARGE,
                          "A request to this view has no body.\n");
    }
    if (std::strcmp(url, "/") == 0) {
      return server.page(connection);
    }
    if (std::strcmp(url, "/events") == 0) {
      return server.stream(connection);
    }
    return server.plain(connection, MHD_HTTP_NOT_FOUND, "Nothing here: the battle is at /.\n");
  }

  // The connection's request is in: it is no longer cut for taking too long.
  void asked(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        library_->connectionInfo(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info == nullptr || info->socket_context == nullptr) {
      return;
    }
    const std::lock_guard lock(mutex_);
    static_cast<Peer*>(info->socket_context)->asked = true;
  }

  MHD_Result send(MHD_Connection* connection, unsigned status, MHD_Response* response,
                  const char* type) {
    if (response == nullptr) {
      return MHD_NO;
    }
    library_->addHeader(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    for (const auto& [name, value] : commonHeaders) {
      library_->addHeader(response, name, value);
    }
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED) {
      library_->addHeader(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    }
    if (status == MHD_HTTP_SERVICE_UNAVAILABLE) {
      library_->addHeader(response, MHD_HTTP_HEADER_RETRY_AFTER, "5");
    }
    const MHD_Result queued = library_->queue(connection, status, response);
    library_->destroy(response);
    return queued;
  }

  MHD_Result plain(MHD_Connection* connection, unsigned status, std::string_view text) {
    return send(
        connection, status,
        library_->fromBuffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_PERSISTENT),
        "text/plain; charset=utf-8");
  }

  MHD_Result page(MHD_Connection* connection) {
    std::shared_ptr<const std::string> page;
    {
      const std::lock_guard lock(mutex_);
      page = page_;
    }
    return send(
        connection, MHD_HTTP_OK,
        library_->fromBuffer(page->size(), const_cast<char*>(page->data()), MHD_RESPMEM_MUST_COPY),
        "text/html; charset=utf-8");
  }

  MHD_Result stream(MHD_Connection* connection) {
    bool full = false;
    {
      const std::lock_guard lock(mutex_);
      full = streams_ >= limits_.viewers;
      streams_ += full ? 0 : 1;
    }
    if (full) {
      std::string refusal = "Too many viewers: " + std::to_string(limits_.viewers) +
                            " are watching already. The page tries again by itself.\n";
      return send(connection, MHD_HTTP_SERVICE_UNAVAILABLE,
                  library_->fromBuffer(refusal.size(), refusal.data(), MHD_RESPMEM_MUST_COPY),
                  "text/plain; charset=utf-8");
    }
    auto* stream = new Stream{this, connection, nullptr, 0, 0, 0, false, false};
    MHD_Response* response = library_->fromCallback(MHD_SIZE_UNKNOWN, 4096, &read, stream, &forget);
    if (response == nullptr) {
      forget(stream);
      return MHD_NO;
    }
    return send(connection, MHD_HTTP_OK, response, "text/event-stream; charset=utf-8");
  }

  // The next bytes of a stream: the rest of what it is taking, else the newest page, else the
  // end, else a sign of life when one is due; else it waits, suspended, for any of them.
  static ssize_t read(void* cls, std::uint64_t /*at*/, char* into, std::size_t room) {
    auto& stream = *static_cast<Stream*>(cls);
    Server& server = *stream.server;
    const std::lock_guard lock(server.mutex_);
    if (!stream.taking || stream.taken == stream.taking->size()) {
      if (!stream.started) {
        // Browsers reconnect after 3 s when the stream drops.
        stream.taking = std::make_shared<const std::string>("retry: 3000\n" + *server.frame_);
        stream.version = server.version_;
        stream.alive = server.alive_;
        stream.started = true;
      } else if (stream.version != server.version_) {
        stream.taking = server.frame_;
        stream.version = server.version_;
      } else if (server.closing_) {
        if (stream.ended) {
          return MHD_CONTENT_READER_END_OF_STREAM;
        }
        stream.taking = server.end_;
        stream.ended = true;
      } else if (stream.alive != server.alive_) {
        static const auto alive = std::make_shared<const std::string>(eventMessage("alive", ""));
        stream.taking = alive;
        stream.alive = server.alive_;
      } else {
        server.library_->suspend(stream.connection);
        server.suspended_.push_back(&stream);
        return 0;
      }
      stream.taken = 0;
    }
    const std::size_t size = std::min(room, stream.taking->size() - stream.taken);
    std::copy_n(stream.taking->data() + stream.taken, size, into);
    stream.taken += size;
    return static_cast<ssize_t>(size);
  }

  static void forget(void* cls) {
    auto* stream = static_cast<Stream*>(cls);
    Server& server = *stream->server;
    {
      const std::lock_guard lock(server.mutex_);
      std::erase(server.suspended_, stream);
      --server.streams_;
    }
    server.changed_.notify_all();
    delete stream;
  }

  int listening_;
  ServerLimits limits_;
  // Set once the first browser comes, by the server's thread, before any callback.
  const Library* library_ = nullptr;
  MHD_Daemon* daemon_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The page, and its message on a stream, numbered by version_.
  std::shared_ptr<const std::string> page_;
  std::shared_ptr<const std::string> frame_;
  std::uint64_t version_ = 1;
  std::uint64_t alive_ = 0;
  std::shared_ptr<const std::string> end_;
  bool closing_ = false;
  std::vector<Stream*> suspended_;
  std::size_t streams_ = 0;
  std::vector<Peer*> peers_;
  // What went wrong in the server's thread, for the battle's to say.
  std::string problem_;
};

}  // namespace

std::string eventMessage(std::string_view event, std::string_view data) {
  std::string message = "event: ";
  message += event;
  message += '\n';
  // A line ends at CR, LF or CR LF, for the stream as for the page.
  std::size_t start = 0;
  while (true) {
    const std::size_t end = data.find_first_of("\r\n", start);
    message += "data: ";
    message += data.substr(start, end - start);
    message += '\n';
    if (end == std::string_view::npos) {
      break;
    }
    start = end + (data.substr(end, 2) == "\r\n" ? 2 : 1);
    if (start == data.size()) {
      break;
    }
  }
  message += '\n';
  return message;
}

std::unique_ptr<PageServer> PageServer::start(int listening, std::string page,
                                              const ServerLimits& limits) {
  return std::make_unique<Server>(listening, limits, std::move(page));
}

}  // namespace atb::outputs
