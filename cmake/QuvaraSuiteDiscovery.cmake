# Runs at test time (included by CTest): lists a test executable's GoogleTest cases and adds
# one CTest test per suite, run as one process. Each process of a sanitizer build pays about
# a second to start (relocations, sanitizer set-up, the QApplication), which a test per case
# paid some 1,500 times. The list is cached beside the executable and read again only when
# the executable is newer.
#
# Inputs: EXE, LIST (the cache file), SUITE_TIMEOUT_PER_CASE (seconds), COSTS (optional).

if(NOT EXISTS "${EXE}")
  add_test("${EXE}_NOT_BUILT" "${EXE}")
  return()
endif()

if(NOT EXISTS "${LIST}" OR "${EXE}" IS_NEWER_THAN "${LIST}")
  set(ENV{QT_QPA_PLATFORM} offscreen)
  execute_process(
    COMMAND "${EXE}" --gtest_list_tests
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE listed
    TIMEOUT 120)
  if(NOT listed EQUAL 0)
    add_test("${EXE}_LIST_FAILED" "${EXE}" --gtest_list_tests)
    return()
  endif()
  file(WRITE "${LIST}" "${listing}")
else()
  file(READ "${LIST}" listing)
endif()

# Suite lines start in column 0 ("Suite." or "Prefix/Suite.", maybe followed by a comment),
# case lines are indented. DISABLED_ cases are helpers a test runs as its own child process.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
set(cases 0)
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    if(suite AND cases GREATER 0)
      list(APPEND suites "${suite}=${cases}")
    endif()
    set(suite "${CMAKE_MATCH_1}")
    set(cases 0)
    if(suite MATCHES "(^|/)DISABLED_")
      set(suite "")
    endif()
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR cases "${cases} + 1")
    endif()
  endif()
endforeach()
if(suite AND cases GREATER 0)
  list(APPEND suites "${suite}=${cases}")
endif()

# A suite's cost is the seconds it took in a recent run (COSTS: "name runs seconds" lines),
# else its number of cases: the parallel run starts the longest suites first.
set(known_costs "")
if(COSTS AND EXISTS "${COSTS}")
  file(STRINGS "${COSTS}" known_costs REGEX "^[^ ]+ [0-9]+ [0-9.]+$")
endif()

foreach(entry IN LISTS suites)
  string(REGEX MATCH "^(.*)=([0-9]+)$" _ "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(n "${CMAKE_MATCH_2}")
  set(cost "${n}")
  foreach(line IN LISTS known_costs)
    if(line MATCHES "^([^ ]+) [0-9]+ ([0-9.]+)$" AND CMAKE_MATCH_1 STREQUAL name)
      set(cost "${CMAKE_MATCH_2}")
      break()
    endif()
  endforeach()
  math(EXPR timeout "${SUITE_TIMEOUT_PER_CASE} * ${n} + 120")
  add_test("${name}" "${EXE}" "--gtest_filter=${name}.*:-*.DISABLED_*")
  set_tests_properties("${name}" PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT "${timeout}"
    COST "${cost}")
  # Suites on a real ALSA sequencer skip where the device is missing; a skip is reported as
  # one, never as a pass.
  if(name MATCHES "^MidiSeq")
    set_tests_properties("${name}" PROPERTIES LABELS midi-seq SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endforeach()
