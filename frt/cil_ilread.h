// The IL stream read back for the CIL generation: one record as a node of the
// front end's node pool, or a record with every record below it as a tree.
// The records carry no links; an expression's shape follows from its kinds
// (operators have a fixed number of operands, an argument list runs up to its
// end record), so the reader rebuilds the tree in prefix order.
#pragma once
#include <cstdint>
#include <cstdio>

struct FeIlaNode;

// The next record as a new node, or null at the end of the stream.  A record
// cut short or of an unknown kind ends the run (3302).
FeIlaNode* IlFile_ReadNode(FILE* fp);
// The record `node` (read first when null) with its subtree; null when the
// stream ends before the tree is complete.
FeIlaNode* IlFile_ReadTree(FeIlaNode* node, FILE* fp);
// Operands an expression record of this kind takes; -1 for a list that runs
// up to an end record (kind 0x79), 0 for leaves and statement records.
int IlFile_Operands(int kind);

// The aggregate size a record carried after its type (structures and
// arrays), or the size word a bound symbol reference was given.
uint32_t cil_aggregateSize(const FeIlaNode* n);
