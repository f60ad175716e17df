// The generator's command line: keyword abbreviations, option values, the
// dash check and subcommand files, through lg_arguments as the program runs it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kxstdgen.h"

namespace {

// Pairs the status of one lg_arguments call with its messages, since a rejected command line shows
// in both.
struct ArgRun {
  int result;
  std::string out;  // what was printed
};

// Lg is global and outlives a call, so the argument lists, the output name and the two option
// flags left by the previous case are cleared before lg_arguments runs.
ArgRun arguments(std::vector<std::string> args, const char *program = "kxstdgen") {
  Lg.groups[0] = false;
  Lg.lower_args.clear();
  Lg.case_args.clear();
  Lg.output_name.clear();
  Lg.reent = Lg.nofloat = false;
  // The program name takes slot 0, as in a real argv, so a case lists only what follows it.
  args.insert(args.begin(), program);
  // The pointers lead into the strings of args, so args must not grow or shrink from here until
  // lg_arguments has returned.
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  // The closing null is not counted in argc, which is taken from args and not from argv.
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  int r = lg_arguments(static_cast<int>(args.size()), argv.data());
  return {r, testing::internal::GetCapturedStdout()};
}

// Joins the names of the selected groups with commas, in index order whatever order the option
// gave; with no group set the result is empty, as "-head=runtime" expects.
std::string groups() {
  // Indexed like Lg.groups, so the order must stay that of LibGroup.
  static const char *const names[] = {"ctype", "math", "mathf", "stdio", "stdlib", "string",
                                      "ios", "new", "complex", "cppstring"};
  std::string s;
  for (int i = 0; i < LG_GROUPS; ++i)
    if (Lg.groups[i])
      s += std::string(s.empty() ? "" : ",") + names[i];
  return s;
}

// What groups() returns when all ten flags are set; it must be changed together with the names
// there.
const char *const kAll = "ctype,math,mathf,stdio,stdlib,string,ios,new,complex,cppstring";

TEST(Arguments, OptionsAndAbbreviations) {
  // The result and the printed text are compared for every row, the groups, output name and flags
  // only where the result is 0.
  struct Case {
    std::vector<std::string> args;
    int result;
    const char *groups;
    const char *output;
    bool reent, nofloat;
    const char *printed;
  };
  // Rows come in pairs around each limit: "-outp=" is long enough to name the output file while
  // "-out=" leaves "stdlib.lib", and "-ree" sets the flag while "-re" does not. A trailing comma
  // in a group list is accepted, an empty name before or between commas is not, and a second
  // "-head" replaces the first without a message.
  const Case cases[] = {
      {{}, 0, kAll, "stdlib.lib", false, false, ""},
      {{"-head=ctype,math"}, 0, "ctype,math", "stdlib.lib", false, false, ""},
      {{"-h=STDIO"}, 0, "stdio", "stdlib.lib", false, false, ""},
      {{"-headers=all"}, 0, kAll, "stdlib.lib", false, false, ""},
      {{"-head=runtime"}, 0, "", "stdlib.lib", false, false, ""},
      {{"-head=ctype,math,"}, 0, "ctype,math", "stdlib.lib", false, false, ""},
      {{"-head=ctype", "-head=new"}, 0, "new", "stdlib.lib", false, false, ""},
      {{"-head=ctype,,math"}, -1, "", "", false, false,
       "C3305 (F) Invalid command parameter \"-head=ctype,,math\"\n"},
      {{"-head=,ctype"}, -1, "", "", false, false, "C3305 (F) Invalid command parameter \"-head=,ctype\"\n"},
      {{"-head=floats"}, -1, "", "", false, false, "C3305 (F) Invalid command parameter \"-head=floats\"\n"},
      {{"-head="}, -1, "", "", false, false, "C3305 (F) Invalid command parameter \"-head=\"\n"},
      {{"-head"}, -1, "", "", false, false, "C3305 (F) Invalid command parameter \"-head\"\n"},
      {{"-outp=Lib/My.lib"}, 0, kAll, "Lib/My.lib", false, false, ""},
      {{"-outputs=x.lib"}, 0, kAll, "x.lib", false, false, ""},
      {{"-out=x.lib"}, 0, kAll, "stdlib.lib", false, false, ""},  // a compiler option
      {{"-output="}, -1, kAll, "", false, false, "C3305 (F) Invalid command parameter \"-output=\"\n"},
      {{"-reentrant", "-nofloating"}, 0, kAll, "stdlib.lib", true, true, ""},
      {{"-ree", "-nofl"}, 0, kAll, "stdlib.lib", true, true, ""},
      {{"-re", "-nof"}, 0, kAll, "stdlib.lib", false, false, ""},  // too short: compiler options
      {{"-cpu=kxm", "file.c"}, -1, kAll, "", false, false, "C3305 (F) Invalid command parameter \"file.c\"\n"},
      {{"/head=ctype"}, -1, kAll, "", false, false, "C3305 (F) Invalid command parameter \"/head=ctype\"\n"},
      {{"-subcommand"}, -1, kAll, "", false, false, "C3305 (F) Invalid command parameter \"-subcommand\"\n"},
      {{"-sub="}, -1, kAll, "", false, false, "C3305 (F) Invalid command parameter \"-sub=\"\n"},
      {{"-ws=/nonexistent/x.sub"}, -1, kAll, "", false, false,
       "C3324 (F) Cannot open subcommand file \"/nonexistent/x.sub\"\n"},
  };
  for (const Case &c : cases) {
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    ArgRun r = arguments(c.args);
    EXPECT_EQ(r.result, c.result) << label;
    EXPECT_EQ(r.out, c.printed) << label;
    if (c.result == 0) {
      EXPECT_EQ(groups(), c.groups) << label;
      EXPECT_EQ(Lg.output_name, c.output) << label;
      EXPECT_EQ(Lg.reent, c.reent) << label;
      EXPECT_EQ(Lg.nofloat, c.nofloat) << label;
    }
  }
}

// Gives each test its own temporary directory for subcommand files, removed afterwards with all it
// holds.
class Subcommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kxstdgen_subXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }
  std::string file(const std::string &name, const std::string &text) {
    std::string path = root + "/" + name;
    // Binary mode keeps "\r\n" as written, and the temporary stream closes at the end of the
    // statement, so the file is complete before its path is used.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string root;
};

// "/sub/kxstdgen" begins like a subcommand option, which may also start with a slash, so it would
// be misread if argument 0 were examined.
TEST(Arguments, ProgramPathIsNeverAnOption) {
  ArgRun r = arguments({"-head=new"}, "/ws/bin/kxstdgen");
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(groups(), "new");
  EXPECT_EQ(arguments({}, "/sub/kxstdgen").result, 0);
}

TEST_F(Subcommand, WordsQuotesAndLineEnds) {
  // The caller owns the returned vector, hence the delete after each use. Quotes join text instead
  // of delimiting a word: -e"x y"z becomes the single word "-ex yz". Tab, vertical tab and form
  // feed separate words just as blanks do.
  std::vector<std::string> *w =
      lg_subcommand(file("a.sub", "  -cpu=kxm\t-g\r\n\"-Dx=a b\" -e\"x y\"z\n\v\f-last").c_str());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(*w, (std::vector<std::string>{"-cpu=kxm", "-g", "-Dx=a b", "-ex yz", "-last"}));
  delete w;
  // A line feed ends a word even inside quotes.
  w = lg_subcommand(file("b.sub", "\"-one\n-two\"").c_str());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(*w, (std::vector<std::string>{"-one", "-two"}));
  delete w;
  // An empty file gives an empty list, which is distinct from a null result.
  w = lg_subcommand(file("empty.sub", "").c_str());
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->empty());
  delete w;
}

TEST_F(Subcommand, ExpandedInPlaceOnce) {
  std::string inner = file("inner.sub", "-head=new\n");
  std::string outer = file("outer.sub", "-head=ctype -ws=" + inner + "\n");
  // A subcommand option inside a file is not followed: it stays an argument
  // (a compiler option for the generator).
  ArgRun r = arguments({"-nofl", "/subc=" + outer, "-g"});
  EXPECT_EQ(r.result, 0);
  // The file's words stand exactly where the option stood, between "-nofl" and "-g", and the
  // option itself is gone. The inner "-ws=" stays as text, so the group is "ctype" and not the
  // "new" of the inner file.
  EXPECT_EQ(Lg.case_args, (std::vector<std::string>{"kxstdgen", "-nofl", "-head=ctype", "-ws=" + inner, "-g"}));
  EXPECT_EQ(groups(), "ctype");
  // The quotes keep the blank, which the group list then rejects.
  std::string quoted = file("q.sub", "-head=\"ctype, math\"");
  r = arguments({"-subcommand=" + quoted});
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.out, "C3305 (F) Invalid command parameter \"-head=ctype, math\"\n");
  // Words from a file must begin with a dash as well.
  r = arguments({"-sub=" + file("bad.sub", "-g stray.c")});
  EXPECT_EQ(r.out, "C3305 (F) Invalid command parameter \"stray.c\"\n");
}

// Numbers below 3000 print as W and the others as F, padded to four digits, so 42 becomes C0042. A
// null argument fills "%s" with nothing, and an unknown number ignores its argument.
TEST(Messages, NumberLevelAndUnknown) {
  testing::internal::CaptureStdout();
  lg_msg(1300, 0, nullptr);
  lg_msg(3321, 0, nullptr);
  lg_msg(3305, 0, nullptr);
  lg_msg(42, 0, "x");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "C1300 (W) Command parameter specified twice\n"
            "C3321 (F) Illegal enviroment variable\n"
            "C3305 (F) Invalid command parameter \"\"\n"
            "C0042 (?) Internal error\n");
}

}  // namespace
