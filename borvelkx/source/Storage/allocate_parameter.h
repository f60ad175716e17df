/*
 * Frame placement of a function's automatic variables and parameters.  After
 * these, every parameter and automatic variable has section STACK and a
 * location: a frame offset, LOC_IN_REGISTER for a register parameter that
 * stays in its register, or LOC_NO_FRAME_SLOT for an automatic variable left
 * to the register allocator.
 */
#ifndef BORVELKX_STORAGE_ALLOCATE_PARAMETER_H
#define BORVELKX_STORAGE_ALLOCATE_PARAMETER_H

#include <cstdint>

struct DictSymbol;
struct FunctionRecord;

void AllocateAutoChain(FunctionRecord* dict, DictSymbol* first);
void AllocateParameters(FunctionRecord* dict);
void Param_AssignRegister(FunctionRecord* dict, DictSymbol* parameter, bool first_pass);
void Param_AllocOnStack(DictSymbol* parameter);
/* Whether a parameter passed in a register is kept in a frame slot (which the
 * prologue stores the register into) rather than in its register. */
bool Param_NeedsFrameHome(const FunctionRecord* dict, const DictSymbol* parameter);

#endif
