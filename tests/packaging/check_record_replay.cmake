# The README's recipes: `tee battle.in | atb-tracker` records exactly what was typed,
# `atb-tracker < battle.in` replays it with identical output, and `atb-tracker | tee battle.log`
# logs exactly what was shown.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
  COMMAND ${EMULATOR} "${GENERATOR}" 12 4 2026
  OUTPUT_FILE "${WORK_DIR}/typed")

execute_process(
  COMMAND tee "${WORK_DIR}/battle.in"
  COMMAND ${EMULATOR} "${TRACKER}"
  COMMAND tee "${WORK_DIR}/battle.log"
  INPUT_FILE "${WORK_DIR}/typed"
  OUTPUT_FILE "${WORK_DIR}/shown"
  RESULTS_VARIABLE statuses)
execute_process(
  COMMAND ${EMULATOR} "${TRACKER}"
  INPUT_FILE "${WORK_DIR}/battle.in"
  OUTPUT_FILE "${WORK_DIR}/replayed"
  RESULT_VARIABLE replayStatus)

if(NOT statuses STREQUAL "0;0;0" OR NOT replayStatus EQUAL 0)
  message(FATAL_ERROR "statuses: ${statuses}, replay: ${replayStatus}")
endif()
file(SIZE "${WORK_DIR}/shown" shownSize)
if(shownSize EQUAL 0)
  message(FATAL_ERROR "the battle showed nothing")
endif()
foreach(pair "typed;battle.in" "shown;battle.log" "shown;replayed")
  list(GET pair 0 expected)
  list(GET pair 1 actual)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/${expected}" "${WORK_DIR}/${actual}"
    RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${actual} differs from ${expected}")
  endif()
endforeach()
