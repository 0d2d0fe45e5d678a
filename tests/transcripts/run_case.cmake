# Runs one transcript case: feeds CASE_DIR/in to TRACKER, with the arguments listed one a line
# in CASE_DIR/args when it exists, then compares standard output with CASE_DIR/out byte for
# byte, the exit status with CASE_DIR/status (0 when absent) and, when CASE_DIR/err exists,
# standard error with it. The tracker runs in CASE_DIR, so an argument can name the case's files.
# EMULATOR, when given, runs it (wine, for a Windows build).
foreach(required TRACKER CASE_DIR WORK_DIR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "run_case.cmake needs -D${required}=...")
  endif()
endforeach()

file(MAKE_DIRECTORY "${WORK_DIR}")
set(arguments "")
if(EXISTS "${CASE_DIR}/args")
  file(STRINGS "${CASE_DIR}/args" arguments)
endif()
execute_process(
  COMMAND ${EMULATOR} "${TRACKER}" ${arguments}
  INPUT_FILE "${CASE_DIR}/in"
  OUTPUT_FILE "${WORK_DIR}/out"
  ERROR_FILE "${WORK_DIR}/err"
  RESULT_VARIABLE status
  WORKING_DIRECTORY "${CASE_DIR}"
  TIMEOUT 60)

set(failures "")

set(expected_status 0)
if(EXISTS "${CASE_DIR}/status")
  file(STRINGS "${CASE_DIR}/status" expected_status LIMIT_COUNT 1)
endif()
if(NOT "${status}" STREQUAL "${expected_status}")
  list(APPEND failures "exit status ${status}, expected ${expected_status}")
endif()

foreach(stream out err)
  if(stream STREQUAL "out" OR EXISTS "${CASE_DIR}/${stream}")
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E compare_files "${CASE_DIR}/${stream}" "${WORK_DIR}/${stream}"
      RESULT_VARIABLE differs)
    if(differs)
      execute_process(COMMAND diff -u "${CASE_DIR}/${stream}" "${WORK_DIR}/${stream}")
      list(APPEND failures "${stream} differs from ${CASE_DIR}/${stream}")
    endif()
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " report)
  message(FATAL_ERROR "transcript failed:\n  ${report}")
endif()
