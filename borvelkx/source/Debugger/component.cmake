# The unit writer's tests compile units of the front end's test corpus.
if(TARGET borvelkx_tests)
  target_compile_definitions(borvelkx_tests PRIVATE KX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
