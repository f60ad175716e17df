# The catalogue test reads the back end's sources for the cells the phases
# name.  The folder is given to that one file only, so that the other test
# objects stay alike between two checkouts and the compiler cache can share
# them.
if(TARGET borvelkx_tests)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/option_catalogue_test.cpp
    TARGET_DIRECTORY borvelkx_tests
    PROPERTIES COMPILE_DEFINITIONS "BV_SOURCE_DIR=\"${BV_SOURCE_DIR}\"")
endif()
