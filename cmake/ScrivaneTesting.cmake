# SPDX-License-Identifier: LGPL-2.1-or-later
# Test executables: one source set builds for both targets. On Linux they run natively with a private
# platform prefix each; the Windows build runs them under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
if(WIN32)
  # Debian's googletest package ships the sources; build them with the cross compiler.
  if(NOT TARGET gtest)
    set(GTEST_SRC /usr/src/googletest/googletest)
    set(GMOCK_SRC /usr/src/googletest/googlemock)
    add_library(gtest STATIC ${GTEST_SRC}/src/gtest-all.cc)
    target_include_directories(gtest SYSTEM PUBLIC ${GTEST_SRC}/include PRIVATE ${GTEST_SRC})
    add_library(gtest_main STATIC ${GTEST_SRC}/src/gtest_main.cc)
    target_link_libraries(gtest_main PUBLIC gtest)
    add_library(gmock STATIC ${GMOCK_SRC}/src/gmock-all.cc)
    target_include_directories(gmock SYSTEM PUBLIC ${GMOCK_SRC}/include PRIVATE ${GMOCK_SRC})
    target_link_libraries(gmock PUBLIC gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  endif()
else()
  # Optional, so that building only the tools needs no test packages; tests/ says when it is missing.
  find_package(GTest)
endif()

# scrivane_test_timeout(TEST SECONDS): CTest's limit for a test. Under Wine the runner stops the program ten
# seconds sooner itself, so that what the program printed before it hung is shown with the failure.
function(scrivane_test_timeout test seconds)
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
  if(WIN32)
    math(EXPR deadline "${seconds} - 10")
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "SCRIVANE_WINE_DEADLINE=${deadline}")
  endif()
endfunction()

# scrivane_test(NAME SOURCES src... [LIBS lib...] [LINUX_ONLY]): a GoogleTest executable registered with
# CTest, each test case its own CTest entry.
include(GoogleTest)
function(scrivane_test name)
  cmake_parse_arguments(ARG "LINUX_ONLY" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(ARG_LINUX_ONLY AND WIN32)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock scrivane_platform ${ARG_LIBS})
  scrivane_current_folder(folder)
  scrivane_include_folders(${name} PRIVATE ${folder})
  # One CTest entry per executable: under Wine a process start costs a second, so listing each case
  # separately would dominate the run.
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "SCRIVANE_PREFIX=${CMAKE_BINARY_DIR}/prefixes/${name}")
  scrivane_test_timeout(${name} ${ARG_TIMEOUT})
  if(SCRIVANE_SANITIZER_ENVIRONMENT)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${SCRIVANE_SANITIZER_ENVIRONMENT})
  endif()
endfunction()

# scrivane_recording_test(NAME ...): a scrivane_test that runs from bin/recording, beside the recording
# runtime (a test double of wmvcore.dll), where the module search finds the double before the runtime
# stand-in in bin/.
function(scrivane_recording_test name)
  scrivane_test(${name} ${ARGN})
  if(NOT TARGET ${name})
    return()
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/recording)
  add_dependencies(${name} recording_wmvcore)
  if(WIN32)
    # Wine prefers its own wmvcore.dll unless told to load the one beside the test.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "WINEDLLOVERRIDES=mscoree,mshtml=;wmvcore=n")
  else()
    set_target_properties(${name} PROPERTIES BUILD_RPATH "\$ORIGIN/..")
  endif()
endfunction()

# scrivane_standin_test(NAME ...): a Windows scrivane_test that runs from bin/standin, beside the runtime
# stand-in built as wmvcore.dll and copies of the tool and the filter, so that the module's search beside
# the executable finds the stand-in; Wine loads it instead of its own runtime for these tests alone.
function(scrivane_standin_test name)
  if(NOT WIN32)
    return()
  endif()
  scrivane_test(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/standin)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "WINEDLLOVERRIDES=mscoree,mshtml=;wmvcore=n")
  if(NOT TARGET scrivane_standin_copies)
    # The copies follow every rebuild of the tool and the filter.
    set(copies ${CMAKE_BINARY_DIR}/bin/standin/scrivane-encode.exe ${CMAKE_BINARY_DIR}/bin/standin/scrivane.ax)
    add_custom_command(OUTPUT ${copies}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/standin
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:scrivane-encode> $<TARGET_FILE:scrivane_ax>
        ${CMAKE_BINARY_DIR}/bin/standin/
      DEPENDS scrivane-encode scrivane_ax)
    add_custom_target(scrivane_standin_copies ALL DEPENDS ${copies})
  endif()
  add_dependencies(${name} wmvcore scrivane_standin_copies)
endfunction()
