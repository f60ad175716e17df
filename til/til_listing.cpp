// Listing completion of kxctil: the statistics block (message counts, source
// lines, section sizes, symbol counts and the command parameters) appended to
// the temporary listing with line folding and paging, then the listing moved
// to the user's listing file.
//
// The block is a fixed template of lines, each a label and at most one value;
// the section lines expand to one line per section of the compilation (three
// when -stuff splits a section by alignment).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fs.h"
#include "cmn/text.h"
#include "cmn/fileio.h"
#include "cmn/title.h"
#include "cnt/drvlib.h"
#include "til/til.h"

namespace {

// ---------------------------------------------------------------------------
// Page state and line writing.

struct Page {
  FILE *f;
  int lines = 0;     // lines written on the current page
  int page = 1;
  int per_page = 0;  // 0: no paging
  size_t width = 0;  // 0: no folding
};

void put(Page &p, const std::string &text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), p.f) != text.size()) til_fatal(3303);
}

// The page header line with its newline.  The buffer is sized from the
// record's width, which the header pads to.
std::string page_header(int page) {
  int width = Til.cmn->list_file_width > 0 ? Til.cmn->list_file_width : 0;
  std::vector<char> buffer(static_cast<size_t>(width) + 256);
  int n = Title_PrintHeader(buffer.data(), static_cast<int16_t>(page));
  return std::string(buffer.data(), static_cast<size_t>(n)) + "\n";
}

void count_line(Page &p) {
  ++p.lines;
  if (p.per_page > 0 && p.lines > p.per_page) {
    put(p, "\n\n\n\n");
    ++p.page;
    put(p, page_header(p.page) + "\n\n");
    p.lines = 4;
  }
}

// One logical line, folded at the listing width.  Continuation style 0 starts
// every further piece with 17 blanks and '+' (the text goes on in column 18),
// style 1 at column 0.  A text holding newlines is cut at each of them too.
void til_putline(Page &p, const std::string &text, int style) {
  size_t body = text.size() - (!text.empty() && text.back() == '\n' ? 1 : 0);
  if (p.width == 0 || body <= p.width + 1) {
    put(p, text);
    count_line(p);
    return;
  }
  const std::string prefix = style == 0 ? std::string(17, ' ') + "+" : "";
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    std::string piece = first ? "" : prefix;
    size_t room = p.width > piece.size() ? p.width - piece.size() : 1;
    for (size_t n = 0; n < room && pos < text.size() && text[pos] != '\n'; ++n) piece += text[pos++];
    // The newline that ends the text taken belongs to this piece.
    if (pos < text.size() && text[pos] == '\n') ++pos;
    piece += '\n';
    put(p, piece);
    count_line(p);
    first = false;
  }
}

// Eight upper-case hexadecimal digits, most significant first.
std::string til_hex8(uint32_t value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) s[static_cast<size_t>(i)] = digits[value & 0xF];
  return s;
}

// Label, then the value right-aligned to end at `column` (0: directly after).
std::string valued(const std::string &label, const std::string &value, int column) {
  std::string s = label;
  if (column > 0 && s.size() + value.size() < static_cast<size_t>(column))
    s.append(static_cast<size_t>(column) - s.size() - value.size(), ' ');
  return s + value;
}

std::string til_readparams() {
  std::string name = Str_OrEmpty(Til.cmn->esf_file_name);
  if (name.empty()) return "";
  Plat_FileContents contents;
  if (!contents.load(name.c_str())) til_fatal(contents.opened() ? 3302 : 3300);
  // The text ends at its first zero byte, as a C string would.
  std::string text(contents.data(), contents.size());
  return text.substr(0, std::strlen(text.c_str()));
}

// ---------------------------------------------------------------------------
// Section list of the statistics.

enum { KIND_P, KIND_C, KIND_D, KIND_B };

struct SectionNode {
  int32_t kind;        // 1 ordinary, 2/3 $G0/$G1, -1 $X/$Y, -2 absolute address
  std::string name;
  uint32_t size[4];    // P, C, D, B
  uint32_t part1[4];   // 1-byte-aligned part ($1)
  uint32_t part2[4];   // 2-byte-aligned part ($2)
  bool tbr;            // a TBR function table
};

std::vector<SectionNode> section_nodes() {
  std::vector<SectionNode> nodes;
  for (const CominfSection *s = Til.cmn->section_name_list; s; s = s->next) {
    SectionNode n{s->number, Str_OrEmpty(s->name), {}, {}, {}, false};
    for (int k = 0; k < 4; ++k) {
      n.size[k] = static_cast<uint32_t>(s->size[k]);
      n.part1[k] = static_cast<uint32_t>(s->second[k]);
      n.part2[k] = static_cast<uint32_t>(s->third[k]);
    }
    nodes.push_back(n);
  }
  return nodes;
}

// The TBR function tables count as data sections named $TBR<name>.
void til_addtbr(std::vector<SectionNode> &nodes) {
  for (const CominfTbr *t = Til.cmn->tbr_list; t; t = t->next) {
    SectionNode n{t->kind, Str_OrEmpty(t->text), {}, {}, {}, true};
    n.size[KIND_D] = t->zero[0];
    nodes.push_back(n);
  }
}

bool data_empty(const SectionNode &n) {
  return n.size[KIND_D] == 0 && n.part1[KIND_D] == 0 && n.part2[KIND_D] == 0;
}

// The nodes shown on the line of section kind k, in list order.  The
// $G0/$G1 pair holds GBR data only; it is shown on the DATA line when used.
std::vector<const SectionNode *> shown_nodes(const std::vector<SectionNode> &nodes, int k) {
  std::vector<const SectionNode *> shown;
  size_t i = 0;
  while (i < nodes.size()) {
    shown.push_back(&nodes[i]);
    size_t j = i + 1;
    for (;;) {
      if (j >= nodes.size()) break;
      const SectionNode &c = nodes[j];
      if (k != KIND_D) {
        if (c.tbr) ++j;
        else if (c.kind == 2) j += 2;
        else break;
      } else {
        if (c.tbr && c.size[KIND_D] == 0) {
          ++j;
        } else if (c.kind == 2 && data_empty(c)) {
          ++j;
          if (j < nodes.size() && nodes[j].kind == 3 && data_empty(nodes[j])) ++j;
        } else if (c.kind == 3 && data_empty(c) && nodes[j - 1].kind == 2) {
          ++j;
        } else {
          break;
        }
      }
    }
    i = j;
  }
  return shown;
}

// Name of a section as the line of kind k shows it.
std::string section_name(const SectionNode &n, int k) {
  const COMINF *r = Til.cmn;
  const char *kind_names[4] = {r->p_section_name, r->c_section_name, r->d_section_name, r->b_section_name};
  bool dsp_or_address = n.kind == -1 || n.kind == -2;
  bool prefixed = true;
  if ((k == KIND_C || k == KIND_B) && dsp_or_address) prefixed = false;
  if (k == KIND_D && (n.kind == 2 || n.kind == 3 || dsp_or_address || n.tbr)) prefixed = false;
  std::string name = prefixed ? Str_OrEmpty(kind_names[k]) : "";
  if (n.tbr) return name + "$TBR" + n.name;
  switch (n.kind) {
    case 2: return name + "$G0";
    case 3: return name + "$G1";
    case -2: return name + (n.name.rfind(" $ADDRESS$", 0) == 0 ? n.name.substr(1) : n.name);
    case -1:
      if (n.name == " $X") return name + "$X";
      if (n.name == " $Y") return name + "$Y";
      return name + "PCDB"[k];
    default: return name + n.name;
  }
}

// Whether -stuff (or -stuff_gbr for the GBR pair) splits this section of
// kind k into its 4-, 2- and 1-byte-aligned parts.
bool split_by_alignment(const SectionNode &n, int k) {
  static const uint8_t bits[4] = {0, 0x1, 0x2, 0x4};
  bool on = (n.kind == 2 || n.kind == 3) && !n.tbr ? Til.cmn->stuff_gbr != 0 : (Til.cmn->stuff & bits[k]) != 0;
  if (!on || k == KIND_P) return false;
  for (const char *fixed : {"$BSEC", "$DSEC", "$VTBL", "$INIT"})
    if (n.name == fixed) return false;
  return true;
}

const char *const kSectionLabels[4] = {"PROGRAM  SECTION (", "CONSTANT SECTION (", "DATA     SECTION (",
                                       "BSS      SECTION ("};
const char *const kTotalLabels[4] = {"TOTAL PROGRAM  SECTION: ", "TOTAL CONSTANT SECTION: ",
                                     "TOTAL DATA     SECTION: ", "TOTAL BSS      SECTION: "};

struct Statistics {
  std::vector<SectionNode> nodes;
  uint32_t total[4] = {0, 0, 0, 0};
  uint32_t all = 0;
  uint32_t stack = 0;
};

void section_lines(Page &p, const Statistics &st, int k) {
  auto line = [&](const std::string &name, uint32_t size, bool named) {
    if (named && size == 0) return;
    til_putline(p, valued(kSectionLabels[k] + name + "): ", til_hex8(size), 62) + " Byte(s)\n", 0);
  };
  for (const SectionNode *n : shown_nodes(st.nodes, k)) {
    std::string name = section_name(*n, k);
    bool named = !n->name.empty();
    if (split_by_alignment(*n, k)) {
      line(name + "$4", n->size[k], named);
      line(name + "$2", n->part2[k], named);
      line(name + "$1", n->part1[k], named);
    } else {
      line(name, n->size[k], named);
    }
  }
}

// ---------------------------------------------------------------------------
// The template.

enum StatValue {
  SV_TEXT,          // the label alone
  SV_ERRORS, SV_WARNINGS, SV_INFOS, SV_FATAL_AFTER_INFOS,
  SV_SOURCE_LINES,
  SV_SECTION_P, SV_SECTION_C, SV_SECTION_D, SV_SECTION_B, SV_STACK,
  SV_TOTAL_P, SV_TOTAL_C, SV_TOTAL_D, SV_TOTAL_B, SV_TOTAL_STACK, SV_TOTAL_ALL,
  SV_EXTERNAL_REFERENCES, SV_EXTERNAL_DEFINITIONS, SV_SYMBOLS,
};

struct StatLine {
  const char *label;
  StatValue value;
  int column;  // the value ends here; 0: directly behind the label
};

const StatLine kTemplate[] = {
    {"", SV_TEXT, 0},
    {"", SV_TEXT, 0},
    {"******** STATISTICS INFORMATION ********", SV_TEXT, 0},
    {"", SV_TEXT, 0},
    {"", SV_TEXT, 0},
    {"********** ERROR INFORMATION ***********", SV_TEXT, 0},
    {"", SV_TEXT, 0},
    {"NUMBER OF ERRORS:", SV_ERRORS, 29},
    {"NUMBER OF WARNINGS:", SV_WARNINGS, 29},
    {"NUMBER OF INFORMATIONS:", SV_INFOS, 29},
    {"", SV_FATAL_AFTER_INFOS, 0},
    {"", SV_TEXT, 0},
    {"", SV_TEXT, 0},
    {"******* SOURCE LINE INFORMATION ********", SV_TEXT, 0},
    {"", SV_TEXT, 0},
    {"COMPILED SOURCE LINE:", SV_SOURCE_LINES, 30},
    {"", SV_TEXT, 0},
    {"", SV_TEXT, 0},
    {"", SV_TEXT, 0},
    {"******* SECTION SIZE INFORMATION *******", SV_TEXT, 0},
    {"", SV_TEXT, 0},
    {"", SV_SECTION_P, 62},
    {"", SV_SECTION_C, 62},
    {"", SV_SECTION_D, 62},
    {"", SV_SECTION_B, 62},
    {"STACK    SECTION (S): ", SV_STACK, 62},
    {"", SV_TEXT, 0},
    {kTotalLabels[0], SV_TOTAL_P, 0},
    {kTotalLabels[1], SV_TOTAL_C, 0},
    {kTotalLabels[2], SV_TOTAL_D, 0},
    {kTotalLabels[3], SV_TOTAL_B, 0},
    {"TOTAL STACK    SECTION: ", SV_TOTAL_STACK, 0},
    {"", SV_TEXT, 0},
    {"    TOTAL PROGRAM SIZE: ", SV_TOTAL_ALL, 0},
    {"", SV_TEXT, 0},
    {"", SV_TEXT, 0},
    {"", SV_TEXT, 0},
    {"********** LABEL INFORMATION ***********", SV_TEXT, 0},
    {"", SV_TEXT, 0},
    {"NUMBER OF EXTERNAL REFERENCE SYMBOLS:", SV_EXTERNAL_REFERENCES, 50},
    {"NUMBER OF EXTERNAL DEFINITION SYMBOLS:", SV_EXTERNAL_DEFINITIONS, 50},
    {"NUMBER OF INTERNAL/EXTERNAL SYMBOLS:", SV_SYMBOLS, 50},
    {"", SV_TEXT, 0},
    {"", SV_TEXT, 0},
    {"", SV_TEXT, 0},
    {"*** COMMAND PARAMETER ***", SV_TEXT, 0},
    {"", SV_TEXT, 0},
};
constexpr int kLastLine = 46;
constexpr int kLastLineAfterError = 15;
static_assert(sizeof kTemplate / sizeof kTemplate[0] == kLastLine + 1);

const char *const kFatalText = "FATAL ERROR OCCUERED";

// Section sums; a split section's $1 and $2 parts count beside its size.
void sum_sections(Statistics &st) {
  const COMINF *r = Til.cmn;
  if (r->tbr_list) til_addtbr(st.nodes);
  bool stuff = r->stuff != 0 || r->stuff_gbr != 0;
  for (const SectionNode &n : st.nodes)
    for (int k = 0; k < 4; ++k) {
      uint32_t v = n.size[k];
      if (stuff && k != KIND_P) v += n.part1[k] + n.part2[k];
      st.total[k] += v;
      st.all += v;
    }
  st.stack = r->stack_size == -1 ? 0 : static_cast<uint32_t>(r->stack_size);
  st.all += st.stack;
}

// The text of one template line, or nothing when the line is left out.
bool template_text(const StatLine &t, const Statistics &st, std::string &text) {
  const COMINF *r = Til.cmn;
  bool information = r->information != 0;
  auto number = [&](long v) { return valued(t.label, std::to_string(v), t.column); };
  auto bytes = [&](uint32_t v) { return valued(t.label, til_hex8(v), t.column) + " Byte(s)"; };
  switch (t.value) {
    case SV_TEXT: text = t.label; return true;
    case SV_ERRORS: text = number(r->error); return true;
    case SV_WARNINGS: text = number(r->warning); return true;
    case SV_INFOS:
      if (information) text = number(r->info_message_number);
      else text = Til.fatal_seen ? kFatalText : "";
      return true;
    case SV_FATAL_AFTER_INFOS: text = Til.fatal_seen && information ? kFatalText : ""; return true;
    case SV_SOURCE_LINES:
      text = valued(t.label, std::to_string(static_cast<uint32_t>(r->source_line)), t.column);
      return true;
    case SV_STACK:
    case SV_TOTAL_STACK:
      if (st.stack == 0) return false;
      text = bytes(st.stack);
      return true;
    case SV_TOTAL_P: text = bytes(st.total[KIND_P]); return true;
    case SV_TOTAL_C: text = bytes(st.total[KIND_C]); return true;
    case SV_TOTAL_D: text = bytes(st.total[KIND_D]); return true;
    case SV_TOTAL_B: text = bytes(st.total[KIND_B]); return true;
    case SV_TOTAL_ALL: text = bytes(st.all); return true;
    case SV_EXTERNAL_REFERENCES: text = number(r->external_reference); return true;
    case SV_EXTERNAL_DEFINITIONS: text = number(r->external_define); return true;
    case SV_SYMBOLS:
      text = number(static_cast<long>(r->external_reference) + r->external_define + r->label);
      return true;
    default: return false;  // section lines are written by section_lines
  }
}

void til_statistics(FILE *f) {
  const COMINF *r = Til.cmn;
  Page p{f};
  p.per_page = r->list_file_length > 0 ? r->list_file_length - 4 : 0;
  p.width = r->list_file_width > 0 ? static_cast<size_t>(r->list_file_width) : 0;
  Statistics st;
  st.nodes = section_nodes();
  if (!Til.error_seen) sum_sections(st);
  int last = Til.error_seen ? kLastLineAfterError : kLastLine;
  put(p, page_header(1));
  for (int i = 0; i <= last; ++i) {
    const StatLine &t = kTemplate[i];
    if (t.value >= SV_SECTION_P && t.value <= SV_SECTION_B) {
      section_lines(p, st, t.value - SV_SECTION_P);
      continue;
    }
    std::string text;
    if (template_text(t, st, text)) til_putline(p, text + "\n", 0);
  }
  til_putline(p, til_readparams(), 1);
}

}  // namespace

void til_listing() {
  COMINF *r = Til.cmn;
  std::string tmp = Str_OrEmpty(r->list_file_name), user = Str_OrEmpty(r->original_list_file);
  FILE *f = File_Open(tmp.c_str(), "a");
  if (!f) til_fatal(3300, tmp);
  if (r->list_file_info & 0x4) til_statistics(f);
  if (int failed = File_CloseWritten(f)) til_fatal(failed, tmp);
  if (!File_Exists(tmp) || til_samefile(tmp, user)) return;
  if (File_Exists(user) && !File_IsWritable(user)) til_fatal(3300, user);
  Plat_RemoveFile(user.c_str());
  if (til_replace(tmp.c_str(), user) != 0 && !Til.fatal_seen) til_fatal(3300, user);
  Plat_RemoveFile(tmp.c_str());
}
