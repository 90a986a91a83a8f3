# Decodes a multi-layer stream and checks one layer:
#   cmake -DDECODER=... -DSTREAM=... -DOUT=.../out.yuv -DLAYER=n -DMD5=... [-DOPTIONS=...] -P run_layer.cmake
# The decoder must end with status 0 and no warning (every slice segment ends at the
# picture's last CTU with no data left after it), and out_<n>.yuv must have the MD5.
get_filename_component(outdir "${OUT}" DIRECTORY)
file(REMOVE_RECURSE "${outdir}")
file(MAKE_DIRECTORY "${outdir}")
execute_process(COMMAND "${DECODER}" -b "${STREAM}" -o "${OUT}" ${OPTIONS}
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "decoder status ${status}\n${err}")
endif()
if(err MATCHES "runtime error:|Sanitizer")
  message(FATAL_ERROR "sanitizer report\n${err}")
endif()
string(REGEX MATCHALL "Warning[^\n]*" warnings "${log}")
if(warnings)
  message(FATAL_ERROR "decoder warnings:\n${warnings}")
endif()
set(yuv "${outdir}/out_${LAYER}.yuv")
if(NOT EXISTS "${yuv}")
  message(FATAL_ERROR "no output file ${yuv}")
endif()
file(MD5 "${yuv}" actual)
if(NOT actual STREQUAL MD5)
  message(FATAL_ERROR "layer ${LAYER}: output MD5 ${actual}, expected ${MD5}")
endif()
file(REMOVE_RECURSE "${outdir}")
