# tessaly_module(NAME <target> DIR <folder> [EXCLUDE <file>...] [DEPS <target>...]
#                [PRIVATE_DEPS <target>...])
# A static library of every .cpp in DIR; an interface target while DIR holds none yet,
# so dependents link whichever way the folder stands. DEPS are what the folder's headers
# show its users; PRIVATE_DEPS what only its sources use: still linked, but a user that
# includes their headers itself must name them.
function(tessaly_module)
  cmake_parse_arguments(M "" "NAME;DIR" "EXCLUDE;DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${M_DIR}/*.cpp)
  foreach(ex ${M_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/${M_DIR}/${ex})
  endforeach()
  if(srcs)
    add_library(${M_NAME} STATIC ${srcs})
    target_include_directories(${M_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${M_NAME} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  else()
    add_library(${M_NAME} INTERFACE)
    target_include_directories(${M_NAME} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${M_NAME} INTERFACE ${M_DEPS} ${M_PRIVATE_DEPS})
  endif()
endfunction()

# tessaly_unit_tests(NAME <exe> DIR <folder under tests/unit> DEPS <target>...)
function(tessaly_unit_tests)
  cmake_parse_arguments(T "" "NAME;DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/${T_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${T_NAME} ${srcs})
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  # A hung test fails on its own instead of holding the whole run.
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "TESSALY_TIME_SCALE=0.02" TIMEOUT 300 LABELS unit)
endfunction()
