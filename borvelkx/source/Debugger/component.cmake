# The unit writer's tests compile units of the front end's test corpus with
# this build's programs.  The source and build folders are given to that one
# file only: a definition that names the work tree would make every test
# object of the program differ between two checkouts, and the compiler cache
# could share none of them.
if(TARGET borvelkx_tests)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/mil_to_cil_test.cpp
    TARGET_DIRECTORY borvelkx_tests
    PROPERTIES COMPILE_DEFINITIONS
      "KX_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\";KX_BIN_DIR=\"${CMAKE_BINARY_DIR}/bin\";KX_TESTBIN_DIR=\"${KX_TESTBIN_DIR}\"")
endif()
