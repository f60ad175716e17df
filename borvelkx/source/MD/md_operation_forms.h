/*
 * The operand forms of the LIL operations the machine computes into their
 * first operand (t = t op b): which operations they are and which of them may
 * take their operands the other way round.
 */
#ifndef BORVELKX_MD_MD_OPERATION_FORMS_H
#define BORVELKX_MD_MD_OPERATION_FORMS_H

#include <cstdint>

bool MD_IsTwoAddressOperation(int32_t kind);
bool MD_IsCommutativeOperation(int32_t kind);

#endif
