/*
 * Opens listening TCP sockets on literal IP addresses, classifies such addresses and lists those
 * of the machine's interfaces. The address tests and listenAt share one parser, which looks up no
 * host names, so they agree on what counts as an address. A socket from listenAt can be waited on
 * with waitReadable and is given back through closeSocket. No state is kept here between calls.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "console/network.hpp"

namespace atb::console {

namespace {

// Tries IPv4 first, then IPv6. `size` becomes the length of the matching structure, which bind
// needs, and is left alone on failure. Clearing the storage leaves the port at 0 until listenAt
// fills it in.
bool parse(const std::string& host, sockaddr_storage& address, socklen_t& size) {
  address = {};
  auto* four = reinterpret_cast<sockaddr_in*>(&address);
  if (inet_pton(AF_INET, host.c_str(), &four->sin_addr) == 1) {
    four->sin_family = AF_INET;
    size = sizeof(sockaddr_in);
    return true;
  }
  auto* six = reinterpret_cast<sockaddr_in6*>(&address);
  if (inet_pton(AF_INET6, host.c_str(), &six->sin6_addr) == 1) {
    six->sin6_family = AF_INET6;
    size = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

}  // namespace

bool isIpAddress(const std::string& host) {
  sockaddr_storage address{};
  socklen_t size = 0;
  return parse(host, address, size);
}

bool isLoopback(const std::string& host) {
  sockaddr_storage address{};
  socklen_t size = 0;
  if (!parse(host, address, size)) {
    return false;
  }
  if (address.ss_family == AF_INET) {
    const auto* four = reinterpret_cast<const sockaddr_in*>(&address);
    return (ntohl(four->sin_addr.s_addr) >> 24U) == 127U;
  }
  const auto* six = reinterpret_cast<const sockaddr_in6*>(&address);
  return IN6_IS_ADDR_LOOPBACK(&six->sin6_addr);
}

bool isAnyAddress(const std::string& host) {
  sockaddr_storage address{};
  socklen_t size = 0;
  if (!parse(host, address, size)) {
    return false;
  }
  if (address.ss_family == AF_INET) {
    return reinterpret_cast<const sockaddr_in*>(&address)->sin_addr.s_addr == htonl(INADDR_ANY);
  }
  return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr);
}

// `listening` and `port` are written on success alone, and the caller then owns the socket.
int listenAt(const ListenAddress& address, int& listening, std::uint16_t& port) {
  sockaddr_storage found{};
  socklen_t size = 0;
  if (!parse(address.host, found, size)) {
    return EINVAL;
  }
  if (found.ss_family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&found)->sin_port = htons(address.port);
  } else {
    reinterpret_cast<sockaddr_in6*>(&found)->sin6_port = htons(address.port);
  }
  // The flag is set as the socket is made, so a program started by another thread cannot inherit
  // it in between.
  const int made = socket(found.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (made < 0) {
    return errno;
  }
  // A tracker started again at once takes its port back from the last one's closing sockets.
  const int yes = 1;
  int error = 0;
  // The chain stops at the first failure, and its order matters: address reuse must be set before
  // bind, and getsockname can tell the port the system picked only after it.
  if (setsockopt(made, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
      bind(made, reinterpret_cast<const sockaddr*>(&found), size) != 0 || listen(made, 64) != 0 ||
      getsockname(made, reinterpret_cast<sockaddr*>(&found), &size) != 0) {
    // Saved before close, which may change errno.
    error = errno;
    close(made);
    return error;
  }
  port =
      ntohs(found.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in*>(&found)->sin_port
                                       : reinterpret_cast<const sockaddr_in6*>(&found)->sin6_port);
  listening = made;
  return 0;
}

std::vector<std::string> reachableAddresses(bool withIpv6) {
  std::vector<std::string> found;
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) {
    return found;
  }
  for (const ifaddrs* each = all; each != nullptr; each = each->ifa_next) {
    // An interface can be listed without an address, so the pointer is tested before the family is
    // read through it.
    if (each->ifa_addr == nullptr || (each->ifa_flags & IFF_UP) == 0U ||
        (each->ifa_flags & IFF_LOOPBACK) != 0U) {
      continue;
    }
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (each->ifa_addr->sa_family == AF_INET) {
      const auto* four = reinterpret_cast<const sockaddr_in*>(each->ifa_addr);
      inet_ntop(AF_INET, &four->sin_addr, text.data(), text.size());
    } else if (withIpv6 && each->ifa_addr->sa_family == AF_INET6) {
      const auto* six = reinterpret_cast<const sockaddr_in6*>(each->ifa_addr);
      // A link-local address needs its interface named, which a phone's browser cannot do.
      if (IN6_IS_ADDR_LINKLOCAL(&six->sin6_addr)) {
        continue;
      }
      inet_ntop(AF_INET6, &six->sin6_addr, text.data(), text.size());
    } else {
      continue;
    }
    found.emplace_back(text.data());
  }
  freeifaddrs(all);
  return found;
}

// The descriptor stays open after this; closeSocket still has to release it.
void cutConnection(int socket) { shutdown(socket, SHUT_RDWR); }

// Waits without a time limit, and starts again when a signal interrupts. poll reports a hang-up or
// an error unasked, so 0 says the wait ended, not that there are bytes to read.
int waitReadable(int descriptor) {
  pollfd one{descriptor, POLLIN, 0};
  int ready = 0;
  while ((ready = poll(&one, 1, -1)) < 0 && errno == EINTR) {
  }
  return ready < 0 ? errno : 0;
}

void closeSocket(int socket) { close(socket); }

}  // namespace atb::console
