// IL tree editing of the CIL generation.
#include "frt/cil_tree.h"

#include <cstring>

#include "cmn/arith.h"
#include "frt/cil_msg.h"
#include "frt/frt.h"
#include "frt/ila.h"

uint32_t cil_optFlags(const FeIlaNode* n) { return (uint32_t)reinterpret_cast<uintptr_t>(n->work[0]); }
void cil_setOptFlags(FeIlaNode* n, uint32_t flags) { n->work[0] = reinterpret_cast<void*>((uintptr_t)flags); }
uint8_t cil_subtreeSize(const FeIlaNode* n) { return (uint8_t)reinterpret_cast<uintptr_t>(n->work[1]); }
void cil_setSubtreeSize(FeIlaNode* n, uint8_t size) { n->work[1] = reinterpret_cast<void*>((uintptr_t)size); }

int32_t cil_nodeSymbol(const FeIlaNode* n) {
  int32_t v;
  memcpy(&v, n->payload, sizeof v);
  return v;
}
void cil_setNodeSymbol(FeIlaNode* n, int32_t symbol) { memcpy(n->payload, &symbol, sizeof symbol); }
int64_t cil_nodeValue(const FeIlaNode* n) {
  int64_t v;
  memcpy(&v, n->payload, sizeof v);
  return v;
}

namespace {
bool side_effect_kind(int kind) { return (kind >= 0x30 && kind <= 0x3D) || (kind >= 0x50 && kind <= 0x5F); }

FeIlaNode* new_node(int kind) {
  FeIlaNode* n = Ila_NewNode(kind);
  if (!n) frt_exit(4);  // the pool has reported 3021
  cil_setOptFlags(n, 0);
  cil_setSubtreeSize(n, 1);
  return n;
}

void add_flags(FeIlaNode* to, const FeIlaNode* from, uint32_t mask) {
  cil_setOptFlags(to, cil_optFlags(to) | (cil_optFlags(from) & mask));
}
}  // namespace

FeIlaNode* cil_newNode(int kind, uint16_t type) {
  FeIlaNode* n = new_node(kind);
  n->ndtype = type;
  return n;
}

FeIlaNode* cil_newOperator(int kind, uint16_t type, FeIlaNode* x, FeIlaNode* y, FeIlaNode* z) {
  FeIlaNode* n = cil_newNode(kind, type);
  uint32_t flags = 0;
  if (side_effect_kind(kind)) flags |= CILF_SIDE_EFFECT;
  if (type & 0x4000) flags |= CILF_VOLATILE;
  cil_setOptFlags(n, flags);
  unsigned size = 1;
  FeIlaNode* last = nullptr;
  for (FeIlaNode* c : {x, y, z}) {
    if (!c) continue;
    c->ndfather = n;
    c->ndbrother = nullptr;
    if (last)
      last->ndbrother = c;
    else
      n->ndchild = c;
    last = c;
    size += cil_subtreeSize(c);
    add_flags(n, c, CILF_SIDE_EFFECT | CILF_VOLATILE | CILF_CALL);
  }
  cil_setSubtreeSize(n, (uint8_t)size);
  return n;
}

int64_t cil_cutInt(int64_t v, uint16_t type) {
  const int low = type & 0xFF;
  int size = (low & 0xFE) == 0x80 ? 4 : ty_basic_size(low);
  if (size <= 0 || size >= 8) return v;
  const int bits = 8 * size;
  const uint64_t mask = (1ull << bits) - 1;
  uint64_t u = (uint64_t)v & mask;
  const bool is_signed = (low & 0xF0) == 0x00 && !(low & 1);
  if (is_signed && (u >> (bits - 1)) & 1) u |= ~mask;
  return (int64_t)u;
}

FeIlaNode* cil_newConstant(uint16_t type, uint32_t lo, uint32_t hi) {
  const int low = type & 0xFF;
  if (low == 0xA0 || low == 0xA4) type = 7;
  FeIlaNode* n = cil_newNode(0x71, type);
  const int64_t v = (int64_t)(((uint64_t)hi << 32) | lo);
  uint32_t words[3] = {0, 0, 0};
  switch (type & 0xFF) {
    case 0x22: Cns_IntToFloat(&v, words); memcpy(n->payload, words, 12); break;
    case 0x24: Cns_IntToDouble(&v, words); memcpy(n->payload, words, 12); break;
    case 0x26: Cns_IntToLongDouble(&v, words); memcpy(n->payload, words, 12); break;
    default: {
      const int64_t c = cil_cutInt(v, type);
      memcpy(n->payload, &c, sizeof c);
    }
  }
  return n;
}

FeIlaNode* cil_newTemporary(uint16_t type) {
  FeIlaNode* n = cil_newNode(0x70, type);
  cil_setNodeSymbol(n, --cil_msgstate.temp_counter);
  return n;
}

int cil_childIndex(const FeIlaNode* n) {
  if (!n || !n->ndfather) cil_fatal(4201);
  int i = 1;
  for (const FeIlaNode* c = n->ndfather->ndchild; c; c = c->ndbrother, ++i)
    if (c == n) return i;
  return -1;
}

bool cil_valueUsed(const FeIlaNode* parent, int position) {
  if (!parent) return true;
  const int k = parent->ndname;
  switch (k) {
    case 0x08:
    case 0x1C:
    case 0x1D:
    case 0x1E: return false;
    case 0x10:
    case 0x12: return position == 1;
    case 0x14: return position == 4;
    case 0x16:
    case 0x17: return position != 1;
    case 0x6C: return position != 1 && (cil_optFlags(parent) & CILF_USED);
    default: break;
  }
  // A built-in call uses its arguments whether or not its own value is used.
  if (k == 0x68 || k == 0x69 || k == 0x7F || k == 0x78) return true;
  if (k >= 0x20 && !side_effect_kind(k) && !(parent->ndtype & 0x4000)) return (cil_optFlags(parent) & CILF_USED) != 0;
  return true;
}

namespace {
void set_used(FeIlaNode* n) {
  uint32_t f = cil_optFlags(n) & ~CILF_USED;
  if (n->ndfather ? cil_valueUsed(n->ndfather, cil_childIndex(n)) : true) f |= CILF_USED;
  cil_setOptFlags(n, f);
}
}  // namespace

void cil_replace(FeIlaNode* old_node, FeIlaNode* new_node) {
  if (!old_node || !new_node) cil_fatal(4207);
  if (old_node == new_node) return;
  FeIlaNode* p = old_node->ndfather;
  if (p) {
    FeIlaNode** link = &p->ndchild;
    while (*link && *link != old_node) link = &(*link)->ndbrother;
    if (*link) *link = new_node;
    add_flags(p, new_node, CILF_SIDE_EFFECT | CILF_VOLATILE);
  }
  new_node->ndfather = p;
  new_node->ndbrother = old_node->ndbrother;
  cil_setOptFlags(new_node, (cil_optFlags(new_node) & ~CILF_USED) | (cil_optFlags(old_node) & CILF_USED));
  old_node->ndfather = nullptr;
  old_node->ndbrother = nullptr;
}

void cil_replaceTree(FeIlaNode* old_node, FeIlaNode* new_node) {
  if (!old_node || !new_node) cil_fatal(4206);
  cil_replace(old_node, new_node);
}

void cil_wrap(FeIlaNode* old_node, FeIlaNode* new_node) {
  if (!old_node || !new_node) cil_fatal(4209);
  const uint32_t keep = cil_optFlags(old_node) & (CILF_USED | CILF_CALL);
  cil_replace(old_node, new_node);
  new_node->ndchild = old_node;
  old_node->ndfather = new_node;
  old_node->ndbrother = nullptr;
  cil_setSubtreeSize(new_node, (uint8_t)(cil_subtreeSize(new_node) + cil_subtreeSize(old_node)));
  cil_setOptFlags(new_node, cil_optFlags(new_node) | keep);
  if (new_node->ndfather) add_flags(new_node->ndfather, new_node, CILF_SIDE_EFFECT | CILF_VOLATILE);
  set_used(old_node);
}

int cil_swapOperands(FeIlaNode* n) {
  FeIlaNode* a = n ? n->ndchild : nullptr;
  FeIlaNode* b = a ? a->ndbrother : nullptr;
  if (!a || !b || b->ndbrother) return -1;
  n->ndchild = b;
  b->ndbrother = a;
  a->ndbrother = nullptr;
  return 0;
}

namespace {
FeIlaNode* copy_one(const FeIlaNode* n) {
  FeIlaNode* c = Ila_NewNode(n->ndname);
  if (!c) frt_exit(4);
  *c = *n;
  c->ndchild = nullptr;
  c->ndbrother = nullptr;
  return c;
}

FeIlaNode* copy_subtree(const FeIlaNode* n, int depth) {
  if (depth > 100000) cil_fatal(4206);
  FeIlaNode* c = copy_one(n);
  FeIlaNode* last = nullptr;
  for (const FeIlaNode* k = n->ndchild; k; k = k->ndbrother) {
    FeIlaNode* kc = copy_subtree(k, depth + 1);
    kc->ndfather = c;
    if (last)
      last->ndbrother = kc;
    else
      c->ndchild = kc;
    last = kc;
  }
  return c;
}
}  // namespace

FeIlaNode* cil_copyTree(int mode, const FeIlaNode* n) {
  if (!n) return nullptr;
  if (mode == 1) return copy_one(n);
  FeIlaNode* first = copy_subtree(n, 0);
  if (mode != 2) return first;
  FeIlaNode* last = first;
  for (const FeIlaNode* s = n->ndbrother; s; s = s->ndbrother) {
    last->ndbrother = copy_subtree(s, 0);
    last = last->ndbrother;
  }
  return first;
}
