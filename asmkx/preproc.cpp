// The preprocessor: source lines from the input files and include files,
// with character checks and .DEFINE replacement; conditional assembly;
// iterations; preprocessor variables and their substitution.
#include "preproc.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "directives.h"
#include "expr.h"
#include "instr.h"
#include "messages.h"
#include "run.h"
#include "symbols.h"
#include "cmn/kanji.h"
#include "platform/fs.h"
#include "platform/mbcs.h"

namespace asmkx {

namespace {

// Characters of the line buffer: longer source lines are cut into pieces.
constexpr size_t kLineMax = 8192;
// Depth of nested include files, not their total: the check is on the stack of open files, so the
// 31st level gives message 652.
constexpr size_t kIncludeMax = 30;

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
// Changes ASCII letters only and does not depend on the locale, so names compare the same on every
// system.
inline char up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline bool nameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$'; }
inline bool nameChar(char c) { return nameStart(c) || (c >= '0' && c <= '9'); }

// The preprocessor's whole state hangs on the current run `A`, so the functions below share it
// without passing it along.
PreState& P() { return A->pre; }

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (up(a[i]) != up(b[i])) return false;
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The operand field up to a comment (a ';' outside double quotes), trimmed.
std::string_view uptoComment(std::string_view s) {
  // A doubled quote inside a string flips the state twice and so changes nothing: in "a"";b" ; c
  // the first ';' is still quoted and the cut comes at the second.
  bool q = false;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '"') q = !q;
    if (!q && s[i] == ';') return trimmed(s.substr(0, i));
  }
  return trimmed(s);
}

// ---------------------------------------------------------------- lines

enum class CharCode { Euc, ShiftJis, Latin1 };

// The code of the text in memory in a character-code mode.
CharCode memoryCode(int mode) {
  // Modes 2 and 3 name a source that Pp_holdInMemoryCode has converted, so what counts here is the
  // code after the conversion: mode 3 reads EUC but holds Shift-JIS, mode 2 the reverse.
  return mode == 1 || mode == 3 ? CharCode::ShiftJis : mode == 4 ? CharCode::Latin1 : CharCode::Euc;
}

// Length of the valid character of `code` that starts with the byte at
// l[i] (0x80 or above), 0 when the bytes there are no character.
size_t validLength(CharCode code, std::string_view l, size_t i) {
  unsigned char c = (unsigned char)l[i];
  // A byte past the end of the line counts as 0, which fails each range test below, so a lead byte
  // at the end of a line is no character.
  unsigned char d = i + 1 < l.size() ? (unsigned char)l[i + 1] : 0;
  switch (code) {
    case CharCode::ShiftJis:
      if (Plat_IsSourceLeadByte(c)) return (d >= 0x40 && d <= 0xFC && d != 0x7F) ? 2 : 0;
      return c >= 0xA0 && c <= 0xDF ? 1 : 0;
    case CharCode::Latin1:
      return c >= 0xA0 ? 1 : 0;
    case CharCode::Euc: {
      unsigned char e = i + 2 < l.size() ? (unsigned char)l[i + 2] : 0;
      if (c >= 0xA1 && c <= 0xFE) return (d >= 0xA1 && d <= 0xFE) ? 2 : 0;
      if (c == 0x8E) return (d >= 0xA1 && d <= 0xFE) ? 2 : 0;
      // The only form of three bytes; both bytes after 0x8F must be in range, else the lead byte
      // alone is refused and the next byte is judged anew.
      if (c == 0x8F) return (d >= 0xA1 && d <= 0xFE && e >= 0xA1 && e <= 0xFE) ? 3 : 0;
      return 0;
    }
  }
  return 0;
}

// The character check of a line read from a file: control characters other
// than TAB, byte 127 and invalid byte sequences become blanks; a valid
// character outside the 7-bit set that stands outside strings and comments
// gives warning 838.
void checkCharacters(std::string& l) {
  CharCode code = memoryCode(A->opt.codeMode);
  bool quote = false, comment = false, warned = false;
  for (size_t i = 0; i < l.size(); i++) {
    unsigned char c = (unsigned char)l[i];
    if (c < 0x80) {
      // Bytes are overwritten in place and never removed, so the columns of the rest of the line
      // stay as they were.
      if ((c < 32 && c != '\t') || c == 127) l[i] = ' ';
      else if (c == '"' && !comment) quote = !quote;
      else if (c == ';' && !quote) comment = true;
      continue;
    }
    size_t len = validLength(code, l, i);
    if (len == 0) {
      l[i] = ' ';
      continue;
    }
    // `warned` holds the warning to one for each line, however many such characters it has.
    if (!quote && !comment && !warned) {
      warned = true;
      Er_err(838);
    }
    // The loop adds the last step itself. Without this skip, a second byte of 0x80 or above would
    // be judged as the start of another character.
    i += len - 1;
  }
}

// A quick test that lets sourceLine hand out the file's own text without a copy. It may say true
// for a line that checkCharacters then leaves as it is, such as one with valid Japanese text in a
// comment.
bool needsCheck(std::string_view l) {
  auto odd = [](unsigned char c) { return c >= 127 || (c < 32 && c != '\t'); };
  size_t i = 0;
  // eight characters at a time: a block of printable characters (below 128,
  // none below 32 and none 127) passes with one test; a block with a tab or
  // another byte of note is looked at one character at a time
  for (; i + 8 <= l.size(); i += 8) {
    uint64_t x;
    // The copy avoids an unaligned read; the byte order does not matter, because each byte gets
    // the same test.
    std::memcpy(&x, l.data() + i, 8);
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    // This test has to come first: with all bytes below 128 the additions below cannot carry from
    // one byte into the next.
    if (x & kHigh) return true;
    // Adding 0x60 sets the high bit from 32 on: 0x20 + 0x60 = 0x80, but 0x1F + 0x60 = 0x7F. The
    // complement therefore marks the bytes below 32.
    uint64_t below32 = ~(x + 0x6060606060606060ull) & kHigh;
    // Of the bytes below 128 only 127 reaches the high bit when 1 is added: 0x7F + 1 = 0x80.
    uint64_t is127 = (x + 0x0101010101010101ull) & kHigh;
    if (below32 | is127)
      for (size_t k = i; k < i + 8; k++)
        if (odd((unsigned char)l[k])) return true;
  }
  for (; i < l.size(); i++)
    if (odd((unsigned char)l[i])) return true;
  return false;
}

// Replacement of the .DEFINE symbols in a line read from the source.
bool replaceSymbols(std::string_view in, std::string* out) {
  // Works in one pass and does not scan a replacement again, so a symbol whose value holds its own
  // name cannot loop. Quotes and comments are not treated apart. When the result is false the
  // caller keeps the input line and ignores `out`.
  auto& defs = P().defs;
  if (defs.empty()) return false;
  bool changed = false, stop = false;
  out->clear();
  size_t i = 0;
  while (i < in.size()) {
    char c = in[i];
    // A word that starts with a digit is copied whole, so that letters inside a number are not
    // taken for a symbol: with A defined, 1A stays 1A.
    if (c >= '0' && c <= '9') {
      size_t j = i;
      while (j < in.size() && nameChar(in[j])) j++;
      out->append(in.substr(i, j - i));
      i = j;
      continue;
    }
    if (!nameStart(c) || stop) {
      out->push_back(c);
      i++;
      continue;
    }
    size_t j = i;
    while (j < in.size() && nameChar(in[j])) j++;
    std::string_view name = in.substr(i, j - i);
    // These directive names stay as written even when a symbol has the same name, so that a
    // definition cannot hide the end of a block or of a macro. The size test only saves the
    // comparisons: the names have 3 to 6 characters.
    bool afterDot = i > 0 && in[i - 1] == '.';
    if (afterDot && name.size() >= 3 && name.size() <= 6) {
      static const char* const kKeep[] = {"AENDI", "AENDR", "AENDW", "END", "ENDM", "AIFDEF"};
      bool keep = false;
      for (const char* k : kKeep)
        if (equalsNoCase(name, k)) keep = true;
      if (keep) {
        out->append(name);
        // The operand of .AIFDEF must reach Pp_statement as a name; replaced by its value, the
        // test would look up the wrong word. The rest of the line is therefore copied unchanged.
        if (equalsNoCase(name, "AIFDEF")) stop = true;
        i = j;
        continue;
      }
    }
    // The lookup is by exact case, unlike the directive names above.
    auto it = defs.find(std::string(name));
    if (it != defs.end()) {
      out->append(it->second.value);
      changed = true;
    } else {
      out->append(name);
    }
    i = j;
  }
  // An unchanged line came from readFileLine and is within the limit already, so only a
  // replacement can make it too long.
  if (changed && out->size() > kLineMax) {
    Er_err(665);
    out->resize(kLineMax);
  }
  return changed;
}

void messageHere(int number) { As_messageAt(number); }

// Closes the conditional blocks down to `depth` (end of a file, .END).
void closeBlocks(uint16_t depth, int whileAssembling, int whileSkipping);

// Both passes and the listing read the same held text, so a source of the
// other code is converted once, when it is opened.  The conversion goes line
// by line, so that no line end is taken into a character; a byte that starts
// no character of the source's code becomes a blank first, as the check
// would make it, so that the converter never takes the byte after it along.
// A character without a form in the other code becomes a blank too.
void convertedLine(int mode, std::string_view l, std::string& work, std::vector<unsigned char>& buf, std::string& out) {
  if (l.empty()) return;
  // Mode 2 means a Shift-JIS source to be held as EUC; otherwise the source is EUC and is to be
  // held as Shift-JIS.
  CharCode from = mode == 2 ? CharCode::ShiftJis : CharCode::Euc;
  work.assign(l);
  for (size_t i = 0; i < work.size(); i++) {
    if ((unsigned char)work[i] < 0x80) continue;
    size_t len = validLength(from, work, i);
    if (len == 0) work[i] = ' ';
    else i += len - 1;
  }
  // Room for the worst growth: a half-width katakana character is one byte in Shift-JIS and two in
  // EUC.
  buf.resize(2 * work.size());
  const auto* src = reinterpret_cast<const unsigned char*>(work.data());
  long n = mode == 2 ? sjis_to_euc(buf.data(), src, long(work.size()), nullptr, nullptr)
                     : euc_to_sjis(buf.data(), src, long(work.size()), nullptr, nullptr);
  out.append(reinterpret_cast<const char*>(buf.data()), size_t(n));
}

// One physical line of the source files; false at the end of all input.
bool readFileLine(std::string_view* out) {
  // Loops because reaching the end of a file gives no line by itself: it goes back to the
  // including file or on to the next source file and tries again, which also passes over empty
  // files.
  PreState& p = P();
  for (;;) {
    std::string_view t = A->files[p.file].text;
    if (p.pos >= t.size()) {
      if (!p.inc.empty()) {
        // The frame tells where the including file goes on, and how many conditional blocks were
        // open when the include began; blocks above that depth belong to the ended file and are
        // closed with it.
        PreState::IncFrame fr = p.inc.back();
        // Set before closeBlocks so that its messages name the last line of the file that ended,
        // not the line to which reading returns.
        A->fileIdx = p.file;
        A->lineNo = p.line;
        closeBlocks(fr.aifDepth, 662, 664);
        p.inc.pop_back();
        p.file = fr.file;
        p.pos = fr.pos;
        p.line = fr.line;
        continue;
      }
      if (p.mainNext >= p.mainCount) return false;  // keep the last line number
      A->fileIdx = p.file;
      A->lineNo = p.line;
      // A conditional block does not reach from one source file into the next: whatever is still
      // open is closed here.
      closeBlocks(0, 662, 664);
      p.file = p.mainNext++;
      p.pos = 0;
      p.line = 0;
      continue;
    }
    size_t e = t.find('\n', p.pos);
    if (e == std::string::npos) e = t.size();
    std::string_view l(t.data() + p.pos, e - p.pos);
    // The carriage return goes before the length test, so a line of exactly 8192 characters with a
    // CR LF end is not cut.
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    p.line++;
    if (l.size() > kLineMax) {
      // a line that fills the line buffer is cut there (warning 837 at its
      // statement); the rest of the physical line is read as the next line
      l = l.substr(0, kLineMax);
      p.pos += kLineMax;
      A->lineCut = true;
    } else {
      // For a last line without a line end this lies one past the text, which the test at the top
      // of the loop takes as the end of the file.
      p.pos = e + 1;
    }
    // without a listing no line is looked at again once read: the memory
    // of the part of the file read so far is given back every megabyte
    if (!A->ls && ((size_t(l.data() - t.data()) ^ p.pos) >> 20))
      if (Plat_FileContents* c = A->files[p.file].contents.get()) c->doneBefore(size_t(l.data() - t.data()));
    A->fileIdx = p.file;
    A->lineNo = p.line;
    // Records where the line stands in the held text, as file, offset and length before any check
    // or replacement.
    A->rawFile = p.file;
    A->rawOff = size_t(l.data() - t.data());
    A->rawLen = l.size();
    A->rawValid = true;
    *out = l;
    return true;
  }
}

// A line from the files with the character check and the replacement applied.
bool sourceLine(std::string_view* out) {
  // The view handed out points into the file's text, `lineBuf` or `replBuf`, so it is good only
  // until the next line is read. The check comes before the replacement, so the values of .DEFINE
  // symbols are not checked here.
  if (!readFileLine(out)) return false;
  PreState& p = P();
  if (needsCheck(*out)) {
    p.lineBuf.assign(*out);
    // Messages raised while the line is prepared go to `lineMsgs`; the earlier target must be put
    // back before returning.
    auto* saved = A->curMsgs;
    A->curMsgs = &A->lineMsgs;
    checkCharacters(p.lineBuf);
    A->curMsgs = saved;
    *out = p.lineBuf;
  }
  if (!p.defs.empty()) {
    auto* saved = A->curMsgs;
    A->curMsgs = &A->lineMsgs;
    // The input may be `lineBuf` itself, so the result needs a buffer of its own.
    if (replaceSymbols(*out, &p.replBuf)) *out = p.replBuf;
    A->curMsgs = saved;
  }
  return true;
}

// ---------------------------------------------------------------- substitution

// Replaces each \&name by the value of the preprocessor variable (a
// following ' ends the name and is dropped); quoted text is copied as is.
bool substitute(std::string_view in, std::string* out) {
  // `in` must not point into `*out`, which is cleared first. With N = 5, \&N'X becomes 5X; without
  // the quote mark the name would be read as NX.
  out->clear();
  bool q = false, ok = true;
  for (size_t i = 0; i < in.size(); i++) {
    char c = in[i];
    if (c == '"') q = !q;
    if (!q && c == '\\' && i + 1 < in.size() && in[i + 1] == '&') {
      size_t j = i + 2;
      while (j < in.size() && nameChar(in[j])) j++;
      std::string name(in.substr(i + 2, j - i - 2));
      auto it = P().vars.find(name);
      if (name.empty() || it == P().vars.end()) {
        // An unknown or empty name leaves nothing in its place and the rest of the line is still
        // converted, so further errors are reported too; the result is then false.
        Er_err(620);
        ok = false;
      } else {
        out->append(it->second.value);
      }
      if (j < in.size() && in[j] == '\'') j++;
      // One less than the next character to read, because the loop adds 1.
      i = j - 1;
      continue;
    }
    out->push_back(c);
  }
  if (out->size() > kLineMax) {
    Er_err(645);
    out->resize(kLineMax);
    ok = false;
  }
  return ok;
}

// ---------------------------------------------------------------- evaluation

// Evaluates an absolute expression of the preprocessor: 0 success, else the
// failure has been reported.
int evaluate(std::string_view text, int32_t* value) {
  *value = 0;
  // The value is 0 after any failure. The callers here only tell 0 from the other results, which
  // say how far the evaluation got: 3 for empty text, 2 for an expression that cannot be parsed or
  // has no value, 1 for a value of the wrong kind.
  text = trimmed(text);
  if (text.empty()) {
    Er_err(102);
    return 3;
  }
  Expr e;
  if (!Ex_parse(text, &e, 0)) return 2;
  Value v = Ex_value(e, 0);
  if (v.attr == Attr::Invalid) return 2;
  // Conditions and counts need a plain number now, so a value that is not absolute or a
  // floating-point one is refused.
  if (!v.isAbs() || v.ftype != FType::Int) {
    Er_err(A->extended ? 670 : 604);
    return 1;
  }
  *value = int32_t(uint32_t(uint64_t(v.value)));
  return 0;
}

// A term of a condition: runs to a blank; quotes protect blanks.
bool conditionTerm(std::string_view s, size_t* i, std::string* term) {
  // `*i` and `*term` change only on success. The term keeps its quotes and doubled quotes, which
  // stringTerm needs later to tell strings from expressions.
  size_t j = *i;
  bool q = false;
  while (j < s.size()) {
    char c = s[j];
    if (c == '"') {
      // A doubled quote stands for a quote character and does not end the string, so both are
      // passed over together.
      if (q && j + 1 < s.size() && s[j + 1] == '"') {
        j += 2;
        continue;
      }
      q = !q;
      if (!q && j + 1 < s.size()) {
        char n = s[j + 1];
        // After a closing quote only a blank or an operator may go on, so that "AB"+1 is one term
        // while "AB"X is an error.
        if (!(isBlank(n) || n == '"' || std::strchr("&)*+-/|~", n))) return false;
      }
      j++;
      continue;
    }
    if (!q && (isBlank(c) || c == ';')) break;
    if (!q && c == ',') return false;
    j++;
  }
  // Refuses a string that is not closed, and an empty term.
  if (q || j == *i) return false;
  term->assign(s.substr(*i, j - *i));
  *i = j;
  return true;
}

// A quoted string of more than four characters is a string term; its text.
bool stringTerm(const std::string& t, std::string* text) {
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return false;
  std::string s;
  for (size_t i = 1; i + 1 < t.size(); i++) {
    if (t[i] == '"') {
      // The bound keeps the last character, which closes the string, from being taken as half of a
      // doubled quote.
      if (i + 2 < t.size() && t[i + 1] == '"') {
        s.push_back('"');
        i++;
        continue;
      }
      return false;  // a string followed by more of an expression
    }
    s.push_back(t[i]);
  }
  // Counted after doubled quotes are joined. Up to four characters the term is left to evaluate()
  // as an expression, so "ABCD" is compared as a number and "ABCDE" as text.
  if (s.size() <= 4) return false;
  *text = s;
  return true;
}

// Evaluates a condition; false when it has an error (no event then).
bool condition(std::string_view operand, bool trailingCheck, bool* result) {
  // Sets `*result` only when it returns true. The operand is split into term, operator and term
  // before variables are replaced, so a value with blanks in it cannot shift the parts.
  std::string_view s = operand;
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) i++;
  std::string t1, t2;
  if (!conditionTerm(s, &i, &t1)) {
    Er_err(640);
    return false;
  }
  while (i < s.size() && isBlank(s[i])) i++;
  if (i >= s.size() || s[i] == ';') {
    Er_err(640);
    return false;
  }
  // The position in this table is the case number in the switch at the end, so the two must keep
  // the same order.
  static const char* const kOps[] = {"EQ", "NE", "GE", "GT", "LE", "LT"};
  int op = -1;
  // The operator must stand alone: EQ followed by a blank is accepted, EQU is not.
  if (i + 2 <= s.size() && (i + 2 == s.size() || isBlank(s[i + 2])))
    for (int k = 0; k < 6; k++)
      if (up(s[i]) == kOps[k][0] && up(s[i + 1]) == kOps[k][1]) op = k;
  if (op < 0) {
    Er_err(641);
    return false;
  }
  i += 2;
  while (i < s.size() && isBlank(s[i])) i++;
  if (!conditionTerm(s, &i, &t2)) {
    Er_err(640);
    return false;
  }
  // loopEnd passes false, so the message about text after the condition of an .AWHILE comes once
  // and not with each iteration.
  if (trailingCheck) {
    std::string_view rest = trimmed(s.substr(i));
    if (!rest.empty() && rest[0] != ';') Er_err(852);
  }
  std::string s1, s2;
  if (!substitute(t1, &s1) || !substitute(t2, &s2)) return false;
  std::string x1, x2;
  bool str1 = stringTerm(s1, &x1), str2 = stringTerm(s2, &x2);
  int cmp;
  if (str1 && str2) {
    cmp = 0;
    // The shorter string is filled up with zeros: "ABCDE" against "ABCDEF" gives 0 against 'F' at
    // the sixth place, so it is less. Bytes are compared as signed, which places those from 0x80
    // up below the ASCII characters.
    size_t n = std::max(x1.size(), x2.size());
    for (size_t k = 0; k < n && cmp == 0; k++) {
      int a = k < x1.size() ? int(int8_t(x1[k])) : 0;
      int b = k < x2.size() ? int(int8_t(x2[k])) : 0;
      cmp = a < b ? -1 : a > b ? 1 : 0;
    }
  } else if (str1 || str2) {
    *result = op == 1;
    // Text and number are never equal: NE is true here and the other five operators are false.
    return true;
  } else {
    int32_t a, b;
    if (evaluate(s1, &a) != 0 || evaluate(s2, &b) != 0) return false;
    cmp = a < b ? -1 : a > b ? 1 : 0;
  }
  switch (op) {
    case 0: *result = cmp == 0; break;
    case 1: *result = cmp != 0; break;
    case 2: *result = cmp >= 0; break;
    case 3: *result = cmp > 0; break;
    case 4: *result = cmp <= 0; break;
    default: *result = cmp < 0; break;
  }
  return true;
}

// ---------------------------------------------------------------- conditional events

constexpr uint8_t X = 8, M = 255;
// The next state, by current state (row) and event (column). M marks an event that is not allowed.
// X stands only in the .AENDI column, where event() removes the entry, so it is never stored and
// never used as a row. In states 1 and 5 the current branch is assembled, 2 still waits for a true
// branch, 3 and 4 follow .AELSE, and 6 and 7 are skipped whatever their conditions say.
const uint8_t kNext[8][6] = {{1, 2, M, M, M, M}, {5, 2, 3, X, 6, 6}, {6, 6, 4, X, 5, 2}, {6, 6, M, X, M, M},
                             {5, 2, M, X, M, M}, {5, 2, 3, X, 6, 6}, {6, 6, 7, X, 6, 6}, {6, 6, M, X, 6, 6}};
// Whether the lines after the event are assembled (1) or skipped (M), indexed as in kNext. A false
// .AIF goes to state 2; .AELSE there gives state 4 and flag 1. After a true .AIF, state 1, the
// same .AELSE gives state 3 and M.
const uint8_t kFlag[8][6] = {{1, M, M, M, M, M}, {1, M, M, M, M, M}, {M, M, 1, M, 1, M}, {M, M, M, M, M, M},
                             {1, M, M, M, M, M}, {1, M, M, M, M, M}, {M, M, M, M, M, M}, {M, M, M, M, M, M}};

// One conditional event: 0 .AIF true, 1 false, 2 .AELSE, 3 .AENDI, 4 .AELIF
// true, 5 false.  `fileCheck` applies the include-file boundary rule.
void event(int e, bool fileCheck = true) {
  PreState& p = P();
  // An include file may not continue or close a block that was open when it began. While its depth
  // equals the depth saved in the frame, the innermost block belongs to the including file.
  if (fileCheck && !p.inc.empty() && p.aifDepth == p.inc.back().aifDepth && e >= 2) {
    Er_err(631);
    return;
  }
  uint8_t state = p.cond.empty() ? 0 : p.cond.back().state;
  uint8_t ns = kNext[state][e];
  if (ns == M) {
    Er_err(631);
    return;
  }
  // .AIF opens an entry and .AENDI removes one; the other events change the innermost entry.
  // `aifDepth` must move together with `cond`, since loops and include frames remember it.
  if (e <= 1) {
    p.cond.push_back({ns, kFlag[state][e]});
    p.aifDepth++;
  } else if (e == 3) {
    p.cond.pop_back();
    p.aifDepth--;
  } else {
    p.cond.back() = {ns, kFlag[state][e]};
  }
  // With no block left everything is assembled; after an .AENDI the enclosing block's flag counts
  // again.
  uint8_t nf = p.cond.empty() ? 1 : p.cond.back().flag;
  // Remembers the depth at which skipping began. A false .AIF at depth 0 gives skipStart = 1;
  // blocks nested in it leave that alone because the flag is M already. Pp_statement uses it to
  // find the .AELIF lines whose conditions still have to be evaluated.
  if (p.flag == 1 && nf == M) p.skipStart = p.aifDepth;
  if (p.flag == M && nf == 1) p.skipStart = 0;
  p.flag = nf;
}

}  // namespace

namespace {

void closeBlocks(uint16_t depth, int whileAssembling, int whileSkipping) {
  PreState& p = P();
  // Each round removes one block, as .AENDI is allowed in every state with an open block. The
  // boundary check is off, because this also runs at the end of an include file and for .END.
  while (p.aifDepth > depth && !p.cond.empty()) {
    messageHere(p.flag == 1 ? whileAssembling : whileSkipping);
    event(3, false);
  }
}

// ---------------------------------------------------------------- iterations

bool convertText(PreState::Loop& call, std::string_view in, std::string* out, bool full);

// The next raw line for a body: from the iteration being expanded, else from
// the source.  Sets file and line.
bool rawLine(std::string* text, uint16_t* file, uint32_t* line) {
  // Advances the same positions as Pp_next, so lines captured for a body are not expanded a second
  // time. At the end of an expansion the result is false: a body does not run on into the text
  // behind the macro call or loop.
  PreState& p = P();
  if (!p.loops.empty() && p.loops.back().macro) {
    PreState::Loop& l = p.loops.back();
    if (l.macroNext >= l.macro->body.size()) return false;
    const PreState::BodyLine& b = l.macro->body[l.macroNext++];
    // Not `full`: parameters are filled in now, while \& variables stay in the captured text and
    // get their values when the line is expanded.
    convertText(l, b.text, text, false);
    *file = b.file;
    *line = b.line;
    Ls_extraLine(*text, false, LL_DEF | LL_PRE | LL_EXP, b.file, b.line);
    return true;
  }
  if (!p.loops.empty()) {
    PreState::Loop& l = p.loops.back();
    if (l.next >= l.body.size()) return false;
    const PreState::BodyLine& b = l.body[l.next++];
    *text = b.text;
    *file = b.file;
    *line = b.line;
    Ls_extraLine(*text, false, LL_DEF | LL_PRE | LL_EXP, b.file, b.line);
    return true;
  }
  std::string_view sv;
  if (!sourceLine(&sv)) return false;
  *text = std::string(sv);
  *file = uint16_t(A->fileIdx);
  *line = A->lineNo;
  Ls_extraLine(sv, true, LL_DEF | LL_PRE, *file, *line);
  return true;
}

// The loop word of a body line: 1 .AREPEAT, 2 .AENDR, 3 .AWHILE, 4 .AENDW,
// 5 .END, 0 none.  A size suffix is blanked out with 807.
int loopWord(std::string& l) {
  size_t i = 0;
  if (!l.empty() && !isBlank(l[0])) {
    size_t j = 0;
    while (j < l.size() && !isBlank(l[j])) j++;
    // Text in the first column counts as a label only with a ':' at its end; any other word there
    // means that the line holds no loop word.
    if (j == 0 || l[j - 1] != ':') return 0;
    i = j;
  }
  while (i < l.size() && isBlank(l[i])) i++;
  if (i >= l.size() || l[i] != '.') return 0;
  size_t j = i + 1;
  while (j < l.size() && nameChar(l[j])) j++;
  std::string_view w(l.data() + i + 1, j - i - 1);
  if (j < l.size() && !(isBlank(l[j]) || l[j] == ';' || l[j] == '.')) return 0;
  static const char* const kWords[] = {"AREPEAT", "AENDR", "AWHILE", "AENDW", "END"};
  int k = 0;
  for (int n = 0; n < 5; n++)
    if (equalsNoCase(w, kWords[n])) k = n + 1;
  if (k && j < l.size() && l[j] == '.') {
    // Blanks take the place of the suffix, so .AREPEAT.B 3 keeps its operand in the same column.
    // The caller's string is changed.
    Er_err(807);
    while (j < l.size() && !isBlank(l[j]) && l[j] != ';') l[j++] = ' ';
  }
  return k;
}

// Captures the body of a loop up to its closing line; false when the capture
// failed (its message given).
bool captureBody(PreState::Loop* loop) {
  PreState& p = P();
  // Starts at 1 for the opening line, which has been read already. With one loop of the same kind
  // nested inside, the count runs 1, 2, 1, 0, and the capture ends at 0.
  int own = 1, other = 0;
  bool otherActive = false;
  // Looks for a loop of the other kind that is being expanded around this one; its closing line
  // must not turn up inside this body.
  for (auto& l : p.loops)
    if (!l.macro && l.repeat != loop->repeat) otherActive = true;
  uint16_t file = 0;
  uint32_t line = 0;
  std::string text;
  for (;;) {
    if (!rawLine(&text, &file, &line)) {
      Er_err(642);
      return false;
    }
    int w = loopWord(text);
    if (w == 5) {
      Er_err(642);
      p.supplied = text;  // the .END still ends the source
      return false;
    }
    bool ownOpen = loop->repeat ? w == 1 : w == 3, ownClose = loop->repeat ? w == 2 : w == 4;
    bool otherOpen = loop->repeat ? w == 3 : w == 1, otherClose = loop->repeat ? w == 4 : w == 2;
    if (ownOpen) own++;
    if (ownClose) own--;
    if (otherOpen) other++;
    // A closing line of the other kind without an opening in this body: either it belongs to the
    // surrounding loop, so that the two loops cross, or it is kept as an ordinary body line.
    if (otherClose && --other < 0) {
      if (otherActive) {
        Er_err(643);
        return false;
      }
      other = 0;
    }
    // The closing line is stored as well: when it is expanded, Pp_statement calls loopEnd, which
    // starts the next iteration.
    loop->body.push_back({text, file, line});
    if (own == 0) return true;
  }
}

// .AENDR / .AENDW met while expanding: next iteration or the loop's end.
void loopEnd(bool repeat) {
  PreState& p = P();
  // The closing word must fit the innermost entry, which may also be a macro call; a loop cannot
  // be closed from within a macro that its body calls.
  if (p.loops.empty() || p.loops.back().macro || p.loops.back().repeat != repeat) {
    Er_err(631);
    return;
  }
  PreState::Loop& l = p.loops.back();
  bool again;
  if (repeat) {
    // The body has run once when this is reached: a count of 3 goes to 2, 1 and 0, which makes
    // three runs.
    again = --l.count >= 1;
  } else {
    bool r = false;
    l.evals++;
    // The condition is tested before the limit, so 854 comes only for a loop that would have gone
    // on. With a limit of 2, evals is 2 after the first run and 3 after the second, so the body
    // runs twice at most. An error in the condition ends the loop.
    again = condition(l.cond, false, &r) && r;
    if (again && l.evals > l.limit) {
      Er_err(854);
      again = false;
    }
  }
  if (again)
    l.next = 0;
  else
    p.loops.pop_back();
}

// The count is what stands before the first comma outside quotes; anything after it gives 852 and
// is ignored. An empty operand fails in evaluate().
int32_t countOperand(std::string_view rest, bool* ok) {
  std::string_view op = uptoComment(rest);
  size_t comma = std::string_view::npos;
  bool q = false;
  for (size_t i = 0; i < op.size(); i++) {
    if (op[i] == '"') q = !q;
    if (!q && op[i] == ',') {
      comma = i;
      break;
    }
  }
  if (comma == 0) {
    Er_err(640);
    *ok = false;
    return 0;
  }
  if (comma != std::string_view::npos) {
    Er_err(852);
    op = op.substr(0, comma);
  }
  std::string s;
  int32_t v = 0;
  *ok = substitute(op, &s) && evaluate(s, &v) == 0;
  return v;
}

// ---------------------------------------------------------------- macros

constexpr size_t kContextMax = 10000;  // nested expansions before memory runs out
// Calls of macros inside the expansions of macros: deeper only a recursion
// that never ends, or a macro whose .ENDM is missing and which swallows a
// later call of itself, which would run until memory is gone.  The number
// is in the text of message 671.
constexpr size_t kMacroNestMax = 1000;

bool innermostIsMacro() { return !P().loops.empty() && P().loops.back().macro; }

// The number is drawn at the first \@ of an expansion and then kept, so all \@ of one call agree,
// and a call without \@ uses none. Number 7 becomes 00007; after 99999 it starts again at 0 with
// message 851, which keeps it at five digits.
std::string serialOf(PreState::Loop& call) {
  if (call.serial.empty()) {
    PreState& p = P();
    if (p.serial >= 100000) {
      Er_err(851);
      p.serial = 0;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%05u", unsigned(p.serial));
    p.serial++;
    call.serial = buf;
  }
  return call.serial;
}

bool convertText(PreState::Loop& call, std::string_view in, std::string* out, bool full);

// A string argument of a string function: "text" with doubled quotes.
bool stringArg(std::string_view s, size_t* i, std::string* text) {
  while (*i < s.size() && isBlank(s[*i])) (*i)++;
  if (*i >= s.size() || s[*i] != '"') return false;
  text->clear();
  size_t j = *i + 1;
  for (; j < s.size(); j++) {
    if (s[j] == '"') {
      // "a""b" gives the three characters a"b.
      if (j + 1 < s.size() && s[j + 1] == '"') {
        text->push_back('"');
        j++;
        continue;
      }
      break;
    }
    text->push_back(s[j]);
  }
  if (j >= s.size()) return false;
  *i = j + 1;
  while (*i < s.size() && isBlank(s[*i])) (*i)++;
  // The long text is still used; the message alone marks it.
  if (text->size() > 256) Er_err(669);
  return true;
}

// Reads up to the next comma outside parentheses and leaves `*i` there, even when the evaluation
// fails.
bool numberArg(std::string_view s, size_t* i, int32_t* v) {
  size_t j = *i;
  int depth = 0;
  while (j < s.size() && !(depth == 0 && s[j] == ',')) {
    if (s[j] == '(') depth++;
    if (s[j] == ')') depth--;
    j++;
  }
  std::string_view t = trimmed(s.substr(*i, j - *i));
  *i = j;
  return evaluate(t, v) == 0;
}

// A string function at in[i] (after the '.'): its result; false when the
// text there is no string function.
bool stringFunction(PreState::Loop& call, std::string_view in, size_t* i, std::string* out) {
  size_t j = *i;
  while (j < in.size() && nameChar(in[j])) j++;
  std::string_view name = in.substr(*i, j - *i);
  int fn = equalsNoCase(name, "LEN") ? 1 : equalsNoCase(name, "INSTR") ? 2 : equalsNoCase(name, "SUBSTR") ? 3 : 0;
  // `*i` is untouched here, so convertText copies the '.' and the name as ordinary text.
  if (!fn) return false;
  size_t k = j;
  while (k < in.size() && isBlank(in[k])) k++;
  if (k >= in.size() || in[k] != '(') {
    Er_err(623);
    *i = j;
    out->clear();
    return true;
  }
  // the arguments up to the ')' that closes the call, converted first
  size_t e = k + 1;
  int depth = 0;
  bool q = false;
  for (; e < in.size(); e++) {
    if (in[e] == '"') q = !q;
    if (q) continue;
    if (in[e] == '(') depth++;
    // Tests the depth before lowering it: an inner ')' finds 1 or more, and the one that closes
    // the call finds 0.
    if (in[e] == ')' && depth-- == 0) break;
  }
  *i = e < in.size() ? e + 1 : e;
  out->clear();
  if (e >= in.size()) {
    Er_err(623);
    return true;
  }
  std::string args;
  // Variables and nested functions in the arguments get their values first, so the tests below see
  // plain strings and numbers. The recursion ends because the text between the parentheses is
  // shorter each time.
  convertText(call, in.substr(k + 1, e - k - 1), &args, true);
  std::string_view a = args;
  size_t p = 0;
  std::string s1, s2;
  int32_t n1 = 0, n2 = 0;
  auto comma = [&]() {
    if (p < a.size() && a[p] == ',') {
      p++;
      return true;
    }
    return false;
  };
  auto done = [&]() { return trimmed(a.substr(p)).empty(); };
  if (fn == 1) {
    // The result was cleared above, so after an error the call is replaced by nothing.
    if (!stringArg(a, &p, &s1) || !done()) return Er_err(623), true;
    *out = std::to_string(s1.size());
  } else if (fn == 2) {
    if (!stringArg(a, &p, &s1) || !comma() || !stringArg(a, &p, &s2)) return Er_err(623), true;
    if (comma() && !numberArg(a, &p, &n1)) return true;
    if (!done()) return Er_err(623), true;
    // Positions count from 0. INSTR of "ABCAB" and "AB" from 1 gives 3; a string not found, an
    // empty one or a start out of range gives -1.
    long pos = -1;
    if (n1 >= 0 && !s2.empty() && size_t(n1) + s2.size() <= s1.size()) {
      size_t f = s1.find(s2, size_t(n1));
      if (f != std::string::npos) pos = long(f);
    }
    *out = std::to_string(pos);
  } else {
    if (!stringArg(a, &p, &s1) || !comma() || !numberArg(a, &p, &n1) || !comma() || !numberArg(a, &p, &n2))
      return Er_err(623), true;
    if (!done()) return Er_err(623), true;
    std::string r;
    // The whole range must lie within the string, else the result is an empty string: from
    // "ABCDE", start 1 and length 3 give "BCD", start 3 and length 3 give "".
    if (n1 >= 0 && n2 >= 0 && size_t(n1) + size_t(n2) <= s1.size()) r = s1.substr(size_t(n1), size_t(n2));
    *out = "\"";
    // The result goes back as a quoted string, so quotes inside it are doubled again for whoever
    // reads it next.
    for (char c : r) {
      out->push_back(c);
      if (c == '"') out->push_back('"');
    }
    out->push_back('"');
  }
  return true;
}

// Converts a body line of a macro expansion: parameters, serial numbers,
// \( ... ), \; and, when `full`, preprocessor variables and string functions.
bool convertText(PreState::Loop& call, std::string_view in, std::string* out, bool full) {
  // Unlike substitute(), this converts inside quotes too, so parameters can form part of a string.
  const PreState::Macro& m = *call.macro;
  out->clear();
  bool ok = true;
  for (size_t i = 0; i < in.size(); i++) {
    char c = in[i];
    if (c == '\\' && i + 1 < in.size()) {
      char d = in[i + 1];
      if (d == '@') {
        out->append(serialOf(call));
        i++;
        continue;
      }
      if (d == ';') break;
      // Takes the text up to the next ')' as it is, which lets a body hold a backslash or a
      // parameter name unconverted. Parentheses do not nest here.
      if (d == '(') {
        size_t e = in.find(')', i + 2);
        if (e == std::string_view::npos) {
          Er_err(622);
          out->append(in.substr(i + 2));
          break;
        }
        out->append(in.substr(i + 2, e - i - 2));
        i = e;
        continue;
      }
      if (d == '&') {
        // Only the backslash is copied; the '&' and the name follow as ordinary characters, so the
        // reference stays whole for a later pass.
        if (!full) {
          out->push_back(c);
          continue;
        }
        size_t j = i + 2;
        while (j < in.size() && nameChar(in[j])) j++;
        auto it = P().vars.find(std::string(in.substr(i + 2, j - i - 2)));
        if (it == P().vars.end()) {
          Er_err(620);
          ok = false;
        } else {
          out->append(it->second.value);
        }
        if (j < in.size() && in[j] == '\'') j++;
        i = j - 1;
        continue;
      }
      // A lone $ is no parameter name, and defineMacro refuses it as one, so \$ before anything
      // but a name character is copied unchanged.
      if (nameStart(d) && !(d == '$' && !(i + 2 < in.size() && nameChar(in[i + 2])))) {
        size_t j = i + 1;
        while (j < in.size() && nameChar(in[j])) j++;
        std::string_view name = in.substr(i + 1, j - i - 1);
        // Parameter names are compared by exact case. `args` has one entry for each parameter, in
        // the same order, so the position found serves both.
        size_t k = 0;
        while (k < m.params.size() && m.params[k] != name) k++;
        if (k == m.params.size()) {
          Er_err(619);
          ok = false;
        } else {
          out->append(call.args[k]);
        }
        if (j < in.size() && in[j] == '\'') j++;
        i = j - 1;
        continue;
      }
      out->push_back(c);
      continue;
    }
    // The '.' must not follow a name character: in ABC.LEN the part after the dot is copied as
    // text and not taken for a function.
    if (c == '.' && full && i + 1 < in.size() && nameStart(in[i + 1]) && (i == 0 || !nameChar(in[i - 1]))) {
      size_t j = i + 1;
      std::string r;
      if (stringFunction(call, in, &j, &r)) {
        out->append(r);
        i = j - 1;
        continue;
      }
    }
    out->push_back(c);
  }
  if (out->size() > kLineMax) {
    Er_err(618);
    // A line that grows too long is given out unconverted rather than cut.
    out->assign(in);
    ok = false;
  }
  return ok;
}

// One argument of a macro call or a default value: <text>, "text" or plain
// text.  False after a message.
bool macroArgument(std::string_view s, size_t* i, std::string* v) {
  // `*i` moves only on success. The text comes back without its outer brackets or quotes.
  v->clear();
  size_t j = *i;
  if (j < s.size() && s[j] == '<') {
    int depth = 0;
    for (; j < s.size(); j++) {
      if (s[j] == '<') {
        // Only the outermost pair is dropped: <a<b>,c> gives a<b>,c, with the comma as part of the
        // argument.
        if (depth++ == 0) continue;
      } else if (s[j] == '>') {
        if (--depth == 0) break;
      }
      v->push_back(s[j]);
    }
    if (j >= s.size()) {
      Er_err(601);
      return false;
    }
    j++;
  } else if (j < s.size() && s[j] == '"') {
    size_t k = j + 1;
    for (; k < s.size(); k++) {
      if (s[k] == '"') {
        if (k + 1 < s.size() && s[k + 1] == '"') {
          k++;
          continue;
        }
        break;
      }
    }
    if (k >= s.size()) {
      Er_err(602);
      return false;
    }
    // Doubled quotes inside stay doubled, so the value can be set between quotes again in the
    // body.
    v->assign(s.substr(j + 1, k - j - 1));
    j = k + 1;
    if (j < s.size() && !(isBlank(s[j]) || s[j] == ',' || s[j] == '"' || std::strchr("&)*+-/|~", s[j]))) {
      Er_err(602);
      return false;
    }
  } else {
    while (j < s.size() && s[j] != ',' && !isBlank(s[j]) && (unsigned char)s[j] >= 32 && s[j] != '<') j++;
    v->assign(s.substr(*i, j - *i));
  }
  if (v->size() > 256) {
    Er_err(669);
    return false;
  }
  *i = j;
  return true;
}

// .MACRO name [param[=default], ...]: the definition and its body.
void defineMacro(std::string_view rest) {
  PreState& p = P();
  std::string_view op = uptoComment(rest);
  size_t i = 0;
  while (i < op.size() && !isBlank(op[i])) i++;
  std::string name;
  // Macro names are held in upper case; Pp_macroCall looks them up exactly as it is given them.
  // Parameter names keep their case.
  for (char c : op.substr(0, i)) name.push_back(up(c));
  PreState::Macro m;
  bool ok = true;
  uint32_t rv;
  if (name.empty()) {
    Er_err(611);
    // A macro may not take the name of an instruction, a directive or a reserved word.
    ok = false;
  } else if (name.size() > 32 || name == "$" || !Sy_isName(name) || Tb_mnemonic(name) || Tb_directive(name) ||
             Sy_reserved(name, &rv)) {
    Er_err(612);
    ok = false;
  } else if (p.macros.count(name)) {
    Er_err(610);
    ok = false;
  }
  if (!ok) return;
  m.name = name;
  // parameters
  std::string_view ps = trimmed(op.substr(i));
  size_t k = 0;
  while (k < ps.size()) {
    while (k < ps.size() && isBlank(ps[k])) k++;
    if (k >= ps.size()) break;
    if (!nameStart(ps[k])) {
      Er_err(600);
      break;
    }
    size_t e = k;
    while (e < ps.size() && nameChar(ps[e])) e++;
    // Only the first 32 characters of a parameter name count, and `k` still moves past the whole
    // name.
    std::string pn(ps.substr(k, std::min<size_t>(e - k, 32)));
    k = e;
    std::string def;
    bool hasDef = false;
    if (k < ps.size() && ps[k] == '=') {
      k++;
      hasDef = true;
      if (!macroArgument(ps, &k, &def)) break;
    }
    // A repeated name is reported and left out, and the parameters after it are still read.
    bool dup = pn == "$";
    for (auto& q : m.params) dup = dup || q == pn;
    if (dup) {
      Er_err(614);
    } else {
      // The three lists run in parallel, so each parameter must add to all of them.
      m.params.push_back(pn);
      m.defaults.push_back(def);
      m.hasDefault.push_back(hasDef);
    }
    while (k < ps.size() && isBlank(ps[k])) k++;
    if (k < ps.size() && ps[k] == ',') {
      k++;
      continue;
    }
    if (k < ps.size()) {
      Er_err(601);
      break;
    }
  }
  // the body up to .ENDM
  std::string text;
  uint16_t file = 0;
  uint32_t line = 0;
  for (;;) {
    if (!rawLine(&text, &file, &line)) {
      Er_err(660);
      break;
    }
    size_t a = 0;
    bool labelled = false;
    if (!text.empty() && !isBlank(text[0])) {
      while (a < text.size() && !isBlank(text[a])) a++;
      labelled = true;
    }
    while (a < text.size() && isBlank(text[a])) a++;
    // A label may also stand after blanks when it ends with ':'; the directive is then looked for
    // behind it.
    if (!labelled && a < text.size() && text[a] != '.') {
      size_t w = a;
      while (w < text.size() && !isBlank(text[w])) w++;
      if (w > a && text[w - 1] == ':') {
        labelled = true;
        a = w;
        while (a < text.size() && isBlank(text[a])) a++;
      }
    }
    size_t w = a;
    if (w < text.size() && text[w] == '.') w++;
    while (w < text.size() && nameChar(text[w])) w++;
    std::string_view word(text.data() + a, w - a);
    bool suffix = w < text.size() && text[w] == '.';
    bool endm = equalsNoCase(word, ".ENDM"), end = equalsNoCase(word, ".END"), mac = equalsNoCase(word, ".MACRO");
    if ((endm || end || mac) && suffix) Er_err(807);
    if (endm || mac) {
      if (labelled) Er_err(850);
    } else if (end && labelled) {
      Er_err(811);
    }
    if (endm) {
      size_t r = w;
      while (r < text.size() && !isBlank(text[r]) && text[r] != ';') r++;
      std::string_view after = trimmed(std::string_view(text).substr(r));
      if (!after.empty() && after[0] != ';') Er_err(852);
      break;
    }
    // The .END is not part of the macro: it is handed back through `supplied`, and Pp_next gives
    // it out as the next line.
    if (end) {
      Er_err(615);
      p.supplied = text;
      break;
    }
    // A nested .MACRO is reported, and its line is still kept in the body.
    if (mac) Er_err(613);
    m.body.push_back({text, file, line});
  }
  // Reached also when .ENDM is missing, so the macro is then defined with the lines read so far.
  p.macros.emplace(name, std::move(m));
}

// ---------------------------------------------------------------- include files

std::string directoryOf(const std::string& path) {
  // The separator stays on the result, so that a name can be appended directly: a/b.src gives a/,
  // and b.src gives an empty string.
  size_t s = path.find_last_of("/\\:");
  return s == std::string::npos ? std::string() : path.substr(0, s + 1);
}

// Joins a directory and a name: "./" is dropped, "../" removes the last
// directory (at the start it stays); separators are written as '/'.
std::string joinPath(const std::string& dir, const std::string& name) {
  std::string all = dir + name;
  for (auto& c : all)
    if (c == '\\') c = '/';
  bool abs = !all.empty() && all[0] == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= all.size()) {
    size_t e = all.find('/', i);
    if (e == std::string::npos) e = all.size();
    std::string part = all.substr(i, e - i);
    i = e + 1;
    // Passes over "." and the empty parts that doubled or trailing slashes leave. src/ with
    // ../inc/a.h becomes inc/a.h, while ../a.h alone keeps its "..".
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out = abs ? "/" : "";
  for (size_t k = 0; k < parts.size(); k++) out += (k ? "/" : "") + parts[k];
  return out;
}

// `*text` is set only on success, so include() can try one path after another with the same
// variable.
bool loadFile(const std::string& path, std::unique_ptr<Plat_FileContents>* text) {
  auto c = std::make_unique<Plat_FileContents>();
  if (!c->load(path.c_str())) return false;
  *text = std::move(c);
  return true;
}

void writeDependency(const std::string& path) {
  PreState& p = P();
  if (!p.dep) return;
  std::string full = path;
  if (!Plat_IsRootedPath(full)) {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) Er_fatal(971);
    full = joinPath(std::string(cwd) + "/", path);
  }
  // Paths that differ only in the case of their letters count as one file; the spelling met first
  // is the one written.
  std::string key = full;
  for (auto& c : key) c = up(c);
  if (!p.depWritten.insert(key).second) return;
  if (std::fprintf(p.dep, "%s\n", full.c_str()) < 0) Er_fatal(971);
}

void include(std::string_view rest) {
  PreState& p = P();
  if (p.inc.size() >= kIncludeMax) return Er_err(652);
  std::string_view op = uptoComment(rest);
  if (op.empty()) return Er_err(650);
  if (op[0] != '"') return Er_err(653);
  size_t close = op.find('"', 1);
  if (close == std::string_view::npos) return Er_err(653);
  std::string name(op.substr(1, close - 1));
  if (!trimmed(op.substr(close + 1)).empty()) Er_err(852);
  if (name.empty()) return Er_err(650);
  const std::string written = name;  // as the message names it
  for (auto& c : name)
    if (c == '\\') c = '/';
  // the base of relative names: the including file's directory, or with
  // CHGINCPATH the source file's, else the current directory
  std::string base;
  // Read before `p.file` changes below, so it is the directory of the file that holds the .INCLUDE
  // line.
  if (!p.inc.empty() || A->opt.chgincpath) base = directoryOf(A->files[p.file].name);
  std::unique_ptr<Plat_FileContents> text;
  std::string path;
  bool found = false;
  if (Plat_IsRootedPath(name)) {
    path = joinPath("", name);
    found = loadFile(path, &text);
  } else {
    // The base directory goes first, then the include directories in their order. A directory that
    // is not rooted is itself taken relative to the base.
    path = joinPath(base, name);
    found = loadFile(path, &text);
    for (size_t k = 0; !found && k < A->opt.includeDirs.size(); k++) {
      std::string dir = A->opt.includeDirs[k];
      for (auto& c : dir)
        if (c == '\\') c = '/';
      if (!dir.empty() && dir.back() != '/' && dir.back() != ':') dir += '/';
      path = Plat_IsRootedPath(dir) ? joinPath(dir, name) : joinPath(base + dir, name);
      found = loadFile(path, &text);
    }
  }
  if (!found) return Er_err(651, written);
  // Body lines keep the file index in 16 bits, so the number of files must stay within that range.
  if (A->files.size() >= 65535) Er_fatal(968);
  std::string_view view(text->data(), text->size());
  A->files.push_back(Run::SourceFile{path, view, std::move(text), nullptr});
  // Must be done before the first line is read, because a conversion replaces the text to which
  // all positions refer.
  Pp_holdInMemoryCode(A->files.back());
  p.included.push_back(path);
  writeDependency(path);
  // `p.pos` is already behind the .INCLUDE line, so reading goes on there when the include file
  // ends. `aifDepth` sets the boundary for event().
  p.inc.push_back({p.file, p.pos, p.line, p.aifDepth});
  p.file = A->files.size() - 1;
  p.pos = 0;
  p.line = 0;
}

// ---------------------------------------------------------------- variables

bool variableName(std::string_view label) {
  if (label.empty() || label == "$") {
    Er_err(603);
    return false;
  }
  if (label[0] == '?') {
    Er_err(203);
    return false;
  }
  return true;
}

// A value from the command line wins: an assignment in the source to the same name is ignored
// without a message.
void setVariable(std::string_view name, const std::string& value) {
  auto& v = P().vars[std::string(name)];
  if (!v.fromCommandLine) v.value = value;
}

// The variable is set even after an error, to 0, so later uses of \&name do not give 620 as well.
// The value is stored as decimal text.
void assignA(std::string_view label, std::string_view rest) {
  if (!variableName(label)) return;
  std::string_view op = uptoComment(rest);
  int32_t v = 0;
  if (op.empty() || op.find(',') != std::string_view::npos) {
    Er_err(603);
  } else {
    std::string s;
    if (!substitute(op, &s) || evaluate(s, &v) != 0) v = 0;
  }
  setVariable(label, std::to_string(v));
}

void assignC(std::string_view label, std::string_view rest) {
  if (!variableName(label)) return;
  std::string_view op = trimmed(rest);
  if (op.empty() || op[0] != '"') return Er_err(603);
  std::string text;
  size_t i = 0;
  if (!readQuoted(op, i, text)) return Er_err(603);
  std::string s;
  // Works on the text that readQuoted returned, not on the operand with its quotes, because
  // substitute() leaves quoted parts alone and would replace nothing.
  substitute(text, &s);
  if (s.size() > 256) {
    Er_err(669);
    s.resize(256);
  }
  std::string_view after = trimmed(op.substr(i));
  if (!after.empty() && after[0] != ';') Er_err(852);
  setVariable(label, s);
}

}  // namespace

// ---------------------------------------------------------------- interface

void Pp_start() {
  PreState& p = P();
  // Only the source files are in the list now. Include files are added behind them later, so the
  // indexes below `mainCount` remain the source files.
  p.mainCount = A->files.size();
  p.mainNext = 1;
  p.file = 0;
  p.pos = 0;
  p.line = 0;
  // The true marks the entry as coming from the command line, which Pp_define and setVariable
  // respect. The last of several options for one name wins.
  for (auto& d : A->opt.defines) p.defs[d.first] = PreState::Def{d.second, true};
  for (auto& a : A->opt.assignA) p.vars[a.first] = PreState::Var{a.second, true};
  for (auto& c : A->opt.assignC) p.vars[c.first] = PreState::Var{c.second, true};
  if (!A->opt.dependencyName.empty()) {
    p.dep = std::fopen(A->opt.dependencyName.c_str(), "w");
    if (!p.dep) Er_fatal(971);
  }
}

void Pp_finish() {
  PreState& p = P();
  if (p.dep) {
    // Closing writes out what is still buffered, so a full disk may show only here.
    bool bad = std::fclose(p.dep) != 0;
    p.dep = nullptr;
    if (bad) Er_fatal(971);
  }
}

// The sources are asked in a fixed order: a line handed back by a capture, the innermost macro or
// loop, then the files. `*out` is good until the next call. `inExpansion` stays false only for a
// line from the files.
bool Pp_next(std::string_view* out) {
  PreState& p = P();
  A->inExpansion = false;
  if (!p.supplied.empty()) {
    p.lineBuf = p.supplied;
    p.supplied.clear();
    *out = p.lineBuf;
    A->inExpansion = true;
    return true;
  }
  // Finished macro calls are removed until one has a line left or a loop is innermost, so several
  // calls may end at once.
  while (!p.loops.empty() && p.loops.back().macro) {
    PreState::Loop& l = p.loops.back();
    if (l.macroNext >= l.macro->body.size()) {
      p.loops.pop_back();  // the end of the body ends the expansion
      continue;
    }
    A->inExpansion = true;
    const PreState::BodyLine& b = l.macro->body[l.macroNext++];
    A->fileIdx = b.file;
    A->lineNo = b.line;
    auto* saved = A->curMsgs;
    A->curMsgs = &A->lineMsgs;
    // a line that starts an iteration keeps its \& and string functions for each pass
    std::string raw = b.text;
    int w = loopWord(raw);
    // loopWord may blank out a suffix, hence the copy in `raw`; the conversion takes the body's
    // own text. If \& were replaced now, an .AWHILE condition would keep its first value and never
    // change.
    convertText(l, b.text, &p.lineBuf, w != 1 && w != 3);
    A->curMsgs = saved;
    *out = p.lineBuf;
    return true;
  }
  if (!p.loops.empty()) {
    PreState::Loop& l = p.loops.back();
    A->inExpansion = true;
    if (l.next < l.body.size()) {
      const PreState::BodyLine& b = l.body[l.next++];
      A->fileIdx = b.file;
      A->lineNo = b.line;
      auto* saved = A->curMsgs;
      A->curMsgs = &A->lineMsgs;
      substitute(b.text, &p.lineBuf);
      A->curMsgs = saved;
      *out = p.lineBuf;
      return true;
    }
    // the closing line was skipped inside a conditional block of the body
    messageHere(644);
    while (p.flag != 1 && p.aifDepth > l.aifDepth) event(3, false);
    // Stands in for the closing line that was not met, so Pp_statement calls loopEnd as usual and
    // the loop goes on or ends.
    p.lineBuf = l.repeat ? " .AENDR" : " .AENDW";
    *out = p.lineBuf;
    return true;
  }
  if (!sourceLine(out)) return false;
  return true;
}

void Pp_holdInMemoryCode(Run::SourceFile& file) {
  int mode = A->opt.codeMode;
  if (mode != 2 && mode != 3) return;
  std::string_view t = file.text;
  auto out = std::make_unique<std::string>();
  out->reserve(t.size() + t.size() / 8);
  std::string work;
  std::vector<unsigned char> buf;
  for (size_t pos = 0; pos < t.size();) {
    size_t e = t.find('\n', pos);
    if (e == std::string_view::npos) e = t.size();
    // The line end is kept away from the converter and copied as it is: for ab CR LF the converter
    // gets ab.
    size_t end = e > pos && t[e - 1] == '\r' ? e - 1 : e;
    convertedLine(mode, t.substr(pos, end - pos), work, buf, *out);
    out->append(t.substr(end, std::min(e + 1, t.size()) - end));
    pos = e + 1;
  }
  // `t` still points into the old contents, so these may be released only after the last use of
  // `t`. Moving the pointer to the new string does not move its text, so the view stays good.
  file.text = *out;
  file.converted = std::move(out);
  file.contents.reset();
}

// Looks only at the file being read: at its end the answer is false, so a statement does not
// continue into another file, nor does a line from an expansion.
bool Pp_continuationFollows() {
  PreState& p = P();
  if (A->inExpansion) return false;
  std::string_view t = A->files[p.file].text;
  return p.pos < t.size() && t[p.pos] == '+';
}

// Gives the line as it stands in the file, without the character check and the .DEFINE replacement
// of sourceLine.
bool Pp_nextContinuation(std::string_view* out) { return readFileLine(out); }

void Pp_define(const std::string& name, const std::string& value) {
  auto& d = P().defs[name];
  if (!d.fromCommandLine) d.value = value;
}

// True means that the statement is dealt with, or skipped, and the caller has nothing more to do
// with it. Skipping is thus decided here for all statements. Directive names are expected in upper
// case without the dot.
bool Pp_statement(std::string_view label, bool directive, std::string_view name, std::string_view rest) {
  PreState& p = P();
  if (!directive) return p.flag != 1;
  auto is = [&](const char* n) { return name == n; };
  // conditional directives work while skipping too
  if (is("AIF")) {
    if (p.flag != 1) {
      // While skipping, the condition is not evaluated, since it may use names never set; the
      // block is still opened so that its .AENDI finds its partner.
      event(1);
    } else {
      bool r = false;
      if (condition(rest, true, &r)) event(r ? 0 : 1);
    }
    return true;
  }
  if (is("AIFDEF")) {
    if (p.flag != 1) {
      event(1);
      return true;
    }
    std::string_view n = uptoComment(rest);
    size_t e = 0;
    while (e < n.size() && !isBlank(n[e])) e++;
    std::string_view word = n.substr(0, e);
    if (word.empty()) {
      Er_err(640);
    } else if (!Sy_isName(word)) {
      Er_err(668);
    } else {
      if (!trimmed(n.substr(e)).empty()) Er_err(852);
      event(p.defs.count(std::string(word)) ? 0 : 1);
    }
    return true;
  }
  if (is("AELIF")) {
    // Inside a skipped outer block no branch can be chosen, so the condition is left alone. At the
    // depth where skipping began, or while assembling, it is evaluated.
    if (p.flag != 1 && p.skipStart != p.aifDepth) {
      event(5);
    } else {
      bool r = false;
      if (condition(rest, true, &r)) event(r ? 4 : 5);
    }
    return true;
  }
  if (is("AELSE")) {
    event(2);
    return true;
  }
  if (is("AENDI")) {
    event(3);
    return true;
  }
  if (is("END")) {
    // One message is enough, however many macro calls are open.
    for (auto& l : p.loops)
      if (l.macro) {
        Er_err(621);
        break;
      }
    if (!p.inc.empty()) Er_err(663);
    closeBlocks(0, 662, 664);
    // False hands .END on to the caller, even when it stands in a skipped block.
    return false;
  }
  // From here on directives have no effect while skipping; an .AREPEAT or .MACRO in a skipped
  // block therefore captures no body.
  if (p.flag != 1) return true;
  if (is("INCLUDE")) {
    include(rest);
    return true;
  }
  if (is("AERROR")) {
    std::string_view r = trimmed(rest);
    if (!r.empty() && r[0] != ';') Er_err(852);
    if (p.aifDepth == 0)
      Er_err(631);
    else
      Er_err(667);
    return true;
  }
  if (is("ASSIGNA")) {
    assignA(label, rest);
    return true;
  }
  if (is("ASSIGNC")) {
    assignC(label, rest);
    return true;
  }
  if (is("ALIMIT")) {
    bool ok = false;
    int32_t v = countOperand(rest, &ok);
    // Read when an .AWHILE starts: loops already running keep the limit they began with.
    if (ok) p.limit = uint32_t(v);
    return true;
  }
  if (is("AREPEAT")) {
    bool ok = false;
    int32_t n = countOperand(rest, &ok);
    if (!ok) return true;
    PreState::Loop l;
    l.repeat = true;
    l.count = n;
    l.aifDepth = p.aifDepth;
    // The body must be captured even for a count of 0 or less, else its lines would be assembled
    // once as plain text; hence captureBody stands first.
    if (captureBody(&l) && n > 0) p.loops.push_back(std::move(l));
    return true;
  }
  if (is("AWHILE")) {
    PreState::Loop l;
    l.repeat = false;
    // A copy, because loopEnd evaluates the condition again after each iteration, variables
    // included.
    l.cond = std::string(uptoComment(rest));
    l.limit = p.limit;
    l.evals = 1;
    l.aifDepth = p.aifDepth;
    bool r = false;
    bool ok = condition(l.cond, true, &r);
    // As with .AREPEAT, the capture comes first and takes the body out of the input even when the
    // condition is false or in error.
    if (captureBody(&l) && ok && r) {
      if (l.limit < 1) {
        Er_err(854);
        return true;
      }
      p.loops.push_back(std::move(l));
    }
    return true;
  }
  if (is("AENDR") || is("AENDW")) {
    loopEnd(is("AENDR"));
    return true;
  }
  if (is("EXITM")) {
    if (p.loops.empty()) {
      Er_err(616);
      return true;
    }
    PreState::Loop& l = p.loops.back();
    if (l.macro) {
      std::string_view r = trimmed(rest);
      if (!r.empty() && r[0] != ';') Er_err(852);
    }
    while (p.aifDepth > l.aifDepth && !p.cond.empty()) event(3, false);
    // Drops the innermost macro call or loop in the middle of its body, after the conditional
    // blocks opened inside it have been closed.
    p.loops.pop_back();
    return true;
  }
  if (is("ENDM")) {
    if (innermostIsMacro())
      p.loops.pop_back();
    else
      Er_err(616);
    return true;
  }
  if (is("MACRO")) {
    defineMacro(rest);
    return true;
  }
  return false;
}

// False means that there is no macro of this name; after an error in the operands the result is
// still true, because the statement has been used up.
bool Pp_macroCall(std::string_view name, bool haveSize, std::string_view operands) {
  PreState& p = P();
  auto it = p.macros.find(std::string(name));
  if (it == p.macros.end()) return false;
  const PreState::Macro& m = it->second;
  if (haveSize) Er_err(807);
  std::vector<std::string> vals(m.params.size());
  std::vector<bool> given(m.params.size(), false);
  std::string_view s = operands;
  // `positional` counts only arguments without a name. With parameters A and B, the operands 1,B=2
  // give A = 1 and B = 2.
  size_t i = 0, positional = 0;
  bool ok = true;
  while (i < s.size() && ok) {
    if (s[i] == ';') break;
    // name=value sets the named parameter
    size_t k = i;
    while (k < s.size() && nameChar(s[k])) k++;
    size_t target = positional;
    if (k > i && k < s.size() && s[k] == '=' && nameStart(s[i])) {
      std::string_view pn = s.substr(i, k - i);
      target = 0;
      while (target < m.params.size() && m.params[target] != pn) target++;
      if (target == m.params.size()) {
        Er_err(619);
        ok = false;
        break;
      }
      i = k + 1;
    } else {
      // Surplus arguments are reported and dropped, and the macro is expanded with those it has.
      if (positional >= m.params.size()) {
        Er_err(624);
        break;
      }
      positional++;
    }
    std::string v;
    if (!macroArgument(s, &i, &v)) {
      ok = false;
      break;
    }
    // An empty argument leaves the parameter's default in force: ,5 gives the first parameter its
    // default and the second 5. If the parameter already had a value, the empty one replaces it.
    if (!v.empty()) {
      vals[target] = v;
      given[target] = true;
    } else if (given[target]) {
      vals[target].clear();
    }
    if (i < s.size() && s[i] == ',') {
      i++;
      continue;
    }
    if (i < s.size() && !isBlank(s[i])) {
      Er_err(601);
      ok = false;
    }
    break;
  }
  if (!ok) return true;
  size_t macroDepth = 0;
  // Loops do not count here, only macro calls; the total of both has its own limit below.
  for (const PreState::Loop& l : p.loops) macroDepth += l.macro ? 1 : 0;
  if (macroDepth >= kMacroNestMax) {
    Er_err(671, m.name);  // the call is not expanded
    return true;
  }
  if (p.loops.size() >= kContextMax) Er_fatal(906);
  PreState::Loop call;
  // Points into the macro table, so a macro must not be removed or replaced while one of its
  // expansions is open.
  call.macro = &m;
  // .EXITM closes conditional blocks down to this depth.
  call.aifDepth = p.aifDepth;
  call.args.resize(m.params.size());
  for (size_t k = 0; k < m.params.size(); k++) call.args[k] = given[k] ? vals[k] : m.defaults[k];
  // Nothing is expanded yet: Pp_next takes the body lines one at a time from this entry.
  p.loops.push_back(std::move(call));
  return true;
}

}  // namespace asmkx
