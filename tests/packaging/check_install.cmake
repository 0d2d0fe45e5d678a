# Installs the build into a fresh prefix and checks what lands there.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix"
  OUTPUT_QUIET
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(file bin/atb-tracker share/man/man1/atb-tracker.1.gz share/doc/atb-tracker/copyright
             share/doc/atb-tracker/changelog.gz share/doc/atb-tracker/events.schema.json)
  if(NOT EXISTS "${WORK_DIR}/prefix/${file}")
    message(FATAL_ERROR "${file} was not installed")
  endif()
endforeach()
execute_process(
  COMMAND "${WORK_DIR}/prefix/bin/atb-tracker" --version
  OUTPUT_VARIABLE version)
if(NOT version MATCHES "^atb-tracker ${VERSION}\nCopyright \\(C\\) [0-9]+ The atb-tracker authors\\.\n")
  message(FATAL_ERROR "the installed program says: ${version}")
endif()
