/*
 * Results returned through memory (target PPC): the caller passes the address
 * of the destination as a hidden first argument, the callee stores its result
 * there through its result symbol, which becomes its first parameter.
 */
#ifndef BORVELKX_PARAMEXPAND_STRUCT_CALL_H
#define BORVELKX_PARAMEXPAND_STRUCT_CALL_H

struct ILNode;
struct FunctionRecord;

/* Caller side, on every CALL and LIB_CALL of the walk. */
void PE_ExpandStructCall(ILNode* call);
/* dest = call() of such a value becomes call(&dest) in the assignment's place. */
void PE_AssignCallResultInPlace(ILNode* assignment);
/* return v becomes result = v; return. */
void PE_ExpandStructReturn(ILNode* ret);
/* Callee side, once per function after the walk. */
void PE_ResultToFirstParam(FunctionRecord* function);

#endif
