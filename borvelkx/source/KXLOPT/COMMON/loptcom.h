/*
 * The data-flow questions of the low-level passes on reference leaves
 * (LIL_OPT_ID, LIL_OPT_TEMP, OPT_REG): is a leaf an optimisable reference,
 * which single definition reaches a use in its block, is a variable defined or
 * used between two statements, does a node sit inside a combined statement.
 * All are queries; a violated precondition is an internal error.
 */
#ifndef BORVELKX_KXLOPT_COMMON_LOPTCOM_H
#define BORVELKX_KXLOPT_COMMON_LOPTCOM_H

#include <cstdint>
#include <functional>

struct BBlock;
struct Dependence;
struct ILNode;
struct Object;

/* The prefix of the low-level passes' internal-error texts. */
#define LOPT_EXCUSE "lopt excuse me.(;_;)\n       "

int32_t isSameVariable(const ILNode* a, const ILNode* b);
int32_t isRefPoint(const ILNode* node);
int32_t hasNoDependence(const ILNode* leaf);
int32_t isRefPointOfKind3(const ILNode* leaf);
/* The Object's flow is analysed again now if it was marked invalid. */
void refreshObject(Object* o);
/* The dependence holds on every path (DF_IsCertain). */
bool isCertainDependence(const Dependence* d);
void registerRefPointToReanalyze(ILNode* node);
void registerInvalidRefPointToReanalyze(ILNode* node);
void registerTreeToReanalyze(ILNode* tree);
ILNode* getUniqUseRefPoint(ILNode* def);
ILNode* getUniqDefineRefPoint(ILNode* use);
ILNode* getUniqDefineRefPointInBB(ILNode* use);
ILNode* getUniqDefineRefPointInBBforLoad(ILNode* use);
/* mode 1: defined, 2: used, 0: either, strictly between the two statements */
int32_t checkDefineUseExist(ILNode* var, ILNode* upper, ILNode* lower, int32_t mode);
int32_t isDead(ILNode* def);
int32_t isCombineStmt(const ILNode* node);
int32_t isIntConstOrImmediate(const ILNode* node, int32_t* value);
ILNode* makeIntImmediate(int32_t value);
/* With set 0 the required register number of the leaf; with set 1 it is set. */
int32_t setRequiredRegNo(ILNode* leaf, int32_t regno, int32_t set);
/* Calls visit with the statement of every statement head of every LIL block
 * of the current scope, blocks in depth-first order.  The next head is taken
 * before the call, so visit may delete the statement it is given; with
 * stop_when_block_empties the walk leaves a block whose last statement went. */
void LoptForEachStmt(const std::function<void(ILNode*)>& visit, bool stop_when_block_empties = false);
/* The registers that plain REG leaves of the current scope name: the data
 * flow does not see those references, so a rewrite on reference points
 * leaves these registers alone.  Computed by LoptScanRegLeaves at a pass's
 * start. */
void LoptScanRegLeaves(void);
bool LoptIsRegLeafRegister(int32_t reg);
/* The leaf is an OPT_REG whose register a plain REG leaf also names. */
bool LoptHasHiddenReferences(const ILNode* leaf);
/* A statement of the block names the register through a plain REG leaf. */
bool LoptBlockNamesPlainRegister(const BBlock* b, int32_t reg);
/* A block of the current scope reads the register through a plain REG leaf
 * before it writes the register itself: a value that crosses blocks where
 * the data flow does not see it.  Where none does, every plain leaf's value
 * is read in the block that gave it. */
bool LoptPlainRegisterReadAcrossBlocks(int32_t reg);

#endif
