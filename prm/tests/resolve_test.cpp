// Table-driven tests of kxcprm: each case runs the real option processor on a
// command line (through an argument-vector file, as the driver does) and
// checks fields of the .cmn record it writes, or its exit status.  This covers
// the abbreviation rules, "no" forms and the resolution rules together.
#include "prm/tests/kxcprm_fixture.h"

namespace {
using namespace prmtest;

// A row gives the user's arguments, the exit status and the record fields to compare. The statuses
// here are 1 for a run without diagnostics, 5 after a warning, 7 after an error, 9 after a fatal
// one, and others for special ends such as -help. An empty field list checks the status alone. The
// word "a.c" must stand as an argument of its own, because Run swaps only that exact text, or
// "b.c", for a path in the scratch folder.
const Case kCases[] = {
    // Defaults after resolution.
    {{"a.c"}, 1, {{"optimize", 1}, {"cpu_type", 0}, {"list_file_info", 0}, {"object_code", 1}, {"speed", 0},
                  {"inline_", 2}, {"inline_node_number", 0}, {"loop", 0}, {"shift_runtime", 1}, {"division", 4},
                  {"const_load", 0}, {"abs_p", 4}, {"stuff", 0}, {"bss_order", 0}, {"max_unroll", 1},
                  {"unaligned", 1}, {"regsave", 1}, {"logo", 1}}},
    // Abbreviations: -l is listfile, -lo is loop, -listxyz is listfile.
    {{"-l", "a.c"}, 1, {{"list_file", 1}, {"list_file_info", 6}}},
    {{"-listxyz", "a.c"}, 1, {{"list_file", 1}}},
    {{"-speed", "-lo", "a.c"}, 1, {{"loop", 1}, {"speed", 1}}},
    {{"-speed", "-noloop", "a.c"}, 1, {{"loop", 0}}},
    // Keywords in either case, trailing letters and digits accepted.
    {{"-cpu=K160", "a.c"}, 1, {{"cpu_type", 1}}},
    {{"-cpu=kxbq", "a.c"}, 1, {{"cpu_type", 1}}},
    {{"-pack=4x", "a.c"}, 1, {{"pack", 4}}},
    {{"-shift=r", "a.c"}, 1, {{"shift_runtime", 2}}},
    // Model normalization.
    {{"-cpu=kxe", "a.c"}, 1, {{"cpu_type", 4}, {"fpu_type", 7}}},
    {{"-cpu=kxe", "-denormalize=on", "-round=nearest", "-fpu=double", "a.c"}, 1,
     {{"cpu_type", 4}, {"fpu_type", 4}, {"fpu", 2}}},
    {{"-cpu=kxbf", "a.c"}, 1, {{"cpu_type", 1}, {"fpu_type", 7}, {"fpu", 0}}},
    {{"-cpu=kxgldsp", "a.c"}, 1, {{"cpu_type", 2}, {"advance_mode", 1}, {"dsp_option", 1}}},
    {{"-cpu=kxmfpu", "-double=float", "a.c"}, 5, {{"cpu_type", 1}, {"advance_mode", 2}, {"double_float", 0}, {"fpu", 1}}},
    {{"-cpu=kxdf", "a.c"}, 5, {{"cpu_type", 2}, {"warning", 1}}},
    {{"-cpu=kxa", "-pic=1", "a.c"}, 1, {{"pic", 0}}},
    // Size, speed and the run-time routine choices.
    {{"-size", "a.c"}, 1, {{"speed", 0}, {"code_size", 1}, {"shift_runtime", 2}, {"block_copy_runtime", 2},
                           {"division", 5}, {"regsave", 2}, {"unaligned", 2}}},
    {{"-speed", "-size", "a.c"}, 5, {{"code_size", 1}}},
    {{"-speed", "a.c"}, 1, {{"inline_", 1}, {"inline_node_number", 20}, {"loop", 1}, {"const_load", 1}, {"max_unroll", 2}}},
    {{"-optimize=debug_only", "a.c"}, 1, {{"optimize", 0}, {"debug_only", 1}, {"opt_range", 2}, {"const_load", 3}}},
    {{"-optimize=0", "a.c"}, 1, {{"optimize", 0}, {"schedule", 0}, {"global_alloc", 0}}},
    {{"-inline=100", "-speed", "a.c"}, 1, {{"inline_node_number", 100}}},
    {{"-max_unroll=8", "-noloop", "a.c"}, 5, {{"max_unroll", 1}}},
    {{"-softpipe", "-cpu=kxe", "a.c"}, 1, {{"softpipe", 1}}},
    {{"-softpipe", "-cpu=kxb", "a.c"}, 5, {{"softpipe", 0}}},
    // Listing contents.
    {{"-show=statistics", "-l", "a.c"}, 1, {{"list_file_info", 6}}},
    {{"-show=nosource,noobject,nostatistics", "-l", "a.c"}, 1, {{"list_file_info", 0}}},
    {{"-show=source,expansion", "-l", "a.c"}, 1, {{"list_file_info", 22}}},
    {{"-show=width=0,length=40", "a.c"}, 1, {{"list_file_width", 0}, {"list_file_length", 40}}},
    {{"-code=asmcode", "-debug", "-l", "a.c"}, 1, {{"debug", 0}, {"debug_line", 1}, {"list_file_info", 4}}},
    // Exclusive alternatives share a given flag.
    {{"-check_patch", "-apply_patch", "a.c"}, 5, {{"patch_mode", 2}, {"patch_pass_value", 1}}},
    {{"-abs16=program", "-abs20=program", "a.c"}, 5, {{"abs_p", 4}}},
    {{"-abs32=all", "a.c"}, 1, {{"abs_r", 4}, {"abs_c", 4}}},
    {{"-abs20=const", "-cpu=kxm", "a.c"}, 1, {{"abs_c", 2}, {"abs_p", 4}}},
    {{"-stuff", "a.c"}, 1, {{"stuff", 7}, {"bss_order", 1}}},
    {{"-stuff=data", "a.c"}, 1, {{"stuff", 2}}},
    {{"-aggressive=1F", "a.c"}, 1, {{"aggressive", 31}}},
    {{"-extra=reg=3", "a.c"}, 1, {{"extra_register", 3}}},
    {{"-dspc", "-cpu=kxbdsp", "a.c"}, 1, {{"dsp_option", 3}}},
    {{"-align16", "a.c"}, 1, {{"align_mode", 1}}},
    {{"-message", "a.c"}, 1, {{"information", 1}}},
    {{"-nomessage=10-20", "a.c"}, 1, {{"information", 1}}},
    {{"-include=d1,d2", "-preinclude=p.h,q.h", "a.c"}, 1, {{"information", 0}}},
    {{"-optimize=debug_only", "a.c", "-optimize=1"}, 1, {{"optimize", 1}, {"debug_only", 0}}},
    {{"-sjis", "-euc", "a.c"}, 5, {{"language", 0}}},
    {{"-latin1", "a.c"}, 1, {{"language", 2}, {"out_code", 2}}},
    {{"-gbr=user", "-logic_gbr", "a.c"}, 1, {{"logic_gbr", 1}}},
    {{"-logic_gbr", "a.c"}, 5, {{"logic_gbr", 0}}},
    // Options that the model or other options make ineffective.
    {{"-tbr", "-cpu=kxm", "a.c"}, 1, {{"tbr", 1}, {"section_name_num", 4}}},
    {{"-tbr", "-pic=1", "-cpu=kxm", "a.c"}, 5, {{"tbr", 0}, {"section_name_num", 3}}},
    {{"-tbr", "a.c"}, 5, {{"tbr", 0}}},
    {{"-repeat", "a.c"}, 5, {{"repeat", 0}}},
    {{"-repeat", "-cpu=kxbdsp", "a.c"}, 1, {{"repeat", 1}}},
    {{"-fdiv", "-cpu=kxe", "a.c"}, 1, {{"fdiv", 1}}},
    {{"-fdiv", "a.c"}, 5, {{"fdiv", 0}}},
    {{"-ifunc", "-fdiv", "-cpu=kxe", "a.c"}, 5, {{"fdiv", 0}, {"ifunc", 1}}},
    {{"-ifunc", "a.c"}, 1, {{"ifunc", 0}}},
    {{"-stuff_gbr", "a.c"}, 5, {{"stuff_gbr", 0}}},
    {{"-stuff_gbr", "-gbr=user", "a.c"}, 1, {{"stuff_gbr", 1}}},
    {{"-stuff", "-bss_order=declaration", "a.c"}, 5, {{"bss_order", 1}}},
    {{"-stuff=const", "-bss_order=declaration", "a.c"}, 1, {{"bss_order", 0}, {"stuff", 1}}},
    {{"-output_message", "a.c"}, 5, {{"output_message", 0}}},
    {{"-output_message", "-check_patch", "a.c"}, 1, {{"output_message", 1}}},
    {{"-avoid_bug_number=a=1", "a.c"}, 5, {}},
    {{"-report_misra", "a.c"}, 5, {{"misra", 0}}},
    {{"-nouse_div_inst", "a.c"}, 1, {{"nouse_div_inst", 0}}},
    {{"-nouse_div_inst", "-cpu=kxm", "a.c"}, 1, {{"nouse_div_inst", 1}}},
    {{"-alias=ansi", "-float_order", "a.c"}, 1, {{"alias", 1}, {"float_order", 1}}},
    {{"-alias=ansi", "-float_order", "-optimize=0", "a.c"}, 1, {{"alias", 0}, {"float_order", 0}}},
    {{"-fixed_max", "-cpu=kxbdsp", "a.c"}, 9, {}},
    {{"-align4=loop", "-align16", "a.c"}, 9, {}},
    {{"-inline", "a.c"}, 1, {{"inline_", 1}, {"inline_node_number", 20}}},
    // The browser row is reached only through a quoted word.
    {{"-\" browser\"", "a.c"}, 5, {{"debug", 1}}},
    {{"-browser", "a.c"}, 9, {}},
    {{"-section=program=P$1", "a.c"}, 1, {}},
    // The division mode word after cpu is optional.
    {{"-division=cpu", "a.c"}, 1, {{"division", 4}}},
    {{"-division=cpu", "-size", "a.c"}, 1, {{"division", 5}}},
    {{"-division=cpu=runtime", "a.c"}, 1, {{"division", 5}}},
    {{"-division=cpu=inl", "-size", "a.c"}, 1, {{"division", 4}}},
    {{"-division=peripheral", "a.c"}, 1, {{"division", 1}}},
    {{"-division=cpu=fast", "a.c"}, 9, {}},
    // Message levels: numbers are checked against the catalogue index.
    {{"-change_message=w=1005", "a.c"}, 1, {{"change_message", 1}}},
    {{"-change_message=warning=1000-1010,e", "a.c"}, 1, {{"change_message", 1}}},
    {{"-change_message=i=5001-6064", "a.c"}, 1, {{"change_message", 1}}},
    {{"-change_message=e=1005-1010,w=1007", "a.c"}, 5, {{"change_message", 1}}},
    {{"-change_message=w=1006", "a.c"}, 7, {}},
    {{"-change_message=w=0-60", "a.c"}, 7, {}},  // starts below the catalogue
    {{"-change_message=w=2000", "a.c"}, 7, {}},
    {{"-change_message=w=5000-5010", "a.c"}, 7, {}},
    {{"-change_message=x=1005", "a.c"}, 9, {}},
    {{"-change_message=warnings=1005", "a.c"}, 1, {{"change_message", 1}}},
    {{"-change_message=wx=1005", "a.c"}, 9, {}},
    {{"-change_message=w,q", "a.c"}, 9, {}},
    // Errors end the run with the fatal level (status 9) or the error level (7).
    {{"-optimize=2", "a.c"}, 9, {}},
    {{"-inline=65536", "a.c"}, 9, {}},
    {{"-max_unroll=0", "a.c"}, 9, {}},
    {{"-show=width=133", "a.c"}, 9, {}},
    {{"-cpu=K1", "a.c"}, 9, {}},
    {{"-save_cont_reg=2", "a.c"}, 9, {}},
    {{"-dspc", "-cpu=kxb", "a.c"}, 9, {}},
    {{"-align16", "a.c", "-align32"}, 9, {}},
    {{"-nomessage=10,", "a.c"}, 9, {}},
    {{"-section=program=$G0", "a.c"}, 9, {}},
    {{"-exception", "a.c"}, 9, {}},
    {{"-bogus", "a.c"}, 9, {}},
    {{"-debug"}, 9, {}},
    {{"missing.c"}, 9, {}},
    {{"-speed", "-ws=x", "a.c"}, 9, {}},
    {{"-extra=reg=9", "a.c"}, 9, {}},
    {{"-help", "a.c"}, 65, {}},
    {{"-extra=cnt=10000", "a.c"}, 33, {}},
};

// The whole table runs inside one test, so SetUp prepares the scratch folder once and all rows
// share it. Rows must therefore not depend on files left by earlier ones.
TEST_F(Kxcprm, OptionTableAndResolution) {
  for (const Case &c : kCases) {
    // The joined command line identifies the row in a failure report; the trace ends with the loop
    // iteration, so it never labels a later row.
    std::string line;
    for (const std::string &a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    // Run appends to this vector and does not clear it, so each row needs a fresh one for cmns[0]
    // to be its own record.
    std::vector<std::string> cmns;
    int status = Run(c.args, cmns);
    // A wrong status is recorded without leaving the loop, so one bad row does not hide the
    // results of those after it.
    EXPECT_EQ(status, c.status) << output_;
    // The test is on the status actually returned, not the expected one: if a row that expects 1
    // ends with 9, its record is not opened at all.
    if (c.fields.empty() || status >= 7) continue;
    // Guards the index below; unlike the status check, a failure here ends the whole table.
    ASSERT_FALSE(cmns.empty());
    COMINF *r = Cominf_Read(CMN_PHASE_DRIVER, cmns[0].c_str());
    for (const Field &f : c.fields) {
      // A trailing underscore is removed before the lookup, so "inline_" finds the field "inline",
      // which as a C++ keyword cannot itself be a member name. The temporary string lives until
      // the end of this full expression, so its c_str() stays valid during the call. Field names
      // in the table must not be empty, since the last character is read by index.
      const CominfField *row = Cominf_FindField(f.name[std::strlen(f.name) - 1] == '_'
                                                    ? std::string(f.name, std::strlen(f.name) - 1).c_str()
                                                    : f.name);
      // A misspelled field name in the table stops the test here, before the null row would be
      // dereferenced below.
      ASSERT_NE(row, nullptr) << f.name;
      // The field is read through its table row and not as a struct member, which lets one loop
      // check fields of different kinds against the int64_t of the table.
      EXPECT_EQ(Cominf_FieldValue(r, *row), f.value) << f.name;
    }
    Cominf_Free(r);
    // Deleting the records row by row keeps the shared scratch folder from filling up; rows
    // skipped above leave theirs to TearDown.
    for (const std::string &cmn : cmns) std::remove(cmn.c_str());
  }
}

// Options ahead of the first source are common to all sources, while those after a source belong
// to that source alone. Here -speed gives both records speed 1, but -cpu=kxe follows a.c, so a
// gets cpu_type 4 and b keeps the default 0.
TEST_F(Kxcprm, OptionsBeforeTheFirstOperandReachEverySource) {
  std::vector<std::string> cmns;
  ASSERT_EQ(Run({"-speed", "a.c", "-cpu=kxe", "b.c"}, cmns), 1);
  ASSERT_EQ(cmns.size(), 2u);
  COMINF *a = Cominf_Read(CMN_PHASE_DRIVER, cmns[0].c_str());
  EXPECT_EQ(a->speed, 1);
  EXPECT_EQ(a->cpu_type, 4);
  Cominf_Free(a);
  COMINF *b = Cominf_Read(CMN_PHASE_DRIVER, cmns[1].c_str());
  EXPECT_EQ(b->speed, 1);
  EXPECT_EQ(b->cpu_type, 0);
  Cominf_Free(b);
}

// A later -define replaces the earlier one, so X=1 is missing from the result. The second option
// splits at the comma into Y=a-b/c and Z, and a name without a value gets 1. The user's macros
// come first, then the model, byte order and floating-point macros, then the version group.
TEST_F(Kxcprm, PredefinedMacrosAndDefines) {
  std::vector<std::string> cmns;
  ASSERT_EQ(Run({"-define=X=1", "-define=Y=a-b/c,Z", "-cpu=kxe", "-fpu=double", "-denormalize=on", "-round=nearest", "a.c"}, cmns), 5);
  COMINF *r = Cominf_Read(CMN_PHASE_DRIVER, cmns[0].c_str());
  std::vector<std::string> m;
  // The texts are copied into std::string, so the vector comparison checks order, count and
  // content in one step.
  for (CominfString *n = r->macro; n; n = n->next) m.push_back(n->string);
  std::vector<std::string> expected{"Y=a-b/c", "Z=1", "_KXE=", "_BIG=", "_FPD=", "_DON=", "_RON=",
                                    "__MORDASK_VERSION__=0x0904", "__MORDASK__=", "_KX=", "__VELTRAN__=",
                                    "__VELTRAN_VERSION__=0x0904"};
  EXPECT_EQ(m, expected);
  Cominf_Free(r);
}

// The variable is set in the test process and reaches kxcprm because the shell that Run starts
// inherits the environment. SetUp has cleared KXCPU, so only the values set here count.
TEST_F(Kxcprm, ModelFromTheEnvironment) {
  std::vector<std::string> cmns;
  setenv("KXCPU", "KXE", 1);
  EXPECT_EQ(Run({"a.c"}, cmns), 1);
  COMINF *r = Cominf_Read(CMN_PHASE_DRIVER, cmns[0].c_str());
  EXPECT_EQ(r->cpu_type, 4);
  Cominf_Free(r);
  // Without this, cmns[0] would still name the record of the previous run, as Run only appends.
  cmns.clear();
  EXPECT_EQ(Run({"-cpu=kxb", "a.c"}, cmns), 5);  // the option wins, with warning 1300
  r = Cominf_Read(CMN_PHASE_DRIVER, cmns[0].c_str());
  EXPECT_EQ(r->cpu_type, 1);
  Cominf_Free(r);
  // A model name that is not known is fatal when it comes from the environment, just as -cpu=K1 is
  // on the command line.
  setenv("KXCPU", "KXNM", 1);
  cmns.clear();
  EXPECT_EQ(Run({"a.c"}, cmns), 9);
  // The environment belongs to the process and outlives the fixture. The checks above are all
  // EXPECT, so a failure among them still reaches this line.
  unsetenv("KXCPU");
}

// The last argument of Run puts the C++ marker into the argument vector, which sets compiler to 1.
// Asking for -lang=c in that mode is fatal.
TEST_F(Kxcprm, CxxModeAndLanguage) {
  std::vector<std::string> cmns;
  ASSERT_EQ(Run({"a.c"}, cmns, true), 1);
  COMINF *r = Cominf_Read(CMN_PHASE_DRIVER, cmns[0].c_str());
  EXPECT_EQ(r->compiler, 1);
  Cominf_Free(r);
  cmns.clear();
  EXPECT_EQ(Run({"-lang=c", "a.c"}, cmns, true), 9);
}

// The first run creates the description file and the second finds one already there. A run with
// -libmk still writes a .cmn record, which is checked as well.
TEST_F(Kxcprm, LibraryDescriptionFile) {
  std::vector<std::string> cmns;
  std::string lib = dir_ + "/lib.txt";
  ASSERT_EQ(Run({"-define=X=1", "-cpu=kxe", "-fpu=double", "-round=nearest", "-endian=little",
                 "-section=program=PX", "-libmk=" + lib, "a.c"}, cmns), 1);
  std::ifstream in(lib);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One value a line: model 6 for kxe, PIC 0, byte order 2 for little. The next four are 0 as
  // -denormalize=on is absent, 1 for -round=nearest, 2 for -fpu=double and 0 without
  // -double=float. Then come the section names and three zeros for dspc, A variant and KXM family.
  EXPECT_EQ(text, "6\n0\n2\n0\n1\n2\n0\nP=PX\n0\n0\n0\n");
  COMINF *r = Cominf_Read(CMN_PHASE_DRIVER, cmns[0].c_str());
  EXPECT_EQ(std::string(r->macro->string), "_KXE=");  // user macros dropped
  // No -nologo was given, and the defaults row of the table expects logo 1 for a plain run.
  EXPECT_EQ(r->logo, 0);
  Cominf_Free(r);
  // An existing description file is left as it is.
  std::ofstream(lib) << "keep\n";
  cmns.clear();
  // Status 1 shows that finding the file already present is not even worth a warning.
  ASSERT_EQ(Run({"-libmk=" + lib, "a.c"}, cmns), 1);
  std::ifstream again(lib);
  std::string kept((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "keep\n");
}

// The newlines at both ends of the searched text make it match a complete line, with line number 0
// after the source name. Run captures standard output and discards standard error, so the message
// has to appear on the former.
TEST_F(Kxcprm, MessageLineFormat) {
  std::vector<std::string> cmns;
  ASSERT_EQ(Run({"a.c", "-optimize=2"}, cmns), 9);
  EXPECT_NE(output_.find("\n" + dir_ + "/a.c(0) : C3305 (F) Invalid command parameter \"2\"\n"), std::string::npos)
      << output_;
}

}  // namespace

namespace {
using namespace prmtest;

// Without KXC_LIB or KXC_TMP the run ends with 3321 and the fatal status.
TEST_F(Kxcprm, MissingEnvironment) {
  for (const char *name : {"KXC_TMP", "KXC_LIB"}) {
    SCOPED_TRACE(name);
    // The value is copied because the pointer from getenv need not stay valid after unsetenv.
    // SetUp has set both variables, so it is not null.
    std::string saved = std::getenv(name);
    unsetenv(name);
    std::vector<std::string> cmns;
    // EXPECT is needed here: an early return would skip the restoring call below and leave the
    // variable unset.
    EXPECT_EQ(Run({"-nologo", "a.c"}, cmns), 9);
    EXPECT_NE(output_.find("C3321 (F) Illegal environment variable"), std::string::npos) << output_;
    setenv(name, saved.c_str(), 1);
  }
}

}  // namespace

namespace {
using namespace prmtest;

// Texts passed through to other programs keep their own syntax.
TEST_F(Kxcprm, PassThroughTexts) {
  std::vector<std::string> cmns;
  // Repeating an option has different effects: -wm and -misra2004 accumulate, the ignored files
  // are joined with commas, and a second -avoid_bug_number replaces the first.
  ASSERT_EQ(Run({"-wm=a=b", "-wm=c=", "-wb=-Px,y", "-wx=z", "-misra2004=apply=1.1", "-misra2004=list",
                 "-ignore_files_misra=x.c,y.c", "-ignore_files_misra=z.c", "-apply_patch", "-avoid_bug_number=a=1",
                 "-avoid_bug_number=b=2", "-zemgen=mem0=M0,target=T", "-section=program=PP", "a.c",
                 "-section=data=DD"},
                cmns), 5) << output_;
  COMINF *r = ReadCmn(cmns[0]);
  // An equals sign separates two texts, so a=b gives "a" and "b", but with nothing after it the
  // sign stays, as in "c=". The comma in -Px,y below does not split.
  EXPECT_EQ(Strings(r->rule_checker_options), (std::vector<std::string>{"a", "b", "c="}));
  EXPECT_EQ(Strings(r->back_end_options), (std::vector<std::string>{"-Px,y"}));
  EXPECT_EQ(Strings(r->prepass_options), (std::vector<std::string>{"z"}));
  // Each equals sign of the option becomes a space, and the repeated options are joined in order
  // into one string.
  EXPECT_STREQ(r->misra_option, "-misra2004 apply 1.1 -misra2004 list");
  EXPECT_STREQ(r->ignore_files_misra, "x.c,y.c,z.c");
  ASSERT_NE(r->avoid_bug_number, nullptr);
  EXPECT_STREQ(r->avoid_bug_number->name, "b");
  EXPECT_EQ(r->avoid_bug_number->number, 2);
  EXPECT_EQ(r->avoid_bug_number->next, nullptr);
  EXPECT_STREQ(r->prepass_mem0, "M0");
  EXPECT_STREQ(r->prepass_target, "T");
  EXPECT_EQ(r->prepass, 1);
  // A second -section starts again from the default names.
  EXPECT_STREQ(r->p_section_name, "P");
  EXPECT_STREQ(r->d_section_name, "DD");
  Cominf_Free(r);
}

}  // namespace

namespace {
using namespace prmtest;

// The lists that options build: include directories before the KXC_INC and
// system entries (a later -include replaces only the earlier option's),
// message ranges, message levels and pre-include files.
TEST_F(Kxcprm, OptionLists) {
  // The semicolon separates directories. The entry "e1" gains a closing slash and "e2/" keeps its
  // single one, so both appear below in the same form.
  setenv("KXC_INC", "e1;e2/", 1);
  std::vector<std::string> cmns;
  ASSERT_EQ(Run({"-include=d1,d2", "-nomessage=1010-1000,20", "-nomessage=5", "-change_message=w=1005,e",
                 "-preinclude=p.h,qq.h", "a.c", "-include=d3", "b.c"},
                cmns), 1) << output_;
  // SetUp does not reset KXC_INC, so a value left here would add directories to the records of
  // later tests.
  unsetenv("KXC_INC");
  ASSERT_EQ(cmns.size(), 2u);
  std::vector<std::string> dirs[2];
  for (int i = 0; i < 2; ++i) {
    COMINF *r = ReadCmn(cmns[i]);
    for (const CominfIncludeDir *d = r->include_dir; d; d = d->next) dirs[i].push_back(d->string);
    if (i == 0) {
      std::vector<std::pair<int, int>> ranges;
      for (const CominfRange *n = r->nomessage; n; n = n->next) ranges.emplace_back(n->min, n->max);
      // A reversed range is put in order, so 1010-1000 becomes 1000 to 1010; a single number is a
      // range of itself, and the second -nomessage adds to the list.
      EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{1000, 1010}, {20, 20}, {5, 5}}));
      EXPECT_EQ(r->information, 1);
      std::vector<std::vector<int>> levels;
      for (const CominfChangeMessage *n = r->change_message_list; n; n = n->next)
        levels.push_back({n->from, n->to, n->level, n->all_level});
      // The entry w=1005 gives the range 1005 to 1005 with level 2. The bare "e" has no numbers,
      // so its range and level stay 0 and its level 3 goes into all_level.
      EXPECT_EQ(levels, (std::vector<std::vector<int>>{{1005, 1005, 2, 0}, {0, 0, 0, 3}}));
      std::vector<std::string> pre;
      for (const CominfPreInclude *n = r->pre_include_file_name; n; n = n->next)
        pre.push_back(std::string(n->string) + ":" + std::to_string(n->length));
      EXPECT_EQ(pre, (std::vector<std::string>{"p.h:3", "qq.h:4"}));
    }
    Cominf_Free(r);
  }
  // The -include after a.c is a.c's own; b.c has the leading ones.
  EXPECT_EQ(dirs[0], (std::vector<std::string>{"d3/", "e1/", "e2/", bin_ + "/"}));
  // The last entry is the KXC_LIB directory set by the fixture, which follows both the option's
  // and the KXC_INC directories.
  EXPECT_EQ(dirs[1], (std::vector<std::string>{"d1/", "d2/", "e1/", "e2/", bin_ + "/"}));
}

}  // namespace
