# Two tests read the work tree: the scan of the sources for writes of option
# cells, and the catalogue test, which reads the back end's sources for the
# cells the phases name.  The folder is given to those two files only, so
# that the other test objects stay the same between two checkouts (the
# compiler cache shares them).
if(TARGET borvelkx_tests)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/option_writers_test.cpp
    TARGET_DIRECTORY borvelkx_tests
    PROPERTIES COMPILE_DEFINITIONS "KX_SOURCE_DIR=\"${CMAKE_SOURCE_DIR}\"")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/option_catalogue_test.cpp
    TARGET_DIRECTORY borvelkx_tests
    PROPERTIES COMPILE_DEFINITIONS "BV_SOURCE_DIR=\"${BV_SOURCE_DIR}\"")
endif()
