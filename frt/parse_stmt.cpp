// Statements: compound statements with their declarations, labels, the
// selection, iteration and jump statements.  Each statement becomes a short
// run of IL stream records: the statement's head record, then the trees of
// its expressions and the records of its sub-statements in a fixed order
// (a `while` writes its body before its condition, a `for` its third
// expression before its condition), so that the reader rebuilds the
// control flow without lookahead.  A context stack tells whether `break`,
// `continue`, `case` and `default` have their enclosing loop or switch; each
// `switch` collects its case values and internal labels and writes them to
// the switch file when its body ends.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "frt/dbg_records.h"
#include "frt/decl.h"
#include "frt/fold.h"
#include "frt/inl_track.h"
#include "frt/ila.h"
#include "frt/ila_write.h"
#include "frt/parse.h"
#include "frt/pragma.h"
#include "frt/symreg.h"
#include "frt/symtab.h"

int32_t frt_switch_count = 0;

namespace {

// Statement record kinds of the IL stream.
enum : int {
  R_FUNCTION = 0x04,
  R_BLOCK = 0x08,
  R_BLOCK_END = 0x09,
  R_EMPTY = 0x0F,
  R_SWITCH = 0x10,
  R_IF = 0x12,
  R_FOR = 0x14,
  R_WHILE = 0x16,
  R_DO = 0x17,
  R_RETURN = 0x18,
  R_BREAK = 0x19,
  R_CONTINUE = 0x1A,
  R_GOTO = 0x1B,
  R_LABEL = 0x1C,
  R_CASE = 0x1D,
  R_DEFAULT = 0x1E,
  R_NOEXPR = 0x6F,
};

struct CaseRec {
  int64_t value;
  int32_t label;
};

struct SwitchCtx {
  int32_t number = 0;
  uint16_t type = 0x04;   // type code of the promoted controlling expression
  uint16_t has_default = 0;
  int32_t default_label = 0;
  std::vector<CaseRec> cases;
  std::unordered_set<int64_t> values;  // the case values so far, for the duplicate test
};

struct Context {
  bool loop;        // a loop (else a switch)
  SwitchCtx* sw;
};

std::vector<Context> g_ctx;
std::vector<SwitchCtx*> g_switches;  // open switches, innermost last
std::vector<int> g_parents;          // record kinds of the enclosing statements
std::vector<bool> g_after_jump;      // per open block: a break or return stood directly in it
int g_blocks = 0;                    // open blocks of the function
int g_selections = 0;                // nested selection and iteration statements
int g_fors = 0;                      // nested `for` statements
int g_nest = 0;                      // every nested statement, against runaway recursion
TyBlk* g_ftype = nullptr;            // the function being defined
const PrgName* g_asm_fn = nullptr;   // its inline_asm entry, when it has one
// The gotos of the function with their positions: a label never defined is
// reported at its first goto.
std::vector<std::pair<LabelEntry*, PTok>> g_gotos;

void check_gotos() {
  for (auto& g : g_gotos) {
    LabelEntry* l = g.first;
    if (l->ltdefflg || !l->ltrefflg) continue;
    ps_msg(g.second, 2309, g.second.s.c_str());
    l->ltrefflg = 0;
  }
  g_gotos.clear();
}

void parse_statement();

void put_rec(int kind, const PTok& at, int32_t number = 0, uint16_t type = 0) {
  FeIlaNode* n = Ila_NewNode(kind);
  n->ndfile = at.file;
  n->ndline = (uint32_t)at.line;
  n->ndlist = (uint32_t)at.list;
  n->ndtype = type;
  nd_setnumber(n, number);
  out_tree(n);
  fre_tree(0, n);
}

void put_tree(FeIlaNode* n) {
  if (!n) return;
  out_tree(n);
  fre_tree(0, n);
}

// An expression tree written, or the empty-expression record.
void put_tree_or_none(FeIlaNode* n, const PTok& at) {
  if (n) put_tree(n);
  else put_rec(R_NOEXPR, at);
}

// The call of `_builtin_asm` that stands for an assembly text: the call with
// the built-in's result type, the reference to the built-in, and the
// argument list of the text's offset in the assembly-source file and its
// size, all at the text's position.
void put_asmcall(int16_t file, int32_t line, int32_t list, int32_t offset, int32_t size) {
  static const char kName[] = "_builtin_asm";
  const long len = (long)sizeof kName - 1;
  SymHdr* h = lok_sym(sym_hash(kName, len), 8, kName, len, 0);
  SymEntry* e = h && (h->vtidcode == 3 || h->vtidcode == 4) ? reinterpret_cast<SymEntry*>(h) : nullptr;
  TyBlk* ft = e ? static_cast<TyBlk*>(e->vttype) : nullptr;
  TyBlk* rt = ft && tb_isfunc(ft) ? tb_next(ft) : nullptr;
  auto node = [&](int kind) {
    FeIlaNode* n = Ila_NewNode(kind);
    n->ndfile = file;
    n->ndline = (uint32_t)line;
    n->ndlist = (uint32_t)list;
    n->ndtype = 0;
    n->ndattr = nullptr;
    return n;
  };
  FeIlaNode* call = node(0x30);
  call->ndtype = rt ? (uint16_t)ty_code(rt) : (uint16_t)0x84;
  call->ndattr = rt;
  nd_setnumber(call, 2);
  nd_setflagbyte(call, 0);
  FeIlaNode* fn = node(0x70);
  fn->ndtype = ft ? (uint16_t)ty_code(ft) : (uint16_t)0x82;
  fn->ndattr = ft;
  fn->ndflag |= 0x04;
  if (e) {
    nd_setnumber(fn, e->vrsymtno);
    nd_setsymentry(fn, e);
  }
  FeIlaNode* args = node(0x78);
  FeIlaNode* at = node(0x71);
  at->ndtype = 0x07;
  nd_setival(at, (int64_t)(uint32_t)offset);
  FeIlaNode* sz = node(0x71);
  sz->ndtype = 0x07;
  nd_setival(sz, (int64_t)(uint32_t)size);
  Ila_AppendChild(args, at);
  Ila_AppendChild(args, sz);
  Ila_AppendChild(args, node(0x79));
  set_kids(2, call, fn, args, nullptr);
  put_tree(call);
}

// The assembly blocks read inside the function so far, as calls.
void emit_asmcalls() {
  while (!prg_asm_blocks.empty()) {
    const AsmBlockRec r = prg_asm_blocks.front();
    put_asmcall(r.file, r.line, r.list, r.offset, r.size);
    prg_asm_blocks.pop_front();
  }
}

bool directly_in_block() { return !g_parents.empty() && g_parents.back() == R_BLOCK; }

// Message 3: a statement that follows a break or return in its block.
void reach_check(const PTok& at) {
  if (directly_in_block() && !g_after_jump.empty() && g_after_jump.back()) ps_msg(at, 3, nullptr);
}

void set_after_jump(bool v) {
  if (directly_in_block() && !g_after_jump.empty()) g_after_jump.back() = v;
}

// A sub-statement parsed under the record of its statement.
void statement_under(int kind) {
  g_parents.push_back(kind);
  struct Leave {
    ~Leave() { g_parents.pop_back(); }
  } leave;
  parse_statement();
}

bool in_loop() {
  for (const Context& c : g_ctx)
    if (c.loop) return true;
  return false;
}

// Code classes of a condition's type.
int type_class(const CVal& v) { return v.ty ? (ty_code(v.ty) & 0xF0) : -1; }
bool bad_condition(const CVal& v) {
  if (!v.ty) return false;
  return tb_isvoid(v.ty) || tb_isstruct(v.ty);
}

// `(` expression `)` of if, switch, while and do: a missing `(` is reported
// and parsing goes on as if it were there.
CVal paren_expr() {
  if (!ps_is("(")) ps_msg(ps_tok(), 2312, nullptr);
  else ps_next();
  CVal v = parse_expr_tree();
  if (!ps_is(")")) {
    if (v.nd) fre_tree(0, v.nd);
    ps_syntax();
  }
  return v;
}

void body_in(bool loop, SwitchCtx* sw, int kind) {
  g_ctx.push_back(Context{loop, sw});
  try {
    statement_under(kind);
  } catch (...) {
    g_ctx.pop_back();
    throw;
  }
  g_ctx.pop_back();
}

struct Nesting {
  explicit Nesting(const PTok& at) {
    if (++g_selections > 4096) {
      ps_msg(at, 3000, nullptr);
      frt_exit(4);
    }
  }
  ~Nesting() { --g_selections; }
};

// ---- switch tables ----

int32_t sw_open() {
  auto* c = new SwitchCtx();
  c->number = ++frt_switch_count;
  g_switches.push_back(c);
  return c->number;
}

// 1 for a new case value, 0 for a duplicate.
int sw_case(SwitchCtx* c, int64_t folded, int vcode, int32_t label) {
  if (c->cases.size() >= 0x7FFFFFFEu) {
    ps_msg(ps_tok(), 3017, nullptr);
    frt_exit(4);
  }
  uint64_t u = (uint64_t)folded;
  if (cns_notInRange(c->type & 0xFF, vcode, (uint32_t)u, (uint32_t)(u >> 32))) ps_msg(ps_tok(), 16, nullptr);
  int64_t value = cut_int(folded, c->type & 0xFF);
  if (!c->values.insert(value).second) return 0;
  c->cases.push_back(CaseRec{value, label});
  return 1;
}

struct SwiRec {
  unsigned char b[16];
  int n = 0;
  void put(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b[n++] = (unsigned char)(v >> (8 * i));
  }
};

void sw_close() {
  if (g_switches.empty()) {
    ps_msg(ps_tok(), 4259, nullptr);
    frt_exit(5);
  }
  SwitchCtx* c = g_switches.back();
  g_switches.pop_back();
  if (frt_trace & 0x2) {
    const char* rule = "switch.switch.switch.switch.switch.switch.switch.switch\n";
    std::printf("\n%s", rule);
    std::printf("<<< switch table >>> switch table No. :==> %d\n", c->number);
    std::printf("<<< switch table >>> default flag :==> %d\n", c->has_default);
    if (c->has_default) std::printf("<<< switch table >>> internal label No. :==> %d\n", c->default_label);
    std::printf("<<< switch table >>> number of case label :==> %d\n", (int)c->cases.size());
    for (const CaseRec& r : c->cases) {
      std::printf("<<< switch table >>> case value :==> %" PRId64 "\n", r.value);
      std::printf("<<< switch table >>> internal label No. :==> %d\n", r.label);
    }
    std::printf("%s\n", rule);
  } else {
    SwiRec h;
    h.put((uint32_t)c->number, 4);
    h.put(c->has_default ? 1 : 0, 1);
    if (c->has_default) h.put((uint32_t)c->default_label, 4);
    h.put((uint32_t)c->cases.size(), 4);
    bufwrt(swi_buf, h.b, h.n);
    for (const CaseRec& r : c->cases) {
      SwiRec e;
      e.put((uint64_t)r.value, 8);
      e.put((uint32_t)r.label, 4);
      bufwrt(swi_buf, e.b, e.n);
    }
  }
  delete c;
}

// ---- statements ----

void compound(int parent);

void labelled_name(const PTok& t) {
  long len = (long)t.s.size();
  int hash = sym_hash(t.s.data(), len);
  auto* l = reinterpret_cast<LabelEntry*>(lok_sym(hash, 32, t.s.data(), len, 0));
  if (!l) l = static_cast<LabelEntry*>(ent_sym(hash, 5, t.s.data(), len, 0));
  l->ltfileno = t.file;
  l->ltlineno = t.line;
  l->ltlistno = t.list;
  ps_next();
  ps_next();
  set_after_jump(false);
  if (l->ltdefflg) {
    ps_msg(t, 2302, nullptr);
    parse_statement();
    return;
  }
  l->ltdefflg = 1;
  outDLBL(l);
  l->ltintrno = sym_next_label();
  put_rec(R_LABEL, t, l->ltsymtno);
  statement_under(R_LABEL);
}

void case_label(const PTok& t) {
  ps_next();
  CVal v = parse_cond_expr_tree();
  if (!ps_is(":")) {
    if (v.nd) fre_tree(0, v.nd);
    ps_syntax();
  }
  set_after_jump(false);
  FeIlaNode* tree = v.nd;
  SwitchCtx* sw = g_switches.empty() ? nullptr : g_switches.back();
  // the `:` is consumed once the value is in the table, whatever the outcome
  struct Colon {
    bool done = false;
    void take() {
      if (!done) ps_next();
      done = true;
    }
    ~Colon() { take(); }
  } colon;
  if (!sw) {
    ps_msg(t, 2300, nullptr);
  } else if (!tree) {
    // rejected by the expression parser, already reported
  } else if (!chk_addrcns(&tree)) {
    ps_msg(t, 2306, nullptr);
  } else {
    cal_cns(tree);
    int32_t label = sym_next_label();
    if ((tree->ndtype & 0xF0) != 0x00) {
      ps_msg(t, 2306, nullptr);
    } else if (!sw_case(sw, nd_ival(tree), tree->ndtype & 0xFF, label)) {
      ps_msg(t, 2307, nullptr);
    } else {
      fre_tree(0, tree);
      colon.take();
      put_rec(R_CASE, t, label);
      statement_under(R_CASE);
      return;
    }
  }
  if (tree) fre_tree(0, tree);
  colon.take();
  parse_statement();
}

void default_label(const PTok& t) {
  ps_next();
  ps_expect(":");
  set_after_jump(false);
  SwitchCtx* sw = g_switches.empty() ? nullptr : g_switches.back();
  if (!sw) {
    ps_msg(t, 2301, nullptr);
  } else if (sw->has_default) {
    ps_msg(t, 2308, nullptr);
  } else {
    sw->default_label = sym_next_label();
    sw->has_default = 1;
    put_rec(R_DEFAULT, t, sw->default_label);
    statement_under(R_DEFAULT);
    return;
  }
  parse_statement();
}

void if_statement(const PTok& t) {
  Nesting nest(t);
  reach_check(t);
  put_rec(R_IF, t);
  ps_next();
  CVal c = paren_expr();
  if (bad_condition(c)) ps_msg(t, 2314, nullptr);
  else if (c.kind != CV_NONE) ps_msg(t, 4, nullptr);
  put_tree(c.nd);
  ps_next();
  statement_under(R_IF);
  if (ps_accept("else")) statement_under(R_IF);
  else put_rec(R_EMPTY, ps_tok());
}

void switch_statement(const PTok& t) {
  Nesting nest(t);
  reach_check(t);
  if (frt_switch_count >= 2048) {
    ps_msg(t, 3013, nullptr);
    frt_exit(4);
  }
  int32_t number = sw_open();
  SwitchCtx* sw = g_switches.back();
  put_rec(R_SWITCH, t, number);
  ps_next();
  CVal e;
  try {
    e = paren_expr();
  } catch (...) {
    sw_close();
    throw;
  }
  if (e.kind != CV_NONE) ps_msg(t, 4, nullptr);
  FeIlaNode* n = e.nd;
  int cls = type_class(e);
  if (e.ty && cls != 0x00) {
    ps_msg(t, 2311, nullptr);
    if (n) n = mk_cnv(0x04, n);
    sw->type = 0x04;
  } else if (e.ty && (ty_code(e.ty) & 0xFF) < 0x04) {
    if (n) n = mk_cnv(0x04, n);
    sw->type = 0x04;
  } else {
    sw->type = e.ty ? (uint16_t)(ty_code(e.ty) & 0xFF) : 0x04;
  }
  put_tree(n);
  ps_next();
  try {
    body_in(false, sw, R_SWITCH);
  } catch (...) {
    sw_close();
    throw;
  }
  buflsh(swi_buf);
  long offset = swi_buf->buffp ? std::ftell(swi_buf->buffp) : 0;
  if (!fe_switch_push(number, (int32_t)offset)) {
    ps_msg(t, 3021, nullptr);
    frt_exit(4);
  }
  sw_close();
}

void while_statement(const PTok& t) {
  Nesting nest(t);
  reach_check(t);
  put_rec(R_WHILE, t);
  ps_next();
  CVal c = paren_expr();
  if (bad_condition(c)) ps_msg(t, 2310, nullptr);
  ps_next();
  try {
    body_in(true, nullptr, R_WHILE);
  } catch (...) {
    if (c.nd) fre_tree(0, c.nd);
    throw;
  }
  put_tree(c.nd);
}

void do_statement(const PTok& t) {
  Nesting nest(t);
  reach_check(t);
  put_rec(R_DO, t);
  ps_next();
  body_in(true, nullptr, R_DO);
  if (!ps_is("while")) ps_syntax();
  PTok w = ps_tok();
  ps_next();
  CVal c = paren_expr();
  if (bad_condition(c)) ps_msg(w, 2310, nullptr);
  put_tree(c.nd);
  ps_next();
  if (!ps_accept(";")) {
    ps_msg(ps_tok(), 2313, nullptr);
    throw ParseError{};
  }
}

void for_statement(const PTok& t) {
  Nesting nest(t);
  reach_check(t);
  if (g_fors >= 2048) {
    ps_msg(t, 3014, nullptr);
    frt_exit(4);
  }
  ++g_fors;
  struct Leave {
    ~Leave() { --g_fors; }
  } leave;
  put_rec(R_FOR, t);
  ps_next();
  if (!ps_accept("(")) ps_msg(ps_tok(), 2312, nullptr);
  PTok at = ps_tok();
  put_tree_or_none(ps_is(";") ? nullptr : parse_expr_tree().nd, at);
  ps_expect(";");
  at = ps_tok();
  CVal cond;
  if (!ps_is(";")) cond = parse_expr_tree();
  if (bad_condition(cond)) ps_msg(at, 2310, nullptr);
  PTok cond_at = at;
  auto drop_cond = [&] {
    if (cond.nd) fre_tree(0, cond.nd);
  };
  if (!ps_is(";")) {
    drop_cond();
    ps_syntax();
  }
  ps_next();
  at = ps_tok();
  CVal third;
  if (!ps_is(")")) {
    try {
      third = parse_expr_tree();
    } catch (...) {
      drop_cond();
      throw;
    }
  }
  PTok third_at = at;
  if (!ps_is(")")) {
    drop_cond();
    if (third.nd) fre_tree(0, third.nd);
    ps_syntax();
  }
  ps_next();
  try {
    body_in(true, nullptr, R_FOR);
  } catch (...) {
    drop_cond();
    if (third.nd) fre_tree(0, third.nd);
    throw;
  }
  put_tree_or_none(third.nd, third_at);
  put_tree_or_none(cond.nd, cond_at);
}

// Whether a value returned may change when converted to the function's
// type: a constant is tested against the range; another integer value
// whenever the conversion changes its representation; any other type always.
bool return_may_change(int fc, int vc, const CVal& v) {
  if ((fc & 0xF0) != 0x00 || (vc & 0xF0) != 0x00) return true;
  if (v.kind == CV_INT)
    return cns_notInRange(fc, vc, (uint32_t)(uint64_t)v.v, (uint32_t)((uint64_t)v.v >> 32)) != 0;
  return cns_exprNotInRange(fc, vc, v.nd) != 0;
}

void return_statement(const PTok& t) {
  reach_check(t);
  set_after_jump(true);
  ps_next();
  TyBlk* rt = g_ftype && tb_isfunc(g_ftype) ? tb_next(g_ftype) : nullptr;
  bool void_fn = rt && tb_isvoid(rt);
  if (ps_is(";")) {
    if (rt && !void_fn) ps_msg(t, 15, nullptr);
    put_rec(R_RETURN, t, 0, 0x84);
    put_rec(R_NOEXPR, t);
    ps_next();
    return;
  }
  CVal v = parse_expr_tree();
  if (void_fn) {
    ps_msg(t, 2305, nullptr);
    if (v.nd) fre_tree(0, v.nd);
    put_rec(R_RETURN, t, 0, 0x84);
    put_rec(R_NOEXPR, t);
    ps_expect(";");
    return;
  }
  FeIlaNode* n = v.nd;
  if (rt && v.ty && n) {
    int fc = ty_code(rt) & 0xFF, vc = ty_code(v.ty) & 0xFF;
    bool arith = (fc & 0xF0) <= 0x40 && (vc & 0xF0) <= 0x40 && !tb_isstruct(rt) && !tb_isstruct(v.ty);
    if (arith) {
      if (fc != vc) {
        if (return_may_change(fc, vc, v)) ps_msg(t, 8, nullptr);
        n = mk_cnv(fc, n);
      }
    } else if (tb_isptr(rt)) {
      bool null_const = v.kind == CV_INT && v.v == 0 && (vc & 0xF0) == 0x00;
      bool pointer = tb_isptr(v.ty) || tb_isarray(v.ty) || tb_isfunc(v.ty);
      if (!null_const && !pointer) {
        ps_msg(t, 2316, nullptr);
      } else if (pointer) {
        ps_pointer_conversion(t, rt, v.ty, 1017, nullptr);
      }
    } else if (tb_isstruct(rt)) {
      if (!(tb_isstruct(v.ty) && same_def(rt, v.ty))) ps_msg(t, 2316, nullptr);
    } else {
      ps_msg(t, 2316, nullptr);
    }
  }
  FeIlaNode* r = Ila_NewNode(R_RETURN);
  r->ndfile = t.file;
  r->ndline = (uint32_t)t.line;
  r->ndlist = (uint32_t)t.list;
  r->ndtype = n ? n->ndtype : 0x84;
  r->ndattr = n ? n->ndattr : nullptr;
  put_tree(r);
  put_tree_or_none(n, t);
  ps_expect(";");
}

void expression_statement(const PTok& t) {
  reach_check(t);
  if (ps_is(";")) {
    put_rec(R_EMPTY, t);
    ps_next();
    return;
  }
  CVal v = parse_expr_tree();
  if (!ps_is(";")) {
    if (v.nd) fre_tree(0, v.nd);
    ps_syntax();
  }
  put_tree(v.nd);
  ps_next();
}

void statement_body(const PTok& t);

// The assembly blocks that stand before a statement become calls in front of
// it; under a selection or iteration statement the calls and the statement
// are one block of their own.
void parse_statement() {
  if (++g_nest > 8192) {
    ps_msg(ps_tok(), 3000, nullptr);
    frt_exit(4);
  }
  struct Leave {
    ~Leave() { --g_nest; }
  } leave;
  const PTok t = ps_tok();
  if (prg_asm_blocks.empty()) return statement_body(t);
  const int parent = g_parents.empty() ? R_BLOCK : g_parents.back();
  if (parent < R_SWITCH || parent > R_DO) {
    emit_asmcalls();
    return statement_body(t);
  }
  const AsmBlockRec first = prg_asm_blocks.front();
  if (g_blocks >= 4096) {
    frt_msg(first.file, first.line, 3001, nullptr);
    emit_asmcalls();
    return statement_body(t);
  }
  ++g_blocks;
  ++sym_blklvl;
  auto* b = static_cast<BlockRec*>(ent_sym(0, 6, nullptr, 0, 0));
  PTok at;
  at.file = first.file;
  at.line = first.line;
  at.list = first.list;
  put_rec(R_BLOCK, at, b->symno);
  outDPS(4);
  emit_asmcalls();
  g_parents.push_back(R_BLOCK);
  g_after_jump.push_back(false);
  auto close = [&] {
    g_after_jump.pop_back();
    g_parents.pop_back();
    end_blk();
    --sym_blklvl;
    --g_blocks;
  };
  try {
    statement_body(t);
  } catch (...) {
    close();
    throw;
  }
  put_rec(R_BLOCK_END, ps_last());
  outDPS(0x84);
  close();
}

void statement_body(const PTok& t) {
  if (t.k == PK_ID && ps_tok(1).k == PK_OP && ps_tok(1).s == ":" && !sc_is_typedef(t.s)) {
    labelled_name(t);
    return;
  }
  if (t.k == PK_OP && t.s == "{") {
    compound(g_parents.empty() ? R_BLOCK : g_parents.back());
    return;
  }
  if (t.k == PK_KW) {
    const std::string& w = t.s;
    if (w == "if") return if_statement(t);
    if (w == "switch") return switch_statement(t);
    if (w == "while") return while_statement(t);
    if (w == "do") return do_statement(t);
    if (w == "for") return for_statement(t);
    if (w == "case") return case_label(t);
    if (w == "default") return default_label(t);
    if (w == "break" || w == "continue") {
      reach_check(t);
      ps_next();
      if (w == "break") {
        if (g_ctx.empty()) {
          ps_msg(t, 2304, nullptr);
        } else {
          set_after_jump(true);
          put_rec(R_BREAK, t);
        }
      } else if (!in_loop()) {
        ps_msg(t, 2303, nullptr);
      } else {
        put_rec(R_CONTINUE, t);
      }
      ps_expect(";");
      return;
    }
    if (w == "return") return return_statement(t);
    if (w == "goto") {
      reach_check(t);
      ps_next();
      const PTok l = ps_tok();
      if (l.k != PK_ID) ps_syntax();
      long len = (long)l.s.size();
      int hash = sym_hash(l.s.data(), len);
      auto* e = reinterpret_cast<LabelEntry*>(lok_sym(hash, 32, l.s.data(), len, 0));
      if (!e) {
        e = static_cast<LabelEntry*>(ent_sym(hash, 5, l.s.data(), len, 0));
        e->ltfileno = l.file;
        e->ltlineno = l.line;
        e->ltlistno = l.list;
      }
      e->ltrefflg = 1;
      g_gotos.emplace_back(e, l);
      put_rec(R_GOTO, t, e->ltsymtno);
      ps_next();
      ps_expect(";");
      return;
    }
    if (w == "else") ps_syntax();
  }
  expression_statement(t);
}

void parse_statement_or_recover() {
  try {
    parse_statement();
  } catch (const ParseError&) {
    ps_recover();
  }
}

// The declarations and statements of a block, up to its `}`.
void block_items() {
  while (ps_decl_start()) {
    try {
      parse_block_decl();
    } catch (const ParseError&) {
      ps_recover();
    }
  }
  g_parents.push_back(R_BLOCK);
  struct Leave {
    ~Leave() { g_parents.pop_back(); }
  } leave;
  while (!ps_is("}")) {
    if (ps_tok().k == PK_EOF) ps_syntax();
    long before = ps_consumed();
    parse_statement_or_recover();
    if (ps_consumed() == before) ps_next();  // recovery always moves on
  }
}

// Each compound statement is a block of the symbol table; the function's
// outermost block holds its parameters.  When it closes, the function's
// record is written first, while the parameters are still there.
void compound(int parent) {
  const PTok t = ps_tok();
  if (parent != R_FUNCTION) reach_check(t);
  if (g_blocks >= 4096) {
    ps_msg(t, 3001, nullptr);
    frt_exit(4);
  }
  ps_next();
  bool outer = parent == R_FUNCTION;
  if (!outer) sc_push();
  ++g_blocks;
  ++sym_blklvl;
  auto* b = static_cast<BlockRec*>(ent_sym(0, 6, nullptr, 0, 0));
  put_rec(R_BLOCK, t, b->symno);
  outDPS(4);
  if (outer) ps_param_copies(t);
  g_after_jump.push_back(false);
  if (outer && g_asm_fn && ps_buffered() == 0) {
    // An inline_asm function: the body is assembly text, copied as it
    // stands and called as one `_builtin_asm`; the lexer goes on at `}`.
    const int32_t offset = asm_copy_body(t.file, t.line, t.list);
    put_asmcall(t.file, t.line, t.list, offset, (int32_t)g_asm_fn->value);
  }
  auto close = [&] {
    g_after_jump.pop_back();
    if (sym_blklvl <= 1) {
      check_gotos();
      sym_end_function(nullptr);
    }
    end_blk();
    --sym_blklvl;
    --g_blocks;
    if (!outer) sc_pop();
  };
  try {
    block_items();
  } catch (...) {
    close();
    throw;
  }
  emit_asmcalls();
  put_rec(R_BLOCK_END, ps_tok());
  outDPS(0x84);
  // What the body calls belongs to the function's type before its record is written.
  if (outer && g_ftype) g_ftype->tbfunflg |= (uint8_t)(ps_callflags[0] | ps_callflags[1]);
  close();
  ps_next();
}

}  // namespace

void parse_compound() { compound(R_BLOCK); }

void parse_function_body(SymEntry* fn, TyBlk* ftype, const PTok& at) {
  g_ctx.clear();
  g_parents.clear();
  g_after_jump.clear();
  g_blocks = 0;
  g_selections = 0;
  g_fors = 0;
  g_nest = 0;
  g_ftype = ftype;
  g_gotos.clear();
  for (SwitchCtx* s : g_switches) delete s;
  g_switches.clear();
  if (!ps_is("{")) ps_syntax();
  // Assembly blocks read before the definition stand before it.
  put_asm_records(at.list);
  g_asm_fn = inl_asm_entry();
  ps_callflags[0] = 0x04;
  ps_callflags[1] = 0;
  // The parameters of a function written in assembly are used by its text.
  if (g_asm_fn) symreg_inlasm_body = true;
  // The function-definition record comes first; the body's records follow.
  FeIlaNode* n = Ila_NewNode(R_FUNCTION);
  n->ndfile = at.file;
  n->ndline = (uint32_t)at.line;
  n->ndlist = (uint32_t)at.list;
  n->ndattr = ftype;
  nd_setnumber(n, fn ? fn->vrsymtno : 0);
  put_tree(n);
  outDPS(3);
  g_parents.push_back(R_FUNCTION);
  try {
    compound(R_FUNCTION);
  } catch (...) {
    g_parents.clear();
    g_ftype = nullptr;
    g_asm_fn = nullptr;
    symreg_inlasm_body = false;
    throw;
  }
  g_parents.clear();
  g_ftype = nullptr;
  g_asm_fn = nullptr;
  symreg_inlasm_body = false;
}

void put_asm_records(int32_t below_list) {
  while (!prg_asm_blocks.empty() && prg_asm_blocks.front().list < below_list) {
    const AsmBlockRec r = prg_asm_blocks.front();
    FeIlaNode* n = Ila_NewNode(0x05);
    n->ndfile = r.file;
    n->ndline = (uint32_t)r.line;
    n->ndlist = (uint32_t)r.list;
    n->ndtype = 0;
    nd_setnumber(n, r.offset);
    nd_setword(n, 1, r.size);
    out_tree(n);
    fre_tree(0, n);
    prg_asm_blocks.pop_front();
  }
}
