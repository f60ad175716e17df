// Conversion nodes and the usual arithmetic conversions on IL trees: a
// conversion node (kind 0x20) is put over an operand where its type must
// change, and taken away again where a later step needs the bare operand.
#include <cstring>

#include "frt/ila.h"
#include "frt/lexer.h"
#include "frt/tyblk.h"

namespace {

void internal(int msgno) {
  frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, msgno, nullptr);
  frt_exit(5);
}

// The conversion takes the operand's place among its parent's children.
void take_place(FeIlaNode* cnv, FeIlaNode* operand) {
  FeIlaNode* parent = operand->ndfather;
  if (parent) {
    FeIlaNode* prev = Ila_PrevSibling(operand);
    if (prev) prev->ndbrother = cnv; else parent->ndchild = cnv;
    cnv->ndbrother = operand->ndbrother;
    cnv->ndfather = parent;
  }
  operand->ndbrother = nullptr;
  operand->ndfather = cnv;
  cnv->ndchild = operand;
}

}  // namespace

FeIlaNode* mk_cnv(int code, FeIlaNode* operand) {
  FeIlaNode* n = Ila_NewNode(0x20);
  n->ndtype = (uint16_t)code;
  n->payload[4] = 1;  // implicit: inserted by the compiler
  n->ndfile = operand->ndfile;
  n->ndline = operand->ndline;
  n->ndlist = operand->ndlist;
  take_place(n, operand);
  return n;
}

FeIlaNode* mk_cast(TyBlk* type, FeIlaNode* operand) {
  FeIlaNode* n = Ila_NewNode(0x20);
  n->ndtype = (uint16_t)ty_code(type);
  n->ndattr = type;
  n->payload[4] = 0;  // written in the source
  n->ndfile = operand->ndfile;
  n->ndline = operand->ndline;
  n->ndlist = operand->ndlist;
  take_place(n, operand);
  return n;
}

// The scale of pointer arithmetic: the size of what the node points to.
FeIlaNode* mk_tysz(FeIlaNode* node) {
  TyBlk* t = static_cast<TyBlk*>(node->ndattr);
  int64_t size = ty_size(tb_next(t));
  FeIlaNode* n = Ila_NewNode(0x71);
  n->ndtype = 0x07;
  memcpy(n->payload, &size, sizeof size);
  n->ndfile = node->ndfile;
  n->ndline = node->ndline;
  n->ndlist = node->ndlist;
  return n;
}

FeIlaNode* del_cnv(FeIlaNode* node, int mask) {
  while (node && node->ndname == 0x20) {
    if (!(node->ndflag & mask)) internal(4404);
    FeIlaNode* operand = node->ndchild;
    if (Ila_DeleteNode(node) != 0) internal(4426);
    node = operand;
  }
  return node;
}

int bal_ty(FeIlaNode** left, FeIlaNode** right) {
  int a = (*left)->ndtype & 0x2FF, b = (*right)->ndtype & 0x2FF;
  int code = bal_code(a, b);
  FeCominf* c = fe_cominf;
  if (c && c->ansi == 1 && (((a & 0xFF) == 0x06 && (b & 0xFF) == 0x05) || ((a & 0xFF) == 0x05 && (b & 0xFF) == 0x06)))
    code = 0x07;
  if (code < 0) {
    frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 2902, nullptr);
    return 0x04;
  }
  if ((code & 0xF0) == 0x30 && ((a | b) & 0x200)) code |= 0x200;
  if (code != a) *left = mk_cnv(code, *left);
  if (code != b) *right = mk_cnv(code, *right);
  return code;
}

int nd_cvneed(FeIlaNode* first, FeIlaNode* second) {
  if (first->ndtype == second->ndtype || first->ndname == 0x35 || second->ndname == 0x35) return 0;
  return cv_need(first->ndtype & 0xFF, second->ndtype & 0xFF);
}
