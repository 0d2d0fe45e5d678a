#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace atb::outputs {

// `text` as a QR code for a terminal, two rows of modules a line, black on white whatever the
// terminal's colours, with the quiet zone around it that a phone's camera needs. Made by
// libqrencode, loaded when first needed; empty, with `problem` set, when it cannot be.
[[nodiscard]] std::vector<std::string> qrLines(std::string_view text, std::string& problem);

// The same from a square of `width` modules, each dark when its lowest bit is set, row after
// row, as libqrencode gives them.
[[nodiscard]] std::vector<std::string> qrLines(const unsigned char* modules, int width);

}  // namespace atb::outputs
