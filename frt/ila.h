// IL nodes of the front end and the pool that hands them out and takes them
// back, with the tree-link operations, the node stack and the constructors
// the parsers use.  Released records go to the end of the free chain, so a
// record is reused only after all earlier free records.
#pragma once
#include <cstdint>

struct FeIlaNode {
  uint8_t ndname;
  uint8_t ndflag;
  uint8_t ndhdr2, ndhdr3;
  uint16_t ndtype;
  uint16_t ndspare16;
  uint32_t ndlist;
  int16_t ndfile;
  uint32_t ndline;
  uint32_t ndspare32;
  FeIlaNode* ndfather;
  FeIlaNode* ndchild;
  FeIlaNode* ndbrother;
  unsigned char payload[24];
  void* ndattr;
  void* work[4];
};

int Ila_InitPool(long size, long count);
FeIlaNode* Ila_NewNode(int kind);
int Ila_GrowPool(long size, long count);
void Ila_FreeNode(FeIlaNode* n);
void Ila_FreeTree(FeIlaNode* n);
int Ila_FreePool();
// Gives every record back, those in use included, and leaves no pool (resets).
void Ila_ReleasePool();
int Ila_InsertFirst(FeIlaNode* parent, FeIlaNode* n);
int Ila_InsertSecond(FeIlaNode* parent, FeIlaNode* n);
int Ila_InsertAt(FeIlaNode* parent, int pos, FeIlaNode* n);
int Ila_AddFirstChild(FeIlaNode* parent, FeIlaNode* n);
int Ila_AppendChild(FeIlaNode* parent, FeIlaNode* n);
FeIlaNode* Ila_NthChild(FeIlaNode* n, int pos);
int Ila_NumChildren(FeIlaNode* n);
FeIlaNode* Ila_LastChild(FeIlaNode* n);
int Ila_ChildIndex(FeIlaNode* n);
FeIlaNode* Ila_PrevSibling(FeIlaNode* n);
void Ila_Unlink(FeIlaNode* n);
int Ila_DeleteNode(FeIlaNode* n);
void Ila_Push(FeIlaNode* n);
FeIlaNode* Ila_Pop();
FeIlaNode* Ila_StackTop();
long Ila_PathEntries();

FeIlaNode* mk_node();
void set_kids(int count, FeIlaNode* n, FeIlaNode* k1, FeIlaNode* k2, FeIlaNode* k3);
void add_kid(int where, FeIlaNode* parent, FeIlaNode* n);
void fre_tree(int flag, FeIlaNode* n);
void out_tree(FeIlaNode* n);
void out_node(FeIlaNode* n);
void outDPS(int flag);

// Conversion nodes and the usual arithmetic conversions (convert.cpp).
FeIlaNode* mk_cnv(int code, FeIlaNode* operand);
FeIlaNode* del_cnv(FeIlaNode* node, int mask);
int bal_ty(FeIlaNode** left, FeIlaNode** right);
int nd_cvneed(FeIlaNode* first, FeIlaNode* second);
