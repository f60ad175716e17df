/*
 * Load and store deletion after register allocation on reference points:
 * each block's accesses are keyed by their memory node (loptloadstore_keys),
 * and a later access whose value a register already holds goes.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPTLOADSTORE_REFS_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPTLOADSTORE_REFS_H

#include <cstdint>

#include "BackMain/hash_mgr.h"

struct BBlock;
struct ILNode;

/* The reference form of the deletion over the current scope's blocks; the
 * deletions take effect once every block is walked. */
void DeleteLoadStoreOnRefs(void);
void deleteLoadStoreInBBlock(BBlock* block);
/* 1 when the statement's access is not to be entered into the table. */
int32_t tryDeleteLoadStore(ILNode* stmt, HashTable* table);
/* Schedules the deletion of memory node n's statement (with the copy of
 * `earlier` into `current` before it when `copy` is set) and answers
 * `result`; 0, changing nothing, once the run's limit is reached. */
int32_t scheduleLoadStoreDeletion(ILNode* earlier, ILNode* current, ILNode* n, int32_t earlier_was_store,
                                  int32_t copy, int32_t result);
/* Counts one deletion of the run in block b (with its lopt,verbose line);
 * false when lopt,max_delete_count_after_gra is reached.  Both forms of the
 * pass count through it: the limit and the numbers hold for the whole run. */
bool LoptCountLoadStoreDeletion(const BBlock* b);
/* The register form's view of a statement: it may write memory; the tree
 * computes only from registers, constants and loads. */
bool LoptLoadStoreMayStore(const ILNode* stmt);
bool LoptLoadStoreOnlyReads(const ILNode* tree);

#endif
