// Work-file naming of the driver programs: unique names in the private
// temporary directory (KXC_TMP) and the C++ work files beside the object.
#include <cstdlib>
#include <cstring>

#include "cmn/cominf.h"
#include "cmn/path.h"
#include "cmn/tmpfile.h"
#include "cnt/drvlib.h"

const char *Path_InWorkDir(const char *extension) {
  static std::string buffer;
  char *name = Tmp_MakeName();
  buffer = std::string(name ? name : "") + extension;
  std::free(name);
  return buffer.c_str();
}

bool Drv_EnvDirectory(const char *name, std::string &value) {
  const char *dir = Env_GetDirectory(name);
  if (!dir) return false;
  value = dir;
  return true;
}

std::string Path_CxxWorkFile(const COMINF *record, int kind) {
  static const char *const dirs[] = {"", "cppdtb/", "dwfinf/", "kxciop/", "tpldir/", "tpldir/", "tpldir/", "tpldir/"};
  static const char *const exts[] = {"", ".dtb", ".dwi", ".iop", ".ti", ".ii", ".pi", ".td"};
  if (kind < 1 || kind > 7) {
    Drv_Fatal(4045);
    return std::string();
  }
  std::string object = record->object_file_name ? record->object_file_name : "";
  std::string basefrom = kind == 1 && record->filename ? record->filename : object;
  std::string dir = object.substr(0, Path_FileNameOffset(object));
  std::string base = basefrom.substr(Path_FileNameOffset(basefrom));
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  return dir + dirs[kind] + base + exts[kind];
}

void Tmp_RemoveAll() { Tmp_CloseAll(); }
