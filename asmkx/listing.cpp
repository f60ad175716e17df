// The assembler listing and the preprocessor output.  Pass 1 keeps one
// small record per line walked over (the text itself stays in the loaded
// source file unless the line was made by an expansion); pass 2 lists each
// line once the work records of its statement are replayed, with the
// location, up to 256 bytes of object code and the messages those records
// gave.  The listing is built in memory and written whole at the end.
#include "listing.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "object.h"
#include "run.h"
#include "platform/mbcs.h"

namespace asmkx {

namespace {

Listing* L() { return A->ls.get(); }

std::string_view textOf(const ListLine& l) {
  if (l.flags & LL_COPIED) return std::string_view(L()->text).substr(l.off, l.len);
  return std::string_view(A->files[l.file].text).substr(l.off, l.len);
}

// The source marker of the line about to be processed: the innermost
// expansion, include file or conditional block.
void markerNow(char* m) {
  m[0] = m[1] = m[2] = ' ';
  const PreState& p = A->pre;
  if (p.flag != 1) return;
  if (!p.loops.empty()) {
    const PreState::Loop& l = p.loops.back();
    m[0] = (l.macro && p.aifDepth <= l.aifDepth) ? 'M' : 'C';
    return;
  }
  if (!p.inc.empty()) {
    if (p.aifDepth > p.inc.back().aifDepth) {
      m[0] = 'C';
      return;
    }
    char d[8];
    std::snprintf(d, sizeof d, "I%u", unsigned(std::min<size_t>(p.inc.size(), 99)));
    std::memcpy(m, d, std::strlen(d));
    return;
  }
  if (p.aifDepth > 0) m[0] = 'C';
}

void addLine(std::string_view text, bool fromFile, uint16_t flags, uint16_t file, uint32_t line) {
  Listing* ls = L();
  ListLine ll;
  ll.flags = flags;
  if (fromFile) {
    ll.file = uint16_t(A->rawFile);
    ll.off = uint32_t(A->rawOff);
    ll.len = uint32_t(A->rawLen);
  } else {
    ll.flags |= LL_COPIED;
    // the line records address the copied text in 32 bits
    if (ls->text.size() + text.size() > UINT32_MAX) Er_fatal(902);
    ll.off = uint32_t(ls->text.size());
    ll.len = uint32_t(text.size());
    ls->text.append(text);
    ll.file = file;
  }
  ll.line = line;
  markerNow(ll.marker);
  ls->lines.push_back(ll);
}

// --------------------------------------------------------------- page output

void putRaw(const std::string& s) {
  Listing* ls = L();
  ls->out.append(s);
  ls->out.push_back('\n');
}

void place(std::string& s, size_t col, std::string_view what) {
  if (s.size() < col + what.size()) s.resize(col + what.size(), ' ');
  s.replace(col, what.size(), what);
}

void newPage(int kind) {
  Listing* ls = L();
  ls->page++;
  ls->pageKind = kind;
  size_t cols = ls->pageColumns;
  const std::string& dt = A->opt.dateTime;  // YYYYMMDDhhmmss
  std::string date = dt.size() >= 14 ? dt.substr(4, 2) + "/" + dt.substr(6, 2) + "/" + dt.substr(2, 2) : "";
  std::string time = dt.size() >= 14 ? dt.substr(8, 2) + ":" + dt.substr(10, 2) + ":" + dt.substr(12, 2) : "";
  std::string h(cols - 1, ' ');
  place(h, 0, "***");
  place(h, 4, "Kestrix RISC engine ASSEMBLER V.7.01.02.000 ***    " + date + " " + time);
  char pg[16];
  std::snprintf(pg, sizeof pg, "%5u", ls->page % 100000);
  h.resize(cols - 11, ' ');
  h += "PAGE ";
  h += pg;
  ls->out.push_back('\f');
  putRaw(h);
  if (kind == 1) {
    std::string p = "PROGRAM NAME =";
    if (!A->programName.empty()) {
      p += ' ';
      if (A->programName.size() > 32)
        p += A->programName.substr(0, 32) + "*";
      else
        p += A->programName;
    }
    if (!ls->heading.empty()) {
      if (p.size() < 48) p.resize(48, ' ');
      p += ls->heading;
    }
    while (!p.empty() && p.back() == ' ') p.pop_back();
    putRaw(p);
    putRaw("");
    ls->onPage = 0;
    return;
  }
  putRaw("");
  std::string head;
  if (kind == 3) {
    putRaw("*** CROSS REFERENCE LIST");
    putRaw("");
    head = "NAME";
    place(head, 33, "SECTION  ATTR VALUE");
    place(head, 65, "SEQUENCE");
  } else {
    putRaw("*** SECTION DATA LIST");
    putRaw("");
    head = "SECTION";
    place(head, 33, "ATTRIBUTE");
    place(head, 46, "SIZE");
    place(head, 63, "START");
  }
  putRaw(head);
  putRaw("");
  ls->onPage = 3;
}

bool g_forcePage = false;

// One listing line: a new page first when the kind changes, the page is
// full or the line starts with a form feed.
void put(std::string line, int kind) {
  Listing* ls = L();
  bool ff = !line.empty() && line[0] == '\f';
  if (ff) line.erase(0, 1);
  if (kind != ls->pageKind || ls->onPage + 3 >= ls->pageLines || ff || g_forcePage) {
    g_forcePage = false;
    newPage(kind);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  putRaw(line);
  ls->onPage++;
}

void number5(std::string& s, size_t col, uint32_t n) {
  char b[16];
  if (n >= 100000)
    std::snprintf(b, sizeof b, "%05u", n % 100000);
  else
    std::snprintf(b, sizeof b, "%5u", n);
  place(s, col, b);
}

void hexBytes(std::string& s, size_t col, const uint8_t* b, size_t n) {
  char h[4];
  for (size_t i = 0; i < n; i++) {
    std::snprintf(h, sizeof h, "%02X", b[i]);
    place(s, col + 2 * i, h);
  }
}

void location(std::string& s, uint64_t at) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", unsigned(at & 0xFFFFFFFFu));
  place(s, 6, b);
}

// Bytes of a two-byte character starting with `c` in the code in memory
// (the listed text is the source as read, converted in modes 2 and 3).
int charBytes(unsigned char c) {
  int mode = A->opt.codeMode;
  if (mode == 4) return 1;
  if (mode == 1 || mode == 3) return Plat_IsLeadByte(c) ? 2 : 1;
  return (c >= 0xA1 && c <= 0xFE) || c == 0x8E ? 2 : 1;
}

// The source text in pieces of the listing's text width: tabs expanded,
// control characters shown as blanks, a two-byte character never split.
std::vector<std::string> pieces(std::string_view raw) {
  Listing* ls = L();
  std::string t;
  for (size_t i = 0; i < raw.size(); i++) {
    unsigned char c = (unsigned char)raw[i];
    if (c == '\t') {
      do t.push_back(' ');
      while (t.size() % ls->tab);
    } else if (c < 32 || c == 127) {
      t.push_back(' ');
    } else {
      t.push_back(char(c));
    }
  }
  size_t width = ls->pageColumns - 42;
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < t.size();) {
    size_t n = std::min<size_t>(size_t(charBytes((unsigned char)t[i])), t.size() - i);
    if (cur.size() + n > width) {
      out.push_back(cur);
      cur.clear();
    }
    cur.append(t, i, n);
    i += n;
  }
  if (!cur.empty() || out.empty()) out.push_back(cur);
  return out;
}

bool shown(int item, uint8_t directiveState) {
  uint8_t o = A->opt.show[item];
  return o ? o == 1 : directiveState == 1;
}

// Whether a line is listed by the rules of the SHOW options and .LIST.
bool wouldList(uint16_t flags) {
  Listing* ls = L();
  if (!ls->produce || !ls->sourceList || ls->lstOn != 1) return false;
  if ((flags & LL_SKIP) && !shown(1, ls->lstCond)) return false;
  if ((flags & LL_CALL) && !shown(3, ls->lstCall)) return false;
  if ((flags & LL_DEF) && !shown(4, ls->lstDef)) return false;
  if ((flags & LL_EXP) && !shown(5, ls->lstExp)) return false;
  return true;
}

void expandLine(const ListLine& l) {
  Listing* ls = L();
  std::string_view t = textOf(l);
  if (l.flags & (LL_SKIP | LL_PRE)) {
    if ((l.flags & LL_MACROCALL) && !(l.flags & LL_SKIP) && !t.empty() && t[0] != ' ' && t[0] != '\t') {
      size_t e = 0;
      while (e < t.size() && t[e] != ' ' && t[e] != '\t') e++;
      ls->exp.append(t.substr(0, e));
      ls->exp.push_back(';');
      ls->exp.append(t.substr(e));
    } else {
      ls->exp.push_back(';');
      ls->exp.append(t);
    }
  } else {
    ls->exp.append(t);
  }
  ls->exp.push_back('\n');
}

// Lists one source line; `owner` when the replayed records belong to it.
void listLine(const ListLine& l, bool owner, bool forced) {
  Listing* ls = L();
  ls->seq++;
  if (ls->expand) expandLine(l);
  if (!ls->produce) return;
  bool listed = forced || (!(l.flags & LL_NEVER) && wouldList(l.flags));
  if (l.flags & LL_NEVER) {
    bool acts = wouldList(l.flags);
    if (ls->pendingPage && acts) g_forcePage = true;
    if (ls->pendingSpace && acts && ls->pageKind == 1) {
      int left = int(ls->pageLines) - 3 - int(ls->onPage) - 3;
      int n = std::min(ls->pendingSpace, left);
      for (int i = 0; i < n; i++) put("", 1);
    }
    ls->pendingPage = false;
    ls->pendingSpace = 0;
  }
  if (!listed) return;
  std::vector<std::string> text = pieces(textOf(l));
  std::string s;
  number5(s, 0, ls->seq);
  if (owner && ls->accLoc) location(s, ls->loc);
  if (owner) hexBytes(s, 15, ls->bytes.data(), std::min<size_t>(ls->bytes.size(), 8));
  if (!(l.flags & (LL_EXP | LL_NOLINE))) number5(s, 32, l.line);
  place(s, 38, std::string_view(l.marker, 3));
  place(s, 42, text[0]);
  put(s, 1);
  for (size_t i = 1; i < text.size(); i++) {
    std::string c(42, ' ');
    c += text[i];
    put(c, 1);
  }
}

// The object-code continuation lines and the messages of the statement
// whose records were replayed; then the gathered state is cleared.
void listOwnerTail(bool listed) {
  Listing* ls = L();
  if (ls->produce && listed && ls->bytes.size() > 8 && (!ls->accCodeLines || shown(6, ls->lstCode))) {
    for (size_t at = 8; at < ls->bytes.size(); at += 8) {
      std::string s;
      location(s, ls->loc + at);
      hexBytes(s, 15, ls->bytes.data() + at, std::min<size_t>(ls->bytes.size() - at, 8));
      put(s, 1);
    }
  }
  if (ls->produce)
    for (auto& m : ls->msgs) put(m.substr(0, ls->pageColumns), 1);
  ls->accLoc = false;
  ls->accCodeLines = false;
  ls->bytes.clear();
  ls->msgs.clear();
}

uint64_t g_locBefore = 0;
Section* g_secBefore = nullptr;

// Lists the lines whose records are all replayed (`done` records).
void flushTo(size_t done, bool all) {
  Listing* ls = L();
  while (ls->next < ls->lines.size() && (all || ls->lines[ls->next].workEnd <= done)) {
    size_t i = ls->next;
    const ListLine& first = ls->lines[i];
    size_t e = i + 1;
    while (e < ls->lines.size() && (ls->lines[e].flags & LL_CONT) && (all || ls->lines[e].workEnd <= done)) e++;
    bool owner = !all && first.workEnd == done;
    bool hasMsgs = owner && !ls->msgs.empty();
    bool listed = hasMsgs || (ls->produce && !(first.flags & LL_NEVER) && wouldList(first.flags));
    for (size_t k = i; k < e; k++) {
      ls->next = k + 1;
      listLine(ls->lines[k], owner && k == i, hasMsgs);
    }
    if (owner) listOwnerTail(listed);
  }
}

}  // namespace

// ------------------------------------------------------------------ pass 1

namespace {

// True when `text` holds one of `words` (upper case, at least two letters)
// in any case.  The whole source is searched before the first statement, in
// one pass for all the words: the last two letters of each word are looked
// for sixteen positions at a time, and only where they stand is the whole
// word compared.
bool mentions(std::string_view text, std::initializer_list<std::string_view> words) {
  auto fold = [](char c) { return uint8_t(uint8_t(c) & 0xDF); };
  const char* t = text.data();
  size_t size = text.size();
  // the word that ends with the two letters at `p` (p + 1 < size)
  auto endsAt = [&](size_t p) {
    for (std::string_view w : words) {
      size_t k = w.size();
      if (k < 2 || p + 2 < k || fold(t[p]) != uint8_t(w[k - 2]) || fold(t[p + 1]) != uint8_t(w[k - 1])) continue;
      const char* b = t + p + 2 - k;
      size_t j = 0;
      while (j < k && fold(b[j]) == uint8_t(w[j])) j++;
      if (j == k) return true;
    }
    return false;
  };
  size_t i = 0;
#if defined(__SSE2__)
  constexpr size_t kMaxWords = 4;
  if (words.size() <= kMaxWords) {
    __m128i first[kMaxWords], second[kMaxWords];
    size_t nw = 0;
    for (std::string_view w : words) {
      if (w.size() < 2) continue;
      first[nw] = _mm_set1_epi8(char(w[w.size() - 2]));
      second[nw] = _mm_set1_epi8(char(w[w.size() - 1]));
      nw++;
    }
    const __m128i mask = _mm_set1_epi8(char(0xDF));
    for (; i + 17 <= size; i += 16) {
      __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)), mask);
      __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 1)), mask);
      int hits = 0;
      for (size_t w = 0; w < nw; w++)
        hits |= _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first[w]), _mm_cmpeq_epi8(b, second[w])));
      while (hits) {
        if (endsAt(i + size_t(__builtin_ctz(unsigned(hits))))) return true;
        hits &= hits - 1;
      }
    }
  }
#endif
  for (; i + 1 < size; i++)
    if (endsAt(i)) return true;
  return false;
}

}  // namespace

void Ls_start() {
  const Options& o = A->opt;
  if (o.list == 2 && !o.expand) return;
  if (o.list == 0 && !o.expand) {
    // Without the LIST option only a .PRINT LIST asks for the listing: a
    // source that cannot hold one (no PRINT and no include file in its
    // text or the command-line values) is assembled without the line records.
    bool maybe = false;
    for (auto& f : A->files) maybe = maybe || mentions(f.text, {"PRINT", "INCLUDE"});
    for (auto* list : {&o.defines, &o.assignA, &o.assignC})
      for (auto& d : *list) maybe = maybe || mentions(d.second, {"PRINT"});
    if (!maybe) return;
  }
  A->ls = std::make_unique<Listing>();
}

void Ls_line(std::string_view text, bool noLine) {
  Listing* ls = L();
  if (!ls) return;
  ls->cur = uint32_t(ls->lines.size());
  ls->flagBefore = A->pre.flag;
  bool fromFile = !A->inExpansion && !noLine && A->rawValid;
  uint16_t flags = uint16_t((A->inExpansion ? LL_EXP : 0) | (noLine ? LL_NOLINE : 0));
  addLine(text, fromFile, flags, uint16_t(A->fileIdx), A->lineNo);
  A->rawValid = false;
}

void Ls_extraLine(std::string_view text, bool fromFile, uint16_t flags, uint16_t file, uint32_t line) {
  if (!L()) return;
  fromFile = fromFile && A->rawValid;
  addLine(text, fromFile, uint16_t(flags | LL_CONT), fromFile ? uint16_t(A->rawFile) : file, line);
  A->rawValid = false;
}

void Ls_mark(uint16_t flags) {
  Listing* ls = L();
  if (ls && ls->cur < ls->lines.size()) ls->lines[ls->cur].flags |= flags;
}

void Ls_directive(std::string_view n) {
  if (!L()) return;
  static const char* const kCalls[] = {"AIF", "AIFDEF", "AELIF", "AELSE"};
  static const char* const kDefs[] = {"ASSIGNA", "ASSIGNC", "AREPEAT", "AWHILE", "ALIMIT", "AERROR", "INCLUDE", "MACRO"};
  static const char* const kPre[] = {"AENDI", "AENDR", "AENDW", "ENDM", "EXITM"};
  static const char* const kNever[] = {"LIST", "PAGE", "SPACE"};
  for (auto* c : kCalls)
    if (n == c) return Ls_mark(LL_CALL | LL_PRE);
  for (auto* c : kDefs)
    if (n == c) return Ls_mark(LL_DEF | LL_PRE);
  for (auto* c : kPre)
    if (n == c) return Ls_mark(LL_PRE);
  for (auto* c : kNever)
    if (n == c) return Ls_mark(LL_NEVER);
}

void Ls_statementEnd() {
  Listing* ls = L();
  if (!ls || ls->cur >= ls->lines.size()) return;
  ListLine& first = ls->lines[ls->cur];
  if (ls->flagBefore != 1 && A->pre.flag != 1) {
    first.flags |= LL_SKIP;
    std::memset(first.marker, ' ', 3);
  }
  uint32_t end = uint32_t(A->work.size());
  for (size_t i = ls->open; i < ls->lines.size(); i++) {
    ListLine& l = ls->lines[i];
    l.workEnd = end;
    if (i > ls->cur && (l.flags & ~LL_COPIED) == LL_CONT)
      l.flags |= uint16_t(first.flags & (LL_SKIP | LL_PRE | LL_CALL | LL_DEF | LL_EXP | LL_NEVER));
  }
  ls->open = ls->lines.size();
  for (auto& r : ls->stmtRefs)
    ls->refs.push_back(Listing::Ref{r.first, ls->cur, !r.second && (r.first->flags & SYM_DEFINED) != 0});
  ls->stmtRefs.clear();
}

void Ls_reference(Symbol* s) {
  Listing* ls = L();
  if (!ls || A->pass != 1) return;
  ls->stmtRefs.emplace_back(s, (s->flags & SYM_DEFINED) != 0);
}

// ------------------------------------------------------------------ pass 2

void Ls_pass2Start() {
  Listing* ls = L();
  if (!ls) return;
  const Options& o = A->opt;
  ls->produce = o.list == 1 || (o.list == 0 && A->print[0] == 1);
  ls->sourceList = o.source == 1 || (o.source == 0 && A->print[1] != 2);
  ls->expand = o.expand != 0;
  if (!ls->produce && !ls->expand) {
    A->ls.reset();
    return;
  }
  ls->pageLines = o.lines;
  ls->pageColumns = o.columns;
  ls->tab = o.showTab == 1 ? 4 : 8;
  ls->lstOn = ls->lstCode = ls->lstCond = ls->lstDef = ls->lstCall = ls->lstExp = 1;
  ls->heading.clear();
  g_forcePage = false;
}

void Ls_beforeWork(const Stmt& st) {
  Listing* ls = L();
  if (!ls) return;
  g_locBefore = A->loc;
  g_secBefore = A->cur;
  if ((st.kind == 1 || st.kind == 3) && !ls->accLoc) {
    ls->accLoc = true;
    ls->loc = A->loc;
  }
  if (st.kind == 2) ls->accCodeLines = true;
}

void Ls_afterWork(const Stmt& st, size_t done) {
  Listing* ls = L();
  if (!ls) return;
  if (st.kind == 2 && st.code != 200 && !ls->accLoc && A->cur == g_secBefore && A->loc != g_locBefore) {
    ls->accLoc = true;
    ls->loc = g_locBefore;
  }
  flushTo(done, false);
}

void Ls_bytes(uint64_t at, const uint8_t* b, size_t n) {
  Listing* ls = L();
  if (!ls->accLoc) {
    ls->accLoc = true;
    ls->loc = at;
  }
  size_t room = ls->bytes.size() < 256 ? 256 - ls->bytes.size() : 0;
  ls->bytes.insert(ls->bytes.end(), b, b + std::min(n, room));
}

void Ls_message(const std::string& line) {
  Listing* ls = L();
  if (ls) ls->msgs.push_back(line);
}

void Ls_poolBegin() {
  Listing* ls = L();
  if (!ls) return;
  ls->inPool = true;
  ls->poolSaved.swap(ls->bytes);
  ls->bytes.clear();
  ls->poolSavedLoc = ls->accLoc;
  ls->poolSavedAt = ls->loc;
  ls->accLoc = false;
}

namespace {
// A listing line the assembler adds beside the source (pool lines, the code a
// statement generates): it takes the next sequence number, counts in the pool
// adjustment of the current source line, and is listed with its code bytes.
void addedLine(Listing* ls, bool hasLoc, uint64_t at, const uint8_t* b, size_t n, std::string_view text) {
  ls->seq++;
  ls->added++;
  if (!ls->poolAdjust.empty() && ls->poolAdjust.back().first == ls->next)
    ls->poolAdjust.back().second = ls->added;
  else
    ls->poolAdjust.emplace_back(uint32_t(ls->next), ls->added);
  if (ls->produce && ls->sourceList && ls->lstOn == 1) {
    std::string s;
    number5(s, 0, ls->seq);
    if (hasLoc) location(s, at);
    hexBytes(s, 15, b, std::min<size_t>(n, 8));
    place(s, 42, text.substr(0, ls->pageColumns > 42 ? ls->pageColumns - 42u : 0u));
    put(s, 1);
  }
}
}  // namespace

void Ls_poolLine(std::string_view text) {
  Listing* ls = L();
  if (!ls) return;
  addedLine(ls, ls->accLoc, ls->loc, ls->bytes.data(), ls->bytes.size(), text);
  ls->bytes.clear();
  ls->accLoc = false;
}

void Ls_addedLine(uint64_t at, const uint8_t* b, size_t n, std::string_view text) {
  Listing* ls = L();
  if (!ls) return;
  addedLine(ls, true, at, b, n, text);
}

void Ls_poolEnd() {
  Listing* ls = L();
  if (!ls) return;
  ls->inPool = false;
  ls->bytes.swap(ls->poolSaved);
  ls->poolSaved.clear();
  ls->accLoc = ls->poolSavedLoc;
  ls->loc = ls->poolSavedAt;
}

// ------------------------------------------------------------ end processing

void Ls_finishSource() {
  Listing* ls = L();
  if (!ls) return;
  flushTo(0, true);
  if (ls->produce && !ls->msgs.empty()) listOwnerTail(false);
}

void Ls_endLine(std::string_view line) {
  Listing* ls = L();
  if (!ls || !ls->produce) return;
  std::string s(line);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  put(s.substr(0, ls->pageColumns), ls->pageKind ? ls->pageKind : 1);
}

namespace {

uint32_t seqOf(uint32_t line) {
  Listing* ls = L();
  auto it = std::upper_bound(ls->poolAdjust.begin(), ls->poolAdjust.end(), line,
                             [](uint32_t v, const std::pair<uint32_t, uint32_t>& p) { return v < p.first; });
  uint32_t add = it == ls->poolAdjust.begin() ? 0 : std::prev(it)->second;
  return line + 1 + add;
}

std::string sectionName8(const Section* s) { return s ? s->name.substr(0, 8) : std::string(); }

void nameField(std::string& s, const std::string& name) {
  if (name.size() > 32) {
    place(s, 0, name.substr(0, 32));
    place(s, 32, "*");
  } else {
    place(s, 0, name);
  }
}

void crossReference() {
  Listing* ls = L();
  std::vector<Symbol*> syms;
  for (Symbol& s : A->symbols)
    if (!(s.flags & (SYM_GENERATED | SYM_LOCAL))) syms.push_back(&s);
  std::sort(syms.begin(), syms.end(), [](const Symbol* a, const Symbol* b) { return a->name < b->name; });
  std::vector<Listing::Ref> refs = ls->refs;
  std::stable_sort(refs.begin(), refs.end(), [](const Listing::Ref& a, const Listing::Ref& b) {
    return a.sym != b.sym ? a.sym < b.sym : a.line < b.line;
  });
  if (syms.empty()) {
    put(" * NONE USE SYMBOL *", 3);
    return;
  }
  size_t perLine = ls->pageColumns >= 63 ? (ls->pageColumns - 57) / 6 : 1;
  for (Symbol* s : syms) {
    std::string l;
    nameField(l, s->name);
    uint32_t f = s->flags;
    const char* attr = (f & SYM_MULTIPLE) ? "MDEF"
                       : (f & SYM_EXPORT) ? "EXPT"
                       : (f & SYM_IMPORT) ? "IMPT"
                       : (f & SYM_REG) ? "REG "
                       : (f & SYM_ASSIGN) ? "ASGN"
                       : (f & SYM_SECTION) ? "SCT "
                       : (s->defExpr || (f & SYM_EXPR)) ? "EQU "
                       : (f & SYM_FREG) ? "FREG"
                       : !(f & SYM_DEFINED) ? "UDEF"
                                            : "    ";
    const Section* sec = s->section;
    if ((f & SYM_DEFINED) && !(f & (SYM_REG | SYM_FREG))) place(l, 33, sectionName8(sec));
    place(l, 42, attr);
    if ((f & SYM_DEFINED) && !(f & (SYM_REG | SYM_FREG))) {
      char v[16];
      std::snprintf(v, sizeof v, "%08X", unsigned(uint64_t(s->value) & 0xFFFFFFFFu));
      place(l, 47, v);
    }
    // this symbol's references, one per line, the defining ones marked
    auto lo = std::lower_bound(refs.begin(), refs.end(), s,
                               [](const Listing::Ref& r, const Symbol* x) { return r.sym < x; });
    std::vector<std::pair<uint32_t, bool>> mine;
    for (auto it = lo; it != refs.end() && it->sym == s; ++it) {
      uint32_t q = seqOf(it->line);
      if (!mine.empty() && mine.back().first == q)
        mine.back().second = mine.back().second || it->def;
      else
        mine.emplace_back(q, it->def);
    }
    size_t k = 0;
    do {
      if (k) l.assign(55, ' ');
      for (size_t j = 0; j < perLine && k < mine.size(); j++, k++) {
        char r[16];
        std::snprintf(r, sizeof r, "%5u%c", mine[k].first % 100000, mine[k].second ? '*' : ' ');
        place(l, 55 + 6 * j, r);
      }
      put(l, 3);
    } while (k < mine.size());
  }
}

void sectionData() {
  static const char* const kKinds[] = {"-CODE  ", "-DATA  ", "-STACK ", "-DUMMY "};
  for (auto& s : A->sections) {
    std::string l;
    nameField(l, s->name);
    place(l, 33, s->absolute ? "ABS" : "REL");
    place(l, 36, kKinds[s->kind]);
    char v[24];
    std::snprintf(v, sizeof v, "%09llX", (unsigned long long)(s->size - s->start));
    place(l, 45, v);
    if (s->absolute) {
      std::snprintf(v, sizeof v, "%08X", unsigned(s->start & 0xFFFFFFFFu));
      place(l, 63, v);
    }
    put(l, 4);
  }
}

}  // namespace

void Ls_finishLists() {
  Listing* ls = L();
  if (!ls || !ls->produce) return;
  const Options& o = A->opt;
  if (o.xref == 1 || (o.xref == 0 && A->print[2] != 2)) crossReference();
  if (o.section == 1 || (o.section == 0 && A->print[3] != 2)) sectionData();
}

void Ls_write() {
  Listing* ls = L();
  if (!ls) return;
  const Options& o = A->opt;
  if (ls->produce) {
    std::string name = o.listName.empty() ? o.baseName + ".lis" : o.listName;
    Ob_writeFile(name, ls->out.data(), ls->out.size(), 903);
  }
  if (ls->expand) {
    std::string name = o.expandName.empty() ? o.baseName + ".exp" : o.expandName;
    Ob_writeFile(name, ls->exp.data(), ls->exp.size(), 956);
  }
}

}  // namespace asmkx
