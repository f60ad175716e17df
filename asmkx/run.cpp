// The assembler run: command line, pass 1 over the source statements, the
// work between the passes, pass 2 over the recorded statements, the object
// file and the totals.  Statements are split into label, operation and
// operand fields here and handed to the instruction or directive code.
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "asmkx.h"
#include "platform/cleanup.h"
#include "platform/memory.h"
#include "directives.h"
#include "dsp.h"
#include "expr.h"
#include "instr.h"
#include "object.h"
#include "preproc.h"
#include "run.h"
#include "span.h"

namespace asmkx {

Run* A = nullptr;

Stmt::~Stmt() {
  delete exprs;
  delete bytes;
}
Stmt::Stmt(Stmt&& o) noexcept { *this = std::move(o); }
Stmt& Stmt::operator=(Stmt&& o) noexcept {
  if (this == &o) return *this;
  delete exprs;
  delete bytes;
  kind = o.kind; line = o.line; file = o.file; msgList = o.msgList;
  std::memcpy(fields, o.fields, sizeof fields); nops = o.nops;
  sizeLetter = o.sizeLetter; condCode = o.condCode; length = o.length; inDelaySlot = o.inDelaySlot;
  isLiteral = o.isLiteral; expanded = o.expanded; spanShort = o.spanShort; std::memcpy(code4, o.code4, 4); opSize = o.opSize;
  code = o.code; size = o.size;
  exprs = o.exprs; o.exprs = nullptr; bytes = o.bytes; o.bytes = nullptr;
  return *this;
}

namespace {

// Characters of the line buffer: a statement joined from continuation
// lines is cut there.
constexpr size_t kLineMax = 8192;

inline bool isBlank(char c) { return (unsigned char)c <= 32 || c == 127; }
inline char up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// True when the line holds more than blanks and a comment.
bool holdsStatement(std::string_view l) {
  for (char c : l) {
    if (c == ';') return false;
    if (!((unsigned char)c <= 32 || c == 127)) return true;
  }
  return false;
}

// Position of a comment ';' outside strings, or npos.
size_t commentAt(std::string_view l) {
  bool q = false;
  for (size_t i = 0; i < l.size(); i++) {
    if (l[i] == '"') q = !q;
    if (!q && l[i] == ';') return i;
  }
  return std::string_view::npos;
}

std::string g_joined;  // a statement joined from continuation lines

// Files a statement in the work file, its pass-1 messages (if any) in the side list.
void pushStmt(Stmt& st) {
  if (!A->stmtScratch.empty()) {
    A->msgLists.push_back(std::move(A->stmtScratch));
    A->stmtScratch.clear();
    st.msgList = uint32_t(A->msgLists.size());
  }
  // a statement that the span pass changes later keeps its record whole
  if (Sp_pending())
    Sp_bind(A->work.push(st, true));
  else
    A->work.push(st, false);
}

void printMessages(const Stmt& st, const std::vector<MsgEntry>& msgs) {
  if (msgs.empty()) return;
  const std::string& name = st.file < A->files.size() ? A->files[st.file].name : std::string();
  size_t n = msgs.size();
  size_t shown = n >= 30 ? 29 : n;
  char buf[512];
  for (size_t i = 0; i < shown; i++) {
    const MsgEntry& m = msgs[i];
    std::string text = Er_text(m.number);
    size_t p = text.find("%s");
    if (p != std::string::npos) text.replace(p, 2, m.name.empty() ? Tb_nameAt(m.code2) : m.name);
    else text = Er_named(text.c_str(), m.name);
    std::snprintf(buf, sizeof buf, "%s(%u) : %03d%s\n", name.c_str(), st.line, m.number, text.c_str());
    Ms_print(buf);
    if (A->ls) Ls_message(std::string(buf, std::strlen(buf) - 1));
    if (m.number >= 700 && m.number <= 899)
      A->warnings++;
    else
      A->errors++;
  }
  if (n >= 30) {
    std::snprintf(buf, sizeof buf, "%s(%u) : 106%s\n", name.c_str(), st.line, Er_text(106));
    Ms_print(buf);
    if (A->ls) Ls_message(std::string(buf, std::strlen(buf) - 1));
    A->errors++;
  }
}

// The debugging line row of a macro call, .AREPEAT or .AWHILE covers its
// whole expansion: a begin record goes before the expanded statements, and
// an end record before the next statement read from the source itself.
void expansionMarker(uint8_t kind, uint16_t file, uint32_t line) {
  Stmt m;
  m.kind = kind;
  m.file = file;
  m.line = line;
  A->work.push(m, false);
}

void statementBody(std::string_view line, Stmt& st);

void statement(std::string_view line) {
  Stmt st;
  st.line = A->lineNo;
  st.file = uint16_t(A->fileIdx < A->files.size() ? A->fileIdx : A->files.size() - 1);
  st.expanded = A->inExpansion;
  bool fromSource = !A->inExpansion;
  if (fromSource && A->dw.expansionOpen) {
    expansionMarker(5, st.file, st.line);
    A->dw.expansionOpen = false;
  }
  size_t loopsBefore = A->pre.loops.size();
  uint16_t file = st.file;
  uint32_t lineNo = st.line;
  statementBody(line, st);
  if (fromSource && A->pre.loops.size() > loopsBefore) {
    expansionMarker(4, file, lineNo);
    A->dw.expansionOpen = true;
  }
}

// Tells the section's repeat loop of a directive statement: a label that a
// directive defines, and data, alignment and .ORG inside the loop.
void repeatAfterDirective(std::string_view uname, std::string_view label, bool data, Section* secBefore,
                          uint64_t locBefore) {
  if (!A->cur || A->cur != secBefore || A->cur->repeatCurrent < 0) return;
  if (!label.empty() && (uname == "ASSIGN" || uname == "EQU" || uname == "FREG" || uname == "REG" || uname == "POOL")) {
    if (Symbol* s = A->symIndex.find(label)) Rp_label(s, true);
  }
  if (data)
    Rp_track(2, locBefore, 0, nullptr, nullptr, false);
  else if (uname == "ALIGN" && A->loc > locBefore)
    Rp_track(3, A->loc - 2, uint32_t(A->loc - locBefore), nullptr, nullptr, false);
  else if (uname == "ORG")
    Rp_track(4, locBefore, 0, nullptr, nullptr, false);
}

void statementBody(std::string_view line, Stmt& st) {
  A->curStmt = &st;
  A->stmtScratch.clear();
  A->curMsgs = &A->stmtScratch;
  // messages found while the line was read are the statement's
  bool cut = A->lineCut;
  A->lineCut = false;
  std::vector<MsgEntry> early;
  early.swap(A->lineMsgs);
  // continuation lines join the operand field
  if (Pp_continuationFollows() && holdsStatement(line)) {
    size_t c = commentAt(line);
    g_joined.assign(line.substr(0, c == std::string_view::npos ? line.size() : c));
    std::string_view next;
    while (Pp_continuationFollows() && Pp_nextContinuation(&next)) {
      Ls_extraLine(next, true, 0, uint16_t(A->fileIdx), A->lineNo);
      std::string_view rest = next.substr(1);
      size_t cc = commentAt(rest);
      g_joined.append(rest.substr(0, cc == std::string_view::npos ? rest.size() : cc));
    }
    line = g_joined;
  }
  bool joinedTooLong = line.size() > kLineMax;
  if (joinedTooLong) line = line.substr(0, kLineMax);
  size_t i = 0;
  std::string_view label;
  // label field
  if (!line.empty() && !isBlank(line[0]) && line[0] != ';') {
    size_t j = 0;
    while (j < line.size() && !isBlank(line[j]) && line[j] != ';' && line[j] != ':') j++;
    label = line.substr(0, j);
    if (j < line.size() && line[j] == ':') j++;
    i = j;
  }
  while (i < line.size() && isBlank(line[i])) i++;
  std::string_view opword;
  if (i < line.size() && line[i] != ';') {
    size_t j = i;
    while (j < line.size() && !isBlank(line[j]) && line[j] != ';') j++;
    opword = line.substr(i, j - i);
    i = j;
    if (label.empty() && opword.size() > 1 && opword.back() == ':') {
      label = opword.substr(0, opword.size() - 1);
      while (i < line.size() && isBlank(line[i])) i++;
      opword = {};
      if (i < line.size() && line[i] != ';') {
        size_t k = i;
        while (k < line.size() && !isBlank(line[k]) && line[k] != ';') k++;
        opword = line.substr(i, k - i);
        i = k;
      }
    }
  }
  while (i < line.size() && isBlank(line[i])) i++;
  std::string_view rest = line.substr(i);
  // the preprocessor takes its directives and the statements of skipped blocks
  if (!opword.empty() || !label.empty()) {
    bool dir = !opword.empty() && opword[0] == '.';
    char pname[16];
    size_t pl = 0;
    if (dir)
      for (size_t k = 1; k < opword.size() && opword[k] != '.' && opword[k] != '/' && pl < sizeof pname; k++)
        pname[pl++] = up(opword[k]);
    bool skipped = A->pre.flag != 1;
    if (dir) Ls_directive(std::string_view(pname, pl));
    if (!skipped) {
      if (cut) Er_err(837);
      for (auto& m : early)
        if (A->curMsgs->size() < 30) A->curMsgs->push_back(m);
      if (joinedTooLong) Er_err(837);
    }
    if (Pp_statement(label, dir, std::string_view(pname, pl), rest)) {
      if (!A->stmtScratch.empty()) pushStmt(st);
      A->curStmt = nullptr;
      A->curMsgs = nullptr;
      return;
    }
    if (skipped) {
      // a statement the preprocessor passes on while skipping (.END)
      if (cut) Er_err(837);
      if (joinedTooLong) Er_err(837);
    }
  } else {
    if (cut) Er_err(837);
    for (auto& m : early)
      if (A->curMsgs->size() < 30) A->curMsgs->push_back(m);
  }
  if (label.empty() && opword.empty()) {
    if (!A->stmtScratch.empty()) pushStmt(st);
    A->curStmt = nullptr;
    A->curMsgs = nullptr;
    return;
  }
  if (opword.empty()) {
    Sc_ensure();
    Lp_before(3, false, true);
    As_defineLabel(label);
    st.kind = 3;
    pushStmt(st);
    A->curStmt = nullptr;
    A->curMsgs = nullptr;
    return;
  }
  // operation field: name, condition suffix, size suffix
  A->curOpword.assign(opword);
  bool directive = opword[0] == '.';
  std::string_view body = directive ? opword.substr(1) : opword;
  size_t nameEnd = 0;
  while (nameEnd < body.size() && body[nameEnd] != '.' && !(body[nameEnd] == '/')) nameEnd++;
  char name[40];
  size_t nlen = std::min<size_t>(nameEnd, 32);
  for (size_t k = 0; k < nlen; k++) name[k] = up(body[k]);
  std::string_view uname(name, nlen);
  std::string_view cond, size;
  bool haveCond = false, haveSize = false;
  size_t k = nameEnd;
  char condBuf[8], sizeBuf[8];
  bool badSuffix = false;
  if (k < body.size() && body[k] == '/') {
    haveCond = true;
    size_t e = k + 1;
    while (e < body.size() && body[e] != '.') e++;
    std::string_view c = body.substr(k + 1, e - k - 1);
    if (c.size() > 3 || c.empty()) badSuffix = true;
    size_t cl = std::min<size_t>(c.size(), 3);
    for (size_t q = 0; q < cl; q++) condBuf[q] = up(c[q]);
    cond = std::string_view(condBuf, cl);
    k = e;
  }
  if (k < body.size() && body[k] == '.') {
    haveSize = true;
    std::string_view s = body.substr(k + 1);
    if (s.find('.') != std::string_view::npos || s.size() > 4 || s.empty()) {
      size = {};
      sizeBuf[0] = '?';
      size = std::string_view(sizeBuf, 1);
      if (s.find('.') != std::string_view::npos) size = std::string_view("??", 2);
    } else {
      for (size_t q = 0; q < s.size(); q++) sizeBuf[q] = up(s[q]);
      size = std::string_view(sizeBuf, s.size());
    }
  }
  if (directive) {
    const DirectiveEntry* d = Tb_directive(uname);
    if (!d || haveCond) {
      Er_err(300, opword);
      pushStmt(st);
      A->curStmt = nullptr;
      A->curMsgs = nullptr;
      return;
    }
    if (Dr_fixesCpu(d)) Sy_settleCpu();
    st.kind = 2;
    bool data = false;
    if (A->cur) {
      data = Dr_generatesData(d) || uname == "COMMAND" || uname == "RES" || uname == "SRES" ||
                  uname == "SRESC" || uname == "SRESZ" || uname == "FRES";
      Lp_before(uname == "NOPOOL" ? 4 : data ? 1 : 2, false, !label.empty());
    }
    Section* secBefore = A->cur;
    uint64_t locBefore = A->loc;
    Dr_pass1(st, d, label, size, haveSize, rest);
    repeatAfterDirective(uname, label, data, secBefore, locBefore);
    pushStmt(st);
    A->curStmt = nullptr;
    A->curMsgs = nullptr;
    return;
  }
  const MnemonicEntry* m = Tb_mnemonic(uname);
  if (!m && !haveCond && nameEnd <= 32 && !A->pre.macros.empty()) {
    // a macro call: the label takes the current location, the body follows
    bool isMacro = A->pre.macros.count(std::string(uname)) != 0;
    if (isMacro) {
      Ls_mark(LL_CALL | LL_PRE | LL_MACROCALL);
      if (A->cur) Lp_before(1, false, !label.empty());
      if (!label.empty()) {
        Sc_ensure();
        As_defineLabel(label);
      }
      Pp_macroCall(uname, haveSize, rest);
      if (!A->stmtScratch.empty()) pushStmt(st);
      A->curStmt = nullptr;
      A->curMsgs = nullptr;
      return;
    }
  }
  if (!m && !haveCond && !haveSize && nameEnd <= 32 && Rp_isStatement(uname)) {
    Sc_ensure();
    Lp_before(0, false, !label.empty());
    if (!label.empty()) As_defineLabel(label);
    if (A->cur->kind == SK_STACK)
      Er_err(105);
    else
      Rp_repeat(st, uname, rest);
    pushStmt(st);
    A->curStmt = nullptr;
    A->curMsgs = nullptr;
    return;
  }
  if (!m && !haveCond && nameEnd <= 32 && Dsp_isStatement(uname)) {
    Sc_ensure();
    Lp_before(0, false, !label.empty());
    if (!label.empty()) As_defineLabel(label);
    Section* sec = A->cur;
    if (sec->kind == SK_STACK) {
      Er_err(105);
    } else {
      if (sec->kind == SK_DUMMY) Er_err(825);
      std::string text(opword);
      text += ' ';
      text += rest;
      if (Dsp_assemble(st, text) == 0) {
        st.kind = 1;
        sec->hasCode = true;
        Rp_track(1, A->loc, 0, nullptr, &st, false);
        Sc_advance(st.length);
      }
    }
    pushStmt(st);
    A->curStmt = nullptr;
    A->curMsgs = nullptr;
    return;
  }
  if (!m || badSuffix || nameEnd > 32) {
    if (!label.empty()) {
      Sc_ensure();
      As_defineLabel(label);
    }
    Er_err(300, opword);
    pushStmt(st);
    A->curStmt = nullptr;
    A->curMsgs = nullptr;
    return;
  }
  Sc_ensure();
  Lp_before(0, (m->flags & 0x20) != 0, !label.empty());
  if (!label.empty()) As_defineLabel(label);
  Section* sec = A->cur;
  if (sec->kind == SK_STACK) {
    Er_err(105);
    pushStmt(st);
    A->curStmt = nullptr;
    A->curMsgs = nullptr;
    return;
  }
  if (sec->kind == SK_DUMMY) Er_err(825);
  // operand field: up to a blank outside a string and outside parentheses
  // (a section operator stands as "(STARTOF $G0)" within a displacement)
  size_t e = 0;
  bool q = false;
  int depth = 0;
  while (e < rest.size()) {
    char c = rest[e];
    if (c == '"') q = !q;
    if (!q && c == '(') depth++;
    if (!q && c == ')' && depth > 0) depth--;
    if (!q && ((isBlank(c) && depth == 0) || c == ';')) break;
    e++;
  }
  std::string_view operands = rest.substr(0, e);
  std::string_view after = trim(rest.substr(e));
  if (!after.empty() && after[0] != ';') Er_err(301);
  int rc = As_assemble(st, m, haveCond ? cond : std::string_view(), size, haveSize, operands);
  if (haveCond && cond.empty()) rc = 2;
  if (rc == 0) {
    st.kind = 1;
    sec->hasCode = true;
    // a span-dependent MOV: store forms size their second operand, loads their first
    if (st.code) Sp_mov(uint16_t(st.code - 1), &st.ops[st.code <= 3 ? 1 : 0].expr);
    Rp_track(1, A->loc, 0, m, &st, haveCond);
    Sc_advance(st.length);
    if ((A->loc & 1) && !sec->oddWarned && sec->kind != SK_STACK && sec->kind != SK_DUMMY &&
        (sec->absolute || sec->alignment >= 2)) {
      sec->oddWarned = true;
      Er_err(882);
    }
  } else {
    st.kind = 0;
    st.code = 0;
  }
  pushStmt(st);
  A->curStmt = nullptr;
  A->curMsgs = nullptr;
}

}  // namespace

void As_defineLabel(std::string_view label) {
  bool local = !label.empty() && label[0] == '?';
  if (local ? !Sy_isLocalName(label) : !Sy_isName(label)) {
    Er_err(202);
    return;
  }
  uint32_t rv;
  if (!local && label.size() <= 9 && Sy_reserved(label, &rv)) {
    Er_err(201);
    return;
  }
  Symbol* s = Sy_labelSymbol(label);
  if (s->flags & SYM_SECTION) {
    Er_err(801);
    return;
  }
  if (Sy_define(s) == 0x200)
    Er_err(801);
  else
    Rp_label(s, false);
  if (!local) {
    if (++A->localBlock >= 1000000) Er_fatal(954);
  }
}

void As_messageAt(int number) {
  Stmt st;
  st.line = A->lineNo;
  st.file = uint16_t(A->fileIdx < A->files.size() ? A->fileIdx : A->files.size() - 1);
  Stmt* savedStmt = A->curStmt;
  std::vector<MsgEntry>* savedMsgs = A->curMsgs;
  std::vector<MsgEntry> savedScratch;
  savedScratch.swap(A->stmtScratch);
  A->curStmt = &st;
  A->curMsgs = &A->stmtScratch;
  Er_err(number);
  pushStmt(st);
  A->stmtScratch.swap(savedScratch);
  A->curStmt = savedStmt;
  A->curMsgs = savedMsgs;
}

namespace {

void As_statements() {
  // room for the labels of a typical source (a label and a literal every ten
  // lines or so), so that the symbol index is not rebuilt again and again
  // as it fills
  size_t bytes = 0;
  for (auto& f : A->files) bytes += f.text.size();
  A->symIndex.reserve(bytes / 160);
  Pp_start();
  std::string_view line;
  while (!A->endReached) {
    if (!Pp_next(&line)) {
      // the source ended without .END
      A->endSupplied = true;
      Ls_line(" .END ;", true);
      statement(" .END ;");
      Ls_statementEnd();
      break;
    }
    Ls_line(line, false);
    if (!line.empty() && line[0] == '+') {
      if (A->pre.flag != 1) {
        A->lineCut = false;
        A->lineMsgs.clear();
        Ls_statementEnd();
        continue;
      }
      Stmt st;
      st.line = A->lineNo;
      st.file = uint16_t(A->fileIdx);
      A->stmtScratch.clear();
      A->curMsgs = &A->stmtScratch;
      if (A->lineCut) {
        A->lineCut = false;
        Er_err(837);
      }
      for (auto& m : A->lineMsgs)
        if (A->curMsgs->size() < 30) A->curMsgs->push_back(m);
      A->lineMsgs.clear();
      Er_err(108);
      A->curMsgs = nullptr;
      pushStmt(st);
      Ls_statementEnd();
      continue;
    }
    statement(line);
    Ls_statementEnd();
  }
  if (A->dw.expansionOpen) {
    expansionMarker(5, 0, 0);
    A->dw.expansionOpen = false;
  }
}

void As_between() {
  Sc_leave();
  // extended mode: settle the span-dependent sizes and move every label
  if (A->extended) Sp_run();
  Sy_numberExternals();
  A->pass = 2;
  A->endReached = false;
  for (auto& s : A->sections) {
    s->size = s->highest;
    bool image = s->kind == SK_CODE || (s->kind == SK_DATA && s->hasCode);
    if ((s->size - s->start) >> 32) Er_fatal(970);
    if (image) s->image.reset(s->size - s->start);
    s->highest = s->start;
    s->p2Delayed = false;
  }
  // absolute sections must not overlap one another
  std::vector<Section*> abs;
  for (auto& s : A->sections)
    if (s->absolute && s->kind != SK_DUMMY) abs.push_back(s.get());
  std::stable_sort(abs.begin(), abs.end(), [](Section* a, Section* b) { return a->start < b->start; });
  for (size_t i = 0; i + 1 < abs.size(); i++)
    if (abs[i]->size > abs[i + 1]->start) A->overlap529 = true;
  A->cur = nullptr;
  A->loc = 0;
  if (!A->sections.empty()) {
    A->cur = A->sections.front().get();
    A->loc = A->cur->start;
    Sc_newRange(A->loc, false);
  }
}

void As_pass2() {
  int64_t expansionRow = -1;
  Ls_pass2Start();
  size_t done = 0;
  WorkFile::Reader reader(A->work);
  while (Stmt* next = reader.next()) {
    Stmt& st = *next;
    A->curStmt = &st;
    if (A->ls) Ls_beforeWork(st);
    std::vector<MsgEntry>* msgs = &A->stmtScratch;
    if (st.msgList)
      msgs = &A->msgLists[st.msgList - 1];
    else
      A->stmtScratch.clear();
    A->curMsgs = msgs;
    A->stmtMsgs = msgs;
    if (st.kind == 1) {
      A->lineNo = st.line;
      int64_t row = st.expanded ? -1 : Dw_rowstart(0, st);
      As_pass2instr(st);
      Sc_advance(st.length);
      Dw_rowend(row);
    } else if (st.kind == 6) {
      int64_t row = st.expanded ? -1 : Dw_rowstart(0, st);
      Rp_pass2(st);
      Sc_advance(st.length);
      Dw_rowend(row);
    } else if (st.kind == 2) {
      Dr_pass2(st);
      // .ORG in a CODE section restarts the address sequence of the line table
      if (st.code == 20 && !st.expanded) Dw_rowend(Dw_rowstart(1, st));
    } else if (st.kind == 4) {
      expansionRow = Dw_rowstart(0, st);
    } else if (st.kind == 5) {
      Dw_rowend(expansionRow);
      expansionRow = -1;
    }
    A->curMsgs = nullptr;
    printMessages(st, *msgs);
    A->stmtMsgs = nullptr;
    A->curStmt = nullptr;
    ++done;
    if (A->ls) {
      Ls_afterWork(st, done);
      if (st.kind == 6) Rp_listGenerated();
    }
  }
  Sc_leave();
  Ls_finishSource();
}

bool objectWanted() {
  if (A->opt.object == 2) return false;
  if (A->opt.object == 1) return true;
  return A->outputObj != 2;
}

bool runFailed() {
  if (A->opt.abortLevel == 1) return A->errors || A->warnings;
  return A->errors != 0;
}

// The end processing: the overlap message, the object (written to its file
// or, for a buffer run, kept in `object`) and the totals.
void As_finish(std::vector<uint8_t>* object) {
  if (A->overlap529) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(0) : 529%s\n", Er_text(529));
    Ms_print(buf);
    Ls_endLine(buf);
    A->errors++;
  }
  std::string written;  // the object file written, removed again if the listing fails
  if (objectWanted()) {
    if (object) {
      if (!runFailed()) *object = Ob_build(A->opt.baseName + ".obj");
    } else {
      std::string name = Ob_fileName();
      if (runFailed() && !A->opt.keepObject) {
        ::unlink(name.c_str());
      } else {
        Ob_write(name);
        written = name;
      }
    }
    Dw_reportNames();
  }
  // the listing ends with its two lists and the totals; a run over a
  // buffer writes no files
  Ls_finishLists();
  char buf[128];
  std::snprintf(buf, sizeof buf, "  *****TOTAL ERRORS   %5u\n  *****TOTAL WARNINGS %5u\n", A->errors, A->warnings);
  Ms_print(buf);
  if (A->ls) {
    std::snprintf(buf, sizeof buf, "  *****TOTAL ERRORS   %5u", A->errors);
    Ls_endLine(buf);
    std::snprintf(buf, sizeof buf, "  *****TOTAL WARNINGS %5u", A->warnings);
    Ls_endLine(buf);
    if (!object) {
      try {
        Ls_write();
      } catch (const AsmFatal&) {
        if (!written.empty()) ::unlink(written.c_str());
        throw;
      }
    }
  }
}

// Loads the input files; a file that cannot be read is a command-line error.
bool loadInputs() {
  for (auto& n : A->opt.inputs) {
    Run::SourceFile sf;
    sf.name = n;
    sf.contents = std::make_unique<Plat_FileContents>();
    if (!sf.contents->load(n.c_str())) {
      Ms_print("(0) : 20 (E) CANNOT OPEN FILE " + n.substr(0, 260) + "\n");
      return false;
    }
    sf.text = std::string_view(sf.contents->data(), sf.contents->size());
    Pp_holdInMemoryCode(sf);
    A->files.push_back(std::move(sf));
  }
  return true;
}

// A run over files holds, at its peak, about twice its source in the heap
// (the object and its images, the relocation and message lists): the heap
// takes that in large pages.
void largePageHeap() {
  size_t bytes = 0;
  for (auto& f : A->files) bytes += f.text.size();
  Plat_LargePageHeap(2 * bytes);
}

int finishStatus() {
  int st = 0;
  if (A->errors) st = 2;
  else if (A->warnings && A->opt.abortLevel == 1) st = 2;
  return st;
}

// Makes `run` the current run for the life of the scope.
struct RunScope {
  explicit RunScope(Run* run) { A = run; }
  ~RunScope() { A = nullptr; }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
};

// The phases of one run, the same for a run over files and one over a
// source in memory (`source` set: nothing is written, the object is kept in
// `object`).  Returns the exit status.
int runPhases(int argc, char** argv, const std::string* source, std::vector<uint8_t>* object) {
  try {
    int status = As_cmdline(argc, argv);
    if (status != 0) return status;
    if (source) {
      A->files.push_back(Run::SourceFile{"mem.src", *source, nullptr, nullptr});
      Pp_holdInMemoryCode(A->files.back());
    } else if (!loadInputs()) {
      return 4;
    } else {
      largePageHeap();
    }
    A->cpu = A->opt.cpu ? A->opt.cpu : KXA;
    Ls_start();
    As_statements();
    Pp_finish();
    As_between();
    As_pass2();
    As_finish(object);
    return finishStatus();
  } catch (const AsmFatal& f) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(0) : %03d", f.number);
    const std::string line = buf + Er_named(Er_text(f.number), f.name) + "\n";
    try {
      Ms_print(line);
    } catch (const AsmFatal& g) {
      // the log failed while the fatal line was written: the log is closed now
      std::snprintf(buf, sizeof buf, "(0) : %03d%s\n", g.number, Er_text(g.number));
      Ms_print(buf);
    }
    return 4;
  }
}

// Ends the log with the status line and closes it.
void closeLog(int status) {
  if (!A->log) return;
  std::fprintf(A->log, "status=%d\n", status);
  std::fclose(A->log);
  A->log = nullptr;
}

}  // namespace

namespace {

// A request to end the run, or a fault: the outputs under way go (an earlier
// output stays as it was), and the process ends as the signal ends it, which
// tells the shell or make that called it that the run was cut short.
extern "C" void endOnSignal(int sig) {
  Plat_IgnoreEndingSignals();
  Plat_CleanupRemoveAll();
  Plat_SignalDefault(sig);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
  ::_exit(4);
}

void installSignalHandlers() {
  Plat_InstallEndingHandler(endOnSignal);
  for (int s : {SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGBUS}) Plat_SignalInstallOnce(s, endOnSignal);
  // A write past the file-size limit fails and is reported as an output error.
  Plat_ReportWriteLimit();
}

}  // namespace

int asmkx_run(int argc, char** argv) {
  installSignalHandlers();
  // The program ends with the run: its records are left to the end of the
  // process rather than taken apart one by one.
  Run& run = *new Run;
  RunScope scope(&run);
  run.streamOut = true;
  int status = runPhases(argc, argv, nullptr, nullptr);
  closeLog(status);
  std::fwrite(run.out.data(), 1, run.out.size(), stdout);
  std::fflush(stdout);
  return status;
}

BufferResult As_runBuffer(const std::string& source, const std::vector<std::string>& options) {
  BufferResult res;
  Run run;
  RunScope scope(&run);
  std::vector<std::string> args{"asmkx", "-nologo", "mem.src"};
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  res.status = runPhases(int(argv.size()), argv.data(), &source, &res.object);
  closeLog(res.status);
  if (!run.sections.empty()) res.code = run.sections.front()->image.toVector();
  res.errors = run.errors;
  res.warnings = run.warnings;
  res.output = std::move(run.out);
  return res;
}

}  // namespace asmkx
