# In a unity build these library sources are compiled on their own: their file-local helpers
# share names (or overloads of a name) with another file of their folder, which in one batch
# would clash or could call the other file's helper.
set(RENDO_UNITY_ALONE
  cashbook/cashjournals.cpp
  comm/TfmDataTusinCloud.cpp
  comm/TfmDataTusinRun.cpp
  comm/TfrmTusinSettei.cpp
  comm/filecipher.cpp
  comm/relayconnection.cpp
  comm/tusinsend.cpp
  controls/TMessageBox.cpp
  controls/TMessageBox2.cpp
  controls/TInputDlgBox.cpp
  core/helppage.cpp
  core/userlist.cpp
  dataselect/TDataListKensakuBox.cpp
  dataselect/TDataPlaceBox.cpp
  dataselect/TDataSentakuBox.cpp
  dataselect/TDataSentakuBoxDelete.cpp
  dataselect/TDataSentakuBoxKyoyu.cpp
  dataselect/TDataSentakuBoxNew.cpp
  dataselect/TDataSentakuBoxRestore.cpp
  dataselect/TDataSentakuBoxTakeOut.cpp
  dataselect/TFileOperationBox.cpp
  dataselect/TLogonBox.cpp
  dataselect/TServerSentakuBox.cpp
  dataselect/serverarea.cpp
  db/service.cpp
  linkage/dbpriorbudget.cpp
  linkage/dbtrialbalance.cpp
  linkage/medicalperiodrange.cpp
  linkage/periodrange.cpp
  linkage/priorbudget.cpp
  platform/folders.cpp
  webexport/sqlvalue.cpp
)

# One library per source folder: every .cpp in the folder (not in subfolders named "main").
# Globbing keeps folders independent: adding a file needs no edit of a shared list.
function(rendo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
                                     ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  rendo_unity_batches(${name})
  foreach(src IN LISTS srcs)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(rel IN_LIST RENDO_UNITY_ALONE)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# One GoogleTest binary per test folder: every .cpp in it, run through CTest.
function(rendo_tests name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS;LABELS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  rendo_unity_batches(${name})
  # The support library holds main(): link it whole so that its object is taken.
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} "$<LINK_LIBRARY:WHOLE_ARCHIVE,rendo_testsupport>" GTest::gtest GTest::gmock)
  # One CTest test per GoogleTest suite: every test process starts the embedded Firebird engine,
  # which costs about a second, so a suite shares one process while suites still run in parallel.
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${name}> -D OUT=${list_file} -D NAME=${name}
            -D WORKDIR=${dir} -D "ENVS=QT_QPA_PLATFORM=offscreen;RENDO_SOURCE_DIR=${PROJECT_SOURCE_DIR};RENDO_BUILD_DIR=${PROJECT_BINARY_DIR}"
            -D "LABELS=${ARG_LABELS}"
            -P ${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake
    BYPRODUCTS ${list_file}
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${list_file})
endfunction()

# Debug information costs about a third of the compilers' processor time and most of what the
# linker reads and writes; a CI run reads none of it (scripts/test turns it off when CI=true).
# The build type's other flags (optimisation, NDEBUG) stay as they are.
option(RENDO_DEBUG_INFO "Build with debug information (-g)" ON)
if(NOT RENDO_DEBUG_INFO)
  foreach(lang C CXX)
    foreach(type RELWITHDEBINFO DEBUG)
      string(REGEX REPLACE "(^| )-g[0-9]*( |$)" " " CMAKE_${lang}_FLAGS_${type} "${CMAKE_${lang}_FLAGS_${type}}")
    endforeach()
  endforeach()
endif()

# A CI build compiles each library and test program in batches of its sources, one compiler run
# per batch (scripts/test turns it on when CI=true): the sources share their heavy headers (Qt,
# GoogleTest, the fixtures), which a batch parses once; it halves the libraries' compile time.
# Sources whose file-local names clash with another file of their folder are compiled on their own
# (RENDO_UNITY_ALONE above, tests/CMakeLists.txt).
option(RENDO_UNITY_BUILD "Compile the libraries and test programs in batches of sources (unity build)" OFF)
set(RENDO_UNITY_BATCH_SIZE 8 CACHE STRING "sources per batch of a unity build")
function(rendo_unity_batches name)
  if(RENDO_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${RENDO_UNITY_BATCH_SIZE})
    # The warning is about a header's types using an anonymous namespace; in a batch every source
    # but the first is an included file, so each test fixture in an anonymous namespace would trip it.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
