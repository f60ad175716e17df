// Symbol-file records.  Every number is little-endian and unpadded; the
// unit writer of this run reads the records back field by field, so the
// optional fields appear exactly where the mode and the type say.
#include "frt/symfile.h"

#include <cstring>
#include <string>

#include "frt/cil_types.h"
#include "frt/dbg_dwarf.h"
#include "frt/pragma.h"
#include "frt/symreg.h"
#include "frt/tyblk.h"

long sym_reccount = 0;

namespace {

struct Out {
  unsigned char b[64];
  int n = 0;
  void put(uint64_t v, int width) {
    for (int i = 0; i < width; ++i) {
      b[n++] = static_cast<unsigned char>(v >> (8 * i));
      if (n == sizeof b) flush();
    }
  }
  void bytes(const char* p, long len) {
    flush();
    if (len > 0) bufwrt(sym_buf, p, len);
  }
  void flush() {
    if (n) bufwrt(sym_buf, b, n);
    n = 0;
  }
  ~Out() { flush(); }
};

bool is_agg_code(int code) { return (code & 0xF0) == 0x90 || (code & 0xF0) == 0xA0; }

// Floating codes in the target's formats.
int float_code(int low) {
  int base = low & 0xFE;
  if ((low & 0xF0) != 0x20) return low;
  int fpu = fe_cominf ? fe_cominf->fpu : 0;
  bool dbl_is_float = fe_cominf && fe_cominf->double_float;
  if (fpu == 1) {
    if (base == 0x24 || base == 0x26) base = 0x22;
  } else if (fpu == 2) {
    if (base == 0x22) base = 0x24;
  } else {
    if (base == 0x26) base = 0x24;
    if (base == 0x24 && dbl_is_float) base = 0x22;
  }
  return base | (low & 1);
}

uint16_t map_code(int code) {
  int low = float_code(code & 0xFF);
  return static_cast<uint16_t>((code & 0x7F00) | low);
}

// The size of an aggregate: a structure's size, an array's (0 for 0 elements).
uint32_t agg_size(TyBlk* t) {
  if (!t) return 0;
  if (tb_isarray(t)) {
    TyBlk* d = def_ty(t);
    if (d->tbeleno == 0) return 0;
  }
  return static_cast<uint32_t>(ty_size(t));
}

void put_type(Out& o, uint16_t code, TyBlk* t) {
  o.put(code, 2);
  if (is_agg_code(code)) o.put(agg_size(t), 4);
}

const char* name_of(SymEntry* e, long* len) {
  NameRec* n = e->h.name ? e->h.name : e->vtnamsp;
  *len = n ? n->nmlen : 0;
  return n ? n->nmtext : "";
}

bool single_fp(int low) { return (float_code(low) & 0xFE) == 0x22; }
bool double_fp(int low) { return (float_code(low) & 0xFE) == 0x24; }

uint8_t function_flags(SymEntry* e, TyBlk* f) {
  uint8_t v = 0;
  bool plain = (f->tbfunflg & TB_PROTO) && f->tbpargno == f->tbargno;
  if (!plain) v |= 0x01;
  if (f->tbfunflg & TB_VARARG) v |= 0x02;
  if (e->vrmode == 1 || e->vrmode == 3) v |= f->tbfunflg & (TB_BUILTINS | TB_TRAPSVC | TB_INLASM);
  return v;
}

void write_function_part(Out& o, SymEntry* e, TyBlk* f) {
  TyBlk* ret = tb_next(f);
  uint16_t rc = map_code(ty_code(ret));
  put_type(o, rc, ret);
  ProtoArg* first = f->tbargls;
  // An old-style definition lists its parameters too: its callers pass them
  // by the convention of a call without prototype, which the order below
  // follows.
  bool old_style = !(f->tbfunflg & TB_PROTO) && first && first->ptsymep;
  bool none = (!(f->tbfunflg & TB_PROTO) && !old_style) || !first ||
              (first->pttype && tb_isvoid(first->pttype) && !first->ptnext);
  if (none) {
    o.put(0, 4);
    o.put(0, 4);
  } else {
    std::vector<SymEntry*> order;
    arg_order(e, f, &order);
    o.put(static_cast<uint32_t>(f->tbpargno), 4);
    o.put(static_cast<uint32_t>(order.size()), 4);
    for (SymEntry* p : order) {
      o.put(static_cast<uint32_t>(p ? p->vrsymtno : 0), 4);
      o.put(p ? (p->vrflag & 1) : 0, 1);
    }
  }
  o.put(0, 4);  // labels left unreferenced: released with the function's body
}

}  // namespace

uint16_t sym_type_code(SymEntry* e) {
  TyBlk* t = static_cast<TyBlk*>(e->vttype);
  int code = ty_code(t);
  if (tb_isarray(t) && (e->vrmode == 1 || e->vrmode == 3 || e->vrmode == 4)) {
    for (TyBlk* x = t; x && tb_isarray(x); x = tb_next(x)) {
      TyBlk* el = tb_next(x);
      if (el && (ty_code(el) & TY_CONST)) code |= TY_CONST;
    }
  }
  if ((code & 0xF0) == 0x20) code = (code & 0x7F00) | float_code(code & 0xFF);
  code &= 0x7FFF;
  if (e->vrflag & 0x20) code = (code | TY_CONST) & ~TY_VOLATILE;
  return static_cast<uint16_t>(code);
}

int str_regok(SymEntry* e) {
  if (!(fe_cominf && (fe_cominf->fpu_type & 4))) return 0;
  if (e->vtnamec != 1 || e->vrmode != 5) return 0;
  TyBlk* t = static_cast<TyBlk*>(e->vttype);
  if (!tb_isstruct(t) || (t->tbflag & TB_TAGMASK) != TB_STRUCT) return 0;
  if (ty_code(t) != 0x94) return 0;
  int limit = fe_cominf->struct_register, seen = 0;
  for (MemBlk* m = mem_list(t); m; m = m->stnext) {
    if (++seen > limit) return 0;
    if (m->stbitflg || !single_fp(ty_code(m->sttype) & 0xFF) || (ty_code(m->sttype) & 0xF0) != 0x20) return 0;
  }
  return seen ? 0x18 : 0;
}

void arg_order(SymEntry* function, TyBlk* prototype, std::vector<SymEntry*>* out) {
  (void)function;
  out->clear();
  FeCominf* c = fe_cominf;
  bool fpu_regs = c && (c->fpu_type & 4);
  int gen = 4, flt = fpu_regs ? c->extra_register : 0;
  bool dbl_is_float = c && c->double_float;
  bool pair_ok = !(c && c->cpu_type == 1 && fpu_regs && !(c->advance_mode & 2));
  std::vector<SymEntry*> regs, stack;
  int count = 0;
  for (ProtoArg* a = prototype->tbargls; a; a = a->ptnext) ++count;
  int i = 0;
  for (ProtoArg* a = prototype->tbargls; a; a = a->ptnext, ++i) {
    SymEntry* p = a->ptsymep;
    // a parameter of an old-style definition: the type of its entry
    TyBlk* type = a->pttype ? a->pttype : p ? static_cast<TyBlk*>(p->vttype) : nullptr;
    if (!type || tb_isvoid(type)) {
      if (!type && p) stack.push_back(p);
      continue;
    }
    bool last_named = i == count - 1;
    if ((prototype->tbfunflg & TB_VARARG) && last_named) {
      stack.push_back(p);
      continue;
    }
    int code = ty_code(type), low = code & 0xFF;
    bool is_float = (low & 0xF0) == 0x20;
    bool general = (!is_float && (low <= 0x07 || (low & 0xF0) == 0x80 || (low & 0xF0) == 0xA0)) ||
                   (is_float && !fpu_regs && ((low & 0xFE) == 0x22 || (dbl_is_float && (low & 0xFE) == 0x24)));
    if (general && gen > 0) {
      --gen;
      regs.push_back(p);
    } else if (is_float && single_fp(low) && flt >= 1) {
      --flt;
      regs.push_back(p);
    } else if (is_float && double_fp(low) && flt >= 2 && pair_ok) {
      flt -= 2;
      regs.push_back(p);
    } else {
      stack.push_back(p);
    }
  }
  *out = regs;
  out->insert(out->end(), stack.begin(), stack.end());
}

void out_sym(SymHdr* item) {
  if (!item || !sym_buf->buffp) return;  // no symbol file in this run
  Out o;
  if (item->vtidcode == 5) {
    LabelEntry* l = reinterpret_cast<LabelEntry*>(item);
    ++sym_reccount;
    o.put(static_cast<uint32_t>(l->ltsymtno), 4);
    o.put(11, 1);
    o.put(static_cast<uint32_t>(l->ltintrno), 4);
    NameRec* n = l->ltnamsp ? l->ltnamsp : item->name;
    long len = n ? n->nmlen : 0;
    o.put(static_cast<uint32_t>(len), 4);
    o.bytes(n ? n->nmtext : "", len);
    o.put(0, 2);
    o.put(0, 1); o.put(0, 1); o.put(0, 1); o.put(0, 1); o.put(0, 1);
    o.put(0, 4);
    o.put(0, 4);
    o.put(0xFF, 1);
    o.put(0, 4);
    dbg_patch_written(item);
    return;
  }
  if (item->vtidcode != 3 && item->vtidcode != 4) return;
  SymEntry* e = reinterpret_cast<SymEntry*>(item);
  // A structure or union tag writes no record, but the unit writer makes the
  // member symbols of accesses through pointers from its type.
  if (e->vtnamec == 3) {
    cil_registerType(e);
    // The type can outlive a block's tag: the entry is given back with the block.
    TyBlk* tt = static_cast<TyBlk*>(e->vttype);
    if (item->vtidcode == 3 && tt) {
      TyBlk* d = tb_isstruct(tt) ? def_ty(tt) : tb_isenum(tt) ? enum_def(tt) : nullptr;
      if (d && d->tbsymptr == e && tb_isstruct(d)) d->tbsymptr = nullptr;
      if (d && tb_isenum(d) && d->tbemsymep == e) d->tbemsymep = nullptr;
    }
  }
  if (e->vtnamec >= 3) return;
  if (e->vtnamec == 2 && e->vrmode == 3) {
    if (e->vrfuncref) frt_msg(e->vtfileno, e->vtlineno, 2143, nullptr);
    return;
  }
  if (e->vrflag2 & 0x01) return;  // an alias of an outer declaration
  TyBlk* t = static_cast<TyBlk*>(e->vttype);
  if (!t) return;
  if (tb_isstruct(t) || tb_isarray(t) || tb_isfunc(t) || tb_isptr(t)) cil_registerType(e);
  ++sym_reccount;
  dbg_patch_written(item);
  const bool fn = tb_isfunc(t);
  long len;
  const char* name = name_of(e, &len);
  if ((e->vrmode == 3 || e->vrmode == 4) && len > 0 && name[0] >= '0' && name[0] <= '9') len = 0;
  o.put(static_cast<uint32_t>(e->vrsymtno), 4);
  o.put(static_cast<uint8_t>(e->vrmode), 1);
  if (e->vrmode == 3 || e->vrmode == 4) o.put(static_cast<uint32_t>(e->vrintrno), 4);
  o.put(static_cast<uint32_t>(len), 4);
  o.bytes(name, len);

  uint16_t code = sym_type_code(e);
  put_type(o, code, t);
  o.put((e->vrflag & 0x02) ? 1 : 0, 1);
  // function, storage, register and access flags
  uint8_t fnf = 0, stf = 0, rgf = 0, acf = 0;
  int32_t section = e->vrsectno;
  if (fn) {
    fnf = function_flags(e, t);
    if (e->vrmode == 3) stf |= 0x80;
    if ((e->vrmode == 1 || e->vrmode == 3) && (e->vrflag3 & 0x08)) rgf |= 0x20;
    if (e->vrflag3 & 0x20) rgf |= 0x80;
    if ((e->vrflag3 & 0x40) || (fe_cominf && (fe_cominf->ifunc & 1))) acf |= 0x01;
  } else {
    if (e->vrflag2 & 0x04) {
      stf = 1;
      section = 2;
    } else if (e->vrflag2 & 0x08) {
      stf = 2;
      section = 3;
    }
    if (e->vrflag2 & 0x40) stf |= 0x40;
    rgf |= static_cast<uint8_t>(str_regok(e));
    if (e->vrflag3 & 0x04) rgf |= 0x04;
    if (e->vrflag & 0x01) rgf |= 0x02;
    if (e->vrflag3 & 0x10) rgf |= 0x40;
    static const uint8_t abs_bits[] = {0x08, 0x10, 0x20, 0x40};
    for (int i = 0; i < 4; ++i)
      if (e->vrflag4 & (1 << i)) {
        acf |= abs_bits[i];
        break;
      }
    if (!(e->vrflag4 & 0x0F) && (frt_trace & 0x2000)) acf |= 0x08;
    TyBlk* st = t;
    while (tb_isarray(st)) st = tb_next(st);
    if (tb_isstruct(st)) {
      TyBlk* d = def_ty(st);
      if (d->tbstflg & TB_PACKED) acf |= 0x02;
      if (d->tbstflg & TB_REVBITS) acf |= 0x04;
    }
  }
  PrgSymFields pf;
  pf.fnflags = fnf;
  prg_sym_fields(e, fn, &pf);
  fnf |= pf.fnflags;
  stf |= pf.storage;
  acf |= pf.access;
  o.put(fnf, 1);
  o.put(stf, 1);
  o.put(rgf, 1);
  o.put(acf, 1);
  o.put(pf.pragma, 4);
  o.put(static_cast<uint32_t>(section), 4);
  o.put(pf.greg, 1);
  o.put(static_cast<uint32_t>(e->vrdefno), 4);
  if (pf.has_address) o.put(pf.address, 4);
  if (pf.has_tbr) {
    o.put(pf.tbr_kind, 2);
    o.put(pf.tbr_value, pf.tbr_kind == 2 ? 2 : 4);
  }
  if (fn && (e->vrmode == 1 || e->vrmode == 3)) {
    write_function_part(o, e, t);
    if (const PrgInterrupt* in = pf.interrupt) {
      o.put(in->flags, 4);
      if (in->flags & INT_SP) o.put(static_cast<uint32_t>((in->flags & INT_SPVAR) ? in->stack_var : in->stack_value), 4);
      if (in->flags & INT_TN) o.put(static_cast<uint32_t>(in->trap), 4);
      if (in->flags & INT_SPOFF) o.put(static_cast<uint32_t>(in->stack_value), 4);
    }
  }

  // A block-scope object or parameter never used in an expression.
  if (e->vtnamec == 1 && e->vrmode > 3 && !(e->vrflag3 & 0x01) && !symreg_inlasm_body) {
    std::string nm(name_of(e, &len), static_cast<size_t>(len));
    frt_msg(e->vtfileno, e->vtlineno, 12, nm.c_str());
  }
}

void out_sym(BlockRec* b) {
  if (!b || !sym_buf->buffp) return;
  Out o;
  ++sym_reccount;
  o.put(static_cast<uint32_t>(b->symno), 4);
  o.put(10, 1);
  o.put(0, 4);  // no name
  o.put(0, 2);
  o.put(0, 1); o.put(0, 1); o.put(0, 1); o.put(0, 1); o.put(0, 1);
  o.put(0, 4);
  o.put(0, 4);
  o.put(0xFF, 1);
  o.put(0, 4);
  o.put(static_cast<uint32_t>(b->ninner), 4);
  for (int32_t i = 0; i < b->ninner; ++i) o.put(static_cast<uint32_t>(sym_inner_block(b->innerpos + i)), 4);
  std::vector<SymEntry*> objs;
  for (SymEntry* s = b->firstlocal; s; s = s == b->lastlocal ? nullptr : s->link)
    if ((s->vtnamec == 1 || s->vtnamec == 2) && s->vrmode > 3 && s->vrmode != 7 && s->vrmode != 8) objs.push_back(s);
  o.put(static_cast<uint32_t>(objs.size()), 4);
  for (SymEntry* s : objs) {
    o.put(static_cast<uint32_t>(s->vrsymtno), 4);
    o.put(s->vrflag & 1, 1);
  }
}

void ent_strsym(int32_t symno, int32_t label_no, int type_code, long length, long init_size) {
  (void)length;
  if (!sym_buf->buffp) return;
  Out o;
  ++sym_reccount;
  std::string name = mk_dname();
  o.put(static_cast<uint32_t>(symno), 4);
  o.put(9, 1);
  o.put(static_cast<uint32_t>(label_no), 4);
  o.put(static_cast<uint32_t>(name.size()), 4);
  o.bytes(name.data(), static_cast<long>(name.size()));
  uint16_t code = static_cast<uint16_t>(type_code);
  o.put(code, 2);
  if (is_agg_code(code)) o.put(static_cast<uint32_t>(init_size), 4);
  o.put(1, 1);
  o.put(0, 1); o.put(0, 1); o.put(0, 1); o.put(0, 1);
  o.put(0, 4);
  o.put(static_cast<uint32_t>(sym_cur_section()), 4);
  o.put(0xFF, 1);
  o.put(0, 4);
  o.put(static_cast<uint32_t>(init_size), 4);
}

void sym_file_reset() { sym_reccount = 0; }
