# Helper of the end-to-end tests: writes small unit files and damages them.
kx_add_test_program(bv_cif_tool SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/tools/bv_cif_tool.cpp)
if(TARGET bv_cif_tool)
  target_include_directories(bv_cif_tool PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
endif()
# Helper of the end-to-end tests: sets what the unit reader made of a unit
# beside the unit's bytes.
kx_add_test_program(bv_cif_records SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/tools/bv_cif_records.cpp
                    LIBS borvelkx_core)
