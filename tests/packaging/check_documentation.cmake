# The documents agree with the program and with each other:
# - the options, the exit statuses and the table's commands are the same in --help, the manual
#   page and the README;
# - every session the README shows (a ```console block) is what the tracker really does: its
#   `$ atb-tracker ...` lines are run in order in one folder, with the words typed after `>`,
#   and each stream must show the lines given, where `...` stands for any lines;
# - the README's consumer of the events (its ```python block), run on the events of its sessions
#   played again with --events, prints what its ```text block after it shows, and those events
#   are what the schema takes;
# - every relative link of the README, CONTRIBUTING.md, ARCHITECTURE.md and bench/README.md
#   leads to a file;
# - the README stays a short guide, at most 12 KiB.
cmake_minimum_required(VERSION 3.25)
foreach(required TRACKER MAN_PAGE README WORK_DIR PYTHON3 EVENTS_VALIDATOR EVENTS_SCHEMA)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_documentation.cmake needs -D${required}=...")
  endif()
endforeach()
get_filename_component(source_dir "${README}" DIRECTORY)

execute_process(COMMAND ${EMULATOR} "${TRACKER}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "atb-tracker --help failed: ${status}")
endif()
file(READ "${MAN_PAGE}" man)
file(READ "${README}" readme)
set(failures "")

# The lines of `document` after the heading `first`, up to the first line matching `next`;
# each line starts with its line end.
function(section document first next result)
  string(REGEX MATCH "${first}(.*)" whole "${document}")
  string(REGEX REPLACE "\n${next}.*" "" rest "\n${CMAKE_MATCH_1}")
  set(${result} "${rest}" PARENT_SCOPE)
endfunction()

# The options named at the start of each entry: "-j, --journal FILE" names -j and --journal.
function(options_in entries result)
  set(found "")
  foreach(entry IN LISTS entries)
    string(REGEX MATCHALL "(^|[ ,`])--?[a-z]*" names "${entry}")
    foreach(name IN LISTS names)
      string(REGEX REPLACE "^[ ,`]" "" name "${name}")
      list(APPEND found "${name}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES found)
  list(SORT found)
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

# The commands in `entries`, sorted: each entry holds one `:word`.
function(commands_in entries result)
  set(found "")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH ":[a-z]+" name "${entry}")
    list(APPEND found "${name}")
  endforeach()
  list(SORT found)
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

# --help: "Options:" lines that start with two blanks and a dash; "Exit status:" lines; the
# commands listed under "At the table", four blanks in.
section("${help}" "\nOptions:\n" "[^ ]" help_options_text)
string(REGEX MATCHALL "\n  -[^\n]*[ ][ ]" entries "${help_options_text}")
options_in("${entries}" help_options)
section("${help}" "\nExit status:\n" "[^ ]" help_statuses_text)
string(REGEX MATCHALL "\n  [0-9] " statuses "${help_statuses_text}")
string(REGEX REPLACE "[\n ]" "" help_statuses "${statuses}")
section("${help}" "\nAt the table[^\n]*\n" "[^ ]" help_table)
string(REGEX MATCHALL "\n    :[a-z]+ " entries "${help_table}")
commands_in("${entries}" help_commands)

# The manual page: the line after each .TP in OPTIONS and EXIT STATUS, with \- as a dash; and
# every command given as an entry of its own (.TP, then .B :word, or .BI :word for one with
# arguments).
string(REPLACE "\\-" "-" man "${man}")
string(REPLACE "\\fR" "" man "${man}")
string(REPLACE "\\fP" " " man "${man}")
section("${man}" "\n.SH OPTIONS\n" "\\.SH" man_options_text)
string(REGEX MATCHALL "\\.TP\n[^\n]*" entries "${man_options_text}")
string(REPLACE ".TP\n.BI " "" entries "${entries}")
string(REPLACE ".TP\n.BR " "" entries "${entries}")
string(REPLACE ".TP\n.B " "" entries "${entries}")
options_in("${entries}" man_options)
section("${man}" "\n.SH EXIT STATUS\n" "\\.SH" man_statuses_text)
string(REGEX MATCHALL "\\.TP\n\\.B [0-9]" statuses "${man_statuses_text}")
string(REGEX REPLACE "[^0-9;]" "" man_statuses "${statuses}")
string(REGEX MATCHALL "\\.TP\n\\.BI? :[a-z]+[\n ]" entries "${man}")
commands_in("${entries}" man_commands)

# The README: the first cell of each row of the Options, Exit status and Commands tables.
section("${readme}" "\n## Options\n" "## " readme_options_text)
string(REGEX MATCHALL "\n\\| [^|]*" entries "${readme_options_text}")
list(FILTER entries EXCLUDE REGEX "option|---")
options_in("${entries}" readme_options)
section("${readme}" "\n## Exit status\n" "## " readme_statuses_text)
string(REGEX MATCHALL "\n\\| [0-9] " statuses "${readme_statuses_text}")
string(REGEX REPLACE "[^0-9;]" "" readme_statuses "${statuses}")
section("${readme}" "\n### Commands\n" "##" readme_table)
string(REGEX MATCHALL "\n\\| `:[a-z]+[` ]" entries "${readme_table}")
commands_in("${entries}" readme_commands)

foreach(kind options statuses commands)
  if(help_${kind} STREQUAL "")
    list(APPEND failures "no ${kind} found in --help")
  endif()
  if(NOT help_${kind} STREQUAL man_${kind} OR NOT help_${kind} STREQUAL readme_${kind})
    list(APPEND failures "${kind} disagree: --help [${help_${kind}}], manual page [${man_${kind}}], README [${readme_${kind}}]")
  endif()
endforeach()

# The sessions. Their text holds semicolons and brackets, which CMake's lists would take as
# their own: both are swapped for control characters that no session shows, on both sides.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
string(ASCII 4 gap)
function(encode text result)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open_bracket}" text "${text}")
  string(REPLACE "]" "${close_bracket}" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Whether `actual` shows the lines of `expected` in order, where a `gap` line stands for any lines
# and line ends, blank lines and runs of blanks count as one blank. Sets `problem` to the first
# line of the first stretch not found where it should be.
function(shows actual expected problem)
  string(REGEX REPLACE "[ \t\r\n]+" " " actual " ${actual} ")
  string(REPLACE "${gap}" ";" pieces "${expected}")
  list(LENGTH pieces count)
  math(EXPR last "${count} - 1")
  set(from 0)
  foreach(index RANGE ${last})
    list(GET pieces ${index} piece)
    string(REGEX MATCH "[^\n]+" first_line "${piece}")
    string(REGEX REPLACE "[ \t\n]+" " " piece " ${piece} ")
    string(SUBSTRING "${actual}" ${from} -1 rest)
    if(index EQUAL last AND piece STREQUAL " " AND count GREATER 1)
      break()  # ends with a gap: anything may follow
    endif()
    if(index EQUAL last)
      string(FIND "${rest}" "${piece}" at REVERSE)
      string(LENGTH "${rest}" rest_length)
      string(LENGTH "${piece}" piece_length)
      math(EXPR end "${at} + ${piece_length}")
      if(at LESS 0 OR NOT end EQUAL rest_length OR (index EQUAL 0 AND NOT at EQUAL 0))
        set(${problem} "${first_line} (and what follows, to the end)" PARENT_SCOPE)
        return()
      endif()
    elseif(NOT piece STREQUAL " ")
      string(FIND "${rest}" "${piece}" at)
      if(at LESS 0 OR (index EQUAL 0 AND NOT at EQUAL 0))
        set(${problem} "${first_line} (and what follows)" PARENT_SCOPE)
        return()
      endif()
      string(LENGTH "${piece}" piece_length)
      math(EXPR from "${from} + ${at} + ${piece_length} - 1")
    endif()
  endforeach()
  set(${problem} "" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(runs 0)
# Runs the session gathered so far and compares what each stream showed.
macro(run_session)
  if(DEFINED arguments)
    math(EXPR runs "${runs} + 1")
    file(WRITE "${WORK_DIR}/${runs}.in" "${typed}")
    set(arguments_${runs} "${arguments}")
    execute_process(
      COMMAND ${EMULATOR} "${TRACKER}" ${arguments}
      WORKING_DIRECTORY "${WORK_DIR}"
      INPUT_FILE "${WORK_DIR}/${runs}.in"
      OUTPUT_FILE "${WORK_DIR}/${runs}.out"
      ERROR_FILE "${WORK_DIR}/${runs}.err")
    foreach(stream out err)
      file(READ "${WORK_DIR}/${runs}.${stream}" shown)
      encode("${shown}" shown)
      shows("${shown}" "${expected_${stream}}" problem)
      if(NOT problem STREQUAL "")
        string(REPLACE "${gap}" "..." expected "${expected_${stream}}")
        file(WRITE "${WORK_DIR}/${runs}.${stream}.expected" "${expected}\n")
        list(JOIN arguments " " command)
        list(APPEND failures "README session ${runs} (atb-tracker ${command}): ${runs}.${stream} does not show, in order, the lines of ${runs}.${stream}.expected in ${WORK_DIR}\n    from: ${problem}")
      endif()
    endforeach()
  endif()
  unset(arguments)
  set(typed "")
  set(expected_out "")
  set(expected_err "")
endmacro()

encode("${readme}" encoded)
string(REGEX MATCHALL "\n```console\n[^`]*\n```" blocks "${encoded}")
if(blocks STREQUAL "")
  list(APPEND failures "the README shows no session (a ```console block)")
endif()
foreach(block IN LISTS blocks)
  string(REGEX REPLACE "^\n```console\n(.*)\n```$" "\\1" block "${block}")
  string(REPLACE "\n" ";" lines "${block}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\$ atb-tracker( (.*))?$")
      run_session()
      separate_arguments(arguments UNIX_COMMAND "${CMAKE_MATCH_2}")
    elseif(NOT DEFINED arguments)
      list(APPEND failures "a README session does not begin with `$ atb-tracker`: ${line}")
      break()
    elseif(line STREQUAL "...")
      string(APPEND expected_out "\n${gap}\n")
      string(APPEND expected_err "\n${gap}\n")
    elseif(line MATCHES "^atb-tracker: ")
      string(APPEND expected_err "\n${line}")
    elseif(line MATCHES "^> (.*)$")
      string(APPEND typed "${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^(.*) > ([^ ]+)$")
      string(APPEND expected_out "\n${CMAKE_MATCH_1}")
      string(APPEND typed "${CMAKE_MATCH_2}\n")
    else()
      string(APPEND expected_out "\n${line}")
    endif()
  endforeach()
endforeach()
run_session()

# The consumer of the events, on the sessions' battle played again with its events.
string(REGEX MATCH "\n```python\n([^`]*)```\n\n```text\n([^`]*)```" consumer "${readme}")
if(consumer STREQUAL "" OR runs EQUAL 0)
  list(APPEND failures "the README shows no consumer of the events (a ```python block, then ```text)")
else()
  set(script "${CMAKE_MATCH_1}")
  set(printed "${CMAKE_MATCH_2}")
  set(events_dir "${WORK_DIR}/events")
  file(MAKE_DIRECTORY "${events_dir}")
  file(WRITE "${events_dir}/consumer.py" "${script}")
  foreach(run RANGE 1 ${runs})
    execute_process(
      COMMAND ${EMULATOR} "${TRACKER}" ${arguments_${run}} --events battle.jsonl
      WORKING_DIRECTORY "${events_dir}"
      INPUT_FILE "${WORK_DIR}/${run}.in"
      OUTPUT_QUIET ERROR_QUIET)
  endforeach()
  execute_process(
    COMMAND "${PYTHON3}" consumer.py battle.jsonl
    WORKING_DIRECTORY "${events_dir}"
    OUTPUT_VARIABLE shown_by_consumer
    ERROR_VARIABLE consumer_errors
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT shown_by_consumer STREQUAL printed)
    list(APPEND failures "the README's consumer of the events (${events_dir}/consumer.py) on battle.jsonl printed (status ${status}):\n${shown_by_consumer}${consumer_errors}    and the README shows:\n${printed}")
  endif()
  execute_process(
    COMMAND "${PYTHON3}" "${EVENTS_VALIDATOR}" "${EVENTS_SCHEMA}" battle.jsonl
    WORKING_DIRECTORY "${events_dir}"
    ERROR_VARIABLE faults
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(APPEND failures "the events of the README's sessions are not what the schema takes:\n${faults}")
  endif()
endif()

# Links between the documents.
foreach(document README.md CONTRIBUTING.md ARCHITECTURE.md bench/README.md)
  if(NOT EXISTS "${source_dir}/${document}")
    list(APPEND failures "${document} is missing")
    continue()
  endif()
  file(READ "${source_dir}/${document}" text)
  encode("${text}" text)
  get_filename_component(folder "${source_dir}/${document}" DIRECTORY)
  string(REGEX MATCHALL "${close_bracket}\\([^)#]+[)#]" links "${text}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^${close_bracket}\\((.*).$" "\\1" target "${link}")
    if(NOT target MATCHES "^[a-z]+:" AND NOT EXISTS "${folder}/${target}")
      list(APPEND failures "${document} links to ${target}, which is not there")
    endif()
  endforeach()
endforeach()

file(SIZE "${README}" readme_size)
if(readme_size GREATER 12288)
  list(APPEND failures "README.md has ${readme_size} bytes: it stays a short guide, of at most 12288")
endif()

if(failures)
  list(JOIN failures "\n  " report)
  string(REPLACE "${semicolon}" ";" report "${report}")
  string(REPLACE "${open_bracket}" "[" report "${report}")
  string(REPLACE "${close_bracket}" "]" report "${report}")
  message(FATAL_ERROR "the documentation disagrees with itself or the program:\n  ${report}")
endif()
