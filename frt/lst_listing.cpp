// The source listing built from the listing-information file that the
// preceding language front end wrote: one record per line (a letter, then
// its text).  Source lines are listed with their sequence number, file and
// line, broken into continuation lines at the list width; diagnostics are
// counted into the record.  In object-listing mode every physical line starts
// with a binary tag of depth, file number and line instead of page titles.
#include "frt/lst_listing.h"

#include <cstring>
#include <string>
#include <vector>

#include "cmn/bytes.h"
#include "cmn/title.h"
#include "frt/frt.h"
#include "platform/fs.h"
#include "platform/mbcs.h"

namespace {

constexpr long kRecordRoom = 32770;
constexpr long kLongLineControl = 1024;

struct FileEntry {
  int16_t fileno;
  int32_t line;
  std::string name;
};

struct Listing {
  FILE* out = nullptr;
  uint16_t options = 0;
  int width = 132;
  int length = 0;
  int tab = 8;
  int page = 0;
  int lines_on_page = 0;
  bool page_started = false;
  int32_t seq = 1;
  std::vector<FileEntry> stack;
  std::vector<std::pair<std::string, int16_t>> known;
  int16_t counter = 1;
  int32_t pending_lines = 0;   // continuation lines still to add to the line number
};
Listing* g = nullptr;

const char* source_name() { return fe_cominf ? fe_cominf->filename.c_str() : ""; }

void out(const void* p, size_t n) {
  if (!n) return;
  if (!g->out || fwrite(p, 1, n, g->out) != n) {
    fe_msg_output(source_name(), 0, 3303, nullptr);
    frt_exit(4);
  }
}
void out(const std::string& s) { out(s.data(), s.size()); }

FileEntry& top() { return g->stack.back(); }

void msg_here(int msgno) {
  const FileEntry* e = g->stack.empty() ? nullptr : &top();
  fe_msg_output(e ? e->name.c_str() : source_name(), e ? e->line : 0, msgno, nullptr);
}

}  // namespace

std::string lst_rightAligned(const std::string& digits, int width) {
  if ((int)digits.size() >= width) return digits;
  return std::string((size_t)(width - (int)digits.size()), ' ') + digits;
}

std::string utoa_r(uint32_t v, int width) { return lst_rightAligned(std::to_string(v), width); }
std::string itoa_r(int32_t v, int width) { return lst_rightAligned(std::to_string(v), width); }

std::string lst_basename(const std::string& path, int width) {
  std::string base = Plat_BaseName(path);
  if ((int)base.size() > width) base.resize((size_t)width);
  return lst_rightAligned(base, width);
}

int lst_tabsp(int column, int tab) {
  if (tab <= 0) tab = 8;
  if (column < 26) return 26 - column;
  return tab - (column - 26) % tab;
}

bool lst_mblead(unsigned char c) {
  const int16_t code = fe_cominf ? fe_cominf->language : 2;
  if (code == 1) return Plat_IsLeadByte(c);  // Shift-JIS
  if (code == 0) return c >= 0xA1 && c <= 0xFE;                                 // EUC
  return false;
}

bool lst_mbtail(const char* text, long pos) {
  // Walk from the start so that a trailing byte that looks like a lead byte
  // is not mistaken for one.
  long i = 0, last = -1;
  while (i < pos) {
    last = i;
    i += (lst_mblead((unsigned char)text[i]) && i + 1 < pos) ? 2 : 1;
  }
  return last >= 0 && pos - last == 2;
}

namespace {

void colhead() {
  static const char kHead[] =
      "       Seq       File       Line   0----+----1----+----2----+----3----+----4----+----5----+----6----+----7----"
      "+----8----+----9----+----0----+-";
  std::string h(kHead);
  if ((int)h.size() > g->width) h.resize((size_t)g->width);
  out(h + "\n");
  ++g->lines_on_page;
}

void endpage() {
  if (g->length <= 0) return;
  while (g->lines_on_page < g->length) {
    out("\n", 1);
    ++g->lines_on_page;
  }
}

void newpage() {
  if (g->page_started) endpage();
  g->page_started = true;
  ++g->page;
  g->lines_on_page = 0;
  char title[512] = {};
  int n = Title_PrintHeader(title, (int16_t)g->page);
  if (n > 132 || n < 0) {
    fe_msg_output(source_name(), 0, 4428, nullptr);
    frt_exit(5);
  }
  out(title, (size_t)n + 1);
  out("\n", 1);
  g->lines_on_page += 2;
  if (g->page == 1) {
    out("************ SOURCE LISTING ************\n\n");
    out("FILE NAME: ");
    std::string name = source_name();
    const int piece = fe_cominf && fe_cominf->list_file_width > 11 ? fe_cominf->list_file_width - 11 : 0;
    if (piece > 0 && (int)name.size() > piece) {
      out(name.substr(0, (size_t)piece));
      for (size_t at = (size_t)piece; at < name.size(); at += (size_t)piece) {
        out("\n           ");
        out(name.substr(at, (size_t)piece));
        ++g->lines_on_page;
      }
    } else {
      out(name);
    }
    out("\n\n");
    g->lines_on_page += 4;
  }
  colhead();
}

void physical_begin() {
  if (g->options & 0x02) {
    uint8_t tag[7];
    tag[0] = g->stack.size() > 1 ? '1' : '0';
    Bytes_Put16(tag + 1, (uint32_t)(g->stack.empty() ? 0 : top().fileno));
    Bytes_Put32(tag + 3, (uint32_t)(g->stack.empty() ? 0 : top().line));
    out(tag, sizeof tag);
  } else if (!g->page_started || (g->length > 0 && g->lines_on_page > g->length - 4)) {
    newpage();
  }
}

void physical_end() {
  out("\n", 1);
  ++g->lines_on_page;
}

void advance() {
  ++g->seq;
  if (!g->stack.empty()) {
    top().line += 1 + g->pending_lines;
    g->pending_lines = 0;
  }
}

}  // namespace

void lst_line(const char* text, long n, int marker) {
  if (!(g->options & 0x11)) {
    advance();
    return;
  }
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) --n;
  physical_begin();
  std::string line;
  line += (g->options & 0x02) ? std::string(10, ' ') : itoa_r(g->seq, 10);
  line += " ";
  line += lst_basename(g->stack.empty() ? std::string() : top().name, 10);
  line += itoa_r(g->stack.empty() ? 0 : top().line, 11);
  line += marker == 1 ? " X  " : marker == 2 ? "  E " : "    ";
  int col = (int)line.size();
  int owed = 0;  // spaces of a tab that did not fit
  long i = 0;
  for (;;) {
    while (i < n || owed > 0) {
      if (owed > 0) {
        int room = g->width - col;
        int put = owed < room ? owed : room;
        line.append((size_t)put, ' ');
        col += put;
        owed -= put;
        if (owed > 0) break;
        continue;
      }
      const unsigned char c = (unsigned char)text[i];
      if (c == '\t') {
        owed = lst_tabsp(col, g->tab);
        ++i;
        continue;
      }
      if (c == '\v' || c == '\f') {
        if (col + 1 > g->width) break;
        line += ' ';
        ++col;
        ++i;
        continue;
      }
      const int w = (lst_mblead(c) && i + 1 < n) ? 2 : 1;
      if (col + w > g->width) break;
      line.append(text + i, (size_t)w);
      col += w;
      i += w;
    }
    out(line);
    physical_end();
    if (i >= n && owed == 0) break;
    physical_begin();
    line.assign(25, ' ');
    line += '+';
    col = 26;
  }
  advance();
}

namespace {

// Record reader with one record of look-ahead.
struct Reader {
  FILE* fp = nullptr;
  std::vector<char> buf = std::vector<char>(kRecordRoom + 2);
  std::string next;
  bool have_next = false;
  bool eof = false;

  bool fetch(std::string& rec) {
    if (have_next) {
      rec.swap(next);
      have_next = false;
      return true;
    }
    if (eof) return false;
    long n = fe_read_line(buf.data(), kRecordRoom + 1, fp);
    if (n == 0) {
      eof = true;
      return false;
    }
    if (n == -1) {
      msg_here(3020);
      frt_exit(4);
    }
    if (n == -2 || (n >= kRecordRoom && buf[(size_t)n - 1] != '\n')) {
      msg_here(3008);
      frt_exit(4);
    }
    rec.assign(buf.data(), (size_t)n);
    return true;
  }
  const std::string* peek() {
    if (!have_next) {
      std::string r;
      if (!fetch(r)) return nullptr;
      next.swap(r);
      have_next = true;
    }
    return &next;
  }
};

std::string body_of(const std::string& rec) {
  std::string t = rec.substr(1);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t;
}

// Whether a listed line continues on the next record.
bool continues(const std::string& text) {
  const size_t n = text.size();
  if (n >= 3 && text.compare(n - 3, 3, "?\?/") == 0) return true;
  if (!(g->options & 0x10) || n == 0 || text[n - 1] != '\\') return false;
  return !lst_mbtail(text.data(), (long)n);
}

int16_t number_of(const std::string& name) {
  for (auto& k : g->known)
    if (k.first == name) return k.second;
  g->known.emplace_back(name, ++g->counter);
  return g->counter;
}

// L <line> "<name>" [flag]
bool parse_line_control(const std::string& text, int32_t& line, std::string& name, int& flag) {
  size_t q1 = text.find('"'), q2 = text.rfind('"');
  if (q1 == std::string::npos || q2 == q1) return false;
  line = (int32_t)strtol(text.c_str(), nullptr, 10);
  name = text.substr(q1 + 1, q2 - q1 - 1);
  flag = 0;
  for (size_t i = q2 + 1; i < text.size(); ++i)
    if (text[i] == '1' || text[i] == '2') {
      flag = text[i] - '0';
      break;
    }
  return true;
}

void list_source(Reader& r, const std::string& rec, bool skipped_part) {
  const bool macro = (g->options & 0x10) != 0;
  std::string text = body_of(rec);
  const std::string* nx = r.peek();
  int marker = skipped_part && macro ? 1 : 0;
  if (nx && !nx->empty() && (*nx)[0] == 'X' && macro) {
    std::string x;
    r.fetch(x);
    std::string xt = body_of(x);
    lst_line(xt.data(), (long)xt.size(), skipped_part ? 1 : 2);
  } else {
    lst_line(text.data(), (long)text.size(), marker);
  }
  // continuation lines of a line that ends with a backslash
  std::string last = text;
  int skipped = 0;
  while (continues(last)) {
    const std::string* c = r.peek();
    if (!c || c->empty() || (*c)[0] != rec[0]) break;
    std::string cont;
    r.fetch(cont);
    last = body_of(cont);
    ++skipped;
  }
  if (skipped && !g->stack.empty() && top().fileno == 1) g->pending_lines += skipped;
}

void release() {
  g->stack.clear();
  g->known.clear();
}

}  // namespace

bool lst_read(FILE* list_out, uint16_t options) {
  FeCominf* c = fe_cominf;
  const std::string path = c ? c->cpp_listing_info : std::string();
  FILE* fp = path.empty() ? nullptr : fopen(path.c_str(), "rb");
  if (!fp) {
    fe_msg_output(source_name(), 0, 3300, path.empty() ? nullptr : path.c_str());
    frt_exit(4);
  }
  Listing state;
  g = &state;
  g->out = list_out;
  g->options = options;
  g->width = c->list_file_width > 0 ? c->list_file_width : 132;
  g->length = c->list_file_length > 0 ? c->list_file_length : 0;
  g->tab = c->tab_clum_number > 0 ? c->tab_clum_number : 8;
  Reader r;
  r.fp = fp;
  std::string rec;
  int skip_depth = 0;
  bool stopped = false;
  while (r.fetch(rec)) {
    const char letter = rec.empty() ? '\n' : rec[0];
    if (letter == 'L') {
      int32_t line = 0;
      std::string name;
      int flag = 0;
      if (!parse_line_control(body_of(rec), line, name, flag)) {
        msg_here(4099);
        frt_exit(5);
      }
      if ((long)rec.size() > kLongLineControl && flag != 2) {
        stopped = true;
        break;
      }
      if (g->stack.empty()) {
        if (!c->file_inline.empty()) {
          g->counter = c->file_counter > 0 ? c->file_counter : 1;
          for (FeFileInfo* e = c->file_name_no_list; e; e = e->next) g->known.emplace_back(e->name, e->fileno);
        }
        g->known.emplace_back(name, 1);
        g->stack.push_back(FileEntry{1, line, name});
        continue;
      }
      const bool lists_includes = (options & 0x0A) != 0;
      if (flag == 1) {
        if (!lists_includes) {
          ++skip_depth;
          if (skip_depth > 1) continue;
        }
        g->stack.push_back(FileEntry{number_of(name), line, name});
      } else if (flag == 2) {
        if (!lists_includes && skip_depth > 1) {
          --skip_depth;
          continue;
        }
        if (skip_depth > 0) --skip_depth;
        if (g->stack.size() > 1) g->stack.pop_back();
        top().line = line;
      } else if (skip_depth == 0) {
        top().fileno = number_of(name);
        top().name = name;
        top().line = line;
      }
      continue;
    }
    if (skip_depth > 0 && letter != 'R' && letter != 'W' && letter != 'E' && letter != 'C') continue;
    switch (letter) {
      case 'N': list_source(r, rec, false); break;
      case 'S': list_source(r, rec, true); break;
      case 'X': break;
      case 'R': ++c->info_message_number; break;
      case 'W': ++c->warning; break;
      case 'E':
      case 'C': ++c->error; break;
      case 'r':
      case 'w':
      case 'e':
      case 'c': break;
      default:
        msg_here(4099);
        frt_exit(5);
    }
  }
  if (!stopped && !(options & 0x02) && g->page_started) endpage();
  release();
  fclose(fp);
  g = nullptr;
  return !stopped && c->error != 0;
}
