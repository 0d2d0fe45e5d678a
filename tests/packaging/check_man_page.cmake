# Renders the manual page with man, as a reader would; any warning fails.
execute_process(
  COMMAND man --warnings -l "${MAN_PAGE}"
  OUTPUT_VARIABLE rendered
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${MAN_PAGE}: status ${status}\n${warnings}")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES)
  if(NOT rendered MATCHES "${section}")
    message(FATAL_ERROR "the manual page has no ${section} section")
  endif()
endforeach()
