// Symbol registration and the symbol file: a unit is parsed in process, its
// records are written, and the unit writer's reader builds its tables from
// them; modes, numbers and the parameter order come through.
#include <cstring>
#include <set>
#include <vector>

#include "frt/cil_symfile.h"
#include "frt/cil_tab.h"
#include "frt/cil_types.h"
#include "frt/ila.h"
#include "frt/parse.h"
#include "frt/symfile.h"
#include "frt/symreg.h"
#include "frt/tests/harness.h"

namespace {

// Parses the source and leaves the symbol file in a temporary stream.
class SymRun {
 public:
  explicit SymRun(const std::string& src, std::function<void(FeCominf&)> cfg = {}) : run_(src, cfg) {
    fp_ = tmpfile();
    sym_buf->buffp = fp_;
    sym_buf->bufcnt = 0;
    frt_exit_hook = fe_test_exit;
    Ila_InitPool(sizeof(FeIlaNode), 64);
    ps_reset();
    ps_tok();
    parse_file();
    buflsh(sym_buf);
    count_ = sym_reccount;
  }
  ~SymRun() {
    sym_buf->buffp = nullptr;
    fclose(fp_);
    frt_exit_hook = nullptr;
  }
  std::vector<unsigned char> bytes() {
    long end = ftell(fp_);
    std::vector<unsigned char> b(static_cast<size_t>(end));
    rewind(fp_);
    EXPECT_EQ(fread(b.data(), 1, b.size(), fp_), b.size());
    return b;
  }
  // Every record read back in order (the fixed part of each).
  std::vector<SymRecord> records() {
    std::vector<SymRecord> out;
    rewind(fp_);
    for (long i = 0; i < count_; ++i) {
      SymRecord r;
      cil_readSymbolRecord(fp_, r);
      out.push_back(r);
      if (r.mode == 10) {
        uint32_t n = rd32();
        for (uint32_t k = 0; k < n; ++k) rd32();
        n = rd32();
        for (uint32_t k = 0; k < n; ++k) {
          rd32();
          fgetc(fp_);
        }
      } else if ((r.type & 0xFE) == 0x82 && (r.mode == 1 || r.mode == 3)) {
        uint16_t rt = static_cast<uint16_t>(fgetc(fp_) | (fgetc(fp_) << 8));
        if ((rt & 0xF0) == 0x90 || (rt & 0xF0) == 0xA0) rd32();
        rd32();
        uint32_t n = rd32();
        params_.clear();
        for (uint32_t k = 0; k < n; ++k) {
          params_.push_back(rd32());
          fgetc(fp_);
        }
        n = rd32();
        for (uint32_t k = 0; k < n; ++k) rd32();
      }
    }
    EXPECT_EQ(fgetc(fp_), EOF) << "bytes after the last counted record";
    return out;
  }
  const std::vector<uint32_t>& params() const { return params_; }
  long count() const { return count_; }

 private:
  uint32_t rd32() {
    unsigned char b[4] = {0, 0, 0, 0};
    EXPECT_EQ(fread(b, 1, 4, fp_), 4u);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  FeRun run_;
  FILE* fp_;
  long count_ = 0;
  std::vector<uint32_t> params_;
};

const SymRecord* by_name(const std::vector<SymRecord>& rs, const std::string& name) {
  for (auto& r : rs)
    if (r.name == name) return &r;
  return nullptr;
}

}  // namespace

TEST(SymFile, ModesNumbersAndDefinitions) {
  SymRun r(
      "extern int x; int x;\n"
      "int t; int t;\n"
      "static short s = 2;\n"
      "extern int e;\n"
      "int f();\n"
      "int f(int a) { static int keep; int n; n = a; return n + keep; }\n"
      "int later(void);\n");
  auto rs = r.records();
  ASSERT_EQ(static_cast<long>(rs.size()), r.count());
  struct Want {
    const char* name;
    int mode;
    bool internal;
    int defno_nonzero;
  };
  const Want wants[] = {
      {"x", 1, false, 1}, {"t", 1, false, 1}, {"s", 3, true, 1}, {"e", 2, false, 0},
      {"f", 1, false, 1}, {"a", 7, false, 0}, {"n", 5, false, 0}, {"keep", 4, true, 1},
      {"later", 2, false, 0},
  };
  for (const Want& w : wants) {
    const SymRecord* s = by_name(rs, w.name);
    ASSERT_TRUE(s) << w.name;
    EXPECT_EQ(s->mode, w.mode) << w.name;
    EXPECT_EQ(s->internal != 0, w.internal) << w.name;
    EXPECT_EQ(s->defno != 0, w.defno_nonzero != 0) << w.name;
  }
  // One record per name: a tentative definition met twice is one entry.
  int xs = 0;
  for (auto& s : rs) xs += s.name == "x" || s.name == "t";
  EXPECT_EQ(xs, 2);
  EXPECT_EQ(by_name(rs, "s")->flag0, 1);  // initialized
  EXPECT_EQ(by_name(rs, "s")->type, 0x02);
  EXPECT_EQ(by_name(rs, "f")->type & 0xFF, 0x82);
  EXPECT_EQ(by_name(rs, "f")->section, 1u);
  // The definition adopts its prototype: the one parameter is listed.
  ASSERT_EQ(r.params().size(), 1u);
  EXPECT_EQ(r.params()[0], by_name(rs, "a")->number);
  // Blocks: the function's one block lists n and keep.
  int blocks = 0;
  for (auto& s : rs) blocks += s.mode == 10;
  EXPECT_EQ(blocks, 1);
}

TEST(SymFile, TheUnitWritersReaderBuildsItsTables) {
  SymRun r(
      "int g; static int s;\n"
      "int add(int a, int b) { int sum; { int t; t = a; sum = t + b; } return sum; }\n");
  auto rs = r.records();
  cil_buildTables(nullptr, 0, 0, 0x7FFFFFFF);
  cil_releaseTables();
  // The reader takes every record without stopping.
  FILE* fp = tmpfile();
  auto b = r.bytes();
  fwrite(b.data(), 1, b.size(), fp);
  cil_buildTables(fp, static_cast<uint32_t>(r.count()), fe_cominf->symbol, 0x7FFFFFFF);
  fclose(fp);
  const SymRecord* add = by_name(rs, "add");
  ASSERT_TRUE(add);
  CilSymbol* fs = cil_symbolOf(add->number);
  ASSERT_TRUE(fs);
  ASSERT_TRUE(fs->func);
  EXPECT_EQ(fs->func->nparams, 2u);
  EXPECT_TRUE(cil_symbolOf(by_name(rs, "g")->number));
  cil_releaseTables();
}

TEST(SymFile, ParameterOrderByRegisters) {
  struct Case {
    const char* proto;
    int extra_register;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"int f(int a, double b, float c, int d)", 4, {"a", "b", "c", "d"}},
      {"int f(int a, double b, float c, int d)", 2, {"a", "b", "d", "c"}},
      {"int f(int a, int b, ...)", 0, {"a", "b"}},
      {"int f(int a, int b, int c, int d, int e, int g)", 0, {"a", "b", "c", "d", "e", "g"}},
  };
  for (const Case& c : cases) {
    SymRun r(std::string(c.proto) + " { return 0; }\n", [&](FeCominf& rec) {
      rec.fpu_type = 4;
      rec.extra_register = static_cast<int8_t>(c.extra_register);
    });
    auto rs = r.records();
    std::vector<std::string> got;
    for (uint32_t n : r.params())
      for (auto& s : rs)
        if (s.number == n && s.mode == 7) got.push_back(s.name);
    EXPECT_EQ(got, c.order) << c.proto << " with " << c.extra_register;
  }
}

TEST(SymFile, GeneratedNames) {
  symreg_reset();
  EXPECT_EQ(mk_dnm(1234), "43210000");
  EXPECT_EQ(mk_dname(), "__D00001");
  EXPECT_EQ(mk_dname(), "__D00002");
}

TEST(SymFile, BlockScopeExternsShareTheGlobal) {
  // y: first declared in a block (a hidden global), then at file scope: one
  // record of mode 1.  h: a block-scope function declaration.  z: a global
  // hidden by an outer local gets an alias that writes no record.
  SymRun r(
      "int z;\n"
      "void f(void) { extern int y; int h(int); y = h(1); }\n"
      "int y;\n"
      "void k(void) { int z; { extern int z; z = 1; } }\n");
  auto rs = r.records();
  int ys = 0, hs = 0, zs = 0;
  for (auto& s : rs) {
    ys += s.name == "y";
    hs += s.name == "h";
    zs += s.name == "z";
  }
  EXPECT_EQ(ys, 1);
  EXPECT_EQ(hs, 1);
  EXPECT_EQ(zs, 2);  // the global and k's local
  EXPECT_EQ(by_name(rs, "y")->mode, 1);
  EXPECT_EQ(by_name(rs, "h")->mode, 2);
  // Every number belongs to one record: the aliases took none of their own.
  std::set<uint32_t> numbers;
  for (auto& s : rs) EXPECT_TRUE(numbers.insert(s.number).second) << s.name;
  EXPECT_EQ(static_cast<int32_t>(numbers.size()), fe_cominf->symbol);
}

TEST(SymFile, EveryTagGivesItsStructureRecord) {
  // A named tag at file scope, an anonymous one in a block and a union: each
  // tag entry writes no record of its own, but its structure is registered
  // under the tag's internal number (counting down from the top) when the
  // table lets go of it.  An enumeration tag registers nothing.
  FILE* ila = tmpfile();  // the function body's IL
  ila_buf->buffp = ila;
  ila_buf->bufcnt = 0;
  SymRun r(
      "struct s { int a; char b; };\n"
      "enum e { E1 };\n"
      "int f(void) { struct { short c; } w; union u { int i; long l; } v; w.c = 1; v.i = 2; return w.c; }\n");
  int tags = 0, unions = 0;
  for (TypeRecord* t = cil_typeRecords(); t; t = t->next) {
    if (!(t->kind & TRK_TAG_ONLY)) continue;
    ++tags;
    unions += (t->kind & TRK_UNION) != 0;
    EXPECT_GT(t->symno, fe_cominf->symbol) << "a tag's number is an internal one";
  }
  EXPECT_EQ(tags, 3);
  EXPECT_EQ(unions, 1);
  for (auto& s : r.records()) EXPECT_NE(s.name, "s") << "a tag writes no record";
  cil_releaseAllTypeRecords();
  ila_buf->buffp = nullptr;
  fclose(ila);
}
