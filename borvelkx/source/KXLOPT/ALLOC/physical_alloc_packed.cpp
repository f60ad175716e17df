/*
 * Copies between members of structures packed to bytes, and stores of a
 * value into one, are expanded byte by byte when the references are
 * rewritten.  Before any register is handed out, the program points that
 * hold such an access are found: the packed variables stay in memory, a
 * copy takes R1 and R2 at its point (the expansion's source and destination
 * addresses), and the references of each access are linked to each other so
 * that the rewriting finds the other side.
 */
#include <initializer_list>

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/ALLOC/physical_alloc.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

int32_t RA_UsesR2;

namespace {

bool has_fpu(void) { return MD_CpuHasFpu() || opt_lopt_use_double_type_fpu_register != 0; }

/* The symbol itself, or for a member the outermost aggregate that holds it. */
bool is_packed_variable(const RA_Variable& v)
{
    if (raVarKind(v) != 4)
        return false;
    /* an identifier is keyed by its symbol */
    const DictSymbol* s = v.leaf ? RA_SymbolOfLeaf(v.leaf) : nullptr;
    if (!s && v.value != -1)
        s = reinterpret_cast<const DictSymbol*>(v.value);
    if (!s)
        return false;
    if (Sym_PackValue(s) == 1)
        return true;
    for (int depth = 0; s->Parent && depth < 64 && (Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER));
         ++depth)
        s = s->Parent;
    return Sym_PackValue(s) == 1;
}

bool unaligned_inline(void) { return KX_Cominf && KX_Cominf->unaligned == 1; }

RA_Reference* reference_at(const RA_Variable& v, int32_t p)
{
    for (RA_Reference* r = v.current_layer() ? v.current_layer()->first_ref : nullptr; r; r = r->next_of_var)
        if (r->ppoint_no == p)
            return r;
    return nullptr;
}

void packed_copy(int32_t layer_no, int32_t p, RA_Reference* load_ref, RA_Reference* store_ref)
{
    RA_Variable& l = RA_VariableTable[load_ref->var_no];
    RA_Variable& s = RA_VariableTable[store_ref->var_no];
    RA_Reference* access = reference_at(l, p);
    if (!access)
        return;
    /* the source is read again as a value later on: it needs it in a register */
    for (RA_Reference* r = access->next_of_var; r; r = r->next_of_var)
        if (raRefKind(r) == RA_REF_USE && !raRefHas(r, RA_ATTR_LOAD))
            return;
    access->partner_var = store_ref->var_no;
    raRefSet(access, RA_ATTR_PACKED_COPY);
    store_ref->partner_var = -1;
    raRefSet(store_ref, RA_ATTR_PACKED_COPY);
    l.VarAttr |= RA_VA_NO_REGISTER;
    s.VarAttr |= RA_VA_NO_REGISTER;
    RA_LayerInfo& layer = RA_LayerTable[layer_no];
    for (int32_t reg : {1, 2})
        RA_AddLayerPreferredReg(layer, reg, RA_KIND_GENERAL, 1, p);
    RA_UsesR1 = RA_UsesR2 = 1;
}

void packed_value_store(int32_t p, RA_Reference* store_ref, RA_Reference* value_ref)
{
    RA_Variable& s = RA_VariableTable[store_ref->var_no];
    RA_Variable& t = RA_VariableTable[value_ref->var_no];
    s.VarAttr |= RA_VA_NO_REGISTER;
    RA_Reference* at = reference_at(s, p);
    if (!at)
        return;
    at->partner_var = value_ref->var_no;
    raRefSet(at, RA_ATTR_PACKED_VALUE);
    if (has_fpu() && (raVarType(t) == 1 || raVarType(t) == 2))
        t.VarAttr |= RA_VA_NO_REGISTER;
    RA_Reference* tr = reference_at(t, p);
    if (!tr)
        LogicalError("KXLOPT/ALLOC/physical_alloc", __LINE__, 1,
                     "the reference point of the target constant is not found", nullptr);
    tr->partner_var = -1;
    raRefSet(tr, RA_ATTR_PACKED_VALUE);
}

} // namespace

bool isPackedCopyPair(int32_t load_var, int32_t store_var)
{
    const RA_Variable& l = RA_VariableTable[load_var];
    const RA_Variable& s = RA_VariableTable[store_var];
    const int32_t type = raVarType(l);
    return is_packed_variable(l) && is_packed_variable(s) && l.ByteSize == s.ByteSize && l.ByteSize > 1 &&
           type == raVarType(s) && type != 6 && type != 7 && type != 8;
}

void markPackedAccesses(void)
{
    const int32_t layer_no = opt_lopt_single_layer ? 1 : 0;
    if (layer_no > RA_LayerTable.last)
        return;
    const RA_LayerInfo& layer = RA_LayerTable[layer_no];
    for (int32_t p = 0; p <= layer.last_ppoint; ++p) {
        const RA_PPoint& point = layer.ppoints[p];
        if (!(raPointKind(point) & RA_PP_COPY))
            continue;
        RA_Reference *load = nullptr, *store = nullptr, *value = nullptr;
        int32_t loads = 0, stores = 0, values = 0;
        for (RA_Reference* r = point.first_ref; r; r = r->next_at_point) {
            const RA_Variable& v = RA_VariableTable[r->var_no];
            const uint32_t kind = raVarKind(v);
            if ((kind & 4u) && raRefHas(r, RA_ATTR_LOAD)) {
                loads++;
                load = load ? load : r;
            } else if ((kind & 4u) && (raRefHas(r, RA_ATTR_STORE) || raRefKind(r) == RA_REF_DEF)) {
                stores++;
                store = store ? store : r;
            } else if ((kind & 2u) && (raRefHas(r, RA_ATTR_LOAD) || raRefKind(r) == RA_REF_USE) &&
                       unaligned_inline()) {
                values++;
                value = value ? value : r;
            }
        }
        if (loads == 1 && stores == 1 && isPackedCopyPair(load->var_no, store->var_no))
            packed_copy(layer_no, p, load, store);
        else if (stores == 1 && values == 1 && is_packed_variable(RA_VariableTable[store->var_no]) &&
                 RA_VariableTable[store->var_no].ByteSize > 1)
            packed_value_store(p, store, value);
    }
}

void reservePackedRuntimeRegisters(void)
{
    if (!KX_Cominf || KX_Cominf->unaligned != 2)
        return;
    const int32_t layer_no = opt_lopt_single_layer ? 1 : 0;
    if (layer_no > RA_LayerTable.last)
        return;
    RA_LayerInfo& layer = RA_LayerTable[layer_no];
    for (int32_t p = 0; p <= layer.last_ppoint; ++p) {
        bool packed = false;
        for (RA_Reference* r = layer.ppoints[p].first_ref; r && !packed; r = r->next_at_point)
            packed = is_packed_variable(RA_VariableTable[r->var_no]) && RA_VariableTable[r->var_no].ByteSize > 1;
        if (!packed)
            continue;
        for (int32_t reg : {1, 2})
            RA_AddLayerPreferredReg(layer, reg, RA_KIND_GENERAL, 1, p);
        RA_UsesR1 = RA_UsesR2 = 1;
    }
}
