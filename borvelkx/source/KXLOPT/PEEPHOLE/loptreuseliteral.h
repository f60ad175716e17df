/*
 * Literal reuse: the builders of the LIL shapes the literal passes insert,
 * the literal occurrence tables and the passes' workers.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTREUSELITERAL_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTREUSELITERAL_H

#include <cstdint>

struct BBlock;
struct Csym;
struct ILNode;
struct RefBlock;

/* --- builders ---------------------------------------------------------------- */

/* The value of a LOAD or STORE displacement; -2^31 for a register. */
int32_t getDispValue(const ILNode* d);
/* A new bare LIL_CONST of the dictionary constant, typed by its ATTR code. */
ILNode* makeLilConstOfCsym(const Csym* c);
/* The defining leaf of a new compiler temporary typed like the node. */
ILNode* makeTempLike(const ILNode* x);
/* A new bare d := load_constant(c), the load typed like d. */
ILNode* makeLoadConstAssign(ILNode* d, ILNode* c);
/* t := load_constant(c) placed before n's statement; t's defining leaf. */
ILNode* insertLiteralBaseLoad(const Csym* c, ILNode* n, BBlock* b);
/* A new int_copy(x) typed like x; x becomes a use. */
ILNode* makeIntCopyOf(ILNode* x);
/* A new plain IMMEDIATE of the value. */
ILNode* makeImmediateOfValue(int64_t v);
/* A new bare d := a + b typed like a. */
ILNode* makeAddAssign(ILNode* d, ILNode* a, ILNode* b);

/* --- literal occurrence tables ------------------------------------------------- */

constexpr int32_t LITERAL_SLOTS = 23; /* by ATTR code */

struct LiteralCell {
    ILNode* leaf;
    LiteralCell* next;
};
struct LiteralEntry;
struct LiteralReach {
    LiteralEntry* entry;
    LiteralReach* next;
};
struct LiteralEntry {
    LiteralEntry* next;
    LiteralEntry* prev;
    const Csym* constant; /* null once removed */
    int32_t count;
    int32_t reach;
    LiteralCell* occurrences;
    LiteralReach* reach_list;
    bool used;
};
struct DataLiteralTable {
    LiteralCell* slot[LITERAL_SLOTS];
};
struct AddressLiteralTable {
    LiteralEntry* slot[LITERAL_SLOTS];
};

/* The memory section of the tables' cells and entries, open while a pass
 * runs. */
void loptOpenConstReuseSection(void);
void loptCloseConstReuseSection(void);
void collectLiteralsInBBlock(BBlock* b, AddressLiteralTable* address, DataLiteralTable* data, bool collect_address);
void collectLiteralsInTree(ILNode* tree, AddressLiteralTable* address, DataLiteralTable* data, bool collect_address);
LiteralEntry* registerAddressLiteral(ILNode* n, AddressLiteralTable* table);
void registerDataLiteral(ILNode* n, DataLiteralTable* table, bool front);
int32_t isDispInRange(const ILNode* m);
int32_t isGbrBasedAccess(const ILNode* m);

/* --- workers ---------------------------------------------------------------------- */

void reuseDataLiteralInBBlock(BBlock* b, DataLiteralTable* table);
void reuseDataLiteralAfterGRAInRefBlock(RefBlock* rb);

#endif
