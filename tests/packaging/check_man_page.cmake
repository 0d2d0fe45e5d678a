# Renders the manual page with man, as a reader would; any warning fails. The locale is fixed so
# that a machine without the user's locale does not warn about it.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "${MAN_PAGE}"
  OUTPUT_VARIABLE rendered
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${MAN_PAGE}: status ${status}\n${warnings}")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES AUTHORS COPYRIGHT "SEE ALSO")
  if(NOT rendered MATCHES "${section}")
    message(FATAL_ERROR "the manual page has no ${section} section")
  endif()
endforeach()
