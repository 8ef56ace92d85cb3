# cmake -DSOURCE= -DBINARY= -DGENERATOR= -DCLANG= -DCLANGXX= -DJOBS= -P build_fuzzers.cmake
# Configures the fuzzer build with clang and builds the fuzz targets.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
  -DCMAKE_C_COMPILER=${CLANG} -DCMAKE_CXX_COMPILER=${CLANGXX}
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_SANITIZE=fuzzer
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the fuzzer build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target tessaly_fuzzers -j ${JOBS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building the fuzzers failed")
endif()
