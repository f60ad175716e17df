// The librarian run: a subcommand file that names every object of the work
// directory and the prebuilt library of the variant, and one start of the
// linkage editor as librarian on it.
#include <ctime>

#include "kxstdgen.h"
#include "platform/dir.h"
#include "platform/fs.h"

void lg_appendrename(const std::string &lmk_name, const std::string &sub_name) {
  FILE *info = std::fopen(Plat_HostPath(lmk_name).c_str(), "r");
  if (info == nullptr) {
    Lg.abort_flag = 1;
    return;
  }
  std::string line;
  int index = 0;
  int c;
  while (index <= 7 && (c = std::fgetc(info)) != EOF) {
    if (c == '\n') {
      if (index == 7)
        break;
      ++index;
      line.clear();
      continue;
    }
    if (index == 7 && line.size() < 255)
      line += static_cast<char>(c);
  }
  std::fclose(info);
  if (index < 7)
    line.clear();
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  if (line.empty())
    return;
  FILE *sub = std::fopen(Plat_HostPath(sub_name).c_str(), "a");
  if (sub == nullptr) {
    Lg.abort_flag = 1;
    return;
  }
  bool ok = std::fprintf(sub, "rename (%s)", line.c_str()) >= 0;
  if (std::fclose(sub) != 0 || !ok)
    Lg.abort_flag = 1;
}

void lg_librarian() {
  std::string sub_name = lg_subname();
  if (sub_name.empty() || Plat_ChangeDirectory(Lg.work_dir.c_str()) != 0) {
    Lg.abort_flag = 1;
    lg_abortcheck();
  }
  Lg.in_work_dir = true;
  FILE *sub = std::fopen(sub_name.c_str(), "w");
  if (sub == nullptr) {
    Lg.abort_flag = 1;
  } else {
    bool ok = std::fprintf(sub, "input %s*.obj\nlib %s%s.lib\n\nnomessage=2132\noutput %s\n",
                           Lg.work_dir.c_str(), Lg.work_dir.c_str(), Lg.variant.c_str(),
                           Lg.output_name.c_str()) >= 0;
    if (std::fclose(sub) != 0 || !ok)
      Lg.abort_flag = 1;
    else if (Lg.section_flag)
      lg_appendrename(Lg.lmk_name, sub_name);
  }
  Plat_ChangeDirectory("..");
  Lg.in_work_dir = false;
  lg_abortcheck();
  // A librarian that reports success must have written the library during
  // its run; an older file of that name does not count.
  int64_t start = static_cast<int64_t>(std::time(nullptr));
  if (lg_run({"ravbind", "-form=l", "-subcommand=" + Lg.work_dir + sub_name, "-nologo"}) &&
      Plat_ModifiedTime(Lg.output_name.c_str()) < start) {
    lg_msg(3329, 0, Lg.output_name.c_str());
    Lg.abort_flag = 1;
  }
  lg_abortcheck();
}
