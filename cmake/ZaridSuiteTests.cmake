# Run by CTest before the tests (see zarid_test): lists a GoogleTest program's
# suites and registers one test per suite, so a suite's cases share one
# process start instead of loading Qt and every imaging library once per case.
# A test is named <program>:<suite>, as two programs may hold suites of the
# same name. A suite with a skipped case still passes or fails on its other
# cases: CTest's skip pattern would mark the whole suite skipped whatever its
# exit code, hiding a failure beside the skip.
#   zarid_suite_tests(<program> <tests file> <work dir> <launcher;args> <timeout s>)
function(zarid_suite_tests exe tests_file work_dir launcher timeout)
  get_filename_component(program "${exe}" NAME)
  if(NOT EXISTS "${tests_file}" OR NOT "${tests_file}" IS_NEWER_THAN "${exe}" OR
     NOT "${tests_file}" IS_NEWER_THAN "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    execute_process(COMMAND ${launcher} "${exe}" --gtest_list_tests
      WORKING_DIRECTORY "${work_dir}" TIMEOUT ${timeout}
      OUTPUT_VARIABLE listing RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Listing the tests of ${exe} failed (${result}):\n${listing}")
    endif()
    set(content "")
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
      # A suite line starts in the first column and ends with a dot, maybe
      # followed by a "# TypeParam = ..." comment.
      if(line MATCHES "^([A-Za-z_0-9/]+)\\.( .*)?$")
        set(suite ${CMAKE_MATCH_1})
        set(name "${program}:${suite}")
        string(APPEND content
          "add_test([==[${name}]==] ${launcher} [==[${exe}]==] [==[--gtest_filter=${suite}.*]==])\n"
          "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${work_dir}]==])\n")
      endif()
    endforeach()
    file(WRITE "${tests_file}" "${content}")
  endif()
  include("${tests_file}")
endfunction()
