# Writes the CTest entries of one GoogleTest binary, one per suite (run at build time).
# In: EXE, OUT, NAME, WORKDIR, ENVS, LABELS.
# A suite is reported skipped by its exit status (tests/support/suiteresult.h), never by its
# output: "[  SKIPPED ]" stands in the output of a suite that also failed.
# The measured costs of the long suites (suite-costs.txt beside this file), so that CTest starts them first.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/suite-costs.txt cost_lines REGEX "^[^#]")
foreach(line IN LISTS cost_lines)
  if(line MATCHES "^([^ ]+) +([0-9.]+)$")
    string(MAKE_C_IDENTIFIER "cost_${CMAKE_MATCH_1}" key)
    set(${key} ${CMAKE_MATCH_2})
  endif()
endforeach()
execute_process(COMMAND ${EXE} --gtest_list_tests
  WORKING_DIRECTORY ${WORKDIR}
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_QUIET
  TIMEOUT 120)
if(NOT rc EQUAL 0)
  file(WRITE ${OUT} "add_test(${NAME}_NOT_LISTED ${EXE} --gtest_list_tests)\n")
  return()
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  # Suite lines have no indentation and end in "."; parameterised ones carry a comment.
  if(line MATCHES "^([A-Za-z_0-9/]+)\\.( |$)")
    set(suite ${CMAKE_MATCH_1})
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    string(APPEND content "add_test([=[${NAME}:${suite}]=] [=[${EXE}]=] [=[--gtest_filter=${suite}.*]=])\n")
    string(APPEND content "set_tests_properties([=[${NAME}:${suite}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=] ENVIRONMENT [=[${ENVS}]=] LABELS [=[${LABELS}]=] SKIP_RETURN_CODE 77 TIMEOUT 900)\n")
    string(MAKE_C_IDENTIFIER "cost_${NAME}:${suite}" key)
    if(DEFINED ${key})
      string(APPEND content "set_tests_properties([=[${NAME}:${suite}]=] PROPERTIES COST ${${key}})\n")
    endif()
  endif()
endforeach()
file(WRITE ${OUT} "${content}")
