// Type-block records: free lists for the blocks, members, prototype
// arguments and enumerator nodes, the static basic blocks, and the
// constructors and release of derived blocks.
//
// Counting rule: a block's count is the number of blocks (or other holders)
// that link it; a new block starts at 0 and every link made here takes one
// reference.  `fre_ty` gives one back and frees what nobody holds any more.
#include "frt/tyblk.h"

#include <deque>
#include <map>
#include <new>
#include <vector>

#include "frt/fe_arena.h"
#include "frt/frt.h"

#if defined(__SANITIZE_ADDRESS__)
#define TB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TB_ASAN 1
#endif
#endif
#ifdef TB_ASAN
#include <sanitizer/asan_interface.h>
#define TB_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TB_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TB_POISON(p, n) ((void)(p), (void)(n))
#define TB_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

int tb_curpack = -1;
int tb_curbitord = -1;

namespace {

long g_inuse = 0;

[[noreturn]] void fatal_here(int msgno, int level) {
  frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, msgno, nullptr);
  frt_exit(level);
}

// A free list per record kind.  Released records stay poisoned under the
// address sanitizer until they are handed out again, so a use after release
// is caught even though the memory is kept.  New records come from an arena
// of large-page blocks: a unit makes hundreds of thousands of them.
template <class T>
struct FreeList {
  std::vector<T*> free;
  FeArena<sizeof(T), alignof(T)> arena;
  T* get() {
    T* p;
    if (!free.empty()) {
      p = free.back();
      free.pop_back();
      TB_UNPOISON(p, sizeof(T));
      *p = T{};
    } else {
      void* m = arena.take();
      if (!m) fatal_here(3021, 4);
      p = new (m) T{};
    }
    ++g_inuse;
    return p;
  }
  void put(T* p) {
    if (!p) return;
    --g_inuse;
    *p = T{};
    TB_POISON(p, sizeof(T));
    free.push_back(p);
  }
};

// The lists live to the end of the process: kept records are never given back.
FreeList<TyBlk>& blocks() { static auto* f = new FreeList<TyBlk>; return *f; }
FreeList<MemBlk>& members() { static auto* f = new FreeList<MemBlk>; return *f; }
FreeList<ProtoArg>& protoargs() { static auto* f = new FreeList<ProtoArg>; return *f; }
FreeList<EnumNode>& enumnodes() { static auto* f = new FreeList<EnumNode>; return *f; }

void hold(TyBlk* b) {
  if (b && b->tbrefcnt >= 0) ++b->tbrefcnt;
}

int packing() {
  return tb_curpack >= 0 ? tb_curpack : fe_cominf ? fe_cominf->pack : 0;
}
int bit_order() {
  return tb_curbitord >= 0 ? tb_curbitord : fe_cominf ? fe_cominf->bit_order : 0;
}

// The blocks that fre_ty counts: derived, structure and enumeration blocks.
bool counted(const TyBlk* b) {
  return (b->tbflag & TB_DERIVED) || tb_isstruct(b) || (b->tbflag & TB_TAGMASK) == TB_ENUM;
}

}  // namespace

TyBlk* tb_basic(int code, int flag) {
  static std::deque<TyBlk> store;
  static std::map<uint32_t, TyBlk*> index;
  uint32_t key = (uint32_t)(code & 0xFFFF) | (uint32_t)(flag & 0xFF) << 16;
  auto it = index.find(key);
  if (it != index.end()) return it->second;
  store.push_back(TyBlk{});
  TyBlk* b = &store.back();
  b->tbtype = (uint16_t)code;
  b->tbflag = (uint8_t)flag;
  b->tbrefcnt = -1;
  index[key] = b;
  return b;
}

TyBlk* tb_alloc() { return blocks().get(); }
// The static basic blocks are never released.
void tb_free(TyBlk* b) {
  if (b && b->tbrefcnt != -1) blocks().put(b);
}
namespace {
std::vector<TyBlk*>& named_basics() {
  static auto* v = new std::vector<TyBlk*>;
  return *v;
}
}  // namespace

TyBlk* tb_named_basic(const TyBlk* basic, SymEntry* typedef_entry) {
  TyBlk* n = blocks().get();
  *n = *basic;
  n->tbrefcnt = -1;
  n->tbtdsym = typedef_entry;
  named_basics().push_back(n);
  return n;
}

void tb_free_named_basics() {
  for (TyBlk* b : named_basics()) blocks().put(b);
  named_basics().clear();
}

MemBlk* tb_newmem() { return members().get(); }
ProtoArg* tb_newarg() { return protoargs().get(); }
EnumNode* tb_newenum() { return enumnodes().get(); }
void tb_freemem(MemBlk* m) { members().put(m); }
void tb_freearg(ProtoArg* p) { protoargs().put(p); }
void tb_freeenum(EnumNode* e) { enumnodes().put(e); }
long tb_inuse() { return g_inuse; }

TyBlk* tb_next(const TyBlk* b) {
  if (!b) return nullptr;
  if (tb_isstruct(b) && !(b->tbflag & TB_ALIAS)) return nullptr;
  return static_cast<TyBlk*>(b->tbnext);
}

TyBlk* mk_tyblk(int code, TyBlk* base) {
  int kind = code & 0xFE;
  TyBlk* b;
  if (kind == 0x00 || kind == 0x02 || kind == 0x04) {
    // An enumeration type: over its definition when one is given, else a
    // new defining enumeration.
    b = tb_alloc();
    b->tbtype = (uint16_t)code;
    b->tbflag = TB_ENUM;
    if (base) {
      b->tbflag |= TB_ALIAS;
      b->tbemls = base;
      hold(base);
    }
  } else if (kind == 0x80 || kind == 0x82 || (kind >= 0xA0 && kind <= 0xA6)) {
    b = tb_alloc();
    b->tbtype = (uint16_t)(code & ~1);
    b->tbflag = TB_DERIVED;
    b->tbnext = base;
    hold(base);
  } else if (kind >= 0x90 && kind <= 0x96) {
    b = tb_alloc();
    b->tbtype = (uint16_t)(code & ~1);
    if (base) {
      b->tbflag = (uint8_t)(TB_ALIAS | (base->tbflag & TB_TAGMASK));
      b->tbnext = base;
      hold(base);
    }
    if (packing() == 1) {
      b->tbstflg |= TB_PACKED;
      b->tbtype = (uint16_t)((b->tbtype & 0xFF00) | 0x90);
    }
    if (bit_order() == 1) b->tbstflg |= TB_REVBITS;
  } else {
    fatal_here(4402, 5);
  }
  return b;
}

TyBlk* re_tyblk(int code, TyBlk* block) {
  TyBlk* next = tb_next(block);
  TyBlk* nb = mk_tyblk(code, next);
  if (next && next->tbrefcnt > 0) --next->tbrefcnt;
  // The new block stands where the old one stood: it keeps its holders.
  nb->tbrefcnt = block->tbrefcnt;
  nb->tbtdsym = block->tbtdsym;
  tb_free(block);
  return nb;
}

void cpy_next(TyBlk* from, TyBlk* to) {
  TyBlk* old = tb_next(to);
  TyBlk* now = tb_next(from);
  if (old == now) return;
  // The link is a reference like any other: take the new one before the
  // old one is given back, so a shared chain is never freed under `from`.
  hold(now);
  to->tbnext = now;
  fre_ty(old);
}

void fre_ty(TyBlk* b) {
  while (b && b->tbrefcnt != -1 && counted(b)) {
    if (--b->tbrefcnt > 0) return;
    TyBlk* next = nullptr;
    if ((b->tbflag & TB_TAGMASK) == TB_ENUM && !tb_isstruct(b) && !(b->tbflag & TB_DERIVED)) {
      if (b->tbflag & TB_ALIAS) {
        next = static_cast<TyBlk*>(b->tbemls);
      } else {
        for (EnumNode* e = static_cast<EnumNode*>(b->tbemls); e;) {
          EnumNode* nx = e->NEXT_POINT;
          tb_freeenum(e);
          e = nx;
        }
      }
    } else if (tb_isstruct(b) && !(b->tbflag & TB_ALIAS)) {
      // A defining structure owns its members; each holds its type.  While
      // they go, the structure counts as never released, so a member that
      // points back at it cannot free it a second time.
      b->tbrefcnt = -1;
      for (MemBlk* m = static_cast<MemBlk*>(b->tbnext); m;) {
        MemBlk* nx = m->stnext;
        fre_ty(m->sttype);
        tb_freemem(m);
        m = nx;
      }
    } else {
      next = static_cast<TyBlk*>(b->tbnext);
      // A function block owns its parameter list; each entry holds its type.
      if (tb_isfunc(b)) {
        for (ProtoArg* p = b->tbargls; p;) {
          ProtoArg* nx = p->ptnext;
          fre_ty(p->pttype);
          tb_freearg(p);
          p = nx;
        }
      }
    }
    blocks().put(b);
    b = next;
  }
}
