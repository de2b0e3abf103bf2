# anvira_add_test(<name> SOURCES ... LIBS ...): one GoogleTest executable registered with CTest.
# Every test runs with HOME, the XDG folders and the temporary folder inside the build tree,
# so nothing a test does can reach the user's real files, and with the test fonts below.
set(ANVIRA_TEST_SANDBOX ${CMAKE_BINARY_DIR}/test-sandbox)
file(MAKE_DIRECTORY ${ANVIRA_TEST_SANDBOX}/home ${ANVIRA_TEST_SANDBOX}/tmp ${ANVIRA_TEST_SANDBOX}/runtime)
file(CHMOD ${ANVIRA_TEST_SANDBOX}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# The fonts the tests draw with: the files of Debian's fonts-dejavu-core (`dpkg -L
# fonts-dejavu-core`; not those of fonts-dejavu-extra, which a machine need not have), linked
# into one folder, and a fontconfig configuration that finds only them
# (testing/support/TestFonts.conf.in). Every test runs with it, and the Qt test application
# sets it itself (testing/support/QtTestApp.h), so that pictures do not depend on the fonts a
# machine has. The program itself keeps the system's fonts.
set(ANVIRA_TEST_FONTS ${CMAKE_BINARY_DIR}/test-fonts)
set(ANVIRA_TEST_FONT_FILES ${ANVIRA_TEST_FONTS}/files)
set(ANVIRA_TEST_FONT_CACHE ${ANVIRA_TEST_FONTS}/cache)
set(ANVIRA_TEST_FONTCONFIG ${ANVIRA_TEST_FONTS}/fonts.conf)
set(ANVIRA_DEJAVU_CORE_DIR /usr/share/fonts/truetype/dejavu)
set(ANVIRA_DEJAVU_CORE_FILES
  DejaVuSans.ttf DejaVuSans-Bold.ttf DejaVuSansMono.ttf DejaVuSansMono-Bold.ttf
  DejaVuSerif.ttf DejaVuSerif-Bold.ttf)
file(REMOVE_RECURSE ${ANVIRA_TEST_FONT_FILES})
file(MAKE_DIRECTORY ${ANVIRA_TEST_FONT_FILES} ${ANVIRA_TEST_FONT_CACHE})
foreach(f IN LISTS ANVIRA_DEJAVU_CORE_FILES)
  if(NOT EXISTS ${ANVIRA_DEJAVU_CORE_DIR}/${f})
    message(WARNING "${ANVIRA_DEJAVU_CORE_DIR}/${f} is missing: the picture tests need fonts-dejavu-core (scripts/deps installs it)")
  endif()
  file(CREATE_LINK ${ANVIRA_DEJAVU_CORE_DIR}/${f} ${ANVIRA_TEST_FONT_FILES}/${f} SYMBOLIC)
endforeach()
block()   # the folders as XML text in the configuration
  foreach(v ANVIRA_TEST_FONT_FILES ANVIRA_TEST_FONT_CACHE)
    string(REPLACE "&" "&amp;" ${v} "${${v}}")
    string(REPLACE "<" "&lt;" ${v} "${${v}}")
  endforeach()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/../testing/support/TestFonts.conf.in ${ANVIRA_TEST_FONTCONFIG} @ONLY)
endblock()

# anvira_test_batches(<name> <out-var> <source>...): the checking build (scripts/test,
# ANVIRA_UNITY_TESTS) compiles a test program's files six at a time. Each batch is a file in the
# build folder that includes its sources by paths relative to itself, so that it reads the same in
# every checkout and the compiler cache serves it there too. A file whose own helpers clash with
# another file's is marked SKIP_UNITY_BUILD_INCLUSION beside its program and compiled alone, as
# is a file with compile definitions or options of its own.
function(anvira_test_batches name out)
  set(alone)
  set(batched)
  foreach(src IN LISTS ARGN)
    get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(defs ${src} COMPILE_DEFINITIONS)
    get_source_file_property(opts ${src} COMPILE_OPTIONS)
    if(skip OR defs OR opts OR NOT src MATCHES "\\.cpp$")
      list(APPEND alone ${src})
    else()
      list(APPEND batched ${src})
    endif()
  endforeach()
  set(result ${alone})
  set(index 0)
  while(batched)
    list(LENGTH batched left)
    if(left GREATER 6)
      list(SUBLIST batched 0 6 batch)
      list(SUBLIST batched 6 -1 batched)
    else()
      set(batch ${batched})
      set(batched)
    endif()
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_batch${index}.cpp)
    set(content "// Generated: a batch of ${name}'s sources (cmake/AnviraTest.cmake).\n")
    foreach(src IN LISTS batch)
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_BINARY_DIR} ${abs})
      string(APPEND content "#include \"${rel}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT ${file} CONTENT "${content}")
    list(APPEND result ${file})
    math(EXPR index "${index} + 1")
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(anvira_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(ANVIRA_UNITY_TESTS)
    anvira_test_batches(${name} sources ${T_SOURCES})
  else()
    set(sources ${T_SOURCES})
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(ANVIRA_SANITIZE OR ANVIRA_FUZZ)
    # The checking build compiles a test program's own code unoptimised, which halves its
    # compile time; the code under test keeps its -O1. The sanitizers stay on for both.
    target_compile_options(${name} PRIVATE -O0)
  endif()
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
    FONTCONFIG_FILE=${ANVIRA_TEST_FONTCONFIG}
    TMPDIR=${sb}/tmp)
  # One CTest entry per test program, which runs all its cases in one process: starting a
  # process (with the sanitizers and a Qt application) per case would cost more than the
  # cases. A single case runs with the program's --gtest_filter.
  add_test(NAME ${name} COMMAND /usr/bin/env ${env} $<TARGET_FILE:${name}>
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  # The programs with the most files, which run longest, start first.
  list(LENGTH T_SOURCES cost)
  set_tests_properties(${name} PROPERTIES COST ${cost})
endfunction()
