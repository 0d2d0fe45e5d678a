#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>

#include "console/output.hpp"

namespace atb::cli {

// The process's standard input, output and error as streams over their file descriptors, made
// once. Standard input is read in blocks; output and error are written exactly when the
// dialogue and the diagnostics hand text over, so they need no flushing of their own.
struct StandardStreams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};
[[nodiscard]] StandardStreams standardStreams();

// Standard input and standard output are the same regular file: a battle would read its own
// questions back as answers and grow the file without end.
[[nodiscard]] bool inputIsOutput();

// Standard output and standard error go to the same file or pipe: one log holds both,
// and a line on either shows in the order it was written only if the other is flushed first.
[[nodiscard]] bool errorIsOutput();

// When standard error is a terminal, how many characters its lines hold, asked anew at each
// call since its window may be resized (0 when it does not say); empty anywhere else.
[[nodiscard]] std::function<std::size_t()> errorWidth();

// Every line when standard output is a terminal; before waiting, anywhere else.
[[nodiscard]] console::Flushing standardFlushing();

}  // namespace atb::cli
