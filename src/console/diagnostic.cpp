#include "console/diagnostic.hpp"

#include <ostream>

namespace atb::console {

void writeDiagnostic(std::ostream& err, std::string_view message) {
  err << "atb-tracker: " << message << '\n';
  err.flush();
}

}  // namespace atb::console
