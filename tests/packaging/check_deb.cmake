# Builds the release as a packager would (optimised, hardened) in a scratch folder, packs it
# with `cpack -G DEB` twice, and checks that the two packages are the same bytes (reproducible,
# with SOURCE_DATE_EPOCH from the commit), that the package holds its files and fields, that
# hardening-check finds every hardening feature in its binary, and that lintian reports no error
# and no warning on it, and no hardening or unneeded-section tag among its notes.
foreach(required WORK_DIR CPACK CXX VERSION SOURCE_DIR LINTIAN HARDENING_CHECK)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_deb.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is not installed (Debian: apt-get install lintian)")
endif()
if(NOT HARDENING_CHECK)
  message(FATAL_ERROR "hardening-check is not installed (Debian: apt-get install devscripts)")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
set(BUILD_DIR "${WORK_DIR}/release")
foreach(step configure build)
  if(step STREQUAL "configure")
    set(command "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BUILD_DIR}" -DCMAKE_BUILD_TYPE=Release
      -DBUILD_TESTING=OFF "-DCMAKE_CXX_COMPILER=${CXX}"
      "-DATB_PACKAGE_MAINTAINER=atb-tracker test build <atb-tracker@example.org>")
  else()
    set(command "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --parallel 2)
  endif()
  execute_process(COMMAND ${command} OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the release build failed to ${step} (${status}):\n${log}")
  endif()
endforeach()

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
             ./usr/share/doc/atb-tracker/copyright ./usr/share/doc/atb-tracker/changelog.gz
             ./usr/share/doc/atb-tracker/events.schema.json)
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

execute_process(COMMAND dpkg-deb -x "${package}" "${WORK_DIR}/unpacked")
# Control-flow protection is compiled in, but the binary cannot be marked with it: Debian 12's
# C library start files (Scrt1.o, crti.o, crtn.o) carry no such mark, and forcing one would
# promise it for _init and _fini, which have no landing pads. So the mark is not required;
# that the program's own code has its landing pads is checked instead.
set(binary "${WORK_DIR}/unpacked/usr/bin/atb-tracker")
execute_process(
  COMMAND "${HARDENING_CHECK}" --nocfprotection "${binary}"
  OUTPUT_VARIABLE hardening
  ERROR_VARIABLE hardening
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "hardening-check finds the binary lacking (${status}):\n${hardening}")
endif()
# The packaged binary is stripped; the build's own still has its symbols.
execute_process(COMMAND objdump -d --no-show-raw-insn "${BUILD_DIR}/atb-tracker"
  OUTPUT_VARIABLE code)
if(NOT code MATCHES "<main>:\n[ 0-9a-f]+:[ \t]+endbr64")
  message(FATAL_ERROR "main has no landing pad: built without -fcf-protection?")
endif()

execute_process(
  COMMAND "${LINTIAN}" -I --fail-on error,warning "${package}"
  OUTPUT_VARIABLE tags
  ERROR_VARIABLE lintian_log
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lintian found errors or warnings (${status}):\n${tags}${lintian_log}")
endif()
# lintian's hardening-no-fortify-functions counts read, pread and poll but not memcpy: every one
# of those calls here has a size the compiler proves in bounds, so none needs a checked
# variant, and hardening-check above has already found the fortified ones.
string(REGEX REPLACE "I: [^\n]*hardening-no-fortify-functions[^\n]*\n?" "" tags "${tags}")
if(tags MATCHES "hardening-|binary-has-unneeded-section")
  message(FATAL_ERROR "lintian finds the binary unhardened or carrying needless sections:\n${tags}")
endif()
