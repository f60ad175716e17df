// The IL stream records: byte layout by kind, the floating formats of the
// target, the conversions taken away on the way out, and agreement with the
// shared stream reader on every record's length.
#include <cstring>
#include <vector>

#include "cmn/ilread.h"
#include "frt/ila_write.h"
#include "frt/symtab.h"
#include "frt/tests/harness.h"
#include "frt/tyblk.h"

namespace {

// Writes the trees to a temporary stream and gives back its bytes.
class IlaOut {
 public:
  IlaOut() {
    Ila_InitPool(sizeof(FeIlaNode), 64);
    fp_ = tmpfile();
    ila_buf->buffp = fp_;
    ila_buf->bufcnt = 0;
    frt_exit_hook = fe_test_exit;
  }
  ~IlaOut() {
    fclose(fp_);
    ila_buf->buffp = nullptr;
    frt_exit_hook = nullptr;
    ila_fprestrict = false;
    frt_trace = 0;
  }
  std::vector<unsigned char> write(FeIlaNode* root) {
    out_tree(root);
    buflsh(ila_buf);
    long end = ftell(fp_);
    std::vector<unsigned char> b(static_cast<size_t>(end));
    rewind(fp_);
    EXPECT_EQ(fread(b.data(), 1, b.size(), fp_), b.size());
    fseek(fp_, 0, SEEK_END);
    return b;
  }
  // Only the bytes this call adds.
  std::vector<unsigned char> fresh(FeIlaNode* root) {
    long start = ftell(fp_) + ila_buf->bufcnt;
    auto all = write(root);
    return std::vector<unsigned char>(all.begin() + start, all.end());
  }

 private:
  FILE* fp_;
};

FeIlaNode* node(int kind, uint16_t type = 0, int line = 3) {
  FeIlaNode* n = Ila_NewNode(kind);
  n->ndtype = type;
  n->ndfile = 1;
  n->ndline = static_cast<uint32_t>(line);
  n->ndlist = 9;
  return n;
}

std::vector<unsigned char> pos(int line = 3) {
  return {1, 0, static_cast<unsigned char>(line), 0, 0, 0, 9, 0, 0, 0};
}

std::vector<unsigned char> cat(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The reader's record length agrees with every record written.
void expect_reader_agrees(const std::vector<unsigned char>& rec) {
  ASSERT_GE(rec.size(), 1u);
  uint16_t type = rec.size() >= 3 ? static_cast<uint16_t>(rec[1] | (rec[2] << 8)) : 0;
  EXPECT_EQ(static_cast<size_t>(1 + Ili_RecordBodyLength(rec[0], type)), rec.size())
      << "kind " << std::hex << int(rec[0]);
}

}  // namespace

TEST(IlaWriter, RecordLayoutsByKind) {
  FeRun r("");
  IlaOut o;
  TyBlk* st = tb_alloc();
  st->tbtype = 0x94;
  st->tbstsize = 12;
  TyBlk* arr = tb_alloc();
  arr->tbtype = 0xA4;
  arr->tbnext = tb_basic(0x04);
  arr->tbeleno = 0;

  struct Case {
    const char* what;
    std::function<FeIlaNode*()> make;
    std::vector<unsigned char> want;
  };
  std::vector<Case> cases = {
      {"unit start", [] { return node(0x00); }, cat({0x00}, pos())},
      {"symbol reference",
       [] { auto* n = node(0x70, 0x04); nd_setnumber(n, 0x123); return n; },
       cat({0x70, 0x23, 0x01, 0, 0}, pos())},
      {"switch", [] { auto* n = node(0x10); nd_setnumber(n, 2); return n; }, cat({0x10, 2, 0, 0, 0}, pos())},
      {"asm block",
       [] { auto* n = node(0x05); nd_setnumber(n, 1); nd_setword(n, 1, 40); return n; },
       cat({0x05, 1, 0, 0, 0, 40, 0, 0, 0}, pos())},
      {"integer constant",
       [] { auto* n = node(0x71, 0x04); nd_setival(n, -2); return n; },
       cat({0x71, 0x04, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, pos())},
      {"address constant",
       [] { auto* n = node(0x71, 0x80); nd_setword(n, 2, 8); nd_setword(n, 3, 5); return n; },
       cat({0x71, 0x80, 0x00, 5, 0, 0, 0, 8, 0, 0, 0}, pos())},
      {"fixed constant",
       [] { auto* n = node(0x71, 0x34); nd_setword(n, 0, 0x4000); return n; },
       cat({0x71, 0x34, 0x00, 0x00, 0x40, 0, 0}, pos())},
      {"structure assignment",
       [st] { auto* n = node(0x5F, 0x94); n->ndattr = st; return n; },
       cat({0x5F, 0x94, 0x00, 12, 0, 0, 0}, pos())},
      {"array without a count",
       [arr] { auto* n = node(0x24, 0xA4); n->ndattr = arr; return n; },
       cat({0x24, 0xA4, 0x00, 0, 0, 0, 0}, pos())},
      {"implicit conversion",
       [] { auto* n = node(0x20, 0x06); nd_setflagbyte(n, 1); return n; },
       cat({0x20, 0x06, 0x00, 1}, pos())},
      {"call",
       [] { auto* n = node(0x30, 0x04); nd_setnumber(n, 3); nd_setflagbyte(n, 2); return n; },
       cat({0x30, 0x04, 0x00, 3, 0, 0, 0, 2}, pos())},
      {"member",
       [st] {
         auto* n = node(0x34, 0x94);
         n->ndattr = st;
         nd_setmember(n, NdMember{0, 0, 4, 16, 2, {0, 77}});
         return n;
       },
       cat({0x34, 0x94, 0x00, 12, 0, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0, 77, 0, 0, 0}, pos())},
      {"bit-field member",
       [] {
         auto* n = node(0x35, 0x05);
         nd_setmember(n, NdMember{3, 5, 4, 4, 1, {66, 77}});
         return n;
       },
       cat({0x35, 0x05, 0x00, 4, 0, 0, 0, 1, 0, 0, 0, 66, 0, 0, 0, 3, 5}, pos())},
      {"increment",
       [] { auto* n = node(0x38, 0x80); nd_setnumber(n, 4); return n; },
       cat({0x38, 0x80, 0x00, 4, 0, 0, 0}, pos())},
      {"type name of a structure",
       [st] { auto* n = node(0x18, 0x94); n->ndattr = st; return n; },
       cat({0x18, 0x94, 0x00, 12, 0, 0, 0}, pos())},
  };
  for (auto& c : cases) {
    FeIlaNode* n = c.make();
    auto got = o.fresh(n);
    EXPECT_EQ(got, c.want) << c.what;
    expect_reader_agrees(got);
    fre_tree(0, n);
  }
  EXPECT_EQ(cases[5].want.size(), 21u);  // a pointer constant record
  EXPECT_TRUE(fe_msgs().empty());
  tb_free(st);
  tb_free(arr);
}

TEST(IlaWriter, FloatingTypesTakeTheTargetFormat) {
  // long double becomes float with "fpu info" 1: 4 bytes of the converted value.
  {
    FeRun r("", [](FeCominf& c) { c.fpu = 1; });
    IlaOut o;
    FeIlaNode* n = node(0x71, 0x26);
    double v = 1.5;
    std::memcpy(n->payload, &v, 8);
    auto got = o.fresh(n);
    EXPECT_EQ(got, cat({0x71, 0x22, 0x00, 0x00, 0x00, 0xC0, 0x3F}, pos()));
    fre_tree(0, n);
  }
  // float becomes double with "fpu info" 2.
  {
    FeRun r("", [](FeCominf& c) { c.fpu = 2; });
    IlaOut o;
    FeIlaNode* n = node(0x71, 0x22);
    float f = -2.0f;
    std::memcpy(n->payload, &f, 4);
    auto got = o.fresh(n);
    EXPECT_EQ(got, cat({0x71, 0x24, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xC0}, pos()));
    fre_tree(0, n);
  }
  // double=float turns double operators into float ones; long double alone becomes double.
  {
    FeRun r("", [](FeCominf& c) { c.double_float = 1; });
    IlaOut o;
    FeIlaNode* a = node(0x40, 0x24);
    EXPECT_EQ(o.fresh(a), cat({0x40, 0x22, 0x00}, pos()));
    FeIlaNode* b = node(0x40, 0x126);
    EXPECT_EQ(o.fresh(b), cat({0x40, 0x24, 0x01}, pos()));
    fre_tree(0, a);
    fre_tree(0, b);
  }
}

TEST(IlaWriter, ConversionsTakenAwayOnTheWayOut) {
  FeRun r("");
  IlaOut o;
  // (void) at statement level: no record of its own, its operand follows.
  FeIlaNode* v = node(0x20, 0x84);
  Ila_AppendChild(v, node(0x70, 0x04));
  auto got = o.fresh(v);
  ASSERT_EQ(got.size(), 15u);
  EXPECT_EQ(got[0], 0x70);
  fre_tree(0, v);

  // A conversion the parser left on the left of "+=" goes, with 2220.
  FeIlaNode* asg = node(0x50, 0x04);
  FeIlaNode* cnv = node(0x20, 0x04);
  cnv->ndflag = 0x01;
  Ila_AppendChild(cnv, node(0x70, 0x02));
  Ila_AppendChild(asg, cnv);
  Ila_AppendChild(asg, node(0x71, 0x04));
  got = o.fresh(asg);
  ASSERT_EQ(got.size(), 13u + 15u + 21u);
  EXPECT_EQ(got[13], 0x70);
  EXPECT_EQ(got[28], 0x71);
  EXPECT_EQ(Ila_NumChildren(asg), 2);
  fre_tree(0, asg);

  // Under "++" the same conversion is 1022.
  FeIlaNode* inc = node(0x38, 0x04);
  cnv = node(0x20, 0x04);
  cnv->ndflag = 0x01;
  Ila_AppendChild(cnv, node(0x70, 0x02));
  Ila_AppendChild(inc, cnv);
  got = o.fresh(inc);
  EXPECT_EQ(got.size(), 17u + 15u);
  fre_tree(0, inc);

  // Under "&" only a conversion marked 0x02 goes.
  FeIlaNode* adr = node(0x29, 0x80);
  cnv = node(0x20, 0x04);
  cnv->ndflag = 0x02;
  Ila_AppendChild(cnv, node(0x70, 0x04));
  Ila_AppendChild(adr, cnv);
  got = o.fresh(adr);
  EXPECT_EQ(got.size(), 13u + 15u);
  fre_tree(0, adr);

  ASSERT_EQ(fe_msgs().size(), 3u);
  EXPECT_EQ(fe_msgs()[0].no, 2220);
  EXPECT_EQ(fe_msgs()[0].ins, "+=");
  EXPECT_EQ(fe_msgs()[1].no, 1022);
  EXPECT_EQ(fe_msgs()[1].ins, "++");
  EXPECT_EQ(fe_msgs()[2].no, 2220);
  EXPECT_EQ(fe_msgs()[2].ins, "&");
}

TEST(IlaWriter, LateChecks) {
  FeRun r("");
  IlaOut o;
  // A floating expression in an ifunc function.
  ila_fprestrict = true;
  FeIlaNode* f = node(0x71, 0x24);
  o.fresh(f);
  fre_tree(0, f);
  ila_fprestrict = false;
  // A call through a callee marked 0x40.
  FeIlaNode* call = node(0x30, 0x04);
  FeIlaNode* callee = node(0x70, 0x82);
  callee->ndflag = 0x40;
  Ila_AppendChild(call, callee);
  o.fresh(call);
  fre_tree(0, call);
  // A GBR built-in while "gbr info" is 0; another name passes.
  for (const char* name : {"_builtin_gbr_read_long", "_builtin_gbr_read_lon"}) {
    long len = static_cast<long>(strlen(name));
    auto* e = static_cast<SymEntry*>(ent_sym(sym_hash(name, len), 4, name, len, 0));
    FeIlaNode* s = node(0x70, 0x82);
    nd_setsymentry(s, e);
    o.fresh(s);
    fre_tree(0, s);
  }
  ASSERT_EQ(fe_msgs().size(), 3u);
  EXPECT_EQ(fe_msgs()[0].no, 2843);
  EXPECT_EQ(fe_msgs()[1].no, 2704);
  EXPECT_EQ(fe_msgs()[2].no, 2799);
}

TEST(IlaWriter, UnknownKindIsAnInternalError) {
  FeRun r("");
  IlaOut o;
  FeIlaNode* n = node(0x7E);
  try {
    o.fresh(n);
    FAIL() << "no internal error";
  } catch (const FeExit& e) {
    EXPECT_EQ(e.level, 5);
  }
  ASSERT_EQ(fe_msgs().size(), 1u);
  EXPECT_EQ(fe_msgs()[0].no, 4421);
  fre_tree(0, n);
}

TEST(IlaWriter, TraceDumpsNodesInsteadOfWriting) {
  FeRun r("");
  IlaOut o;
  frt_trace = 0x1;
  FeIlaNode* n = node(0x71, 0x04, 12);
  nd_setival(n, 42);
  testing::internal::CaptureStdout();
  auto got = o.fresh(n);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(got.empty());
  EXPECT_NE(out.find("\nnode.node.node.node.node.node.node.node.node.node.node.node.\n"), std::string::npos);
  EXPECT_NE(out.find("<<< IL node >>> node name :==> 71\n"), std::string::npos);
  EXPECT_NE(out.find("<<< IL node >>> type name :==> 4\n<<< IL node >>> value :==> 42\n"), std::string::npos);
  EXPECT_NE(out.find("<<< IL node >>> line No. :==> 12\n<<< IL node >>> list No. :==> 9\n"), std::string::npos);
  fre_tree(0, n);
}
