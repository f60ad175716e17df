// Reader of the front end's IL file (.ila): one record per node in prefix
// order, read back into nodes of the front end's IL node buffer and linked
// into trees again.  The node buffer belongs to the front end; the reader
// reaches it only through IlaNodeBuffer, which the front end implements.
#pragma once
#include <cstdint>
#include <cstdio>

#include "cmn/cominf.h"

// One node of the parser's trees (the fields the reader fills and the links).
// The front end may derive its own node type from it.
struct IlaNode {
  uint8_t code;
  uint16_t type;
  int32_t number;        // symbol table, switch table or internal label number
  uint32_t word[4];      // words 1 to 4; a constant's 4, 8 or 12 value bytes
                         // are stored little-endian over words 1 to 3
  int32_t arg_count;
  uint8_t bit_offset;
  uint8_t bit_size;
  uint16_t file_number;
  int32_t line_number;
  int32_t list_number;
  IlaNode *parent;
  IlaNode *first_child;
  IlaNode *next_sibling;
};

// The front end's node buffer as the reader uses it.
class IlaNodeBuffer {
public:
  virtual ~IlaNodeBuffer() = default;
  // Ila_NewNode: a node record for `code` with the code stored and the
  // next-sibling link cleared; null when none can be had.
  virtual IlaNode *NewNode(int code) = 0;
  // Ila_Unlink: detaches a finished tree's root from its parent (a root has
  // none) and performs the buffer's leave-node step for it.
  virtual void Unlink(IlaNode *node) = 0;
};

// Sets the node buffer the reader uses (required before reading).
void Ili_SetNodeBuffer(IlaNodeBuffer *buffer);
// Forgets the tree-building state (current node, depth, counts).
void Ili_Reset();

// The end-of-file indication returned by the readers.
IlaNode *Ili_EndOfFile();

// Reads one record and links its node: the node; null when the buffer gives
// no node or the node has no place in the tree; Ili_EndOfFile() at end of file
// before the code byte.  Read error or short record: 3302, status 9; invalid
// code: 4820, status 11.
IlaNode *Ili_ReadNode(FILE *stream);
// Reads records until the tree below `node` is complete (null: read one record
// first).  The node, null on a failed read, Ili_EndOfFile() at end of file.
IlaNode *Ili_ReadSubtree(IlaNode *node, FILE *stream);
// Offset of switch table `number` from COMINF `switch_table_list`: 1 found
// (offset stored), 0 otherwise.
int Ili_FindSwitchTable(const COMINF *record, int32_t number, int32_t *offset);
// Links a node into the tree being rebuilt: the node, or null.
IlaNode *Ili_Link(IlaNode *node);

// Arity of a node code: 0 to 4, ILI_ARITY_OPEN, or ILI_ARITY_INVALID.
inline constexpr int ILI_ARITY_OPEN = -1, ILI_ARITY_INVALID = -2;
int Ili_Arity(int code);
// Length of a record of this code after the code byte, given its type word
// (ignored by codes without one); 0 for an invalid code.
int Ili_RecordBodyLength(int code, uint16_t type);

// Helpers for the node buffer: the last child of a node (null when none), and
// the detachment of a node from its parent's child list.
IlaNode *Ila_LastChild(IlaNode *node);
void Ila_Detach(IlaNode *node);
