// Macro definitions: #define and #undef, the comparison of a repeated
// definition with the one in force, and the built-in macros.  A replacement
// is kept in a normalised form: its tokens with every white-space run written
// as one blank.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "frt/lexer.h"

namespace {

struct Builtin {
  const char* name;
};
// The dynamic macros, expanded by the expander by their body text.
const Builtin kBuiltins[5] = {{"__LINE__"}, {"__FILE__"}, {"__TIME__"}, {"__DATE__"}, {"__STDC__"}};

Token g_t;

char* next_tok(char* p, Token* t, int nomac, int dir, bool skipws) {
  do p = lex_buf(p, t, nomac, dir); while (skipws && t->sidc == 1);
  return p;
}

// Reads the replacement at p up to the line end; false on a syntax error.
// Stores a non-empty replacement list, closed by a newline and a NUL as the
// expander reads it.
void set_body(MacroEntry* m, const std::string& body) {
  m->body = static_cast<char*>(malloc(body.size() + 2));
  memcpy(m->body, body.data(), body.size());
  m->body[body.size()] = '\n';
  m->body[body.size() + 1] = 0;
  m->bodylen = (int32_t)body.size();
}

bool read_body(char* p, MacroEntry* m, std::string* out, bool* err) {
  Token t;
  p = next_tok(p, &t, 1, 1, true);
  std::string body;
  bool after_hash = false;
  bool last_hash = false;
  // `##` joins two tokens: it can neither begin nor end the replacement.
  bool last_join = false;
  if (t.pcdc == 5) { *err = true; return false; }
  while (t.sidc != 2 && t.sidc != 3) {
    if (t.sidc == 1) {
      // A comment may have run onto further lines: only a blank stands for it.
      if (body.empty() || body.back() != ' ') body += ' ';
    } else {
      const char* s = lx_last_start();
      std::string txt(s, p > s ? p - s : 0);
      if (after_hash) {
        bool ok = false;
        if (t.varc == 1 || t.varc == 2 || t.varc == 0) {
          for (MacroParam* q = m ? m->params : nullptr; q; q = q->next)
            if ((size_t)q->length == txt.size() && memcmp(q->text, txt.data(), txt.size()) == 0) ok = true;
        }
        if (!ok) { *err = true; return false; }
        after_hash = false;
      }
      last_hash = false;
      last_join = t.pcdc == 5;
      if (t.pcdc == 4) {
        if (!m || m->kind != 3) { *err = true; return false; }
        after_hash = true;
        last_hash = true;
      }
      if ((t.varc == 1 || t.varc == 2) && t.wdmlen > 8192) lex_msg(1008, nullptr);
      body += txt;
    }
    p = lex_buf(p, &t, 1, 1);
  }
  if (after_hash || last_hash || last_join) { *err = true; return false; }
  lx_pos = p;
  *out = body;
  return true;
}

void free_params(MacroParam* q) {
  while (q) {
    MacroParam* n = q->next;
    free(q->text);
    free(q);
    q = n;
  }
}

// A repeated definition matches when the texts agree; the blank that stands
// for white space before the line end (a trailing comment, say) is no part
// of the replacement, so it does not make two equal definitions differ.
bool same_body(std::string body, const MacroEntry* e) {
  long n = e->bodylen;
  if (n > 0 && e->body[n - 1] == ' ') --n;
  if (!body.empty() && body.back() == ' ') body.pop_back();
  return (long)body.size() == n && (n == 0 || memcmp(body.data(), e->body, (size_t)n) == 0);
}

bool is_keyword_tok(const Token& t) { return t.varc == 0 && t.wdsym && t.wdsym->vtidcode == 2; }

}  // namespace

void mac_free(MacroEntry* e) {
  free_params(e->params);
  free(e->body);
  rel_macro(e);
}

void pp_redef(Token* name, char* p);

void pp_define() {
  char* p = next_tok(lx_pos, &g_t, 0, 1, true);
  if (g_t.varc == 2) {
    pp_redef(&g_t, p);
    pp_eol();
    return;
  }
  if (g_t.pcdc == 3) {
    pp_dmsg(2012, nullptr);
    pp_eol();
    return;
  }
  if (!(g_t.varc == 1 || is_keyword_tok(g_t) || (g_t.varc == 0 && g_t.pcdc == 2))) {
    pp_dmsg(2001, nullptr);
    pp_eol();
    return;
  }
  const char* ns = lx_last_start();
  std::string name(ns, p - ns);
  if (name.size() > 8192) {
    lex_msg(1008, nullptr);
    name.resize(8192);
  }
  MacroEntry* m = static_cast<MacroEntry*>(ent_sym(sym_hash(name.data(), (long)name.size()), 1, name.data(), (long)name.size(), 0));
  m->kind = 2;
  m->params = nullptr;
  Token t;
  char* q = lex_buf(p, &t, 1, 1);
  bool fail = false;
  if (t.delc == 3) {
    // Function-like: the parameter list follows the name directly.
    MacroParam** tail = &m->params;
    long count = 0;
    q = next_tok(q, &t, 1, 1, true);
    bool need_name = false;
    bool twice = false;  // a parameter named twice makes the list malformed
    std::unordered_set<std::string> names;
    while (t.varc == 1 || (t.varc == 0 && t.wdsym && t.pcdc != 3 && !t.delc && !t.othc)) {
      const char* s = lx_last_start();
      std::string pn(s, q - s);
      if (pn.size() > 8192) { lex_msg(1008, nullptr); pn.resize(8192); }
      if (++count > 2147483646L) { pp_dmsg(3007, nullptr); pp_abort(4); }
      if (!names.insert(pn).second) twice = true;
      auto* mp = static_cast<MacroParam*>(calloc(1, sizeof(MacroParam)));
      if (!mp) { pp_dmsg(3021, nullptr); pp_abort(4); }
      mp->text = static_cast<char*>(malloc(pn.size() + 1));
      memcpy(mp->text, pn.data(), pn.size());
      mp->text[pn.size()] = 0;
      mp->length = (int32_t)pn.size();
      *tail = mp;
      tail = &mp->next;
      need_name = false;
      q = next_tok(q, &t, 1, 1, true);
      if (t.delc == 7) {
        q = next_tok(q, &t, 1, 1, true);
        need_name = true;
        continue;
      }
      if (t.varc == 1) pp_dmsg(2002, nullptr);
      else break;
    }
    if (t.delc == 4 && !need_name && !twice) {
      m->kind = 3;
      m->nparams = (int16_t)count;
      q = lex_buf(q, &t, 1, 1);
      (void)t;
    } else {
      fail = true;
    }
  } else {
    q = p;
  }
  std::string body;
  bool err = false;
  if (!fail && !read_body(q, m, &body, &err)) fail = true;
  if (fail) {
    pp_dmsg(2001, nullptr);
    mac_free(m);
    pp_eol();
    return;
  }
  if (body.empty()) {
    if (m->kind == 2) m->kind = 1;
    m->body = nullptr;
    m->bodylen = 0;
  } else {
    set_body(m, body);
  }
  pp_eol();
}

void pp_redef(Token* name, char* p) {
  MacroEntry* e = reinterpret_cast<MacroEntry*>(name->wdsym);
  if (name->wdlen > 8192) lex_msg(1008, nullptr);
  Token t;
  switch (e->kind) {
    case 0:
      mac_free(e);
      return;
    case 1: {
      p = next_tok(p, &t, 1, 1, true);
      if (t.sidc != 2 && t.sidc != 3) pp_dmsg(2006, nullptr);
      return;
    }
    case 2:
    case 3: {
      char* q = p;
      if (e->kind == 3) {
        q = lex_buf(q, &t, 1, 1);
        if (t.delc != 3) { pp_dmsg(2006, nullptr); return; }
        q = next_tok(q, &t, 1, 1, true);
        for (MacroParam* mp = e->params; mp; mp = mp->next) {
          const char* s = lx_last_start();
          std::string pn(s, q - s);
          if (pn.size() > 8192) pn.resize(8192);
          if (!(pn.size() == (size_t)mp->length && memcmp(pn.data(), mp->text, pn.size()) == 0)) {
            pp_dmsg(2006, nullptr);
            return;
          }
          q = next_tok(q, &t, 1, 1, true);
          if (mp->next) {
            if (t.delc != 7) { pp_dmsg(2006, nullptr); return; }
            q = next_tok(q, &t, 1, 1, true);
          }
        }
        if (t.delc != 4) { pp_dmsg(2006, nullptr); return; }
        q = lex_buf(q, &t, 1, 1);
        if (t.sidc != 1 && t.sidc != 2 && t.sidc != 3) {
          // A token directly after the list: it starts the replacement.
          q = const_cast<char*>(lx_last_start());
        }
      } else {
        Token t2;
        lex_buf(q, &t2, 1, 1);
        if (t2.delc == 3) { pp_dmsg(2006, nullptr); return; }
      }
      std::string body;
      bool err = false;
      if (!read_body(q, e, &body, &err)) { pp_dmsg(2006, nullptr); return; }
      if (!same_body(body, e))
        pp_dmsg(2006, nullptr);
      return;
    }
    case 4:
      pp_dmsg(2012, nullptr);
      return;
    default:
      pp_dmsg(4105, nullptr);
      pp_abort(5);
  }
}

void pp_undef() {
  char* p = next_tok(lx_pos, &g_t, 0, 1, true);
  Token t;
  char* q = next_tok(p, &t, 1, 1, true);
  (void)q;
  if (t.sidc != 2 && t.sidc != 3) {
    pp_dmsg(2001, nullptr);
    pp_eol();
    return;
  }
  if (g_t.varc == 2) {
    MacroEntry* e = reinterpret_cast<MacroEntry*>(g_t.wdsym);
    if (e->kind == 4) pp_dmsg(2012, nullptr);
    else mac_free(e);
  } else if (g_t.pcdc == 3) {
    pp_dmsg(2012, nullptr);
  } else if (!(g_t.varc == 1 || g_t.varc == 0) || g_t.sidc || g_t.conc || g_t.delc || g_t.othc || g_t.artc) {
    if (!(g_t.varc == 0 && g_t.pcdc == 2)) pp_dmsg(2001, nullptr);
  }
  pp_eol();
}

void pp_init() {
  mac_reset();
  for (const Builtin& b : kBuiltins) {
    long n = (long)strlen(b.name);
    MacroEntry* m = static_cast<MacroEntry*>(ent_sym(sym_hash(b.name, n), 1, b.name, n, 0));
    m->kind = 4;
    set_body(m, std::string(b.name, n));
  }
}

// Predefined and command-line macros: each "NAME" or "NAME=VALUE" is defined
// as if by "#define NAME VALUE" ("1" when no value is given).
void pp_predefine(const std::string& def);
void pp_predefine(const std::string& def) {
  size_t eq = def.find('=');
  std::string name = def.substr(0, eq);
  std::string val = eq == std::string::npos ? "1" : def.substr(eq + 1);
  std::string line = name + " " + val + "\n";
  // The buffer grows with the definition: a long value is defined whole.
  static std::string buf;
  buf = line;
  buf.append(8, '\0');  // the lexer may look a few bytes past the line end
  char* save_pos = lx_pos;
  Token t;
  char* p = next_tok(buf.data(), &t, 0, 1, true);
  if (t.varc == 2) {
    MacroEntry* e = reinterpret_cast<MacroEntry*>(t.wdsym);
    if (e->kind == 4) { lx_pos = save_pos; return; }
    mac_free(e);
  }
  if (t.varc != 1 && !is_keyword_tok(t) && !(t.varc == 0 && t.pcdc == 2)) { lx_pos = save_pos; return; }
  const char* ns = lx_last_start();
  std::string nm(ns, p - ns);
  MacroEntry* m = static_cast<MacroEntry*>(ent_sym(sym_hash(nm.data(), (long)nm.size()), 1, nm.data(), (long)nm.size(), 0));
  m->kind = 2;
  std::string body;
  bool err = false;
  if (!read_body(p, m, &body, &err)) { mac_free(m); lx_pos = save_pos; return; }
  while (!body.empty() && body.back() == ' ') body.pop_back();
  if (body.empty()) {
    m->kind = 1;
  } else {
    set_body(m, body);
  }
  lx_pos = save_pos;
}
