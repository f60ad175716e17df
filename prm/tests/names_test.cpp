// Output names, predefined macros, the command-line echo file and the
// library description file of kxcprm, as tables of command lines and the
// texts they give, run through the real program.
#include "cmn/text.h"
#include "prm/tests/kxcprm_fixture.h"

namespace {
using namespace prmtest;


struct NameCase {
  std::vector<std::string> args;
  bool cxx;
  std::string (*field)(const COMINF *);
  std::string expected;
};

std::string ListName(const COMINF *r) { return Str_OrEmpty(r->original_list_file); }
std::string ObjectName(const COMINF *r) { return Str_OrEmpty(r->object_file_name); }
std::string PatchList(const COMINF *r) { return Str_OrEmpty(r->patchlist_file); }
std::string PpName(const COMINF *r) { return Str_OrEmpty(r->cpp->preprocess_file); }
std::string MisraName(const COMINF *r) { return Str_OrEmpty(r->misra_file); }

// Output names lie in the current directory unless given; a given name
// without a suffix gets the default one.
TEST_F(Kxcprm, OutputNames) {
  std::system(("mkdir -p " + dir_ + "/sub && cp " + dir_ + "/a.c " + dir_ + "/sub/s.c").c_str());
  const NameCase cases[] = {
      {{"-listfile", "@/sub/s.c"}, false, ListName, "s.lst"},
      {{"-listfile", "@/sub/s.c"}, true, ListName, "s.lpp"},
      {{"-listfile=out", "a.c"}, false, ListName, "out.lst"},
      {{"-listfile=out.txt", "a.c"}, false, ListName, "out.txt"},
      {{"@/sub/s.c"}, false, ObjectName, "s.obj"},
      {{"-objectfile=o", "a.c"}, false, ObjectName, "o.obj"},
      {{"-code=asmcode", "@/sub/s.c"}, false, ObjectName, "s.src"},
      {{"-code=asmcode", "-objectfile=o", "a.c"}, false, ObjectName, "o.src"},
      {{"-objectfile=@/sub/o.x", "a.c"}, false, ObjectName, "@/sub/o.x"},
      // a name that ends in a path separator names a folder: the source's
      // name goes there, with the default suffix
      {{"-objectfile=@/sub/", "a.c"}, false, ObjectName, "@/sub/a.obj"},
      {{"-objectfile=@/sub/", "@/sub/s.c"}, false, ObjectName, "@/sub/s.obj"},
      {{"-code=asmcode", "-objectfile=@/sub/", "a.c"}, false, ObjectName, "@/sub/a.src"},
      {{"-listfile=@/sub/", "a.c"}, false, ListName, "@/sub/a.lst"},
      {{"-check_patch", "a.c"}, false, PatchList, "a.plf"},
      {{"-auto_patch", "-patchlist_file=p", "a.c"}, false, PatchList, "p.plf"},
      {{"-apply_patch", "-avoid_bug_number=x=1", "-patchlist_file=p", "a.c"}, false, PatchList, ""},
      {{"-preprocessor", "@/sub/s.c"}, false, PpName, "s.p"},
      {{"-preprocessor=pre", "a.c"}, true, PpName, "pre.pp"},
      {{"-misra=apply", "-report_misra", "a.c"}, false, MisraName, "a.csv"},
      {{"-misra=apply", "-report_misra=rep", "a.c"}, false, MisraName, "rep.csv"},
  };
  for (const NameCase &c : cases) {
    std::string line;
    for (const std::string &a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    std::vector<std::string> cmns;
    int status = Run(c.args, cmns, c.cxx);
    ASSERT_LE(status, 5) << output_;
    ASSERT_FALSE(cmns.empty());
    COMINF *r = ReadCmn(cmns[0]);
    EXPECT_EQ(c.field(r), Here(c.expected));
    Cominf_Free(r);
  }
}

// An object folder given before two sources holds an object of each, named
// after its source (the folder's name alone would give both one hidden file).
TEST_F(Kxcprm, ObjectFolderForSeveralSources) {
  std::system(("mkdir -p " + dir_ + "/objs").c_str());
  std::vector<std::string> cmns;
  int status = Run({"-objectfile=@/objs/", "a.c", "b.c"}, cmns, false);
  ASSERT_LE(status, 5) << output_;
  ASSERT_EQ(cmns.size(), 2u);
  const char *expected[] = {"@/objs/a.obj", "@/objs/b.obj"};
  for (size_t i = 0; i < 2; ++i) {
    COMINF *r = ReadCmn(cmns[i]);
    EXPECT_EQ(ObjectName(r), Here(expected[i]));
    Cominf_Free(r);
  }
}

// The predefined macros that follow the user's macros, by model and options.
TEST_F(Kxcprm, PredefinedMacrosByModel) {
  const std::string version = " __MORDASK_VERSION__=0x0904 __MORDASK__= _KX= __VELTRAN__= __VELTRAN_VERSION__=0x0904";
  const struct {
    std::vector<std::string> args;
    std::string macros;
  } cases[] = {
      {{}, "_KXA= _BIG=" + version},
      {{"-cpu=kxbf", "-double=float"}, "_KXBF= _BIG= _FLT= __FLT__=" + version},
      {{"-cpu=kxdsp"}, "_KXBDSP= _BIG=" + version},
      {{"-cpu=kxd", "-endian=little"}, "_KXD= _LIT=" + version},
      {{"-cpu=kxgldsp", "-dspc"}, "_KXGLDSP= _DSPC= _BIG=" + version},
      {{"-cpu=kxgl"}, "_KXGL= _BIG=" + version},
      {{"-cpu=kxddsp"}, "_KXDDSP= _BIG=" + version},
      {{"-cpu=kxm"}, "_KXM= _BIG=" + version},
      {{"-cpu=kxmfpu", "-fpu=single"}, "_KXMFPU= _BIG= _FPS=" + version},
      {{"-cpu=kxg", "-fpu=double", "-round=nearest"}, "_KXG= _BIG= _FPD= _RON=" + version},
      {{"-cpu=kxe", "-double=float"}, "_KXE= _BIG= _FPS=" + version},
      {{"-cpu=kxb", "-pic=1"}, "_KXB= _PIC= _BIG=" + version},
      {{"-cpu=kxbdsp", "-dspc", "-fixed_const"}, "_KXBDSP= _DSPC= _BIG=" + version + " _FXD="},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args{"-define=U"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("a.c");
    std::string line;
    for (const std::string &a : args) line += a + " ";
    SCOPED_TRACE(line);
    std::vector<std::string> cmns;
    ASSERT_LE(Run(args, cmns), 5) << output_;
    COMINF *r = ReadCmn(cmns[0]);
    ASSERT_NE(r->macro, nullptr);
    EXPECT_EQ(Str_OrEmpty(r->macro->string), "U=1");
    std::string got;
    for (const CominfString *n = r->macro->next; n; n = n->next) got += (got.empty() ? "" : " ") + Str_OrEmpty(n->string);
    EXPECT_EQ(got, c.macros);
    Cominf_Free(r);
  }
}

// The echo file of a listed source holds every option and operand of the run
// as written, one a line.
TEST_F(Kxcprm, CommandLineEchoFile) {
  Write("s.sub", "-nologo\n-cpu=kxe");
  std::vector<std::string> cmns;
  ASSERT_EQ(Run({"-listfile", "-subcommand=@/s.sub", "a.c", "-show=source", "b.c"}, cmns), 1) << output_;
  ASSERT_EQ(cmns.size(), 2u);
  COMINF *a = ReadCmn(cmns[0]);
  ASSERT_NE(a->esf_file_name, nullptr);
  EXPECT_EQ(Slurp(a->esf_file_name),
            Here("-listfile\n-subcommand=@/s.sub\n-nologo\n-cpu=kxe\n@/a.c\n-show=source\n@/b.c\n"));
  Cominf_Free(a);
}

// Library description files: model number, PIC, byte order, floating point,
// section names, dspc, A variant and KXM family, one a line.
TEST_F(Kxcprm, LibraryDescriptionByModel) {
  const struct {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"-endian=little"}, "1\n0\n1\n0\n0\n0\n0\n\n0\n0\n0\n"},
      {{"-cpu=kxb", "-pic=1", "-endian=little"}, "2\n1\n2\n0\n0\n0\n0\n\n0\n0\n0\n"},
      {{"-cpu=kxbf", "-double=float"}, "3\n0\n1\n0\n0\n0\n1\n\n0\n0\n0\n"},
      {{"-cpu=kxdsp", "-dspc"}, "2\n0\n1\n0\n0\n0\n0\n\n1\n0\n0\n"},
      {{"-cpu=kxm"}, "7\n0\n1\n0\n0\n0\n0\n\n0\n0\n1\n"},
      {{"-cpu=kxmfpu", "-fpu=single", "-denormalize=on"}, "8\n0\n1\n0\n0\n1\n0\n\n0\n0\n1\n"},
      {{"-cpu=kxgl", "-section=const=K,bss=Z"}, "4\n0\n1\n0\n0\n0\n0\nC=K,B=Z\n0\n1\n0\n"},
      {{"-cpu=kxg", "-denormalize=on"}, "6\n0\n1\n1\n0\n0\n0\n\n0\n1\n0\n"},
  };
  int n = 0;
  for (const auto &c : cases) {
    std::string lib = dir_ + "/lib" + std::to_string(n++) + ".txt";
    std::vector<std::string> args = c.args;
    args.push_back("-libmk=" + lib);
    args.push_back("a.c");
    SCOPED_TRACE(lib);
    std::vector<std::string> cmns;
    ASSERT_LE(Run(args, cmns), 5) << output_;
    EXPECT_EQ(Slurp(lib), c.text);
  }
}

}  // namespace

namespace {
using namespace prmtest;

// Work files follow the source with bit 4 of the driver's debug word.
TEST_F(Kxcprm, WorkFilesBesideTheSource) {
  std::vector<std::string> cmns;
  ASSERT_EQ(Run({"-extra=cnt=4", "a.c"}, cmns), 1) << output_;
  COMINF *r = ReadCmn(cmns[0]);
  EXPECT_EQ(Str_OrEmpty(r->message_file_name), dir_ + "/a.msg");
  EXPECT_EQ(Str_OrEmpty(r->unit_file_name), dir_ + "/a.cif");
  Cominf_Free(r);
  cmns.clear();
  ASSERT_EQ(Run({"a.c"}, cmns), 1) << output_;
  r = ReadCmn(cmns[0]);
  EXPECT_EQ(Str_OrEmpty(r->message_file_name).rfind(dir_ + "/", 0), 0u);
  EXPECT_NE(Str_OrEmpty(r->message_file_name), dir_ + "/a.msg");
  Cominf_Free(r);
}

// File-level inlining searches the path list in order; the source itself is
// dropped with a warning, a file found nowhere is refused.
TEST_F(Kxcprm, FileInlineSearch) {
  std::system(("mkdir -p " + dir_ + "/d1 " + dir_ + "/d2").c_str());
  Write("d2/b.c", "int z;\n");
  std::vector<std::string> cmns;
  ASSERT_EQ(Run({"-file_inline=b.c", "-file_inline_path=@/d1,@/d2", "a.c"}, cmns), 1) << output_;
  COMINF *r = ReadCmn(cmns[0]);
  ASSERT_NE(r->file_inline, nullptr);
  EXPECT_EQ(Str_OrEmpty(r->file_inline->name), dir_ + "/d2/b.c");
  std::string unit = Str_OrEmpty(r->file_inline->second);
  EXPECT_EQ(unit.substr(unit.size() - 4), ".cif");
  Cominf_Free(r);
  cmns.clear();
  EXPECT_EQ(Run({"-file_inline=@/a.c", "a.c"}, cmns), 5);
  EXPECT_NE(output_.find("C1315 (W) File_inline \"" + dir_ + "/a.c\" ignored by same file as source file"),
            std::string::npos) << output_;
  r = ReadCmn(cmns[0]);
  EXPECT_EQ(r->file_inline, nullptr);
  Cominf_Free(r);
  cmns.clear();
  EXPECT_EQ(Run({"-file_inline=nothere.c", "a.c"}, cmns), 9);
}

}  // namespace
