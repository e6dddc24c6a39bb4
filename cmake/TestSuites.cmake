# woolrun_test_suites(target WORKING_DIRECTORY dir ENVIRONMENT env GL_ENVIRONMENT gl-env):
# one CTest test per GoogleTest suite of the program, named "<program>.<suite>", running that
# suite's tests in one process (--gtest_filter=<suite>.*). A process per test spent most of a run
# starting programs and, under the sanitizers, checking for leaks at each exit: the engine tests
# take 29 s in one sanitized process and 270 s as 506. Suites whose names end in "Gl" open a GL
# context: they carry the label "gl" and get the GL environment.
# The suites are listed when ctest runs, not at build time, so a sanitizer build never runs a test
# program while building; a program that cannot list its tests becomes a failing test.
function(woolrun_test_suites target)
  cmake_parse_arguments(arg "" "WORKING_DIRECTORY" "ENVIRONMENT;GL_ENVIRONMENT" ${ARGN})
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(WOOLRUN_SUITES_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(WOOLRUN_SUITES_NAME [==[${target}]==])
set(WOOLRUN_SUITES_WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==])
set(WOOLRUN_SUITES_ENVIRONMENT [==[${arg_ENVIRONMENT}]==])
set(WOOLRUN_SUITES_GL_ENVIRONMENT [==[${arg_GL_ENVIRONMENT}]==])
include([==[${WOOLRUN_ROOT}/cmake/TestSuitesList.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
