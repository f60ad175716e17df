/*
 * Constant, initial-value and copy propagation: the tests they share and the
 * stages of copy propagation, for the passes of the middle-level and
 * low-level optimizers that call them.  The yes/no answers are nonzero for yes.
 */
#ifndef BORVELKX_MOPT_PROPAGATION_H
#define BORVELKX_MOPT_PROPAGATION_H

#include <cstdint>
#include <unordered_set>

struct DictSymbol;
struct ILNode;
struct MoptListCell;

/* Set at the start of each copy-propagation run after global register
 * allocation when the scope holds a branch table. */
extern int32_t CopyScopeHasBranchTable;

void InitialValuePropagation(void);
void PropagateConstantCopy(ILNode* assignment);
int32_t IsPropagatableConstantType(const ILNode* target, const ILNode* value);
int32_t IsConstantCopyCandidate(const ILNode* assignment);
int32_t IsPlainUseOfDefinition(const ILNode* definition, const ILNode* use);
int32_t CanPropagateConstantToUse(const ILNode* assignment, const ILNode* use);

int32_t IsCopyCandidate(ILNode* copy);
void PropagateCopyInBlock(ILNode* copy);
int32_t CanPropagateCopyInBlock(ILNode* copy, ILNode* use);
int32_t IsCopyAvailableAtUse(ILNode* copy, ILNode* use, int32_t entry_number);
int32_t IsCopyKilledInItsBlock(ILNode* copy);
int32_t IsCopyKilledBeforeUse(ILNode* copy, ILNode* use);
int32_t PointerSourceReachesIndirectOf(ILNode* source, const DictSymbol* symbol);
int32_t DefinitionFeedsIndirectOf(ILNode* definition, const DictSymbol* symbol);
/* Every reaching definition of the use is one of the listed copy statements. */
int32_t AllReachingDefsAreCopies(ILNode* use, const MoptListCell* statements);
int32_t ScopeHasBranchTable(void);
void BuildCopyTable(void);
void ComputeAvailableCopies(void);
void PropagateCopiesGlobally(void);
ILNode* MakeCopyReplacement(ILNode* use, ILNode* value);
void MarkUseStatementCopyChanged(ILNode* use);
/* Reads of LIL copies that the copy propagation of the current run leaves
 * reading their copy (chosen by the low-level optimizer before it starts the
 * run); null for none.  The set is the caller's and stays unchanged. */
void KeepCopyUses(const std::unordered_set<const ILNode*>* uses);

#endif
