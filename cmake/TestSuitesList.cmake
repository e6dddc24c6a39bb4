# Run by ctest (cmake/TestSuites.cmake): lists the program's GoogleTest suites and adds a test for
# each. The WOOLRUN_SUITES_* variables name the program, its working folder and environments.
if(NOT EXISTS "${WOOLRUN_SUITES_PROGRAM}")
  add_test("${WOOLRUN_SUITES_NAME}.NOT_BUILT" "${WOOLRUN_SUITES_PROGRAM}")
  return()
endif()
execute_process(COMMAND "${WOOLRUN_SUITES_PROGRAM}" --gtest_list_tests
                WORKING_DIRECTORY "${WOOLRUN_SUITES_WORKING_DIRECTORY}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  # The listing run again as a test: it fails there, with the program's own words.
  add_test("${WOOLRUN_SUITES_NAME}.NOT_LISTED" "${WOOLRUN_SUITES_PROGRAM}" --gtest_list_tests)
  set_tests_properties("${WOOLRUN_SUITES_NAME}.NOT_LISTED" PROPERTIES
                       WORKING_DIRECTORY "${WOOLRUN_SUITES_WORKING_DIRECTORY}")
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end in a dot ("Suite." or "Prefix/Suite/0.",
  # perhaps followed by "  # TypeParam = ..."); test lines are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${WOOLRUN_SUITES_NAME}.${suite}")
    add_test("${name}" "${WOOLRUN_SUITES_PROGRAM}" "--gtest_filter=${suite}.*")
    if(suite MATCHES "Gl(/[0-9]+)?$")
      set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${WOOLRUN_SUITES_WORKING_DIRECTORY}"
                           LABELS gl ENVIRONMENT "${WOOLRUN_SUITES_GL_ENVIRONMENT}")
    else()
      set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${WOOLRUN_SUITES_WORKING_DIRECTORY}"
                           ENVIRONMENT "${WOOLRUN_SUITES_ENVIRONMENT}")
    endif()
  endif()
endforeach()
