// Units written by the front end's unit writer, read back by the back end's
// unit reader: the reader must accept them without a message and find every
// record, reference and tree node where the writer put it.  Also the bytes of
// the frame itself and the fail-stop ends of the writer.
#include "frt/tests/roundtrip/roundtrip.h"

namespace {

// int g; static short s; extern int e; extern int ext();
// int main(int p, char c) { int x; { int y; } x = 5; ext(p); return x; }
struct Program {
  CilConst* five = nullptr;
  CilConst* pi = nullptr;
  CilConst* text = nullptr;
};

constexpr uint32_t kOuter = 0x7FFFFFFE, kInner = 0x7FFFFFFD;

void build_program(Program& pr) {
  SymWriter w;
  w.object(5, 7, "p", 0x04);
  w.object(6, 7, "c", 0x00);
  w.object(7, 5, "x", 0x04);
  w.object(8, 5, "y", 0x04);
  w.block(kInner, {}, {8});
  w.block(kOuter, {kInner}, {7});
  w.function(4, 1, "main", 0x04, {5, 6});
  w.object(1, 1, "g", 0x04);
  w.object(2, 3, "s", 0x02);
  w.object(3, 2, "e", 0x04);
  w.function(9, 2, "ext", 0x04, {});
  FILE* f = w.file();
  cil_buildTables(f, w.count, 9, kInner);
  fclose(f);
  cil_beginFunction(cil_symbolOf(4)->func, kOuter);
  cil_registerFunction(9);
  pr.five = cil_intConstant(5, 4, true);
  pr.pi = cil_floatConstant(true, 0x54442D18, 0x400921FB);
  pr.text = cil_stringConstant("hi", 3, 0xA0);
}

void write_main(void* ctx) {
  auto* pr = static_cast<Program*>(ctx);
  const CilHead ih = cil_head(0, 1, (4u << 20) | 2);
  CilSymbol* main_sym = cil_symbolOf(4);
  cil_FNCDF(main_sym->func);
  cil_STMTH(0, cil_nextStatement(), 0, 3, 1);
  cil_ASGN(cil_head(CILC_ASGN, 1, (4u << 20) | 2));
  cil_ID(cil_symbolOf(7), nullptr, false);
  cil_CNST(pr->five);
  cil_end();
  cil_STMTH(0, cil_nextStatement(), 0, 4, 1);
  cil_FUNC(cil_head(CILC_FUNC, 1, (4u << 20) | 2), 0, 0, 0, false, false, 1, true, false);
  cil_ARGL(0);
  cil_ARG(ih, 0x80);
  cil_ID(cil_symbolOf(5), nullptr, false);
  cil_end();
  cil_ID(cil_symbolOf(9), nullptr, true);
  cil_end();
  cil_RETURN();
  cil_ID(cil_symbolOf(7), nullptr, false);
  cil_end();
}

TEST_F(UnitRoundTrip, ProgramReadsBackRecordByRecord) {
  Program pr;
  build_program(pr);
  std::vector<uint8_t> bytes = write(write_main, &pr);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(cil_unit, nullptr);  // the tables are released with the unit
  ASSERT_NO_THROW(read(bytes));

  ASSERT_NE(MilGen_FileInfo, nullptr);
  EXPECT_STREQ(UnitSourceName, "t.c");
  EXPECT_EQ(MilGen_LanguageCode, 1);
  EXPECT_EQ(MilGen_FileInfo->NumOfStmts, 3);  // two statements and the zero item
  EXPECT_EQ(StatementPositionTable[2], 3u << 8);
  EXPECT_EQ(StatementPositionTable[3], 1u);
  EXPECT_EQ(StatementPositionTable[4], 4u << 8);

  // functions: the root, main (defined) and ext (declared, called)
  ASSERT_EQ(MilGen_MapCount(CIF_FUNCTION), 3u);
  ASSERT_NE(unit_root, nullptr);
  FunctionRecord* main_fn = unit_root->NextDecl;
  ASSERT_NE(main_fn, nullptr);
  EXPECT_EQ(main_fn->FuncNo, 1);
  EXPECT_EQ(name_of(main_fn->Symbol), "main");
  EXPECT_EQ(Sym_Kind(main_fn->Symbol), KIND_FUNCTION);
  EXPECT_EQ(main_fn->Symbol->Func, main_fn);
  EXPECT_NE(main_fn->ItemWords[1] & (1u << 16), 0u);  // main mark
  ASSERT_EQ(main_fn->NumOfParams, 2);
  EXPECT_EQ(name_of(main_fn->DefParams[0]), "p");
  EXPECT_EQ(name_of(main_fn->DefParams[1]), "c");
  EXPECT_EQ(Sym_Kind(main_fn->DefParams[0]), KIND_PARAMETER);
  // the char parameter widened, its copy keeps the declared type behind the parameters
  EXPECT_EQ(main_fn->DefParams[1]->ByteOrBitSize, 4);
  const DictSymbol* copy = main_fn->DefParams[1]->Next;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Sym_Kind(copy), KIND_DEFINED);
  EXPECT_EQ(copy->ByteOrBitSize, 1);
  EXPECT_EQ(main_fn->DeclParamList, main_fn->DefParams[0]);
  // locals: x in block 1 depth 1, y in block 2 depth 2
  const DictSymbol* x = main_fn->AutoSymbolList;
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(name_of(x), "x");
  EXPECT_EQ(x->BlockNo, 1);
  EXPECT_EQ(x->BlockNestLevel, 1);
  EXPECT_EQ(Sym_Class(x), CLASS_AUTO);
  ASSERT_NE(x->Next, nullptr);
  EXPECT_EQ(name_of(x->Next), "y");
  EXPECT_EQ(x->Next->BlockNo, 2);
  EXPECT_EQ(x->Next->BlockNestLevel, 2);
  EXPECT_EQ(main_fn->ItemWords[19], 8u);  // frame: two ints
  FunctionRecord* ext_fn = unit_root->Related2;
  ASSERT_NE(ext_fn, nullptr);
  EXPECT_EQ(ext_fn->FuncNo, 2);
  EXPECT_EQ(name_of(ext_fn->Symbol), "ext");
  EXPECT_EQ(Sym_Class(ext_fn->Symbol), CLASS_EXTERN_DECL);
  // globals: g and s in the root's first data list, e never used and not written
  const DictSymbol* g = unit_root->StaticSymbolList;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(name_of(g), "g");
  EXPECT_EQ(Sym_Class(g), CLASS_FORMAL_EXTERN);
  ASSERT_NE(g->Next, nullptr);
  EXPECT_EQ(name_of(g->Next), "s");
  EXPECT_EQ(Sym_Class(g->Next), CLASS_STATIC);
  EXPECT_EQ(unit_root->ItemWords[17], 4u);  // static size: s rounded up to 4
  for (const DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict) EXPECT_NE(name_of(s), "e");
  EXPECT_EQ(g->Frt_No, 1);

  // constants: the chains of the file information
  ASSERT_NE(MilGen_FileInfo->Const[0], nullptr);
  EXPECT_EQ(MilGen_FileInfo->Const[0]->ByteSize, 4);
  EXPECT_EQ(Bytes_Get32(MilGen_FileInfo->Const[0]->ConstValue), 5u);
  ASSERT_NE(MilGen_FileInfo->Const[3], nullptr);
  EXPECT_EQ(MilGen_FileInfo->Const[3]->ByteSize, 8);
  // high word first in the file, the host's own double in the dictionary
  double pi = 0;
  std::memcpy(&pi, MilGen_FileInfo->Const[3]->ConstValue, 8);
  EXPECT_EQ(pi, 3.141592653589793);
  ASSERT_NE(MilGen_FileInfo->Const[4], nullptr);
  EXPECT_EQ(std::string((const char*)MilGen_FileInfo->Const[4]->ConstValue, 3), std::string("hi\0", 3));

  // the tree
  ASSERT_NE(main_fn->FuncTree, nullptr);
  EXPECT_EQ(shape(main_fn->FuncTree),
            "FNCDF(STMTH(ASGN(ID CNST)) STMTH(FUNC(ARGL(ARG(ID)) ID)) RETURN(ID))");
  const CILNode* stmt = CIL_ListFirst(main_fn->FuncTree);
  EXPECT_EQ(CIL_Word(stmt, 2), 1u);
  const CILNode* asgn = CIL_ListFirst(stmt);
  EXPECT_EQ(reinterpret_cast<DictSymbol*>(CIL_Word(CIL_Op(asgn, 1), 4)), x);
  EXPECT_EQ(reinterpret_cast<Csym*>(CIL_Word(CIL_Op(asgn, 2), 4)), MilGen_FileInfo->Const[0]);
}

void no_bodies(void*) {}

TEST_F(UnitRoundTrip, EmptyUnitFrameBytes) {
  cil_buildTables(nullptr, 0, 0, 0x7FFFFFFF);
  std::vector<uint8_t> f = write(no_bodies, nullptr);
  ASSERT_GE(f.size(), 408u + 24 + 134 + 3);
  EXPECT_EQ(Bytes_Get16(f.data()), 0x6Fu);
  EXPECT_EQ(w32(f, 12), 16u);
  EXPECT_EQ(w32(f, 16), 24u);
  for (uint32_t k = 1; k <= 16; ++k) {
    const size_t e = 24 + 24 * (k - 1);
    EXPECT_EQ(f[e], k);
    const bool used = k == 1 || k == 2 || k == 4 || k == 5 || k == 6 || k == 8 || k == 9 || k == 10;
    if (!used) EXPECT_EQ(w32(f, e + 8) | w32(f, e + 12) | w32(f, e + 16), 0u) << k;
    else EXPECT_NE(w32(f, e + 8), 0u) << k;
  }
  EXPECT_EQ(w32(f, 24 + 8), 408u);                    // file information at 408
  EXPECT_EQ(w32(f, 408 + 4), 134u + 3);               // its chunk counts the name
  EXPECT_EQ(std::string((const char*)&f[408 + 24 + 16]), "02-00");
  EXPECT_EQ(w32(f, 24 + 24 * 1 + 12), 1u);            // kind 2: the root alone
  EXPECT_EQ(w32(f, 24 + 24 * 9 + 12), 1u);            // kind 10: the zero item
  EXPECT_EQ(w32(f, 24 + 24 * 8 + 12), 0u);            // kind 9: no nodes
  EXPECT_EQ(w32(f, 408 + 24 + 56), 0u);               // statements
  ASSERT_NO_THROW(read(f));
  EXPECT_EQ(MilGen_MapCount(CIF_FUNCTION), 1u);
}

TEST_F(UnitRoundTrip, ConstantEncodings) {
  struct Case {
    int fpu;
    const char* what;
    uint32_t record_bytes;  // record and value
  };
  for (Case c : {Case{0, "int8", 48}, Case{0, "double", 48}, Case{1, "double", 44}}) {
    fe_cominf->fpu = (int8_t)c.fpu;
    cil_buildTables(nullptr, 0, 0, 0x7FFFFFFF);
    cil_unit->fpu = (uint8_t)c.fpu;
    if (std::string(c.what) == "int8")
      cil_intConstant(0x1122334455667788ull, 8, true);
    else
      cil_floatConstant(true, 0x11111111, 0x22222222);
    std::vector<uint8_t> f = write(no_bodies, nullptr);
    const size_t kind6 = w32(f, 24 + 24 * 5 + 8);
    EXPECT_EQ(w32(f, kind6 + 4), c.record_bytes) << c.what << c.fpu;
    const size_t rec = kind6 + 24;
    EXPECT_EQ(w32(f, rec + 8), c.record_bytes - 40);
    if (std::string(c.what) == "int8") {
      EXPECT_EQ(w32(f, rec + 40), 0x55667788u);
      EXPECT_EQ(w32(f, 408 + 24 + 28), Cif_Ref(6, 0));
    } else {
      EXPECT_EQ(w32(f, rec + 40), c.fpu == 1 ? 0x11111111u : 0x22222222u);
      EXPECT_EQ(w32(f, 408 + 24 + 40), Cif_Ref(6, 0));
    }
    ASSERT_NO_THROW(read(f)) << c.what << c.fpu;
    if (MapMemSection) DeleteMemSection(MapMemSection);
    MapMemSection = nullptr;
  }
}

TEST_F(UnitRoundTrip, NodeWritersFillTheirWords) {
  cil_buildTables(nullptr, 0, 0, 0x7FFFFFFF);
  struct Ctx {
    long loop_at = 0;
    uint32_t count_after_patch = 0;
  } ctx;
  std::vector<uint8_t> f = write(
      [](void* p) {
        auto* c = static_cast<Ctx*>(p);
        cil_STMTH(0xF0, cil_nextStatement(), 0, 1, 1);
        c->loop_at = cil_LOOP(0, 0);
        cil_patchLOOP(0xF8, 3, c->loop_at);
        c->count_after_patch = cil_out.node_count;
        EXPECT_FALSE(cil_CONV(0x94));  // a structure has no conversion
        EXPECT_EQ(cil_out.node_count, c->count_after_patch);
        cil_holdPPNT(cil_head(CILC_PPNT, 1, 0), 0, 0, 0, 0);
        cil_BLOCK();                   // the held node comes first
        cil_INITL(-1);
        EXPECT_EQ(cil_out.init_counter, 0u);
        cil_COMP(cil_head(CILC_COMP, 1, 0), CIF_REL_LE);
      },
      &ctx);
  const size_t t = w32(f, 24 + 24 * 8 + 8) + 24;
  EXPECT_EQ(w32(f, t) & 0xFFFF, 0x0F02u);          // STMTH flags 0-3
  EXPECT_EQ(w32(f, t + 12), 0x00031F07u);          // LOOP patched in place
  EXPECT_EQ(f[t + 16], CILC_PPNT);
  EXPECT_EQ(f[t + 32], CILC_BLOCK);
  EXPECT_EQ(f[t + 36], CILC_INITL);
  EXPECT_EQ(w32(f, t + 48 + 4) >> 20 & 0xF, 5u);   // COMP relation
  EXPECT_EQ(w32(f, 24 + 24 * 8 + 12), 6u);         // nodes counted once each
}

TEST_F(UnitRoundTrip, FailedWriteLeavesNoUnit) {
  cil_buildTables(nullptr, 0, 0, 0x7FFFFFFF);
  const std::string path = dir_ + "/bad.cif";
  FILE* keep = fopen(path.c_str(), "wb");
  fclose(keep);
  FILE* full = fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full";
  setvbuf(full, nullptr, _IONBF, 0);
  try {
    cil_outUnit(full, path.c_str(), "t.c", no_bodies, nullptr);
    FAIL() << "the write to a full device was reported as done";
  } catch (const Exited& e) {
    EXPECT_EQ(e.level, 4);
  }
  // the output error, no internal error: the host refused the write
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back(), 3303);
  EXPECT_FALSE(std::filesystem::exists(path));
  cil_unitEnd();
}

TEST_F(UnitRoundTrip, ShortSymbolFileStops) {
  SymWriter w;
  w.object(1, 1, "g", 0x04);
  w.b.resize(w.b.size() - 2);
  FILE* f = w.file();
  try {
    cil_buildTables(f, 1, 1, 0x7FFFFFFF);
    FAIL();
  } catch (const Exited& e) {
    EXPECT_EQ(e.level, 4);
  }
  fclose(f);
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back(), 4111);
}

}  // namespace

namespace {

TypeRecord* record(uint8_t kind, uint16_t type, uint32_t size, std::vector<uint32_t> dims = {},
                   std::vector<uint32_t> elsizes = {}) {
  TypeRecord* r = cil_make<TypeRecord>();
  r->kind = kind;
  r->type = type;
  r->size = r->elem_size = size;
  r->ndims = (uint32_t)dims.size();
  if (!dims.empty()) {
    r->dims = static_cast<uint32_t*>(cil_alloc(dims.size(), 4));
    r->elsizes = static_cast<uint32_t*>(cil_alloc(dims.size(), 4));
    for (size_t i = 0; i < dims.size(); ++i) {
      r->dims[i] = dims[i];
      r->elsizes[i] = elsizes[i];
    }
  }
  return r;
}

void name_record(TypeRecord* r, const char* n) {
  r->name_len = (int32_t)strlen(n);
  r->name = static_cast<char*>(cil_alloc((size_t)r->name_len + 1, 1));
  memcpy(r->name, n, (size_t)r->name_len);
}

// struct { int a; short b[3]; } v;  int arr[2][5];  v.a, v.b and arr are used.
TEST_F(UnitRoundTrip, MembersAndShapes) {
  SymWriter w;
  w.object(1, 1, "v", 0x94, 12);
  w.object(2, 1, "arr", 0xA4, 40);
  TypeRecord* st = record(TRK_STRUCT, 0x94, 12);
  st->symno = 1;
  TypeRecord* a = record(TRK_BASIC, 0x04, 4);
  name_record(a, "a");
  TypeRecord* b = record(TRK_ARRAY, 0x02, 6, {3}, {2});
  name_record(b, "b");
  b->offset = 4;
  a->next = b;
  st->members = a;
  st->nmembers = 2;
  cil_appendTypeRecord(st);
  TypeRecord* ar = record(TRK_ARRAY, 0x04, 40, {2, 5}, {20, 4});
  ar->symno = 2;
  cil_appendTypeRecord(ar);
  FILE* f = w.file();
  cil_buildTables(f, w.count, 2, 0x7FFFFFFF);
  fclose(f);
  CilSymbol* v = cil_symbolOf(1);
  ASSERT_NE(v->first_member, nullptr);
  EXPECT_EQ(v->first_member->outno, -1);  // members are numbered only when used
  cil_registerMembers(v->first_member->next);
  std::vector<uint8_t> bytes = write(no_bodies, nullptr);
  EXPECT_TRUE(messages().empty());
  ASSERT_NO_THROW(read(bytes));

  const DictSymbol* vs = unit_root->StaticSymbolList;
  ASSERT_NE(vs, nullptr);
  EXPECT_EQ(name_of(vs), "v");
  EXPECT_TRUE(Sym_Is(vs, TI_IS_STRUCT));
  const DictSymbol* ma = vs->MemberList;
  ASSERT_NE(ma, nullptr);
  EXPECT_EQ(name_of(ma), "a");
  EXPECT_EQ(ma->Parent, vs);
  EXPECT_TRUE(Sym_Is(ma, TI_IS_STRUCT_MEMBER));
  const DictSymbol* mb = ma->Next;
  ASSERT_NE(mb, nullptr);
  EXPECT_EQ(name_of(mb), "b");
  EXPECT_EQ(mb->Location, 4);
  ASSERT_NE(mb->Array, nullptr);
  EXPECT_EQ(mb->Array->NumOfDims, 1);
  EXPECT_EQ(mb->Array->Dims[0].ExtentSize, 3);
  EXPECT_EQ(mb->Array->Dims[0].UpperBound, 2);
  EXPECT_EQ(mb->Array->Dims[0].Multiplier, 2);

  const DictSymbol* arr = vs->Next;
  ASSERT_NE(arr, nullptr);
  EXPECT_EQ(name_of(arr), "arr");
  ASSERT_NE(arr->Array, nullptr);
  EXPECT_EQ(arr->Array->NumOfDims, 2);
  EXPECT_EQ(arr->Array->TotalNumOfElems, 10);
  EXPECT_EQ(arr->Array->Dims[0].ExtentSize, 2);
  EXPECT_EQ(arr->Array->Dims[1].ExtentSize, 5);
  EXPECT_EQ(arr->Array->Dims[0].Multiplier, 20);
  // the array's storage symbol is on the root's aggregate list with the same shape
  ASSERT_NE(unit_root->TypeSymbolList, nullptr);
  EXPECT_EQ(unit_root->TypeSymbolList->Array, arr->Array);
}

}  // namespace

namespace {

TEST_F(UnitRoundTrip, InlineAssemblyEntries) {
  // An entry before any function follows the root and takes index 1.
  cil_buildTables(nullptr, 0, 0, 0x7FFFFFFF);
  FunctionEntry* first = cil_addAsmEntry(-1, 3, 16);
  EXPECT_EQ(first->index, 1);
  std::vector<uint8_t> f = write(no_bodies, nullptr);
  ASSERT_NO_THROW(read(f));
  ASSERT_EQ(MilGen_MapCount(CIF_FUNCTION), 2u);
  EXPECT_EQ(unit_root->ItemWords[36], Cif_Ref(2, 1));  // source order
  MilGen_ResetMapState();
  DeleteMemSection(MapMemSection);
  MapMemSection = nullptr;

  // Behind main, whose index stays; a later function moves up.
  SymWriter w;
  w.function(1, 1, "main", 0x04, {});
  w.function(2, 1, "f", 0x04, {});
  FILE* sf = w.file();
  cil_buildTables(sf, w.count, 2, 0x7FFFFFFF);
  fclose(sf);
  cil_unit->current = cil_symbolOf(1)->func;
  FunctionEntry* e = cil_addAsmEntry(1, 7, 12);
  EXPECT_EQ(e->index, 2);
  EXPECT_EQ(cil_symbolOf(2)->func->index, 3);
  f = write(no_bodies, nullptr);
  EXPECT_TRUE(messages().empty());
  ASSERT_NO_THROW(read(f));
  ASSERT_EQ(MilGen_MapCount(CIF_FUNCTION), 4u);
  FunctionRecord* main_fn = unit_root->NextDecl;
  ASSERT_NE(main_fn, nullptr);
  EXPECT_EQ(name_of(main_fn->Symbol), "main");
  EXPECT_EQ(main_fn->ItemWords[36], Cif_Ref(2, 2));  // the entry follows main in source order
  FunctionRecord* f_fn = main_fn->NextDecl;
  ASSERT_NE(f_fn, nullptr);
  EXPECT_EQ(f_fn->FuncNo, 3);
  EXPECT_EQ(name_of(f_fn->Symbol), "f");
  EXPECT_EQ(f_fn->Symbol->Func, f_fn);
  const FunctionRecord* asm_fn = nullptr;
  for (FunctionRecord* r = Dict_FirstFunction; r; r = r->next_dict)
    if (r->FuncNo == 2) asm_fn = r;
  ASSERT_NE(asm_fn, nullptr);
  EXPECT_EQ(asm_fn->ItemWords[33], 7u);
  EXPECT_EQ(asm_fn->ItemWords[34], 12u);
  EXPECT_NE(asm_fn->ItemWords[2] & (1u << 23), 0u);
  EXPECT_EQ(asm_fn->ItemWords[1] & (1u << 25), 0u);
}

}  // namespace

namespace {

// int (*p)[10]; p[i][j] is read through one view of the array p designates.
TEST_F(UnitRoundTrip, ArrayViewOfAPointer) {
  SymWriter w;
  w.object(1, 1, "p", 0x80);
  TypeRecord* pr = record(TRK_POINTER, 0x80, 4, {10}, {4});
  pr->symno = 1;
  pr->ptr_sub = 0x84;
  pr->ptr_type = 0x04;
  pr->ptr_elem_size = 4;
  cil_appendTypeRecord(pr);
  FILE* f = w.file();
  cil_buildTables(f, w.count, 1, 0x7FFFFFFF);
  fclose(f);
  CilSymbol* p = cil_symbolOf(1);
  CilSymbol* v = cil_arrayView(p, 2, false);
  EXPECT_EQ(cil_arrayView(p, 2, false), v);
  EXPECT_EQ(v->size, 40u);
  CilSymbol* open = cil_arrayView(p, 1, false);
  EXPECT_NE(open, v);
  std::vector<uint8_t> bytes = write(no_bodies, nullptr);
  EXPECT_TRUE(messages().empty());
  ASSERT_NO_THROW(read(bytes));
  const DictSymbol* view = unit_root->TypeSymbolList;
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->Array, nullptr);
  EXPECT_EQ(view->Array->NumOfDims, 1);
  EXPECT_EQ(view->Array->Dims[0].ExtentSize, 10);
  const DictSymbol* open_view = view->Next;
  ASSERT_NE(open_view, nullptr);
  ASSERT_NE(open_view->Array, nullptr);
  EXPECT_EQ(open_view->Array->NumOfDims, 2);
  EXPECT_EQ(open_view->Array->Dims[0].Multiplier, 40);  // one leading step of the whole array
  EXPECT_EQ(open_view->Array->Dims[1].ExtentSize, 10);
}

}  // namespace
