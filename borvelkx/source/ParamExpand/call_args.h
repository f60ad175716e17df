/*
 * Rewrites of call results and argument operands that the expansion walk
 * applies to calls, arguments and some arithmetic nodes.
 */
#ifndef BORVELKX_PARAMEXPAND_CALL_ARGS_H
#define BORVELKX_PARAMEXPAND_CALL_ARGS_H

struct ILNode;
struct Csym;

void ExpandCallWithLongReturnValue(ILNode* call);
bool hasLongReturnValue(const ILNode* call);
void ExpandOmittedArgument(ILNode* arg);
void ExpandLongActualValueParam(ILNode* arg);
void ExpandActualAddressParamOfExp(ILNode* arg);
void ExpandIntConstArg(ILNode* arg);
void EnsureConstLocationOfNode(ILNode* node);
void ExpandChildHasNotAddress(ILNode* node);
/* Gives an integer constant of at most 4 bytes a literal by putting it on the
 * unit's integer-constant chain; other constants get one anyway. */
void PE_EnsureConstLocation(Csym* constant);

#endif
