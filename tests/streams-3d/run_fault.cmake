# Decodes a fault-injected writer stream:
#   cmake -DDECODER=... -DSTREAM=... -DOUT=.../out.yuv -DSTATUS=n -DEXPECT=text -P run_fault.cmake
# The decoder must end with the recorded status without a sanitizer report: 2 with the
# orderly error's "check failed" report (FAULTS.tsv records which check), or 0 with the
# recorded warning ("-": none).
get_filename_component(outdir "${OUT}" DIRECTORY)
file(REMOVE_RECURSE "${outdir}")
file(MAKE_DIRECTORY "${outdir}")
execute_process(COMMAND "${DECODER}" -b "${STREAM}" -o "${OUT}"
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE err)
if(err MATCHES "runtime error:|Sanitizer")
  message(FATAL_ERROR "sanitizer report\n${err}")
endif()
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "decoder status ${status}, expected ${STATUS}\n${err}")
endif()
if(STATUS EQUAL 2)
  string(FIND "${err}" "check failed" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no failed check reported\n${err}")
  endif()
elseif(NOT EXPECT STREQUAL "-")
  string(FIND "${log}" "${EXPECT}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected message \"${EXPECT}\" not printed\n${err}")
  endif()
endif()
file(REMOVE_RECURSE "${outdir}")
