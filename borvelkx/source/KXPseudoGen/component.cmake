# Helper of the end-to-end tests: checks the instructions of pseudo-code dumps
# against the machine description's instruction sets of a model.
kx_add_test_program(pg_model_check SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/tools/pg_model_check.cpp
                    LIBS borvelkx_core)
