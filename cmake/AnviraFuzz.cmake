# anvira_add_fuzzer(<name> SOURCES ... LIBS ...): a libFuzzer target, built only in a clang
# configuration with -DANVIRA_FUZZ=ON (scripts/fuzz) and collected in the target `fuzzers`.
if(ANVIRA_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()

function(anvira_add_fuzzer name)
  if(NOT ANVIRA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  add_dependencies(fuzzers ${name})
endfunction()
