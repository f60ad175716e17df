/*
 * Literal reuse: the builders of the LIL shapes the literal passes insert,
 * the literal occurrence tables and the passes' workers.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTREUSELITERAL_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTREUSELITERAL_H

#include <cstdint>

struct BBlock;
struct Csym;
struct DictSymbol;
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
/* Two addresses within the base symbol of a constant lie at the distance
 * of their offsets: not so in a literal section, whose pieces the final
 * stage places each under its own label (and leaves out when nothing loads
 * their address any more). */
bool literalBaseKeepsLayout(const DictSymbol* base);

/* --- workers ---------------------------------------------------------------------- */

/* b derives from a in the type of slot t (1 to 6): kind 1 the same value,
 * 2 an addition of value, 3 a left shift, 4 a logical right shift by
 * value (2, 8 or 16). */
int32_t getLiteralDerivation(int64_t a, int64_t b, int32_t t, int32_t* kind, int64_t* value);
/* Statement head b is reached from statement head a as a chain requires: one
 * block, or a dominating block over straight lines and single diamonds. */
int32_t isSimplyReachedFrom(const ILNode* a, const ILNode* b);
int32_t isSimplePathBetweenBBlocks(BBlock* a, BBlock* b);
void reuseDataLiteralInBBlock(BBlock* b, DataLiteralTable* table);
void reuseDataLiteralAfterGRAInRefBlock(RefBlock* rb);

#endif
