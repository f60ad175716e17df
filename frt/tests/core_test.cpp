// Type rules, symbol table, node pool and buffered writer.
#include <cstring>

#include "cmn/cmnfile.h"
#include "cmn/cominf.h"
#include "cmn/product.h"
#include "frt/fe_cmn.h"
#include "frt/ila.h"
#include "frt/tests/harness.h"

namespace {

TEST(TypeRules, UsualArithmeticConversions) {
  FeRun r("");
  struct Case { int a, b, want; } cases[] = {
      {0x00, 0x03, 0x04},  // char, unsigned short -> int
      {0x04, 0x05, 0x05}, {0x06, 0x05, 0x06}, {0x07, 0x08, 0x08}, {0x09, 0x08, 0x09},
      {0x04, 0x22, 0x22}, {0x24, 0x22, 0x24}, {0x26, 0x09, 0x26},
      {0x04, 0x34, -1}, {0x22, 0x34, 0x22}, {0x34, 0x36, 0x36}, {0x36, 0x44, -1}, {0x44, 0x46, 0x46},
  };
  for (auto& c : cases) EXPECT_EQ(bal_code(c.a, c.b), c.want) << c.a << "," << c.b;
}

TEST(TypeRules, ConversionNeed) {
  FeRun r("");
  EXPECT_EQ(cv_need(0x02, 0x00), 0);  // short <- char
  EXPECT_EQ(cv_need(0x00, 0x02), 1);
  EXPECT_EQ(cv_need(0x00, 0x01), 0);
  EXPECT_EQ(cv_need(0x24, 0x08), 1);  // double <- long long
  EXPECT_EQ(cv_need(0x24, 0x04), 0);
  fe_cominf->fpu = 1;                  // double is single precision
  EXPECT_EQ(cv_need(0x24, 0x04), 1);
  fe_cominf->fpu = 0;
}

TEST(TypeRules, SizesAndAlignments) {
  FeRun r("");
  EXPECT_EQ(ty_basic_size(0x24), 8);
  fe_cominf->double_float = 1;
  EXPECT_EQ(ty_basic_size(0x24), 4);
  fe_cominf->double_float = 0;
  EXPECT_EQ(ty_basic_size(0x08), 8);
  EXPECT_EQ(ty_basic_size(0x80), 4);
  EXPECT_EQ(ty_align(0x08), 4);
  fe_cominf->cpu_type = 6;
  EXPECT_EQ(ty_align(0x08), 8);
  EXPECT_EQ(ty_align(0x24), 8);
  fe_cominf->cpu_type = 0;
  EXPECT_EQ(ty_align(0x24), 4);
  EXPECT_EQ(pad_len(5, 0x04), 3);
  EXPECT_EQ(pad_len(8, 0x04), 0);
}

TEST(SymbolTable, ChainsByKindAndScope) {
  FeRun r("");
  const char* n = "name";
  int h = sym_hash(n, 4);
  auto* g = static_cast<SymEntry*>(ent_sym(h, 4, n, 4, 1));
  auto* m = static_cast<MacroEntry*>(ent_sym(h, 1, n, 4, 0));
  sym_blklvl = 1;
  ent_sym(0, 6, nullptr, 0, 0);
  auto* l = static_cast<SymEntry*>(ent_sym(h, 3, n, 4, 1));
  NameRec* nr = g->vtnamsp;
  ASSERT_EQ(nr->nment, &m->h);
  EXPECT_EQ(nr->nment->next, &l->h);
  EXPECT_EQ(nr->nment->next->next, &g->h);
  EXPECT_EQ(nr->nment->vtidflg, 1);
  EXPECT_EQ(lok_sym(h, 8 | 4, n, 4, 0), &l->h);
  rel_macro(m);
  EXPECT_EQ(nr->nment, &l->h);
  end_blk();
  EXPECT_EQ(lok_sym(h, 8 | 4 | 1, n, 4, 0), &g->h);
  sym_blklvl = 0;
  // Symbol numbers count up, internal numbers of tags count down.
  auto* tag = static_cast<SymEntry*>(ent_sym(sym_hash("t", 1), 4, "t", 1, 3));
  EXPECT_EQ(tag->vrintrno, 0x7FFFFFFE);
  EXPECT_EQ(lok_sym(sym_hash("t", 1), 8, "t", 1, 0), nullptr);
  EXPECT_EQ(lok_sym(sym_hash("t", 1), 16, "t", 1, 0), &tag->h);
}

TEST(SymbolTable, StringLiteralPool) {
  FeRun r("");
  int32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(ent_str(3, "abc", 0, &a), 1);
  EXPECT_EQ(ent_str(3, "abc", 0, &b), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(ent_str(3, "abd", 0, &c), 1);
  EXPECT_NE(a, c);
  fe_cominf->string = 1;
  EXPECT_EQ(ent_str(3, "abc", 0, &b), 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(sym_hash("ab", 2), ('a' * 1 + 'b' * 2) & 0x3FF);
  EXPECT_EQ(str_hash("ab", 2), ('a' * 1 + 'b' * 2) % 211);
}

TEST(NodePool, LinksAndGrowth) {
  FeRun r("");
  ASSERT_EQ(Ila_InitPool(sizeof(FeIlaNode), 4096), 0);
  FeIlaNode* p = Ila_NewNode(0x12);
  FeIlaNode* a = Ila_NewNode(1);
  FeIlaNode* b = Ila_NewNode(2);
  FeIlaNode* c = Ila_NewNode(3);
  EXPECT_EQ(Ila_InsertAt(p, 3, c), -1);  // one child short
  Ila_AppendChild(p, a);
  EXPECT_EQ(Ila_InsertAt(p, 3, c), -1);
  Ila_AppendChild(p, b);
  EXPECT_EQ(Ila_InsertAt(p, 3, c), 0);
  EXPECT_EQ(Ila_NumChildren(p), 3);
  EXPECT_EQ(Ila_ChildIndex(c), 3);
  EXPECT_EQ(Ila_PrevSibling(c), b);
  // Deleting a node with one child and a following sibling splices the child in.
  FeIlaNode* g = Ila_NewNode(4);
  Ila_AppendChild(b, g);
  EXPECT_EQ(Ila_DeleteNode(b), 0);
  EXPECT_EQ(Ila_NthChild(p, 2), g);
  EXPECT_EQ(g->ndfather, p);
  FeIlaNode* h1 = Ila_NewNode(5);
  FeIlaNode* h2 = Ila_NewNode(6);
  Ila_AppendChild(g, h1);
  Ila_AppendChild(g, h2);
  EXPECT_EQ(Ila_DeleteNode(g), -1);
  EXPECT_EQ(Ila_NumChildren(p), 3);
  fre_tree(1, p);
  EXPECT_EQ(Ila_NumChildren(p), 0);
  // The 4096th record in use makes the pool grow; the path table grows with it.
  std::vector<FeIlaNode*> many;
  for (int i = 0; i < 4100; ++i) many.push_back(Ila_NewNode(0));
  EXPECT_EQ(Ila_PathEntries(), 8192);
  for (auto* n : many) Ila_FreeNode(n);
  EXPECT_EQ(Ila_Pop(), nullptr);
  Ila_Push(p);
  EXPECT_EQ(Ila_StackTop(), p);
  EXPECT_EQ(Ila_Pop(), p);
}

TEST(NodePool, TreesAreWrittenInPrefixOrder) {
  FeRun r("");
  Ila_InitPool(sizeof(FeIlaNode), 16);
  FILE* fp = tmpfile();
  ila_buf->buffp = fp;
  ila_buf->bufcnt = 0;
  FeIlaNode* root = Ila_NewNode(0x09);
  FeIlaNode* c1 = Ila_NewNode(0x0F);
  FeIlaNode* c2 = Ila_NewNode(0x12);
  Ila_AppendChild(root, c1);
  Ila_AppendChild(root, c2);
  Ila_AppendChild(c1, Ila_NewNode(0x14));
  Ila_AppendChild(c2, Ila_NewNode(0x16));
  root->ndline = 7;
  out_tree(root);
  buflsh(ila_buf);
  rewind(fp);
  unsigned char buf[64];
  ASSERT_EQ(fread(buf, 1, sizeof buf, fp), 55u);
  const unsigned char kinds[] = {0x09, 0x0F, 0x14, 0x12, 0x16};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(buf[11 * i], kinds[i]);
  EXPECT_EQ(buf[3], 7);  // line, little-endian after the file number
  fclose(fp);
  ila_buf->buffp = nullptr;
}

TEST(BufferedWriter, FlushesAtTheBufferBoundary) {
  FeRun r("");
  FILE* fp = tmpfile();
  BufRec* b = sym_buf;
  b->buffp = fp;
  b->bufcnt = 0;
  std::vector<unsigned char> data(1025, 0xAB);
  bufwrt(b, data.data(), 1024);
  EXPECT_EQ(b->bufcnt, 1024);
  EXPECT_EQ(ftell(fp), 0);
  bufwrt(b, data.data(), 1);
  EXPECT_EQ(b->bufcnt, 1);
  fflush(fp);
  EXPECT_EQ(ftell(fp), 1024);
  buflsh(b);
  buflsh(b);  // an empty buffer writes nothing
  EXPECT_EQ(ftell(fp), 1025);
  fclose(fp);
  b->buffp = nullptr;
}

// A run that ends by a long jump leaves bytes in its buffers that no file
// takes; the next run in the process starts with every buffer empty, so it
// is not stopped by a flush of what the last one wrote.
TEST(BufferedWriter, TheReleaseOfARunEmptiesEveryBuffer) {
  std::vector<unsigned char> data(1000, 0xAB);
  {
    FeRun r("");
    for (BufRec* b : {ila_buf, sym_buf, int_buf, finl_buf}) bufwrt(b, data.data(), (long)data.size());
  }
  FeRun next("");
  for (BufRec* b : {ila_buf, sym_buf, int_buf, finl_buf}) {
    EXPECT_EQ(b->bufcnt, 0) << b->name;
    EXPECT_EQ(b->buffp, nullptr) << b->name;
  }
}

}  // namespace

namespace {

TEST(Conversions, BalanceInsertsConversions) {
  FeRun r("");
  wd->wdfile = 1;  // messages are issued at the current token
  Ila_InitPool(sizeof(FeIlaNode), 64);
  FeIlaNode* op = Ila_NewNode(0x40);
  FeIlaNode* l = Ila_NewNode(0x71);
  FeIlaNode* rr = Ila_NewNode(0x71);
  l->ndtype = 0x00;   // char
  rr->ndtype = 0x03;  // unsigned short
  Ila_AppendChild(op, l);
  Ila_AppendChild(op, rr);
  FeIlaNode *a = l, *b = rr;
  EXPECT_EQ(bal_ty(&a, &b), 0x04);
  EXPECT_EQ(a->ndname, 0x20);
  EXPECT_EQ(b->ndname, 0x20);
  EXPECT_EQ(op->ndchild, a);
  EXPECT_EQ(a->ndbrother, b);
  EXPECT_EQ(a->ndchild, l);
  // Stripping the conversions puts the operands back in place.
  a->ndflag = b->ndflag = 1;
  EXPECT_EQ(del_cnv(a, 1), l);
  EXPECT_EQ(del_cnv(b, 1), rr);
  EXPECT_EQ(op->ndchild, l);
  EXPECT_EQ(l->ndbrother, rr);
  EXPECT_EQ(del_cnv(l, 1), l);
  // long with unsigned int gives unsigned long under the ANSI option.
  l->ndtype = 0x06;
  rr->ndtype = 0x05;
  a = l;
  b = rr;
  fe_cominf->ansi = 1;
  EXPECT_EQ(bal_ty(&a, &b), 0x07);
  fe_cominf->ansi = 0;
  // int with __fixed has no common type: 2902 and int.
  FeIlaNode* x = Ila_NewNode(0x71);
  FeIlaNode* y = Ila_NewNode(0x71);
  x->ndtype = 0x04;
  y->ndtype = 0x34;
  EXPECT_EQ(bal_ty(&x, &y), 0x04);
  EXPECT_EQ(r.msg_numbers(), std::vector<int>{2902});
  EXPECT_EQ(nd_cvneed(x, x), 0);
}

TEST(CominfRecord, SwitchTableOffsetsAreReadFromTheRecord) {
  // The switch-table list of a .cmn record, most recent first, reaches the
  // CIL generation as its {number, offset} pairs.
  char tmpl[] = "/tmp/frt_swXXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/t.cmn";
  COMINF* r = Cominf_New();
  r->version = Cominf_StrDup(CMN_VERSION_TEXT);
  r->copyright = Cominf_StrDup(CMN_COPYRIGHT_TEXT);
  for (auto [number, offset] : {std::pair<int32_t, int32_t>{1, 0}, {2, 29}}) {
    auto* n = static_cast<CominfSwitchTable*>(std::calloc(1, sizeof(CominfSwitchTable)));
    n->number = number;
    n->offset = offset;
    n->next = r->switch_table_list;
    r->switch_table_list = n;
  }
  ASSERT_EQ(Cominf_Write(CMN_PHASE_DRIVER, path.c_str()), 0);
  Cominf_Free(r);
  fe_cominf_read(path.c_str());
  const std::vector<std::pair<int32_t, uint32_t>> want{{2, 29}, {1, 0}};
  EXPECT_EQ(fe_switch_offsets(), want);
  fe_cominf_free();
  EXPECT_TRUE(fe_switch_offsets().empty());
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
