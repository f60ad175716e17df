// kxstdgen_main: the run of the library generator as a list of named steps.
// A step that fails abandons the run; after the steps marked checked the abort
// flag, which an interrupt sets too, is tested, always from the start
// directory; an abort removes the work directory and ends with status 1.
#include <cstring>

#include "cmn/path.h"
#include "kxstdgen.h"
#include "platform/dir.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace {

const char *const progress_lines[LG_GROUPS] = {
    "Ctype compiling", "Math compiling",  "Mathf compiling",   "Stdio compiling",
    "Stdlib compiling", "String compiling", "Ios compiling", "New compiling",
    "Complex compiling", "Cppstring compiling"};

void print_banner() {
  lg_line("");
  lg_line("KX SERIES C/C++ Standard Library Generator V.3.00.03.002");
  lg_line("");
}

// Compiles copyrigh.c from its archive with the common command; the first
// run has the driver write the library information file.
void probe_compilation() {
  lg_extract_checked(Lg.work_dir + "copyrigh.pak", Lg.work_dir);
  lg_abortcheck();
  if (Plat_ChangeDirectory(Lg.work_dir.c_str()) != 0) {
    Lg.abort_flag = 1;
    lg_abortcheck();
  }
  Lg.in_work_dir = true;
  if (lg_run(lg_probe_command()))
    lg_objectcheck("copyrigh.obj");
  Plat_RemoveFile("copyrigh.c");
  Plat_ChangeDirectory("..");
  Lg.in_work_dir = false;
}

// Lines 0 to 9 of the library information file: the first nine characters of
// each, the section line (line 7) whole up to 255 characters.
void read_lib_info() {
  std::string path = Lg.work_dir + Lg.lmk_name;
  FILE *f = std::fopen(Plat_HostPath(path).c_str(), "r");
  if (f == nullptr || Plat_IsDirectory(path.c_str())) {
    if (f != nullptr)
      std::fclose(f);
    Lg.abort_flag = 1;
    return;
  }
  int line = 0;
  int c;
  while (line < 10 && (c = std::fgetc(f)) != EOF) {
    if (c == '\n') {
      ++line;
      continue;
    }
    std::string &field = Lg.lib_info[line];
    if (field.size() < (line == 7 ? 255u : 9u))
      field += static_cast<char>(c);
  }
  std::fclose(f);
  for (std::string &field : Lg.lib_info)
    if (!field.empty() && field.back() == '\r')
      field.pop_back();
}

void adjust_groups() {
  char l5 = Lg.lib_info[5].empty() ? '\0' : Lg.lib_info[5][0];
  char l6 = Lg.lib_info[6].empty() ? '\0' : Lg.lib_info[6][0];
  if (Lg.groups[LG_MATH] && !Lg.groups[LG_MATHF] && (l5 == '1' || l6 == '1'))
    Lg.groups[LG_MATHF] = true;
  if (!Lg.groups[LG_MATH] && Lg.groups[LG_MATHF] && l5 == '2')
    Lg.groups[LG_MATH] = true;
}

}  // namespace

std::string lg_findlibdir() {
  if (Plat_FileExists("libinc.pak"))
    return "./";
  if (!Lg.tool_dir.empty() && Plat_FileExists((Lg.tool_dir + "libinc.pak").c_str()))
    return Lg.tool_dir;
  if (const char *path = Plat_GetEnv("PATH")) {
    // Entries are separated by ";" as on the original host and by the host's ":".
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find_first_of(";:", start);
      if (end == std::string::npos)
        end = list.size();
      std::string entry = list.substr(start, end - start);
      if (!entry.empty()) {
        entry = Plat_WithSeparator(entry);
        if (Plat_FileExists((entry + "libinc.pak").c_str()))
          return entry;
      }
      start = end + 1;
    }
  }
  return std::string();
}

std::string lg_variantname() {
  static const char *const models[] = {"kxa", "kxb", "kxbf", "kxd", "kxdf", "kxe", "kxm", "kxmf"};
  const std::string *l = Lg.lib_info;
  auto first = [&](int i) { return l[i].empty() ? '\0' : l[i][0]; };
  std::string name;
  if (l[0].size() == 1 && first(0) >= '1' && first(0) <= '8')
    name = models[first(0) - '1'];
  if (first(1) == '1') name += 'p';
  if (first(2) == '2') name += 'l';
  if (first(3) == '1') name += 'o';
  if (first(4) == '1') name += 'n';
  if (first(5) == '2') name += 'd';
  else if (first(5) == '1') name += 's';
  if (first(6) == '1') name += 'd';
  return name.substr(0, 11);
}

namespace {

// --- the steps of a run -----------------------------------------------------
// Each answers false when it failed; the run then abandons at once.

int g_argc;
char **g_argv;

bool start() {
  lg_signals(0);
  print_banner();
  return true;
}

// A relative tool directory is made absolute, because the tools are started
// from inside the work directory and the driver finds its own phases through
// KXC_LIB as well.
bool find_tool_directory() {
  const char *tool_dir = Env_GetDirectory("KXC_LIB");
  if (tool_dir == nullptr) {
    lg_msg(3321, 0, nullptr);
    return false;
  }
  Lg.tool_dir = tool_dir;
  if (!Lg.tool_dir.empty() && !Plat_IsSeparator(Lg.tool_dir[0])) {
    Lg.tool_dir = Plat_WithSeparator(Plat_AbsolutePath(Lg.tool_dir));
    Plat_SetEnv("KXC_LIB", Lg.tool_dir.c_str());
  }
  return true;
}

bool find_archive_directory() {
  Lg.archive_dir = lg_findlibdir();
  if (Lg.archive_dir.empty()) {
    std::printf("Can't find archive %s\n", "libinc.pak");
    return false;
  }
  return true;
}

// "-skip" ends the run inside.
bool read_command_line() { return lg_arguments(g_argc, g_argv) == 0; }

// Section renaming is asked for by any argument beginning with "-se".
bool announce_compiling() {
  for (const std::string &a : Lg.case_args)
    if (a.compare(0, 3, "-se") == 0)
      Lg.section_flag = true;
  lg_line("Compiling start");
  lg_line("");
  return true;
}

// A start directory that cannot take the work directory (read-only, full) is
// named, as the other failures name their file.
bool make_work_directory() {
  Lg.work_dir = lg_makeworkdir();
  if (Lg.work_dir.empty()) {
    lg_msg(3331, 0, Plat_AbsolutePath(".").c_str());
    return false;
  }
  Lg.work_dir += '/';
  Lg.work_path = Plat_AbsolutePath(Lg.work_dir);
  while (Lg.work_path.size() > 1 && Plat_IsSeparator(Lg.work_path.back()))
    Lg.work_path.pop_back();
  lg_registerwork();
  return true;
}

// An extraction that fails has set the abort flag with its message.
bool extract_headers() {
  lg_extract_checked(Lg.archive_dir + "libinc.pak", Lg.work_dir);
  return true;
}

bool extract_member_archives() {
  lg_extract_checked(Lg.archive_dir + "libsrc.pak", Lg.work_dir);
  return true;
}

bool name_library_information() {
  Lg.lmk_name = lg_lmkname();
  return !Lg.lmk_name.empty();
}

// Comparisons use the lower-cased list; the "-we=" definitions.
bool prepare_options() {
  for (std::string &a : Lg.lower_args)
    for (char &c : a)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
  if (Lg.reent || Lg.nofloat)
    Lg.define_option = std::string("-we=") + (Lg.reent ? "-D_REENTRANT" : "") +
                       (Lg.reent && Lg.nofloat ? "," : "") + (Lg.nofloat ? "-D_NO_FLOAT" : "");
  return true;
}

// The driver writes the library information file.
bool first_probe_compilation() {
  probe_compilation();
  return true;
}

bool read_library_information() {
  read_lib_info();
  return true;
}

// The variant and the groups the precision needs.
bool choose_variant() {
  Lg.variant = lg_variantname();
  adjust_groups();
  return true;
}

// Now with the model's own options.
bool second_probe_compilation() {
  probe_compilation();
  Plat_RemoveFile((Lg.work_dir + "copyrigh.pak").c_str());
  return true;
}

// Each group's compilations end with a check.  A run that names no groups
// selects them all, but the C++ sources of four of them come with the C++
// front end, an outside program: without them that run builds the C
// groups and says in one warning which groups it left out, where a run
// that names a C++ group stops (C3330).
bool compile_selected_groups() {
  std::string left_out;
  for (int g = 0; g < LG_GROUPS; ++g) {
    if (!Lg.groups[g])
      continue;
    if (!Lg.head_given && lg_lacks_cpp_sources(static_cast<LibGroup>(g))) {
      Lg.groups[g] = false;
      left_out += (left_out.empty() ? "" : ", ") + std::string(lg_group_names[g]);
      continue;
    }
    lg_line(progress_lines[g]);
    lg_compile_group(static_cast<LibGroup>(g));
    lg_abortcheck();
  }
  if (!left_out.empty())
    lg_msg(1331, 0, left_out.c_str());
  return true;
}

bool compile_runtime() {
  lg_line("Runtime compiling");
  lg_compile_runtime();
  return true;
}

// Only for a library without input and output.
bool compile_base() {
  if (!Lg.groups[LG_STDIO] && !Lg.groups[LG_IOS] && !Lg.groups[LG_COMPLEX] && !Lg.groups[LG_CPPSTRING]) {
    lg_compile_base();
    lg_abortcheck();
  }
  return true;
}

// Sources, headers and member archives go with the work directory.
bool announce_linking() {
  lg_line("");
  lg_line("Linking start");
  return true;
}

bool extract_prebuilt_archive() {
  lg_extract_checked(Lg.archive_dir + (Lg.reent ? "srclibR.pak" : "srclib.pak"), Lg.work_dir);
  return true;
}

bool extract_variant_library() {
  lg_extract_checked(Lg.work_dir + Lg.variant + ".pak", Lg.work_dir);
  return true;
}

bool run_librarian() {
  lg_librarian();
  return true;
}

bool clean_up() {
  lg_cleanwork();
  lg_freeall();
  return true;
}

struct Step {
  bool (*run)();
  bool checked;  // the abort flag is tested after it
};

// The run in order.  Checks happen in the start directory; an abort removes
// the work directory and ends with status 1.
const Step steps[] = {
    {start, false},
    {find_tool_directory, false},
    {find_archive_directory, true},
    {read_command_line, false},
    {announce_compiling, false},
    {make_work_directory, true},
    {extract_headers, true},
    {extract_member_archives, true},
    {name_library_information, true},
    {prepare_options, false},
    {first_probe_compilation, true},
    {read_library_information, true},
    {choose_variant, false},
    {second_probe_compilation, true},
    {compile_selected_groups, false},
    {compile_runtime, true},
    {compile_base, false},
    {announce_linking, false},
    {extract_prebuilt_archive, true},
    {extract_variant_library, true},
    {run_librarian, false},
    {clean_up, true},
};

}  // namespace

int kxstdgen_main(int argc, char **argv) {
  g_argc = argc;
  g_argv = argv;
  for (const Step &step : steps) {
    const bool done = step.run();
    if (!done)
      Lg.abort_flag = 1;
    if (!done || step.checked)
      lg_abortcheck();
  }
  lg_line("Library Generator Completed");
  lg_exit(0);
}
