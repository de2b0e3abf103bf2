# anvira_add_benchmark(<name> SOURCES ... LIBS ...): a Google Benchmark program, built with the
# normal build in bench/ (never with the sanitizers) and never registered as a test.
function(anvira_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
