# Packs the build with `cpack -G DEB` twice, and checks that the two packages are the same bytes
# (reproducible, with SOURCE_DATE_EPOCH from the commit), that the package holds its files and
# fields, and that lintian reports no error and no warning on it.
foreach(required BUILD_DIR WORK_DIR CPACK VERSION SOURCE_DIR LINTIAN)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_deb.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is not installed (Debian: apt-get install lintian)")
endif()

# The commit's date, as a packager would take it; a fixed date outside a git checkout.
set(epoch 1700000000)
execute_process(
  COMMAND git -C "${SOURCE_DIR}" log -1 --format=%ct
  OUTPUT_VARIABLE commit_epoch
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET
  RESULT_VARIABLE git_status)
if(git_status EQUAL 0 AND commit_epoch MATCHES "^[0-9]+$")
  set(epoch ${commit_epoch})
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
set(packages "")
foreach(run first second)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=${epoch}
      "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/${run}"
    OUTPUT_VARIABLE log
    ERROR_VARIABLE log
    RESULT_VARIABLE status)
  file(GLOB package "${WORK_DIR}/${run}/*.deb")
  list(LENGTH package count)
  if(NOT status EQUAL 0 OR NOT count EQUAL 1)
    message(FATAL_ERROR "cpack -G DEB failed (${status}):\n${log}")
  endif()
  list(APPEND packages "${package}")
endforeach()
list(GET packages 0 package)
list(GET packages 1 again)
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${package}" "${again}"
  RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "two packages of the same build differ: ${package} ${again}")
endif()

execute_process(COMMAND dpkg-deb --contents "${package}" OUTPUT_VARIABLE contents)
foreach(file ./usr/bin/atb-tracker ./usr/share/man/man1/atb-tracker.1.gz
             ./usr/share/doc/atb-tracker/copyright ./usr/share/doc/atb-tracker/changelog.gz)
  if(NOT contents MATCHES " ${file}\n")
    message(FATAL_ERROR "the package lacks ${file}:\n${contents}")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb --field "${package}" OUTPUT_VARIABLE fields)
foreach(field "Package: atb-tracker" "Version: ${VERSION}" "Depends: .*libc6" "Section: utils"
              "Description: keep the turn order")
  if(NOT fields MATCHES "${field}")
    message(FATAL_ERROR "the package's fields lack \"${field}\":\n${fields}")
  endif()
endforeach()

execute_process(
  COMMAND "${LINTIAN}" --fail-on error,warning "${package}"
  OUTPUT_VARIABLE tags
  ERROR_VARIABLE lintian_log
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lintian found errors or warnings (${status}):\n${tags}${lintian_log}")
endif()
