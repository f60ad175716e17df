// #include, #line and #error.  The include search tries, for a quoted name,
// the main source file's folder and then the include folders in order; for a
// bracketed name only the include folders.
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "frt/lexer.h"
#include "platform/fs.h"

namespace {

std::string source_dir() {
  const std::string& f = fe_cominf->filename;
  size_t cut = std::string::npos;
  for (size_t i = 1; i < f.size(); ++i)
    if (f[i] == '\\' || f[i] == '/') cut = i;
  return cut == std::string::npos ? std::string() : f.substr(0, cut + 1);
}

// The expanded header-name text; it grows with the text, and a name longer
// than the limit is reported where the name is taken.
std::string g_expbuf;

// A #line number whose digits do not fit 64 bits: its value has wrapped and
// must not pass for a small line number.
bool too_wide(const Token& t) {
  uint64_t v = 0;
  for (int32_t i = 0; i < t.wdlen && t.wdtext[i] >= '0' && t.wdtext[i] <= '9'; ++i) {
    unsigned d = (unsigned)(t.wdtext[i] - '0');
    if (v > (UINT64_MAX - d) / 10) return true;
    v = v * 10 + d;
  }
  return false;
}

// The rest of a directive line from `p` with its macros replaced, in
// g_expbuf as a line the lexer can read again.  `spaced` puts a blank
// between tokens; a header name is the tokens' texts joined without one.
// False when the line holds no macro name (g_expbuf is left alone).
bool expand_rest(char* p, bool spaced) {
  std::string text;
  bool replaced = false;
  Token t, o;
  for (;;) {
    p = lex_buf(p, &t, 0, 1);
    if (t.sidc == 2 || t.sidc == 3) break;
    if (t.sidc == 1) continue;
    if (t.varc == 2) {
      replaced = true;
      lx_pos = p;
      if (mac_next(1, &t, &o) == 0) {
        do {
          if (o.sidc != 0) continue;
          if (spaced && !text.empty()) text += ' ';
          text.append(lx_last_start(), lx_p - lx_last_start());
        } while (mac_next(1, nullptr, &o) == 0);
      }
      p = lx_pos;
      continue;
    }
    if (spaced && !text.empty()) text += ' ';
    text.append(lx_last_start(), p - lx_last_start());
  }
  if (!replaced) return false;
  g_expbuf = text;
  g_expbuf += '\n';
  g_expbuf.append(8, '\0');  // the lexer may look a few bytes past the line end
  return true;
}

// A candidate that names a folder is not a header (opening it would succeed
// and reading it would fail).
bool is_folder(const std::string& path) { return Plat_IsDirectory(path.c_str()); }

}  // namespace

void pp_include() {
  char *s = nullptr, *e = nullptr, *after = nullptr;
  int kind = scan_incname(lx_pos, &s, &e, &after);
  if (kind == 0) {
    Token t;
    char* p = lx_pos;
    do p = lex_buf(p, &t, 0, 1); while (t.sidc == 1);
    if (t.varc == 2) {
      // A macro names the header: join the texts of the expanded line.
      expand_rest(lx_pos, false);
      kind = scan_incname(g_expbuf.data(), &s, &e, &after);
    }
  }
  if (kind == 0 || kind == 3) {
    pp_dmsg(2001, nullptr);
    pp_eol();
    return;
  }
  std::string name(s, e - s);
  if (name.size() > 1024) {
    pp_dmsg(2019, nullptr);
    name.resize(1024);
  }
  {
    Token t;
    char* p = after;
    do p = lex_buf(p, &t, 1, 1); while (t.sidc == 1);
    if (t.sidc != 2 && t.sidc != 3) {
      pp_dmsg(2001, nullptr);
      pp_eol();
      return;
    }
  }
  if (kind == -1) pp_dmsg(2017, nullptr);
  if (kind == -2) pp_dmsg(2004, nullptr);
  std::vector<std::string> cands;
  if (Plat_IsRootedPath(name)) {
    cands.push_back(name);
  } else if (kind == 1 || kind == -1) {
    cands.push_back(source_dir() + name);
    for (const std::string& d : fe_cominf->include_dir) cands.push_back(d + name);
  } else if (kind == 2 || kind == -2) {
    for (const std::string& d : fe_cominf->include_dir) cands.push_back(d + name);
  } else {
    pp_dmsg(4102, nullptr);
    pp_abort(5);
  }
  for (const std::string& c : cands) {
    if (is_folder(c)) continue;
    int r = open_src(c.c_str(), (long)c.size() + 1);
    if (r != 1) {
      pp_status = r;
      lx_pos = lx_p;
      return;
    }
  }
  pp_dmsg(2005, name.c_str());
  pp_status = nxt_line();
  lx_pos = lx_p;
}

void pp_line() {
  lx_line_directive = true;
  FeFileInfo* fi = src_cur_finfo();
  Token t;
  char* p = lx_pos;
  // The operands are macro-replaced like ordinary text before they are read.
  if (expand_rest(p, true)) p = g_expbuf.data();
  do p = lex_buf(p, &t, 1, 1); while (t.sidc == 1);
  if (t.conc == 2 && too_wide(t)) t.wdival = -1;  // out of range, as 2^63 and above
  bool ok = true;
  uint64_t v = 0;
  if (t.conc != 2) {
    pp_dmsg(2001, nullptr);
    ok = false;
  } else {
    v = (uint64_t)t.wdival;
    if ((t.wdtext[0] == '0' && v != 0) || v >= (1ULL << 63) ||
        (t.codc != 4 && t.codc != 8 && t.codc != 9 && t.codc != 5 && t.codc != 6 && t.codc != 7)) {
      pp_dmsg(2001, nullptr);
      ok = false;
    } else if (v == 0) {
      pp_dmsg(2018, nullptr);
      ok = false;
    }
    // C89 numbers lines up to 32767; more is taken, as far as 32 bits hold
    // it, with a warning.
    if (ok && v > 32767) pp_dmsg(1032, nullptr);
    if (v >= (1ULL << 32)) v = 0xFFFFFFFFull;
  }
  if (ok) {
    Token s;
    bool save_pend = lx_strpend;
    unsigned char* save_buf = lx_strbuf;
    long save_cnt = lx_strcnt;
    lx_strpend = false;
    do p = lex_buf(p, &s, 1, 0); while (s.sidc == 1);
    if (s.sidc == 2 || s.sidc == 3) {
      src_set_line(nullptr, (int32_t)(v - 1));
    } else if (s.conc == 4) {
      std::string nm(s.wdtext, s.wdlen > 0 ? s.wdlen - 1 : 0);
      nm = nm.c_str();
      if (nm.size() > 1024) {
        pp_dmsg(2019, nullptr);
        nm.resize(1024);
      }
      free(lx_strbuf);
      Token e;
      do p = lex_buf(p, &e, 1, 1); while (e.sidc == 1);
      if (e.sidc != 2 && e.sidc != 3) {
        pp_dmsg(2001, nullptr);
      } else {
        src_set_line(get_finfo(nm.data(), (long)nm.size()), (int32_t)(v - 1));
      }
    } else {
      pp_dmsg(2001, nullptr);
    }
    lx_strpend = save_pend;
    lx_strbuf = save_buf;
    lx_strcnt = save_cnt;
  }
  (void)fi;
  pp_status = nxt_line();
  lx_pos = lx_p;
  lx_line_directive = false;
}

void pp_error() {
  Token s, e;
  char* p = lx_pos;
  bool save_pend = lx_strpend;
  unsigned char* save_buf = lx_strbuf;
  long save_cnt = lx_strcnt;
  lx_strpend = false;
  do p = lex_buf(p, &s, 1, 0); while (s.sidc == 1);
  do p = lex_buf(p, &e, 1, 1); while (e.sidc == 1);
  if (s.conc == 4 && (e.sidc == 2 || e.sidc == 3)) {
    pp_dmsg(2600, s.wdtext);
  } else {
    pp_dmsg(2001, nullptr);
  }
  if (s.conc == 4) free(lx_strbuf);
  else tok_release(&s);
  lx_strpend = save_pend;
  lx_strbuf = save_buf;
  lx_strcnt = save_cnt;
  pp_eol();
}
