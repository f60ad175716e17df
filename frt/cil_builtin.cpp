// Calls of the compiler's built-in functions: the rows the CIL generation
// needs (number and immediate-operand descriptor), the processor variants
// that lack a built-in, the argument checks of _builtin_trapa_svc and
// _builtin_sr_jsr, and the folding of the operands the instruction takes as
// immediate values.  A built-in that is rejected is compiled as an ordinary
// call.
#include <vector>

#include "frt/cil_gen.h"
#include "frt/cil_msg.h"
#include "frt/cil_tab.h"
#include "frt/cil_simplify.h"
#include "frt/cil_tree.h"
#include "frt/fe_cmn.h"
#include "frt/ila.h"

namespace {

// Rows with a number the generation tests (a mask of variants without the
// built-in, a descriptor, or an argument check); every other built-in is
// always available and has no immediate operand.
struct Row {
  const char* name;
  int number;
  uint8_t position;  // of the immediate operand, from the first argument (0: none)
  uint8_t kind;      // its check kind
};

const Row kRows[] = {
    {"_builtin_fabs", 4, 0, 0},           {"_builtin_fabsf", 5, 0, 0},
    {"_builtin_sqrt", 6, 0, 0},           {"_builtin_sqrtf", 7, 0, 0},
    {"_builtin_fsca", 8, 0, 0},           {"_builtin_fsrra", 9, 0, 0},
    {"_builtin_fsina", 10, 0, 0},         {"_builtin_fcosa", 11, 0, 0},
    {"_builtin_gbr_read_byte", 109, 1, 1}, {"_builtin_gbr_read_word", 110, 1, 2},
    {"_builtin_gbr_read_long", 111, 1, 3}, {"_builtin_gbr_write_byte", 112, 1, 1},
    {"_builtin_gbr_write_word", 113, 1, 2}, {"_builtin_gbr_write_long", 114, 1, 3},
    {"_builtin_gbr_and_byte", 115, 2, 1},  {"_builtin_gbr_or_byte", 116, 2, 1},
    {"_builtin_gbr_xor_byte", 117, 2, 1},  {"_builtin_gbr_tst_byte", 118, 2, 1},
    {"_builtin_trapa", 121, 1, 1},         {"_builtin_trapa_svc", 122, 1, 1},
    {"_builtin_prefetch", 123, 0, 0},      {"_builtin_trace", 124, 0, 0},
    {"_builtin_macl", 127, 0, 0},          {"_builtin_macll", 128, 0, 0},
    {"_builtin_set_fpscr", 129, 0, 0},     {"_builtin_get_fpscr", 130, 0, 0},
    {"_builtin_fipr", 131, 0, 0},          {"_builtin_ftrv", 132, 0, 0},
    {"_builtin_ftrvadd", 133, 0, 0},       {"_builtin_ftrvsub", 134, 0, 0},
    {"_builtin_add4", 135, 0, 0},          {"_builtin_sub4", 136, 0, 0},
    {"_builtin_mtrx4mul", 137, 0, 0},      {"_builtin_mtrx4muladd", 138, 0, 0},
    {"_builtin_mtrx4mulsub", 139, 0, 0},   {"_builtin_ld_ext", 140, 0, 0},
    {"_builtin_st_ext", 141, 0, 0},        {"_builtin_dmulu_h", 142, 0, 0},
    {"_builtin_dmulu_l", 143, 0, 0},       {"_builtin_dmuls_h", 144, 0, 0},
    {"_builtin_dmuls_l", 145, 0, 0},       {"_builtin_ldtlb", 149, 0, 0},
    {"_builtin_icbi", 151, 0, 0},          {"_builtin_ocbi", 152, 0, 0},
    {"_builtin_ocbp", 153, 0, 0},          {"_builtin_ocbwb", 154, 0, 0},
    {"_builtin_prefi", 155, 0, 0},         {"_builtin_synco", 157, 0, 0},
    {"_builtin_clipsb", 245, 0, 0},        {"_builtin_clipsw", 246, 0, 0},
    {"_builtin_clipub", 247, 0, 0},        {"_builtin_clipuw", 248, 0, 0},
    {"_builtin_set_tbr", 249, 0, 0},       {"_builtin_get_tbr", 250, 0, 0},
    {"_builtin_sr_jsr", 251, 0, 0},        {"_builtin_bset", 252, 2, 8},
    {"_builtin_bclr", 253, 2, 8},          {"_builtin_bcopy", 254, 4, 8},
    {"_builtin_bnotcopy", 255, 4, 8},
};
// The row of the DSP option's table that the generation tests.
const Row kDspRows[] = {{"_builtin_set_cs", 214, 1, 6}};

const Row* find_row(const std::string& name) {
  for (const Row& r : kRows)
    if (name == r.name) return &r;
  if (fe_cominf && (fe_cominf->dsp_option & 2))
    for (const Row& r : kDspRows)
      if (name == r.name) return &r;
  return nullptr;
}

// The one bit that names the selected processor variant.
uint32_t variant_bit() {
  const FeCominf* c = fe_cominf;
  if (!c) return 0;
  const int fpu = c->fpu;
  const bool fpu_unit = (c->fpu_type & 4) != 0;
  const bool dsp = (c->dsp_option & 1) != 0;
  auto by_fpu = [fpu](uint32_t two, uint32_t one, uint32_t other) { return fpu == 2 ? two : fpu == 1 ? one : other; };
  switch (c->cpu_type) {
    case 4:
      return (c->advance_mode & 1) ? by_fpu(0x100000, 0x80000, 0x40000) : by_fpu(0x80, 0x40, 0x20);
    case 1:
      if ((c->advance_mode & 2) && fpu_unit) return by_fpu(0x1000000, 0x800000, 0x400000);
      if (c->advance_mode & 2) return 0x200000;
      if (fpu_unit) return 0x8;
      if (dsp) return 0x4000;
      return 0x2;
    case 2:
      if ((c->advance_mode & 1) && dsp) return 0x20000;
      if (c->advance_mode & 1) return 0x10000;
      if (fpu_unit) return 0x10;
      if (dsp) return 0x8000;
      return 0x4;
    case 0:
      return 0x1;
    default:
      return 0;
  }
}

uint32_t unavailable_mask(int n) {
  if (n == 4 || n == 6) return 0xABC05F;
  if (n == 5) return 0x133C087;
  if (n == 7) return 0x133C08F;
  if ((n >= 8 && n <= 11) || (n >= 131 && n <= 134) || (n >= 137 && n <= 141)) return 0x1F3C09F;
  if (n == 123) return 0x400B;
  if (n == 124 || n == 127 || n == 128 || (n >= 142 && n <= 145)) return 0x1;
  if (n == 129 || n == 130) return 0x23C007;
  if (n == 135 || n == 136) return 0x133C09F;
  if (n == 149 || n == 251) return 0x1E0400B;
  if (n == 151 || n == 155 || n == 156 || n == 157) return 0x1E0C0FF;
  if (n >= 152 && n <= 154) return 0x1E0C01F;
  if ((n >= 245 && n <= 250) || (n >= 252 && n <= 255)) return 0x1FC0FF;
  return 0;
}

bool is_integer(uint16_t t) { return (t & 0xF0) == 0x00; }

// _builtin_trapa_svc: 2 to 6 arguments, the first two int, the others
// integers other than long long, pointers, arrays or functions.
bool trapa_svc_refused(const FeIlaNode* call, const std::vector<FeIlaNode*>& first_last) {
  if (first_last.size() < 2 || first_last.size() > 6) {
    cil_msg(2800, call, nullptr);
    return true;
  }
  bool refused = false;
  for (size_t i = 0; i < first_last.size(); ++i) {
    const FeIlaNode* a = first_last[i];
    const uint16_t t = a->ndtype & 0xFF;
    bool ok;
    if (i < 2) ok = t == 0x04;
    else ok = (is_integer(t) && (t & 0xFE) != 0x08) || (t & 0xFE) == 0x80 || (t & 0xF0) == 0xA0 || (t & 0xFE) == 0x82;
    if (!ok) {
      cil_msg(2801, a, nullptr);
      refused = true;
    }
  }
  return refused;
}

// _builtin_sr_jsr: only in an interrupt function that allows it, and not
// when the global registers are all taken.
bool sr_jsr_refused(const FeIlaNode* call) {
  bool refused = false;
  if (!(cil_gen.fn && (cil_gen.fn->intr_flags & 0x40))) {
    cil_msg(2856, call, "sr_jsr");
    refused = true;
  }
  if (fe_cominf && (fe_cominf->global_register & 0x7F00) == 0x7F00) {
    cil_msg(2855, call, nullptr);
    refused = true;
  }
  return refused;
}

// 1 when the folded value breaks the descriptor's range (2802) or step (2803).
int check_immediate(const Row& row, const FeIlaNode* at, int64_t v) {
  int64_t max = -1, step = 1;
  switch (row.kind) {
    case 1: max = 255; break;
    case 2: max = 510; step = 2; break;
    case 3: max = 1020; step = 4; break;
    case 6: max = 5; break;
    case 7: step = 32; break;
    case 8: max = 7; break;
    default: return 0;
  }
  if (v < 0 || (max >= 0 && v > max)) {
    cil_msg(2802, at, nullptr);
    return 1;
  }
  if (v % step != 0) {
    cil_msg(2803, at, nullptr);
    return 1;
  }
  return 0;
}

// The constant that replaces an immediate operand.
FeIlaNode* fold_immediate(FeIlaNode* arg, const Row& row) {
  FeIlaNode* g = cil_simplify(arg);
  const uint16_t t = g->ndtype;
  const uint16_t base = t & 0xFF;
  FeIlaNode* c;
  if (g->ndname != 0x71) {
    cil_msg(2801, g, nullptr);
    c = cil_newConstant(is_integer(base) ? t : 0x04, 0, 0);
  } else if (is_integer(base)) {
    const int64_t v = cil_nodeValue(g);
    c = cil_newConstant(t, (uint32_t)(uint64_t)v, (uint32_t)((uint64_t)v >> 32));
    check_immediate(row, g, cil_cutInt(v, t));
  } else if ((base & 0xF0) == 0x20 || (base & 0xF0) == 0x30 || (base & 0xF0) == 0x40) {
    c = cil_copyTree(1, g);
    cil_msg(2801, g, nullptr);
  } else {
    c = cil_newConstant(t, 0, 0);
  }
  c->ndfile = g->ndfile;
  c->ndline = g->ndline;
  c->ndlist = g->ndlist;
  cil_replaceTree(g, c);
  Ila_FreeTree(g);
  return c;
}

}  // namespace

bool cil_builtinCall(FeIlaNode* call, const std::string& name, std::vector<FeIlaNode*>* list) {
  const Row* row = find_row(name);
  if (!row) return false;
  const uint32_t bit = variant_bit();
  if (bit & unavailable_mask(row->number)) {
    cil_msg(row->number >= 4 && row->number <= 7 ? 2020 : 2804, call, nullptr);
    return false;
  }
  std::vector<FeIlaNode*> first_last(list->rbegin(), list->rend());
  if (row->number == 122 && trapa_svc_refused(call, first_last)) return false;
  if (row->number == 251 && sr_jsr_refused(call)) return false;
  if (!row->position) return true;
  cil_simplifySetup(fe_cominf);
  const size_t count = list->size();
  if (row->position > count) return true;
  // The list holds the arguments last first.
  std::vector<size_t> fold{count - row->position};
  if (row->number == 254 || row->number == 255) fold.push_back(count - 2);
  for (size_t i : fold) {
    FeIlaNode* a = (*list)[i];
    if (a->ndline == 0) {
      a->ndfile = call->ndfile;
      a->ndline = call->ndline;
      a->ndlist = call->ndlist;
    }
    cil_msgstate.fold_status = 0;
    FeIlaNode* c = fold_immediate(a, *row);
    const uint8_t st = cil_msgstate.fold_status;
    if (st & CIL_FOLD_OVERFLOW) cil_msg(1201, c, nullptr);
    if (st & CIL_FOLD_DIVZERO) cil_msg(1200, c, nullptr);
    if (st & CIL_FOLD_INVALID) cil_msg(1501, c, nullptr);
    (*list)[i] = c;
  }
  return true;
}
