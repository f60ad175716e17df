// Type blocks and the rules over them: compatibility at its three levels,
// memory attributes, sizes and alignments by target option, predicates,
// the node constructors, and the reference counts of derived chains.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frt/frt.h"
#include "frt/ila.h"
#include "frt/tyblk.h"

namespace {

struct FrtExit {
  int level;
};

std::vector<int>& msgs() {
  static std::vector<int> v;
  return v;
}

void hook_msg(const char*, int32_t, int no, const char*) { msgs().push_back(no); }
void hook_exit(int level) { throw FrtExit{level}; }

// Builds types the way the declaration parser does and releases all of them
// at the end, checking that every block went back to its free list.
class Types : public ::testing::Test {
 protected:
  void SetUp() override {
    static FeCominf rec;
    rec = FeCominf();
    rec.filename = "t.c";
    fe_cominf = &rec;
    fe_msg_hook = hook_msg;
    frt_exit_hook = hook_exit;
    msgs().clear();
    tb_curpack = tb_curbitord = -1;
    // a fresh pool: a front-end run of another test may have ended the last one
    ASSERT_EQ(Ila_InitPool(sizeof(FeIlaNode), 256), 0);
    base_inuse_ = tb_inuse();
  }
  void TearDown() override {
    for (TyBlk* f : funcs_) {
      for (ProtoArg* p = f->tbargls; p;) {
        ProtoArg* nx = p->ptnext;
        fre_ty(p->pttype);
        tb_freearg(p);
        p = nx;
      }
      f->tbargls = nullptr;
    }
    for (TyBlk* b : roots_) fre_ty(b);
    for (FeIlaNode* n : nodes_) Ila_FreeTree(n);
    EXPECT_EQ(tb_inuse(), base_inuse_) << "blocks not released";
    fe_msg_hook = nullptr;
    frt_exit_hook = nullptr;
    fe_cominf = nullptr;
  }

  // The test holds one reference to every block it builds.
  TyBlk* keep(TyBlk* b) {
    if (b->tbrefcnt >= 0) ++b->tbrefcnt;
    roots_.push_back(b);
    return b;
  }
  TyBlk* bas(int code) { return tb_basic(code); }
  TyBlk* ptr(TyBlk* to, int attr = 0) {
    TyBlk* p = keep(mk_tyblk(0x80, to));
    p->tbtype |= attr;
    return p;
  }
  TyBlk* arr(TyBlk* el, int n) {
    int a = ty_align(ty_code(el));
    TyBlk* b = keep(mk_tyblk(a >= 8 ? 0xA6 : a >= 4 ? 0xA4 : a >= 2 ? 0xA2 : 0xA0, el));
    b->tbeleno = n;
    b->tbelesz = (int32_t)ty_size(el);
    b->tbdmno = (int8_t)(tb_isarray(el) ? el->tbdmno + 1 : 1);
    return b;
  }
  TyBlk* fn(TyBlk* ret, std::vector<TyBlk*> params, int flags = -1) {
    TyBlk* f = keep(mk_tyblk(0x82, ret));
    ProtoArg** tail = &f->tbargls;
    for (TyBlk* t : params) {
      ProtoArg* p = tb_newarg();
      p->ptarg = 2;
      p->ptstrgc = 7;
      p->pttype = t;
      if (t && t->tbrefcnt >= 0) ++t->tbrefcnt;
      *tail = p;
      tail = &p->ptnext;
    }
    f->tbargno = f->tbpargno = (int32_t)params.size();
    f->tbfunflg = (uint8_t)(flags >= 0 ? flags : params.empty() ? 0 : TB_PROTO);
    funcs_.push_back(f);
    return f;
  }
  // A defining structure (or union) of a size and class code.
  TyBlk* st(int32_t size, int code = 0x94, uint8_t kind = TB_STRUCT) {
    TyBlk* s = keep(mk_tyblk(code, nullptr));
    s->tbflag = kind;
    s->tbstsize = size;
    return s;
  }
  TyBlk* alias(TyBlk* def, int attr = 0) {
    TyBlk* a = keep(mk_tyblk(def->tbtype & 0xFF, def));
    a->tbtype |= attr;
    return a;
  }
  FeIlaNode* node(int kind, int type, TyBlk* attr = nullptr) {
    FeIlaNode* n = Ila_NewNode(kind);
    n->ndtype = (uint16_t)type;
    n->ndattr = attr;
    return n;
  }
  FeIlaNode* cns(int type, int64_t v) {
    FeIlaNode* n = node(0x71, type);
    memcpy(n->payload, &v, sizeof v);
    return n;
  }
  FeIlaNode* root(FeIlaNode* n) {
    nodes_.push_back(n);
    return n;
  }
  int exit_level(const std::function<void()>& f) {
    try {
      f();
    } catch (const FrtExit& e) {
      return e.level;
    }
    return -1;
  }

  std::vector<TyBlk*> roots_, funcs_;
  std::vector<FeIlaNode*> nodes_;
  long base_inuse_ = 0;
};

TEST_F(Types, CompatibilityAtThreeLevels) {
  TyBlk* i = bas(0x04);
  TyBlk* u = bas(0x05);
  TyBlk* l = bas(0x06);
  TyBlk* ci = bas(0x04 | TY_CONST);
  TyBlk* v = bas(0x84);
  TyBlk* s = st(8);
  TyBlk* t = st(8);
  TyBlk* un = st(8, 0x94, TB_UNION);
  TyBlk* e = keep(mk_tyblk(0x04, nullptr));
  TyBlk* f2 = keep(mk_tyblk(0x04, nullptr));
  TyBlk* c = bas(0x00);
  TyBlk* fl = bas(0x22);
  TyBlk* vi = bas(0x04 | TY_VOLATILE);
  TyBlk* fi = fn(i, {i});
  struct Row {
    const char* what;
    TyBlk *a, *b;
    int same, cmp, asg;
  } rows[] = {
      {"int/int", i, i, 1, 1, 1},
      {"int/unsigned", i, u, 0, 0, 0},
      {"const int/int", ci, i, 0, 0, 1},
      {"int*/int* (two blocks)", ptr(i), ptr(i), 1, 1, 1},
      {"int*/long*", ptr(i), ptr(l), 0, 0, 0},
      {"const int*/int*", ptr(ci), ptr(i), 0, 0, 1},
      {"int*const/int*", ptr(i, TY_CONST), ptr(i), 0, 0, 1},
      {"int**/int*", ptr(ptr(i)), ptr(i), 0, 0, 0},
      {"int[10]/int[10]", arr(i, 10), arr(i, 10), 1, 1, 1},
      {"int[10]/int[5]", arr(i, 10), arr(i, 5), 0, 0, 0},
      {"int[10]/int*", arr(i, 10), ptr(i), 0, 0, 1},
      {"int*/int[10]", ptr(i), arr(i, 10), 0, 0, 1},
      {"long[3]/int*", arr(l, 3), ptr(i), 0, 0, 0},
      {"struct S/alias of S", s, alias(s), 1, 1, 1},
      {"const S/S", alias(s, TY_CONST), s, 0, 0, 1},
      {"struct S/struct T", s, t, 0, 0, 0},
      {"struct/union", s, un, 0, 0, 0},
      {"S*/alias S*", ptr(s), ptr(alias(s)), 1, 1, 1},
      {"enum E/alias of E", e, alias(e), 1, 1, 1},
      // an enumeration is compatible with the integer type that represents it
      {"enum E/int", e, i, 1, 1, 1},
      {"int/enum E", i, e, 1, 1, 1},
      {"enum E*/int*", ptr(e), ptr(i), 1, 1, 1},
      {"enum E/unsigned", e, u, 0, 0, 0},
      {"enum E*/long*", ptr(e), ptr(l), 0, 0, 0},
      {"enum E/enum F", e, f2, 0, 0, 0},
      // a list against no list: compatible when the default argument
      // promotions change no parameter and there is no `...`
      {"f(void)/f()", fn(i, {v}), fn(i, {}), 1, 1, 1},
      {"f()/f(int)", fn(i, {}), fn(i, {i}), 1, 1, 1},
      {"f(int)/f()", fn(i, {i}), fn(i, {}), 0, 1, 1},
      {"f()/f(char)", fn(i, {}), fn(i, {c}), 1, 0, 0},
      {"f(float)/f()", fn(i, {fl}), fn(i, {}), 0, 0, 0},
      {"f(int,...)/f()", fn(i, {i}, TB_PROTO | TB_VARARG), fn(i, {}), 0, 0, 0},
      {"f(int)/f(int)", fn(i, {i}), fn(i, {i}), 1, 1, 1},
      {"f(int)/f(int,...)", fn(i, {i}), fn(i, {i}, TB_PROTO | TB_VARARG), 0, 0, 0},
      {"f(int)/f(long)", fn(i, {i}), fn(i, {l}), 0, 0, 0},
      {"f(int)/f(int,int)", fn(i, {i}), fn(i, {i, i}), 0, 0, 0},
      {"int f()/long f()", fn(i, {}), fn(l, {}), 0, 0, 0},
      // a parameter's own qualifiers are no part of the function's type;
      // those of what a pointer parameter points to are
      {"f(const int)/f(int)", fn(i, {ci}), fn(i, {i}), 1, 1, 1},
      {"f(int*const)/f(int*)", fn(i, {ptr(i, TY_CONST)}), fn(i, {ptr(i)}), 1, 1, 1},
      {"f(const int*)/f(int*)", fn(i, {ptr(ci)}), fn(i, {ptr(i)}), 0, 0, 0},
      {"int(*)(int)/f(int)", ptr(fi), fi, 0, 0, 1},
      {"f(int)/int(*)(int)", fi, ptr(fi), 0, 0, 1},
      {"int(*)(int)/int(*)(long)", ptr(fi), ptr(fn(i, {l})), 0, 0, 0},
      // const and volatile count below what a pointer points to
      {"const int**/int**", ptr(ptr(ci)), ptr(ptr(i)), 0, 0, 0},
      {"int*const*/int**", ptr(ptr(i, TY_CONST)), ptr(ptr(i)), 0, 0, 1},
      {"volatile int(*)(int)/int(*)(int)", ptr(fn(vi, {i})), ptr(fi), 0, 0, 0},
      {"volatile int(*)[2]/int(*)[2]", ptr(arr(vi, 2)), ptr(arr(i, 2)), 0, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(same_ty(r.a, r.b), r.same) << r.what;
    EXPECT_EQ(cmp_ty(r.a, r.b), r.cmp) << r.what;
    EXPECT_EQ(asg_ty(r.a, r.b), r.asg) << r.what;
  }
}

TEST_F(Types, CompositeArrayIsFormedInPlace) {
  TyBlk* i = bas(0x04);
  TyBlk* open = arr(i, 0);
  TyBlk* ten = arr(i, 10);
  EXPECT_EQ(same_ty(open, ten), 0);  // the strict level forms nothing
  EXPECT_EQ(asg_ty(open, ten), 0);
  EXPECT_EQ(open->tbeleno, 0);
  EXPECT_EQ(cmp_ty(open, ten), 1);
  EXPECT_EQ(open->tbeleno, 10);
  EXPECT_EQ(ten->tbeleno, 10);
  TyBlk* open2 = arr(i, 0);
  EXPECT_EQ(cmp_ty(ten, open2), 1);  // either side
  EXPECT_EQ(open2->tbeleno, 10);
}

TEST_F(Types, MemoryAttributesOfPointerTargets) {
  TyBlk* i = bas(0x04);
  TyBlk* xi = bas(0x04 | TY_XMEM);
  TyBlk* yi = bas(0x04 | TY_YMEM);
  TyBlk* ci = bas(0x04 | TY_CIRC);
  TyBlk* v = bas(0x84);
  struct Row {
    const char* what;
    TyBlk *a, *b;
    int want;
  } rows[] = {
      {"int*/int*", ptr(i), ptr(i), 1},
      {"int*/__circ int*", ptr(i), ptr(ci), 3},
      {"__circ int*/int*", ptr(ci), ptr(i), 1},
      {"__X int*/__Y int*", ptr(xi), ptr(yi), 9},
      {"__X int*/int*", ptr(xi), ptr(i), 5},
      {"__X int*/void*", ptr(xi), ptr(v), 1},
      {"int*/__X int*", ptr(i), ptr(xi), 1},
      {"int/int*", i, ptr(xi), 1},
      {"__X int[4]/int*", arr(xi, 4), ptr(i), 5},
      {"__Y int[2][3]/__X int*", arr(arr(yi, 3), 2), ptr(xi), 9},
      {"fn ret __X int*/int*", ptr(fn(ptr(xi), {})), ptr(fn(ptr(i), {})), 5},
      {"fn param __X int*/int*", ptr(fn(i, {ptr(xi)})), ptr(fn(i, {ptr(i)})), 5},
      {"fn same", ptr(fn(i, {ptr(i)})), ptr(fn(i, {ptr(i)})), 1},
  };
  for (const Row& r : rows) EXPECT_EQ(chk_mem(r.a, r.b), r.want) << r.what;
  EXPECT_EQ(exit_level([&] { chk_mem(nullptr, i); }), 5);
  EXPECT_EQ(msgs(), std::vector<int>{4099});
}

TEST_F(Types, SizesAndAlignmentsByOption) {
  TyBlk* i = bas(0x04);
  TyBlk* d = bas(0x24);
  TyBlk* s12 = st(12);
  struct Row {
    const char* what;
    std::function<void(FeCominf&)> opt;
    TyBlk* type;
    long size;
  } rows[] = {
      {"int[10]", {}, arr(i, 10), 40},
      {"int[]", {}, arr(i, 0), 4},
      {"int[2][3]", {}, arr(arr(i, 3), 2), 24},
      {"struct of 12", {}, s12, 12},
      {"alias of struct", {}, alias(s12, TY_CONST), 12},
      {"struct[3]", {}, arr(s12, 3), 36},
      {"int*", {}, ptr(i), 4},
      {"long long", {}, bas(0x09), 8},
      {"long __accum", {}, bas(0x46), 8},
      {"__fixed", {}, bas(0x34), 2},
      {"double", {}, d, 8},
      {"double, double=float", [](FeCominf& c) { c.double_float = 1; }, d, 4},
      {"double, fpu 1", [](FeCominf& c) { c.fpu = 1; }, d, 4},
      {"long double, fpu 1", [](FeCominf& c) { c.fpu = 1; }, bas(0x26), 4},
      {"float, fpu 2", [](FeCominf& c) { c.fpu = 2; }, bas(0x22), 8},
      {"double, phase 1 wins", [](FeCominf& c) { c.phase = 1; c.double_float = 1; }, d, 8},
      {"double[2], fpu 1", [](FeCominf& c) { c.fpu = 1; }, arr(d, 2), 8},
  };
  for (const Row& r : rows) {
    *fe_cominf = FeCominf();
    if (r.opt) r.opt(*fe_cominf);
    EXPECT_EQ(ty_size(r.type), r.size) << r.what;
  }
  // An array without element block counts its stored element size.
  TyBlk* bare = keep(mk_tyblk(0xA4, nullptr));
  bare->tbeleno = 5;
  bare->tbelesz = 6;
  EXPECT_EQ(ty_size(bare), 30);

  struct Align {
    int cpu, fpu, dblflt, phase, code, want;
  } aligns[] = {
      {4, 0, 0, 0, 0x08, 4}, {6, 0, 0, 0, 0x08, 8}, {7, 0, 0, 0, 0x09, 8},
      {4, 0, 0, 0, 0x24, 4}, {6, 0, 0, 0, 0x24, 8}, {6, 0, 1, 0, 0x24, 4},
      {6, 1, 0, 0, 0x26, 4}, {6, 0, 0, 0, 0x22, 4}, {6, 2, 0, 0, 0x22, 8},
      {6, 0, 1, 1, 0x24, 8}, {6, 0, 0, 0, 0x96, 8}, {0, 0, 0, 0, 0xA2, 2},
      {0, 0, 0, 0, 0x2003, 2}, {0, 0, 0, 0, 0x82, 0}, {0, 0, 0, 0, 0x84, 0},
  };
  for (const Align& a : aligns) {
    *fe_cominf = FeCominf();
    fe_cominf->cpu_type = (int16_t)a.cpu;
    fe_cominf->fpu = (int8_t)a.fpu;
    fe_cominf->double_float = (uint8_t)a.dblflt;
    fe_cominf->phase = a.phase;
    EXPECT_EQ(ty_align(a.code), a.want) << std::hex << a.code << " cpu " << a.cpu;
  }
}

TEST_F(Types, EffectiveCodes) {
  TyBlk* s8 = st(16, 0x96);
  TyBlk* s1 = st(3, 0x90);
  EXPECT_EQ(ty_code(alias(s8, TY_CONST | TY_XMEM)), 0x2496);
  // The element structure was aligned after the array was made.
  TyBlk* a = arr(s1, 2);
  a->tbtype |= TY_VOLATILE;
  s1->tbtype = 0x94;
  EXPECT_EQ(ty_code(a), 0x40A4);
  EXPECT_EQ(ty_code(arr(a, 3)), 0xA4);
  EXPECT_EQ(ty_code(ptr(bas(0x04), TY_CONST)), 0x2080);
  // A structure code outside the four alignments is an internal error.
  s1->tbtype = 0x98;
  EXPECT_EQ(exit_level([&] { ty_code(a); }), 5);
  EXPECT_EQ(exit_level([&] { ty_size(bas(0x84)); }), 5);
  EXPECT_EQ(exit_level([&] { ty_size(nullptr); }), 5);
  EXPECT_EQ(msgs(), (std::vector<int>{4501, 4401, 4401}));
}

TEST_F(Types, PredicatesAndAccessors) {
  static SymEntry* const tag = reinterpret_cast<SymEntry*>(0x1000);
  TyBlk* i = bas(0x04);
  TyBlk* v = bas(0x84);
  TyBlk* inc = st(0);  // declared, not defined
  TyBlk* full = st(8);
  full->tbsymptr = tag;
  MemBlk* m = tb_newmem();
  m->stnamep = "x";
  m->stnamel = 1;
  m->sttype = i;
  full->tbnext = m;
  TyBlk* fa = alias(full, TY_CONST);

  EXPECT_EQ(is_incty(arr(i, 0)), 1);
  EXPECT_EQ(is_incty(arr(i, 3)), 0);
  EXPECT_EQ(is_incty(arr(arr(inc, 2), 3)), 1);
  EXPECT_EQ(is_incty(inc), 0);
  EXPECT_EQ(is_incty(i), 0);
  EXPECT_EQ(is_xymem(bas(0x04 | TY_XMEM)), 1);
  EXPECT_EQ(is_xymem(arr(bas(0x02 | TY_YMEM), 4)), 1);
  EXPECT_EQ(is_xymem(ptr(bas(0x04 | TY_XMEM))), 0);
  EXPECT_EQ(same_def(fa, full), 1);
  EXPECT_EQ(same_def(full, st(8)), 0);
  EXPECT_EQ(def_ty(fa), full);
  EXPECT_EQ(mem_list(fa), m);
  EXPECT_EQ(tag_of(fa), tag);
  EXPECT_EQ(mem_list(i), nullptr);
  EXPECT_EQ(is_drvcd(0x81), 1);
  EXPECT_EQ(is_drvcd(0xA6), 1);
  EXPECT_EQ(is_drvcd(0x84), 0);

  TyBlk* e = keep(mk_tyblk(0x04, nullptr));
  EnumNode* en = tb_newenum();
  e->tbemls = en;
  e->tbemsymep = tag;
  TyBlk* ea = alias(e);
  EXPECT_EQ(enum_def(ea), e);
  EXPECT_EQ(enum_lst(ea), en);
  EXPECT_EQ(enum_tag(ea), tag);
  EXPECT_EQ(def_ty(ea), e);

  struct Row {
    const char* what;
    FeIlaNode* n;
    int objref, incptr, vdptr;
  } rows[] = {
      {"int*", root(node(0x70, 0x80, ptr(i))), 1, 0, 0},
      {"void*", root(node(0x70, 0x80, ptr(v))), 0, 0, 1},
      {"fn*", root(node(0x70, 0x80, ptr(fn(i, {})))), 0, 0, 0},
      {"incomplete S*", root(node(0x70, 0x80, ptr(inc))), 0, 1, 0},
      {"int(*)[]", root(node(0x70, 0x80, ptr(arr(i, 0)))), 0, 1, 0},
      {"S*", root(node(0x70, 0x80, ptr(fa))), 1, 0, 0},
      {"int[3]", root(node(0x70, 0xA4, arr(i, 3))), 1, 0, 0},
      {"incomplete S[3]", root(node(0x70, 0xA4, arr(inc, 3))), 0, 0, 0},
      {"int", root(node(0x70, 0x04)), 0, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(is_objref(r.n), r.objref) << r.what;
    EXPECT_EQ(is_incptr(r.n), r.incptr) << r.what;
    EXPECT_EQ(is_vdptr(r.n), r.vdptr) << r.what;
  }
}

TEST_F(Types, NullPointerConstantsAndZero) {
  TyBlk* vp = ptr(bas(0x84));
  TyBlk* ip = ptr(bas(0x04));
  auto cast = [&](TyBlk* t, std::vector<FeIlaNode*> kids) {
    FeIlaNode* c = root(node(0x20, 0x80, t));
    for (FeIlaNode* k : kids) Ila_AppendChild(c, k);
    return c;
  };
  auto under = [&](int kind, int type, FeIlaNode* kid) {
    FeIlaNode* n = node(kind, type);
    Ila_AppendChild(n, kid);
    return n;
  };
  struct Row {
    const char* what;
    FeIlaNode* n;
    int nullp;
  } rows[] = {
      {"(void*)0", cast(vp, {cns(0x04, 0)}), 1},
      {"(void*)0UL", cast(vp, {cns(0x07, 0)}), 1},
      {"(void*)1", cast(vp, {cns(0x04, 1)}), 0},
      {"(int*)0", cast(ip, {cns(0x04, 0)}), 0},
      {"(void*)0.0", cast(vp, {cns(0x24, 0)}), 0},
      {"(void*)(char)0", cast(vp, {under(0x20, 0x00, cns(0x04, 0))}), 1},
      {"(void*)-0", cast(vp, {under(0x25, 0x04, cns(0x04, 0))}), 1},
      {"(void*)(0 and 0)", cast(vp, {cns(0x04, 0), cns(0x04, 0)}), 0},
      {"(void*)x", cast(vp, {node(0x70, 0x04)}), 0},
  };
  for (const Row& r : rows) EXPECT_EQ(is_nullp(r.n), r.nullp) << r.what;
  EXPECT_EQ(is_zero(root(cns(0x04, 0))), 1);
  EXPECT_EQ(is_zero(root(cns(0x09, 0))), 1);
  EXPECT_EQ(is_zero(root(cns(0x04, 1))), 0);
  EXPECT_EQ(is_zero(root(cns(0x22, 0))), 0);
  EXPECT_EQ(is_zero(root(node(0x70, 0x04))), 0);
}

TEST_F(Types, CastAndScaleNodes) {
  TyBlk* s = st(12);
  TyBlk* sp = ptr(alias(s));
  FeIlaNode* op = root(node(0x40, 0x80));
  FeIlaNode* l = node(0x70, 0x04);
  FeIlaNode* r = node(0x70, 0x04);
  l->ndline = 7;
  Ila_AppendChild(op, l);
  Ila_AppendChild(op, r);
  FeIlaNode* c = mk_cast(sp, l);
  EXPECT_EQ(c->ndname, 0x20);
  EXPECT_EQ(c->ndtype, 0x80);
  EXPECT_EQ(c->ndattr, sp);
  EXPECT_EQ(c->payload[4], 0);  // not inserted by the compiler
  EXPECT_EQ(c->ndline, 7u);
  EXPECT_EQ(op->ndchild, c);
  EXPECT_EQ(c->ndbrother, r);
  EXPECT_EQ(c->ndchild, l);

  struct Row {
    TyBlk* type;
    int64_t scale;
  } rows[] = {{sp, 12}, {ptr(bas(0x04)), 4}, {ptr(arr(bas(0x02), 3)), 6}, {ptr(ptr(bas(0))), 4}};
  for (const Row& row : rows) {
    FeIlaNode* n = root(node(0x70, 0x80, row.type));
    FeIlaNode* k = root(mk_tysz(n));
    int64_t v;
    memcpy(&v, k->payload, sizeof v);
    EXPECT_EQ(k->ndname, 0x71);
    EXPECT_EQ(k->ndtype, 0x07);
    EXPECT_EQ(v, row.scale);
  }
  FeIlaNode* vp = root(node(0x70, 0x80, ptr(bas(0x84))));
  EXPECT_EQ(exit_level([&] { mk_tysz(vp); }), 5);
  EXPECT_EQ(msgs(), std::vector<int>{4401});
}

TEST_F(Types, DerivedBlocksHoldTheirBase) {
  TyBlk* i = bas(0x04);
  TyBlk* p = keep(mk_tyblk(0x81, i));  // the low bit is ignored
  EXPECT_EQ(p->tbtype, 0x80);
  EXPECT_EQ(p->tbflag, TB_DERIVED);
  EXPECT_EQ(tb_next(p), i);
  EXPECT_EQ(i->tbrefcnt, -1);  // static blocks are not counted
  TyBlk* pp = keep(mk_tyblk(0x80, p));
  EXPECT_EQ(p->tbrefcnt, 2);   // the test and pp
  TyBlk* f = keep(mk_tyblk(0x82, pp));
  EXPECT_EQ(f->tbflag, TB_DERIVED);
  EXPECT_EQ(pp->tbrefcnt, 2);

  // A structure reference takes the defining block's tag kind.
  TyBlk* u = st(4, 0x94, TB_UNION);
  TyBlk* ur = keep(mk_tyblk(0x94, u));
  EXPECT_EQ(ur->tbflag, TB_ALIAS | TB_UNION);
  EXPECT_EQ(u->tbrefcnt, 2);
  EXPECT_EQ(ur->tbstflg, 0u);
  tb_curpack = 1;
  tb_curbitord = 1;
  TyBlk* packed = keep(mk_tyblk(0x2094, u));
  EXPECT_EQ(packed->tbtype, 0x2090);
  EXPECT_EQ(packed->tbstflg, TB_PACKED | TB_REVBITS);
  tb_curpack = 4;
  tb_curbitord = 0;
  EXPECT_EQ(keep(mk_tyblk(0x94, u))->tbstflg, 0u);
  tb_curpack = tb_curbitord = -1;
  fe_cominf->pack = 1;  // the pragmas start from the record
  EXPECT_EQ(keep(mk_tyblk(0x96, u))->tbtype, 0x90);

  TyBlk* e = keep(mk_tyblk(0x04, nullptr));
  TyBlk* er = keep(mk_tyblk(0x02, e));
  EXPECT_EQ(er->tbflag, TB_ENUM | TB_ALIAS);
  EXPECT_EQ(er->tbemls, e);
  EXPECT_EQ(e->tbrefcnt, 2);

  EXPECT_EQ(exit_level([&] { mk_tyblk(0x84, i); }), 5);
  EXPECT_EQ(exit_level([&] { mk_tyblk(0x22, i); }), 5);
  EXPECT_EQ(msgs(), (std::vector<int>{4402, 4402}));
}

TEST_F(Types, ReleaseFollowsTheCounts) {
  long base = tb_inuse();
  TyBlk* i = bas(0x04);
  // A shared pointer block under two chains survives the first release.
  TyBlk* shared = mk_tyblk(0x80, i);
  TyBlk* a = mk_tyblk(0xA4, shared);
  TyBlk* b = mk_tyblk(0x80, shared);
  EXPECT_EQ(shared->tbrefcnt, 2);
  fre_ty(a);
  EXPECT_EQ(shared->tbrefcnt, 1);
  EXPECT_EQ(tb_next(b), shared);
  EXPECT_EQ(tb_next(shared), i);
  fre_ty(b);
  EXPECT_EQ(tb_inuse(), base);

  // Releasing a static basic block does nothing.
  fre_ty(i);
  EXPECT_EQ(i->tbrefcnt, -1);

  // An enumeration reference releases its definition, the definition its
  // enumerator nodes.
  TyBlk* e = mk_tyblk(0x04, nullptr);
  EnumNode* n1 = tb_newenum();
  n1->NEXT_POINT = tb_newenum();
  e->tbemls = n1;
  TyBlk* ref = mk_tyblk(0x04, e);
  TyBlk* p = mk_tyblk(0x80, ref);
  fre_ty(p);
  EXPECT_EQ(tb_inuse(), base);

  // A defining structure releases its members and their types.
  TyBlk* s = mk_tyblk(0x94, nullptr);
  s->tbflag = TB_STRUCT;
  MemBlk* m = tb_newmem();
  m->sttype = mk_tyblk(0x80, i);
  m->sttype->tbrefcnt = 1;
  m->stnext = tb_newmem();
  m->stnext->sttype = i;
  s->tbnext = m;
  TyBlk* sr = mk_tyblk(0x94, s);
  TyBlk* arr_of = mk_tyblk(0xA4, sr);
  fre_ty(arr_of);
  EXPECT_EQ(tb_inuse(), base);

  // struct s { struct s *next; }: the member's pointer leads back to the
  // structure being released, which is freed once.
  TyBlk* self = mk_tyblk(0x94, nullptr);
  self->tbflag = TB_STRUCT;
  MemBlk* next = tb_newmem();
  next->sttype = mk_tyblk(0x80, mk_tyblk(0x94, self));
  next->sttype->tbrefcnt = 1;
  self->tbnext = next;
  fre_ty(self);
  EXPECT_EQ(tb_inuse(), base);
  TyBlk* x = tb_alloc();  // the free list holds each record once
  TyBlk* y = tb_alloc();
  EXPECT_NE(x, y);
  tb_free(x);
  tb_free(y);
}

TEST_F(Types, ReplaceAndShareTheNextBlock) {
  TyBlk* i = bas(0x04);
  TyBlk* el = keep(mk_tyblk(0x80, i));
  // A parameter's array type becomes a pointer over the same element type.
  TyBlk* a = mk_tyblk(0xA4, el);
  a->tbeleno = 3;
  a->tbrefcnt = 1;
  long before = tb_inuse();
  TyBlk* p = re_tyblk(0x80, a);
  roots_.push_back(p);
  EXPECT_EQ(tb_inuse(), before);
  EXPECT_EQ(p->tbtype, 0x80);
  EXPECT_EQ(tb_next(p), el);
  EXPECT_EQ(el->tbrefcnt, 2);  // unchanged: the test and the new block
  EXPECT_EQ(p->tbrefcnt, 1);   // the array's holder now holds the pointer

  // cpy_next links the same next block; each link is counted.
  TyBlk* from = keep(mk_tyblk(0x80, el));
  TyBlk* other = keep(mk_tyblk(0x80, i));
  TyBlk* to = keep(mk_tyblk(0x80, other));
  EXPECT_EQ(other->tbrefcnt, 2);
  cpy_next(from, to);
  EXPECT_EQ(tb_next(to), el);
  EXPECT_EQ(el->tbrefcnt, 4);
  EXPECT_EQ(other->tbrefcnt, 1);
  cpy_next(from, to);  // the same link again changes nothing
  EXPECT_EQ(el->tbrefcnt, 4);
}

#if defined(__SANITIZE_ADDRESS__)
// Released blocks stay on the free list; under the address sanitizer a
// stale pointer into one is still caught.
TEST_F(Types, ReleasedBlocksArePoisoned) {
  TyBlk* p = mk_tyblk(0x80, bas(0x04));
  fre_ty(p);
  EXPECT_DEATH({ volatile int t = p->tbtype; (void)t; }, "use-after-poison");
}
#endif

}  // namespace
