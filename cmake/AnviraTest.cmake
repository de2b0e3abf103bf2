# anvira_add_test(<name> SOURCES ... LIBS ...): one GoogleTest executable registered with CTest.
# Every test runs with HOME, the XDG folders and the temporary folder inside the build tree,
# so nothing a test does can reach the user's real files.
set(ANVIRA_TEST_SANDBOX ${CMAKE_BINARY_DIR}/test-sandbox)
file(MAKE_DIRECTORY ${ANVIRA_TEST_SANDBOX}/home ${ANVIRA_TEST_SANDBOX}/tmp ${ANVIRA_TEST_SANDBOX}/runtime)
file(CHMOD ${ANVIRA_TEST_SANDBOX}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(anvira_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(sb ${ANVIRA_TEST_SANDBOX})
  set(env
    QT_QPA_PLATFORM=offscreen
    ANVIRA_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
    ANVIRA_TEST_SCREENS_DIR=${CMAKE_BINARY_DIR}/test-screens/${name}
    HOME=${sb}/home
    XDG_CONFIG_HOME=${sb}/home/.config
    XDG_DATA_HOME=${sb}/home/.local/share
    XDG_CACHE_HOME=${sb}/home/.cache
    XDG_RUNTIME_DIR=${sb}/runtime
    TMPDIR=${sb}/tmp)
  # One CTest entry per test program, which runs all its cases in one process: starting a
  # process (with the sanitizers and a Qt application) per case would cost more than the
  # cases. A single case runs with the program's --gtest_filter.
  add_test(NAME ${name} COMMAND /usr/bin/env ${env} $<TARGET_FILE:${name}>
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
