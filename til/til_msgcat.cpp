// Message printing of kxctil.  The front end and the back end append one
// binary record per message to the compilation's message file; here each
// record becomes a line: file name, "(line) : C", the four-digit number and
// the catalogue text (kxcerr.msg, found through its index kxcerr.off), with
// the record's insertion text at the catalogue's '@' and the level letter
// changed by -change_message.  Messages marked X are counted, never shown.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cmn/bytes.h"
#include "cmn/text.h"
#include "cmn/fileio.h"
#include "cmn/demangle.h"
#include "cmn/message.h"
#include "cnt/drvlib.h"
#include "til/til.h"

namespace {

struct IndexEntry {
  uint32_t number;
  uint32_t offset;
};

bool til_readmsgs(std::vector<MessageRecord> &records) {
  std::string name = Str_OrEmpty(Til.cmn->message_file_name);
  if (name.empty() || !File_Exists(name)) return false;
  FILE *f = File_Open(name.c_str(), "rb");
  if (!f) til_fatal(3300, name);
  MessageRecord r;
  int got;
  while ((got = Msg_ReadRecord(f, &r)) == 1) records.push_back(r);
  if (got < 0) {
    std::fclose(f);
    til_fatal(3302, name);
  }
  if (std::fclose(f) != 0) til_fatal(3301, name);
  return true;
}

std::vector<IndexEntry> til_readindex() {
  std::string name = Til.sysdir + "kxcerr.off";
  FILE *f = File_Open(name.c_str(), "rb");
  if (!f) til_fatal(3300, name);
  unsigned char b[8];
  if (std::fread(b, 1, 4, f) != 4) til_fatal(3302, name);
  uint32_t count = Bytes_Get32(b);
  std::vector<IndexEntry> index;
  while (index.size() < count && std::fread(b, 1, 8, f) == 8) index.push_back({Bytes_Get32(b), Bytes_Get32(b + 4)});
  if (std::ferror(f)) til_fatal(3302, name);
  if (std::fclose(f) != 0) til_fatal(3301, name);
  return index;
}

bool in_nomessage(int number) {
  for (CominfRange *r = Til.cmn->nomessage; r; r = r->next)
    if (number >= r->min && number <= r->max) return true;
  return false;
}

// The file name a record names.
std::string record_file(const MessageRecord &m) {
  COMINF *r = Til.cmn;
  bool prepassed = r->prepass_output && r->prepass_source && *r->prepass_output && *r->prepass_source &&
                   std::strcmp(r->prepass_output, r->prepass_source) != 0;
  for (CominfFileNo *f = r->file_name_no_list; f; f = f->next) {
    if (f->number != m.file_number) continue;
    std::string name = Str_OrEmpty(f->name);
    if (prepassed && name == r->prepass_output) return r->prepass_source;
    if (r->errorpath && name != Str_OrEmpty(r->filename)) return Path_Full(name);
    return name;
  }
  return prepassed ? Str_OrEmpty(r->prepass_source) : Str_OrEmpty(r->filename);
}

// In a C++ compilation the insertions name entities by their external
// (mangled) names; they are shown demangled when the name can be read.
std::string printable_insert(const std::string &insert) {
  if (Til.cmn->compiler != 1) return insert;
  char *demangled = nullptr;
  std::string shown = insert;
  if (Demangle_Name(insert.c_str(), &demangled) == 0 && demangled) shown = demangled;
  std::free(demangled);
  return shown;
}

void til_printmsg(const MessageRecord &m, FILE *catalogue, const std::vector<IndexEntry> &index, int &override) {
  COMINF *r = Til.cmn;
  const IndexEntry *entry = nullptr;
  if (m.number < 5000)
    for (const IndexEntry &e : index)
      if (e.number == m.number) {
        entry = &e;
        break;
      }
  if (!entry) {
    int digit = m.number / 1000;
    if (digit == 4 || digit == 6) til_fatal(m.number);
    if (m.number == 0) til_fatal(-1);
    til_fatal(4061);
  }
  // kxctil reports its own failures: the shared seek would record the
  // message in the very file being printed.
  if (std::fseek(catalogue, static_cast<long>(entry->offset), SEEK_SET) != 0) til_fatal(3303);
  char line[121];
  if (!std::fgets(line, sizeof line - 1, catalogue)) til_fatal(3302);
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  text.push_back('\n');
  char number[16];
  std::snprintf(number, sizeof number, "%04u", static_cast<unsigned>(m.number));
  // The insertion text ends at its zero byte or at the recorded length.
  bool has_insert = m.text_length > 0;
  std::string insert = has_insert ? std::string(m.text.c_str(), strnlen(m.text.data(), m.text.size())) : "";
  std::string head = text, tail;
  size_t at = text.find('@');
  bool stray_mark = false;
  if (has_insert) {
    if (at != std::string::npos) {
      head = text.substr(0, at);
      tail = text.substr(at + 1);
    } else if (((m.number >= 3300 && m.number <= 3304) || m.number == 3321) && !insert.empty()) {
      // The file and environment messages have no place for the name in
      // their text; the phase that failed recorded it, and it is shown
      // after the text in double quotation marks, as "Cannot create file"
      // shows its file.
      head = text.substr(0, text.size() - 1) + " \"";
      tail = "\"\n";
    } else {
      has_insert = false;
    }
  } else if (at != std::string::npos) {
    stray_mark = true;
  }
  override = 0;
  if (r->change_message && r->change_message_list && m.number < 2000)
    for (CominfChangeMessage *e = r->change_message_list; e; e = e->next) {
      if (m.number >= e->from && m.number <= e->to) override = e->level;
      else if (e->all_level != 0) override = e->all_level;
    }
  r->message_level_work = static_cast<uint8_t>(override);
  char letter = text.size() > 2 ? text[2] : ' ';
  if ((letter == 'X' || letter == 'x') && m.number < 2000) {
    if (override == 3) r->error--;
    else if (override == 1 || (m.number < 1000 && override == 0)) r->info_message_number--;
    else r->warning--;
    return;
  }
  if (override == 1) {
    if (!r->information || in_nomessage(m.number)) return;
    if (head.size() > 2) head[2] = 'I';
  } else if (override == 2) {
    if (head.size() > 2) head[2] = 'W';
  } else if (override == 3) {
    if (head.size() > 2) head[2] = 'E';
  }
  FILE *out = til_openout();
  std::string msg = record_file(m) + "(" + std::to_string(static_cast<uint32_t>(m.line)) + ") : C" + number + head;
  if (has_insert) msg += printable_insert(insert) + tail;
  til_puts(msg, out);
  til_closeout(out);
  if (stray_mark) til_fatal(4062);
}

void til_printall(const std::vector<MessageRecord> &records, const std::vector<IndexEntry> &index) {
  FILE *catalogue = File_Open("kxcerr.msg", "rb");
  if (!catalogue) catalogue = File_Open((Til.sysdir + "kxcerr.msg").c_str(), "rb");
  if (!catalogue) til_fatal(3300, Til.sysdir + "kxcerr.msg");
  Til.error_seen = Til.fatal_seen = false;
  for (const MessageRecord &m : records) {
    int override = 0;
    til_printmsg(m, catalogue, index, override);
    if ((m.number >= 2000 && m.number <= 4999) || override == 3) Til.error_seen = true;
    if (m.number >= 3000 && m.number <= 4999) Til.fatal_seen = true;
    if (m.number >= 3300 && m.number <= 3304) Til.output_failure_relayed = true;
  }
  if (std::fclose(catalogue) != 0) til_fatal(3301);
}

}  // namespace

void til_msgcat() {
  if (!Drv_EnvDirectory("KXC_LIB", Til.sysdir)) til_fatal(3321, "KXC_LIB");
  if (Til.cmn->extra_option_c & 0x10000) {
    int status = til_writeindex(Til.sysdir + "kxcerr.msg", Til.sysdir + "kxcerr.off");
    if (status != 0) til_fatal(status);
    return;
  }
  std::vector<MessageRecord> records;
  if (til_readmsgs(records) && !records.empty()) til_printall(records, til_readindex());
}
