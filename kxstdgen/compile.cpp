// Member compilation: one start of the compiler driver per library member,
// with the user's compiler options, the generator's own options and the
// options of the member's group, and the group rules that decide from the
// library information which members are compiled.
//
// Each group is a walk over its member table (members.cpp) with a rule set:
// which archive to unpack first, which options follow "-nologo", which
// members are compiled and which sources stay for a later group.
#include <csignal>
#include <cstring>

#include "kxstdgen.h"
#include "members.h"
#include "platform/dir.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace {

bool starts(const std::string &text, const char *prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The first character of a line of the library information file.
char info(int line) { return Lg.lib_info[line].empty() ? '\0' : Lg.lib_info[line][0]; }
bool model_6_or_8() { return info(0) == '6' || info(0) == '8'; }

// Sources that the DSP X and Y memory variants are built from; with that
// extension on, the groups that hold them leave them in the work directory.
const char *const shared_sources[] = {"free.c", "_freeptr.c", "malloc.c", "_sbrk_si.c", "realloc.c",
                                      "calloc.c", "memcpy.c", "memmove.c", "memset.c"};

// Runtime option texts; the leading blank separated them on the command line
// of the original host and is not part of the argument.
const char *const runtime_no_exceptions = " -We=--building_runtime,-DEXCEPTION_HANDLING=0";
const char *const runtime_exceptions = " -We=--building_runtime,--exceptions";

// Which groups the member tables serve, and the state of one runtime member.
enum GroupId { G_CTYPE, G_MATH, G_MATHF, G_STDIO, G_STDLIB, G_STRING, G_IOS, G_NEW, G_COMPLEX,
               G_CPPSTRING, G_RUNTIME, G_BASE };

struct RuntimeFlags {
  bool ec = false, rtti = false, ex = false;
  std::string rtti_entry;
};

// The mathematics members on the models whose unit rounds as FPSCR says
// (kxe, kxg, kxmfpu) are compiled with their constants rounded to nearest,
// whatever the user's -round: their exact splits and the parts of pi/2 are
// written as the shortest decimals of the doubles they must be, which a
// conversion toward zero would turn into the doubles below.
bool rounds_to_nearest(GroupId g) { return (g == G_MATH || g == G_MATHF) && model_6_or_8(); }

// The passed options: the user's arguments without the generator's own and
// without those the generator handles itself, in command-line order.
void passed_options(GroupId g, char kind, std::vector<std::string> &cmd, RuntimeFlags *rt) {
  for (size_t i = 0; i < Lg.lower_args.size() && i < Lg.case_args.size(); ++i) {
    const std::string &a = Lg.lower_args[i];
    if (!starts(a, "-") || starts(a, "-outp") || starts(a, "-h") || starts(a, "-ree") ||
        starts(a, "-nofl") || starts(a, "-tbr"))
      continue;
    if (starts(a, "-ec") || starts(a, "-rtti") || starts(a, "-ex")) {
      if (rt != nullptr) {
        if (starts(a, "-ec"))
          rt->ec = true;
        else if (starts(a, "-rtti")) {
          rt->rtti = true;
          rt->rtti_entry = a;
        } else
          rt->ex = true;
      }
      continue;
    }
    if (starts(a, "-ds") && (g == G_RUNTIME || g == G_IOS || g == G_NEW || g == G_COMPLEX ||
                             (g == G_CPPSTRING && kind != 'x')))
      continue;
    if (starts(a, "-fp") && (g == G_STDIO || g == G_BASE) && kind == 's' && model_6_or_8() &&
        info(5) == '1')
      continue;
    if (starts(a, "-round") && rounds_to_nearest(g))
      continue;
    cmd.push_back(Lg.case_args[i]);
  }
}

void add_define(std::vector<std::string> &cmd) {
  if (!Lg.define_option.empty())
    cmd.push_back(Lg.define_option);
}

// Whether the group's rule admits the member.
bool admitted(GroupId g, const LibMember &m, const RuntimeFlags &rt) {
  char k = m.kind[0];
  std::string src = m.source;
  switch (g) {
    case G_MATH:
      if (k == 'd')
        return !(info(6) == '1' || info(5) == '1');
      if (k == '4')
        return model_6_or_8() && info(5) != '1';
      if (k == 'c') {
        if (info(0) == '3' || info(0) == '5')
          return info(6) == '1';
        return model_6_or_8();
      }
      return true;
    case G_MATHF:
      if (k == 'c')
        return !(info(0) == '1' || info(0) == '2' || info(0) == '4' || info(0) == '7');
      return true;
    case G_STDIO:
      if (src == "_xtostr.c")
        return info(5) == '1';
      if (src == "frexp.c")
        return model_6_or_8();
      if (src == "_i_modfd.c")
        return !(info(6) == '1' || info(5) == '1');
      if (k == 'e')
        return info(2) == '2';
      if (k == 'x')
        return info(8) == '1';
      return true;
    case G_STDLIB:
      if (k == 'e')
        return info(2) == '2';
      if (k == 'x')
        return info(8) == '1';
      return true;
    case G_STRING:
    case G_CPPSTRING:
    case G_BASE:
      return k != 'x' || info(8) == '1';
    case G_IOS:
      return k != 'c' || info(6) == '1' || model_6_or_8();
    case G_RUNTIME:
      return k != 'e' || (rt.ex && !rt.ec);
    default:
      return true;
  }
}

// The group's options after "-nologo".
void group_options(GroupId g, const LibMember &m, std::vector<std::string> &cmd, RuntimeFlags &rt) {
  char k = m.kind[0];
  switch (g) {
    case G_IOS:
      add_define(cmd);
      if (k != 'c' && k != 's')
        cmd.push_back("-ecpp");
      break;
    case G_NEW:
      cmd.push_back("-ecpp");
      add_define(cmd);
      break;
    case G_COMPLEX:
      add_define(cmd);
      if (k != 's')
        cmd.push_back("-ecpp");
      break;
    case G_CPPSTRING:
      if (k != 's' && k != 'x') {
        add_define(cmd);
        cmd.push_back("-ecpp");
      }
      break;
    case G_RUNTIME:
      if (k == 'c')
        break;
      if (k == 'p') {
        cmd.push_back("-ecpp");
        break;
      }
      if (rt.ec) {
        cmd.push_back(runtime_no_exceptions);
      } else if (rt.ex) {
        cmd.push_back(runtime_exceptions);
        if (starts(m.source, "eh_util"))
          cmd.push_back("-rtti=on");
        else if (rt.rtti)
          cmd.push_back(rt.rtti_entry);
      } else {
        cmd.push_back(runtime_no_exceptions);
        if (rt.rtti)
          cmd.push_back(rt.rtti_entry);
        rt.ec = true;  // without exception handling the kind-e members are left out
      }
      break;
    default:
      add_define(cmd);
      if (rounds_to_nearest(g))
        cmd.push_back("-round=nearest");
      break;
  }
}

bool keeps_source(GroupId g, const LibMember &m) {
  if (g == G_IOS)
    return true;
  if (info(8) != '1' || !(g == G_STDIO || g == G_STDLIB || g == G_STRING || g == G_CPPSTRING || g == G_BASE))
    return false;
  for (const char *s : shared_sources)
    if (std::strcmp(m.source, s) == 0)
      return true;
  return false;
}

// The driver is told where to write the library information, and to record
// the work directory (which has a name of its own in every run) as "." in
// what the objects keep of their source, so that the same options give the
// same library.  Its map comes first: the first map that fits wins over
// the user's own.
std::vector<std::string> common_head() {
  return {"kxc", "-libmk=" + Lg.lmk_name, "-prefix_map=" + Lg.work_path + "=."};
}

// The C++ sources of the library come with the C++ front end, an outside
// program: a libsrc.pak without them (this toolchain's own) builds no C++
// group, and the runtime group builds its C members only (a C program needs
// none of the others).
bool is_cpp(const LibMember &m) {
  size_t n = std::strlen(m.source);
  return n > 4 && std::strcmp(m.source + n - 4, ".cpp") == 0;
}

bool delivered(const LibMember &m) { return Plat_FileExists((Lg.work_dir + m.archive).c_str()); }

void compile_member(GroupId g, const LibMember &m) {
  RuntimeFlags rt;
  if (is_cpp(m) && !delivered(m)) {
    static bool told = false;
    if (!told)
      lg_msg(1330, 0, nullptr);
    told = true;
    return;
  }
  std::vector<std::string> cmd = common_head();
  passed_options(g, m.kind[0], cmd, g == G_RUNTIME ? &rt : nullptr);
  if (g == G_STRING && m.kind[0] == 'i')
    cmd.push_back("-wb=-Phopt,loop_term_cond_change=FALSE");
  cmd.push_back("-nolist");
  cmd.push_back("-nologo");
  group_options(g, m, cmd, rt);
  cmd.push_back(m.source);

  lg_extract_checked(Lg.work_dir + m.archive, Lg.work_dir);
  if (Plat_ChangeDirectory(Lg.work_dir.c_str()) != 0) {
    Lg.abort_flag = 1;
    lg_abortcheck();
  }
  Lg.in_work_dir = true;
  if (Lg.abort_flag == 0 && admitted(g, m, rt) && lg_run(cmd))
    lg_objectcheck(m.object);
  if (!keeps_source(g, m))
    Plat_RemoveFile(m.source);
  Plat_ChangeDirectory("..");
  Lg.in_work_dir = false;
  lg_abortcheck();
}

void walk(GroupId g) {
  const MemberTable &t = lg_tables[g];
  for (size_t i = 0; i < t.count; ++i)
    compile_member(g, t.rows[i]);
}

void group(GroupId g);

// A group that another group needs, run without its progress line.
void dependency(GroupId g, LibGroup selected) {
  if (!Lg.groups[selected])
    group(g);
}

void group(GroupId g) {
  if (lg_lacks_cpp_sources(static_cast<LibGroup>(g))) {
    lg_msg(3330, 0, lg_group_names[g]);
    Lg.abort_flag = 1;
    lg_abortcheck();
  }
  if ((g == G_MATH || g == G_STDIO) && (info(5) == '1' || info(6) == '1'))
    lg_extract_checked(Lg.work_dir + "f_file.pak", Lg.work_dir);
  if (g == G_MATHF && info(5) == '2')
    lg_extract_checked(Lg.work_dir + "s_file.pak", Lg.work_dir);
  lg_abortcheck();
  walk(g);
  if (g == G_IOS)
    dependency(G_STDIO, LG_STDIO);
  if (g == G_COMPLEX) {
    dependency(G_IOS, LG_IOS);
    dependency(G_MATH, LG_MATH);
    dependency(G_MATHF, LG_MATHF);
  }
  if (g == G_CPPSTRING)
    dependency(G_IOS, LG_IOS);
}

}  // namespace

bool lg_run(std::vector<std::string> argv) {
  // A run that is to end starts no more tools.
  if (Lg.abort_flag != 0)
    return false;
  lg_signals(1);
  if ((info(0) == '7' || info(0) == '8') && !argv.empty() && argv[0] == "kxc")
    argv.insert(argv.begin() + 1, "-prei=tbr.h");
  // Children get an argument vector, never a command line for a shell, so a
  // user option with a blank stays one option.
  for (std::string &a : argv)
    a.erase(0, a.find_first_not_of(' '));
  // The tool directory first; else the bare name along PATH (the work
  // directory, which holds unpacked archive members, is never searched).
  std::string tool = Lg.tool_dir + argv[0];
  if (!Lg.tool_dir.empty() && Plat_FileExists(tool.c_str()) && !Plat_IsDirectory(tool.c_str()))
    argv[0] = tool;
  std::vector<const char *> args;
  for (const std::string &a : argv)
    args.push_back(a.c_str());
  args.push_back(nullptr);
  // The tool starts with the default handling of the signals the generator
  // catches, and its process id is kept for the handler to pass a request on.
  static const int defaults[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGILL, SIGSEGV, SIGABRT};
  Plat_SpawnOptions options;
  options.default_signals = defaults;
  options.default_signal_count = static_cast<int>(sizeof defaults / sizeof defaults[0]);
  options.child_pid = lg_childpid();
  int status = Plat_Spawn(argv[0].c_str(), args.data(), options);
  if (status != 0)
    Lg.abort_flag = 1;
  lg_signals(0);
  return status == 0;
}

void lg_objectcheck(const char *object) {
  if (!Plat_FileExists(object)) {
    lg_msg(3328, 0, object);
    Lg.abort_flag = 1;
  }
}

std::vector<std::string> lg_probe_command() {
  std::vector<std::string> cmd = common_head();
  passed_options(G_CTYPE, '0', cmd, nullptr);
  cmd.push_back("-nolist");
  cmd.push_back("-nologo");
  cmd.push_back("copyrigh.c");
  return cmd;
}

void lg_compile_group(LibGroup g) { group(static_cast<GroupId>(g)); }

bool lg_lacks_cpp_sources(LibGroup g) {
  return (g == LG_IOS || g == LG_NEW || g == LG_COMPLEX || g == LG_CPPSTRING) && !delivered(lg_tables[g].rows[0]);
}
void lg_compile_runtime() { walk(G_RUNTIME); }
void lg_compile_base() { walk(G_BASE); }
