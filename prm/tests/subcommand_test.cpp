// Subcommand files, the driver's -ws file and the C++ recompile files of
// kxcprm, run through the real program.
#include "cnt/drvlib.h"
#include "prm/tests/kxcprm_fixture.h"

namespace {
using namespace prmtest;

// -ws must be the one argument of the run: nothing counted before it, no
// argument after it, and not inside a subcommand file.
TEST_F(Kxcprm, WsStandsAlone) {
  Write("w.sub", "-speed @/a.c -cpu=kxe");
  Write("s.sub", "-ws=@/w.sub");
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"-ws=@/w.sub"}, 1},
      {{"-ws=@/w.sub", "-nologo"}, 9},
      {{"-ws=@/w.sub", "a.c"}, 9},
      {{"-nologo", "-ws=@/w.sub"}, 9},
      {{"a.c", "-ws=@/w.sub"}, 9},
      {{"-subcommand=@/s.sub"}, 9},
      {{"-ws=@/missing.sub"}, 9},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    std::vector<std::string> cmns;
    EXPECT_EQ(Run(c.args, cmns), c.status) << output_;
    if (c.status != 1) {
      EXPECT_NE(output_.find("C3305 (F) Invalid command parameter"), std::string::npos) << output_;
      continue;
    }
    ASSERT_EQ(cmns.size(), 1u);
    COMINF *r = ReadCmn(cmns[0]);
    EXPECT_EQ(r->speed, 1);
    EXPECT_EQ(r->cpu_type, 4);
    Cominf_Free(r);
  }
}

// The recompile file of each C++ source repeats the leading options, that
// source's own options and the source, also when a subcommand file names
// several sources; instantiation options given by the user are left out.
TEST_F(Kxcprm, RecompileFilesSplitSubcommandTextPerSource) {
  Write("a.cpp", "int a;\n");
  Write("b.cpp", "int b;\n");
  Write("s.sub", "-nologo @/a.cpp -we=-T -speed\n@/b.cpp -optimize=0");
  std::vector<std::string> cmns;
  ASSERT_EQ(Run({"-cpu=kxe", "-subcommand=@/s.sub"}, cmns, true), 1) << output_;
  ASSERT_EQ(cmns.size(), 2u);
  const char *names[] = {"a", "b"};
  const char *own[] = {"-speed\n", "-optimize=0\n"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    COMINF *r = ReadCmn(cmns[i]);
    std::string ti = std::string("tpldir/") + names[i] + ".ti", ii = std::string("tpldir/") + names[i] + ".ii";
    std::vector<std::string> front{"-T", "--template_info_file", ti, "--ii_file", ii};
    if (i == 0) front.push_back("-T");
    EXPECT_EQ(Strings(r->cpp->cpp_front_end_options), front);
    ASSERT_NE(r->cpp->pi_file, nullptr);
    EXPECT_EQ(Slurp(r->cpp->pi_file), "#_USE_RECOMPILE\n-We=--template_info_file=" + ti + "\n-We=--ii_file=" + ii +
                                          "\n-We=--no_auto_instantiation\n-cpu=kxe\n-nologo\n" + own[i] + dir_ + "/" +
                                          names[i] + ".cpp\n");
    Cominf_Free(r);
  }
}

// A source without automatic instantiation gets no recompile file, and a C
// source ends the arguments of the C++ source before it.
TEST_F(Kxcprm, RecompileFilesSkipSourcesWithoutInstantiation) {
  Write("a.cpp", "int a;\n");
  Write("b.cpp", "int b;\n");
  Write("c.c", "int c;\n");
  std::vector<std::string> cmns;
  ASSERT_EQ(Run({"-nologo", "@/a.cpp", "-template=none", "@/b.cpp", "-speed", "@/c.c", "-optimize=0"}, cmns), 1)
      << output_;
  ASSERT_EQ(cmns.size(), 3u);
  COMINF *a = ReadCmn(cmns[0]);
  EXPECT_EQ(Strings(a->cpp->cpp_front_end_options), (std::vector<std::string>{"-tnone", "--no_auto_instantiation"}));
  EXPECT_EQ(a->cpp->flag, 0);
  EXPECT_FALSE(a->cpp->pi_file && File_Exists(a->cpp->pi_file));
  Cominf_Free(a);
  COMINF *b = ReadCmn(cmns[1]);
  EXPECT_EQ(Slurp(b->cpp->pi_file), "#_USE_RECOMPILE\n-We=--template_info_file=tpldir/b.ti\n-We=--ii_file=tpldir/b.ii\n"
                                    "-We=--no_auto_instantiation\n-nologo\n-speed\n" + dir_ + "/b.cpp\n");
  Cominf_Free(b);
  // -we=--no_auto_instantiation only clears the flag: no recompile file.
  cmns.clear();
  ASSERT_EQ(Run({"-we=--no_auto_instantiation", "@/a.cpp"}, cmns), 1) << output_;
  a = ReadCmn(cmns[0]);
  EXPECT_EQ(a->cpp->flag, 0);
  EXPECT_EQ(Strings(a->cpp->cpp_front_end_options),
            (std::vector<std::string>{"-T", "--template_info_file", "tpldir/a.ti", "--ii_file", "tpldir/a.ii"}));
  EXPECT_FALSE(a->cpp->pi_file && File_Exists(a->cpp->pi_file));
  Cominf_Free(a);
  // Assembly output in the automatic mode instantiates locally.
  cmns.clear();
  ASSERT_EQ(Run({"-code=asmcode", "@/a.cpp"}, cmns), 1) << output_;
  COMINF *r = ReadCmn(cmns[0]);
  EXPECT_EQ(Strings(r->cpp->cpp_front_end_options), (std::vector<std::string>{"-tlocal", "--no_auto_instantiation"}));
  Cominf_Free(r);
}

}  // namespace
