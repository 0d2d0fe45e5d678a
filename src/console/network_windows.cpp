#include <cerrno>

#include "console/network.hpp"

// This build serves no view: every call says so, and the option refuses before any is made.
namespace atb::console {

bool isIpAddress(const std::string& /*host*/) { return false; }
bool isLoopback(const std::string& /*host*/) { return false; }
bool isAnyAddress(const std::string& /*host*/) { return false; }
int listenAt(const ListenAddress& /*address*/, int& /*listening*/, std::uint16_t& /*port*/) {
  return ENOSYS;
}
std::vector<std::string> reachableAddresses(bool /*withIpv6*/) { return {}; }
void cutConnection(int /*socket*/) {}
int waitReadable(int /*descriptor*/) { return ENOSYS; }
void closeSocket(int /*socket*/) {}

}  // namespace atb::console
