// The make rule of a unit (-dependfile): the object depends on its source and
// on every header the front end read, the file-number list of the record in
// the order the files were first opened.  Each header also gets an empty rule
// of its own, so that make and Ninja do not stop when a header is deleted or
// renamed (the next compilation writes the rule afresh).  The rule is written
// beside its name and renamed when complete; a rule that cannot be written
// ends the compilation without an object, since a build would otherwise keep
// an object whose header changes it can no longer see.
#include <set>
#include <string>
#include <vector>

#include "cmn/fileio.h"
#include "cmn/text.h"
#include "platform/fs.h"
#include "til/til.h"

namespace {

// A name as make reads it: blanks, '#' and '\' before them escaped, '$'
// doubled.  Ninja's depfile reader takes the same forms.
std::string make_word(const std::string &name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == ' ' || c == '\t') {
      for (size_t j = i; j > 0 && name[j - 1] == '\\'; --j) out += '\\';
      out += '\\';
    } else if (c == '#') {
      out += '\\';
    } else if (c == '$') {
      out += '$';
    }
    out += c;
  }
  return out;
}

std::string rule_text(const COMINF *r) {
  std::vector<std::string> files;
  std::set<std::string> seen;
  // the source first, whatever number the front end gave it
  const std::string source = Str_OrEmpty(r->filename);
  files.push_back(source);
  seen.insert(source);
  for (const CominfFileNo *f = r->file_name_no_list; f; f = f->next) {
    std::string name = Str_OrEmpty(f->name);
    if (name.empty() || !seen.insert(name).second) continue;
    files.push_back(name);
  }
  std::string text = make_word(Str_OrEmpty(r->object_file_name)) + ":";
  for (const std::string &f : files) text += " \\\n  " + make_word(f);
  text += "\n";
  for (size_t i = 1; i < files.size(); ++i) text += "\n" + make_word(files[i]) + ":\n";
  return text;
}

}  // namespace

void til_dependfile() {
  const COMINF *r = Til.cmn;
  if (!r->dependency_file || !*r->dependency_file) return;
  const std::string target = r->dependency_file;
  const std::string partial = target + "~kx";
  const std::string text = rule_text(r);
  FILE *f = File_Open(partial.c_str(), "wb");
  bool written = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f != nullptr && File_CloseWritten(f) != 0) written = false;
  if (written && Plat_RenameFile(partial.c_str(), target.c_str()) == 0) return;
  Plat_RemoveFile(partial.c_str());
  // no object that a build would take as up to date
  Plat_RemoveFile(Str_OrEmpty(r->object_file_name).c_str());
  Til.failed_name = target;
  til_fatal(3324);
}
