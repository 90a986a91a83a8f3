# Sanitizer settings shared by the fuzzing, triage and regression scripts (sourced).
# An allocation above 1 GiB or a resident size above 3 GiB is a finding (an
# unbounded allocation), reported and aborted like any other sanitizer error.
# Leak checks are off: an orderly error exits with status 2 from deep inside the
# decoder, leaving the objects of the run in place.
ventrix_asan_options="detect_leaks=0:abort_on_error=1:symbolize=${VENTRIX_SYMBOLIZE:-0}:allocator_may_return_null=0:max_allocation_size_mb=1024:hard_rss_limit_mb=3072"
ventrix_ubsan_options="halt_on_error=1:abort_on_error=1:print_stacktrace=1:symbolize=${VENTRIX_SYMBOLIZE:-0}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-$ventrix_asan_options}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-$ventrix_ubsan_options}"
