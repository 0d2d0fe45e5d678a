# Packs the build with `cpack -G DEB` and checks the package's files and fields.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}"
  OUTPUT_VARIABLE log
  ERROR_VARIABLE log
  RESULT_VARIABLE status)
file(GLOB packages "${WORK_DIR}/*.deb")
list(LENGTH packages count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack -G DEB failed (${status}):\n${log}")
endif()

execute_process(COMMAND dpkg-deb --contents ${packages} OUTPUT_VARIABLE contents)
foreach(file ./usr/bin/atb-tracker ./usr/share/man/man1/atb-tracker.1)
  if(NOT contents MATCHES " ${file}\n")
    message(FATAL_ERROR "the package lacks ${file}:\n${contents}")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb --field ${packages} OUTPUT_VARIABLE fields)
foreach(field "Package: atb-tracker" "Version: ${VERSION}" "Depends: .*libc6" "Section: games"
              "Description: keep the turn order")
  if(NOT fields MATCHES "${field}")
    message(FATAL_ERROR "the package's fields lack \"${field}\":\n${fields}")
  endif()
endforeach()
