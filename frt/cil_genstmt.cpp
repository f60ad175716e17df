// CIL generation of functions and statements.  The IL stream is read back
// from its start; every function definition becomes one tree written in
// prefix order while it is generated.  Statement records are released as soon
// as they are generated; only the records of the statements that enclose the
// current one are kept, for the switch-arm test.
#include <cstdlib>
#include <cstring>

#include "cmn/bytes.h"
#include "cmn/cif_format.h"
#include "frt/cil_gen.h"
#include "frt/cil_ilread.h"
#include "frt/cil_io.h"
#include "frt/cil_msg.h"
#include "frt/cil_symfile.h"
#include "frt/cil_tab.h"
#include "frt/frt.h"
#include "frt/ila.h"
#include "frt/ila_write.h"
#include "frt/unit_write.h"

CilGenState cil_gen;

namespace {

enum : int {
  K_UNIT_START = 0, K_UNIT_END = 1, K_FUNCTION = 4, K_ASM = 5, K_COMPOUND = 8, K_COMPOUND_END = 9,
  K_EMPTY = 15, K_SWITCH = 16, K_IF = 18, K_FOR = 20, K_WHILE = 22, K_DO = 23, K_RETURN = 24,
  K_BREAK = 25, K_CONTINUE = 26, K_GOTO = 27, K_LABEL = 28, K_CASE = 29, K_DEFAULT = 30,
  K_EMPTY_EXPR = 0x6F
};

FeIlaNode* read_record() {
  FeIlaNode* n = IlFile_ReadNode(cil_gen.in.ila);
  if (!n) cil_stop(4109);
  return n;
}

FeIlaNode* read_tree() {
  FeIlaNode* t = IlFile_ReadTree(nullptr, cil_gen.in.ila);
  if (!t) cil_stop(4109);
  return cil_bindSymbols(t);
}

FlowRecord* new_flow() { return cil_make<FlowRecord>(); }

void set_bits(uint32_t bits) {
  if (cil_gen.flow && cil_gen.flow->bits == 0) cil_gen.flow->bits = bits;
}

// A nested statement: framed by a statement header unless it is a compound
// statement, which writes its own list.
void gen_nested(FeIlaNode* rec) {
  if (rec->ndname == K_COMPOUND) {
    cil_genStatement(rec);
    return;
  }
  cil_STMTH(0, cil_nextStatement(), 0, rec->ndline, (uint16_t)rec->ndfile);
  cil_genStatement(rec);
  cil_end();
}

// Generates a nested statement read as the next record, then releases it.
void gen_next_nested() {
  FeIlaNode* rec = read_record();
  gen_nested(rec);
  Ila_FreeTree(rec);
}

// An optional expression of a loop header: empty is NULL_MARKER, anything else
// a one-item list.
void gen_loop_expr() {
  FeIlaNode* t = read_tree();
  if (t->ndname == K_EMPTY_EXPR) {
    cil_null();
  } else {
    cil_OPLST();
    cil_genExpr(t);
    cil_end();
  }
  Ila_FreeTree(t);
}

void gen_condition_tree() {
  FeIlaNode* t = read_tree();
  if (t->ndname == K_EMPTY_EXPR) cil_null();
  else cil_condition(t);
  Ila_FreeTree(t);
}

struct Enclose {
  explicit Enclose(FeIlaNode* rec) { cil_gen.enclosing.push_back(rec); }
  ~Enclose() { cil_gen.enclosing.pop_back(); }
};

void gen_compound(FeIlaNode* rec) {
  const bool saved_open = cil_gen.open_list;
  cil_gen.open_list = false;
  cil_OPLST();
  if (!cil_gen.in.optimize) cil_putBlockMark(0, cil_out.stmt_counter);
  {
    Enclose e(rec);
    for (;;) {
      FeIlaNode* s = read_record();
      if (s->ndname == K_COMPOUND_END) {
        cil_gen.end_file = (uint16_t)s->ndfile;
        cil_gen.end_line = s->ndline;
        Ila_FreeTree(s);
        break;
      }
      gen_nested(s);
      Ila_FreeTree(s);
    }
  }
  cil_gen.open_list = saved_open;
  if (!cil_gen.open_list) {
    cil_end();
    if (!cil_gen.in.optimize) cil_putBlockMark(1, cil_out.stmt_counter);
  }
}

void gen_if(FeIlaNode* rec) {
  Enclose e(rec);
  cil_IF();
  gen_condition_tree();
  FlowRecord* saved = cil_gen.flow;
  FlowRecord* then_arm = new_flow();
  saved->next = then_arm;
  cil_gen.flow = then_arm;
  gen_next_nested();
  FlowRecord* else_arm = new_flow();
  then_arm->next = else_arm;
  cil_gen.flow = else_arm;
  FeIlaNode* next = read_record();
  if (next->ndname == K_EMPTY) cil_null();
  else gen_nested(next);
  Ila_FreeTree(next);
  cil_gen.flow = saved;
  saved->next = nullptr;
  if (saved->bits == 0) {
    if ((then_arm->bits & FLOW_RETURNS) && (else_arm->bits & FLOW_RETURNS)) saved->bits = FLOW_RETURNS;
    if ((then_arm->bits | else_arm->bits) & FLOW_BREAK) saved->bits |= FLOW_BREAK;
    if ((then_arm->bits | else_arm->bits) & FLOW_CONTINUE) saved->bits |= FLOW_CONTINUE;
  }
  cil_free(then_arm);
  cil_free(else_arm);
}

// The frame every loop shares: LOOP is rewritten at the end with what its
// body held.
struct LoopFrame {
  long at;
  bool saved_break, saved_continue;
  FlowRecord* saved_flow;
  LoopFrame() {
    at = cil_LOOP(0, 0);
    saved_break = cil_gen.break_seen;
    saved_continue = cil_gen.continue_seen;
    cil_gen.break_seen = cil_gen.continue_seen = false;
    saved_flow = cil_gen.flow;
  }
  FlowRecord* body_flow() {
    FlowRecord* f = new_flow();
    cil_gen.flow = f;
    return f;
  }
  void end_body(FlowRecord* f) {
    cil_gen.flow = saved_flow;
    cil_free(f);
  }
  void finish(uint8_t extra) {
    uint8_t flags = extra;
    if (cil_gen.break_seen) flags |= 0x40;
    if (cil_gen.continue_seen) flags |= 0x20;
    cil_patchLOOP(flags, 0, at);
    cil_gen.break_seen = saved_break;
    cil_gen.continue_seen = saved_continue;
  }
};

void gen_while(FeIlaNode* rec, bool do_while) {
  Enclose e(rec);
  // The header that frames a do statement takes the position of its
  // condition; the condition comes after the body in the stream, so the
  // header is completed once the condition is read.
  UnitPosition* header = do_while ? cil_out.pos_last : nullptr;
  LoopFrame loop;
  cil_loopPart(CILC_LOOPH);
  cil_null();
  cil_null();
  FlowRecord* body = loop.body_flow();
  gen_next_nested();
  const uint32_t body_bits = body->bits;
  loop.end_body(body);
  if (do_while && cil_gen.flow->bits == 0 && (body_bits & FLOW_RETURNS)) cil_gen.flow->bits = FLOW_RETURNS;
  FeIlaNode* cond = read_tree();
  if (header) {
    header->file = (uint16_t)cond->ndfile;
    header->line = cond->ndline;
  }
  cil_loopPart(CILC_LOOPE);
  cil_null();
  cil_loopPart(CILC_ITRAT);
  if (cond->ndname == K_EMPTY_EXPR) cil_null();
  else cil_condition(cond);
  Ila_FreeTree(cond);
  cil_null();
  cil_null();
  loop.finish(do_while ? 0x80 : 0);
}

void gen_for(FeIlaNode* rec) {
  Enclose e(rec);
  LoopFrame loop;
  cil_loopPart(CILC_LOOPH);
  gen_loop_expr();
  cil_null();
  FlowRecord* body = loop.body_flow();
  gen_next_nested();
  loop.end_body(body);
  cil_loopPart(CILC_LOOPE);
  gen_loop_expr();
  cil_loopPart(CILC_ITRAT);
  gen_condition_tree();
  cil_null();
  cil_null();
  loop.finish(0);
}

void gen_return() {
  cil_RETURN();
  FeIlaNode* t = read_tree();
  if (t->ndname == K_EMPTY_EXPR) cil_null();
  else {
    cil_gen.root_value_used = true;
    cil_genExpr(t);
    cil_gen.root_value_used = false;
  }
  Ila_FreeTree(t);
  cil_gen.return_seen = true;
  set_bits(FLOW_RETURNS);
}

void gen_label(FeIlaNode* rec) {
  if (rec->ndname == K_LABEL) {
    cil_LABDF(0x80, cil_labelNumber(cil_gen.fn, nd_number(rec)));
    cil_null();
  } else {
    const uint32_t internal = (uint32_t)nd_number(rec);
    const uint32_t label = internal <= cil_gen.in.labels ? cil_gen.label_map[internal] : 0;
    cil_LABDF(0, label);
    cil_null();
    if (cil_inSwitchArm()) {
      FlowRecord* arm = new_flow();
      cil_gen.flow->next = arm;
      cil_gen.flow = arm;
    } else {
      cil_gen.jump_seen = true;
    }
  }
  Enclose e(rec);
  FeIlaNode* s = read_record();
  if (cil_out.pos_last) {
    cil_out.pos_last->file = (uint16_t)s->ndfile;
    cil_out.pos_last->line = s->ndline;
  }
  cil_genStatement(s);
  Ila_FreeTree(s);
}

bool is_unsigned_type(uint16_t t) { return (t & 1) != 0; }

void gen_switch(FeIlaNode* rec) {
  Enclose e(rec);
  const bool saved_open = cil_gen.open_list;
  cil_gen.open_list = false;
  SwitchTable* table = makeSwitchCaseTable(rec);
  const uint32_t end_label = cil_gen.label_counter++;
  uint8_t flags = 0;
  if (table->default_label) {
    if (table->default_label <= cil_gen.in.labels) cil_gen.label_map[table->default_label] = end_label;
    flags = 0x80;
  } else {
    cil_gen.open_list = true;
  }
  cil_SWITCH(flags);
  FeIlaNode* expr = read_tree();
  const uint16_t ctl_type = expr->ndtype;
  cil_genExpr(expr);
  Ila_FreeTree(expr);
  const bool uns = is_unsigned_type(ctl_type);
  uint64_t max = uns ? 0 : 0x8000000000000000ull, min = uns ? ~0ull : 0x7FFFFFFFFFFFFFFFull;
  for (uint32_t i = 0; i < table->count; ++i) {
    const uint64_t v = (uint64_t)table->cases[i].value;
    if (uns ? v > max : (int64_t)v > (int64_t)max) max = v;
    if (uns ? v < min : (int64_t)v < (int64_t)min) min = v;
  }
  cil_CASEL(table->count, end_label, (uint32_t)max, (uint32_t)(max >> 32), (uint32_t)min, (uint32_t)(min >> 32));
  const bool long_long = (ctl_type & 0xFE) == 0x08;
  for (uint32_t i = 0; i < table->count; ++i) {
    const uint32_t label = cil_gen.label_counter++;
    if (table->cases[i].label <= cil_gen.in.labels) cil_gen.label_map[table->cases[i].label] = label;
    cil_CLAB(0, label, 0);
    uint64_t v = (uint64_t)table->cases[i].value;
    if (!long_long) v = (uint64_t)(int64_t)(int32_t)(uint32_t)v;
    const uint32_t words[2] = {(uint32_t)v, (uint32_t)(v >> 32)};
    cil_CNST(cil_makeConstant(CILK_INT, long_long ? (uint16_t)(0x08 | (ctl_type & 1)) : (uint16_t)(0x04 | (ctl_type & 1)),
                              words, long_long ? 8 : 4));
  }
  cil_end();

  FlowRecord* at_start = cil_gen.flow;
  const bool saved_break_mode = cil_gen.switch_break;
  cil_gen.switch_break = true;
  FeIlaNode* body = read_record();
  const bool wrapped = body->ndname != K_COMPOUND;
  bool inner_open = false;
  if (wrapped) {
    cil_OPLST();
    cil_STMTH(0, cil_nextStatement(), 0, body->ndline, (uint16_t)body->ndfile);
    inner_open = cil_gen.open_list;
    cil_gen.open_list = false;
  }
  cil_genStatement(body);
  if (wrapped) {
    cil_gen.open_list = inner_open;
    cil_end();
    if (!cil_gen.open_list) cil_end();
  }
  cil_gen.switch_break = saved_break_mode;
  if (cil_gen.open_list) {
    cil_STMTH(0, cil_nextStatement(), 0, body->ndline, (uint16_t)body->ndfile);
    cil_LABDF(0, end_label);
    cil_null();
    cil_end();
    cil_end();
    cil_gen.open_list = false;
    if (!wrapped && !cil_gen.in.optimize) cil_putBlockMark(1, cil_out.stmt_counter);
    FlowRecord* leave = new_flow();
    cil_gen.flow->next = leave;
  }
  // The arms: a path that falls through to the next arm is not an end.
  uint32_t merged = FLOW_RETURNS;
  for (FlowRecord* a = at_start->next; a;) {
    FlowRecord* next = a->next;
    if (!(a->bits == 0 && next)) {
      if (!(a->bits & FLOW_RETURNS)) merged &= ~FLOW_RETURNS;
      if (a->bits & FLOW_CONTINUE) merged |= FLOW_CONTINUE;
    }
    cil_free(a);
    a = next;
  }
  if (!at_start->next) merged = 0;  // no arm at all: nothing ends here
  at_start->next = nullptr;
  cil_gen.flow = at_start;
  if (at_start->bits == 0) at_start->bits = merged;
  Ila_FreeTree(body);
  cil_gen.open_list = saved_open;
  cil_freeSwitchTable(table);
}

}  // namespace

void cil_putBlockMark(int end, uint32_t statement) {
  if (!cil_gen.in.blk) return;
  const uint32_t v = (uint32_t)(end & 1) | (statement * 2);
  unsigned char b[4];
  Bytes_Put32(b, v);
  cil_writeAs(b, 4, cil_gen.in.blk, 4117);
  ++cil_gen.block_marks;
}

int cil_inSwitchArm() {
  for (size_t i = cil_gen.enclosing.size(); i-- > 0;) {
    switch (cil_gen.enclosing[i]->ndname) {
      case K_SWITCH: return 1;
      case K_IF: case K_FOR: case K_WHILE: case K_DO: case K_CASE: case K_DEFAULT: return 0;
      default: break;
    }
  }
  return 0;
}

uint32_t cil_labelNumber(FunctionEntry* fn, int64_t label_symbol) {
  CilSymbol* s = cil_symbolOf(label_symbol);
  if (!s) cil_stop(4108);
  (void)fn;
  if (s->label == -1) s->label = (int32_t)cil_gen.label_counter++;
  return (uint32_t)s->label;
}

SwitchTable* makeSwitchCaseTable(FeIlaNode* record) {
  const int32_t number = nd_number(record);
  const std::pair<int32_t, uint32_t>* found = nullptr;
  for (const auto& p : cil_gen.in.switch_offsets)
    if (p.first == number) {
      found = &p;
      break;
    }
  if (!found) {
    std::fputs("makeSwitchCaseTable: c_getswoff\n", stdout);
    cil_stop(4108);
  }
  FILE* fp = cil_gen.in.swi;
  if (!fp || std::fseek(fp, (long)found->second, SEEK_SET) != 0) cil_stop(4111);
  auto rd = [&](int width) {
    unsigned char b[8];
    cil_readExact(b, (size_t)width, fp);
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[i];
    return v;
  };
  auto* t = static_cast<SwitchTable*>(std::calloc(1, sizeof(SwitchTable)));
  if (!t) cil_stop(4110);
  (void)rd(4);
  if (rd(1)) t->default_label = (uint32_t)rd(4);
  t->count = (uint32_t)rd(4);
  // A count the file cannot hold is a damaged table, not an allocation to try.
  if (t->count > (1u << 24)) cil_stop(4111);
  t->cases = static_cast<CaseEntry*>(std::calloc(t->count ? t->count : 1, sizeof(CaseEntry)));
  if (!t->cases) cil_stop(4110);
  for (uint32_t i = 0; i < t->count; ++i) {
    t->cases[i].value = (int64_t)rd(8);
    t->cases[i].label = (uint32_t)rd(4);
  }
  return t;
}

void cil_freeSwitchTable(SwitchTable* t) {
  if (!t) return;
  std::free(t->cases);
  std::free(t);
}

FeIlaNode* cil_bindSymbols(FeIlaNode* tree) {
  if (!tree) return nullptr;
  std::vector<FeIlaNode*> todo{tree};
  while (!todo.empty()) {
    FeIlaNode* n = todo.back();
    todo.pop_back();
    n->work[0] = nullptr;
    if (n->ndname == 0x70) {
      if (CilSlot* sl = cil_slot(nd_number(n))) {
        if (sl->kind == SLOT_STRING && sl->ptr) {
          const CilConst* c = static_cast<const CilConst*>(sl->ptr);
          n->ndtype = c->type;
          nd_setword(n, 4, (int32_t)c->size);
        } else if ((sl->kind & (SLOT_SYMBOL | SLOT_STORAGE)) && sl->ptr) {
          const CilSymbol* s = static_cast<const CilSymbol*>(sl->ptr);
          n->ndtype = s->type;
          nd_setword(n, 4, (int32_t)s->sizeword);
        }
      }
    }
    for (FeIlaNode* c = n->ndchild; c; c = c->ndbrother) todo.push_back(c);
  }
  return tree;
}

void cil_genStatement(FeIlaNode* rec) {
  const bool saved_break_mode = cil_gen.switch_break;
  switch (rec->ndname) {
    case K_COMPOUND: gen_compound(rec); break;
    case K_EMPTY: break;
    case K_SWITCH: gen_switch(rec); break;
    case K_IF: gen_if(rec); break;
    case K_FOR: cil_gen.switch_break = false; gen_for(rec); break;
    case K_WHILE: cil_gen.switch_break = false; gen_while(rec, false); break;
    case K_DO: cil_gen.switch_break = false; gen_while(rec, true); break;
    case K_RETURN: gen_return(); break;
    case K_BREAK:
      cil_BREAK(cil_gen.switch_break ? 0x40 : 0x80, 0);
      cil_gen.break_seen = true;
      set_bits(FLOW_BREAK);
      break;
    case K_CONTINUE:
      cil_STMTH(0, cil_nextStatement(), 0, rec->ndline, (uint16_t)rec->ndfile);
      cil_jumpNode(CILC_CONTI);
      cil_end();
      cil_gen.continue_seen = true;
      set_bits(FLOW_CONTINUE);
      break;
    case K_GOTO: {
      const uint32_t label = cil_labelNumber(cil_gen.fn, nd_number(rec));
      cil_GOTO(0, label, 0);
      CilSymbol* s = cil_symbolOf(nd_number(rec));
      cil_ID(s, nullptr, false);
      cil_gen.jump_seen = true;
      break;
    }
    case K_LABEL: case K_CASE: case K_DEFAULT: gen_label(rec); break;
    case K_EMPTY_EXPR: break;
    default: {
      // An expression statement: the record is the root of its tree.
      FeIlaNode* t = IlFile_ReadTree(rec, cil_gen.in.ila);
      if (!t) cil_stop(4109);
      cil_bindSymbols(t);
      cil_genExpr(t);
      // The caller releases the record, and with it the tree below it.
      break;
    }
  }
  cil_gen.switch_break = saved_break_mode;
}

void cil_genFunction(FeIlaNode* record) {
  CilGenState& g = cil_gen;
  g.label_counter = 1;
  g.switch_break = g.break_seen = g.continue_seen = g.setjmp_called = false;
  g.return_seen = g.jump_seen = g.open_list = g.conv_dropped = false;
  g.enclosing.clear();
  g.current_fn = nd_number(record);
  CilSymbol* fs = cil_symbolOf(g.current_fn);
  if (!fs || !fs->func) cil_stop(4108);
  FunctionEntry* fn = fs->func;
  g.fn = fn;
  fn->start_file = (uint16_t)record->ndfile;
  fn->start_line = record->ndline;
  const uint32_t s0 = cil_out.stmt_counter;

  cil_FNCDF(fn);
  cil_BLOCK();
  if ((fn->intr_flags & 0x06) == 0x06) cil_registerSymbol(fn->intr_vals[0]);

  // Parameters narrower than a word arrive widened; their copies of the
  // declared type are assigned on entry.
  bool any_copy = false;
  for (CilSymbol* p = fn->first_param; p && !(p->flags & CSF_PARAM_COPY); p = p->next) {
    if (!p->copy) continue;
    if (!any_copy) cil_OPLST();
    any_copy = true;
    cil_STMTH(0, cil_nextStatement(), 0, 0, 0);
    cil_ASGN(cil_symbolHead(p->copy, CILC_ASGN));
    cil_ID(p->copy, nullptr, false);
    cil_ID(p, nullptr, false);
    cil_end();
  }
  if (any_copy) cil_end();
  else cil_null();

  FlowRecord* flow = cil_make<FlowRecord>();
  g.flow = flow;
  FeIlaNode* body = read_record();
  if (body->ndname != K_COMPOUND) cil_stop(4109);
  fn->outer_block = nd_number(body);
  cil_beginFunction(fn, (uint32_t)nd_number(body));
  g.end_file = (uint16_t)record->ndfile;
  g.end_line = 0;
  cil_genStatement(body);
  Ila_FreeTree(body);
  fn->end_file = g.end_file;
  fn->end_line = g.end_line;

  if (cil_out.stmt_counter == s0) {
    fn->first_stmt = fn->last_stmt = 0;
  } else {
    fn->first_stmt = s0 + 1;
    fn->last_stmt = cil_out.stmt_counter;
  }
  fn->label_count = (int32_t)g.label_counter;
  if (g.setjmp_called) fn->flags |= CFE_SETJMP;

  const bool returns_value = fn->result && cil_valueClass(fn->result) != 0;
  if (!(fn->flags & CFE_ASM_BODY) && returns_value &&
      (!g.return_seen || (!g.jump_seen && !(g.flow->bits & FLOW_RETURNS))))
    cil_msg(17, record, nullptr);
  cil_free(flow);
  g.flow = nullptr;
  cil_null();
  cil_end();
  g.fn = nullptr;
}

void cil_genUnit() {
  CilGenState& g = cil_gen;
  g.current_fn = -1;
  FeIlaNode* rec = read_record();
  while (rec->ndname != K_UNIT_END) {
    Ila_FreeTree(rec);
    rec = read_record();
    if (rec->ndname == K_FUNCTION) {
      CilSymbol* s = cil_symbolOf(nd_number(rec));
      if (!s || !s->func) cil_stop(4108);
      std::string name = s->name ? std::string(s->name->text, (size_t)s->name->length) : std::string();
      if (s->func->flags & CFE_BUILTIN) cil_msg(2020, rec, name.c_str());
      g.current_name = name.c_str();
      cil_genFunction(rec);
      g.current_name = nullptr;
    } else if (rec->ndname == K_ASM) {
      cil_addAsmEntry(g.current_fn, (uint32_t)nd_number(rec), (uint32_t)nd_asmsz(rec));
    }
  }
  Ila_FreeTree(rec);
}

void cil_putBodies(const CilGenInput& in) {
  CilGenState& g = cil_gen;
  g.in = in;
  g.block_marks = 0;
  g.label_map = static_cast<uint32_t*>(cil_alloc(in.labels + 1, 4));
  cil_resetConstantPools();
  if (in.ila) cil_seek(in.ila, 0, SEEK_SET);
  // The initial values are written whether or not the unit defines a
  // function: a unit of initialized data alone must keep its values.
  cil_genInitializers();
  cil_genUnit();
  cil_free(g.label_map);
  g.label_map = nullptr;
}
