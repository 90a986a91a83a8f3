# add_layer_test(NAME STREAM LAYER MD5 LABEL [OPTIONS...]): a ctest that decodes STREAM and
# compares the output of layer LAYER with MD5 (run_layer.cmake), extra decoder OPTIONS after.
function(add_layer_test name stream layer md5 label)
  string(REPLACE "/" "_" dir "${name}")  # one folder per test: no test's folder inside another's
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DDECODER=$<TARGET_FILE:Ventrix> -DSTREAM=${stream}
                   -DOUT=${CMAKE_CURRENT_BINARY_DIR}/out/${dir}/out.yuv -DLAYER=${layer} -DMD5=${md5}
                   "-DOPTIONS=${ARGN}" -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run_layer.cmake)
  set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()
