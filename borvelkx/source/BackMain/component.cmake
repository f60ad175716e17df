# The command configuration file that ships with the compiler, in the library
# folder that KXC_LIB names (build/lib).
configure_file(${CMAKE_CURRENT_LIST_DIR}/borvelkx.acf ${CMAKE_BINARY_DIR}/lib/borvelkx.acf COPYONLY)

# Helper of the end-to-end tests: writes and reads .cmn files and lists message files.
kx_add_test_program(bv_cmn_tool SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/tools/bv_cmn_tool.cpp LIBS kxcmn)
