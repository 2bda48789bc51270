# One test executable per *_test.cpp file, so a test file only needs its own
# module to compile and ctest can run them in parallel.
function(project_add_tests dir)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  if(NOT ORVANA_TESTS)
    return()
  endif()
  include(GoogleTest)
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(src ${test_sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE
      TEST_DATA_DIR="${dir}/data"
      TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS "${ARG_LABELS}")
  endforeach()
endfunction()

# A libFuzzer target; only built in the fuzzing configuration.
function(project_add_fuzzer name src)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT ORVANA_FUZZ)
    return()
  endif()
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# A Google Benchmark executable; skipped when the library is missing or in
# sanitizer and fuzz builds, where timings mean nothing.
function(project_add_benchmark name src)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT ORVANA_BENCH OR NOT benchmark_FOUND OR ORVANA_SANITIZE OR ORVANA_FUZZ)
    return()
  endif()
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Every *_fuzz.cpp and *_bench.cpp in a folder becomes a target of that kind.
function(project_add_fuzzers dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    project_add_fuzzer(${name} ${src} LIBS ${ARG_LIBS})
  endforeach()
endfunction()

function(project_add_benchmarks dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_bench.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    project_add_benchmark(${name} ${src} LIBS ${ARG_LIBS})
  endforeach()
endfunction()
