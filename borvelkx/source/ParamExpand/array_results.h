/*
 * Array-valued function results: the caller passes the destination array by
 * reference as a hidden first argument, and the callee's result symbol
 * becomes its first parameter.  C functions return no arrays.
 */
#ifndef BORVELKX_PARAMEXPAND_ARRAY_RESULTS_H
#define BORVELKX_PARAMEXPAND_ARRAY_RESULTS_H

struct ILNode;
struct FunctionRecord;

bool PE_AssignArrayFuncResult(ILNode* assignment);
void PE_DropArrayReturnValue(ILNode* ret);
void PE_ArrayResultToFirstParam(FunctionRecord* function);

#endif
