# The object code emitter's tests check every instruction form against the
# assembler's encoding of the same statement, assembled in memory.
if(TARGET borvelkx_tests)
  target_link_libraries(borvelkx_tests PRIVATE asmkx_core)
endif()
