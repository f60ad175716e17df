// Macro expansion.  An invocation is turned into a list of preprocessing
// tokens, each carrying the set of macros it must not be expanded by again
// (its hide set).  The list is rescanned from its front; when a function-like
// macro name ends the list, the arguments are read on from the source (across
// lines outside directives).  Arguments are fully expanded on their own
// before substitution, except beside `#` and `##`.  Every delivered token is
// lexed again so that keywords, constants and names get their categories.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "frt/lexer.h"

bool mx_expanding = false;
bool mx_space = false;

namespace {

struct PPTok {
  std::string text;
  bool space = false;   // white space before it
  bool noexp = false;   // painted: never expanded again
  bool ident = false;
  bool eof = false;
  bool reported = false;  // an unclosed literal whose message is given
  std::vector<const MacroEntry*> hs;
  // A `(` of an argument list that collect_args looked through: the tokens
  // strictly between it and its `)`, and whether a `,` stands directly
  // between them; -1 when not known.  It holds while the tokens stay in the
  // order the scan saw, as they do when an argument is taken over whole; the
  // text an expansion makes drops it (subst).
  int32_t close = -1;
  bool comma = false;
};

// A list of tokens; an argument is one, so that expanding it takes it over
// whole as the list to read.
using TokList = std::deque<PPTok>;

TokList g_list;
bool g_dir = false;            // directive context: the invocation ends at the line end
int16_t g_file = 0;
int32_t g_line = 0;
long g_budget = 0;             // tokens one top-level expansion may still produce
// The budget ran out: the whole top-level expansion is abandoned, with one
// message, however deep the nesting that ran it out.
bool g_exhausted = false;
bool g_reported = false;
// Delivered texts, used in turn: the current token, the previous one, a
// pushed-back one and the one being read may all point into them.
std::string g_deliver[4];
int g_which = 0;
bool g_isolated = false;       // expanding an argument: no source behind the list

const long kBudget = 1L << 21;
// Bytes of text an expanded argument or the result of one invocation may hold.
const size_t kTextLimit = 65536;

void mx_msg(int no) { frt_msg(g_file, g_line, no, nullptr); }

bool in_hs(const std::vector<const MacroEntry*>& hs, const MacroEntry* m) {
  return std::find(hs.begin(), hs.end(), m) != hs.end();
}

MacroEntry* lookup(const std::string& s) {
  SymHdr* e = lok_sym(sym_hash(s.data(), (long)s.size()), 1, s.data(), (long)s.size(), 0);
  return reinterpret_cast<MacroEntry*>(e);
}

bool is_ident_text(const std::string& s) {
  if (s.empty()) return false;
  unsigned char c = (unsigned char)s[0];
  return c < 0x80 && (lx_class[c] == CC_ALPHA || (c == '$' && lx_dollar));
}

// Splits a text that ends with a line feed into preprocessing tokens.
void tokenize(char* text, std::vector<PPTok>* out) {
  Token t;
  char* p = text;
  bool space = false;
  for (;;) {
    char* q = lex_buf(p, &t, 1, 1);
    if (t.sidc == 2 || t.sidc == 3) break;
    if (t.sidc == 1) {
      space = true;
      p = q;
      continue;
    }
    PPTok k;
    k.text.assign(lx_last_start(), q - lx_last_start());
    k.space = space;
    k.ident = is_ident_text(k.text);
    out->push_back(std::move(k));
    space = false;
    p = q;
  }
}

// Whether a literal read from an invocation has its closing quote.
bool closed_literal(const std::string& text) {
  // a wide literal: its quotes after the L
  const std::string s = !text.empty() && text[0] == 'L' ? text.substr(1) : text;
  if (s.size() < 2 || s.back() != s[0]) return false;
  size_t n = 0;  // backslashes before the last quote
  for (size_t i = s.size() - 1; i > 1 && s[i - 1] == '\\'; --i) ++n;
  return n % 2 == 0;
}

// Reads one token of the invocation from the source behind the list.
// Outside directive context line ends read the next line; a directive line
// met while only looking for `(` ends the search.
bool src_token(PPTok* out, bool in_args, char** before) {
  Token t;
  bool space = false;
  for (;;) {
    char* start = lx_pos;
    char* q = lex_buf(lx_pos, &t, 1, 1);
    if (t.sidc == 1) {
      space = true;
      lx_pos = q;
      continue;
    }
    if (t.sidc == 2 || t.sidc == 3) {
      if (g_dir || src_eof) {
        out->eof = true;
        if (before) *before = start;
        return false;
      }
      int r = nxt_line();
      if (r == -1) {
        lx_pos = lx_p;
        out->eof = true;
        if (before) *before = lx_pos;
        return false;
      }
      if (r == 1) {
        if (!in_args) {
          // The directive runs before the next token; the name is not an invocation.
          lx_defer_directive(lx_p);
          static char nl[2] = "\n";
          lx_pos = nl;
          out->eof = true;
          if (before) *before = lx_pos;
          return false;
        }
        lx_pos = lx_p - 1;  // inside arguments the line is text
      } else {
        lx_pos = lx_p;
      }
      g_line = src_cur_line();
      space = true;
      continue;
    }
    if (before) *before = start;
    out->text.assign(lx_last_start(), q - lx_last_start());
    if (!g_dir && (t.conc == 3 || t.conc == 4) && !closed_literal(out->text)) {
      // Read in directive mode the literal is only skipped: its message is given here.
      frt_msg(src_fileno(), src_cur_line(), t.conc == 4 ? 2402 : 2401, nullptr);
      out->reported = true;
    }
    out->space = space;
    out->ident = is_ident_text(out->text);
    lx_pos = q;
    return true;
  }
}

// The next token of the invocation: from the list, else from the source.
bool take(PPTok* out, bool in_args) {
  if (!g_list.empty()) {
    *out = std::move(g_list.front());
    g_list.pop_front();
    return true;
  }
  if (g_isolated) return false;
  return src_token(out, in_args, nullptr);
}

// Whether a `(` follows; consumes it when it does.
// The `(` that next_is_lparen took last: its tokens up to the `)` and its comma.
int32_t g_lparen_close = -1;
bool g_lparen_comma = false;

bool next_is_lparen() {
  g_lparen_close = -1;
  if (!g_list.empty()) {
    if (g_list.front().text == "(") {
      g_lparen_close = g_list.front().close;
      g_lparen_comma = g_list.front().comma;
      g_list.pop_front();
      return true;
    }
    return false;
  }
  if (g_isolated) return false;
  char* save = lx_pos;
  PPTok t;
  char* before = nullptr;
  if (!src_token(&t, false, &before)) {
    if (before) lx_pos = before; else lx_pos = save;
    return false;
  }
  if (t.text == "(") return true;
  lx_pos = before;  // the look-ahead token stays in the source
  return false;
}

std::string stringize(const TokList& arg) {
  std::string s = "\"";
  for (size_t i = 0; i < arg.size(); ++i) {
    if (i > 0 && arg[i].space) s += ' ';
    const std::string& x = arg[i].text;
    const size_t q = !x.empty() && x[0] == 'L' ? 1 : 0;  // after the L of a wide literal
    bool lit = x.size() > q && (x[q] == '"' || x[q] == '\'');
    for (char c : x) {
      if (lit && (c == '"' || c == '\\')) s += '\\';
      s += c;
    }
  }
  s += '"';
  return s;
}

std::vector<PPTok> expand_list(TokList in);

// Joins two tokens; a text that does not form one token stays several.
std::vector<PPTok> paste(const PPTok& l, const PPTok& r) {
  if (!l.text.empty() && l.text.back() == '/' && !r.text.empty() && (r.text[0] == '/' || r.text[0] == '*')) {
    // Joined they would open a comment and swallow the rest: they stay two tokens.
    std::vector<PPTok> two{l, r};
    two[1].hs = l.hs;
    two[1].space = false;
    return two;
  }
  std::string text = l.text + r.text + "\n";
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  std::vector<PPTok> out;
  tokenize(buf.data(), &out);
  for (PPTok& k : out) {
    k.hs = l.hs;
    k.space = false;
  }
  if (!out.empty()) out[0].space = l.space;
  return out;
}

// Keeps the part of an expanded argument or of an invocation's result that
// fits its buffer; the rest is dropped with message 2011, given once per
// top-level expansion.
void fit_text(std::vector<PPTok>* v) {
  size_t bytes = 0;
  for (size_t i = 0; i < v->size(); ++i) {
    bytes += (*v)[i].text.size() + ((*v)[i].space ? 1 : 0);
    if (bytes > kTextLimit) {
      v->resize(i);
      if (!g_reported) mx_msg(2011);
      g_reported = true;
      return;
    }
  }
}

void add_hs(std::vector<PPTok>& v, const std::vector<const MacroEntry*>& hs) {
  for (PPTok& k : v)
    for (const MacroEntry* m : hs)
      if (!in_hs(k.hs, m)) k.hs.push_back(m);
}

int param_index(const MacroEntry* m, const PPTok& t) {
  if (!t.ident) return -1;
  int i = 0;
  for (MacroParam* p = m->params; p; p = p->next, ++i)
    if ((size_t)p->length == t.text.size() && memcmp(p->text, t.text.data(), t.text.size()) == 0) return i;
  return -1;
}

// The arguments are taken by value: an argument that the body never uses
// unexpanded (after `#`, beside `##`) is handed to its expansion and freed,
// so that an argument nested n deep holds its tokens once, not at each level.
std::vector<PPTok> subst(const MacroEntry* m, std::vector<TokList> args,
                         const std::vector<const MacroEntry*>& hs) {
  std::vector<PPTok> body;
  if (m->body) {
    std::string b(m->body, m->bodylen);
    b += '\n';
    std::vector<char> buf(b.begin(), b.end());
    buf.push_back(0);
    tokenize(buf.data(), &body);
  }
  // Each argument is expanded once per invocation, at its first use, and the
  // expanded text is reused at every further use of its parameter.
  std::vector<std::vector<PPTok>> expanded(args.size());
  std::vector<bool> have(args.size(), false);
  std::vector<bool> raw(args.size(), false);  // used unexpanded somewhere in the body
  if (m->kind == 3) {
    for (size_t i = 0; i < body.size(); ++i) {
      int pi = param_index(m, body[i]);
      if (pi < 0) continue;
      bool after_op = i > 0 && (body[i - 1].text == "#" || body[i - 1].text == "##");
      bool before_paste = i + 1 < body.size() && body[i + 1].text == "##";
      if (after_op || before_paste) raw[(size_t)pi] = true;
    }
  }
  std::vector<PPTok> out;
  size_t bytes = 0;
  bool paste_next = false;  // the previous token was `##`
  for (size_t i = 0; i < body.size(); ++i) {
    const PPTok& t = body[i];
    bool next_paste = i + 1 < body.size() && body[i + 1].text == "##";
    if (t.text == "#" && m->kind == 3 && i + 1 < body.size() && param_index(m, body[i + 1]) >= 0) {
      PPTok s;
      s.text = stringize(args[param_index(m, body[i + 1])]);
      s.space = t.space;
      ++i;
      next_paste = i + 1 < body.size() && body[i + 1].text == "##";
      if (paste_next && !out.empty()) {
        PPTok l = out.back();
        out.pop_back();
        for (PPTok& k : paste(l, s)) out.push_back(k);
      } else {
        out.push_back(s);
      }
      paste_next = false;
      continue;
    }
    if (t.text == "##") {
      paste_next = true;
      continue;
    }
    int pi = m->kind == 3 ? param_index(m, t) : -1;
    const std::vector<PPTok>* src = nullptr;
    std::vector<PPTok> one;
    if (pi >= 0) {
      if (paste_next || next_paste) {
        one.assign(args[pi].begin(), args[pi].end());
        src = &one;
      } else {
        if (!have[pi]) {
          if (raw[(size_t)pi]) {
            expanded[pi] = expand_list(args[pi]);
          } else {
            expanded[pi] = expand_list(std::move(args[pi]));
            TokList().swap(args[pi]);
          }
          fit_text(&expanded[pi]);
          have[pi] = true;
        }
        if (g_exhausted) return {};
        src = &expanded[pi];
      }
    } else {
      one.push_back(t);
      src = &one;
    }
    size_t from = 0;
    if (paste_next) {
      paste_next = false;
      if (!out.empty() && !src->empty()) {
        PPTok l = out.back();
        out.pop_back();
        PPTok r = (*src)[0];
        r.space = t.space;
        for (PPTok& k : paste(l, r)) out.push_back(std::move(k));
        from = 1;
      }
    }
    for (size_t x = from; x < src->size(); ++x) {
      out.push_back((*src)[x]);
      if (x == 0) out.back().space = t.space;
      bytes += out.back().text.size() + (out.back().space ? 1 : 0);
    }
    // The result holds no more than its buffer: the rest of the body is dropped.
    if (bytes > kTextLimit) break;
  }
  fit_text(&out);
  add_hs(out, hs);
  for (PPTok& k : out) k.close = -1;  // the text no longer stands as scanned
  return out;
}

std::vector<PPTok> dynamic(const MacroEntry* m) {
  PPTok t;
  std::string name(m->body ? m->body : "", m->bodylen);
  char buf[64];
  if (name == "__LINE__") {
    snprintf(buf, sizeof buf, "%ld", (long)(uint32_t)g_line);
    t.text = buf;
  } else if (name == "__FILE__") {
    std::string f = src_filename();
    t.text = "\"";
    for (char c : f) {
      if (c == '\\' || c == '"') t.text += '\\';
      t.text += c;
    }
    t.text += '"';
  } else if (name == "__TIME__" || name == "__DATE__") {
    std::string cst = fe_cominf->compile_start_time;
    cst.resize(20, ' ');
    if (name == "__TIME__") t.text = "\"" + cst.substr(12, 8) + "\"";
    else t.text = "\"" + cst.substr(3, 3) + " " + cst.substr(0, 2) + " " + cst.substr(7, 4) + "\"";
  } else if (name == "__STDC__") {
    t.text = "1";
  } else {
    mx_msg(4100);
    frt_exit(5);
  }
  return {t};
}

// Collects the arguments after the `(`; false when the list is not closed.
bool collect_args(const MacroEntry* m, std::vector<TokList>* args, PPTok* rparen) {
  args->clear();
  args->emplace_back();
  // Expanding an argument, with nothing behind the list: when the rest of the
  // list is the one argument of the invocation and its `)`, the argument is
  // the list itself, taken over whole instead of token by token (an argument
  // nested n deep is then not copied once per level).
  //
  // The look for that `)` notes on each `(` it passes where that one's list
  // closes, so that an argument nested n deep is not looked through again at
  // each level either: the invocation whose `(` was noted is answered at once.
  const int32_t known_close = g_lparen_close;
  const bool known_comma = g_lparen_comma;
  g_lparen_close = -1;
  if (g_isolated && m->nparams == 1 && !g_list.empty() && g_list.back().text == ")") {
    int depth = 1;
    size_t i = 0;
    const size_t n = g_list.size();
    if (known_close >= 0 && (size_t)known_close < n) {
      i = known_comma ? n : (size_t)known_close;
      depth = 0;
    } else {
      std::vector<size_t> open;  // the `(` passed and not yet closed
      for (; i < n; ++i) {
        PPTok& tok = g_list[i];
        const std::string& x = tok.text;
        if (x == "(") {
          ++depth;
          tok.close = -1;
          tok.comma = false;
          open.push_back(i);
        } else if (x == ")") {
          if (--depth == 0) break;
          g_list[open.back()].close = (int32_t)(i - open.back() - 1);
          open.pop_back();
        } else if (x == ",") {
          if (depth == 1) break;
          g_list[open.back()].comma = true;
        }
      }
    }
    if (i + 1 == n && depth == 0) {
      *rparen = std::move(g_list.back());
      g_list.pop_back();
      (*args)[0].swap(g_list);
      if (!(*args)[0].empty()) (*args)[0].front().space = false;
      return true;
    }
  }
  int depth = 1;
  for (;;) {
    PPTok t;
    if (!take(&t, true)) return false;
    if (t.text == "(") ++depth;
    else if (t.text == ")") {
      if (--depth == 0) {
        *rparen = t;
        break;
      }
    } else if (t.text == "," && depth == 1) {
      args->emplace_back();
      continue;
    }
    if (args->back().empty()) t.space = false;
    args->back().push_back(std::move(t));
  }
  size_t want = (size_t)m->nparams;
  if (args->size() != want && !(want == 1 && args->size() == 1) && !(want == 0 && args->size() == 1 && (*args)[0].empty())) {
    mx_msg(2010);
  }
  args->resize(want > 0 ? want : 0);
  return true;
}

// In a directive, the operand of a `defined` that an expansion produced is
// a name to test, never a macro to expand: 1 after `defined`, 2 after its `(`.
int g_defop = 0;

bool defined_operand(const PPTok& t) {
  if (!g_dir) return false;
  if (g_defop == 1 && t.text == "(") {
    g_defop = 2;
    return true;
  }
  bool name = g_defop != 0 && t.ident;
  g_defop = t.ident && t.text == "defined" ? 1 : 0;
  return name || g_defop;
}

// The next fully expanded token of the list (pulling arguments from the source).
bool next_expanded(PPTok* out) {
  for (;;) {
    if (g_list.empty() || g_exhausted) return false;
    PPTok t = std::move(g_list.front());
    g_list.pop_front();
    if (defined_operand(t)) {
      *out = std::move(t);
      return true;
    }
    if (t.ident && !t.noexp) {
      MacroEntry* m = lookup(t.text);
      if (m && m->kind != 0) {
        if (in_hs(t.hs, m)) {
          t.noexp = true;
          *out = std::move(t);
          return true;
        }
        if (t.hs.size() >= 32) {
          mx_msg(3011);
          frt_exit(4);
        }
        std::vector<PPTok> exp;
        if (m->kind == 3) {
          if (!next_is_lparen()) {
            *out = std::move(t);
            return true;
          }
          std::vector<TokList> args;
          PPTok rp;
          if (!collect_args(m, &args, &rp)) {
            mx_msg(2001);
            if (g_dir) {
              PPTok lp;
              lp.text = "(";
              g_list.push_front(lp);
              *out = std::move(t);
              out->noexp = true;
              return true;
            }
            continue;
          }
          std::vector<const MacroEntry*> hs;
          for (const MacroEntry* x : t.hs)
            if (in_hs(rp.hs, x)) hs.push_back(x);
          hs.push_back(m);
          exp = subst(m, std::move(args), hs);
        } else if (m->kind == 4) {
          exp = dynamic(m);
        } else {
          std::vector<const MacroEntry*> hs = t.hs;
          hs.push_back(m);
          exp = subst(m, {}, hs);
        }
        g_budget -= (long)exp.size();
        if (g_exhausted || g_budget < 0) {
          if (!g_reported) mx_msg(2011);
          g_reported = true;
          g_exhausted = true;
          g_list.clear();
          return false;
        }
        if (!exp.empty()) exp[0].space = t.space;
        for (auto it = exp.rbegin(); it != exp.rend(); ++it) g_list.push_front(std::move(*it));
        continue;
      }
    }
    *out = std::move(t);
    return true;
  }
}

// Arguments expanded inside arguments: each level is a nesting of the
// expander's own calls, so the depth is bounded before the stack is.
const int kArgNestLimit = 4096;
int g_argdepth = 0;

struct ArgNest {
  ArgNest() {
    if (++g_argdepth > kArgNestLimit) {
      mx_msg(3011);
      frt_exit(4);
    }
  }
  ~ArgNest() { --g_argdepth; }
};

std::vector<PPTok> expand_list(TokList in) {
  ArgNest nest;
  TokList saved;
  saved.swap(g_list);
  bool iso = g_isolated;
  g_isolated = true;
  g_list.swap(in);  // the tokens are the list now
  std::vector<PPTok> out;
  PPTok t;
  while (next_expanded(&t)) out.push_back(std::move(t));
  g_list.swap(saved);
  g_isolated = iso;
  return out;
}

}  // namespace

void mac_reset() {
  g_list.clear();
  g_lparen_close = -1;
  g_argdepth = 0;
  mx_expanding = false;
  g_isolated = false;
}

int mac_next(int dirflag, Token* name, Token* out) {
  if (name) {
    g_list.clear();
    g_defop = 0;
    mx_expanding = true;
    g_dir = dirflag != 0;
    g_file = name->wdfile;
    g_line = name->wdline;
    g_budget = kBudget;
    g_exhausted = false;
    g_reported = false;
    PPTok t;
    t.text.assign(name->wdtext, name->wdlen);
    t.ident = true;
    const char* raw = name->wdraw;
    t.space = raw && raw > src_linebuf && raw < src_linebuf + sizeof src_linebuf &&
              (raw[-1] == ' ' || raw[-1] == '\t' || raw[-1] == '/');
    g_list.push_back(std::move(t));
  }
  if (!mx_expanding) return -1;
  PPTok t;
  if (!next_expanded(&t)) {
    mx_expanding = false;
    return -1;
  }
  if (t.text.size() > 32768) {
    mx_msg(2011);
    g_list.clear();
    mx_expanding = false;
    return -1;
  }
  std::string& buf = g_deliver[g_which];
  g_which = (g_which + 1) & 3;
  buf = t.text;
  buf += '\n';
  lx_litquiet = t.reported;
  lex_buf(buf.data(), out, 1, dirflag);
  lx_litquiet = false;
  out->wdfile = g_file;
  out->wdline = g_line;
  out->wdlist = pos_list(lx_pos);
  if (t.noexp && out->varc == 2) out->varc = 1;
  mx_space = t.space;
  out->wdfrommac = 1;
  return 0;
}

