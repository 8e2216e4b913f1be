# Helpers that register tests with CTest in the same way in every build tree.
#
# portico_add_gtest(<target> SOURCES ... [LIBRARIES ...] [PROPERTIES ...] [SERIAL filter])
#   A GoogleTest program whose cases become CTest tests named <target>.<Suite>.<Case>.
#   In the Windows trees it is listed and run under Wine (the cross-compiling emulator)
#   and needs the "wine" fixture. SERIAL names the cases (a --gtest_filter pattern) that
#   run with no other test beside them: those that send input to, or depend on the focus
#   of, the one desktop that every test of the tree shares.
#
# portico_add_e2e_test(NAME <name> COMMAND ... [PROPERTIES ...])
#   A driver that runs real programs under Wine. It gets the environment variables
#   PORTICO_WINE_RUN (runs a Windows program), PORTICO_WINECTL, PORTICO_WINE_DIR,
#   PORTICO_BIN (this tree's bin folder) and PORTICO_SOURCE_DIR, and its own empty work
#   folder in PORTICO_TEST_DIR.
#
# portico_add_fuzz_test(<target> TEST <name> SOURCES ... SEEDS <folder> MAX_LEN <bytes>
#                       [INCLUDES ...] [LIBRARIES ...])
#   A libFuzzer target (native tree, clang only) built from the sources given, the code
#   under test included, so that the coverage instrumentation sees its branches. It runs
#   for a few seconds as the test <name>, starting from the committed seeds in
#   tests/fixtures/<folder>; new inputs go to a corpus folder of the build tree.
#
# PORTICO_PYTHON is Debian's python3, which has the packages the drivers use.

set(PORTICO_PYTHON /usr/bin/python3)

function(portico_add_gtest target)
  cmake_parse_arguments(ARG "" "SERIAL" "SOURCES;LIBRARIES;PROPERTIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE GTest::gmock GTest::gtest_main ${ARG_LIBRARIES})
  set(properties TIMEOUT 120 ${ARG_PROPERTIES})
  set(discovery TEST_PREFIX "${target}.")
  if(WIN32)
    list(PREPEND properties FIXTURES_REQUIRED wine)
    list(APPEND discovery DISCOVERY_TIMEOUT 300)
  endif()
  if(ARG_SERIAL)
    gtest_discover_tests(${target} ${discovery} TEST_FILTER "-${ARG_SERIAL}" PROPERTIES ${properties})
    gtest_discover_tests(${target} ${discovery} TEST_FILTER "${ARG_SERIAL}" PROPERTIES ${properties} RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${target} ${discovery} PROPERTIES ${properties})
  endif()
endfunction()

function(portico_add_e2e_test)
  cmake_parse_arguments(ARG "" "NAME" "COMMAND;PROPERTIES" ${ARGN})
  if(NOT WIN32)
    message(FATAL_ERROR "portico_add_e2e_test(${ARG_NAME}) belongs in a Windows tree")
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/work/${ARG_NAME})
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES
    FIXTURES_REQUIRED wine
    TIMEOUT 300
    ENVIRONMENT "PORTICO_WINE_RUN=${PORTICO_WINE_RUN};PORTICO_WINECTL=${PORTICO_WINECTL};PORTICO_WINE_DIR=${PORTICO_WINE_DIR};PORTICO_BIN=${CMAKE_BINARY_DIR}/bin;PORTICO_SOURCE_DIR=${CMAKE_SOURCE_DIR};PORTICO_TEST_DIR=${work};PYTHONDONTWRITEBYTECODE=1"
    ${ARG_PROPERTIES})
endfunction()

function(portico_add_fuzz_test target)
  cmake_parse_arguments(ARG "" "TEST;SEEDS;MAX_LEN" "SOURCES;INCLUDES;LIBRARIES" ${ARGN})
  if(NOT PORTICO_NATIVE OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${target}-corpus)
  set(artifacts ${CMAKE_CURRENT_BINARY_DIR}/${target}-artifacts/)
  file(MAKE_DIRECTORY ${corpus} ${artifacts})
  add_test(NAME ${ARG_TEST}
    COMMAND ${target} -max_total_time=10 -timeout=10 -rss_limit_mb=2048 -max_len=${ARG_MAX_LEN}
            -print_final_stats=1 -artifact_prefix=${artifacts}
            ${corpus} ${CMAKE_SOURCE_DIR}/tests/fixtures/${ARG_SEEDS})
  set_tests_properties(${ARG_TEST} PROPERTIES TIMEOUT 120)
endfunction()
