// Source input (the assembly-copy modes, which send the lines consumed while
// skipping a comment at a line start to the assembly-source file, and the
// file numbers of a file-inline group), and the node pool and block records
// the frame relies on.
#include <cstring>

#include "frt/ila.h"
#include "frt/tests/harness.h"

namespace {

std::string le(uint32_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (char)(v >> (8 * i));
  return s;
}

// The assembly-source file as the front end opens it (object code 2).
struct AslFile {
  AslFile() {
    asl_buf->buffp = tmpfile();
    asl_buf->bufcnt = 0;
  }
  ~AslFile() {
    fclose(asl_buf->buffp);
    asl_buf->buffp = nullptr;
  }
  std::string bytes() {
    buflsh(asl_buf);
    std::string s;
    rewind(asl_buf->buffp);
    for (int c; (c = fgetc(asl_buf->buffp)) != EOF;) s += (char)c;
    return s;
  }
};

// What the block copier does with a line that nxt_line hands over: writes it whole.
void copy_current_line() { src_asm_write(src_linebuf, (long)strlen(src_linebuf)); }

std::string header(int16_t file, uint32_t line, uint32_t list, uint32_t length) {
  return le((uint16_t)file, 2) + le(line, 4) + le(list, 4) + le(length, 4);
}

TEST(AssemblyCopy, BlockModeReceivesEveryLine) {
  FeRun r("start\n/* one\ntwo */ mov r0,r1\n// three\n  add r1,r2\n/* four */\nend\n");
  AslFile asl;
  src_asm_begin(SRC_ASM_BLOCK, 1, 7, 9, 0, nullptr);
  ASSERT_EQ(nxt_line(), 0);
  EXPECT_EQ(std::string(lx_p, 3), "mov");
  EXPECT_EQ(pos_line(lx_p), 3);
  copy_current_line();
  ASSERT_EQ(nxt_line(), 0);
  EXPECT_EQ(std::string(lx_p, 3), "add");
  copy_current_line();
  // A comment that closes on its own line hands over the rest of that line.
  ASSERT_EQ(nxt_line(), 0);
  EXPECT_EQ(*lx_p, '\n');
  copy_current_line();
  std::string text = "/* one\ntwo */ mov r0,r1\n// three\n  add r1,r2\n/* four */\n";
  EXPECT_EQ(src_asm_end(), (long)text.size());
  EXPECT_EQ(asl.bytes(), header(1, 7, 9, (uint32_t)text.size()) + text);
  EXPECT_TRUE(r.msg_numbers().empty());
}

TEST(AssemblyCopy, BodyModeIndentsTheFirstLineAndFindsTheBrace) {
  FeRun r("int f() { nop\n/* c1\n   c2 */ add }\n  mov */\nx\n");
  AslFile asl;
  const char* body = strchr(src_linebuf, '{') + 1;
  int column = (int)(body - src_linebuf);
  src_asm_begin(SRC_ASM_BODY, 1, 1, 1, column, body);
  // The body began on the current line: no new line is read for it.
  ASSERT_EQ(nxt_line(), 0);
  EXPECT_EQ(std::string(lx_p, 3), "nop");
  EXPECT_EQ(src_asm.brace, nullptr);
  copy_current_line();
  ASSERT_EQ(nxt_line(), 0);
  ASSERT_NE(src_asm.brace, nullptr);
  EXPECT_EQ(*src_asm.brace, '}');
  EXPECT_EQ(src_asm.brace - src_linebuf, 13);
  copy_current_line();
  std::string text = std::string(column, ' ') + " nop\n" + "/* c1\n" + "   c2 */ add }\n";
  EXPECT_EQ(src_asm_end(), (long)text.size());
  EXPECT_EQ(asl.bytes(), header(1, 1, 1, (uint32_t)text.size()) + text);
  // A comment end outside a comment inside a body.
  src_asm_begin(SRC_ASM_BODY, 1, 4, 4, 0, nullptr);
  ASSERT_EQ(nxt_line(), 0);
  EXPECT_EQ(r.msg_numbers(), std::vector<int>{2500});
  EXPECT_EQ(fe_msgs()[0].ins, "*/");
  src_asm_end();
}

TEST(AssemblyCopy, NothingWrittenWithoutTextOrFile) {
  FeRun r("start\n/* a\nb */ x\ny\n");
  {
    AslFile asl;
    src_asm_begin(SRC_ASM_BLOCK, 1, 1, 1, 0, nullptr);
    EXPECT_EQ(src_asm_end(), -1);
    EXPECT_EQ(asl.bytes(), "");
  }
  // Object code 1: no assembly-source file; the lines are consumed all the same.
  src_asm_begin(SRC_ASM_BLOCK, 1, 1, 1, 0, nullptr);
  ASSERT_EQ(nxt_line(), 0);
  EXPECT_EQ(*lx_p, 'x');
  EXPECT_EQ(src_asm_end(), -1);
  // With no mode on, the same comment lines are skipped without a copy.
  ASSERT_EQ(nxt_line(), 0);
  EXPECT_EQ(*lx_p, 'y');
}

TEST(FileNumbers, FileInlineGroupNumbering) {
  // A later unit of a group: numbering goes on from the record's counter.
  FeRun later("", [](FeCominf& c) {
    c.file_inline.push_back(FeFileInline{"a.c", "", 0});
    c.file_inline_append = 1;
    c.file_counter = 4;
  });
  EXPECT_EQ(fe_cominf->file_name_no_list->fileno, 5);
  EXPECT_EQ(fe_cominf->file_counter, 5);
  EXPECT_EQ(get_finfo("x.h", 3)->fileno, 6);
  EXPECT_EQ(fe_cominf->file_counter, 6);
  EXPECT_EQ(get_finfo("x.h", 3)->fileno, 6);
  // With the byte clear and a list carried over, the new file becomes number 1 at the front.
  FeRun first("", [](FeCominf& c) { c.file_inline.push_back(FeFileInline{"a.c", "", 0}); });
  auto* old = new FeFileInfo();
  old->fileno = 3;
  old->name = "old.c";
  fe_cominf->file_name_no_list->next = nullptr;
  FeFileInfo* main = fe_cominf->file_name_no_list;
  fe_cominf->file_name_no_list = old;
  fe_fileinfo_free(main);
  FeFileInfo* r = get_finfo("new.h", 5);
  EXPECT_EQ(r->fileno, 1);
  EXPECT_EQ(fe_cominf->file_name_no_list, r);
  EXPECT_EQ(r->next, old);
}

TEST(NodePool, RootSiblingsAndDeepTrees) {
  FeRun r("");
  ASSERT_EQ(Ila_InitPool(sizeof(FeIlaNode), 16), 0);
  FILE* fp = tmpfile();
  ila_buf->buffp = fp;
  ila_buf->bufcnt = 0;
  // A root with a following sibling: both trees are written, in order.
  FeIlaNode* a = Ila_NewNode(0x09);
  FeIlaNode* b = Ila_NewNode(0x0F);
  Ila_AppendChild(a, Ila_NewNode(0x12));
  a->ndbrother = b;
  out_tree(a);
  buflsh(ila_buf);
  EXPECT_EQ(ftell(fp), 33);
  rewind(fp);
  unsigned char buf[33];
  ASSERT_EQ(fread(buf, 1, sizeof buf, fp), 33u);
  EXPECT_EQ(buf[0], 0x09);
  EXPECT_EQ(buf[11], 0x12);
  EXPECT_EQ(buf[22], 0x0F);
  a->ndbrother = nullptr;
  fre_tree(0, a);
  fre_tree(0, b);
  fclose(fp);
  ila_buf->buffp = nullptr;
  // A chain far deeper than the stack would allow for a recursive release.
  FeIlaNode* top = Ila_NewNode(0x09);
  FeIlaNode* p = top;
  for (int i = 0; i < 300000; ++i) {
    FeIlaNode* c = Ila_NewNode(0x09);
    Ila_AppendChild(p, c);
    p = c;
  }
  fre_tree(0, top);
  FeIlaNode* again = Ila_NewNode(0x12);
  EXPECT_EQ(again->ndchild, nullptr);
  EXPECT_EQ(again->ndfather, nullptr);
}

TEST(SymbolTable, BlockRecordsStayPutWhileInnerBlocksOpen) {
  FeRun r("");
  sym_blklvl = 1;
  auto* outer = static_cast<BlockRec*>(ent_sym(0, 6, nullptr, 0, 0));
  int32_t no = outer->symno;
  sym_blklvl = 2;
  for (int i = 0; i < 200; ++i) ent_sym(0, 6, nullptr, 0, 0);
  EXPECT_EQ(outer->symno, no);
  EXPECT_EQ(outer->ninner, 1);  // each inner block opens inside the one before
  for (int i = 0; i < 200; ++i) end_blk();
  sym_blklvl = 1;
  end_blk();
  sym_blklvl = 0;
  EXPECT_EQ(sym_block_depth(), 0);
}

}  // namespace
