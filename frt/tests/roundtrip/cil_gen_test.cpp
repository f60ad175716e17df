// CIL generation from the IL stream: statement and expression trees are
// written with the IL record writer, generated into a unit file, and the
// unit is read back by the back end's unit reader; the tests compare the
// trees the reader rebuilt and the messages of the generation.
#include "frt/cil_gen.h"
#include "frt/ila.h"
#include "frt/ila_write.h"
#include "frt/tests/roundtrip/roundtrip.h"

#include <functional>

namespace {

// Writes IL records and trees the way the parser does, into a stream the
// generation then reads back.
struct Il {
  Il() {
    ila_buf->buffp = tmpfile();
    ila_buf->bufcnt = 0;
  }
  ~Il() {
    if (ila_buf->buffp) fclose(ila_buf->buffp);
    ila_buf->buffp = nullptr;
  }
  static FeIlaNode* node(int kind, uint16_t type = 0, int32_t word = 0, uint32_t line = 1) {
    FeIlaNode* n = Ila_NewNode(kind);
    n->ndname = (uint8_t)kind;
    n->ndtype = type;
    nd_setword(n, 0, word);
    n->ndfile = 1;
    n->ndline = line;
    return n;
  }
  static FeIlaNode* op(int kind, uint16_t type, FeIlaNode* a, FeIlaNode* b = nullptr, FeIlaNode* c = nullptr) {
    FeIlaNode* n = node(kind, type);
    for (FeIlaNode* k : {a, b, c})
      if (k) Ila_AppendChild(n, k);
    return n;
  }
  static FeIlaNode* id(int32_t sym, uint16_t type = 0x04) { return node(0x70, type, sym); }
  static FeIlaNode* num(int64_t v, uint16_t type = 0x04) {
    FeIlaNode* n = node(0x71, type);
    nd_setival(n, v);
    return n;
  }
  // A call: the argument list holds the arguments last first, then its end record.
  static FeIlaNode* call(int32_t fn, std::vector<FeIlaNode*> args, uint16_t type = 0x04) {
    FeIlaNode* c = node(0x30, type, (int32_t)args.size());
    Ila_AppendChild(c, id(fn, 0x82));
    FeIlaNode* list = node(0x78);
    for (size_t i = args.size(); i-- > 0;) Ila_AppendChild(list, args[i]);
    Ila_AppendChild(list, node(0x79));
    Ila_AppendChild(c, list);
    return c;
  }
  void rec(int kind, int32_t word = 0, uint16_t type = 0, uint32_t line = 1) { tree(node(kind, type, word, line)); }
  void tree(FeIlaNode* t) {
    out_tree(t);
    Ila_FreeTree(t);
  }
  FILE* done() {
    buflsh(ila_buf);
    return ila_buf->buffp;
  }
};

struct Ctx {
  CilGenInput in;
};

void gen_bodies(void* p) { cil_putBodies(static_cast<Ctx*>(p)->in); }

class CilGen : public UnitRoundTrip {
 protected:
  void SetUp() override {
    UnitRoundTrip::SetUp();
    Ila_InitPool((long)sizeof(FeIlaNode), 256);
  }
  void TearDown() override {
    UnitRoundTrip::TearDown();
    Ila_ReleasePool();
  }
  // Builds the tables from the symbol records, generates the stream's
  // functions into a unit and reads the unit back.
  void run(SymWriter& w, int32_t nglobal, int32_t lowest, Il& il, CilGenInput in = {}) {
    FILE* f = w.file();
    cil_buildTables(f, w.count, nglobal, lowest);
    fclose(f);
    Ctx ctx;
    ctx.in = in;
    ctx.in.ila = il.done();
    bytes_ = write(gen_bodies, &ctx);
    read(bytes_);
  }
  FunctionRecord* function(const std::string& name) {
    for (FunctionRecord* f = unit_root; f; f = f->NextDecl)
      if (name_of(f->Symbol) == name) return f;
    return nullptr;
  }
  std::string tree_of(const std::string& name) {
    FunctionRecord* f = function(name);
    return f && f->FuncTree ? shape(f->FuncTree) : "(none)";
  }
  bool has_message(int no) {
    for (int m : messages())
      if (m == no) return true;
    return false;
  }
  std::vector<uint8_t> bytes_;
};

constexpr uint32_t kBody = 0x7FFFFFFE;

// int f(int a) { int x; ... } with x = 7, a = 5, f = 4.
void frame_f(SymWriter& w, uint16_t ret = 0x04) {
  w.object(5, 7, "a", 0x04);
  w.object(7, 5, "x", 0x04);
  w.block(kBody, {}, {7});
  w.function(4, 1, "f", ret, {5});
}

TEST_F(CilGen, AssignmentIfAndReturns) {
  SymWriter w;
  frame_f(w);
  Il il;
  il.rec(0);
  il.rec(4, 4);
  il.rec(8, (int32_t)kBody);
  il.tree(Il::op(0x5F, 0x04, Il::id(7), Il::op(0x40, 0x04, Il::id(5), Il::num(1))));
  il.rec(18, 0, 0, 3);
  il.tree(Il::id(7));
  il.rec(24, 0, 0x04, 4);
  il.tree(Il::id(7));
  il.rec(24, 0, 0x04, 5);
  il.tree(Il::num(1));
  il.rec(9, 0, 0, 6);
  il.rec(1);
  run(w, 7, (int32_t)kBody, il);
  EXPECT_EQ(tree_of("f"),
            "FNCDF(BLOCK(_ OPLST(STMTH(ASGN(ID ADD(ID CNST))) "
            "STMTH(IF(COMP(ID CNST) STMTH(RETURN(ID)) STMTH(RETURN(CNST))))) _))");
  // both arms return: no message 17; the constant 1 is one record
  EXPECT_FALSE(has_message(17));
  int ones = 0;
  for (const Csym* c = MilGen_FileInfo->Const[0]; c; c = c->Next)
    if (c->ByteSize == 4 && Bytes_Get32(c->ConstValue) == 1) ++ones;
  EXPECT_EQ(ones, 1);
  FunctionRecord* f = function("f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(MilGen_FileInfo->NumOfStmts, 5);  // four statements and the zero item
  EXPECT_EQ(f->ItemWords[38], 1u);            // start line
  EXPECT_EQ(f->ItemWords[39], 1u);            // first and last statement
  EXPECT_EQ(f->ItemWords[42], 4u);
  EXPECT_EQ(f->ItemWords[41], 6u);            // end line: the closing brace
}

TEST_F(CilGen, LoopsBreakAndContinue) {
  // while (x) x = x - 1;  for (;;) break;  do continue; while (a);
  SymWriter w;
  frame_f(w, 0x84);
  Il il;
  il.rec(0);
  il.rec(4, 4);
  il.rec(8, (int32_t)kBody);
  il.rec(22, 0, 0, 2);
  il.tree(Il::op(0x5F, 0x04, Il::id(7), Il::op(0x41, 0x04, Il::id(7), Il::num(1))));
  il.tree(Il::id(7));
  il.rec(20, 0, 0, 3);
  il.rec(0x6F);
  il.rec(25, 0, 0, 3);
  il.rec(0x6F);
  il.rec(0x6F);
  il.rec(23, 0, 0, 4);
  il.rec(26, 0, 0, 4);
  il.tree(Il::id(5));
  il.rec(9, 0, 0, 5);
  il.rec(1);
  run(w, 7, (int32_t)kBody, il);
  EXPECT_EQ(tree_of("f"),
            "FNCDF(BLOCK(_ OPLST("
            "STMTH(LOOP(LOOPH(_ _) STMTH(ASGN(ID SUB(ID CNST))) LOOPE(_ ITRAT(COMP(ID CNST) _) _))) "
            "STMTH(LOOP(LOOPH(_ _) STMTH(BREAK) LOOPE(_ ITRAT(_ _) _))) "
            "STMTH(LOOP(LOOPH(_ _) STMTH(STMTH(CONTI)) LOOPE(_ ITRAT(COMP(ID CNST) _) _)))) _))");
  // the LOOP flags, rewritten in place: break in the for loop, continue and
  // the test after the body in the do loop
  std::vector<uint32_t> loops;
  const size_t t = w32(bytes_, 24 + 24 * 8 + 8) + 24;
  for (size_t at = t; at < bytes_.size() && bytes_[at] != CILC_FNCDF + 0xFF;) {
    const uint8_t code = bytes_[at];
    if (code >= CIF_NODE_CODES) break;
    if (code == CILC_LOOP) loops.push_back(w32(bytes_, at) >> 8 & 0xFF);
    at += Cif_NodeSize[code];
    if (code == CILC_END_VAR && loops.size() == 3) break;
  }
  ASSERT_EQ(loops.size(), 3u);
  EXPECT_EQ(loops[0], 0u);
  EXPECT_EQ(loops[1], 0x02u);   // flag 0x40: bit 1 from the top of five
  EXPECT_EQ(loops[2], 0x01u | 0x04u);  // 0x80 and 0x20
  EXPECT_TRUE(messages().empty());
}

TEST_F(CilGen, MessageSeventeen) {
  struct Case {
    const char* what;
    uint16_t ret;
    std::function<void(Il&)> body;
    bool expect17;
  };
  auto ret_in_if = [](bool with_else) {
    return [with_else](Il& il) {
      il.rec(18);
      il.tree(Il::id(5));
      il.rec(24, 0, 0x04);
      il.tree(Il::num(1));
      if (with_else) {
        il.rec(24, 0, 0x04);
        il.tree(Il::num(2));
      } else {
        il.rec(15);
      }
    };
  };
  const Case cases[] = {
      {"int, empty body", 0x04, [](Il&) {}, true},
      {"void, empty body", 0x84, [](Il&) {}, false},
      {"if returning in both arms", 0x04, ret_in_if(true), false},
      {"if without else", 0x04, ret_in_if(false), true},
      {"goto and a return", 0x04,
       [](Il& il) {
         il.rec(27, 9);
         il.rec(28, 9);
         il.rec(24, 0, 0x04);
         il.tree(Il::num(0));
         il.rec(18);
         il.tree(Il::id(5));
         il.tree(Il::id(5));
         il.rec(15);
       },
       false},
      {"while loop returning", 0x04,
       [](Il& il) {
         il.rec(22);
         il.rec(24, 0, 0x04);
         il.tree(Il::num(1));
         il.tree(Il::num(1));
       },
       true},
      {"do loop returning", 0x04,
       [](Il& il) {
         il.rec(23);
         il.rec(24, 0, 0x04);
         il.tree(Il::num(1));
         il.tree(Il::num(1));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SymWriter w;
    w.object(5, 7, "a", 0x04);
    w.object(9, 11, "L", 0x00);
    w.block(kBody, {}, {});
    w.function(4, 1, "f", c.ret, {5});
    Il il;
    il.rec(0);
    il.rec(4, 4);
    il.rec(8, (int32_t)kBody);
    c.body(il);
    il.rec(9);
    il.rec(1);
    messages().clear();
    run(w, 9, (int32_t)kBody, il);
    EXPECT_EQ(has_message(17), c.expect17);
    TearDown();
    SetUp();
  }
}

// switch (a) { case 1: return 1; case 5: return 2; [default: return 3;] }
void write_switch(Il& il, FILE* swi, bool with_default, uint16_t type = 0x04) {
  const uint32_t cases[][2] = {{1, 11}, {5, 12}};
  auto put = [&](uint64_t v, int width) {
    for (int i = 0; i < width; ++i) fputc((int)(v >> (8 * i)) & 0xFF, swi);
  };
  put(0, 4);
  put(with_default ? 1 : 0, 1);
  if (with_default) put(13, 4);
  put(2, 4);
  put(type == 0x05 ? 0xFFFFFFFFull : 1, 8);
  put(11, 4);
  put(5, 8);
  put(12, 4);
  (void)cases;
  il.rec(16, 3);
  il.tree(Il::id(5, type));
  il.rec(8, 0);
  il.rec(29, 11);
  il.rec(24, 0, 0x04);
  il.tree(Il::num(1));
  il.rec(29, 12);
  il.rec(24, 0, 0x04);
  il.tree(Il::num(2));
  if (with_default) {
    il.rec(30, 13);
    il.rec(24, 0, 0x04);
    il.tree(Il::num(3));
  }
  il.rec(9);
}

TEST_F(CilGen, SwitchWithAndWithoutDefault) {
  for (bool with_default : {true, false}) {
    SCOPED_TRACE(with_default ? "default" : "no default");
    SymWriter w;
    w.object(5, 7, "a", 0x04);
    w.block(kBody, {}, {});
    w.function(4, 1, "f", 0x04, {5});
    Il il;
    FILE* swi = tmpfile();
    il.rec(0);
    il.rec(4, 4);
    il.rec(8, (int32_t)kBody);
    write_switch(il, swi, with_default);
    il.rec(9);
    il.rec(1);
    CilGenInput in;
    in.swi = swi;
    in.labels = 20;
    in.switch_offsets = {{3, 0}};
    messages().clear();
    run(w, 5, (int32_t)kBody, il, in);
    fclose(swi);
    const std::string arms = "STMTH(LABDF(_) RETURN(CNST)) STMTH(LABDF(_) RETURN(CNST))";
    const std::string head = "FNCDF(BLOCK(_ OPLST(STMTH(SWITCH(ID CASEL(CLAB(CNST) CLAB(CNST)) OPLST(" + arms;
    if (with_default)
      EXPECT_EQ(tree_of("f"), head + " STMTH(LABDF(_) RETURN(CNST)))))) _))");
    else
      EXPECT_EQ(tree_of("f"), head + " STMTH(LABDF(_)))))) _))");
    // every case returns: only the default makes the switch an end
    EXPECT_EQ(has_message(17), !with_default);
    TearDown();
    SetUp();
  }
}

TEST_F(CilGen, CallArgumentsInSourceOrderAndSetjmp) {
  // f(a) { ext(a, 2); setjmp(0); return 0; }
  SymWriter w;
  w.object(5, 7, "a", 0x04);
  w.block(kBody, {}, {});
  w.function(4, 1, "f", 0x04, {5});
  w.function(8, 2, "ext", 0x04, {});
  w.function(9, 2, "setjmp", 0x04, {});
  Il il;
  il.rec(0);
  il.rec(4, 4);
  il.rec(8, (int32_t)kBody);
  il.tree(Il::call(8, {Il::id(5), Il::num(2)}));
  il.tree(Il::call(9, {Il::num(0)}));
  il.rec(24, 0, 0x04);
  il.tree(Il::num(0));
  il.rec(9);
  il.rec(1);
  run(w, 9, (int32_t)kBody, il);
  EXPECT_EQ(tree_of("f"),
            "FNCDF(BLOCK(_ OPLST(STMTH(FUNC(ARGL(ARG(ID) ARG(CNST)) ID)) STMTH(FUNC(ARGL(ARG(CNST)) ID)) "
            "STMTH(RETURN(CNST))) _))");
  const FunctionRecord* f = function("f");
  ASSERT_NE(f, nullptr);
  const CILNode* call = CIL_ListFirst(CIL_ListFirst(CIL_Op(CIL_ListFirst(f->FuncTree), 2)));
  const CILNode* first_arg = CIL_ListFirst(CIL_Op(call, 1));
  EXPECT_EQ(name_of(reinterpret_cast<DictSymbol*>(CIL_Word(CIL_Op(first_arg, 1), 4))), "a");
  EXPECT_NE(f->ItemWords[1] & (0x02u << 16), 0u) << std::hex << f->ItemWords[1];  // calls setjmp
  ASSERT_NE(unit_root->Related2, nullptr);  // the called function is in the table
  EXPECT_EQ(name_of(unit_root->Related2->Symbol), "ext");
}

TEST_F(CilGen, ConversionsThatChangeNothingAreDropped) {
  // x = (int)a; x = (char)a; x = (long)a;  (a and x int)
  SymWriter w;
  frame_f(w, 0x84);
  Il il;
  il.rec(0);
  il.rec(4, 4);
  il.rec(8, (int32_t)kBody);
  for (uint16_t t : {0x04, 0x00, 0x06})
    il.tree(Il::op(0x5F, 0x04, Il::id(7), Il::op(0x20, t, Il::id(5))));
  il.rec(9);
  il.rec(1);
  run(w, 7, (int32_t)kBody, il);
  EXPECT_EQ(tree_of("f"),
            "FNCDF(BLOCK(_ OPLST(STMTH(ASGN(ID ID)) STMTH(ASGN(ID CONV(ID))) STMTH(ASGN(ID ID))) _))");
}

// A structure tag: an internal number, below the body block's.
constexpr uint32_t kTag = 0x7FFFFFF0;

// The names of the ID nodes of a tree, in prefix order.
void id_names(const CILNode* n, std::string& out) {
  if (!n) return;
  if (CIL_Code(n) == CILC_ID) {
    const auto* s = reinterpret_cast<const DictSymbol*>(CIL_Word(n, 4));
    out += (out.empty() ? "" : " ") + (s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : "?");
    return;
  }
  const int arity = CIL_Arity(n);
  if (arity == CIL_LEAF) return;
  if (arity == CIL_LIST) {
    for (const CILNode* e = CIL_ListFirst(n); e; e = CIL_Next(e)) id_names(e, out);
  } else {
    for (int i = 1; i < arity; ++i) id_names(CIL_Op(n, i), out);
  }
}

char* own_name(const char* text) {
  char* p = static_cast<char*>(cil_alloc(std::strlen(text) + 1, 1));
  std::strcpy(p, text);
  return p;
}

TypeRecord* member_record(int32_t no, const char* name, uint16_t type, uint32_t size, uint32_t offset) {
  TypeRecord* r = cil_make<TypeRecord>();
  r->symno = no;
  r->type = type;
  r->size = size;
  r->offset = offset;
  r->name = own_name(name);
  r->name_len = (int32_t)std::strlen(name);
  return r;
}

// struct { int a; struct { int x; int y; } in; }: members 20 (a), 21 (in),
// 22 (in.x) and 23 (in.y), for the object or tag `no`.
TypeRecord* nested_struct(int32_t no, bool tag_only) {
  TypeRecord* in = member_record(21, "in", 0x94, 8, 4);
  in->kind = TRK_STRUCT;
  in->members = member_record(22, "x", 0x04, 4, 0);
  in->members->next = member_record(23, "y", 0x04, 4, 4);
  in->nmembers = 2;
  TypeRecord* r = cil_make<TypeRecord>();
  r->kind = TRK_STRUCT | (tag_only ? TRK_TAG_ONLY : 0);
  r->symno = no;
  r->type = 0x94;
  r->size = 12;
  r->members = member_record(20, "a", 0x04, 4, 0);
  r->members->next = in;
  r->nmembers = 2;
  return r;
}

// A member access: its absolute offset in the outermost object, its member
// number and the outermost structure's identification.
FeIlaNode* member(FeIlaNode* object, int32_t offset, int32_t no, uint16_t type = 0x04, uint32_t outer = 0) {
  FeIlaNode* n = Il::op(0x34, type, object);
  if ((type & 0xF0) == 0x90) nd_setword(n, 0, 8);
  nd_setword(n, 2, offset);
  nd_setword(n, 3, no);
  nd_setword(n, 4, (int32_t)outer);
  return n;
}

TEST_F(CilGen, MemberAccessDirectAndThroughAPointer) {
  // s.a = s.in.y;  x = p->in.x;  x = (*p).a;  (s a structure, p a pointer to a structure of tag kTag)
  SymWriter w;
  w.object(5, 7, "a", 0x04);
  w.object(7, 5, "x", 0x04);
  w.object(8, 5, "s", 0x94, 12);
  w.object(9, 5, "p", 0x80);
  w.block(kBody, {}, {7, 8, 9});
  w.function(4, 1, "f", 0x84, {5});
  cil_appendTypeRecord(nested_struct(8, false));
  cil_appendTypeRecord(nested_struct((int32_t)kTag, true));
  Il il;
  il.rec(0);
  il.rec(4, 4);
  il.rec(8, (int32_t)kBody);
  il.tree(Il::op(0x5F, 0x04, member(Il::id(8, 0x94), 0, 20), member(member(Il::id(8, 0x94), 4, 21, 0x94), 8, 23)));
  il.tree(Il::op(0x5F, 0x04, Il::id(7),
                 member(member(Il::op(0x28, 0x94, Il::id(9, 0x80)), 4, 21, 0x94, kTag), 4, 22, 0x04, kTag)));
  il.tree(Il::op(0x5F, 0x04, Il::id(7), member(Il::op(0x28, 0x94, Il::id(9, 0x80)), 0, 20, 0x04, kTag)));
  il.rec(9);
  il.rec(1);
  run(w, 9, (int32_t)kTag, il);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(tree_of("f"),
            "FNCDF(BLOCK(_ OPLST(STMTH(ASGN(ID ID)) STMTH(ASGN(ID PPNT(ID ID))) STMTH(ASGN(ID PPNT(ID ID)))) _))");
  FunctionRecord* f = function("f");
  ASSERT_NE(f, nullptr);
  std::string names;
  id_names(f->FuncTree, names);
  // the nested y is found at offset 8 of s, the nested x of *p at offset 4
  EXPECT_EQ(names, "a y x p x x p a");
}

TEST_F(CilGen, MembersAtOneOffsetAreToldApartByTheirChain) {
  // union { struct T t1; struct T t2; } u;  x = u.t1.m + u.t2.m;  (m is member 22
  // of T in both, at offset 0; the fixture names them m1 and m2 to tell them apart)
  SymWriter w;
  w.object(5, 7, "a", 0x04);
  w.object(7, 5, "x", 0x04);
  w.object(8, 5, "u", 0x94, 4);
  w.block(kBody, {}, {7, 8});
  w.function(4, 1, "f", 0x84, {5});
  TypeRecord* t1 = member_record(21, "t1", 0x94, 4, 0);
  t1->kind = TRK_STRUCT;
  t1->members = member_record(22, "m1", 0x04, 4, 0);
  t1->nmembers = 1;
  TypeRecord* t2 = member_record(24, "t2", 0x94, 4, 0);
  t2->kind = TRK_STRUCT;
  t2->members = member_record(22, "m2", 0x04, 4, 0);
  t2->nmembers = 1;
  t1->next = t2;
  TypeRecord* u = cil_make<TypeRecord>();
  u->kind = TRK_UNION;
  u->symno = 8;
  u->type = 0x94;
  u->size = 4;
  u->members = t1;
  u->nmembers = 2;
  cil_appendTypeRecord(u);
  Il il;
  il.rec(0);
  il.rec(4, 4);
  il.rec(8, (int32_t)kBody);
  il.tree(Il::op(0x5F, 0x04, Il::id(7),
                 Il::op(0x40, 0x04, member(member(Il::id(8, 0x94), 0, 21, 0x94), 0, 22),
                        member(member(Il::id(8, 0x94), 0, 24, 0x94), 0, 22))));
  il.rec(9);
  il.rec(1);
  run(w, 8, (int32_t)kBody, il);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(tree_of("f"), "FNCDF(BLOCK(_ OPLST(STMTH(ASGN(ID ADD(ID ID)))) _))");
  std::string names;
  id_names(function("f")->FuncTree, names);
  EXPECT_EQ(names, "x m1 m2");
}

TEST_F(CilGen, MemberOfACallResultIsADot) {
  // x = g().a;  (g returns a structure of tag kTag)
  SymWriter w;
  w.object(5, 7, "a", 0x04);
  w.object(7, 5, "x", 0x04);
  w.block(kBody, {}, {7});
  w.function(4, 1, "f", 0x84, {5});
  w.function(6, 2, "g", 0x94, {});
  cil_appendTypeRecord(nested_struct((int32_t)kTag, true));
  Il il;
  il.rec(0);
  il.rec(4, 4);
  il.rec(8, (int32_t)kBody);
  FeIlaNode* call = Il::call(6, {}, 0x94);
  nd_setword(call, 2, 12);
  il.tree(Il::op(0x5F, 0x04, Il::id(7), member(call, 0, 20, 0x04, kTag)));
  il.rec(9);
  il.rec(1);
  run(w, 7, (int32_t)kTag, il);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(tree_of("f"), "FNCDF(BLOCK(_ OPLST(STMTH(ASGN(ID DOT(FUNC(_ ID) ID)))) _))");
}

// An array of `dims` (element size 4) for object `no`.
TypeRecord* array_record(int32_t no, std::vector<uint32_t> dims) {
  TypeRecord* r = cil_make<TypeRecord>();
  r->kind = TRK_ARRAY;
  r->symno = no;
  r->type = 0x04;
  r->ndims = (uint32_t)dims.size();
  r->dims = static_cast<uint32_t*>(cil_alloc(dims.size(), 4));
  r->elsizes = static_cast<uint32_t*>(cil_alloc(dims.size(), 4));
  uint32_t size = 4;
  for (size_t i = dims.size(); i-- > 0;) {
    r->dims[i] = dims[i];
    r->elsizes[i] = size;
    size *= dims[i];
  }
  r->size = size;
  r->elem_size = 4;
  return r;
}

// base + index scaled by `scale` (the index widened to the index type).
FeIlaNode* scaled_add(uint16_t type, FeIlaNode* base, FeIlaNode* index, int64_t scale) {
  return Il::op(0x40, type, base, Il::op(0x44, 0x07, Il::op(0x20, 0x07, index), Il::num(scale, 0x07)));
}

TEST_F(CilGen, SubscriptsOfArraysAndPointers) {
  // x = v[a];  x = m[a][x];  x = *v;  x = p[a];  (int v[10], m[3][4], *p)
  SymWriter w;
  w.object(5, 7, "a", 0x04);
  w.object(7, 5, "x", 0x04);
  w.object(8, 5, "v", 0xA4, 40);
  w.object(9, 5, "m", 0xA4, 48);
  w.object(10, 5, "p", 0x80);
  w.block(kBody, {}, {7, 8, 9, 10});
  w.function(4, 1, "f", 0x84, {5});
  cil_appendTypeRecord(array_record(8, {10}));
  cil_appendTypeRecord(array_record(9, {3, 4}));
  TypeRecord* pr = cil_make<TypeRecord>();
  pr->kind = TRK_POINTER;
  pr->symno = 10;
  pr->ptr_type = 0x04;
  pr->ptr_elem_size = 4;
  cil_appendTypeRecord(pr);
  Il il;
  il.rec(0);
  il.rec(4, 4);
  il.rec(8, (int32_t)kBody);
  auto assign_x = [&](FeIlaNode* value) { il.tree(Il::op(0x5F, 0x04, Il::id(7), value)); };
  assign_x(Il::op(0x28, 0x04, scaled_add(0xA4, Il::id(8, 0xA4), Il::id(5), 4)));
  FeIlaNode* row = Il::op(0x28, 0xA4, scaled_add(0xA4, Il::id(9, 0xA4), Il::id(5), 16));
  assign_x(Il::op(0x28, 0x04, scaled_add(0xA4, row, Il::id(7), 4)));
  assign_x(Il::op(0x28, 0x04, Il::id(8, 0xA4)));
  assign_x(Il::op(0x28, 0x04, scaled_add(0x80, Il::id(10, 0x80), Il::id(5), 4)));
  il.rec(9);
  il.rec(1);
  run(w, 10, (int32_t)kBody, il);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(tree_of("f"),
            "FNCDF(BLOCK(_ OPLST("
            "STMTH(ASGN(ID HINDX(ID SUBSL(ID)))) "
            "STMTH(ASGN(ID HINDX(ID SUBSL(ID ID)))) "
            "STMTH(ASGN(ID HINDX(ID SUBSL(CNST)))) "
            "STMTH(ASGN(ID HINDX(PPNT(ID ID) SUBSL(ID))))) _))");
  std::string names;
  id_names(function("f")->FuncTree, names);
  // m[a][x] gives its subscripts in source order
  EXPECT_EQ(names.substr(0, 20), "x v a x m a x x v x ");
}

TEST_F(CilGen, MemberOfASubscriptIsADot) {
  // x = sa[a].a;  (sa an array of two structures)
  SymWriter w;
  w.object(5, 7, "a", 0x04);
  w.object(7, 5, "x", 0x04);
  w.object(8, 5, "sa", 0xA4, 24);
  w.block(kBody, {}, {7, 8});
  w.function(4, 1, "f", 0x84, {5});
  TypeRecord* r = nested_struct(8, false);
  r->kind = TRK_ARRAY | TRK_STRUCT;
  r->ndims = 1;
  r->dims = static_cast<uint32_t*>(cil_alloc(1, 4));
  r->elsizes = static_cast<uint32_t*>(cil_alloc(1, 4));
  r->dims[0] = 2;
  r->elsizes[0] = 12;
  r->size = 24;
  r->elem_size = 12;
  cil_appendTypeRecord(r);
  Il il;
  il.rec(0);
  il.rec(4, 4);
  il.rec(8, (int32_t)kBody);
  FeIlaNode* elem = Il::op(0x28, 0x94, scaled_add(0xA4, Il::id(8, 0xA4), Il::id(5), 12));
  nd_setword(elem, 0, 12);
  il.tree(Il::op(0x5F, 0x04, Il::id(7), member(elem, 0, 20)));
  il.rec(9);
  il.rec(1);
  run(w, 8, (int32_t)kBody, il);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(tree_of("f"), "FNCDF(BLOCK(_ OPLST(STMTH(ASGN(ID DOT(HINDX(ID SUBSL(ID)) ID)))) _))");
  std::string names;
  id_names(function("f")->FuncTree, names);
  EXPECT_EQ(names, "x sa a a");
}

TEST_F(CilGen, IndexWithoutAScaledOperandIsAPointerAccess) {
  // x = *(p + a) with an unscaled int operand stays a pointer access.
  SymWriter w;
  w.object(5, 7, "a", 0x04);
  w.object(7, 5, "x", 0x04);
  w.object(10, 5, "p", 0x80);
  w.block(kBody, {}, {7, 10});
  w.function(4, 1, "f", 0x84, {5});
  Il il;
  il.rec(0);
  il.rec(4, 4);
  il.rec(8, (int32_t)kBody);
  il.tree(Il::op(0x5F, 0x04, Il::id(7), Il::op(0x28, 0x04, Il::op(0x40, 0x80, Il::id(10, 0x80), Il::id(5)))));
  il.rec(9);
  il.rec(1);
  run(w, 10, (int32_t)kBody, il);
  EXPECT_EQ(tree_of("f"), "FNCDF(BLOCK(_ OPLST(STMTH(ASGN(ID PPNT(ADD(ID ID) _)))) _))");
}

TEST_F(CilGen, InitialValuesOfAnArrayAndAScalar) {
  // int arr[3] = {1, 2, 3}; int g = 7;  and no function at all
  SymWriter w;
  w.object(1, 1, "arr", 0xA4, 12);
  w.object(2, 1, "g", 0x04);
  FILE* init = tmpfile();
  auto put = [&](uint64_t v, int width) {
    for (int i = 0; i < width; ++i) fputc((int)(v >> (8 * i)) & 0xFF, init);
  };
  put(1, 4);
  put(0xF4, 2);
  for (int v : {1, 2, 3}) {
    put(0x04, 2);
    put((uint64_t)v, 8);
  }
  put(0xF6, 2);
  put(2, 4);
  put(0xF4, 2);
  put(0x04, 2);
  put(7, 8);
  put(0xF6, 2);
  Il il;
  il.rec(0);
  il.rec(1);
  CilGenInput in;
  in.init = init;
  run(w, 2, 0x7FFFFFFF, il, in);
  fclose(init);
  EXPECT_TRUE(messages().empty());
  // the values stay with the unit: four integer constants
  int n = 0;
  for (const Csym* c = MilGen_FileInfo->Const[0]; c; c = c->Next) ++n;
  EXPECT_EQ(n, 4);
  const size_t t = w32(bytes_, 24 + 24 * 8 + 8);
  EXPECT_EQ(w32(bytes_, t + 12), 1u + 3 * 2 + 1 + 2);  // INITL, three INIT/CNST, END_VAR; INIT, CNST
  const size_t first = t + 24;
  EXPECT_EQ(bytes_[first], CILC_INITL);
  // the INIT items at offsets 0, 4, 8
  size_t at = first + Cif_NodeSize[CILC_INITL];
  for (uint32_t off : {0u, 4u, 8u}) {
    ASSERT_EQ(bytes_[at], CILC_INIT);
    EXPECT_EQ(w32(bytes_, at + 4), off);
    at += Cif_NodeSize[CILC_INIT];
    ASSERT_EQ(bytes_[at], CILC_CNST);
    at += Cif_NodeSize[CILC_CNST];
  }
  EXPECT_EQ(bytes_[at], CILC_END_VAR);
}

TEST_F(CilGen, StreamCutShortStops) {
  SymWriter w;
  frame_f(w);
  Il il;
  il.rec(0);
  il.rec(4, 4);
  il.rec(8, (int32_t)kBody);
  il.rec(18);  // an if without its condition
  FILE* f = w.file();
  cil_buildTables(f, w.count, 7, (int32_t)kBody);
  fclose(f);
  Ctx ctx;
  ctx.in.ila = il.done();
  const std::string path = dir_ + "/cut.cif";
  FILE* out = fopen(path.c_str(), "wb+");
  EXPECT_THROW(cil_outUnit(out, path.c_str(), "t.c", gen_bodies, &ctx), Exited);
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back(), 4109);
  EXPECT_FALSE(std::filesystem::exists(path));
  cil_unitEnd();
}

TEST_F(CilGen, NarrowParametersAreCopiedOnEntry) {
  // void h(int p, char c) { }  -- c arrives as a word and is copied to its declared type
  SymWriter w;
  w.object(5, 7, "p", 0x04);
  w.object(6, 7, "c", 0x00);
  w.block(kBody, {}, {});
  w.function(4, 1, "h", 0x84, {5, 6});
  Il il;
  il.rec(0);
  il.rec(4, 4);
  il.rec(8, (int32_t)kBody);
  il.rec(9, 0, 0, 2);
  il.rec(1);
  run(w, 6, (int32_t)kBody, il);
  EXPECT_EQ(tree_of("h"), "FNCDF(BLOCK(OPLST(STMTH(ASGN(ID ID))) OPLST() _))");
  const FunctionRecord* h = function("h");
  ASSERT_NE(h, nullptr);
  const CILNode* asgn = CIL_ListFirst(CIL_ListFirst(CIL_Op(CIL_ListFirst(h->FuncTree), 1)));
  const auto* copy = reinterpret_cast<DictSymbol*>(CIL_Word(CIL_Op(asgn, 1), 4));
  const auto* param = reinterpret_cast<DictSymbol*>(CIL_Word(CIL_Op(asgn, 2), 4));
  EXPECT_EQ(name_of(param), "c");
  EXPECT_EQ(param->ByteOrBitSize, 4);
  EXPECT_EQ(copy->ByteOrBitSize, 1);
  // the copy has a statement of its own, the empty body none: the range is that one statement
  EXPECT_EQ(h->ItemWords[39], 1u);
  EXPECT_EQ(h->ItemWords[42], 1u);
  EXPECT_TRUE(messages().empty());
}

}  // namespace
