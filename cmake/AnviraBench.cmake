# anvira_add_benchmark(<name> SOURCES ... LIBS ...): a Google Benchmark program, built with the
# normal build in bench/ (never with the sanitizers) and never registered as a test; the target
# `benchmarks` builds them all (scripts/run does).
if(NOT TARGET benchmarks)
  add_custom_target(benchmarks)
endif()

function(anvira_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  add_dependencies(benchmarks ${name})
endfunction()
