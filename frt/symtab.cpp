// Symbol table: a hashed table of name records, each carrying a chain of
// entries ordered by kind, and a stack of block records for scopes.  Records
// are allocated zeroed in blocks and recycled through free lists; nothing is
// given back to the system before the process ends.
#include "frt/symtab.h"
#include "frt/symfile.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "frt/lexer.h"

int32_t sym_intrno = 0x7FFFFFFF;
int32_t sym_blklvl = 0;
bool sym_reading_id = false;
SymHdr* sym_lastfound = nullptr;

namespace {

NameRec* g_bucket[1024];
// The names by their text: the buckets are few, and a unit of many names
// would walk long chains for every look-up.  A name is found only under the
// bucket number it was entered with, as in the chains.
std::unordered_map<std::string_view, NameRec*> g_index;

// A free-list pool of zeroed records of one type, grown in blocks.  The
// blocks go back at the end of the process too: once the vector that holds
// them is destroyed nothing else may point into a block (the locals of the
// last function are gone), and a leak checker would report it.
template <typename T, int Block>
struct Pool {
  std::vector<T*> free;
  std::vector<T*> blocks;
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() { release(); }
  T* get() {
    if (free.empty()) {
      T* blk = static_cast<T*>(calloc(Block, sizeof(T)));
      if (!blk) sym_fatal(3021);
      blocks.push_back(blk);
      for (int i = Block - 1; i >= 0; --i) free.push_back(&blk[i]);
    }
    T* r = free.back();
    free.pop_back();
    memset(static_cast<void*>(r), 0, sizeof(T));
    return r;
  }
  void put(T* r) { free.push_back(r); }
  void release() {
    for (T* b : blocks) std::free(b);
    blocks.clear();
    free.clear();
  }
};

Pool<NameRec, 1500> g_names;
Pool<MacroEntry, 1024> g_macros;
Pool<SymEntry, 1024> g_locals;
Pool<SymEntry, 1029> g_globals;
std::vector<LabelEntry*> g_label_free;
std::vector<LabelEntry*> g_label_all;  // every label record allocated
long g_labels_made = 0;
KeywordEntry g_kwarea[88];
int g_kwused = 0;

SymEntry* g_glob_first = nullptr;
SymEntry* g_glob_last = nullptr;
LabelEntry* g_func_labels = nullptr;
SymEntry* g_func_first_local = nullptr;
SymEntry* g_func_last_local = nullptr;
SymEntry* g_func_entry = nullptr;

// A deque: the record handed out for an open block stays where it is while
// inner blocks are opened.
std::deque<BlockRec> g_blocks;
std::vector<int32_t> g_inner;

struct StrLit {
  int32_t symno, labno, sectno;
  int type_code;  // a wide string is no narrow one of the same bytes
  long length;
  std::string text;
};
std::vector<StrLit> g_strpool[211];
int32_t g_cur_section = 1;

NameRec* find_name(int hash, const char* text, long length) {
  auto it = g_index.find(std::string_view(text, (size_t)length));
  if (it == g_index.end() || it->second->nmhash != hash) return nullptr;
  return it->second;
}

NameRec* make_name(int hash, const char* text, long length) {
  NameRec* n = g_names.get();
  NameRec** link = &g_bucket[hash];
  n->nmfirst = *link == nullptr;
  // the chain's order does not matter: a new name goes first
  n->nmnext = *link;
  if (*link) (*link)->nmback = &n->nmnext;
  *link = n;
  n->nmback = link;
  n->nmhash = hash;
  n->nmlen = (int32_t)length;
  n->nmtext = cpy_name(text, length);
  g_index[std::string_view(n->nmtext, (size_t)length)] = n;
  return n;
}

// Places an entry in its name's chain before the first entry of equal or higher kind.
void chain_insert(NameRec* n, SymHdr* e) {
  e->name = n;
  SymHdr* prev = nullptr;
  SymHdr* cur = n->nment;
  while (cur && cur->vtidcode < e->vtidcode) { prev = cur; cur = cur->next; }
  e->next = cur;
  if (prev) {
    prev->next = e;
    e->back = prev;
    e->vtidflg = 0;
  } else {
    if (n->nment) n->nment->vtidflg = 0;
    n->nment = e;
    e->back = n;
    e->vtidflg = 1;
  }
  if (cur) cur->back = e;
}

// Unlinks an entry from its name; releases the name when it is left without entries.
void chain_remove(SymHdr* e) {
  NameRec* n = e->name;
  if (n->nment == e) {
    n->nment = e->next;
    if (e->next) { e->next->back = n; e->next->vtidflg = 1; }
  } else {
    SymHdr* p = static_cast<SymHdr*>(e->back);
    p->next = e->next;
    if (e->next) e->next->back = p;
  }
  if (!n->nment) rel_name(n);
}


int32_t next_intrno() {
  int32_t v = sym_intrno - 1;
  if (v <= fe_cominf->symbol) sym_fatal(3015);
  sym_intrno = v;
  return v;
}

void trace_entry(const char* what, SymHdr* e, SymEntry* s) {
  if (!(frt_trace & 0x10)) return;
  printf("\nnew %s entry pointer = %08lx\n", what, (unsigned long)(uintptr_t)e);
  if (std::strcmp(what, "label") == 0) return;
  printf("symbol table no =========== %04x\n", fe_cominf->symbol);
  if (s) {
    printf("vtidcode        =========== %d\n", s->h.vtidcode);
    printf("vtblokl         =========== %d\n", s->vtblokl);
    printf("vtnamec         =========== %d\n", s->vtnamec);
  }
}

}  // namespace

int32_t next_symno() {
  FeCominf* c = fe_cominf;
  int32_t v = c->symbol + 1;
  if (v >= sym_intrno) sym_fatal(3015);
  c->symbol = v;
  return v;
}

int sym_hash(const char* text, long length) {
  long h = 0;
  for (long i = 0; i < length; ++i) h += (long)(signed char)text[i] * (i + 1);
  return (int)(h & 0x3FF);
}

int str_hash(const char* text, long length) {
  unsigned long h = 0;
  for (long i = 0; i < length; ++i) h += (unsigned long)(unsigned char)text[i] * (i + 1);
  return (int)(h % 211);
}

char* cpy_name(const char* text, long length) {
  long room = (length + 3) & ~3L;
  if (room == 0) room = 4;
  char* p = static_cast<char*>(calloc(1, room + 4));
  if (!p) sym_fatal(3021);
  memcpy(p, text, length);
  return p;
}

void* ent_sym(int hash, int kind, const char* text, long length, int cls) {
  if (kind == 6) {
    BlockRec b{};
    b.symno = next_symno();
    if (sym_blklvl > 1 && !g_blocks.empty()) {
      BlockRec& outer = g_blocks.back();
      if (outer.ninner++ == 0) outer.innerpos = (int32_t)g_inner.size();
      if (g_inner.size() >= 4096) sym_fatal(3030);
      g_inner.push_back(b.symno);
    } else {
      b.firstlocal = g_func_first_local;
      b.lastlocal = g_func_last_local;
      b.funcentry = g_func_entry;
    }
    g_blocks.push_back(b);
    return &g_blocks.back();
  }
  if (kind < 1 || kind > 5) {
    frt_msg(src_fileno(), src_cur_line(), 4350, nullptr);
    frt_exit(5);
  }
  NameRec* n = find_name(hash, text, length);
  if (!n) n = make_name(hash, text, length);
  SymHdr* e = nullptr;
  switch (kind) {
    case 1: {
      MacroEntry* m = g_macros.get();
      m->h.vtidcode = 1;
      e = &m->h;
      if (frt_trace & 0x10) {
        printf("\nnew macro entry pointer = %08lx\n", (unsigned long)(uintptr_t)m);
        printf("symbol table no =========== %04x\n", fe_cominf->symbol);
      }
      break;
    }
    case 2: {
      if (g_kwused >= 88) sym_fatal(3021);
      KeywordEntry* k = &g_kwarea[g_kwused++];
      memset(static_cast<void*>(k), 0, sizeof *k);
      k->h.vtidcode = 2;
      e = &k->h;
      break;
    }
    case 3:
    case 4: {
      SymEntry* s = kind == 3 ? g_locals.get() : g_globals.get();
      s->h.vtidcode = (int8_t)kind;
      s->vtblokl = sym_blklvl;
      s->vtnamec = (int8_t)cls;
      s->vtnamsp = n;
      if (cls == 1 || cls == 2) s->vrsymtno = next_symno();
      else s->vrintrno = next_intrno();
      s->vtdoutf |= 1;
      if (kind == 3) {
        if (!g_blocks.empty()) {
          BlockRec& b = g_blocks.back();
          if (!b.firstlocal) b.firstlocal = s;
          else b.lastlocal->link = s;
          b.lastlocal = s;
        } else {
          if (!g_func_first_local) g_func_first_local = s;
          else g_func_last_local->link = s;
          g_func_last_local = s;
        }
      } else {
        if (g_glob_last) g_glob_last->link = s; else g_glob_first = s;
        g_glob_last = s;
      }
      e = &s->h;
      trace_entry(kind == 3 ? "local" : "global", e, s);
      break;
    }
    case 5: {
      LabelEntry* l;
      if (!g_label_free.empty()) {
        l = g_label_free.back();
        g_label_free.pop_back();
      } else {
        if (g_labels_made >= 0x7FFFFFFE) sym_fatal(3018);
        l = static_cast<LabelEntry*>(malloc(sizeof(LabelEntry)));
        if (!l) sym_fatal(3021);
        g_label_all.push_back(l);
        ++g_labels_made;
      }
      memset(static_cast<void*>(l), 0, sizeof *l);
      l->h.vtidcode = 5;
      l->ltsymtno = next_symno();
      l->ltnamsp = n;
      l->link = g_func_labels;
      g_func_labels = l;
      e = &l->h;
      trace_entry("label", e, nullptr);
      break;
    }
  }
  chain_insert(n, e);
  return e;
}

SymHdr* lok_sym(int hash, int mask, const char* text, long length, int mode) {
  sym_lastfound = nullptr;
  NameRec* n = find_name(hash, text, length);
  if (!n) return nullptr;
  if (sym_reading_id && wd) wd->tokf |= 1;
  for (SymHdr* e = n->nment; e; e = e->next) {
    int bit;
    switch (e->vtidcode) {
      case 1: bit = 1; break;
      case 2: bit = 2; break;
      case 3: bit = reinterpret_cast<SymEntry*>(e)->vtnamec == 3 ? 16 : 4; break;
      case 4: bit = reinterpret_cast<SymEntry*>(e)->vtnamec == 3 ? 16 : 8; break;
      case 5: bit = 32; break;
      default:
        frt_msg(src_fileno(), src_cur_line(), 4351, nullptr);
        frt_exit(5);
    }
    if (!(mask & bit)) continue;
    if (e->vtidcode == 3 || e->vtidcode == 4) {
      SymEntry* s = reinterpret_cast<SymEntry*>(e);
      bool hidden = (s->vrflag2 & 2) &&
                    (((s->vtnamec == 1 || s->vtnamec == 2) && s->vrmode < 3) || s->vtnamec == 3);
      if (hidden) {
        if (mode != 1 && mode != 2) continue;
      } else if (mode == 2 && (s->vtnamec >= 3 || s->vrmode > 2)) {
        continue;
      }
    }
    sym_lastfound = e;
    return e;
  }
  return nullptr;
}

void end_blk() {
  if (g_blocks.empty()) sym_fatal(4352);
  BlockRec b = g_blocks.back();
  g_blocks.pop_back();
  // The block's objects and the block itself go to the symbol file before
  // their entries are given back.
  for (SymEntry* s = b.firstlocal; s; s = s == b.lastlocal ? nullptr : s->link) out_sym(&s->h);
  out_sym(&b);
  if (b.ninner > 0) g_inner.resize(b.innerpos);
  if (sym_blklvl <= 1) {
    for (LabelEntry* l = g_func_labels; l;) {
      LabelEntry* nx = l->link;
      if (l->ltrefflg && !l->ltdefflg) frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 2309, nullptr);
      // A label's record goes to the symbol file when the function lets go of it.
      out_sym(&l->h);
      chain_remove(&l->h);
      g_label_free.push_back(l);
      l = nx;
    }
    g_func_labels = nullptr;
  }
  for (SymEntry* s = b.firstlocal; s;) {
    SymEntry* nx = s == b.lastlocal ? nullptr : s->link;
    chain_remove(&s->h);
    g_locals.put(s);
    s = nx;
  }
  if (sym_blklvl <= 1) {
    g_func_first_local = g_func_last_local = nullptr;
    g_func_entry = nullptr;
  }
}

void out_glbs() {
  // Every global not written yet gets its record; an entry is written once.
  for (SymEntry* s = g_glob_first; s; s = s->link) {
    if (!(s->vrflag2 & 1)) out_sym(&s->h);
    s->vrflag2 |= 1;
  }
}

void sym_drop_func_locals() {
  for (SymEntry* s = g_func_first_local; s;) {
    SymEntry* nx = s == g_func_last_local ? nullptr : s->link;
    chain_remove(&s->h);
    g_locals.put(s);
    s = nx;
  }
  g_func_first_local = g_func_last_local = nullptr;
}

void rel_macro(MacroEntry* e) {
  chain_remove(&e->h);
  g_macros.put(e);
}

void rel_name(NameRec* n) {
  g_index.erase(std::string_view(n->nmtext, (size_t)n->nmlen));
  *n->nmback = n->nmnext;
  if (n->nmnext) n->nmnext->nmback = n->nmback;
  free(n->nmtext);
  g_names.put(n);
}

int ent_str(long length, const char* text, int type_code, int32_t* out) {
  FeCominf* c = fe_cominf;
  // a new object: its number, and its record in the symbol file (the
  // length counts the terminating NUL)
  auto make = [&]() {
    if ((uint32_t)c->label >= 0x7FFFFFFEu) {
      frt_msg(wd ? wd->wdfile : 0, wd ? wd->wdline : 0, 3016, nullptr);
      frt_exit(4);
    }
    ++c->label;
    const int32_t symno = next_symno();
    ent_strsym(symno, c->label, type_code, length, length);
    return symno;
  };
  if (c->string) {
    *out = make();
    return 1;
  }
  int h = str_hash(text, length);
  for (StrLit& s : g_strpool[h])
    if (s.length == length && s.sectno == g_cur_section && s.type_code == type_code &&
        memcmp(s.text.data(), text, length) == 0) {
      *out = s.symno;
      return 0;
    }
  StrLit s;
  s.symno = make();
  s.labno = c->label;
  s.sectno = g_cur_section;
  s.type_code = type_code;
  s.length = length;
  s.text.assign(text, length);
  g_strpool[h].push_back(s);
  *out = s.symno;
  return 1;
}

void reg_keywords() {
  FeCominf* c = fe_cominf;
  int rows = (c->dsp_option & 2) ? 87 : 81;
  for (int i = 0; i < rows; ++i) {
    const KwRow& r = lx_keywords[i];
    long len = (long)strlen(r.name);
    KeywordEntry* k = static_cast<KeywordEntry*>(ent_sym(sym_hash(r.name, len), 2, r.name, len, 0));
    k->row = &r;
    memcpy(k->val, r.val, sizeof k->val);
    // The named constants follow the target's floating-point mode.
    std::string nm(r.name);
    auto single = [&](uint32_t v) { k->val[0] = v; k->val[1] = k->val[2] = 0; };
    auto dbl = [&](uint32_t hi, uint32_t lo) { k->val[0] = hi; k->val[1] = lo; k->val[2] = 0; };
    if (c->fpu == 1) {
      if (nm == "_d_infinity" || nm == "_ld_infinity") single(0x7F800000u);
      if (nm == "_d_nan" || nm == "_ld_nan") single(0x7FC00001u);
    } else if (c->fpu == 2) {
      if (nm == "_f_infinity") dbl(0x7FF00000u, 0);
      if (nm == "_f_nan") dbl(0x7FF80000u, 1);
    } else if (c->double_float & 1) {
      if (nm == "_d_infinity") single(0x7F800000u);
      if (nm == "_d_nan") single(0x7FC00001u);
    }
  }
}

int sym_block_depth() { return (int)g_blocks.size(); }

int32_t sym_inner_block(int32_t pos) {
  return pos >= 0 && (size_t)pos < g_inner.size() ? g_inner[(size_t)pos] : 0;
}

int32_t sym_cur_section() { return g_cur_section; }
void sym_set_section(int32_t number) { g_cur_section = number; }

SymEntry* sym_first_global() { return g_glob_first; }

void sym_reset() {
  // Everything the table holds goes back to the system: the macros with their
  // bodies, the names' texts and the record blocks.  The table starts over empty.
  std::vector<MacroEntry*> macros;
  for (NameRec* n : g_bucket)
    for (; n; n = n->nmnext)
      for (SymHdr* e = n->nment; e; e = e->next)
        if (e->vtidcode == 1) macros.push_back(reinterpret_cast<MacroEntry*>(e));
  for (MacroEntry* m : macros) mac_free(m);
  for (NameRec* n : g_bucket)
    for (; n; n = n->nmnext) free(n->nmtext);
  memset(g_bucket, 0, sizeof g_bucket);
  g_index.clear();
  g_names.release();
  g_macros.release();
  g_locals.release();
  g_globals.release();
  for (LabelEntry* l : g_label_all) free(l);
  g_label_all.clear();
  g_label_free.clear();
  g_labels_made = 0;
  g_kwused = 0;
  g_glob_first = g_glob_last = nullptr;
  g_func_labels = nullptr;
  g_func_first_local = g_func_last_local = g_func_entry = nullptr;
  g_blocks.clear();
  g_inner.clear();
  for (auto& b : g_strpool) b.clear();
  sym_intrno = 0x7FFFFFFF;
  sym_blklvl = 0;
}
