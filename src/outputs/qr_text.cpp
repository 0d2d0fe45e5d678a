/*
 * Draws a QR code as terminal text, either from a string or from a finished square of modules. The
 * string overload looks up libqrencode's functions at run time, encodes the text, hands the
 * resulting modules to the other overload and frees them. The looked-up functions stay in statics,
 * so a later call goes straight to encoding.
 */
#include "outputs/qr_text.hpp"

#include <qrencode.h>

#include "console/shared_library.hpp"

namespace atb::outputs {

namespace {

using Encode = decltype(&QRcode_encodeString);
using Free = decltype(&QRcode_free);

// Four modules of white all round, as the standard asks.
constexpr int quiet = 4;

}  // namespace

std::vector<std::string> qrLines(const unsigned char* modules, int width) {
  // Any position outside the square counts as light, so the loops below can run through the quiet
  // zone and past the last row without reading beyond the array.
  const auto dark = [modules, width](int row, int column) {
    return row >= 0 && row < width && column >= 0 && column < width &&
           (modules[row * width + column] & 1U) != 0;
  };
  std::vector<std::string> lines;
  // With 21 modules, rows run from -4 to 24 in steps of 2, giving 15 lines of 29 characters.
  for (int row = -quiet; row < width + quiet; row += 2) {
    // Black on white, then back to the terminal's own colours.
    std::string line = "\x1b[30;47m";
    for (int column = -quiet; column < width + quiet; ++column) {
      const bool top = dark(row, column);
      const bool bottom = dark(row + 1, column);
      line += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
    }
    line += "\x1b[0m";
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> qrLines(std::string_view text, std::string& problem) {
  static Encode encode = nullptr;
  static Free free = nullptr;
  if (encode == nullptr) {
    void* library = console::openLibrary("libqrencode.so.4", problem);
    if (library == nullptr) {
      return {};
    }
    encode = reinterpret_cast<Encode>(console::symbolIn(library, "QRcode_encodeString"));
    free = reinterpret_cast<Free>(console::symbolIn(library, "QRcode_free"));
    if (encode == nullptr || free == nullptr) {
      // Only `encode` is tested on entry, so it is cleared to make the next call try again.
      encode = nullptr;
      problem = "libqrencode.so.4 lacks a function this program calls";
      return {};
    }
  }
  const std::string terminated(text);
  // The lowest correction level makes the smallest code, and a screen is read cleanly.
  QRcode* code = encode(terminated.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
  if (code == nullptr) {
    problem = "libqrencode could not encode the address";
    return {};
  }
  std::vector<std::string> lines = qrLines(code->data, code->width);
  free(code);
  return lines;
}

}  // namespace atb::outputs
