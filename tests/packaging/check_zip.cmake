# Packs the Windows build as its ZIP and checks what is inside: the program, which runs, and the
# documents beside it, among them the manual page rendered as plain text.
foreach(required BUILD_DIR WORK_DIR CPACK VERSION)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_zip.cmake needs -D${required}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
  COMMAND "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}"
  OUTPUT_QUIET
  RESULT_VARIABLE status)
set(top atb-tracker-${VERSION}-windows-x86_64)
set(zip "${WORK_DIR}/${top}.zip")
if(NOT status EQUAL 0 OR NOT EXISTS "${zip}")
  message(FATAL_ERROR "cpack made no ${top}.zip: ${status}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${zip}" OUTPUT_VARIABLE listing)
string(REPLACE "\n" ";" listing "${listing}")
list(REMOVE_ITEM listing "")
list(SORT listing)
set(expected ${top}/CHANGELOG.md ${top}/LICENSE ${top}/README.md ${top}/atb-tracker.exe
  ${top}/events.schema.json ${top}/manual.txt ${top}/windows.txt)
if(NOT listing STREQUAL expected)
  message(FATAL_ERROR "the ZIP holds:\n  ${listing}\nexpected:\n  ${expected}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${zip}" WORKING_DIRECTORY "${WORK_DIR}")
execute_process(
  COMMAND ${EMULATOR} "${WORK_DIR}/${top}/atb-tracker.exe" --version
  OUTPUT_VARIABLE version)
if(NOT version MATCHES "^atb-tracker ${VERSION}\nCopyright \\(C\\) [0-9]+ The atb-tracker authors\\.\n")
  message(FATAL_ERROR "the packed program says: ${version}")
endif()

# The manual as text: the whole page of this version, its sections as headings of their own,
# with no bold or underline left as overstrikes or terminal escapes, which Notepad would show
# as stray characters.
file(READ "${WORK_DIR}/${top}/manual.txt" manual)
foreach(heading NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO")
  if(NOT manual MATCHES "\n${heading}\n")
    message(FATAL_ERROR "manual.txt has no ${heading} section")
  endif()
endforeach()
if(NOT manual MATCHES "\natb-tracker ${VERSION} ")
  message(FATAL_ERROR "manual.txt is not the manual of ${VERSION}")
endif()
string(ASCII 8 backspace)
string(ASCII 27 escape)
if(manual MATCHES "[${backspace}${escape}]")
  message(FATAL_ERROR "manual.txt holds overstrikes or terminal escapes")
endif()
