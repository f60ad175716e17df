// kxstdgen_main: the run of the library generator as a list of steps.  The
// abort flag is tested after every step that can fail, always from the start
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

int kxstdgen_main(int argc, char **argv) {
  // 1. Interrupt handling and the banner.
  lg_signals(0);
  print_banner();

  // 2. The tool directory.  A relative one is made absolute, because the
  //    tools are started from inside the work directory and the driver finds
  //    its own phases through KXC_LIB as well.
  const char *tool_dir = Env_GetDirectory("KXC_LIB");
  if (tool_dir == nullptr) {
    lg_msg(3321, 0, nullptr);
    Lg.abort_flag = 1;
    lg_abortcheck();
  }
  Lg.tool_dir = tool_dir;
  if (!Lg.tool_dir.empty() && !Plat_IsSeparator(Lg.tool_dir[0])) {
    Lg.tool_dir = Plat_WithSeparator(Plat_AbsolutePath(Lg.tool_dir));
    Plat_SetEnv("KXC_LIB", Lg.tool_dir.c_str());
  }

  // 3. The archive directory.
  Lg.archive_dir = lg_findlibdir();
  if (Lg.archive_dir.empty()) {
    std::printf("Can't find archive %s\n", "libinc.pak");
    Lg.abort_flag = 1;
  }
  lg_abortcheck();

  // 4. The command line; "-skip" ends the run here.
  if (lg_arguments(argc, argv) != 0) {
    Lg.abort_flag = 1;
    lg_abortcheck();
  }

  // 5. Section renaming is asked for by any argument beginning with "-se".
  for (const std::string &a : Lg.case_args)
    if (a.compare(0, 3, "-se") == 0)
      Lg.section_flag = true;
  lg_line("Compiling start");
  lg_line("");

  // 6. The private work directory.
  Lg.work_dir = lg_makeworkdir();
  if (Lg.work_dir.empty())
    Lg.abort_flag = 1;
  else
    Lg.work_dir += '/';
  lg_abortcheck();

  // 7. Headers and member archives.
  lg_extract_checked(Lg.archive_dir + "libinc.pak", Lg.work_dir);
  lg_abortcheck();
  lg_extract_checked(Lg.archive_dir + "libsrc.pak", Lg.work_dir);
  lg_abortcheck();

  // 8. The name of the library information file.
  Lg.lmk_name = lg_lmkname();
  if (Lg.lmk_name.empty())
    Lg.abort_flag = 1;
  lg_abortcheck();

  // 9. Comparisons use the lower-cased list; the "-we=" definitions.
  for (std::string &a : Lg.lower_args)
    for (char &c : a)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
  if (Lg.reent || Lg.nofloat)
    Lg.define_option = std::string("-we=") + (Lg.reent ? "-D_REENTRANT" : "") +
                       (Lg.reent && Lg.nofloat ? "," : "") + (Lg.nofloat ? "-D_NO_FLOAT" : "");

  // 10. First probe compilation: the driver writes the library information.
  probe_compilation();
  lg_abortcheck();

  // 11. The library information.
  read_lib_info();
  lg_abortcheck();

  // 12. The variant and the groups the precision needs.
  Lg.variant = lg_variantname();
  adjust_groups();

  // 13. Second probe compilation, now with the model's own options.
  probe_compilation();
  Plat_RemoveFile((Lg.work_dir + "copyrigh.pak").c_str());
  lg_abortcheck();

  // 14. The selected groups.
  for (int g = 0; g < LG_GROUPS; ++g) {
    if (!Lg.groups[g])
      continue;
    lg_line(progress_lines[g]);
    lg_compile_group(static_cast<LibGroup>(g));
    lg_abortcheck();
  }

  // 15. The compiler's runtime routines.
  lg_line("Runtime compiling");
  lg_compile_runtime();
  lg_abortcheck();

  // 16. The base group, for a library without input and output.
  if (!Lg.groups[LG_STDIO] && !Lg.groups[LG_IOS] && !Lg.groups[LG_COMPLEX] && !Lg.groups[LG_CPPSTRING]) {
    lg_compile_base();
    lg_abortcheck();
  }

  // 17. Sources, headers and member archives go with the work directory.
  // 18. The library.
  lg_line("");
  lg_line("Linking start");

  // 19. The prebuilt library of the variant.
  lg_extract_checked(Lg.archive_dir + (Lg.reent ? "srclibR.pak" : "srclib.pak"), Lg.work_dir);
  lg_abortcheck();
  lg_extract_checked(Lg.work_dir + Lg.variant + ".pak", Lg.work_dir);
  lg_abortcheck();

  // 20. The librarian.
  lg_librarian();

  // 21. Clean-up and completion.
  lg_cleanwork();
  lg_freeall();
  lg_abortcheck();
  lg_line("Library Generator Completed");
  lg_exit(0);
}
