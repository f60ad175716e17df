/*
 * The rewriting half of the common-subexpression engine: once the solution
 * of a subexpression is in its block records, its marked occurrences are
 * replaced by reads of one new temporary, the first of a run and the
 * computations that later reads need become assignments to it, and with
 * partial_redundancy the computation goes to the end of every INSERT block.
 * The computations that the rewriting detaches are reused for the new
 * assignments; those left over wait on the delete list until the batch ends.
 */
#ifndef BORVELKX_MOPT_ENGINE_DELETE_H
#define BORVELKX_MOPT_ENGINE_DELETE_H

#include <cstdint>

#include "MOPT/ENGINE/engine_ilmanager.h"
#include "MOPT/ENGINE/engine_list.h"

struct BBlock;
struct BBmanager;
struct ILNode;
struct Object;

/* Trees taken out of the program, freed when the batch ends. */
extern LinkManager* deleteILlist;
void freeDeleteILlist(void);

struct SubtreeStack {
    LinkManager* subtrees; /* the head is the top */
    ILNode* first; /* the first subtree ever pushed */
};
SubtreeStack* newSubtreeStack(void);
void pushSubtreeStack(SubtreeStack* stack, ILNode* subtree);
ILNode* popSubTreeStack(SubtreeStack* stack);
void moveSubtreeToDeleteList(SubtreeStack* stack);

void registerNodeToReanalyze(ILNode* node);
void moptRegisterTreeToReanalyze(ILNode* tree);

bool minusIsMinority(int32_t number);
Object* newTmpObjectForILmanager(const ILmanager* manager);
void addDeleteTag(LinkManager* tags, ILmanager* manager, uint8_t minus);
void subInfoFromBBmanager(int32_t number, LinkManager* tags);

ILNode* extractRefPointFromILmanager(ILmanager* chain, const ILNode* operand, uint8_t inverse);
void detachChainTerms(ILmanager* chain);
ILNode* makeSubexpression(ILNode* first, ILNode* second, int32_t pattern, ILmanager* chain, int32_t number);
void insertTmpILmanager(ILmanager* chain, ILmanager* tmp_manager, int32_t pattern, int32_t number);
ILNode* assembleRefPoint(ILmanager* chain, LinkManager* terms, uint32_t attribute, uint32_t type_code);
ILNode* assembleSubexpression(ILmanager* chain);

ILNode* deleteAddExpression(
    ILmanager* chain, int32_t number, Object* tmp_object, LinkManager* analysis, LinkManager* tags);
ILNode* deleteSimpleExpression(ILmanager* manager, Object* tmp_object, LinkManager* analysis, LinkManager* tags);
void deleteSubexpression(int32_t number, LinkManager* analysis);

bool isOneBitFieldOfRegion(const ILNode* node);
bool isGlobalBitRegionLogicOp(const ILNode* node);
void insertStmt(BBmanager* record, Object* tmp_object, int32_t dfn, ILNode* subtree);
void setOutsideScopeDef(ILNode* node);
bool lastStmtIsIF(const BBlock* block);
int32_t findInsertPosition(BBmanager* record, const BBlock* block);
bool insertImpossible(BBmanager* record);

/* --- one batch of the middle-level pass -------------------------------------- */
void initialPRE(void);
void runPRE(void);
void terminatePRE(void);
struct MorelGraph;
/* A computation can be placed at the end of the block. */
bool insertPossibleAtBlockEnd(BBmanager* record, const BBlock* block);
/* Code hoisting for the subexpression of subscript i, after the solution. */
void codeHoistingInPRE(MorelGraph* graph, BBmanager* record, ArrayManager* analyze_exp, int32_t i);

#endif
