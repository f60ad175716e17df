/*
 * The ordinal maps of the unit being read: per referable section kind (1 file
 * information, 2 functions, 3 entry points, 4 symbols, 5 names, 6 constants,
 * 8 dimension descriptors) a table from ordinal to the record the reader made,
 * with the item's words as read, so that every CifRef can be turned into a
 * pointer once all sections are in.  The tables live in the reader's
 * "&MapMemSection" for one read.
 */
#ifndef BORVELKX_MILGEN_MAP_MGR_H
#define BORVELKX_MILGEN_MAP_MGR_H

#include <cstdint>

struct CILNode;

void MilGen_InitOrdinalMap(uint32_t kind, uint32_t count);
/* Stores a record under (kind, ordinal) with the item's words (item words
 * followed by its list, as read). */
void MilGen_RegisterRecord(uint32_t kind, uint32_t ordinal, void* record, const uint32_t* words, uint32_t word_count);
/* The record a reference names, or none for 0 and for kinds without a table. */
void* MilGen_MapRef(uint32_t ref);
/* As MilGen_MapRef, for a field that holds a record of one kind: a reference
 * to another kind is a damaged unit. */
void* MilGen_MapRefOfKind(uint32_t ref, uint32_t kind);
/* Item words of the record a reference names (null for none), and their count. */
const uint32_t* MilGen_RecordWords(uint32_t ref, uint32_t* word_count);
uint32_t MilGen_MapCount(uint32_t kind);

void MilGen_SetFunctionTree(CILNode* node, uint32_t ref);
void MilGen_SetEntryNode(CILNode* node, uint32_t ref);
void MilGen_SetEntryPNode(CILNode* node, uint32_t ref);
void MilGen_SetInitTree(CILNode* node, uint32_t ref);
void MilGen_ResolveUnitRefs(void);
void MilGen_ResetMapState(void);

#endif
