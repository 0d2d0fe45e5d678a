#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace atb::console {

// The sockets of a served view: network_posix.cpp makes them on POSIX systems;
// network_windows.cpp says ENOSYS for each, as that build serves nothing. Each returns the errno,
// 0 when all went well.

// An address to listen on: IPv4 in dots, or IPv6 (without brackets).
struct ListenAddress {
  std::string host;
  std::uint16_t port = 0;
};

// Whether `host` is an IP address the system can listen on, IPv4 or IPv6; and whether it is
// one of the machine's loopback addresses (127.0.0.0/8, ::1) only.
[[nodiscard]] bool isIpAddress(const std::string& host);
[[nodiscard]] bool isLoopback(const std::string& host);
// Whether `host` is the address of every interface (0.0.0.0, ::).
[[nodiscard]] bool isAnyAddress(const std::string& host);

// A socket listening at `address`, not inherited by programs the tracker starts; `port` is the
// one it got (the system picks one for port 0). EADDRINUSE when another program holds the port,
// EADDRNOTAVAIL when no interface of the machine has the address.
[[nodiscard]] int listenAt(const ListenAddress& address, int& listening, std::uint16_t& port);
// The machine's addresses that another machine may reach: every up interface's IPv4 address but
// loopback's, and with `withIpv6` its global IPv6 ones too.
[[nodiscard]] std::vector<std::string> reachableAddresses(bool withIpv6);
// Ends a connection's both directions: its owner sees the end at its next read.
void cutConnection(int socket);
// Waits until `descriptor` can be read, or has hung up: a connection waits to be accepted on a
// listening socket, or it was shut down (cutConnection). 0, or the errno.
[[nodiscard]] int waitReadable(int descriptor);
void closeSocket(int socket);

}  // namespace atb::console
