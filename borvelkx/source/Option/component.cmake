# The scan of the sources for writes of option cells reads the work tree: the
# folder is given to that one test file only, so that the other test objects
# stay the same between two checkouts (the compiler cache shares them).
if(TARGET borvelkx_tests)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/option_writers_test.cpp
    TARGET_DIRECTORY borvelkx_tests
    PROPERTIES COMPILE_DEFINITIONS "KX_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
endif()
