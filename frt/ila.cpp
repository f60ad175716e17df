// IL node pool, tree links, node stack and the IL stream writer for the
// nodes this front end produces so far (see ila.h).
#include "frt/ila.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "frt/dbg_dwarf.h"
#include "frt/fe_arena.h"
#include "frt/frt.h"

namespace {
long g_size = 0;
// Free records form a chain through ndbrother: nodes are taken at g_first and given back behind
// g_last. The record at g_last is never handed out, so there is a tail to append to without
// touching a live node.
FeIlaNode* g_first = nullptr;   // next record to hand out
FeIlaNode* g_last = nullptr;    // last record of the free chain
bool g_pool = false;
std::vector<FeIlaNode*> g_path;  // reader's path table
FeIlaNode* g_reader_root = nullptr;
long g_reader_depth = 0;
FeIlaNode* g_unlink_parent = nullptr;
// Holds up to 2048 entries; the stack refers to nodes and does not own them.
FeIlaNode* g_stack[2048];
int g_stack_n = 0;
long g_tree_count = 0;
// Every record the pool has allocated comes from the arena, so that a reset
// can take all of them back at once (the pool itself tracks only the free
// ones).
FeArena<sizeof(FeIlaNode), alignof(FeIlaNode)> g_arena;

FeIlaNode* new_record() { return static_cast<FeIlaNode*>(g_arena.take()); }

void clear_node(FeIlaNode* n) { memset(static_cast<void*>(n), 0, sizeof(FeIlaNode)); }

}  // namespace

// Releases any earlier pool first, so nodes from it must no longer be used. One record stays
// behind as the tail: a count of 4096 gives 4095 nodes before the pool has to grow.
int Ila_InitPool(long size, long count) {
  if (size < 40 || count < 1 || size < (long)sizeof(FeIlaNode)) return -1;
  Ila_ReleasePool();
  g_size = size;
  FeIlaNode* prev = nullptr;
  for (long i = 0; i < count; ++i) {
    FeIlaNode* n = new_record();
    if (!n) return -1;
    if (prev) prev->ndbrother = n; else g_first = n;
    prev = n;
  }
  g_last = prev;
  g_path.assign(4096, nullptr);
  g_pool = true;
  return 0;
}

// Adds count - 1 records behind the tail, 4095 for a count of 4096, and lengthens the path table
// by 4096 entries. Fails unless Ila_InitPool has run since the last release.
int Ila_GrowPool(long size, long count) {
  (void)size;
  if (!g_pool) return -1;
  for (long i = 0; i < count - 1; ++i) {
    FeIlaNode* n = new_record();
    if (!n) return -1;
    g_last->ndbrother = n;
    g_last = n;
  }
  g_path.resize(g_path.size() + 4096, nullptr);
  return 0;
}

FeIlaNode* Ila_NewNode(int kind) {
  // Equal ends mean that only the reserved tail is left, or no pool at all; in the second case
  // growing fails and the run ends.
  if (g_first == g_last) {
    if (Ila_GrowPool(g_size, 4096) != 0) {
      fe_msg_output(fe_cominf ? fe_cominf->filename.c_str() : "", 0, 3021, nullptr);
      // The status equals that of frt_exit(4), 2 * 4 + 1, but none of the clean-up in frt_exit
      // takes place.
      exit(9);
    }
  }
  FeIlaNode* n = g_first;
  g_first = n->ndbrother;
  n->ndname = (uint8_t)kind;
  n->ndbrother = nullptr;
  return n;
}

void Ila_FreeNode(FeIlaNode* n) {
  if (!n) return;
  // Clearing has to come before linking, since it also wipes ndbrother, which the chain uses from
  // here on.
  clear_node(n);
  g_last->ndbrother = n;
  g_last = n;
}

// Frees n and everything below it, but neither its siblings nor the parent's link to it;
// Ila_Unlink takes care of that link.
void Ila_FreeTree(FeIlaNode* n) {
  if (!n) return;
  if (!n->ndfather && n->ndname == 0) g_reader_root = nullptr;
  // The subtree goes back without recursion: a deep expression tree must not
  // exhaust the stack.
  std::vector<FeIlaNode*> todo{n};
  while (!todo.empty()) {
    FeIlaNode* t = todo.back();
    todo.pop_back();
    if (t == g_reader_root) g_reader_root = g_unlink_parent;
    // The children are collected before t is freed, because freeing clears ndchild and reuses
    // ndbrother for the free chain.
    for (FeIlaNode* c = t->ndchild; c; c = c->ndbrother) todo.push_back(c);
    Ila_FreeNode(t);
  }
}

int Ila_FreePool() {
  if (!g_pool) return -1;
  // The free records leave the chain; their memory stays in the arena until
  // the pool is released.
  g_first = g_last;
  // With both ends equal, a later Ila_NewNode grows the pool again, and Ila_FreeNode still finds a
  // tail.
  return 0;
}

void Ila_ReleasePool() {
  g_arena.reset();
  g_first = g_last = nullptr;
  g_pool = false;
  g_path.clear();
  g_reader_root = g_unlink_parent = nullptr;
  g_reader_depth = 0;
  g_stack_n = 0;
}

// A node that still has a following sibling is refused, as its ndbrother would be overwritten and
// the rest of that list lost.
int Ila_InsertFirst(FeIlaNode* parent, FeIlaNode* n) {
  if (n->ndbrother) return -1;
  n->ndbrother = parent->ndchild;
  parent->ndchild = n;
  n->ndfather = parent;
  return 0;
}

int Ila_InsertSecond(FeIlaNode* parent, FeIlaNode* n) {
  if (n->ndbrother || !parent->ndchild) return -1;
  n->ndbrother = parent->ndchild->ndbrother;
  parent->ndchild->ndbrother = n;
  n->ndfather = parent;
  return 0;
}

// Positions count from 1. With children A and B, position 3 stops at B and links n after it;
// position 4 runs off the list and returns -1.
int Ila_InsertAt(FeIlaNode* parent, int pos, FeIlaNode* n) {
  if (pos < 1 || n->ndbrother) return -1;
  if (pos == 1) return Ila_InsertFirst(parent, n);
  FeIlaNode* p = parent->ndchild;
  for (int i = 2; i < pos && p; ++i) p = p->ndbrother;
  if (!p) return -1;
  n->ndbrother = p->ndbrother;
  p->ndbrother = n;
  n->ndfather = parent;
  return 0;
}

int Ila_AddFirstChild(FeIlaNode* parent, FeIlaNode* n) {
  if (!parent || !n) return -1;
  return Ila_InsertFirst(parent, n);
}

// Unlike the insert functions, this does not test n->ndbrother: siblings hanging on n come along,
// but only n gets its father set.
int Ila_AppendChild(FeIlaNode* parent, FeIlaNode* n) {
  n->ndfather = parent;
  if (!parent->ndchild) {
    parent->ndchild = n;
  } else {
    FeIlaNode* p = parent->ndchild;
    while (p->ndbrother) p = p->ndbrother;
    p->ndbrother = n;
  }
  return 0;
}

FeIlaNode* Ila_NthChild(FeIlaNode* n, int pos) {
  if (pos < 1) return nullptr;
  FeIlaNode* c = n->ndchild;
  for (int i = 1; i < pos && c; ++i) c = c->ndbrother;
  return c;
}

int Ila_NumChildren(FeIlaNode* n) {
  int k = 0;
  for (FeIlaNode* c = n->ndchild; c; c = c->ndbrother) ++k;
  return k;
}

FeIlaNode* Ila_LastChild(FeIlaNode* n) {
  FeIlaNode* c = n->ndchild;
  while (c && c->ndbrother) c = c->ndbrother;
  return c;
}

// Counts from 1, matching the positions of Ila_NthChild and Ila_InsertAt.
int Ila_ChildIndex(FeIlaNode* n) {
  if (!n->ndfather) return -1;
  int k = 1;
  for (FeIlaNode* c = n->ndfather->ndchild; c && c != n; c = c->ndbrother) ++k;
  return k;
}

// Null means a first child or a node without a father, so callers that relink test the father
// first.
FeIlaNode* Ila_PrevSibling(FeIlaNode* n) {
  if (!n->ndfather) return nullptr;
  FeIlaNode* prev = nullptr;
  for (FeIlaNode* c = n->ndfather->ndchild; c && c != n; c = c->ndbrother) prev = c;
  return prev;
}

// Takes n out of its parent's list and also frees its whole subtree; n must not be used
// afterwards.
void Ila_Unlink(FeIlaNode* n) {
  if (!n) return;
  FeIlaNode* parent = n->ndfather;
  if (parent) {
    FeIlaNode* prev = Ila_PrevSibling(n);
    if (prev) prev->ndbrother = n->ndbrother; else parent->ndchild = n->ndbrother;
    if (parent == g_reader_root) {
      long d = 0;
      for (FeIlaNode* a = parent->ndfather; a; a = a->ndfather) ++d;
      g_reader_depth = d;
    }
  }
  n->ndbrother = nullptr;
  // Ila_FreeTree reads this to move the reader up to the parent if the reader's node is among
  // those freed.
  g_unlink_parent = parent;
  Ila_FreeTree(n);
}

// Removes only n and puts its children in its place: A, n, B with X under n becomes A, X, B. A
// node with a following sibling and more than one child is refused, and the tree stays as it was.
int Ila_DeleteNode(FeIlaNode* n) {
  if (!n) return -1;
  int kids = Ila_NumChildren(n);
  if (n->ndbrother && kids > 1) return -1;
  FeIlaNode* parent = n->ndfather;
  if (n == g_reader_root) {
    g_reader_root = parent;
  } else if (!n->ndbrother && g_reader_root) {
    // The node lies on the reader's path (its last-child line leads to the
    // reader's node): its level leaves the path table.
    FeIlaNode* d = n;
    while (d->ndchild) d = Ila_LastChild(d);
    if (d == g_reader_root && d != n) {
      long level = 0;
      for (FeIlaNode* a = parent; a; a = a->ndfather) ++level;
      if (level < g_reader_depth && g_reader_depth < (long)g_path.size()) {
        // With level 1 and depth 3, entries 2 and 3 move to 1 and 2, entry 3 is cleared and the
        // depth becomes 2.
        for (long i = level; i < g_reader_depth; ++i) g_path[i] = g_path[i + 1];
        g_path[g_reader_depth] = nullptr;
        --g_reader_depth;
      }
    }
  }
  FeIlaNode* first = n->ndchild;
  FeIlaNode* last = Ila_LastChild(n);
  for (FeIlaNode* c = first; c; c = c->ndbrother) c->ndfather = parent;
  if (parent) {
    FeIlaNode* prev = Ila_PrevSibling(n);
    FeIlaNode* after = n->ndbrother;
    if (first) {
      if (prev) prev->ndbrother = first; else parent->ndchild = first;
      last->ndbrother = after;
    } else {
      if (prev) prev->ndbrother = after; else parent->ndchild = after;
    }
  } else if (last) {
    last->ndbrother = n->ndbrother;
  }
  n->ndchild = nullptr;
  n->ndbrother = nullptr;
  Ila_FreeNode(n);
  return 0;
}

void Ila_Push(FeIlaNode* n) {
  if (g_stack_n >= 2048) {
    frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 3022, nullptr);
    frt_exit(4);
  }
  g_stack[g_stack_n++] = n;
}

FeIlaNode* Ila_Pop() { return g_stack_n ? g_stack[--g_stack_n] : nullptr; }
FeIlaNode* Ila_StackTop() { return g_stack_n ? g_stack[g_stack_n - 1] : nullptr; }
long Ila_PathEntries() { return (long)g_path.size(); }

FeIlaNode* mk_node() {
  FeIlaNode* n = Ila_NewNode(0);
  if (wd) {
    n->ndfile = wd->wdfile;
    n->ndline = (uint32_t)wd->wdline;
    n->ndlist = (uint32_t)wd->wdlist;
  }
  n->ndtype = 0;
  memset(n->payload, 0, sizeof n->payload);
  n->ndattr = nullptr;
  return n;
}

// The order matters: k2 needs a first child in place and k3 needs two. Results of the inserts are
// not checked, so a kid that cannot be placed stays unattached.
void set_kids(int count, FeIlaNode* n, FeIlaNode* k1, FeIlaNode* k2, FeIlaNode* k3) {
  if (k1) Ila_InsertFirst(n, k1);
  if (count >= 2 && k2) Ila_InsertSecond(n, k2);
  if (count == 3 && k3) Ila_InsertAt(n, 3, k3);
}

void add_kid(int where, FeIlaNode* parent, FeIlaNode* n) {
  if (where == 1) Ila_AddFirstChild(parent, n);
  else if (where == 2) Ila_AppendChild(parent, n);
  else {
    frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 4400, nullptr);
    frt_exit(5);
  }
}

// Flag 0 frees n with its subtree; other values free only the children and keep n. The loop relies
// on each child's ndfather being n, since Ila_Unlink advances n->ndchild through it.
void fre_tree(int flag, FeIlaNode* n) {
  if (!n) return;
  if (flag == 0) {
    Ila_Unlink(n);
    return;
  }
  while (n->ndchild) Ila_Unlink(n->ndchild);
}

namespace {
// Writes each node before its children and those before its next sibling: a with children b and c,
// followed by d, gives a, b, c, d. Recursion goes one level deeper per tree level, not per
// sibling.
void out_node_list(FeIlaNode* n) {
  for (; n; n = n->ndbrother) {
    ++g_tree_count;
    out_node(n);
    out_node_list(n->ndchild);
  }
}
}  // namespace

// Siblings following n are written too, so n should be detached if only its own tree is wanted.
void out_tree(FeIlaNode* n) {
  g_tree_count = 0;
  out_node_list(n);
}

void outDPS(int flag) { dbg_dps(flag); }
