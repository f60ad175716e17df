// Source input: logical lines for the lexer.  Physical lines are read from a
// stack of open files, trigraphs replaced, backslash-continued lines joined
// into one line buffer (which always ends with a line feed), and each
// position in the buffer maps back to its file line and listing number.
#include <cstring>
#include <vector>

#include "cmn/bytes.h"
#include "cmn/fileio.h"
#include "frt/dbg_dwi.h"
#include "frt/lexer.h"

char src_linebuf[32770 + 8];
SrcAsmCopy src_asm;
bool src_eof = false;
long src_lines_read = 0;
int16_t src_depth = 0;

namespace {

struct FileEnt {
  FILE* fp;
  FeFileInfo* info;
  int32_t line;
  int32_t list;
  std::string path;   // the name the stream was opened with
  long offset;        // read position while the stream is closed
};
FileEnt g_stack[32];

struct LineRec {
  long start;
  int32_t line;
  int32_t list;
};
std::vector<LineRec> g_lines;
bool g_last_continued = false;

// Line numbers are unsigned 32-bit counts kept in signed words (a #line may
// set any of them up to 4294967295); the number of the following line is
// counted without a signed overflow, and the last number stays the last.
int32_t following_line(int32_t line) {
  return line == (int32_t)0xFFFFFFFF ? line : (int32_t)((uint32_t)line + 1u);
}
// A listing number simply counts on.
int32_t following_list(int32_t list) { return (int32_t)((uint32_t)list + 1u); }
long g_line_len = 0;          // bytes of the logical line in the buffer, line feed included
bool g_start_comment = false; // nxt_line is skipping a comment that opens a line
bool g_body_keep = false;     // body mode: the current line still holds body text
const char* g_body_from = nullptr;

// The line in the buffer is finished inside a comment that nxt_line skips:
// in an assembly-copy mode it belongs to the assembly-source file.
void asm_copy_finished_line() {
  if (g_start_comment && src_asm.mode != SRC_ASM_OFF) src_asm_write(src_linebuf, g_line_len);
}

// Body mode: the line is scanned to its end for the closing brace.
void scan_body_line(const char* p) {
  src_asm.brace = nullptr;
  while (*p != '\n' && *p) {
    if (p[0] == '/' && (p[1] == '/' || p[1] == '*')) return;
    if (p[0] == '*' && p[1] == '/') {
      frt_msg(src_fileno(), pos_line(p), 2500, "*/");
      p += 2;
      continue;
    }
    if (*p == '}') {
      src_asm.brace = p;
      return;
    }
    if ((unsigned char)*p >= 0x80 && lx_mbvalid(p)) p += mb_len((unsigned char)*p);
    else ++p;
  }
}

void trigraph(char* p, long* len) {
  static const char from[] = "=(/)'<!>-";
  static const char to[] = "#[\\]^{|}~";
  long n = *len;
  long w = 0;
  for (long r = 0; r < n;) {
    if (r + 2 < n && p[r] == '?' && p[r + 1] == '?') {
      const char* q = strchr(from, p[r + 2]);
      if (q && p[r + 2]) {
        p[w++] = to[q - from];
        r += 3;
        continue;
      }
    }
    p[w++] = p[r++];
  }
  *len = w;
}

// Under Shift-JIS a trailing backslash may be the second byte of a character.
bool backslash_is_trail(const char* line, long len) {
  if (!fe_cominf || fe_cominf->language != 1) return false;
  long i = 0;
  while (i < len - 2) {
    unsigned char c = (unsigned char)line[i];
    if (is_mblead(c)) {
      if (i + 1 == len - 2) return true;
      i += 2;
    } else {
      ++i;
    }
  }
  return false;
}

void end_file() {
  FileEnt& e = g_stack[src_depth - 1];
  if (e.fp && fclose(e.fp) != 0) {
    frt_msg(src_fileno(), src_cur_line(), 4151, nullptr);
    frt_exit(5);
  }
  e.fp = nullptr;
  int32_t list = e.list;
  --src_depth;
  if (src_depth > 0) g_stack[src_depth - 1].list = list;
  // Back at a depth that closed an outer file when it was left: reopen it.
  int d = src_depth;
  if (d >= 6 && d <= 30) {
    FileEnt& o = g_stack[d - 5];
    if (!o.fp) {
      o.fp = File_Open(o.path.c_str(), "rb");
      if (!o.fp || fseek(o.fp, o.offset, SEEK_SET) != 0) {
        frt_msg(src_fileno(), src_cur_line(), 4152, nullptr);
        frt_exit(5);
      }
    }
  }
}

}  // namespace

void src_reset() {
  // Streams left open by an abandoned run are closed.
  for (int i = 0; i < src_depth; ++i)
    if (g_stack[i].fp) fclose(g_stack[i].fp);
  src_depth = 0;
  g_stack[0] = FileEnt{nullptr, nullptr, 0, 0, std::string(), 0};
  src_eof = false;
  src_lines_read = 0;
  g_lines.clear();
  src_linebuf[0] = '\n';
  g_last_continued = false;
  g_line_len = 0;
  g_start_comment = false;
  g_body_keep = false;
  src_asm = SrcAsmCopy();
}

FeFileInfo* get_finfo(const char* name, long len) {
  FeCominf* c = fe_cominf;
  std::string nm(name, len);
  // In a file-inline group the list travels from unit to unit and the record
  // counts the numbers handed out.
  bool group = !c->file_inline.empty();
  if (!c->file_name_no_list) {
    auto* r = new FeFileInfo();
    r->fileno = group && c->file_inline_append ? ++c->file_counter : 1;
    r->name = nm;
    c->file_name_no_list = r;
    return r;
  }
  FeFileInfo* last = nullptr;
  for (FeFileInfo* e = c->file_name_no_list; e; e = e->next) {
    if (fe_path_equal(e->name, nm)) return e;
    last = e;
  }
  auto* r = new FeFileInfo();
  r->fileno = (int16_t)(last->fileno + 1);
  r->name = nm;
  if (group) c->file_counter = r->fileno;
  if (group && !c->file_inline_append && c->file_name_no_list->fileno != 1) {
    r->fileno = 1;
    r->next = c->file_name_no_list;
    c->file_name_no_list = r;
  } else {
    last->next = r;
  }
  return r;
}

int16_t src_fileno() {
  if (src_depth <= 0) return 1;
  return g_stack[src_depth - 1].info->fileno;
}

const char* src_filename() {
  if (src_depth <= 0) return fe_cominf ? fe_cominf->filename.c_str() : "";
  return g_stack[src_depth - 1].info->name.c_str();
}

FeFileInfo* src_cur_finfo() { return src_depth > 0 ? g_stack[src_depth - 1].info : nullptr; }

int32_t src_cur_line() {
  if (!g_lines.empty()) return g_lines.front().line;
  // After the end of input: the main file's last line.
  return src_depth > 0 ? g_stack[src_depth - 1].line : g_stack[0].line;
}

void src_set_line(FeFileInfo* fi, int32_t v) {
  if (src_depth <= 0) return;
  FileEnt& e = g_stack[src_depth - 1];
  if (fi) e.info = fi;
  e.line = v;
  for (LineRec& r : g_lines) r.line = v;
}

void open_main() {
  src_reset();
  const std::string& n = fe_cominf->filename;
  if (open_src(n.c_str(), (long)n.size() + 1) == 1) {
    if (fe_cominf->compiler != 1) fe_msg_output(n.c_str(), 0, 3019, nullptr);
    frt_exit(4);
  }
}

int open_src(const char* name, long len) {
  std::string nm(name, len > 0 && name[len - 1] == 0 ? len - 1 : len);
  std::string path = nm;
  if (fe_cominf->has_cpp && nm == fe_cominf->filename && !fe_cominf->cpp_source_name.empty())
    path = fe_cominf->cpp_source_name;
  FILE* fp = File_Open(path.c_str(), "rb");
  if (!fp) return 1;
  if (src_depth >= 31) {
    fclose(fp);
    frt_msg(src_fileno(), src_cur_line(), 3010, nullptr);
    frt_exit(4);
  }
  int32_t list = src_depth > 0 ? g_stack[src_depth - 1].list : 0;
  FeFileInfo* info = get_finfo(nm.c_str(), (long)nm.size());
  if (src_depth > 0 && !g_lines.empty()) {
    // The includer resumes after its #include line.
    g_stack[src_depth - 1].line = g_lines.back().line;
    g_stack[src_depth - 1].list = g_lines.back().list;
    list = g_lines.back().list;
    g_lines.clear();
  }
  // At most six files stay open: from depth 6 on, the file four levels up is
  // closed while the deeper files are read, and reopened when its turn comes.
  int d = src_depth;
  if (d >= 6 && d <= 30) {
    FileEnt& o = g_stack[d - 5];
    if (o.fp) {
      o.offset = ftell(o.fp);
      if (fclose(o.fp) != 0) {
        o.fp = nullptr;
        frt_msg(src_fileno(), src_cur_line(), 4151, nullptr);
        frt_exit(5);
      }
      o.fp = nullptr;
    }
  }
  g_stack[src_depth] = FileEnt{fp, info, 0, list, path, 0};
  ++src_depth;
  if (fe_cominf->dwarf && src_depth > 1) dwi_add_include(src_depth, info->fileno);
  int r = nxt_line();
  while (r == 1) {
    lx_pos = lx_p;
    r = pp_dirs();
  }
  return r;
}

int rd_line() {
  asm_copy_finished_line();
  for (;;) {
    if (src_depth <= 0) {
      src_eof = true;
      src_linebuf[0] = '\n';
      g_lines.clear();
      return -1;
    }
    FileEnt& e = g_stack[src_depth - 1];
    if (!g_lines.empty()) {
      e.line = g_lines.back().line;
      e.list = g_lines.back().list;
    }
    g_lines.clear();
    long used = 0;
    bool first = true;
    for (;;) {
      long room = 32770 - used;
      long n = fe_read_line(src_linebuf + used, room, e.fp);
      if (n == 0) {
        if (!first) {
          // A continuation ran into the end of the file: keep what was joined.
          src_linebuf[used++] = '\n';
          g_last_continued = true;
          goto have_line;
        }
        bool cont = g_last_continued;
        int32_t lastline = e.line;
        end_file();
        if (src_depth == 0) {
          if (cont) frt_msg(g_stack[0].info->fileno, lastline, 2407, nullptr);
          src_eof = true;
          src_linebuf[0] = '\n';
          fe_cominf->source_line = g_stack[0].line;
          return -1;
        }
        g_last_continued = false;
        break;  // read on in the includer
      }
      if (n == -1) {
        frt_msg(src_fileno(), src_cur_line(), 3020, e.info->name.c_str());
        frt_exit(4);
      }
      if (n == -2) {
        frt_msg(src_fileno(), following_line(e.line), 3008, nullptr);
        frt_exit(4);
      }
      ++src_lines_read;
      int32_t ln = following_line(e.line);
      int32_t ls = e.line == (int32_t)0xFFFFFFFF ? e.list : following_list(e.list);
      if (!first) {
        ln = following_line(g_lines.back().line);
        ls = (fe_cominf->list_file_info & 16) ? g_lines.back().list : following_list(g_lines.back().list);
      }
      trigraph(src_linebuf + used, &n);
      g_lines.push_back(LineRec{used, ln, ls});
      first = false;
      char* line = src_linebuf + used;
      if (n >= 2 && line[n - 2] == '\\' && !backslash_is_trail(line, n)) {
        used += n - 2;
        g_last_continued = true;
        continue;
      }
      g_last_continued = false;
      used += n;
      goto have_line;
    }
    continue;
  have_line:
    src_linebuf[used] = 0;
    g_line_len = used;
    return 0;
  }
}

namespace {
int at_end() {
  src_linebuf[0] = '\n';
  src_linebuf[1] = 0;
  g_line_len = 1;
  lx_p = src_linebuf;
  return -1;
}
}  // namespace

int nxt_line() {
  if (src_asm.mode == SRC_ASM_BODY && g_body_keep) {
    // The body began on the current line: its text is scanned first.
    g_body_keep = false;
    lx_p = const_cast<char*>(g_body_from);
  } else {
    if (src_eof || rd_line() == -1) return at_end();
    lx_p = src_linebuf;
  }
  if (lx_substate == 2) return 0;
  for (;;) {
    while (*lx_p == ' ' || *lx_p == '\t' || *lx_p == '\v' || *lx_p == '\f') ++lx_p;
    if (src_asm.mode == SRC_ASM_BODY) scan_body_line(lx_p);
    if (lx_p[0] == '/' && (lx_p[1] == '*' || lx_p[1] == '/')) {
      bool to_line_end = lx_p[1] == '/';
      g_start_comment = true;
      int r = skp_cmt();
      if (r == 0 && to_line_end) {
        // The line ends inside the comment: it is done, and the next one is read.
        r = src_eof ? -1 : rd_line();
        lx_p = src_linebuf;
      }
      g_start_comment = false;
      if (r == -1) return at_end();
      continue;
    }
    break;
  }
  if (*lx_p == '#') {
    ++lx_p;
    return 1;
  }
  return 0;
}

int32_t pos_line(const char* p) {
  long off = p - src_linebuf;
  int32_t v = g_lines.empty() ? src_cur_line() : g_lines.front().line;
  for (const LineRec& r : g_lines)
    if (r.start <= off) v = r.line;
  return v;
}

int32_t pos_list(const char* p) {
  long off = p - src_linebuf;
  int32_t v = g_lines.empty() ? 0 : g_lines.front().list;
  for (const LineRec& r : g_lines)
    if (r.start <= off) v = r.list;
  return v;
}

void src_asm_begin(int mode, int16_t file, int32_t line, int32_t list, int column, const char* body_from) {
  src_asm = SrcAsmCopy();
  src_asm.mode = mode;
  src_asm.file = file;
  src_asm.line = line;
  src_asm.list = list;
  src_asm.column = mode == SRC_ASM_BODY ? column : 0;
  g_body_keep = false;
  if (mode == SRC_ASM_BODY && body_from) {
    const char* p = body_from;
    while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f') ++p;
    g_body_keep = *p != '\n' && *p != 0;
    g_body_from = body_from;
  }
}

void src_asm_header() {
  if (src_asm.mode == SRC_ASM_OFF || !asl_buf->buffp || src_asm.header) return;
  // File number, line and list number of the block's start, then its
  // length word, patched when the block ends.
  unsigned char head[10];
  Bytes_Put16(head, (uint16_t)src_asm.file);
  Bytes_Put32(head + 2, (uint32_t)src_asm.line);
  Bytes_Put32(head + 6, (uint32_t)src_asm.list);
  bufwrt(asl_buf, head, sizeof head);
  buflsh(asl_buf);
  src_asm.lenpos = ftell(asl_buf->buffp);
  unsigned char zero[4] = {0, 0, 0, 0};
  bufwrt(asl_buf, zero, 4);
  src_asm.header = true;
}

void src_asm_write(const char* text, long length) {
  if (src_asm.mode == SRC_ASM_OFF || !asl_buf->buffp) return;
  src_asm_header();
  long skip = 0;
  if (src_asm.column > 0) {
    // The first line of a body: blanks stand for what precedes the body.
    static const char blanks[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (long left = src_asm.column; left > 0; left -= 64) bufwrt(asl_buf, blanks, left < 64 ? left : 64);
    skip = src_asm.column < length - 1 ? src_asm.column : (length > 0 ? length - 1 : 0);
    src_asm.count += src_asm.column;
    src_asm.column = 0;
  }
  bufwrt(asl_buf, text + skip, length - skip);
  src_asm.count += length - skip;
}

long src_asm_end() {
  long written = -1;
  if (src_asm.header && asl_buf->buffp) {
    buflsh(asl_buf);
    unsigned char len[4];
    Bytes_Put32(len, (uint32_t)src_asm.count);
    fseek(asl_buf->buffp, src_asm.lenpos, SEEK_SET);
    bufwrt(asl_buf, len, 4);
    buflsh(asl_buf);
    fseek(asl_buf->buffp, 0, SEEK_END);
    written = src_asm.count;
  }
  src_asm = SrcAsmCopy();
  g_body_keep = false;
  return written;
}
