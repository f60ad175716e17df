/*
 * Memory references of the load/store deletion on reference points: which
 * statements load or store a location, the key of a location in the pass's
 * reference table (hash and equality of the LOAD, STORE or LOAD_CONSTANT
 * node), the checks that nothing between two references changes the location
 * or its address, and the copy that replaces a load whose value is still in
 * a register.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTLOADSTORE_KEYS_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTLOADSTORE_KEYS_H

#include <cstdint>
#include <vector>

#include "BackMain/hash_mgr.h"

struct ILNode;

/* The nodes the running pass has already dealt with (a pointer table of
 * HashLookup; null: none).  References whose parent is in it are not counted
 * by the range checks. */
extern HashTable* LoptLoadStoreHandledNodes;
/* The running pass's list of the statements it created (null: none kept). */
extern std::vector<ILNode*>* LoptLoadStoreCreatedStmts;

/* A load (value := LOAD), a store (STORE := value) or, with
 * lopt,delete_unnecessary_load_const, a constant load; gives the value leaf,
 * the memory node and whether it is a store. */
int32_t classifyMemRefStmt(const ILNode* stmt, ILNode** value, ILNode** memory, int32_t* is_store);
/* Enters the statement's memory node into the reference table (the value is
 * the statement); 0 for a statement that is no memory reference. */
int32_t enterMemRefStmt(ILNode* stmt, HashTable* table);
uint32_t memRefHash(HashWord memory);
int memRefEqual(HashWord a, HashWord b);
int32_t isExcludedValueLeaf(const ILNode* leaf);
/* The memory Object of either access is defined between the two. */
int32_t memObjectChangedBetween(ILNode* a, ILNode* b);
/* A base or index of a may hold another value at b. */
int32_t addressChangedBetween(ILNode* a, ILNode* b);
/* A use (definition) of x's Object between x and y whose parent the pass
 * has not dealt with. */
int32_t useBetweenNotInTable(ILNode* x, ILNode* y);
int32_t defBetweenNotInTable(ILNode* x, ILNode* y);
/* Both index leaves are loaded, right before their accesses, with one plain
 * constant. */
int32_t isSameConstantInIndexRegs(ILNode* a, ILNode* b);
/* copy-of-d := conversion(copy-of-s) before the statement of memory node m,
 * recorded as created; with extend, a narrow access m into a wider d
 * extends s as m does.  Gives the new statement. */
ILNode* makeReplacementCopy(ILNode* s, ILNode* d, ILNode* m, int32_t extend);

#endif
