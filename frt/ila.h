// IL nodes of the front end and the pool that hands them out and takes them
// back, with the tree-link operations, the node stack and the constructors
// the parsers use.  Released records go to the end of the free chain, so a
// record is reused only after all earlier free records.
#pragma once
#include <cstdint>

struct IlaNode {
  uint8_t ndname;
  uint8_t ndflag;
  uint8_t ndhdr2, ndhdr3;
  uint16_t ndtype;
  uint16_t ndspare16;
  uint32_t ndlist;
  int16_t ndfile;
  uint32_t ndline;
  uint32_t ndspare32;
  IlaNode* ndfather;
  IlaNode* ndchild;
  IlaNode* ndbrother;
  unsigned char payload[24];
  void* ndattr;
  void* work[4];
};

int Ila_InitPool(long size, long count);
IlaNode* Ila_NewNode(int kind);
int Ila_GrowPool(long size, long count);
void Ila_FreeNode(IlaNode* n);
void Ila_FreeTree(IlaNode* n);
int Ila_FreePool();
int Ila_InsertFirst(IlaNode* parent, IlaNode* n);
int Ila_InsertSecond(IlaNode* parent, IlaNode* n);
int Ila_InsertAt(IlaNode* parent, int pos, IlaNode* n);
int Ila_AddFirstChild(IlaNode* parent, IlaNode* n);
int Ila_AppendChild(IlaNode* parent, IlaNode* n);
IlaNode* Ila_NthChild(IlaNode* n, int pos);
int Ila_NumChildren(IlaNode* n);
IlaNode* Ila_LastChild(IlaNode* n);
int Ila_ChildIndex(IlaNode* n);
IlaNode* Ila_PrevSibling(IlaNode* n);
void Ila_Unlink(IlaNode* n);
int Ila_DeleteNode(IlaNode* n);
void Ila_Push(IlaNode* n);
IlaNode* Ila_Pop();
IlaNode* Ila_StackTop();
long Ila_PathEntries();

IlaNode* mk_node();
void set_kids(int count, IlaNode* n, IlaNode* k1, IlaNode* k2, IlaNode* k3);
void add_kid(int where, IlaNode* parent, IlaNode* n);
void fre_tree(int flag, IlaNode* n);
void out_tree(IlaNode* n);
void out_node(IlaNode* n);
void outDPS(int flag);
