// Preprocessor: macro expansion, conditional inclusion, #if expressions,
// #include, #line and #error, run in-process over small sources.
#include "frt/tests/harness.h"

namespace {

struct ExpCase {
  const char* src;
  const char* want;
  std::vector<int> msgs;
};

void check(const ExpCase& c) {
  FeRun r(c.src);
  EXPECT_EQ(r.text(), c.want) << c.src;
  EXPECT_EQ(r.msg_numbers(), c.msgs) << c.src;
}

TEST(Macros, ClassicExpansionCases) {
  const ExpCase cases[] = {
      // Recursion stops: the name in its own result stays a name.
      {"#define foo foo+1\nfoo", "foo + 1", {}},
      {"#define a b\n#define b a\na b", "a b", {}},
      {"#define f(x) f(x)+1\nf(f(2))", "f ( f ( 2 ) + 1 ) + 1", {}},
      // # and ##, with quotes escaped in a stringized literal.
      {"#define s(x) #x\ns(a  +  b), s( \"q\\n\" ), s('\"')", "\"a + b\" , \"\"q\\n\"\" , \"'\"'\"", {}},
      {"#define cat(a,b) a##b\ncat(x,y) cat(1,2) cat(,z) cat(w,) cat(+,+)", "xy 12 z w ++", {}},
      {"#define cat(a,b) a ## b\n#define xcat(a,b) cat(a,b)\n#define N 3\ncat(x,N) xcat(x,N)", "xN x3", {}},
      {"#define str(x) #x\n#define xstr(x) str(x)\n#define V 42\nstr(V); xstr(V)", "\"V\" ; \"42\"", {}},
      {"#define t(x,y,z) x ## y ## z\nt(1,2,3) t(,4,5) t(6,,7) t(8,9,) t(10,,) t(,11,) t(,,12) t(,,)",
       "123 45 67 89 10 11 12", {}},
      // A join that would open a comment leaves two tokens.
      {"#define CAT(a,b) a##b\nCAT(/,/) CAT(/,*) x", "/ / / * x", {}},
      // Rescanning picks up names formed by the expansion; f(2)(9) gives 2*9*g.
      {"#define f(a) a*g\n#define g(a) f(a)\nf(2)(9)", "2 * 9 * g", {}},
      {"#define f(x) g(x)\n#define g(x) [x]\nf(1)", "[ 1 ]", {}},
      {"#define LPAREN (\n#define h(x) <x>\n#define call h LPAREN 1)\ncall", "h ( 1 )", {}},
      {"#define id(x) x\n#define h(x) <x>\nid(h)(2)", "< 2 >", {}},
      // A function-like name without arguments is an ordinary name.
      {"#define f(x) [x]\nint f; f (1) f\n(2)", "int f ; [ 1 ] [ 2 ]", {}},
      {"#define f(x) [x]\n#define g f\ng(3) g", "[ 3 ] f", {}},
      // Arguments: nested parentheses, commas, empty arguments, counts.
      {"#define f(a,b) <a|b>\nf((1,2),3) f(,) f( x , y )", "< ( 1 , 2 ) | 3 > < | > < x | y >", {}},
      {"#define one(a) [a]\none()", "[ ]", {}},
      {"#define two(a,b) [a b]\ntwo(1)", "[ 1 ]", {2010}},
      {"#define two(a,b) [a b]\ntwo(1,2,3)", "[ 1 2 ]", {2010}},
      {"#define f(x) [x]\nf(1,\n2)", "[ 1 ]", {2010}},
      {"#define f(x,y) [x y]\nf(a\n,\nb)", "[ a b ]", {}},
      {"#define f(x) [x]\nf(1", "", {2001}},
      // The argument is expanded before substitution; inside #x it is not.
      {"#define f(x) x #x\n#define A B\nf(A)", "B \"A\"", {}},
      {"#define m(x) x\nm(m(m(1)))", "1", {}},
      // An unclosed literal in an invocation is reported once, where it is read.
      {"#define g(x) x\ng(\"abc) y\n)\nz", "\"abc) y\" z", {2402}},
      {"#define s(x) #x\ns('a) s(b)\n)", "\"'a) s(b)\"", {2401}},
      {"#define Q \"abc\nQ", "\"abc\"", {2402}},
      // Redefinition rules.
      {"#define A 1\n#define A 1\n#define A  1 \nA", "1", {}},
      {"#define A 1 /* one */\n#define A 1\n#define A 1 + 0\nA", "1", {2006}},
      {"#define OBJ (1-1)\n#define OBJ /* c */ (1-1) /* d */\n#define FL(a) ( a )\n"
       "#define FL( a )( /* c */ a /* d\n */ )\nOBJ FL(2)\n#define OBJ (1 - 1)", "( 1 - 1 ) ( 2 )", {2006}},
      {"#define E() x\n#define E() x\nE() E", "x E", {}},
      {"#define F (a) a\nF", "( a ) a", {}},
      {"#define __FILE__ x\n#define 3 x\n#define\n", "", {2012, 2001, 2001}},
      {"#define A 1\n#define A 2\nA", "1", {2006}},
      {"#define F(a) a\n#define F(b) b\nF(3)", "3", {2006}},
      {"#define F(a,) a\nF", "F", {2001}},
      {"#define F(a b) a b\nF(1,2)", "1 2", {2002}},
      {"#define O #x\nO", "O", {2001}},
      {"#define int long\nint x;", "long x ;", {}},
      {"#define C 1 /* a comment\n over lines */ + 2\nC", "1 + 2", {}},
      {"#define C 1 /* a comment\n over lines */ + 2\n#define C 1 + 2\nC", "1 + 2", {}},
      {"#undef nothing\n#undef 12\n#undef __LINE__\n#define defined 1", "", {2001, 2012, 2012}},
      // Dynamic macros.
      {"\n\n__LINE__", "3", {}},
      {"#line 50\n__LINE__ __STDC__", "50 1", {}},
      {"__DATE__; __TIME__", "\"Jan  5 2026\" ; \"12:34:56\"", {}},
      // Adjacent strings from an expansion join with the source.
      {"#define S \"ab\" \"cd\"\nS \"ef\"", "\"abcdef\"", {}},
  };
  for (auto& c : cases) check(c);
}

// An argument taken over whole as the list of the next level: where each
// `(` of it closes is noted once and answers the levels below, and the text
// an expansion makes (which need not stand as it was noted) is looked
// through again.
TEST(Macros, ArgumentsNestedInArguments) {
  const char* defs = "#define m(x) x\n#define COMMA ,\n#define g(x) [x]\n#define G(y) g y\n"
                     "#define two(a,b) <a|b>\n#define E\n";
  const ExpCase cases[] = {
      {"m(m((1,2)))", "( 1 , 2 )", {}},
      {"m(two(m(1),2))", "< 1 | 2 >", {}},
      {"m(m(1) m(2))", "1 2", {}},
      {"m(m(m(two((3),(4)))))", "< ( 3 ) | ( 4 ) >", {}},
      {"m(m(g)(5))", "[ 5 ]", {}},
      // a comma directly inside noted parentheses: two arguments after all
      {"m(m(g(1,2)))", "[ 1 ]", {2010}},
      // the comma comes out of an expansion inside the noted parentheses
      {"m(G((COMMA)))", "[ ]", {2010}},
      // the expansion inside them makes no tokens, or more
      {"m(G((E)))", "[ ]", {}},
      {"m(G((E a)))", "[ a ]", {}},
      {"m(G((two(1,2))))", "[ < 1 | 2 > ]", {}},
      {"m(m(m(m(m(m(m(m(1)))))))) m(m(2)", "1", {2001}},
  };
  for (const ExpCase& c : cases) {
    const std::string src = std::string(defs) + c.src;
    check({src.c_str(), c.want, c.msgs});
  }
}

TEST(Macros, OverlongNamesAreCutWithAWarning) {
  std::string id(8193, 'q');
  FeRun r("#define " + id + " 1\n#define B " + id + "\n#define F(" + id + ") 2\n" + id.substr(0, 8192) + " F(0)");
  EXPECT_EQ(r.text(), "1 2");
  EXPECT_EQ(r.msg_numbers(), (std::vector<int>{1008, 1008, 1008}));
}

TEST(Macros, EmptyAndDirectiveOnlyLines) {
  check({"#\n# /* c */\n#define E\nE x E", "x", {}});
  check({"#foo\n# 12\nx", "x", {2000, 2000}});
  check({"#define D define\n#D X 1\nX", "X", {2000}});
}

TEST(Macros, FileMacroDoublesBackslashes) {
  FeRun r("__FILE__");
  auto t = r.tokens();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].text, r.dir() + "/t.c");
}

TEST(Macros, ExponentialExpansionIsCut) {
  std::string src;
  src += "#define a0 x x\n";
  for (int i = 1; i < 30; ++i) src += "#define a" + std::to_string(i) + " a" + std::to_string(i - 1) + " a" + std::to_string(i - 1) + "\n";
  src += "a29 end\n";
  FeRun r(src);
  auto t = r.tokens();
  EXPECT_EQ(r.msg_numbers(), std::vector<int>{2011});
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back().text, "end");
}

struct IfCase {
  const char* expr;
  bool taken;
  std::vector<int> msgs;
};

TEST(Conditionals, IfExpressions) {
  const IfCase cases[] = {
      {"1", true, {}},
      {"0", false, {}},
      {"1 ? 2 : 0 ? 3 : 4", true, {}},
      {"(0 ? 2 : 0 ? 3 : 4) == 4", true, {}},
      {"(1 ? 2 : 0 ? 3 : 4) == 2", true, {}},
      {"-1 < 0", true, {}},
      {"4294967296 > 4294967295", true, {}},
      {"0xFFFFFFFFFFFFFFFF == -1", true, {}},
      {"(2 + 3 * 4) == 14 && (20 - 4) / 2 % 5 == 3", true, {}},
      {"(1 << 3 | 1) == 9 && (-16 >> 2) == -4 && (1 << 64) == 0 && (1 << -1) == 0", true, {}},
      {"~0 == -1 && !0 && !!5 && +3 == 3 && - -3 == 3", true, {}},
      {"(5 & 3) == 1 && (5 ^ 3) == 6 && (5 | 3) == 7", true, {}},
      {"'a' == 97 && '\\377' < 0", true, {}},
      {"defined(M) && defined M && !defined(N)", true, {}},
      {"M == 7 && F(2) == 3", true, {}},
      {"1 / 0", true, {2501}},
      {"0 && 1 / 0", false, {}},
      {"1 || 1 % 0", true, {}},
      {"0 ? 1 / 0 : 2", true, {}},
      // A name that is no macro is 0, also a keyword, evaluated or not.
      {"undefined_name", false, {}},
      {"!undefined_name && int == 0 && (defined(STACK) && STACK < 12350 || 1)", true, {}},
      {"N(1)", false, {2001}},
      {"", false, {2001}},
      {"(1", false, {2001}},
      {"1)", false, {2001}},
      {"1 +", false, {2001}},
      {"defined(M", true, {2003}},
      {"1.5", false, {2001}},
      {"1 ? 2", false, {2001}},
      {"F(1", false, {2001, 2001}},
      // A `defined` produced by a macro tests its operand unexpanded.
      {"DM && !DN && !HAS(N)", true, {}},
      {"D M", true, {}},
      {"D", false, {2001}},
  };
  for (auto& c : cases) {
    std::string src = std::string("#define M 7\n#define F(x) (x+1)\n#define DM defined(M)\n#define DN defined N\n"
                                  "#define HAS(x) defined(x)\n#define D defined\n#if ") + c.expr + "\nyes\n#else\nno\n#endif\n";
    FeRun r(src);
    EXPECT_EQ(r.text(), c.taken ? "yes" : "no") << c.expr;
    EXPECT_EQ(r.msg_numbers(), c.msgs) << c.expr;
  }
}

TEST(Conditionals, EvaluatorLimits) {
  std::string ok = "1", over = "1";
  for (int i = 0; i < 254; ++i) ok += "+1";   // with the comparison 511 items
  for (int i = 0; i < 256; ++i) over += "+1"; // 513 items
  check({("#if " + ok + " == 255\nyes\n#endif").c_str(), "yes", {}});
  check({("#if " + over + "\nyes\n#endif\nafter").c_str(), "after", {2016}});
  std::string deep(600, '(');
  check({("#if " + deep + "\nyes\n#endif\nafter").c_str(), "after", {2016}});
}

TEST(Conditionals, GroupsAndErrors) {
  check({"#ifdef X\na\n#elif 1\nb\n#elif 1/0\nc\n#else\nd\n#endif", "b", {}});
  check({"#define X\n#ifndef X\na\n#else\nb\n#endif\n#ifdef X\nc\n#endif", "b c", {}});
  check({"#if 0\n#if 1/0\n#error \"no\"\n#foo\n#include \"none\"\n#define Q 1\n#endif\n#else\nQ\n#endif", "Q", {}});
  check({"#if 1\n#else\n#elif 1\n#else\n#endif", "", {2008, 2009}});
  check({"#endif\n#else\n#elif 1\nx", "x", {2013, 2009, 2008}});
  check({"#if 1\n#endif junk\n#endif\ny", "y", {2001}});
  check({"#ifdef\n#ifdef 3\n#ifdef A B\nz", "z", {2001, 2001, 2001}});
  check({"#ifndef G\n#define G\nonce\n#endif\n#ifndef G\ntwice\n#endif", "once", {}});
  std::string deep;
  for (int i = 0; i < 32; ++i) deep += "#if 1\n";
  deep += "in\n";
  for (int i = 0; i < 32; ++i) deep += "#endif\n";
  check({deep.c_str(), "in", {}});
}

TEST(Conditionals, ConditionalSpansIncludeFiles) {
  FeRun r("#include \"open.h\"\nx\n#endif\ny", {}, {{"open.h", "#if 0\n"}});
  EXPECT_EQ(r.text(), "y");
  EXPECT_TRUE(r.msg_numbers().empty());
}

TEST(Includes, SearchOrderAndForms) {
  std::vector<std::pair<std::string, std::string>> files = {
      {"local.h", "local"}, {"inc/local.h", "inc_local"}, {"inc/sys.h", "sys"}, {"inc/guard.h", "#ifndef GH\n#define GH\nguarded\n#endif\n"},
      {"inc/nest.h", "#include \"local.h\"\nnest"},
  };
  FeRun r("#include \"local.h\"\n#include <local.h>\n#include <sys.h>\n#define H <sys.h>\n#include H\n"
          "#include <guard.h>\n#include <guard.h>\n#include <nest.h>\nend",
          {}, files);
  EXPECT_EQ(r.text(), "local inc_local sys sys guarded local nest end");
  EXPECT_TRUE(r.msg_numbers().empty());
}

TEST(Includes, LongUnclosedAndAbsoluteNames) {
  std::string longname(1100, 'n');
  FeRun r("#include <" + longname + ".h>\n#include <sys.h\nx", {}, {{"inc/sys.h", "sys"}});
  EXPECT_EQ(r.text(), "sys x");
  EXPECT_EQ(r.msg_numbers(), (std::vector<int>{2019, 2005, 2004}));
  EXPECT_EQ(fe_msgs()[1].ins, std::string(1024, 'n'));
  FeRun a("", {}, {{"abs/h.h", "absolute"}});
  FeRun b("#include <" + a.dir() + "/abs/h.h>\nend");
  EXPECT_EQ(b.text(), "absolute end");
  EXPECT_TRUE(b.msg_numbers().empty());
}

TEST(Includes, FolderOfTheHeaderNameIsPassedOver) {
  FeRun r("#include \"both.h\"\nend", {}, {{"both.h/x", "no"}, {"inc/both.h", "header"}});
  EXPECT_EQ(r.text(), "header end");
  EXPECT_TRUE(r.msg_numbers().empty());
}

TEST(Includes, Errors) {
  check({"#include \"missing.h\"\n#include <missing.h>\n#include\n#include x\n#include \"a.h\" junk\nok",
         "ok", {2005, 2005, 2001, 2001, 2001}});
  FeRun r("#include \"unclosed.h\nafter", {}, {{"unclosed.h", "in"}});
  EXPECT_EQ(r.text(), "in after");
  EXPECT_EQ(r.msg_numbers(), std::vector<int>{2017});
}

TEST(Directives, LineAndError) {
  FeRun r("#line 100\na\n#line 200 \"other.c\"\nb\n#line 0\n#line 010\n#line x\nc\n#error \"stop\"\n#error not a string\n");
  auto t = r.tokens();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].t.wdline, 100);
  EXPECT_EQ(t[1].t.wdline, 200);
  EXPECT_NE(t[1].t.wdfile, t[0].t.wdfile);
  EXPECT_EQ(t[2].t.wdline, 204);
  EXPECT_EQ(r.msg_numbers(), (std::vector<int>{2018, 2001, 2001, 2600, 2001}));
  EXPECT_EQ(fe_msgs()[3].ins, "stop");
  FeRun big("#line 4294967296\n__LINE__");
  EXPECT_EQ(big.text(), "4294967295");
  EXPECT_EQ(big.msg_numbers(), std::vector<int>{1032});
  // Beyond C89's 32767 the numbers are kept, also past the signed 32-bit
  // range, with a warning; the last number stays the last.
  const ExpCase beyond[] = {
      {"#line 32767\n__LINE__", "32767", {}},
      {"#line 32768\n__LINE__", "32768", {1032}},
      {"#line 2147483647\n__LINE__\n__LINE__", "2147483647 2147483648", {1032}},
      {"#line 2147483647\n__LINE__ \\\n__LINE__", "2147483647 2147483648", {1032}},
      {"#line 4294967294\n__LINE__\n__LINE__\n__LINE__", "4294967294 4294967295 4294967295", {1032}},
  };
  for (auto& c : beyond) check(c);
  // A number too wide for 64 bits does not wrap into a small one.
  FeRun wide("#line 18446744073709551617\n__LINE__\n#line 9223372036854775808\n__LINE__");
  EXPECT_EQ(wide.text(), "2 4");
  EXPECT_EQ(wide.msg_numbers(), (std::vector<int>{2001, 2001}));
}

TEST(Directives, LineOperandsAreMacroReplacedFirst) {
  const ExpCase cases[] = {
      {"#define N 10\n#line N\n__LINE__", "10", {}},
      {"#define N 20\n#define F \"x.c\"\n#line N F\n__LINE__ __FILE__", "20 \"x.c\"", {}},
      {"#define L 30 \"y.c\"\n#line L\n__LINE__ __FILE__", "30 \"y.c\"", {}},
      {"#define E\n#line E 7\n__LINE__", "7", {}},
      {"#define A 4\n#define B A\n#line B\n__LINE__", "4", {}},
      // the rules on the operands hold after the replacement
      {"#define Z 0\n#line Z\n__LINE__", "3", {2018}},
      {"#define O 010\n#line O\n__LINE__", "3", {2001}},
      {"#define N 5\n#line N junk\n__LINE__", "3", {2001}},
  };
  for (auto& c : cases) check(c);
}

TEST(Directives, PreprocessingNumbersStayWhole) {
  const ExpCase cases[] = {
      // constants that read the whole number
      {"1.5e+3f 0x7fU 012 .5 1e-2 077lu", "1.5e+3f 0x7fU 012 .5 1e-2 077lu", {}},
      // a number that no constant reads whole is one token and an error
      {"0x1E+1", "0x1E+1", {2500}},
      {"#define E 1e\nE+1", "1e + 1", {2500}},
      {"1lul 08 1..2 0x", "1lul 08 1..2 0x", {2500, 2500, 2500, 2500}},
      // two tokens written apart stay two
      {"0x1E +1", "0x1E + 1", {}},
      {"#define H 0x1E\nH+1", "0x1E + 1", {}},
      // in #if it is no integer constant
      {"#if 0x1E+1\nx\n#endif\ny", "y", {2001}},
  };
  for (auto& c : cases) check(c);
}

TEST(Directives, EvaluatorDirectEntry) {
  FeRun r("");
  bool err = false;
  EXPECT_EQ(ie_eval_text("1 ? 2 : 0 ? 3 : 4", &err), 2);
  EXPECT_FALSE(err);
  EXPECT_EQ(ie_eval_text("(3", &err), 0);
  EXPECT_TRUE(err);
}

}  // namespace

namespace {

TEST(Includes, DeepNestingReopensOuterFiles) {
  // Thirty nested files, each with a line before and after its include.
  std::vector<std::pair<std::string, std::string>> files;
  std::string want;
  for (int i = 1; i <= 30; ++i) {
    std::string body = "b" + std::to_string(i) + "\n";
    if (i < 30) body += "#include \"h" + std::to_string(i + 1) + ".h\"\n";
    body += "a" + std::to_string(i) + "\n";
    files.push_back({"h" + std::to_string(i) + ".h", body});
  }
  for (int i = 1; i <= 30; ++i) want += "b" + std::to_string(i) + " ";
  for (int i = 30; i >= 1; --i) want += "a" + std::to_string(i) + " ";
  FeRun r("#include \"h1.h\"\nend\n", {}, files);
  EXPECT_EQ(r.text(), want + "end");
  EXPECT_TRUE(r.msg_numbers().empty());
}

}  // namespace

namespace {

TEST(Macros, EarlierTokensKeepTheirSpellingWhileStringsJoin) {
  FeRun r("#define N 5\n#define S \"a\" \"b\"\n#define P +\nN S P");
  get_tk();
  get_tk();
  ASSERT_EQ(wd->conc, 4);
  EXPECT_EQ(std::string(wd->wdtext), "ab");
  EXPECT_EQ(std::string(wd_prev->wdtext, wd_prev->wdlen), "5");
  get_tk();
  EXPECT_EQ(std::string(wd->wdtext, wd->wdlen), "+");
  tok_release(wd_prev);  // the joined string's processed bytes
}

}  // namespace
