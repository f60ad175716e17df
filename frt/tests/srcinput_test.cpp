// Source input: the assembly-copy modes, which send the lines consumed while
// skipping a comment at a line start to the assembly-source file.
#include <cstring>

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

}  // namespace
