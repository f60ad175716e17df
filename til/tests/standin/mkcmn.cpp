// Test helper for kxctil's end-to-end tests: writes a .cmn record and the
// message records of one compilation, as the phases before kxctil leave them.
//   kxtest_tilcmn <out.cmn> item...
// Items:
//   <field>=<value>        any integer or string field of the record by name
//                          (numbers in C notation, so 0x10000 works)
//   cpp.<field>=<value>    a field of the C++ record (see kCppFields)
//   file=<n>,<name>        an entry of the file-number list
//   section=<kind>,<name>,<P>,<C>,<D>,<B>[,<C$1>,<D$1>,<B$1>,<C$2>,<D$2>,<B$2>]
//   tbr=<kind>,<name>,<data size>
//   change=<first>,<last>,<level>,<outside level>   (sets change_message)
//   nomessage=<first>,<last>
//   inline=<source>,<unit file>
//   msg=<number>,<line>,<file number>[,<insertion>]  appended to the record's
//                          message file
// The version and copyright texts are the toolchain's own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmn/cmnfile.h"
#include "cmn/cominf.h"
#include "cmn/message.h"
#include "cmn/product.h"

namespace {

// Empty parts are kept, since callers check the number of parts: "1,,3" gives three and an empty
// string gives one empty part.
std::vector<std::string> split(const std::string &s) {
  std::vector<std::string> parts;
  size_t pos = 0;
  for (;;) {
    size_t comma = s.find(',', pos);
    parts.push_back(s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) return parts;
    pos = comma + 1;
  }
}

// Base 0 lets strtol choose by prefix: 0x10 is 16 and 010 is 8. Text with no leading number gives
// 0 rather than an error.
long num(const std::string &s) { return std::strtol(s.c_str(), nullptr, 0); }

[[noreturn]] void usage(const std::string &item) {
  std::fprintf(stderr, "kxtest_tilcmn: bad item %s\n", item.c_str());
  std::exit(2);
}

// Each row of the table sets exactly one of the two member pointers; set_field tests text first
// and falls back to byte.
struct CppField {
  const char *name;
  char *CominfCpp::*text;
  uint8_t CominfCpp::*byte;
};
const CppField kCppFields[] = {
    {"preprocess_only", nullptr, &CominfCpp::preprocess_only},
    {"ic_file", &CominfCpp::ic_file, nullptr},
    {"els_file", &CominfCpp::els_file, nullptr},
    {"eds_file", &CominfCpp::eds_file, nullptr},
    {"ti_file", &CominfCpp::ti_file, nullptr},
    {"ii_file", &CominfCpp::ii_file, nullptr},
    {"pi_file", &CominfCpp::pi_file, nullptr},
    {"td_file", &CominfCpp::td_file, nullptr},
};

// A key starting with "cpp." is looked up in kCppFields without those four characters. Other keys
// go to Cominf_SetField, whose zero result ends the run through usage, so a misspelt field name is
// not dropped silently.
void set_field(COMINF *r, const std::string &key, const std::string &value, const std::string &item) {
  if (key.rfind("cpp.", 0) == 0) {
    for (const CppField &f : kCppFields)
      if (key.substr(4) == f.name) {
        if (f.text) r->cpp->*f.text = Cominf_StrDup(value.c_str());
        else r->cpp->*f.byte = static_cast<uint8_t>(num(value));
        return;
      }
    usage(item);
  }
  if (!Cominf_SetField(r, key.c_str(), value.c_str())) usage(item);
}

// Walking the links by address treats an empty list like a full one and keeps the nodes in
// command-line order. The zeroed node already has a null next, which ends the list.
template <typename Node> Node *append(Node **list) {
  Node *n = static_cast<Node *>(std::calloc(1, sizeof(Node)));
  while (*list) list = &(*list)->next;
  return *list = n;
}

}  // namespace

// Items are applied from left to right, and the record is written only after all of them parse, so
// a bad item exits with 2 before that.
int main(int argc, char **argv) {
  if (argc < 2) usage("");
  COMINF *r = Cominf_New();
  r->version = Cominf_StrDup(CMN_VERSION_TEXT);
  r->copyright = Cominf_StrDup(CMN_COPYRIGHT_TEXT);
  r->logo = 1;
  std::snprintf(r->compile_start_time, sizeof r->compile_start_time, "%s", " 5-Jan-2026 12:34:56");
  std::vector<MessageRecord> messages;
  for (int i = 2; i < argc; ++i) {
    std::string item = argv[i];
    size_t eq = item.find('=');
    if (eq == std::string::npos) usage(item);
    // Only the first '=' separates key from value, so a value may itself contain '='.
    std::string key = item.substr(0, eq), value = item.substr(eq + 1);
    std::vector<std::string> p = split(value);
    if (key == "file" && p.size() == 2) {
      Cominf_AppendFileNo(&r->file_name_no_list, static_cast<int16_t>(num(p[0])), p[1].c_str());
    } else if (key == "section" && (p.size() == 6 || p.size() == 12)) {
      CominfSection *s = append(&r->section_name_list);
      s->number = static_cast<int32_t>(num(p[0]));
      // An empty name leaves the pointer null from calloc, with a length of 0.
      if (!p[1].empty()) s->name = Cominf_StrDup(p[1].c_str());
      s->name_length = static_cast<int16_t>(p[1].size());
      for (int k = 0; k < 4; ++k) s->size[k] = static_cast<int32_t>(num(p[2 + k]));
      if (p.size() == 12)
        for (int k = 1; k < 4; ++k) {
          // With k from 1 to 3 this takes p[6] to p[8] for C, D and B, and the next line p[9] to
          // p[11]. Index 0, the program section, stays zero because it has no such parts.
          s->second[k] = static_cast<int32_t>(num(p[5 + k]));
          s->third[k] = static_cast<int32_t>(num(p[8 + k]));
        }
      ++r->section_name_num;
    } else if (key == "tbr" && p.size() == 3) {
      CominfTbr *t = append(&r->tbr_list);
      t->kind = static_cast<int32_t>(num(p[0]));
      if (!p[1].empty()) t->text = Cominf_StrDup(p[1].c_str());
      t->length = static_cast<int16_t>(p[1].size());
      // til_addtbr reads this first word as the table's data section size.
      t->zero[0] = static_cast<uint32_t>(num(p[2]));
    } else if (key == "change" && p.size() == 4) {
      r->change_message = 1;
      Cominf_AppendChangeMessage(&r->change_message_list, static_cast<int32_t>(num(p[0])),
                                 static_cast<int32_t>(num(p[1])), static_cast<uint16_t>(num(p[2])),
                                 static_cast<uint16_t>(num(p[3])));
    } else if (key == "nomessage" && p.size() == 2) {
      Cominf_AppendRange(&r->nomessage, static_cast<int32_t>(num(p[0])), static_cast<int32_t>(num(p[1])));
    } else if (key == "inline" && p.size() == 2) {
      CominfFileInline *e = append(&r->file_inline);
      e->name = Cominf_StrDup(p[0].c_str());
      e->second = Cominf_StrDup(p[1].c_str());
    } else if (key == "msg" && p.size() >= 3) {
      MessageRecord m{};
      m.number = static_cast<uint16_t>(num(p[0]));
      m.line = static_cast<int32_t>(num(p[1]));
      m.file_number = static_cast<uint16_t>(num(p[2]));
      // More than three parts means a third comma exists, which the nested finds locate: in
      // "3308,0,1,a,b" it is at index 8, so the text is "a,b".
      if (p.size() > 3) {
        // The insertion may hold commas; it runs to the end of the item.
        std::string text = value.substr(value.find(',', value.find(',', value.find(',') + 1) + 1) + 1);
        // The extra character stores the terminating zero as part of the text, so "a,b" takes
        // four.
        m.text.assign(text.c_str(), text.size() + 1);
      }
      // Records wait until all items are read, so message_file_name may come after msg on the
      // command line.
      messages.push_back(m);
    } else if (key == "file" || key == "section" || key == "tbr" || key == "change" || key == "nomessage" ||
               key == "inline" || key == "msg") {
      // A list key gets here only with the wrong number of parts; without this branch it would be
      // tried as a record field.
      usage(item);
    } else {
      set_field(r, key, value, item);
    }
  }
  if (!messages.empty()) {
    // Append mode keeps records already in the message file.
    FILE *f = r->message_file_name ? std::fopen(r->message_file_name, "ab") : nullptr;
    if (!f) usage("msg (no message_file_name)");
    for (const MessageRecord &m : messages)
      if (Msg_WriteRecord(f, m) != 0) return 1;
    std::fclose(f);
  }
  Cominf_Write(0, argv[1]);
  return 0;
}
