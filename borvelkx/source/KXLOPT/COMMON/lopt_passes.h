/*
 * The passes that the low-level pass driver runs: the low-level local
 * optimizations, instruction combining and branch optimization, software
 * pipelining, the reduce, prefetch, reorder and scheduling passes, the
 * common passes, and the driver's own block, debug and stack-pointer passes.
 * The middle-level optimizer's passes on LIL are declared with that
 * optimizer (MOPT/moptcom.h), the depth-first block order with control flow
 * (ANALYZE/CFLOW/cflow_mgr.h).  Every pass works on the current function and
 * scope; the few that report whether they changed code return nonzero then.
 */
#ifndef BORVELKX_KXLOPT_COMMON_LOPT_PASSES_H
#define BORVELKX_KXLOPT_COMMON_LOPT_PASSES_H

#include <cstdint>

#include "Option/stretch_setting.h"

struct BBlock;
struct ILNode;
struct Loop;

/* Instruction combining and branch optimization. */
int32_t UseFSEL(void);
int32_t UseMOVTorSUBC(void);
int32_t CombineBitaccess2nd(void);
void CombineForGBR(void);
void OptimizeForMAC(void);
void PatternMatchForBitopBeforeGRA(void);
void ChangeSubToNeg(void);
void PreDecrement_MACL(void);
void ReturnBlockCopyOptimize(void);
void ReturnBlockCopyAfterGRA(void);
void RestoreFmaddAfterSWPL(void);
/* Held, the combination of multiply-and-add leaves a pipelined loop's forms
 * as they are (lopt,combine_force_accumulative_fmadd_in_swpl_loop): the
 * restoring step after the modulo expansion. */
extern StretchSetting Lopt_PipelinedFmaddAsIs;
void CombineContinuousLoadIntoPostIncrementLoad(void);
void CombineForLoadStoreUpdateAfterGRA(void);
void CombinationAfterSWPL(void);
void LoptCombinationAfterALLOC(void);
void DivideAddInstructionBeforeGRA(void);
void LoptCombineIntAddAfterGRA(void);
void PatternMatchForBitopConvOR(void);
void MakeMOVTForMultipleCondition(void);
void MergeSameBBlock(void);
void LoptDrain(void);
void Hoisting(void);
void ChangeBaseForLoadConstantAfterGRA(void);
void OptimizeforLOADCONST(void);
void CombineAndOrXorMemDirectAfterGRA(void);
void BackEdgeCopyOptimize(void);
void LoptAdjustLoopBackEdge(void);
void LoptAdjustSuccListOrder(void);
void LoptCombineRepeatDivideEndLabel(void);
void BranchPredictionBitSet(void);
void Gluing(void);

/* Low-level local optimizations. */
void ReuseAddressLiteral(void);
void ReuseDataLiteralAggressive(void);
void ReuseDataLiteral(void);
void AddLoadFolding(void);
void Distribute_Stack_Locations(void);
void ZeroExtendRemovalGRA(void);
void PatternMatchBeforeGRA(void);
void SignExtendRemoval(void);
void LoptPatternMatchForIndexRegFolding(void);
void LoptDeleteSameAssign(void);
void DeleteLoadStoreAtEnd(int32_t mode);
void ZeroExtendRemoval(void);
void OptimizeforMUL(void);
void PatternMatchForComp(void);
void LoptAggressiveCopyPropagation(void);
void PatternMatchForCompForBitop(void);
void LoptCopyPropagationForDSP(void);
void LoptDeleteCopyInstructionForDSP(void);
void LoptPatternMatchForDSPZeroRound(void);
void LoptAddressLoadFolding(void);
void LoptAggressiveGlobalCopyPropagation(void);
void LoptGlobalDeleteSameAssign(void);
void PatternMatchForIndirectIndexedRegAddressing(void);
void PatternMatchForDeleteNottNott(void);
void PatternMatchForReverseTbit(void);
void PatternMatchForTbit(void);
void LOPT_ReuseDataLiteralAfterGRA(void);
void PatternMatchForIndexRegFoldingForDisp12(void);
void PatternMatchFor4byteInstruction(void);
void DeleteUselessDMULandMUL(void);
void LOPT_ExpandLoadConst(void);
void DeleteZeroExtendHavingSomeDependenceForCompare(void);
void LOPT_ChangeEXTU(void);
void LoptPatternMatchForImmediateOp(void);
void LoptAggressiveGlobalCopyBackward(void);
void LoptAggressiveGlobalCopyBackwardPattern2(void);
void RefineNodeSequence(void);
void RefineNodeSequenceForBranch(void);
void DeleteUnnecessaryLoadStore(void);

/* The common-subexpression passes on addresses, constants and loads (the
 * base-address change, ADDIL, the loads); CommonAddilRunPRE answers whether
 * the ADDIL pass's partial-redundancy step is to run. */
void ChangeBaseAddress(void);
void CommonAddil(void);
int32_t CommonAddilRunPRE(void);
void CommonLoad(void);

/* Software pipelining. */
void ModuloExpansionSWPL(void);

/* Reduce, prefetch, reorder and global scheduling. */
void LoptCopyPropagationInScope(void);
void DeadCodeRemoval(void);
void HoistADDIL(void);
void LoopInvariantRemovalAfterGRA(Loop* root);
void LoptCodeMotion(Loop* root);
void RegionSchedulePrepass(int32_t postpass);
void Prefetch(void);
void Adjust_BBlock_Size(void);
void Live_Range_Analysis(void);
void Insert_Nop(void);
void DeleteEmptyBBlocks(void);
void Reorder(void);
void AdjustSequenceForLoop(void);
void AdjustSequenceForSwitch(void);

/* The driver's own block, loop, debug and stack-pointer passes. */
void LOPT_LoopDiagnosis(void);
void LoptAlign_4byte_Information_Added(void);
void LOPT_SetInnerMostLoopInfo(void);
void LoptCall_Debug_Information_Added(void);
/* The next call debug number (1 at the start, never reset), the numbering of
 * one statement tree, and its tests. */
extern uint32_t Lopt_CallDebugNumber;
void LOPT_SetCallDebugNumber(ILNode* tree);
/* Before allocation: gives the calls that share the load of their target and
 * that load one provisional mark, which has this bit set and which the
 * numbering after allocation replaces. */
void LOPT_MarkCallGroups(void);
constexpr uint32_t LOPT_CALL_GROUP_MARK = 0x80000000u;
bool LOPT_IsSymbolAddressConstant(const ILNode* node);
bool checkUseRefPointforCall(const ILNode* def);
void LOPT_AllocSpchangeUpdate(void);
void LOPT_ClearSpchangeMarks(void);
int32_t LOPT_MarkInnerMostLoopBlocks(Loop* loop);
/* The running stack-pointer change of LOPT_AllocSpchangeUpdate and its walks. */
extern int32_t Lopt_SpChange;
void LOPT_AdjustSpOffsetsInBlock(BBlock* block);
void LOPT_AdjustSpOffsetsInTree(ILNode* node);

#endif
