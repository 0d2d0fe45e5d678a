#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace atb::console {

// What every diagnostic line begins with.
inline constexpr std::string_view diagnosticPrefix = "atb-tracker: ";

// The one way a diagnostic reaches the user: "atb-tracker: " + message + line end, on the
// error stream in a single write, flushed at once so it shows beside the dialogue it is about.
// A failure shows in the stream's state.
void writeDiagnostic(std::ostream& err, std::string_view message);

// The same line, appended to `text`, for lines that are written later in one piece.
void appendDiagnostic(std::string& text, std::string_view message);

}  // namespace atb::console
