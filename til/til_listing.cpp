// Listing completion of kxctil: the statistics block (message counts, source
// lines, section sizes, symbol counts and the command parameters) appended to
// the temporary listing with line folding and paging, then the listing moved
// to the user's listing file.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cmn/title.h"
#include "cnt/drvlib.h"
#include "til/til.h"

namespace {

std::string str(const char *s) { return s ? s : ""; }

struct Page {
  FILE *f;
  int lines = 0;
  int page = 1;
  int per_page;
  int width;
};

void put(Page &p, const std::string &text) {
  if (std::fputs(text.c_str(), p.f) == EOF) til_fatal(3303);
}

void count_line(Page &p) {
  ++p.lines;
  if (p.per_page > 0 && p.lines > p.per_page) {
    put(p, "\n\n\n\n");
    ++p.page;
    char header[512];
    int n = Title_PrintHeader(header, static_cast<int16_t>(p.page));
    put(p, std::string(header, static_cast<size_t>(n)) + "\n\n\n");
    p.lines = 4;
  }
}

// One logical line, folded at the listing width (style 0 continues after 17
// blanks and '+', style 1 at column 0).
void til_putline(Page &p, std::string line, int style) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  size_t width = static_cast<size_t>(p.width);
  if (width == 0 || line.size() <= width + 1) {
    put(p, line + "\n");
    count_line(p);
    return;
  }
  std::string prefix = style == 0 ? std::string(17, ' ') + "+" : "";
  size_t pos = 0;
  bool first = true;
  while (pos < line.size()) {
    size_t room = first ? width : width - std::min(width - 1, prefix.size());
    std::string piece = line.substr(pos, room);
    pos += piece.size();
    put(p, (first ? "" : prefix) + piece + "\n");
    count_line(p);
    first = false;
  }
}

std::string hex8(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

// Label, then the value right-aligned to end at `column` (0: directly after).
std::string valued(const std::string &label, const std::string &value, int column, const char *suffix = "") {
  std::string s = label;
  if (column > 0 && static_cast<int>(s.size() + value.size()) < column)
    s += std::string(static_cast<size_t>(column) - s.size() - value.size(), ' ');
  return s + value + suffix;
}

std::string til_readparams() {
  std::string name = str(Til.cmn->esf_file_name);
  if (name.empty()) return "";
  FILE *f = std::fopen(name.c_str(), "rb");
  if (!f) til_fatal(3300);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  if (std::ferror(f)) til_fatal(3302);
  if (std::fclose(f) != 0) til_fatal(3301);
  return text;
}

void til_statistics(FILE *f) {
  COMINF *r = Til.cmn;
  Page p{f, 0, 1, r->list_file_length > 0 ? r->list_file_length - 4 : 0, r->list_file_width};
  char header[512];
  int n = Title_PrintHeader(header, 1);
  put(p, std::string(header, static_cast<size_t>(n)) + "\n");
  auto line = [&](const std::string &s) { til_putline(p, s, 0); };
  auto blank = [&](int k) {
    for (int i = 0; i < k; ++i) line("");
  };
  blank(2);
  line("******** STATISTICS INFORMATION ********");
  blank(2);
  line("********** ERROR INFORMATION ***********");
  blank(1);
  line(valued("NUMBER OF ERRORS:", std::to_string(r->error), 29));
  line(valued("NUMBER OF WARNINGS:", std::to_string(r->warning), 29));
  if (r->information) {
    line(valued("NUMBER OF INFORMATIONS:", std::to_string(r->info_message_number), 29));
    line(Til.fatal_seen ? "FATAL ERROR OCCUERED" : "");
  } else {
    line(Til.fatal_seen ? "FATAL ERROR OCCUERED" : "");
    blank(1);
  }
  blank(2);
  line("******* SOURCE LINE INFORMATION ********");
  blank(1);
  line(valued("COMPILED SOURCE LINE:", std::to_string(static_cast<uint32_t>(r->source_line)), 30));
  if (!Til.error_seen) {
    blank(3);
    line("******* SECTION SIZE INFORMATION *******");
    blank(1);
    // Section sizes: one line per named node and kind, then the totals.
    uint32_t total[4] = {0, 0, 0, 0};
    bool stuff = r->stuff || r->stuff_gbr;
    const char *labels[4] = {"PROGRAM  SECTION (", "CONSTANT SECTION (", "DATA     SECTION (", "BSS      SECTION ("};
    const char *names[4] = {r->p_section_name, r->c_section_name, r->d_section_name, r->b_section_name};
    std::vector<const CominfSection *> nodes;
    for (const CominfSection *s = r->section_name_list; s; s = s->next) nodes.push_back(s);
    for (const CominfTbr *t = r->tbr_list; t; t = t->next) (void)t;
    for (const CominfSection *s : nodes)
      for (int k = 0; k < 4; ++k) {
        total[k] += static_cast<uint32_t>(s->size[k]);
        if (stuff && k > 0) total[k] += static_cast<uint32_t>(s->second[k] + s->third[k]);
      }
    uint32_t stack = r->stack_size == -1 ? 0 : static_cast<uint32_t>(r->stack_size);
    for (int k = 0; k < 4; ++k) {
      bool any = false;
      for (const CominfSection *s : nodes) {
        std::string name = str(names[k]);
        std::string own = str(s->name);
        if (s->number == 2) name += "$G0";
        else if (s->number == 3) name += "$G1";
        else if (s->number < 0 && !own.empty()) name = own[0] == ' ' ? own.substr(1) : own;
        else name += own;
        if (!own.empty() && s->size[k] == 0) continue;
        if (own.empty() && any && s->size[k] == 0) continue;
        any = true;
        line(valued(labels[k] + name + "): ", hex8(static_cast<uint32_t>(s->size[k])), 62, " Byte(s)"));
      }
      if (nodes.empty()) line(valued(labels[k] + str(names[k]) + "): ", hex8(0), 62, " Byte(s)"));
    }
    if (stack) line(valued("STACK    SECTION (S): ", hex8(stack), 62, " Byte(s)"));
    blank(1);
    line(valued("TOTAL PROGRAM  SECTION: ", hex8(total[0]), 0, " Byte(s)"));
    line(valued("TOTAL CONSTANT SECTION: ", hex8(total[1]), 0, " Byte(s)"));
    line(valued("TOTAL DATA     SECTION: ", hex8(total[2]), 0, " Byte(s)"));
    line(valued("TOTAL BSS      SECTION: ", hex8(total[3]), 0, " Byte(s)"));
    if (stack) line(valued("TOTAL STACK    SECTION: ", hex8(stack), 0, " Byte(s)"));
    blank(1);
    line(valued("    TOTAL PROGRAM SIZE: ", hex8(total[0] + total[1] + total[2] + total[3] + stack), 0, " Byte(s)"));
    blank(3);
    line("********** LABEL INFORMATION ***********");
    blank(1);
    line(valued("NUMBER OF EXTERNAL REFERENCE SYMBOLS:", std::to_string(r->external_reference), 50));
    line(valued("NUMBER OF EXTERNAL DEFINITION SYMBOLS:", std::to_string(r->external_define), 50));
    line(valued("NUMBER OF INTERNAL/EXTERNAL SYMBOLS:",
                std::to_string(r->external_reference + r->external_define + r->label), 50));
    blank(3);
    line("*** COMMAND PARAMETER ***");
    blank(1);
    std::string params = til_readparams();
    size_t pos = 0;
    while (pos < params.size()) {
      size_t nl = params.find('\n', pos);
      if (nl == std::string::npos) nl = params.size();
      til_putline(p, params.substr(pos, nl - pos), 1);
      pos = nl + 1;
    }
  }
}

}  // namespace

void til_listing() {
  COMINF *r = Til.cmn;
  std::string tmp = str(r->list_file_name), user = str(r->original_list_file);
  if (tmp.empty()) return;
  FILE *f = std::fopen(tmp.c_str(), "a");
  if (!f) til_fatal(3300);
  if (r->list_file_info & 0x4) til_statistics(f);
  if (std::fclose(f) != 0) til_fatal(3301);
  if (!File_Exists(tmp) || user.empty()) return;
  if (File_Exists(user) && !File_IsWritable(user)) til_fatal(3300);
  std::remove(user.c_str());
  if (File_Copy(tmp.c_str(), user.c_str()) != 0 && !Til.fatal_seen) til_fatal(3300);
  std::remove(tmp.c_str());
}
