/*
 * The bookkeeping half of the common-subexpression engine: the information
 * carry that describes one occurrence or kill point, the expression table
 * that maps the key of an expression to its subexpression number, the kill
 * manager that lists the statements defining an operand variable, and per
 * subexpression the record of its occurrences and kills by block and
 * statement, from which come the local properties TRANSP, COMP and ANTLOC
 * of the Morel-Renvoise equations and, after their solution, the statements
 * that read or save the temporary.
 *
 * Every record lives in the engine's storage (engine_memory.h) and goes with
 * it at the end of a batch.  Hash keys are numbers (dictionary, constant and
 * data-flow Object numbers, constant values), never addresses, so every
 * order is the same from run to run and host to host.
 */
#ifndef BORVELKX_MOPT_ENGINE_TABLE_H
#define BORVELKX_MOPT_ENGINE_TABLE_H

#include <cstdint>
#include <unordered_map>

#include "MOPT/ENGINE/engine_list.h"

struct ILNode;
struct MorelGraph;

/* --- the information carry ---------------------------------------------- */
struct InfoCarry {
    int32_t dfn;
    ILNode* stmtHead;
    uint8_t minus;
    void* ilManager;
    int32_t kind;
    ArrayManager* operands; /* operand nodes at 0..2 */
    ILNode* node;
    int32_t pattern; /* 0 none inverted, 1 the second, 2 the first, 3 both, 4 no pattern */
    uint8_t kill;
};

InfoCarry* newInfoCarry(void);
void freeInfoCarry(InfoCarry* carry);
int32_t tagMatchFunc(const void* a, const void* b);
void newStaticInfoCarry(void);
void freeStaticInfoCarry(void);
InfoCarry* popStaticInfoCarry(void);
void pushStaticInfoCarry(InfoCarry* carry);
/* The operands a carry holds (one past its highest written subscript). */
int32_t carryOperandCount(const InfoCarry* carry);
ILNode* carryOperand(const InfoCarry* carry, int32_t i);

/* --- the identity of leaves ---------------------------------------------- */
uint64_t getScalarVarID(const ILNode* node);
bool scalarVarMatch(const ILNode* a, const ILNode* b);
/* Attribute code of a node's type: pointer 7, structure 16, else its own. */
int32_t engineTypeCode(const ILNode* node);

/* --- the expression table ------------------------------------------------ */
struct AddManager {
    Hashlist* chains;
    Hashlist* indexes;
    Hashlist* indirects;
    Hashlist* operations;
    Hashlist* libCalls;
    int32_t lastHit;
};
extern AddManager* SubexpTable;

void newAddManager(void);
void freeAddManager(void);
int32_t operationType(const InfoCarry* carry);
bool findAddManager(AddManager* table, const InfoCarry* carry);
int32_t retrieveAddManager(AddManager* table);
bool putToAddManager(AddManager* table, InfoCarry* carry, int32_t number);
bool opPatternMatch(int32_t op_class, int32_t stored, int32_t asked);
void setMinusField(InfoCarry* carry);

/* --- the kill manager ---------------------------------------------------- */
struct KillStatement {
    int32_t dfn;
    ILNode* stmtHead;
};
struct KillVariable {
    LinkManager* statements;
    const ILNode* var;
};
struct KillManager {
    Hashlist* variables;
};
extern KillManager* SubexpKills;

void newKillManager(void);
void freeKillManager(void);
bool notDefineVar(const ILNode* operand);
bool findKill(KillManager* km, const ILNode* var);
bool getKillInformation(KillManager* km, const ILNode* var);
void resetCurrentKill(KillManager* km);
bool nextKill(KillManager* km);
void retrieveKill(KillManager* km, int32_t* dfn, ILNode** stmt_head);

/* --- block and statement information -------------------------------------- */
struct stmtOccurrence {
    void* ilManager;
    ILNode* node; /* the operation node of the occurrence */
    uint8_t minus;
};
struct stmtInformation {
    ILNode* stmt; /* its statement head */
    int32_t expNum;
    uint8_t kill, del, save;
    LinkManager* occurrences;
};
struct BBinformation {
    int32_t dfn;
    int32_t occurrenceCount;
    int32_t stmtCount;
    LinkManager* statements;
    uint8_t transp, comp, antloc;
    uint8_t insert, del, save;
};
struct BBmanager {
    int32_t occurrenceCount;
    int32_t blockCount;
    int32_t minusCount;
    uint8_t killsRegistered;
    LinkManager* blocks; /* grown and shrunk only by the calls below */
    KeyIndex* byDfn; /* the elements of blocks by their blocks' numbers */
    int32_t weight;
    int32_t innerBlockOnly;
    /* cursors of the walk over the occurrences to be rewritten */
    LinkElement* delBlock;
    LinkElement* delStmt;
    LinkElement* delOccurrence;
};

BBmanager* newBBmanager(void);
bool addBBmanager(BBmanager* record, InfoCarry* tag);
bool subBBmanager(BBmanager* record, InfoCarry* tag);
BBinformation* addDummyBBinformation(BBmanager* record, int32_t dfn);
BBinformation* findBBinformation(BBmanager* record, int32_t dfn);
bool registerKillToBBmanager(int32_t number, InfoCarry* first);
/* Marks the statements (heads in block order, place giving each head's
 * position in the block) as kills of the block's record, in one pass over
 * its statement records. */
void addOrderedKills(BBmanager* record, int32_t dfn, ILNode* const* heads, int32_t count,
    const std::unordered_map<const ILNode*, int32_t>& place);
void calculateLocal(BBinformation* info);
void calculateLocalAll(BBmanager* record);
void calculateDeleteInBB(BBinformation* info);
void calculateDeleteAll(BBmanager* record);
void clearBBinformation(BBinformation* info);
void clearBBmanager(BBmanager* record);
bool findDelete1st(BBmanager* record, stmtOccurrence** out);
bool findDelete(BBmanager* record, stmtOccurrence** out);
void calculateWeightBBmanager(BBmanager* record);
/* Whether a subexpression may be rewritten although a prohibition holds:
 * some occurrence is not of the pattern, or two have equal parents. */
bool isCommonParentKind(const ILNode* node);
bool zz_findCommonParentOfSpecifiedPattern(BBmanager* record, bool (*pattern)(const ILNode*));

/* --- subexpression numbering --------------------------------------------- */
extern ArrayManager* SubexpNumbers;

void newSubexpressionID(void);
void freeSubexpressionID(void);
int32_t newSubexpressionNumber(BBmanager* record);
BBmanager* zz_subexpressionIDtoBB(int32_t number);
void addAnalyzeExp(ArrayManager* analyze_exp, int32_t number);
void freeAnalyzeExp(ArrayManager* analyze_exp);
int32_t putSubexpToTable(InfoCarry* carry, int32_t* number);
void deleteSubexpFromTable(InfoCarry* carry, int32_t number);
void zz_setInformationToMorel(ArrayManager* analyze_exp, int32_t k, MorelGraph* graph);
void returnInformationToBB(ArrayManager* analyze_exp, int32_t k, MorelGraph* graph);
void solveAllSubexpressions(MorelGraph* graph, ArrayManager* analyze_exp, bool full);

/* --- the graph of the current scope --------------------------------------- */
struct BBlock;
bool bblockIsInScope(const BBlock* block);
MorelGraph* makeMorelGraph(int32_t last);
void freeMorelGraph(MorelGraph* graph);
BBlock* getBBlockFromDFN(int32_t dfn);

#endif
