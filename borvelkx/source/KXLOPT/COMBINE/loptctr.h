/*
 * Repeat loops: the labels that name a repeat's start and end (the pass
 * entries are in lopt_passes.h).
 */
#ifndef BORVELKX_KXLOPT_COMBINE_LOPTCTR_H
#define BORVELKX_KXLOPT_COMBINE_LOPTCTR_H

#include <cstdint>

struct BBlock;
struct ILNode;
struct Loop;
struct Object;

/* DSP_REPEAT: the loop's start and end blocks (its label numbers are the
 * fields LF_DspRepeatStartLabelNo and LF_DspRepeatEndLabelNo). */
enum { LIL_WORD_DSP_REPEAT_START_BLOCK = 2, LIL_WORD_DSP_REPEAT_END_BLOCK = 3 };

/* A new label of the function on the block (mode 1: its first label, 0: its
 * last); its number. */
int32_t newLabelForBlock(BBlock* block, int32_t mode);
/* The block of the current scope whose labels hold the number. */
BBlock* findBlockOfLabel(int32_t label_no);

/* 1 when the code generator of the target takes a converted repeat loop
 * (the driver runs the conversion only then). */
int32_t repeatLoopsAreGenerated(void);
/* The counted-loop conversion of one innermost loop; 1 when converted. */
int32_t makeCTR(Loop* loop);
int32_t loopContainCall(const Loop* loop);
int32_t countLoopStmts(const Loop* loop);
int32_t isDeadAtEndOfLoop(const Loop* loop, const ILNode* leaf);
int32_t hasNoRefFromHeadToThis(const Loop* loop, const ILNode* d, const ILNode* v);
ILNode* getLoopCounterInitial(const Loop* loop, ILNode* use);
ILNode* compIsAdjustableToCTR(const Loop* loop, ILNode* comp, const ILNode* cond);
ILNode* getAssignSourceFromDestination(const ILNode* def);
int32_t isSmallPositiveConstInit(const ILNode* def);
Object* makeTempObject(int32_t attr);
ILNode* insertCTRstmt(ILNode* d, ILNode* comp, ILNode* cond);
ILNode* makeInitialCTR(const Loop* loop, ILNode* init, ILNode* c, ILNode* re);

#endif
