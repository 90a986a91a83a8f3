# Regression test of the inputs that once made the decoder fail under fuzzing
# (tests/data/fuzz-regressions/*.bin). Ventrix must end each of them with status
# 0, 1 or 2 (2 is the orderly error on a broken stream): no signal, no time-out,
# and, in a VENTRIX_SANITIZE build, no sanitizer report.
#
# Included from tests/CMakeLists.txt, this file registers the test; run with
# cmake -P, it is the test.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  add_test(NAME fuzz_regressions
           COMMAND ${CMAKE_COMMAND} -DVENTRIX=$<TARGET_FILE:Ventrix>
                   -DINPUTS=${CMAKE_CURRENT_LIST_DIR}/data/fuzz-regressions
                   -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(fuzz_regressions PROPERTIES LABELS fuzz TIMEOUT 600)
  return()
endif()

# Sanitizer errors abort, large allocations count as errors, leaks at an orderly
# exit do not (see fuzz/sanitizer_env.sh).
set(ENV{ASAN_OPTIONS} "detect_leaks=0:abort_on_error=1:allocator_may_return_null=0:max_allocation_size_mb=1024:hard_rss_limit_mb=3072")
set(ENV{UBSAN_OPTIONS} "halt_on_error=1:abort_on_error=1:print_stacktrace=1")

file(GLOB _inputs ${INPUTS}/*.bin)
list(LENGTH _inputs _count)
set(_failed 0)
foreach(_input IN LISTS _inputs)
  execute_process(COMMAND ${VENTRIX} -b ${_input}
                  RESULT_VARIABLE _status OUTPUT_QUIET ERROR_VARIABLE _err TIMEOUT 60)
  get_filename_component(_name ${_input} NAME)
  if(NOT _status MATCHES "^[012]$")
    message(SEND_ERROR "${_name}: ${_status}\n${_err}")
    math(EXPR _failed "${_failed} + 1")
  elseif(_err MATCHES "AddressSanitizer|runtime error:|LeakSanitizer")
    message(SEND_ERROR "${_name}: sanitizer report\n${_err}")
    math(EXPR _failed "${_failed} + 1")
  endif()
endforeach()
message(STATUS "${_count} fuzz regression inputs, ${_failed} failed")
