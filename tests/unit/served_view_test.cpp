// The served view's parts that need no network: the address it is given, the stream's messages,
// the QR code drawn in a terminal, and the page it serves beside the page file's.
#include "outputs/served_view.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "outputs/battle_page.hpp"
#if ATB_HAVE_SERVER
#include "outputs/page_server.hpp"
#include "outputs/qr_text.hpp"
#endif

namespace {

using atb::console::ListenAddress;

TEST(ServedViewTest, ReadsAnAddressAndSaysWhatIsWrongWithIt) {
  // A build without the server refuses even a well-formed address and says why, so the tables
  // below do not apply to it.
  if (!atb::outputs::canServe()) {
    ListenAddress address;
    EXPECT_NE(atb::outputs::readServeAddress("8080", address).find("cannot serve"),
              std::string::npos);
    return;
  }
  const struct {
    std::string_view text;
    std::string_view host;
    std::uint16_t port;
  } good[] = {
      {"8080", "127.0.0.1", 8080},
      {"0", "127.0.0.1", 0},
      {"localhost:80", "127.0.0.1", 80},
      {"0.0.0.0:8080", "0.0.0.0", 8080},
      {"[::1]:9", "::1", 9},
      {"[::]:65535", "::", 65535},
      {"192.168.1.20:00080", "192.168.1.20", 80},
  };
  for (const auto& c : good) {
    ListenAddress address;
    EXPECT_EQ(atb::outputs::readServeAddress(c.text, address), "") << c.text;
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
  }
  // Each refused with the reason that fits it.
  const struct {
    std::string_view text;
    // Two kinds of refusal: the text does not split into an address and a port from 0 to 65535, or
    // it splits but the address part is no IP address. An IPv6 address without brackets, as in
    // ::1:8080, falls under the first.
    std::string_view reason;
  } bad[] = {
      {"", "is no [ADDRESS:]PORT"},         {":", "is no [ADDRESS:]PORT"},
      {"65536", "is no [ADDRESS:]PORT"},    {"123456", "is no [ADDRESS:]PORT"},
      {"-1", "is no [ADDRESS:]PORT"},       {"80x", "is no [ADDRESS:]PORT"},
      {"[::1]", "is no [ADDRESS:]PORT"},    {"::1:8080", "is no [ADDRESS:]PORT"},
      {"host:80", "is no IP address"},      {"1.2.3:80", "is no IP address"},
      {"300.1.1.1:80", "is no IP address"}, {"0.0.0.0 :80", "is no IP address"},
  };
  for (const auto& c : bad) {
    ListenAddress address;
    EXPECT_NE(atb::outputs::readServeAddress(c.text, address).find(c.reason), std::string::npos)
        << c.text;
  }
}

#if ATB_HAVE_SERVER

// A blank line ends a message in the stream, so an empty line inside the data has to go out as a
// bare "data: " or the message would be cut there. A line end that closes the data adds no further
// line, while empty data still gets one.
TEST(ServedViewTest, AMessageCarriesEachLineOfItsDataAsADataLine) {
  const struct {
    std::string_view data;
    std::string_view message;
  } cases[] = {
      {"a", "event: state\ndata: a\n\n"},
      {"", "event: state\ndata: \n\n"},
      {"a\nb\n", "event: state\ndata: a\ndata: b\n\n"},
      {"a\n\nb", "event: state\ndata: a\ndata: \ndata: b\n\n"},
      // A carriage return ends a line for a browser as a line feed does: never inside a line.
      {"a\r\nb", "event: state\ndata: a\ndata: b\n\n"},
      {"a\rb\r", "event: state\ndata: a\ndata: b\n\n"},
      {"a\r\rb", "event: state\ndata: a\ndata: \ndata: b\n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(atb::outputs::eventMessage("state", c.data), c.message);
  }
}

// The terminal's drawing of random codes read back, half a block at a time, gives the modules
// back, with a quiet zone of four all round.
TEST(ServedViewTest, TheQrCodeDrawnInATerminalReadsBackAsItsModules) {
  // A fixed seed: the generator's sequence is set by the C++ standard, so a failure can be
  // repeated.
  std::mt19937 random(7);
  for (const int width : {1, 2, 21, 25}) {
    std::vector<unsigned char> modules(static_cast<std::size_t>(width * width));
    for (unsigned char& module : modules) {
      // Keeps two random bits, though only the lowest one means dark. The other is noise that the
      // drawing has to ignore.
      module = static_cast<unsigned char>(random() & 3U);
    }
    const std::vector<std::string> lines = atb::outputs::qrLines(modules.data(), width);
    const int side = width + 8;
    // Each line of text covers two rows, rounded up: width 21 gives a side of 29 and 15 lines. The
    // lower half of that last line lies outside the code and must be light.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>((side + 1) / 2)) << width;
    for (std::size_t line = 0; line < lines.size(); ++line) {
      std::string_view text = lines[line];
      ASSERT_TRUE(text.starts_with("\x1b[30;47m") && text.ends_with("\x1b[0m"));
      // Strips the 8 bytes that set black on white and the 4 that reset the colours, leaving one
      // character for each column.
      text = text.substr(8, text.size() - 12);
      for (int column = 0; column < side; ++column) {
        bool top = false;
        bool bottom = false;
        if (text.starts_with(" ")) {
          text.remove_prefix(1);
        } else {
          const std::string_view block = text.substr(0, 3);
          top = block == "\u2580" || block == "\u2588";
          bottom = block == "\u2584" || block == "\u2588";
          // Also stops the test when the line has run out, before remove_prefix would go past its
          // end.
          ASSERT_TRUE(top || bottom) << width;
          // Each block character takes three bytes in UTF-8, a space only one.
          text.remove_prefix(3);
        }
        const auto dark = [&](int row) {
          const int r = row - 4;
          const int c = column - 4;
          return r >= 0 && r < width && c >= 0 && c < width &&
                 (modules[(static_cast<std::size_t>(r) * static_cast<std::size_t>(width)) +
                          static_cast<std::size_t>(c)] &
                  1U) != 0;
        };
        EXPECT_EQ(top, dark(static_cast<int>(line) * 2)) << width << " " << line << " " << column;
        EXPECT_EQ(bottom, dark(static_cast<int>(line) * 2 + 1)) << width << " " << line;
      }
      EXPECT_TRUE(text.empty());
    }
  }
}

#endif

// The page served and the page file are one page: they differ only in how they keep current.
TEST(ServedViewTest, TheServedPageIsThePageFileKeptLiveByItsStream) {
  // Overrides show with an empty body, as the test needs only the text that page returns.
  class Page final : public atb::outputs::BattlePage {
    void show() override {}
  } page;
  const std::string file = page.page(atb::outputs::Refresh::reload);
  const std::string served = page.page(atb::outputs::Refresh::stream);
  EXPECT_NE(file.find("<meta http-equiv=\"refresh\" content=\"1\">"), std::string::npos);
  // The served page does hold a refresh tag, inside noscript, as checked below. This search passes
  // only while that tag differs from the page file's in what follows http-equiv, so giving both
  // the same content would break it.
  EXPECT_EQ(served.find("<meta http-equiv=\"refresh\" content=\"1\">"), std::string::npos);
  for (const std::string_view part :
       {"<noscript><meta http-equiv=\"refresh\"", "new EventSource(\"events\")",
        "<p id=\"link\" role=\"status\">", "aria-live=\"polite\""}) {
    EXPECT_EQ(file.find(part), std::string::npos) << part;
    EXPECT_NE(served.find(part), std::string::npos) << part;
  }
  // From the header on, the two must match byte for byte, so whatever serves only one of them has
  // to stand before that tag. If the tag were missing, substr would throw and the test would fail.
  EXPECT_EQ(file.substr(file.find("<header>")), served.substr(served.find("<header>")));
}

}  // namespace
