# The command configuration file that ships with the compiler, in the system
# directory that KXC_LIB names: build/bin beside the programs the driver starts,
# and build/lib for the back end's own tests.
configure_file(${CMAKE_CURRENT_LIST_DIR}/borvelkx.acf ${CMAKE_BINARY_DIR}/bin/borvelkx.acf COPYONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/borvelkx.acf ${CMAKE_BINARY_DIR}/lib/borvelkx.acf COPYONLY)

# Helper of the end-to-end tests: writes and reads .cmn files and lists message files.
