#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/network.hpp"
#include "outputs/followers.hpp"

namespace atb::outputs {

// Whether this build can serve a view: it has the HTTP library's header, and a system whose
// sockets console/network makes.
[[nodiscard]] bool canServe();

// The address of "[ADDRESS:]PORT": an IPv4 address, an IPv6 one in brackets, or localhost, then
// a port from 0 (any free one) to 65535; loopback when no address is given. Empty when it fits;
// else what is wrong with it, or that this build cannot serve.
[[nodiscard]] std::string readServeAddress(std::string_view text, console::ListenAddress& address);

// The page of the battle view (the same as the file one's) served over HTTP at `address` as the
// battle goes, live in every browser that opens it (see PageServer). Each line of `say` tells
// where to open it: every address another machine can reach it at, and, on a terminal of
// `columns` (0: none), a QR code of the first when it fits. Null with `problem` set when it cannot
// serve there (the port is taken, the address is no address of this machine, the HTTP library is
// missing).
[[nodiscard]] std::unique_ptr<Follower> openServedView(
    const console::ListenAddress& address, const std::function<void(std::string_view)>& say,
    std::size_t columns, std::string& problem);

}  // namespace atb::outputs
