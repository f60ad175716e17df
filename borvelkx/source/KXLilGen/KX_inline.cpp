/*
 * The builtin functions: a call of a function whose name begins with
 * "_builtin_" and that the front end marked for expansion becomes the LIL of
 * the instruction behind it instead of a call.  KX_builtins.def names every
 * builtin with its result type; the dispatcher here checks the call's value
 * type against the row and hands the call to the expander of its row, a
 * function of the family that expands it (KX_builtin_<family>.cpp).  The
 * families read and write the system registers through their dedicated
 * temporaries, reach memory relative to GBR through ordinary loads and stores
 * or MEM_DIRECT operations, and carry the call's reference operand over to
 * the node that touches memory or a system register (an expansion that
 * touches memory several times gives each access a copy of its own).  The
 * multiply-and-accumulate steps are unrolled for small constant counts and
 * looped otherwise; strcpy of a short literal may be copied in line; the
 * vector and matrix builtins work on FR0-FR7 and XMTRX; the traps and sr_jsr
 * are machine calls that carry their trap number or SR mark.  A builtin whose
 * family is not built yet ends the compilation with an internal error that
 * names it; a name that is not in the table stays an ordinary call.
 */
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/mil_fields.h"
#include "KXLilGen/KX_builtin_family.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace {

using namespace kxbuiltin;

struct BuiltinEntry {
    int32_t id;
    const char* name;
    int32_t type;
};

const BuiltinEntry kBuiltins[] = {
#define KX_BUILTIN(id, name, type) {BUILTIN_##id, name, type},
#include "KXLilGen/KX_builtins.def"
#undef KX_BUILTIN
    {BUILTIN_COUNT, "", ATTR_VOID},
};

/* --- The expansion of each builtin ------------------------------------------------- */

/* One call being expanded: the CALL, the context of its value, the type its
 * value is wanted in (0 when it is not) and its row. */
struct BuiltinCall {
    ILNode* call;
    EvalContext context;
    int32_t result_attr;
    const BuiltinEntry* row;
};
typedef Result (*Expander)(const BuiltinCall& c);

Result value_result(ILNode* value)
{
    Result r = {};
    if (value)
        r.part[0] = value;
    return r;
}

/* get_vbr and get_gbr give a pointer of the row's type and no other. */
void check_pointer_result(const BuiltinCall& c)
{
    if (c.result_attr && c.result_attr != c.row->type) {
        LOGICAL_ERROR(1, "リターンが異なる。");
    }
}

Result x_set_imask(const BuiltinCall& c) { set_imask(c.call); return {}; }
Result x_get_imask(const BuiltinCall& c) { return value_result(get_imask(c.call)); }
Result x_get_cr(const BuiltinCall& c) { return value_result(copy_of(c.call, REG_SR)); }
Result x_set_vbr(const BuiltinCall& c) { set_vbr(c.call); return {}; }
Result x_get_vbr(const BuiltinCall& c) { check_pointer_result(c); return value_result(get_vbr(c.call)); }
Result x_get_gbr(const BuiltinCall& c) { check_pointer_result(c); return value_result(copy_of(c.call, REG_GBR)); }
Result x_gbr_read(const BuiltinCall& c) { return gbr_read(c.call, c.row->type, c.context); }
Result x_gbr_write_byte(const BuiltinCall& c) { gbr_write(c.call, ATTR_UNSIGNED_INT_1); return {}; }
Result x_gbr_write_word(const BuiltinCall& c) { gbr_write(c.call, ATTR_UNSIGNED_INT_2); return {}; }
Result x_gbr_write_long(const BuiltinCall& c) { gbr_write(c.call, ATTR_UNSIGNED_INT_4); return {}; }
Result x_gbr_logic(const BuiltinCall& c) { return value_result(gbr_logic(c.call, c.result_attr, c.row->id)); }
Result x_set_fpscr(const BuiltinCall& c) { set_fpscr(c.call); return {}; }
Result x_get_fpscr(const BuiltinCall& c) { return value_result(copy_of(c.call, REG_FPSCR)); }
Result x_sleep(const BuiltinCall& c)
{
    check_args(c.call, 0, false, nullptr);
    emit_machine_code(MACHINE_SLEEP, nullptr);
    return {};
}
Result x_tas(const BuiltinCall& c) { return tas(c.call, c.result_attr, c.context); }
Result x_trap(const BuiltinCall& c) { return value_result(trap_call(c.call, c.result_attr, c.row->id)); }
Result x_prefetch(const BuiltinCall& c) { prefetch(c.call, c.row->id); return {}; }
Result x_mac(const BuiltinCall& c) { return value_result(mac(c.call, c.result_attr, c.row->id)); }
Result x_string(const BuiltinCall& c) { return str_builtin(c.call, c.context, c.row->id); }
Result x_float_unary(const BuiltinCall& c) { return float_unary(c.call, c.row->id); }
Result x_fipr(const BuiltinCall& c) { return value_result(fipr(c.call, c.result_attr)); }
Result x_ftrv(const BuiltinCall& c) { ftrv(c.call, c.row->id); return {}; }
Result x_mtrx4mul(const BuiltinCall& c) { mtrx4mul(c.call, c.row->id); return {}; }
Result x_ext_matrix(const BuiltinCall& c) { ext_matrix(c.call, c.row->id); return {}; }
Result x_vec4_add_sub(const BuiltinCall& c) { vec4_add_sub(c.call, c.row->id); return {}; }
Result x_fsca(const BuiltinCall& c)
{
    newest_unit_or_stop();
    fsca(c.call);
    return {};
}
Result x_fsrra(const BuiltinCall& c)
{
    newest_unit_or_stop();
    return fsrra(c.call, c.row->id);
}
Result x_ldtlb(const BuiltinCall& c)
{
    trap_call(c.call, 0, c.row->id);
    emit_machine_code(MACHINE_NOP, nullptr);
    return {};
}
Result x_nop(const BuiltinCall& c)
{
    check_args(c.call, 0, false, nullptr);
    emit_machine_code(MACHINE_NOP, nullptr);
    return {};
}
Result x_swap(const BuiltinCall& c) { return swap(c.call, c.context, c.row->id); }
Result x_dmul_half(const BuiltinCall& c) { return dmul_half(c.call, c.context, c.row->id); }
Result x_fsin_fcos(const BuiltinCall& c)
{
    newest_unit_or_stop();
    return fsin_fcos(c.call, c.context, c.row->id);
}
Result x_sys_code(const BuiltinCall& c) { sys_code_builtin(c.call, c.row->id); return {}; }
Result x_dsp(const BuiltinCall& c) { return dspLowerBuiltin(c.call, c.result_attr, c.context, c.row->id, c.row->name); }
Result x_sleep_i(const BuiltinCall& c) { sleep_i(c.call); return {}; }
Result x_movt_get_tbr(const BuiltinCall& c) { return value_result(movt_get_tbr(c.call, c.result_attr, c.row->id)); }
Result x_xtrct(const BuiltinCall& c) { return value_result(xtrct(c.call, c.result_attr)); }
Result x_t_bit_arith(const BuiltinCall& c) { return value_result(t_bit_arith(c.call, c.result_attr, c.row->id)); }
Result x_set_clear_t(const BuiltinCall& c) { set_clear_t(c.call, c.row->id); return {}; }
Result x_div_step(const BuiltinCall& c) { return value_result(div_step(c.call, c.result_attr, c.row->id)); }
Result x_clip(const BuiltinCall& c) { return value_result(clip(c.call, c.result_attr, c.row->id)); }
Result x_set_tbr(const BuiltinCall& c) { set_tbr(c.call); return {}; }
Result x_sr_jsr(const BuiltinCall& c) { sr_jsr(c.call); return {}; }
Result x_bit(const BuiltinCall& c) { bit_builtin(c.call, c.row->id); return {}; }

/* The expander of every builtin, in the order of the numbers; set_cr has
 * none: its call stays an ordinary call. */
struct ExpanderRow {
    int32_t id;
    Expander expand;
};
constexpr ExpanderRow kExpanders[] = {
    {BUILTIN_SET_IMASK, x_set_imask},
    {BUILTIN_GET_IMASK, x_get_imask},
    {BUILTIN_SET_CR, nullptr},
    {BUILTIN_GET_CR, x_get_cr},
    {BUILTIN_SET_VBR, x_set_vbr},
    {BUILTIN_GET_VBR, x_get_vbr},
    {BUILTIN_SET_GBR, x_sys_code},
    {BUILTIN_GET_GBR, x_get_gbr},
    {BUILTIN_GBR_READ_BYTE, x_gbr_read},
    {BUILTIN_GBR_READ_WORD, x_gbr_read},
    {BUILTIN_GBR_READ_LONG, x_gbr_read},
    {BUILTIN_GBR_WRITE_BYTE, x_gbr_write_byte},
    {BUILTIN_GBR_WRITE_WORD, x_gbr_write_word},
    {BUILTIN_GBR_WRITE_LONG, x_gbr_write_long},
    {BUILTIN_GBR_AND_BYTE, x_gbr_logic},
    {BUILTIN_GBR_OR_BYTE, x_gbr_logic},
    {BUILTIN_GBR_XOR_BYTE, x_gbr_logic},
    {BUILTIN_GBR_TST_BYTE, x_gbr_logic},
    {BUILTIN_SET_FPSCR, x_set_fpscr},
    {BUILTIN_GET_FPSCR, x_get_fpscr},
    {BUILTIN_SLEEP, x_sleep},
    {BUILTIN_TAS, x_tas},
    {BUILTIN_TRAPA, x_trap},
    {BUILTIN_TRAPA_SVC, x_trap},
    {BUILTIN_PREFETCH, x_prefetch},
    {BUILTIN_MACW, x_mac},
    {BUILTIN_MACWL, x_mac},
    {BUILTIN_MACL, x_mac},
    {BUILTIN_MACLL, x_mac},
    {BUILTIN_STRCPY, x_string},
    {BUILTIN_STRCMP, x_string},
    {BUILTIN_FABS, x_float_unary},
    {BUILTIN_FABSF, x_float_unary},
    {BUILTIN_SQRT, x_float_unary},
    {BUILTIN_SQRTF, x_float_unary},
    {BUILTIN_FIPR, x_fipr},
    {BUILTIN_FTRV, x_ftrv},
    {BUILTIN_FTRVADD, x_ftrv},
    {BUILTIN_FTRVSUB, x_ftrv},
    {BUILTIN_MTRX4MUL, x_mtrx4mul},
    {BUILTIN_MTRX4MULADD, x_mtrx4mul},
    {BUILTIN_MTRX4MULSUB, x_mtrx4mul},
    {BUILTIN_LD_EXT, x_ext_matrix},
    {BUILTIN_ST_EXT, x_ext_matrix},
    {BUILTIN_ADD4, x_vec4_add_sub},
    {BUILTIN_SUB4, x_vec4_add_sub},
    {BUILTIN_FSCA, x_fsca},
    {BUILTIN_FSRRA, x_fsrra},
    {BUILTIN_LDTLB, x_ldtlb},
    {BUILTIN_NOP, x_nop},
    {BUILTIN_TRACE, x_swap},
    {BUILTIN_SWAPB, x_swap},
    {BUILTIN_SWAPW, x_swap},
    {BUILTIN_END_CNVL, x_swap},
    {BUILTIN_DMULU_H, x_dmul_half},
    {BUILTIN_DMULU_L, x_dmul_half},
    {BUILTIN_DMULS_H, x_dmul_half},
    {BUILTIN_DMULS_L, x_dmul_half},
    {BUILTIN_FSINA, x_fsin_fcos},
    {BUILTIN_FCOSA, x_fsin_fcos},
    {BUILTIN_DUMMY_INST, x_sys_code},
    {BUILTIN_PABS_LF, x_dsp},
    {BUILTIN_PABS_LA, x_dsp},
    {BUILTIN_PDMSB_LF, x_dsp},
    {BUILTIN_PDMSB_LA, x_dsp},
    {BUILTIN_PSHA_LF, x_dsp},
    {BUILTIN_PSHA_LA, x_dsp},
    {BUILTIN_LONG_AS_LFIXED, x_dsp},
    {BUILTIN_LFIXED_AS_LONG, x_dsp},
    {BUILTIN_RNDTOF, x_dsp},
    {BUILTIN_RNDTOA, x_dsp},
    {BUILTIN_SET_CIRC_X, x_dsp},
    {BUILTIN_SET_CIRC_Y, x_dsp},
    {BUILTIN_CLR_CIRC, x_dsp},
    {BUILTIN_SET_CS, x_dsp},
    {BUILTIN_ICBI, x_sys_code},
    {BUILTIN_OCBI, x_sys_code},
    {BUILTIN_OCBP, x_sys_code},
    {BUILTIN_OCBWB, x_sys_code},
    {BUILTIN_PREFI, x_prefetch},
    {BUILTIN_SLEEP_I, x_sleep_i},
    {BUILTIN_SYNCO, x_sys_code},
    {BUILTIN_MOVT, x_movt_get_tbr},
    {BUILTIN_XTRCT, x_xtrct},
    {BUILTIN_ADDC, x_t_bit_arith},
    {BUILTIN_OVF_ADDC, x_t_bit_arith},
    {BUILTIN_ADDV, x_t_bit_arith},
    {BUILTIN_OVF_ADDV, x_t_bit_arith},
    {BUILTIN_SUBC, x_t_bit_arith},
    {BUILTIN_UNF_SUBC, x_t_bit_arith},
    {BUILTIN_SUBV, x_t_bit_arith},
    {BUILTIN_UNF_SUBV, x_t_bit_arith},
    {BUILTIN_NEGC, x_t_bit_arith},
    {BUILTIN_ROTL, x_t_bit_arith},
    {BUILTIN_ROTR, x_t_bit_arith},
    {BUILTIN_ROTCL, x_t_bit_arith},
    {BUILTIN_ROTCR, x_t_bit_arith},
    {BUILTIN_SHLL, x_t_bit_arith},
    {BUILTIN_SHLR, x_t_bit_arith},
    {BUILTIN_SHAR, x_t_bit_arith},
    {BUILTIN_CLRT, x_set_clear_t},
    {BUILTIN_SETT, x_set_clear_t},
    {BUILTIN_DIV1, x_div_step},
    {BUILTIN_DIV0S, x_div_step},
    {BUILTIN_DIV0U, x_div_step},
    {BUILTIN_CLIPSB, x_clip},
    {BUILTIN_CLIPSW, x_clip},
    {BUILTIN_CLIPUB, x_clip},
    {BUILTIN_CLIPUW, x_clip},
    {BUILTIN_SET_TBR, x_set_tbr},
    {BUILTIN_GET_TBR, x_movt_get_tbr},
    {BUILTIN_SR_JSR, x_sr_jsr},
    {BUILTIN_BSET, x_bit},
    {BUILTIN_BCLR, x_bit},
    {BUILTIN_BCOPY, x_bit},
    {BUILTIN_BNOTCOPY, x_bit},
};
static_assert(sizeof kExpanders / sizeof kExpanders[0] == BUILTIN_COUNT, "one expander row per builtin");

constexpr bool expanders_in_order()
{
    for (int32_t i = 0; i < BUILTIN_COUNT; i++)
        if (kExpanders[i].id != i)
            return false;
    return true;
}
static_assert(expanders_in_order(), "the expander rows follow the builtin numbers");

const BuiltinEntry* find_row(const DictIdent* ident)
{
    for (const BuiltinEntry* e = kBuiltins; e->id != BUILTIN_COUNT; e++)
        if ((size_t)ident->length == std::strlen(e->name) && std::memcmp(ident->text, e->name, ident->length) == 0)
            return e;
    return nullptr;
}

} // namespace

int32_t lilBuiltinConstant(ILNode* arg, int32_t limit, int32_t step) { return checked_constant(arg, limit, step); }

int32_t lilGenTBitBuiltin(ILNode* node, bool test_only)
{
    if (!node || IL_Kind(node) != IL_CALL)
        return 0;
    const uint32_t flags = (uint32_t)IL_Word32(node, PE_WORD_CALL_FLAGS);
    if (!(opt_lilgen_kx_inline_all || (flags & CALL_IS_INLINE)) || (flags & CALL_IS_BUILTIN_ASM))
        return 0;
    ILNode* callee = IL_Op(node, 2);
    if (!callee || (IL_Kind(callee) != IL_ID && IL_Kind(callee) != IL_OPT_ID))
        return 0;
    const DictSymbol* symbol = lilGetSymbolOfIdNode(callee);
    const DictIdent* ident = symbol ? symbol->Ident : nullptr;
    if (!ident || ident->length < 9 || std::memcmp(ident->text, "_builtin_", 9) != 0)
        return 0;
    const BuiltinEntry* row = find_row(ident);
    if (!row || (row->id != BUILTIN_OVF_ADDC && row->id != BUILTIN_OVF_ADDV && row->id != BUILTIN_UNF_SUBC && row->id != BUILTIN_UNF_SUBV && row->id != BUILTIN_DIV0S))
        return 0;
    if (!test_only) {
        if (row->id == BUILTIN_DIV0S)
            div_step(node, 0, row->id);
        else
            t_bit_arith(node, 0, row->id);
    }
    return 1;
}

Result lilGenBuiltin(ILNode* call, EvalContext context, int32_t* handled)
{
    *handled = 0;
    Result r = {};
    const int32_t result_attr = (context & CONTEXT_VALUE_NOT_NEEDED) ? 0 : lilGetExprAttrCode(call);
    ILNode* callee = IL_Op(call, 2);
    if (!callee || (IL_Kind(callee) != IL_ID && IL_Kind(callee) != IL_OPT_ID))
        return r;
    const DictSymbol* symbol = lilGetSymbolOfIdNode(callee);
    const DictIdent* ident = symbol ? symbol->Ident : nullptr;
    if (!ident || ident->length < 9 || std::memcmp(ident->text, "_builtin_", 9) != 0)
        return r;
    const BuiltinEntry* row = find_row(ident);
    if (!row || row->id == BUILTIN_SET_CR)
        return r;
    if (result_attr && lilGetTypeCategory(result_attr) != lilGetTypeCategory(row->type))
        LOGICAL_ERROR(1, "リターンが異なる。");
    const Expander expand = kExpanders[row->id].expand;
    if (!expand)
        not_available(row->name);
    r = expand(BuiltinCall{call, context, result_attr, row});
    *handled = 1;
    return r;
}
