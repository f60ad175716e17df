# The variablization tests compile C loops with this build's front end and run
# the back end on them.  The folders are given to that one file only, so that
# the other test objects stay alike between two checkouts and the compiler
# cache can share them.
if(TARGET borvelkx_tests)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/variable_test.cpp
    TARGET_DIRECTORY borvelkx_tests
    PROPERTIES COMPILE_DEFINITIONS
      "KX_BIN_DIR=\"${CMAKE_BINARY_DIR}/bin\";KX_TESTBIN_DIR=\"${KX_TESTBIN_DIR}\"")
endif()
