// What the pragma lists give a declared name: the attribute bits of its
// symbol entry when it is declared or defined, the refusals of pragmas that
// name something of the wrong kind, the register rules of `global_register`,
// and the fields of its symbol-file record.
#include <cstring>

#include "frt/pragma.h"
#include "frt/symtab.h"
#include "frt/tyblk.h"

namespace {

FeCominf& rec() { return *fe_cominf; }

// Floating-point registers that `global_register` may use.
enum FpClass { FP_NONE, FP_SINGLE, FP_DOUBLE };
// Both greg_no and greg_fits take their floating-point rules from this result, so a register and
// the type put in it are judged alike. With cpu_type 4 the fpu_type bit isn't consulted.
FpClass fp_class() {
  const FeCominf& c = rec();
  bool fpu = (c.fpu_type & 4) != 0;
  if (c.cpu_type == 4 || (c.cpu_type == 1 && (c.advance_mode & 2) && fpu)) return FP_DOUBLE;
  if (fpu && ((c.cpu_type == 1 && !(c.advance_mode & 2)) || c.cpu_type == 2)) return FP_SINGLE;
  return FP_NONE;
}

// The mask bits of a register number: one for R and FR, the FR pair for DR.
uint32_t greg_bits(int r) {
  if (r < 32) return 1u << r;
  int k = r - 32;
  // A DR number covers the bits of the two FR registers it overlaps: DR4 is 36, so k is 4 and bits
  // 20 and 21 are set, the same bits as FR4 and FR5. This is how a clash between the two kinds
  // shows up in one mask.
  return (3u << (16 + k));
}

// The name the pragma lists are searched for: in C++ mode the plain
// function name of a mangled one, as the pragmas name it.
std::string name_of(SymEntry* e) {
  NameRec* n = e->vtnamsp ? e->vtnamsp : e->h.name;
  std::string s = n ? std::string(n->nmtext, (size_t)n->nmlen) : std::string();
  if (fe_cominf && fe_cominf->compiler == 1 && !s.empty()) cxx_name(&s);
  return s;
}

void decl_msg(SymEntry* e, int no, const char* ins = nullptr) { frt_msg(e->vtfileno, e->vtlineno, no, ins); }

template <class F>
auto look(F f, const std::string& n) {
  return f(n.data(), (long)n.size());
}

// The entry's own code and attribute bits.
int code_of(SymEntry* e) { return e->vttype ? ty_code(static_cast<TyBlk*>(e->vttype)) : 0; }

// The interrupt function type: a prototyped function without parameters returning void.
bool is_interrupt_type(TyBlk* t) {
  // The return type must be void and the argument list must hold exactly one entry, of type void.
  // A function declared without a prototype doesn't qualify.
  if (!tb_isfunc(t) || !tb_isvoid(tb_next(t)) || !(t->tbfunflg & TB_PROTO)) return false;
  ProtoArg* a = t->tbargls;
  return a && a->pttype && tb_isvoid(a->pttype) && !a->ptnext;
}

// An address that the object's absolute-addressing mode cannot reach, a
// misaligned address, or an object running into the next placed one.
bool address_ok(SymEntry* e, const PrgName* r) {
  const FeCominf& c = rec();
  TyBlk* t = static_cast<TyBlk*>(e->vttype);
  int code = code_of(e);
  uint32_t a = (uint32_t)r->value;
  int mode;
  // Constness is tested first, so a const object follows abs_c whatever its vrmode.
  if (code & TY_CONST) mode = c.abs_c;
  else if ((e->vrmode == 1 || e->vrmode == 3) && (e->vrflag & 0x02)) mode = c.abs_d;
  else if (e->vrmode == 2) mode = c.abs_d < c.abs_b ? c.abs_d : c.abs_b;
  else mode = c.abs_b;
  static const uint32_t lo[] = {0, 0x7FFF, 0x7FFFF, 0x7FFFF7F};
  static const uint32_t hi[] = {0, 0xFFFF8000u, 0xFFF80000u, 0xF8000000u};
  // The reachable addresses lie at both ends of the address space, and the gap between them is
  // refused. In mode 1, 0x7FFF and 0xFFFF8000 pass but 0x8000 fails. A mode outside 1 to 3 sets no
  // limit, and the test also keeps the table index in range.
  if (mode >= 1 && mode <= 3 && a > lo[mode] && a < hi[mode]) return false;
  // An array needs only the alignment of its innermost element, so the array levels are stripped
  // first.
  TyBlk* el = t;
  while (tb_isarray(el)) el = tb_next(el);
  int align = el ? ty_align(ty_code(el) & 0xFF) : 1;
  if (tb_isstruct(el)) {
    int low = el->tbtype & 0xFF;
    align = low == 0x94 ? 4 : low == 0x92 ? 2 : 1;
  }
  if ((align == 2 && (a & 1)) || (align == 4 && (a & 3))) return false;
  if (const PrgName* n = addr_next(r)) {
    // The end is computed in 64 bits so that an object near the top of memory can't wrap to a
    // small end address and pass. The end is exclusive: 0x10 bytes at 0x1000 may be followed by an
    // object at 0x1010, but not by one at 0x100F.
    uint64_t end = (uint64_t)a + (uint64_t)(t ? ty_size(t) : 0);
    if (end > (uint32_t)n->value) return false;
  }
  return true;
}

}  // namespace

// The prefix picks the base and the digits are added to it: R8 gives 8, FR12 gives 28 and DR12
// gives 44. A successful call claims the register, so asking again for the same name gives 0xFF
// until the mask is cleared.
int greg_no(const char* name, long length) {
  std::string s(name, (size_t)length);
  int base, n = -1;
  size_t digits;
  if (s.size() >= 2 && s[0] == 'R') base = 0, digits = 1;
  else if (s.size() >= 3 && s.compare(0, 2, "FR") == 0) base = 16, digits = 2;
  else if (s.size() >= 3 && s.compare(0, 2, "DR") == 0) base = 32, digits = 2;
  else return 0xFF;
  std::string d = s.substr(digits);
  // Each register has a single spelling: R08 is refused, as is a number of more than two digits.
  if (d.empty() || d.size() > 2 || (d.size() == 2 && d[0] == '0')) return 0xFF;
  n = 0;
  for (char ch : d) {
    if (ch < '0' || ch > '9') return 0xFF;
    n = n * 10 + (ch - '0');
  }
  if (n > 15 || (base == 32 && (n & 1))) return 0xFF;
  const FeCominf& c = rec();
  // This value raises the lowest usable floating-point register: with 0 they start at FR4 or DR4,
  // with 8 at FR12 or DR12.
  int x = c.extra_register;
  FpClass fc = fp_class();
  bool ok;
  if (base == 0) ok = n >= 8 && n <= 14;
  else if (fc == FP_NONE) ok = false;
  else if (base == 16) ok = n >= x + 4 && !(fc == FP_DOUBLE && c.fpu == 2);
  else ok = fc == FP_DOUBLE && n >= x + 4 && c.fpu != 1;
  if (!ok) return 0xFF;
  int r = base + n;
  uint32_t bits = greg_bits(r);
  // One shared bit is enough to refuse, so once FR5 is bound DR4 is no longer available, and the
  // reverse.
  if (fe_cominf->global_register & bits) return 0xFF;
  fe_cominf->global_register |= bits;
  return r;
}

int greg_fits(SymEntry* e, int reg) {
  if (e->vrmode < 1 || e->vrmode > 3) return 0;
  int code = code_of(e);
  if (code & (TY_CONST | TY_VOLATILE)) return 0;
  TyBlk* t = static_cast<TyBlk*>(e->vttype);
  if (tb_isarray(t) || tb_isfunc(t) || tb_isstruct(t)) return 0;
  int low = code & 0xFF;
  const FeCominf& c = rec();
  FpClass fc = fp_class();
  bool integer = low <= 0x07;
  bool pointer = (low & 0xFE) == 0x80;
  bool floating = (low & 0xF0) == 0x20;
  // Type 0x24 is accepted without double registers only when double_float has bit 1 set; type 0x22
  // is accepted on every target, in an R register if there are no floating-point ones.
  bool fits = integer || pointer || low == 0x22 || (low == 0x24 && (c.double_float & 1)) ||
              (fc == FP_DOUBLE && floating);
  if (!fits) return 0;
  int cls = reg < 16 ? 0 : reg < 32 ? 1 : 2;  // R, FR, DR
  if (fc == FP_NONE) return cls == 0;
  if (fc == FP_SINGLE) return floating ? cls == 1 : cls == 0;
  if (!floating) return cls == 0;
  // Only the FP_DOUBLE case gets here. With fpu equal to 1 every floating type wants an FR
  // register, which matches greg_no refusing DR names in that setting.
  int want;
  if (low == 0x22) want = c.fpu == 2 ? 2 : 1;
  else if (low == 0x24) want = ((c.double_float & 1) || c.fpu == 1) ? 1 : 2;
  else want = c.fpu == 1 ? 1 : 2;
  return cls == want;
}

void prg_object_attributes(SymEntry* e, bool block_static, bool defaults) {
  (void)defaults;
  std::string n = name_of(e);
  int code = code_of(e);
  if (PrgName* g = look(find_gbr, n)) {
    // The two gbr bits exclude each other, so both are cleared before one is set. An object in X
    // or Y memory ends up with neither.
    e->vrflag2 &= (int8_t)~0x0C;
    if (!(code & (TY_XMEM | TY_YMEM))) e->vrflag2 |= g->value == 0 ? 0x04 : 0x08;
  }
  if (PrgName* a = look(find_abs, n)) {
    int w = (int)a->value;
    e->vrflag4 |= w == 8 ? 0x01 : w == 16 ? 0x02 : w == 32 ? 0x04 : 0x08;
  }
  if (!block_static) {
    // The register number alone isn't enough: bit 0x20 records that the object passed the checks,
    // and prg_sym_fields writes the register only when it is set.
    if (PrgName* r = look(find_globreg, n)) {
      if (e->vrmode == 3) decl_msg(e, 1402, "global_register");
      else if (greg_fits(e, (int)r->value)) e->vrflag2 |= 0x20;
      else decl_msg(e, 2824);
    }
  }
  if (look(find_align8, n)) e->vrflag2 |= 0x40;
  if (look(find_align32, n)) e->vrflag3 |= 0x04;
  TyBlk* t = static_cast<TyBlk*>(e->vttype);
  if (look(find_off10, n) && t && !tb_isstruct(t) && !tb_isfunc(t)) e->vrflag3 |= 0x10;
}

void prg_refuse_object(SymEntry* e) {
  std::string n = name_of(e);
  if (look(find_interrupt, n)) decl_msg(e, 2713);
  if (look(find_inline, n) || look(find_inlasm, n)) decl_msg(e, 2809);
  if (look(find_regsave, n)) decl_msg(e, 2816);
  if (PrgEntry* r = look(find_entry, n)) {
    decl_msg(e, 2830);
    // Disarming the record keeps a later function definition of the same name from writing the
    // entry settings.
    r->armed = 0;
  }
  if (look(find_ifunc, n)) decl_msg(e, 2841);
  if (look(find_isr, n)) decl_msg(e, 2838);
  if (look(find_tbr, n)) decl_msg(e, 2850);
  if (look(find_align4, n)) decl_msg(e, 2858, "align4");
}

void prg_function_attributes(SymEntry* e) {
  std::string n = name_of(e);
  TyBlk* t = static_cast<TyBlk*>(e->vttype);
  if (PrgEntry* r = look(find_entry, n)) {
    // Only the first definition to meet an armed record fills in the entry values of the
    // compilation record; the attribute bit below is set regardless.
    if (r->armed) {
      rec().entry_form = r->form;
      rec().reset_1a4 = (uint32_t)e->vrsymtno;
      rec().entry_stack = r->stack;
      r->armed = 0;
    }
    e->vrflag3 |= 0x08;
  }
  if (look(find_ifunc, n)) e->vrflag3 |= 0x40;
  if (look(find_isr, n)) {
    e->vrflag3 |= 0x20;
    if (e->vrmode == 3 || (t && !tb_isvoid(tb_next(t)))) decl_msg(e, 2838);
  }
  if (look(find_interrupt, n) && !is_interrupt_type(t)) decl_msg(e, 2713);
  if (look(find_gbr, n) || look(find_globreg, n)) decl_msg(e, 2813);
  if (look(find_align8, n) || look(find_align32, n)) decl_msg(e, 2826);
  if (look(find_off10, n)) decl_msg(e, 2835);
  if (look(addr_byname, n)) decl_msg(e, 2853);
}

void prg_refuse_typedef(const std::string& n, int16_t file, int32_t line) {
  auto m = [&](int no, const char* ins = nullptr) { frt_msg(file, line, no, ins); };
  if (look(find_interrupt, n)) m(2713);
  if (look(find_inline, n) || look(find_inlasm, n)) m(2809);
  if (look(find_abs, n)) m(2820);
  if (look(find_regsave, n)) m(2816);
  if (look(find_gbr, n) || look(find_globreg, n)) m(2813);
  if (look(find_align8, n) || look(find_align32, n)) m(2826);
  if (PrgEntry* r = look(find_entry, n)) {
    m(2830);
    r->armed = 0;
  }
  if (look(find_off10, n)) m(2835);
  if (look(find_ifunc, n)) m(2841);
  if (look(find_isr, n)) m(2838);
  if (look(find_tbr, n)) m(2850);
  if (look(addr_byname, n)) m(2853);
  if (look(find_align4, n)) m(2858, "align4");
}

void prg_sym_fields(SymEntry* e, bool function, PrgSymFields* f) {
  if (!fe_cominf) return;
  std::string n = name_of(e);
  const FeCominf& c = rec();
  if (function) {
    PrgInterrupt* in = look(find_interrupt, n);
    if (in) {
      f->fnflags |= 0x10;
      f->interrupt = in;
    }
    if (look(find_inlasm, n)) f->fnflags |= 0x40;
    if (PrgName* r = look(find_regsave, n)) {
      if (in) {
        bool keep_save = (r->value & 16) || c.cpu_type == 2 || c.cpu_type == 4 ||
                         (c.cpu_type == 1 && (c.advance_mode & 2) && (c.fpu_type & 4));
        // The corrections are written back to the list record, so a repeated call finds them done
        // and reports nothing more. For an interrupt function with value 0x0C, no keep_save and
        // fnflags bit 0x04 clear, bit 4 is dropped, then 16 is added, and storage receives 0x18.
        if ((r->value & 4) && !keep_save) {
          r->value &= ~4;
          frt_msg(0, 0, 1021, n.c_str());
        }
        if ((r->value & 8) && !(r->value & 16)) {
          if (f->fnflags & 0x04) r->value &= ~8;
          else r->value |= 16;
          frt_msg(0, 0, 1021, n.c_str());
        }
      }
      f->storage |= (uint8_t)(r->value & 0x1C);
    }
    // The width serves directly as the flag here: 16 sets bit 0x10. Objects use a different
    // coding, in vrflag4.
    if (PrgName* a = look(find_abs, n)) f->access |= (uint8_t)(a->value & 0x78);
    if (look(find_ifunc, n)) f->access |= 0x01;
    PrgTbr* tb = look(find_tbr, n);
    bool by_option = c.tbr && n.compare(0, 9, "_builtin_") != 0;
    if (tb || by_option) {
      uint16_t kind = tb ? (uint16_t)tb->kind : 0;
      uint32_t value = 0;
      if (prg_tbr_slot(tb, &value)) {
        f->access |= 0x80;
        f->has_tbr = true;
        f->tbr_kind = kind;
        f->tbr_value = value;
      } else {
        decl_msg(e, 2851);
      }
    }
    if (PrgName* al = look(find_align4, n)) {
      // Values 1, 2 and 3 become bits 2, 4 and 8; bit 1 of the same field marks an object with a
      // fixed address.
      if (al->value >= 1 && al->value <= 3) f->pragma |= 2u << (al->value - 1);
      else frt_msg(0, 0, 2859, "align4");
    }
    return;
  }
  if (e->vrflag2 & 0x20)
    if (PrgName* g = look(find_globreg, n)) f->greg = (uint8_t)g->value;
  if (e->vrmode != 7 && e->vrmode != 8)
    if (PrgName* a = look(addr_byname, n)) {
      // The address is recorded only after both the section and the address pass; otherwise
      // has_address stays false and a message is given at the declaration.
      if (e->vrsectno != 0 && e->vrsectno != 1) decl_msg(e, 2811);
      else if (!address_ok(e, a)) decl_msg(e, 2854);
      else {
        f->pragma |= 1;
        f->has_address = true;
        f->address = (uint32_t)a->value;
      }
    }
}
