// The librarian run: a subcommand file that names every object of the work
// directory and the prebuilt library of the variant, and one start of the
// linkage editor as librarian on it.  The library is written under a
// temporary name and takes its own only when the run is complete, so an
// interrupted or failed run leaves the library of an earlier run (and its
// backup) as they were.

#include "kxstdgen.h"
#include "platform/dir.h"
#include "platform/cleanup.h"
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

namespace {

// The library of an earlier run is kept as a backup, the extension of its
// file part replaced by ".lbk", as the librarian keeps the libraries it
// replaces.
std::string backup_name(const std::string &name) {
  size_t dot = Plat_ExtensionStart(name);
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".lbk";
}

// The new library takes its name only when the run is complete: from here a
// request to stop is held to the end of the run, and one that came before
// abandons the run with the earlier library as it was.
bool put_library_in_place(Plat_Output *library) {
  Plat_HoldEndingSignals();
  if (Lg.abort_flag != 0)
    return false;
  std::string aside = Plat_SetAside(library->final_name.c_str());
  if (!Plat_OutputRename(library)) {
    if (!aside.empty())
      Plat_PutBack(aside, library->final_name.c_str());
    return false;
  }
  if (!aside.empty()) {
    std::string backup = Plat_HostPath(backup_name(Lg.output_name));
    if (Plat_RenameFile(aside.c_str(), backup.c_str()) != 0) {
      Plat_RemoveFile(backup.c_str());
      if (Plat_RenameFile(aside.c_str(), backup.c_str()) != 0)
        Plat_RemoveFile(aside.c_str());
    }
  }
  return true;
}

}  // namespace

void lg_librarian() {
  std::string sub_name = lg_subname();
  // The librarian writes the library under a temporary name beside it; the
  // name is registered, so an abort removes whatever the librarian left.
  Plat_Output library;
  std::string temporary = Plat_OutputReserve(&library, Lg.output_name.c_str());
  if (!library.direct && !temporary.empty())
    Plat_RemoveFile(temporary.c_str());  // the librarian makes it anew
  // Named in the subcommand file as the output is named, in the directory
  // the output names.
  if (temporary.compare(0, 2, "./") == 0 && Lg.output_name.compare(0, 2, "./") != 0 &&
      Lg.output_name.compare(0, 2, ".\\") != 0)
    temporary.erase(0, 2);
  if (sub_name.empty() || temporary.empty() || Plat_ChangeDirectory(Lg.work_dir.c_str()) != 0) {
    if (temporary.empty())
      lg_msg(3329, 0, Lg.output_name.c_str());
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
                           temporary.c_str()) >= 0;
    if (std::fclose(sub) != 0 || !ok)
      Lg.abort_flag = 1;
    else if (Lg.section_flag)
      lg_appendrename(Lg.lmk_name, sub_name);
  }
  Plat_ChangeDirectory("..");
  Lg.in_work_dir = false;
  lg_abortcheck();
  // A librarian that reports success must have written the library.
  if (lg_run({"ravbind", "-form=l", "-subcommand=" + Lg.work_dir + sub_name, "-nologo"}) &&
      !library.direct && !Plat_FileExists(temporary.c_str())) {
    lg_msg(3329, 0, Lg.output_name.c_str());
    Lg.abort_flag = 1;
  }
  lg_abortcheck();
  if (!put_library_in_place(&library)) {
    if (Lg.abort_flag == 0)
      lg_msg(3329, 0, Lg.output_name.c_str());
    Lg.abort_flag = 1;
  }
  lg_abortcheck();
}
