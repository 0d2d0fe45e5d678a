#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace atb::testing {

// The lines of `text`, without their line ends: the events of a file, or a journal's words.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Whether a file of events can be checked against the schema here: not in a Windows build,
// whose tests run under wine and cannot start the validator.
#if defined(ATB_PYTHON3)
inline constexpr bool eventsCheckable = true;
#else
inline constexpr bool eventsCheckable = false;
#endif

// What the validator (tests/support/validate_events.py, with python3-jsonschema) finds wrong with
// the file of events at `path` against doc/events.schema.json: each line that fails, with its
// number and the reason, and its exit status; empty when every line is one the schema takes.
inline std::string eventsSchemaFaults([[maybe_unused]] const std::string& path) {
#if defined(ATB_PYTHON3)
  const std::string command = std::string("'") + ATB_PYTHON3 + "' '" + ATB_EVENTS_VALIDATOR +
                              "' '" + ATB_EVENTS_SCHEMA + "' '" + path + "' 2>&1";
  FILE* const validator = popen(command.c_str(), "r");
  if (validator == nullptr) {
    return "the validator could not be started: " + command;
  }
  std::string said;
  char bytes[4096];
  for (std::size_t got = 0; (got = std::fread(bytes, 1, sizeof bytes, validator)) > 0;) {
    said.append(bytes, got);
  }
  const int status = pclose(validator);
  return status == 0 && said.empty()
             ? std::string()
             : said + "(the validator's status: " + std::to_string(status) + ")";
#else
  return "";
#endif
}

}  // namespace atb::testing
