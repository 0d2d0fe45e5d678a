#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace atb::outputs {

// What a served view's server allows, whatever its clients do.
struct ServerLimits {
  // Streams open at once; a browser past them is told so (503) and tries again.
  std::size_t viewers = 256;
  // Connections at once, streams included: the rest are closed unanswered.
  std::size_t connections = 288;
  // The memory of one connection, its request's headers included, in bytes.
  std::size_t connectionMemory = std::size_t{32} * 1024;
  // Seconds a connection may go without sending or taking a byte, and seconds a request may
  // take from the connection's start to its last header.
  unsigned idleSeconds = 10;
  unsigned requestSeconds = 10;
  // Seconds between signs of life on a stream that has nothing new.
  unsigned aliveSeconds = 15;
  // Seconds the end waits for streams to take the last state before their sockets are closed.
  unsigned endSeconds = 2;
};

// Serves one page over HTTP with GNU libmicrohttpd, loaded when it is first needed: the page at
// "/", and at "/events" a stream of Server-Sent Events that brings each new page (event "state",
// the page as its data) and, when the battle is over, its end (event "end"). Read-only: it
// answers GET and HEAD of those two from memory, and refuses everything else.
//
// The server has threads of its own; the battle only hands it pages. A client that reads
// slowly, or not at all, gets the newest page when it next takes one and misses those between:
// the memory a client holds is at most one page.
class PageServer {
 public:
  // Serves `page` at the socket `listening`, already bound and listening, which it takes. The
  // library is loaded when the first browser comes; if it cannot be, `problem` says so.
  [[nodiscard]] static std::unique_ptr<PageServer> start(int listening, std::string page,
                                                         const ServerLimits& limits);
  virtual ~PageServer() = default;

  // The page from now on, for every stream and every request.
  virtual void publish(std::string page) = 0;
  // What went wrong serving since it was last asked (the library could not be loaded, say), for
  // the battle's thread to say; empty when nothing did.
  [[nodiscard]] virtual std::string problem() = 0;
  // The battle is over: each stream takes the last page and the end, `reason`, within the
  // limit's end seconds; then every socket is closed. Nothing is served after it.
  virtual void finish(std::string_view reason) = 0;
};

// The Server-Sent Events message of type `event` that carries `data`, each of its lines a data
// line.
[[nodiscard]] std::string eventMessage(std::string_view event, std::string_view data);

}  // namespace atb::outputs
