# The object code emitter's tests check every instruction form against the
# assembler's encoding of the same statement, assembled in memory.
if(TARGET borvelkx_tests)
  target_link_libraries(borvelkx_tests PRIVATE asmkx_core)
  # The assembly writer's tests run this build's assembler, wherever they are
  # started from; only that file names the build folder, so the other test
  # objects stay the same between two builds for the compiler cache.
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/asm_writer_test.cpp
    TARGET_DIRECTORY borvelkx_tests
    PROPERTIES COMPILE_DEFINITIONS KX_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endif()
