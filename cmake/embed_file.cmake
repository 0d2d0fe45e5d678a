# Writes the bytes of SOURCE into OUTPUT, a C++ header, as `inline constexpr std::string_view
# NAME` in namespace NAMESPACE, byte for byte: a file the program carries built in.
#
# The bytes are an array of character literals, one escape each, not a string literal: a raw
# string could meet its own delimiter in the file, and compilers limit a string literal's length
# (MSVC to 16 KiB a piece); an array has neither limit and no terminating NUL to leave out.
foreach(required SOURCE OUTPUT NAME NAMESPACE)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "embed_file.cmake needs -D${required}=...")
  endif()
endforeach()

file(READ "${SOURCE}" bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
# A checkout that turned line ends into CR LF would change the bytes built in, silently.
string(REGEX MATCH "^(..)*0d" carriageReturn "${bytes}")
if(carriageReturn)
  message(FATAL_ERROR "${SOURCE} holds a carriage return: check it out with LF line ends")
endif()

# Sixteen bytes a line, each as '\xNN'.
string(REPEAT "[0-9a-f][0-9a-f]" 16 line)
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
string(REGEX REPLACE "\n$" "" bytes "${bytes}")
string(REGEX REPLACE "\n'" "\n    '" bytes "${bytes}")

cmake_path(GET SOURCE FILENAME from)
if(size EQUAL 0)
  set(definition "inline constexpr std::string_view ${NAME}{};")
else()
  set(definition "inline constexpr std::array<char, ${size}> ${NAME}Bytes{
    ${bytes}};
inline constexpr std::string_view ${NAME}(${NAME}Bytes.data(), ${NAME}Bytes.size());")
endif()
set(text "// Made from ${from} by cmake/embed_file.cmake at build time: edit ${from}.
#pragma once

#include <array>
#include <string_view>

namespace ${NAMESPACE} {

${definition}

}  // namespace ${NAMESPACE}
")
file(WRITE "${OUTPUT}" "${text}")
