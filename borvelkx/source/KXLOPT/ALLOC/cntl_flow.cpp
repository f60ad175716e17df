/*
 * The records the control-flow walk makes as it goes: program points numbered
 * within the layer, calls, and references.  A reference goes to the end of
 * its program point's list and into its variable's layer list by program-point
 * number, after any earlier reference at the same point, so the lists read in
 * the order of the code; the variable's block range keeps its first and last
 * reference in each block.
 */
#include "KXLOPT/ALLOC/cntl_flow.h"

#include <initializer_list>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/ra_call_dummies.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

// RA_NodeTypeOf hands this value out for any LIL_RETURN node without looking at its operands, so
// it must be set before the program point of a return is made. Until then a return carries no
// type.
uint32_t RA_ReturnNodeType = RA_NODE_TYPE_NONE;

namespace {

int32_t ppoint_of(const RA_Reference* r) { return r->ppoint_no; }

/* A variable's references stand in the order of their points; over loop
 * layers each layer numbers its own points, and a layer's references come
 * after those of the layers walked before it, so that the references of
 * each block stay together. */
int64_t order_of(const RA_Reference* r)
{
    // The layer number fills the high half of the key and the point number the low half, so point
    // 5 of layer 2 (2 * 2^32 + 5) sorts after point 900 of layer 1. With a single layer the point
    // number alone decides.
    const int64_t layer = opt_lopt_single_layer ? 0 : RA_BBlockTable[r->block_no].layer_no;
    return (layer << 32) + r->ppoint_no;
}

bool typed(const ILNode* n) { return n && IL_KindTable[IL_Kind(n)].typed; }
uint32_t type_kind(const ILNode* n) { return IL_GetNodeType(n).TypeCode & TYPECODE_KIND_MASK; }
uint32_t byte_size(const ILNode* n) { return (IL_GetNodeType(n).Attribute & ATTRIB_BYTE_SIZE_MASK) >> ATTRIB_BYTE_SIZE_SHIFT; }
bool is_signed(const ILNode* n) { return (IL_GetNodeType(n).Attribute & ATTRIB_IS_SIGNED) != 0; }

// Encodes size and signedness as one bit: unsigned integers give their byte size (1, 2, 4, 8),
// signed ones 16 times that, so a signed 4-byte integer gives 64 and an unsigned one 4. The
// largest value, 128, fits the 12-bit type field of a program point. Non-integers give
// RA_NODE_TYPE_NONE.
uint32_t integer_type(const ILNode* x)
{
    if (!typed(x) || type_kind(x) != ATTR_KIND_INTEGER)
        return RA_NODE_TYPE_NONE;
    const uint32_t size = byte_size(x);
    if (size != 1 && size != 2 && size != 4 && size != 8)
        LOGICAL_ERROR(1, "the length of an integer node is strange");
    return is_signed(x) ? size * 16 : size;
}

} // namespace

// Mostly the node's own integer type. An INT_COPY is judged together with the assignment around
// it, because its destination and source may be of other types than the copy node, and an untyped
// one on either side means no type.
uint32_t RA_NodeTypeOf(const ILNode* n)
{
    if (!n)
        return RA_NODE_TYPE_NONE;
    if (IL_Kind(n) == IL_LIL_RETURN)
        return RA_ReturnNodeType;
    if (!typed(n))
        return RA_NODE_TYPE_NONE;
    const ILNode* x = n;
    if (IL_Kind(n) == IL_INT_COPY) {
        const ILNode* assign = IL_Parent(n);
        const ILNode* d = assign && IL_Kind(assign) == IL_LIL_ASSIGN ? IL_Op(assign, 1) : nullptr;
        const ILNode* r = IL_Op(n, 1);
        if (!typed(d) || !typed(r))
            return RA_NODE_TYPE_NONE;
        const bool d_float = type_kind(d) == ATTR_KIND_FLOAT, r_float = type_kind(r) == ATTR_KIND_FLOAT;
        // Without an FPU a float value travels in a general register, so a copy with a float on
        // either side is typed 4, the same value as an unsigned 4-byte integer, whatever the other
        // side's sign.
        if (!MD_CpuHasFpu() && (d_float || r_float)) {
            for (const ILNode* f : {d, r})
                if (type_kind(f) == ATTR_KIND_FLOAT && (IL_GetNodeType(f).Attribute & 7u) != 0)
                    LOGICAL_ERROR(1, "a floating type other than float came");
            return 4;
        }
        // Destination and source agree in size and sign, so the destination's type describes the
        // transfer. If they differ, x stays the copy node and its own type is used.
        if (!d_float && !r_float && byte_size(d) == byte_size(r) && is_signed(d) == is_signed(r))
            x = d;
    }
    return integer_type(x);
}

// Appends the next point to the layer's table and makes it the current one. It reads
// RA_CurrentBBlockNo and RA_CurrentLayerNo, so the walk must have set both before. A call kind
// also creates the call record, and that record and the point refer to each other by number.
void RA_NewPPoint(ILNode* stmt, uint32_t kind, const ILNode* type_node)
{
    const int32_t increment = RA_CurrentLayerNo == 0 ? 2048 : RA_PPointIncrement;
    RA_Table<RA_PPoint>& t = RA_PPointTable;
    const int32_t p = t.last + 1;
    // Growing may give the table a new array, so the reference pp is taken only after it. The
    // index p stays valid across growth, which is why other records keep point numbers and not
    // addresses.
    if (p >= t.capacity)
        t.array = (RA_PPoint*)RA_GrowTable(t.array, t.last, &t.capacity, increment, (int32_t)sizeof(RA_PPoint),
                                           RA_MemPPoint);
    t.last = p;
    RA_CurrentPPointNo = p;
    RA_PPoint& pp = t.array[p];
    pp = {};
    pp.block_no = RA_CurrentBBlockNo;
    // The kind takes bits 0-11 and the node type bits 12-23: a signed 4-byte integer, type 64,
    // adds 0x40000 to the kind.
    pp.kind_and_type = (kind & 0xFFFu) | ((RA_NodeTypeOf(type_node) & 0xFFFu) << 12);
    if (kind == RA_PP_MILLICODE)
        LOGICAL_ERROR(1, "a millicode call appeared");
    if (kind == RA_PP_CALL) {
        pp.call_no = RA_NewCall(RA_CurrentLayerNo, p, stmt, -1, -1);
        // RA_LoopHasCall later answers from this block flag alone, without going through the call
        // table.
        RA_BBlockTable[RA_CurrentBBlockNo].flags |= RA_BB_FUNC_CALL_EXIT;
    } else {
        pp.call_no = -1;
    }
    pp.stmt = stmt ? IL_GetStmtHead(stmt) : nullptr;
}

// Returns the new record's index, which the caller stores in the point. A null call is accepted
// and leaves the loop null, as does a call whose block has no extension record.
int32_t RA_NewCall(int32_t layer_no, int32_t ppoint_no, ILNode* call, int32_t first_extra, int32_t second_extra)
{
    RA_Table<RA_Call>& t = RA_CallTable;
    const int32_t c = t.last + 1;
    if (c >= t.capacity)
        t.array = (RA_Call*)RA_GrowTable(t.array, t.last, &t.capacity, RA_CallIncrement, (int32_t)sizeof(RA_Call),
                                         RA_MemCall);
    t.last = c;
    RA_Call& rc = t.array[c];
    rc = {};
    rc.layer_no = layer_no;
    rc.ppoint_no = ppoint_no;
    const BBlock* b = call ? IL_GetBBlockOfNode(call) : nullptr;
    rc.loop = b && b->Ext ? b->Ext->BelongingLoop : nullptr;
    rc.call = call;
    rc.words[0] = first_extra;
    rc.words[1] = second_extra;
    // Dummy references are collected in pass 0 only; in later passes the field keeps the zero from
    // the clearing above.
    if (opt_lopt_dummy_ref_at_call && RA_AllocPass == 0)
        rc.dummy_refs = RA_CallDummyArguments(call);
    return c;
}

// The reference must not be linked at a point yet. Appending at the tail keeps references of one
// point in the order they were added, which RA_InsertVarRef also keeps for equal points.
void RA_AppendPPointRef(RA_PPoint* ppoints, int32_t ppoint_no, RA_Reference* ref)
{
    if (ref->prev_at_point || ref->next_at_point)
        LOGICAL_ERROR(1, "the reference table was not initialised");
    RA_PPoint& p = ppoints[ppoint_no];
    if (!p.first_ref) {
        p.first_ref = p.last_ref = ref;
        return;
    }
    p.last_ref->next_at_point = ref;
    ref->prev_at_point = p.last_ref;
    p.last_ref = ref;
}

// Turns a register already bound to the leaf into a preference, recorded both in the list passed
// in and in the layer of the reference's block. The caller must store the returned list. Leaves
// that are registers themselves, and leaves with no register (code 0 or less), leave both
// unchanged.
RA_PreferredReg* RA_PreferBoundRegister(RA_PreferredReg* list, const RA_Reference* ref)
{
    const ILNode* leaf = ref->node;
    if (!leaf || IL_Kind(leaf) == IL_REG || IL_Kind(leaf) == IL_OPT_REG)
        return list;
    const int32_t code = lilGetNodeRegister(leaf);
    if (code <= 0)
        return list;
    int32_t identifier = 0;
    const int32_t reg_no = regTableRegNoOfCode(code, &identifier);
    /* a single floating-point register is bound as a half of its pair */
    const int32_t part = lilGetNodeRegisterPart(leaf);
    // For codes 60 to 67 the part chooses the half: part 0 asks for the even one, part 1 for the
    // odd one. Any other part keeps the identifier the register table gave.
    if (code >= 60 && code <= 67 && (part == 0 || part == 1))
        identifier = part == 0 ? RA_ID_EVEN : RA_ID_ODD;
    list = RA_AddPreferredReg(list, reg_no, (uint16_t)identifier, 1, ref->ppoint_no);
    RA_LayerInfo& layer = RA_LayerTable[RA_BBlockTable[ref->block_no].layer_no];
    RA_AddLayerPreferredReg(layer, reg_no, (uint16_t)identifier, 1, ref->ppoint_no);
    return list;
}

// Links the reference into the variable's current layer record and widens the variable's range in
// the block. layer_no matters only when there is no current record; if one exists it is used
// whatever its layer, so RA_AddReference changes layers before calling this.
void RA_InsertVarRef(int32_t layer_no, RA_PPoint* ppoints, int32_t var_no, RA_Reference* r)
{
    RA_Variable& v = RA_VariableTable[var_no];
    RA_VarLayer* lv = v.current_layer() ? v.current_layer() : RA_NewLayerVariable(layer_no, var_no);
    // Variables with bit 64 set in the kind field, which starts at bit 5, record no register
    // preference.
    if (!(((v.type_and_kind >> 5) & 0xFFFu) & 64u))
        lv->preferred = RA_PreferBoundRegister(lv->preferred, r);
    /* packed-member accesses through identifiers ask for R1-R3; identifiers
     * are not registered yet, so no reference asks */
    const int32_t p = ppoint_of(r);
    const int64_t key = order_of(r);
    // The common case, a walk in code order, ends at the tail without a search. Only a key smaller
    // than the first goes to the head, and one equal to the last goes behind it, so ties keep
    // their order of arrival.
    if (!lv->first_ref) {
        lv->first_ref = lv->last_ref = r;
    } else if (key < order_of(lv->first_ref)) {
        r->next_of_var = lv->first_ref;
        lv->first_ref->prev_of_var = r;
        lv->first_ref = r;
    } else if (key >= order_of(lv->last_ref)) {
        r->prev_of_var = lv->last_ref;
        lv->last_ref->next_of_var = r;
        lv->last_ref = r;
    } else {
        RA_Reference* next = lv->first_ref;
        // The scan needs no end test, since key is below the last reference's key. It also passes
        // the first reference, whose key is not greater, so next->prev_of_var is never null below.
        // With points 3, 7, 7, 9 a new 7 lands just before the 9.
        while (order_of(next) <= key)
            next = next->next_of_var;
        r->next_of_var = next;
        r->prev_of_var = next->prev_of_var;
        next->prev_of_var->next_of_var = r;
        next->prev_of_var = r;
    }
    RA_RangeList* range = RA_RangeOf(&v, ppoints[p].block_no, true);
    // The strict test here and the inclusive one for the tail treat ties differently: of two
    // references at one point, the earlier stays head and the later becomes tail.
    if (!range->head_in_block || p < ppoint_of(range->head_in_block))
        range->head_in_block = r;
    if (!range->tail_in_block || ppoint_of(range->tail_in_block) <= p)
        range->tail_in_block = r;
    v.dsp_mask = RA_MaskAnd(v.dsp_mask, r->dsp_mask);
}

// Builds the record, then links it at its point and into its variable. The zeroed memory supplies
// the null links that RA_AppendPPointRef checks for. The leaf must already stand in its tree,
// because its DSP mask is worked out from its parents.
void RA_AddReference(int32_t block_no, int32_t ppoint_no, int32_t var_no, uint32_t ref_kind, ILNode* leaf)
{
    auto* r = (RA_Reference*)AllocSectionMemZero(RA_MemReference, sizeof(RA_Reference));
    r->block_no = block_no;
    r->ppoint_no = ppoint_no;
    r->kind_and_attr = ref_kind & 0xFFFu;
    r->node = leaf;
    r->var_no = var_no;
    // Zero is a valid variable number, so having no partner needs -1.
    r->partner_var = -1;
    r->dsp_mask = RA_RefDSPMask(leaf);
    RA_AppendPPointRef(RA_PPointTable.array, ppoint_no, r);
    /* the walk goes layer by layer: the first reference in a layer makes
     * the variable's record there */
    if (const RA_VarLayer* lv = RA_VariableTable[var_no].current_layer(); lv && lv->layer_no != RA_CurrentLayerNo)
        RA_NewLayerVariable(RA_CurrentLayerNo, var_no);
    RA_InsertVarRef(RA_CurrentLayerNo, RA_PPointTable.array, var_no, r);
}

namespace {

/* Register sets of the DSP unit's operand fields: R0-R9 are bits 0-9, X0,
 * X1, Y0, Y1, A0, A1, M0, M1 bits 16-23. */
constexpr uint32_t DSP_X0 = 1u << 16, DSP_X1 = 1u << 17, DSP_Y0 = 1u << 18, DSP_Y1 = 1u << 19, DSP_A0 = 1u << 20,
                   DSP_A1 = 1u << 21, DSP_M0 = 1u << 22, DSP_M1 = 1u << 23;
constexpr uint32_t DSP_XS = DSP_X0 | DSP_X1, DSP_YS = DSP_Y0 | DSP_Y1, DSP_AS = DSP_A0 | DSP_A1;
// Leaves out A1, so an accumulator limited to this set can only be in A0.
constexpr uint32_t DSP_LDS_SET = DSP_XS | DSP_YS | DSP_A0;

int32_t dsp_attr(const ILNode* n)
{
    if (!n)
        return 0;
    if (IL_Kind(n) == IL_REG) {
        const int32_t code = lilGetNodeRegister(n);
        // Codes 88 and 89 lie inside the range 84-91 and must be tested first; the other six count
        // as 4-byte fixed.
        return code == 88 || code == 89 ? ATTR_SIGNED_ACCUM_8 : code >= 84 && code <= 91 ? ATTR_SIGNED_FIXED_4 : 0;
    }
    return typed(n) ? lilGetNodeAttr(n) : 0;
}
bool fixed_class(const ILNode* n)
{
    const int32_t a = dsp_attr(n);
    return a == ATTR_SIGNED_FIXED_2 || a == ATTR_SIGNED_FIXED_4;
}
bool accum_class(const ILNode* n)
{
    const int32_t a = dsp_attr(n);
    return a == ATTR_SIGNED_ACCUM_4 || a == ATTR_SIGNED_ACCUM_8;
}
bool dsp_class(const ILNode* n) { return fixed_class(n) || accum_class(n); }

/* The memory space of a 16-bit fixed-point identifier or of a DSP access. */
bool in_x_memory(const ILNode* n) { return n && Lil_HasFlag23(n); }
bool in_y_memory(const ILNode* n) { return n && Lil_HasFlag24(n); }
bool xy_fixed16_id(const ILNode* e)
{
    return e && IL_Kind(e) == IL_LIL_OPT_ID && dsp_attr(e) == ATTR_SIGNED_FIXED_2 && (in_x_memory(e) || in_y_memory(e));
}
// Cuts a position's register set down to the X or Y registers for a 2-byte fixed operand in that
// memory space; operands of any other type keep the set. A second operand in Y memory that may use
// Y0, Y1, M0 or M1 keeps Y0 and Y1.
uint32_t narrow(const ILNode* e, uint32_t set)
{
    if (!e || dsp_attr(e) != ATTR_SIGNED_FIXED_2)
        return set;
    if (in_x_memory(e))
        return set & DSP_XS;
    if (in_y_memory(e))
        return set & DSP_YS;
    return set;
}

ILNode* combine_of(const ILNode* assign)
{
    ILNode* c = assign ? IL_ParentThroughLinks(assign) : nullptr;
    return c && IL_Kind(c) == IL_COMBINE ? c : nullptr;
}
bool is_stack_pointer_leaf(const ILNode* n)
{
    int32_t code = 0;
    return n && lilRegOfLeaf(n, &code, nullptr) && code == KXREG_R15;
}
bool is_dsp_op(const ILNode* n, int32_t code)
{
    return n && IL_Kind(n) == IL_LIL_DSP && Lil_GetField(n, LF_LilDspCode) == code;
}

/* The mask a leaf gets from the assignment that holds it as its source or
 * destination. */
uint32_t assign_mask(const ILNode* e, const ILNode* assign, bool is_destination)
{
    const ILNode* d = IL_Op(assign, 1);
    const ILNode* s = IL_Op(assign, 2);
    if (!is_destination) {
        // For a stored value, a stack access through R15 inside a COMBINE is tested before the
        // memory space, and it allows the wider LDS set where an X or Y store takes only A0 or A1.
        if (d && IL_Kind(d) == IL_STORE && dsp_class(d)) {
            if (combine_of(assign) && is_stack_pointer_leaf(IL_Op(d, 1)))
                return narrow(e, DSP_LDS_SET);
            if (in_x_memory(d) || in_y_memory(d))
                return DSP_AS;
        }
        return RA_DSP_ANY;
    }
    if (!s)
        return RA_DSP_ANY;
    switch (IL_Kind(s)) {
    case IL_LOAD:
        if (!dsp_class(s))
            return RA_DSP_ANY;
        if (combine_of(assign) && is_stack_pointer_leaf(IL_Op(s, 1)))
            return xy_fixed16_id(e) ? DSP_A0 : DSP_LDS_SET;
        return in_x_memory(s) ? DSP_XS : in_y_memory(s) ? DSP_YS : RA_DSP_ANY;
    case IL_SPECIAL_COPY:
        if (xy_fixed16_id(e))
            return DSP_A0;
        if (fixed_class(e))
            return DSP_LDS_SET;
        if (accum_class(e))
            return DSP_A0;
        return RA_DSP_ANY;
    case IL_LIL_DSP:
        if (is_dsp_op(s, 10))
            return DSP_AS | DSP_M0 | DSP_M1;
        if (is_dsp_op(s, 6) && xy_fixed16_id(e))
            return DSP_AS;
        return accum_class(e) ? DSP_AS : RA_DSP_ANY;
    default:
        return RA_DSP_ANY;
    }
}

// Applies only when the pair is the destination of an assignment from a DSP operation; a pair in
// any other place sets no limit.
uint32_t pair_mask(const ILNode* e, const ILNode* pair)
{
    const ILNode* assign = IL_ParentThroughLinks(pair);
    if (!assign || IL_Kind(assign) != IL_LIL_ASSIGN || IL_Op(assign, 1) != pair)
        return RA_DSP_ANY;
    const ILNode* s = IL_Op(assign, 2);
    if (!s || IL_Kind(s) != IL_LIL_DSP)
        return RA_DSP_ANY;
    const int32_t op = Lil_GetField(s, LF_LilDspCode);
    // When the operation is combined with another member whose DSP code is 10, the result has
    // fewer registers to choose from, so the other members of the COMBINE are searched for one.
    if (const ILNode* c = combine_of(assign); c && (op == 2 || op == 16))
        for (const ILNode* m = IL_ListFirst(c); m; m = IL_NextElement(m))
            if (m != assign && IL_Kind(m) == IL_LIL_ASSIGN && is_dsp_op(IL_Op(m, 2), 10))
                return DSP_X0 | DSP_Y0 | DSP_AS;
    if (op == 6 && xy_fixed16_id(e))
        return DSP_AS;
    if (op == 15)
        return DSP_XS | DSP_YS | DSP_M0 | DSP_M1;
    return accum_class(e) ? DSP_AS : RA_DSP_ANY;
}

// The allowed registers depend on the operation and on whether e is its first operand, matched by
// node identity. For code 10 the first operand may use X0, X1, Y0 or A1 and the second X0, Y0, Y1
// or A1.
uint32_t dsp_operation_mask(const ILNode* e, const ILNode* p)
{
    const bool first = IL_Op(p, 1) == e;
    switch (Lil_GetField(p, LF_LilDspCode)) {
    case 1: case 6: case 7: case 8: case 9: case 11: case 13:
        return narrow(e, RA_DSP_ANY);
    case 4: case 18: case 19: case 20:
        return RA_DSP_ANY;
    case 10:
        return narrow(e, first ? DSP_XS | DSP_Y0 | DSP_A1 : DSP_X0 | DSP_YS | DSP_A1);
    case 14: case 15:
        if (IL_Op(p, 2) && IL_Kind(IL_Op(p, 2)) == IL_IMMEDIATE)
            return Lil_GetField(p, LF_LilDspCode) == 15 ? DSP_XS | DSP_YS | DSP_M0 | DSP_M1 : RA_DSP_ANY;
        [[fallthrough]];
    case 2: case 3: case 5: case 12: case 16: case 17:
        return narrow(e, first ? DSP_XS | DSP_AS : DSP_YS | DSP_M0 | DSP_M1);
    default:
        LOGICAL_ERROR(1, "the LIL_DSP node's kind is strange");
    }
}

} // namespace

// Derives the registers a leaf may use from its parent, looking through links, and then applies
// the accumulator limit. Without a DSP, or without a leaf, there is no limit.
uint32_t RA_RefDSPMask(const ILNode* e)
{
    if (!MD_CpuHasDsp() || !e) return RA_DSP_ANY;
    const ILNode* p = IL_ParentThroughLinks(e);
    uint32_t mask = RA_DSP_ANY;
    bool final = false;
    if (p) {
        switch (IL_Kind(p)) {
        case IL_ENTRY_INFO: {
            int32_t code = 0;
            // Code minus 1 is the register's bit in the mask, so only the very register that
            // brings the value in at entry is allowed.
            if (lilRegOfLeaf(e, &code, nullptr) && code >= KXREG_R4 && code <= KXREG_R4 + 3)
                mask = 1u << (code - 1);
            break;
        }
        case IL_PAIR:
            mask = pair_mask(e, p);
            // This set holds neither A0 nor A1, so the accumulator step below would leave nothing
            // of it; final lets it through as it is.
            final = mask == (DSP_XS | DSP_YS | DSP_M0 | DSP_M1);
            break;
        case IL_LIL_ASSIGN:
            mask = assign_mask(e, p, IL_Op(p, 1) == e);
            break;
        case IL_LOAD: case IL_STORE:
            // This limits the address operand, not the data: 0x30 is R4 and R5 for X memory, 0xC0
            // is R6 and R7 for Y memory, and 0x3C is R2 to R5 for other DSP accesses.
            if (IL_Op(p, 1) == e && dsp_class(p))
                mask = in_x_memory(p) ? 0x30u : in_y_memory(p) ? 0xC0u : 0x3Cu;
            break;
        case IL_SPECIAL_COPY:
            if (IL_Kind(e) == IL_LIL_OPT_ID && (in_x_memory(e) || in_y_memory(e)))
                mask = narrow(e, RA_DSP_ANY);
            else if ((IL_Kind(e) == IL_LIL_OPT_ID || IL_Kind(e) == IL_LIL_OPT_TEMP || IL_Kind(e) == IL_OPT_REG) &&
                     dsp_class(e))
                mask = fixed_class(e) ? DSP_LDS_SET : DSP_A0;
            break;
        case IL_LIL_DSP:
            mask = dsp_operation_mask(e, p);
            break;
        default:
            break;
        }
    }
    if (!final && IL_Kind(e) != IL_IMMEDIATE && accum_class(e)) {
        // Accumulator values fit only A0 and A1, so the LDS set shrinks to A0 here. An empty
        // result means the position allows no accumulator at all.
        mask &= DSP_AS;
        if (!mask)
            LOGICAL_ERROR(1, "an accumulator node stands at an illegal position");
    }
    return mask;
}

// Relies on the flag RA_NewPPoint sets, so the loop's blocks must have been walked first. Blocks
// without a number are skipped, and a null loop has no call.
bool RA_LoopHasCall(const Loop* loop)
{
    for (const BBlockListNode* c = loop ? loop->BBlockList : nullptr; c; c = c->next) {
        const int32_t n = c->block ? RA_BBlockNoOf(c->block) : -1;
        if (n >= 0 && (RA_BBlockTable[n].flags & RA_BB_FUNC_CALL_EXIT))
            return true;
    }
    return false;
}

bool isSameLeaf(const ILNode* a, const ILNode* b)
{
    // Leaves of different kinds never match, not even a REG and an OPT_REG of one register.
    if (!a || !b || IL_Kind(a) != IL_Kind(b))
        return false;
    switch (IL_Kind(a)) {
    case IL_BASE_ADDRESS:
        return IL_WordPtr<DictSymbol>(a, LIL_WORD_ID_SYMBOL) == IL_WordPtr<DictSymbol>(b, LIL_WORD_ID_SYMBOL);
    case IL_LIL_OPT_ID: case IL_LIL_OPT_TEMP:
        // A leaf without a reference point or an Object matches nothing, itself included, so
        // unknown values are not taken for equal.
        return RP(a) && RP(b) && RP(a)->Object && RP(a)->Object == RP(b)->Object;
    case IL_REG: case IL_OPT_REG: {
        int32_t na = 0, ia = 0, nb = 0, ib = 0;
        return raFuncRegOfLeaf(a, &na, &ia) && raFuncRegOfLeaf(b, &nb, &ib) && na == nb && ia == ib;
    }
    case IL_IMMEDIATE:
        // Equal numbers are not enough: an immediate marked as a stack offset differs from a plain
        // constant of the same value.
        return Lil_ImmediateValue(a) == Lil_ImmediateValue(b) &&
               IL_Word(a, LIL_WORD_IMM_MARKS) == IL_Word(b, LIL_WORD_IMM_MARKS) &&
               Lil_GetField(a, LF_KindOfImmediate) == Lil_GetField(b, LF_KindOfImmediate);
    default:
        return false;
    }
}
