/*
 * Reference rewriting after physical allocation.  Once a layer's variables
 * have their registers, every occurrence of a variable in the LIL becomes a
 * register leaf of its register, or, for a variable left in memory, a fresh
 * temporary of its own that the block-local allocator gives a register; the
 * spill code that the data flow's marks ask for goes around it: a reload
 * before a use, a store after a definition, a load or store at a block's
 * boundary for the dummy references there, a zero or sign extension where the
 * register must hold a narrowed value, and a copy wherever an occurrence is
 * bound to a fixed register of its own (an argument register, R0 of a result,
 * MACL of a multiply).
 *
 * Every spill statement of a program point is anchored at that point's
 * statement, or at the last spill statement put there, so the statements of
 * several variables at one point keep the order their references have.
 */
#include <cstring>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/KXC_map.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/physical_alloc.h"
#include "KXLOPT/ALLOC/ra_dataflow.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_spill.h"
#include "KXLOPT/ALLOC/ra_spill_packed.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

#define RA_REWRITE_SOURCE "KXLOPT/ALLOC/make_node"

int32_t RA_ExtendInserted, RA_ZeroExtendInserted;

namespace {

[[noreturn]] void rewrite_error(int line, const char* text) { LogicalError(RA_REWRITE_SOURCE, line, 1, text, nullptr); }

bool caller_saved(int32_t reg_no, int32_t identifier)
{
    const int32_t row = regTableIndex(reg_no, identifier);
    return row >= 0 && RegTable && (RegTable[row].usage & 0x10);
}

bool is_pair64(const RA_Variable& v)
{
    return !opt_lopt_mode64bit && opt_lopt_use_64bit_inst && raVarType(v) == 0 && v.ByteSize == 8;
}

RA_PPoint& point_of(const RA_Reference* r) { return raPointsOfBlock(r->block_no)[r->ppoint_no]; }
uint32_t point_node_type(const RA_PPoint& p) { return (p.kind_and_type >> 12) & 0xFFFu; }

/* The register (number, identifier) a leaf is bound to, if any. */
bool bound_register(const ILNode* leaf, int32_t* reg_no, int32_t* identifier)
{
    int32_t code = 0, part = 0;
    if (!lilRegOfLeaf(leaf, &code, &part) || code <= 0)
        return false;
    int32_t id = RA_ID_WHOLE;
    const int32_t n = regTableRegNoOfCode(code, &id);
    if (n < 0)
        return false;
    /* a single floating-point register is bound as a half of its pair */
    if (code >= 60 && code <= 67 && (part == 0 || part == 1))
        id = part == 0 ? RA_ID_EVEN : RA_ID_ODD;
    *reg_no = n;
    *identifier = id;
    return true;
}

/* MACH, MACL, PR and the other system registers: moved to and from memory
 * only through a general register. */
bool bound_to_system_register(const ILNode* leaf)
{
    int32_t code = 0, part = 0;
    if (!lilRegOfLeaf(leaf, &code, &part))
        return false;
    return (code >= RA_CODE_SR_T && code <= RA_CODE_FPUL) || code == RA_CODE_GBR || code == RA_CODE_TBR;
}

void register_tree(ILNode* tree)
{
    if (Analyze_RefPointsActive && tree)
        Register_RefPoints_Of_Tree(tree);
}

/* The statement of an anchor: the anchor itself when it is a statement node,
 * else the statement its head holds. */
ILNode* anchor_statement(ILNode* anchor)
{
    ILNode* head = anchor ? IL_GetStmtHead(anchor) : nullptr;
    return head ? IL_Op(head, 1) : anchor;
}

/* Replaces a leaf by a new node in its parent; the old leaf is freed. */
void replace_leaf(ILNode* leaf, ILNode* by)
{
    IL_MoveOperandsAndReplace(leaf, by);
}

/* A new temporary of an ATTR code, never one of the LIL generator's pooled ones. */
ILNode* new_temp(int32_t attr)
{
    ILNode* t = IL_NewNode(IL_LIL_TEMP);
    lilSetNodeAttr(t, attr);
    lilSetNodeRegister(t, 0);
    return t;
}

int32_t temp_attr_of(const RA_Variable& v)
{
    int32_t type = raVarType(v);
    if (type == 1 && !MD_CpuHasFpu()) type = 0;
    switch (type) {
    case 0: return ATTR_SIGNED_INT_4;
    case 1: return ATTR_FLOAT_4;
    case 2: return ATTR_FLOAT_8;
    case 6: return v.ByteSize == 2 ? ATTR_SIGNED_FIXED_2 : ATTR_SIGNED_FIXED_4;
    case 7: return ATTR_SIGNED_ACCUM_4;
    case 8: return ATTR_SIGNED_ACCUM_8;
    default: rewrite_error(__LINE__, "the type of a variable left in memory is wrong");
    }
}

/* Frees the spill target when no access was built with it. */
void drop_target(void)
{
    if (RA_SpillTarget && !IL_Parent(RA_SpillTarget))
        IL_FreeNode(RA_SpillTarget);
    RA_SpillTarget = nullptr;
}

uint32_t node_type_of_variable(const RA_Variable& v) { return v.leaf ? RA_NodeTypeOf(v.leaf) : RA_NODE_TYPE_NONE; }

/* The extension of a node type, as (zero, width) with width in bits for a
 * zero extension and in bytes for a sign extension; false for none. */
bool extension_of(uint32_t e, bool* zero, int32_t* width)
{
    switch (e) {
    case 1: *zero = true; *width = 8; return true;
    case 2: *zero = true; *width = 16; return true;
    case 16: *zero = false; *width = 1; return true;
    case 32: *zero = false; *width = 2; return true;
    default: return false;
    }
}

ILNode* make_extension(bool zero, int32_t width, uint32_t type_code)
{
    return zero ? makeZeroExtend(width, type_code) : makeSignExtend(width, type_code);
}

/* After the anchor statement (before it when `before`). */
void insert_at(ILNode* anchor, ILNode* stmt, BBlock* block, bool before)
{
    insertStmtKeepLine(anchor_statement(anchor), stmt, block, before ? 1 : 0);
    register_tree(stmt);
}

/* The two-operand sharing of a variable left in memory: the use of the first
 * operand and the definition of the destination take one temporary. */
void share_temporary(RA_PPoint& p, const RA_Reference* r, ILNode* leaf, ILNode* temp, bool typed)
{
    const uint32_t kind = raPointKind(p);
    /* the accumulator of a multiply-and-accumulate is read and written in one
     * register: its use and its definition share one temporary */
    if (typed && (kind & RA_PP_MAC)) {
        if (raRefKind(r) & 2u) {
            if (p.call_no != -1)
                IL_SetWord32(temp, IL_WORD_LIL_TEMP, p.call_no);
        } else {
            p.call_no = IL_Word32(temp, IL_WORD_LIL_TEMP);
        }
        return;
    }
    if (!(kind & (RA_PP_TWO_OPERAND | RA_PP_FMAC)))
        return;
    ILNode* parent = IL_ParentThroughLinks(leaf);
    if (!parent)
        return;
    const bool use = (raRefKind(r) & 2u) != 0;
    if (use) {
        const int32_t shape = IL_Shape(parent);
        const bool first = (kind & RA_PP_TWO_OPERAND) && shape >= IL_SHAPE_UNARY && shape <= IL_SHAPE_TERNARY &&
                           IL_Op(parent, 1) == leaf;
        const bool third = (kind & RA_PP_FMAC) && shape == IL_SHAPE_TERNARY && IL_Op(parent, 3) == leaf;
        if (first || third)
            p.call_no = IL_Word32(temp, IL_WORD_LIL_TEMP);
    } else if (IL_Kind(parent) == IL_LIL_ASSIGN && IL_Op(parent, 1) == leaf && p.call_no != -1) {
        IL_SetWord32(temp, IL_WORD_LIL_TEMP, p.call_no);
    }
}

/* --- A variable with a register ------------------------------------------------ */

/* An extension of v's own width in place: dest = extension(operand), before
 * the anchor for a use, after it for a definition.  The leaves are taken
 * over, or freed when v is no narrow integer. */
bool extend_always(ILNode* dest, ILNode* operand, ILNode* anchor, int32_t var_no, bool use)
{
    bool zero = false;
    int32_t width = 0;
    const uint32_t e = node_type_of_variable(RA_VariableTable[var_no]);
    if (!extension_of(e, &zero, &width)) {
        IL_FreeNode(dest);
        IL_FreeNode(operand);
        return false;
    }
    ILNode* ext = make_extension(zero, width, e);
    raSetOp(ext, 1, operand);
    insert_at(anchor, raAssign(dest, ext), IL_GetBBlockOfNode(anchor_statement(anchor)), use);
    RA_ExtendInserted = 1;
    return true;
}

/* A variable of memory whose references load or store it at the marks of
 * the data flow, not at every reference. */
bool has_load_store_marked_reference(const RA_Variable& v)
{
    if (raVarKind(v) & RA_CLASS_REG)
        return false;
    for (const RA_RangeList* span = v.ranges; span; span = span->next)
        for (const RA_Reference* r = span->head_in_block; r; r = r->next_of_var) {
            if (raRefHas(r, RA_ATTR_LOAD | RA_ATTR_STORE))
                return true;
            if (r == span->tail_in_block)
                break;
        }
    return false;
}

bool any_reference_extended(const RA_Variable& v, const RA_VarLayer* L)
{
    for (const RA_Reference* r = L ? L->first_ref : v.first_ref; r; r = r->next_of_var)
        if (raRefHas(r, RA_ATTR_EXTEND))
            return true;
    return false;
}

void rewrite_in_register(int32_t var_no, RA_VarLayer* L, bool typed)
{
    RA_Variable& v = RA_VariableTable[var_no];
    const int32_t r = L->reg_no;
    const int32_t t = L->reg_type;
    const int32_t type = raVarType(v);
    const bool special = type == 3 || type == 5;
    const bool caller = caller_saved(r, t) || is_pair64(v);
    for (RA_Reference* R = L->first_ref; R; R = R->next_of_var) {
        RA_ExtendInserted = RA_ZeroExtendInserted = 0;
        BBlock* block = RA_BBlockTable[R->block_no].block;
        RA_PPoint& P = point_of(R);
        const uint32_t kind = raRefKind(R);
        const uint32_t attr = raRefAttr(R);
        /* a reference whose leaf stands in no statement has nothing to rewrite */
        if (!block || (!(kind & 1u) && (!R->node || !IL_GetStmtHead(R->node))))
            continue;
        if (!(kind & 1u)) {
            ILNode* leaf = R->node;
            RA_CurrentMemLeaf = leaf;
            ILNode* anchor = P.spill_anchor ? P.spill_anchor : IL_GetStmtHead(leaf);
            int32_t h = -1, hid = RA_ID_WHOLE;
            const bool bound = bound_register(leaf, &h, &hid) && (h != r || hid != t);
            const bool use = (kind & 2u) != 0;
            bool extended = false;
            if (!use) {
                const bool store = (attr & RA_ATTR_STORE) || ((attr & RA_ATTR_SAVE) && caller);
                bool built = false;
                if (store) {
                    RA_SpillTarget = special ? new_temp(ATTR_SIGNED_INT_4) : makeRegLeaf(false, r, t);
                    /* copies are taken before the access: registering it may replace the target */
                    ILNode* target_def = special ? IL_CopyNode(RA_SpillTarget) : nullptr;
                    built = makeSpillAccess(anchor, var_no, block, kind, 3) != nullptr;
                    if (!built) {
                        drop_target();
                        if (target_def)
                            IL_FreeNode(target_def);
                    } else if (special) {
                        ILNode* copy = IL_NewNode(IL_SPECIAL_COPY);
                        raTypeOf(copy, RA_TypeInt32);
                        raSetOp(copy, 1, makeRegLeaf(false, r, t));
                        insert_at(anchor, raAssign(target_def, copy), block, false);
                    }
                }
                if (typed && (!store || (built && !special)) && (attr & 0x400)) {
                    extended = extend_always(makeRegLeaf(true, r, t),
                                             bound ? makeRegLeaf(false, h, hid) : makeRegLeaf(false, r, t), anchor,
                                             var_no, false);
                } else if ((!store || (built && !special)) && type == 0 && (attr & 0x400)) {
                    ILNode* source = bound ? makeRegLeaf(false, h, hid) : makeRegLeaf(false, r, t);
                    ILNode* unused = extendAfterLoad(makeRegLeaf(true, r, t), anchor, var_no, point_node_type(P), source);
                    if (RA_ExtendInserted) {
                        extended = true;
                    } else {
                        IL_FreeNode(unused);
                        IL_FreeNode(source);
                    }
                }
                if (bound && !extended)
                    insert_at(anchor, makeRegCopy(h, hid, r, t, nullptr, nullptr), block, false);
            } else {
                const bool reload = (attr & RA_ATTR_LOAD) || ((attr & RA_ATTR_RESTORE) && caller);
                if (reload) {
                    ILNode* temp = special ? new_temp(ATTR_SIGNED_INT_4) : nullptr;
                    ILNode* temp_use = special ? IL_CopyNode(temp) : nullptr;
                    RA_SpillTarget = special ? temp : makeRegLeaf(true, r, t);
                    ILNode* loaded = makeSpillAccess(anchor, var_no, block, kind, 2);
                    if (!loaded) {
                        drop_target();
                        if (temp_use)
                            IL_FreeNode(temp_use);
                    } else if (special) {
                        ILNode* copy = IL_NewNode(IL_SPECIAL_COPY);
                        raTypeOf(copy, RA_TypeInt32);
                        raSetOp(copy, 1, temp_use);
                        insert_at(anchor, raAssign(makeRegLeaf(true, r, t), copy), block, true);
                    } else if (type == 0 && (!typed || (attr & 0x400))) {
                        zeroExtendAfterLoad(loaded, anchor_statement(IL_GetStmtHead(loaded)), var_no);
                    }
                }
                /* the register is extended in place before the use that reads it wide */
                if (typed && (attr & 0x400))
                    extended = extend_always(bound ? makeRegLeaf(true, h, hid) : makeRegLeaf(true, r, t),
                                             makeRegLeaf(false, r, t), anchor, var_no, true);
                if (bound && !extended)
                    insert_at(anchor, makeRegCopy(r, t, h, hid, nullptr, nullptr), block, true);
            }
            ILNode* reg = bound ? makeRegLeaf(!use, h, hid) : makeRegLeaf(!use, r, t);
            replace_leaf(leaf, reg);
            R->node = reg;
            register_tree(IL_GetStmtHead(reg) ? IL_Op(IL_GetStmtHead(reg), 1) : nullptr);
            continue;
        }
        /* a dummy reference: code at the block's boundary */
        RA_CurrentMemLeaf = v.leaf;
        const bool load = (attr & RA_ATTR_LOAD) || ((attr & RA_ATTR_RESTORE) && caller);
        const bool store = (attr & RA_ATTR_STORE) || ((attr & RA_ATTR_SAVE) && caller);
        const RA_BBlock& B = RA_BBlockTable[R->block_no];
        if (load) {
            int32_t mode = 0;
            ILNode* anchor = nullptr;
            const bool first = R->ppoint_no == B.first_ppoint;
            if (!first)
                mode = blockExitAnchor(block, &anchor);
            RA_SpillTarget = makeRegLeaf(true, r, t);
            ILNode* loaded = makeSpillAccess(anchor, var_no, block, 2u, mode);
            if (!loaded) {
                drop_target();
                continue;
            }
            if (first)
                P.spill_anchor = IL_GetStmtHead(loaded);
            if (type == 0 && (!typed || (attr & 0x400)))
                zeroExtendAfterLoad(loaded, anchor_statement(IL_GetStmtHead(loaded)), var_no);
        } else if (store) {
            ILNode* anchor = P.spill_anchor;
            RA_SpillTarget = makeRegLeaf(false, r, t);
            ILNode* stored = makeSpillAccess(anchor, var_no, block, 4u, anchor ? 3 : 0);
            P.spill_anchor = nullptr;
            if (!stored) {
                drop_target();
            } else if (type == 0 && (attr & 0x400) && anchor) {
                ILNode* source = makeRegLeaf(false, r, t);
                ILNode* unused = extendAfterLoad(makeRegLeaf(true, r, t), anchor, var_no, point_node_type(P), source);
                if (!RA_ExtendInserted) {
                    IL_FreeNode(unused);
                    IL_FreeNode(source);
                }
            }
        }
    }
    RA_CurrentMemLeaf = nullptr;
}

/* --- A variable left in memory ---------------------------------------------------- */

/* One side of a copy between packed members or of a store of a value into
 * one: the side that names the other builds the byte expansion, and each
 * side's occurrence becomes R0, so that the statement itself moves nothing. */
void rewrite_packed_reference(int32_t var_no, RA_Reference* R, ILNode* anchor, BBlock* block, ILNode* leaf)
{
    const bool use = (raRefKind(R) & 2u) != 0;
    ILNode* temp = new_temp(ATTR_SIGNED_INT_4);
    lilSetRegOfLeaf(temp, RA_CODE_R0, regTableCheckId(2));
    RA_SpillTarget = temp;
    if (R->partner_var != -1) {
        const int32_t mode = use ? 2 : 3;
        raRefHas(R, RA_ATTR_PACKED_COPY) ? makePackedMemcopy(anchor, var_no, block, R, mode)
                                         : makePackedStoreConst(anchor, var_no, block, R, mode);
    }
    ILNode* replacement = IL_CopyNode(temp);
    replace_leaf(leaf, replacement);
    R->node = replacement;
    register_tree(IL_GetStmtHead(replacement) ? IL_Op(IL_GetStmtHead(replacement), 1) : nullptr);
}

/* --- Recomputation of address values ------------------------------------------------- */

/* The statement that holds a reference's leaf. */
ILNode* statement_of_ref(const RA_Reference* r)
{
    ILNode* head = r->node ? IL_GetStmtHead(r->node) : nullptr;
    return head ? IL_Op(head, 1) : nullptr;
}

/* The assignment a definition reference makes: its leaf is the destination. */
ILNode* assignment_of_def(const RA_Reference* r)
{
    ILNode* s = statement_of_ref(r);
    return s && IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 1) == r->node && IL_Op(s, 2) ? s : nullptr;
}

bool real_ref(const RA_Reference* r) { return !(raRefKind(r) & 1u); }
bool defines(const RA_Reference* r) { return (raRefKind(r) & 4u) != 0; }

/* Whether every reference of the layer can take a recomputed value: each
 * real use sits in a statement and is bound to no system register, and the
 * only real definition is the first reference when that one defines the
 * value (a second definition would give the value another expression). */
bool recomputable(const RA_VarLayer* L, bool first_defines)
{
    for (const RA_Reference* R = L->first_ref; R; R = R->next_of_var) {
        if (!real_ref(R))
            continue;
        if (defines(R)) {
            if (R != L->first_ref || !first_defines || (raRefKind(R) & 2u))
                return false;
            continue;
        }
        if (!R->node || !statement_of_ref(R) || !RA_BBlockTable[R->block_no].block ||
            bound_to_system_register(R->node))
            return false;
    }
    return true;
}

void uncount_spill(int32_t var_no, const RA_Reference* r, bool is_definition)
{
    if (opt_back_diagnosis || opt_lopt_gra_spill_info)
        noteRemovedSpillAccess(RA_SpillTypeIndex(var_no), r->block_no, is_definition);
}

/* Before the statement of the use: a register of its own = a copy of the
 * expression; the use then reads that register.  A use bound to a register
 * (an argument) has the value computed into that register. */
ILNode* recompute_at_use(RA_Reference* R, const ILNode* expression, int32_t attr)
{
    ILNode* leaf = R->node;
    ILNode* stmt = statement_of_ref(R);
    BBlock* block = RA_BBlockTable[R->block_no].block;
    int32_t h = -1, hid = RA_ID_WHOLE;
    const bool bound = bound_register(leaf, &h, &hid);
    ILNode* temp = bound ? makeRegLeaf(true, h, hid) : new_temp(attr);
    ILNode* replacement = bound ? makeRegLeaf(false, h, hid) : IL_CopyNode(temp);
    ILNode* recompute = raAssign(temp, IL_CopyTree(expression));
    insertStmtKeepLine(stmt, recompute, IL_GetBBlockOfNode(stmt) ? IL_GetBBlockOfNode(stmt) : block, 1);
    register_tree(recompute);
    replace_leaf(leaf, replacement);
    R->node = replacement;
    register_tree(statement_of_ref(R));
    raMarkBlockChanged(block);
    return recompute;
}

} // namespace

ILNode* dividedSiblingDef(int32_t var_no)
{
    const RA_Variable& v = RA_VariableTable[var_no];
    if (!(v.VarAttr & RA_VA_DIVIDED) || v.divided_key < 0)
        return nullptr;
    for (const RA_DividedVar* g = (const RA_DividedVar*)RA_DividedVarList; g; g = g->next) {
        if (g->key != v.divided_key)
            continue;
        for (const RA_DividedVar::Member* m = g->members; m; m = m->next) {
            if (m->var_no == var_no)
                continue;
            const RA_VarLayer* lv = RA_VariableTable[m->var_no].current_layer();
            const RA_Reference* r = lv ? lv->first_ref : nullptr;
            if (!r || !defines(r) || !real_ref(r))
                continue;
            const RA_PPoint& p = point_of(r);
            ILNode* s = p.stmt ? IL_Op(p.stmt, 1) : statement_of_ref(r);
            return s && IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2) ? s : nullptr;
        }
        return nullptr;
    }
    return nullptr;
}

/* A stepped pointer's expression reads another variable, q. The copies made
 * at the uses are no references of q, so no rewriting of q reaches them: they
 * can name q only where q sits in one register over its whole range, with no
 * spill code that could leave the register stale at a use. The copy of the
 * expression names that register, or there is none and the value is kept as
 * any other. */
ILNode* with_base_in_register(const ILNode* expression)
{
    if (!expression || IL_Kind(expression) != IL_INT_ADD)
        return nullptr;
    const ILNode* base = RA_Operand(expression, 1);
    const int32_t q = base ? RA_LookupVariableOfLeaf(base) : -1;
    if (q < 0)
        return nullptr;
    const RA_Variable& w = RA_VariableTable[q];
    const RA_VarLayer* wl = w.current_layer();
    if (!wl || wl->reg_no == -1 || (w.VarAttr & RA_VA_DIVIDED))
        return nullptr;
    for (const RA_Reference* r = wl->first_ref; r; r = r->next_of_var)
        if (raRefHas(r, RA_ATTR_LOAD | RA_ATTR_STORE | RA_ATTR_SAVE | RA_ATTR_RESTORE))
            return nullptr;
    ILNode* copy = IL_CopyTree(expression);
    replace_leaf(RA_Operand(copy, 1), makeRegLeaf(false, wl->reg_no, wl->reg_type));
    return copy;
}

int32_t rematerialize(int32_t var_no, uint32_t var_attr, RA_VarLayer* L)
{
    RA_Variable& v = RA_VariableTable[var_no];
    RA_Reference* F = L ? L->first_ref : nullptr;
    if (!F)
        return 0;
    const bool first_defines = defines(F) && real_ref(F);
    ILNode* expression = nullptr;
    ILNode* dropped = nullptr;
    ILNode* kept = nullptr;
    RA_Reference* quieted = nullptr;
    if (!first_defines) {
        ILNode* s = dividedSiblingDef(var_no);
        if (!s)
            return 0;
        expression = IL_Op(s, 2);
    } else if (var_attr & 0x400) {
        dropped = assignment_of_def(F);
        if (!dropped)
            return 0;
        expression = IL_Op(dropped, 2);
    } else {
        /* an address: the expression the variable kept when it was registered */
        ILNode* s = assignment_of_def(F);
        if (!s || !(raVarKind(v) & 32u) || !v.value || v.value == -1)
            return 0;
        expression = reinterpret_cast<ILNode*>(v.value);
        RA_Reference* before = F->prev_at_point;
        bool stays = false;
        if (before) {
            const RA_Variable& w = RA_VariableTable[before->var_no];
            const RA_VarLayer* wl = w.current_layer();
            const bool callee_clobbers = wl && wl->reg_no != -1 && caller_saved(wl->reg_no, wl->reg_type);
            stays = raRefHas(before, RA_ATTR_STORE) || (raRefHas(before, RA_ATTR_SAVE) && (callee_clobbers || is_pair64(w)));
        }
        if (L->reg_no == -1 && !stays) {
            dropped = s;
            /* a reload of the statement's operand there stays where the
             * values after it expect it */
            if (before && !(real_ref(before) && raRefHas(before, RA_ATTR_LOAD | RA_ATTR_RESTORE)))
                quieted = before;
        } else {
            kept = s;
        }
    }
    if (!recomputable(L, first_defines))
        return 0;
    ILNode* stepped = nullptr;
    if ((var_attr & 0x4000000) && !(expression = stepped = with_base_in_register(expression)))
        return 0;
    if ((var_attr & 0x400) && IL_Kind(expression) == IL_INT_ADD && raIsKind(IL_Op(expression, 2), IL_IMMEDIATE))
        Lil_SetField(IL_Op(expression, 2), LF_ImmediateIsOffsetFromSP, 1);
    for (RA_Reference* R = F; R; R = R->next_of_var) {
        if (!real_ref(R) || defines(R))
            continue;
        RA_CurrentMemLeaf = R->node;
        recompute_at_use(R, expression, ATTR_SIGNED_INT_4);
        uncount_spill(var_no, R, false);
    }
    RA_CurrentMemLeaf = nullptr;
    if (stepped)
        IL_FreeTree(stepped);
    if (dropped) {
        queueStmtDeletion(dropped);
        uncount_spill(var_no, F, true);
    } else if (kept) {
        /* the statement stays for the spill code anchored at it; its value
         * goes to a temporary that nothing reads */
        ILNode* dead = new_temp(ATTR_SIGNED_INT_4);
        replace_leaf(F->node, dead);
        F->node = dead;
        register_tree(kept);
    }
    if (quieted) {
        quieted->kind_and_attr |= 1u;
        raRefClear(quieted, RA_ATTR_STORE | RA_ATTR_SAVE);
    }
    if (opt_back_diagnosis || opt_lopt_gra_spill_info)
        endRemovedSpillAccesses(var_no);
    return 1;
}

bool rematerializeAddress(int32_t var_no, RA_VarLayer* L)
{
    RA_Variable& v = RA_VariableTable[var_no];
    RA_Reference* F = L ? L->first_ref : nullptr;
    if (!F)
        return false;
    const bool first_defines = defines(F) && real_ref(F);
    ILNode* source_stmt = first_defines ? assignment_of_def(F) : dividedSiblingDef(var_no);
    if (!source_stmt || !recomputable(L, first_defines))
        return false;
    const ILNode* expression = IL_Op(source_stmt, 2);
    const int32_t attr = opt_lopt_mode64bit ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4;
    for (RA_Reference* R = F; R; R = R->next_of_var) {
        if (!real_ref(R) || defines(R))
            continue;
        RA_CurrentMemLeaf = R->node;
        ILNode* recompute = recompute_at_use(R, expression, attr);
        noteRematerializedAddress(v, recompute, RA_BBlockTable[R->block_no].block);
    }
    RA_CurrentMemLeaf = nullptr;
    if (first_defines)
        queueStmtDeletion(source_stmt);
    return true;
}

namespace {

void rewrite_in_memory(int32_t var_no, RA_VarLayer* L, bool typed)
{
    RA_Variable& v = RA_VariableTable[var_no];
    const bool preferred = L && L->preferred;
    const int32_t type = raVarType(v);
    const bool marked = typed && has_load_store_marked_reference(v);
    if (RA_AllocPass == 1 && !(v.VarAttr & (0x400 | 0x800)) && !preferred && !marked)
        return;
    if ((v.VarAttr & 0x1000) && !preferred && raVarKind(v) == RA_CLASS_TEMP &&
        (!typed || (!any_reference_extended(v, L) && type != 6 && type != 7 && type != 8 && !marked)))
        return;
    /* an address that can be computed again is, at each use, instead of
     * being kept in memory */
    if ((v.VarAttr & 0x800) && rematerializeAddress(var_no, L))
        return;
    if ((v.VarAttr & (0x400 | 0x4000000)) && rematerialize(var_no, v.VarAttr, L))
        return;
    if (type == 3 || type == 4 || type == 5 || type > 8)
        rewrite_error(__LINE__, "the type of a variable left in memory is wrong");
    const int32_t attr_code = temp_attr_of(v);
    for (RA_Reference* R = L ? L->first_ref : v.first_ref; R; R = R->next_of_var) {
        if (raRefKind(R) & 1u)
            continue;
        RA_ExtendInserted = RA_ZeroExtendInserted = 0;
        BBlock* block = RA_BBlockTable[R->block_no].block;
        RA_PPoint& P = point_of(R);
        ILNode* leaf = R->node;
        if (!block || !leaf || !IL_GetStmtHead(leaf))
            continue;
        RA_CurrentMemLeaf = leaf;
        ILNode* anchor = P.spill_anchor ? P.spill_anchor : IL_GetStmtHead(leaf);
        if (typed && raRefHas(R, RA_ATTR_PACKED_COPY | RA_ATTR_PACKED_VALUE)) {
            rewrite_packed_reference(var_no, R, anchor, block, leaf);
            continue;
        }
        int32_t h = -1, hid = RA_ID_WHOLE;
        const bool bound = bound_register(leaf, &h, &hid);
        const bool use = (raRefKind(R) & 2u) != 0;
        /* an occurrence bound to a register of its own (an argument, a result)
         * is loaded into or stored from that register itself; a system
         * register (MACL of a multiply) has no memory access of its own and
         * goes through a temporary and a copy */
        const bool system = bound && bound_to_system_register(leaf);
        ILNode* temp = bound && !system ? makeRegLeaf(!use, h, hid) : new_temp(attr_code);
        if (!bound)
            share_temporary(P, R, leaf, temp, typed);
        /* copies are taken before the access: registering it may replace the target */
        ILNode* replacement = system ? makeRegLeaf(!use, h, hid) : IL_CopyNode(temp);
        ILNode* through = system ? IL_CopyNode(temp) : nullptr;
        const bool widen = !typed || raRefHas(R, RA_ATTR_EXTEND | RA_ATTR_EXTEND_MOVED);
        ILNode* loaded_copy = use && type == 0 && !system && widen ? IL_CopyNode(temp) : nullptr;
        RA_SpillTarget = temp;
        ILNode* built = makeSpillAccess(anchor, var_no, block, raRefKind(R), use ? 2 : 3);
        if (!built) {
            drop_target();
            if (loaded_copy)
                IL_FreeNode(loaded_copy);
            if (through)
                IL_FreeNode(through);
            if (!use) {
                IL_FreeNode(replacement);
                if (ILNode* head = IL_GetStmtHead(leaf))
                    queueStmtDeletion(IL_Op(head, 1));
                continue;
            }
        } else if (system) {
            ILNode* copy = IL_NewNode(IL_SPECIAL_COPY);
            raTypeOf(copy, RA_TypeInt32);
            if (use) {
                /* load; register = copy of the temporary; the use */
                raSetOp(copy, 1, through);
                insert_at(anchor, raAssign(makeRegLeaf(true, h, hid), copy), block, true);
            } else {
                /* the definition; temporary = copy of the register; store */
                raSetOp(copy, 1, makeRegLeaf(false, h, hid));
                insert_at(anchor, raAssign(through, copy), block, false);
            }
        } else if (loaded_copy) {
            /* the load is the statement right before the reference's */
            ILNode* head = IL_GetStmtHead(anchor_statement(anchor));
            ILNode* load_head = head ? IL_PrevElement(head) : nullptr;
            if (load_head)
                zeroExtendAfterLoad(loaded_copy, IL_Op(load_head, 1), var_no);
            IL_FreeNode(loaded_copy);
        }
        replace_leaf(leaf, replacement);
        R->node = replacement;
        register_tree(IL_GetStmtHead(replacement) ? IL_Op(IL_GetStmtHead(replacement), 1) : nullptr);
    }
    RA_CurrentMemLeaf = nullptr;
}

} // namespace

/* --- Builders of extensions and immediates ------------------------------------------ */

ILNode* makeZeroExtend(int32_t width, uint32_t type_code)
{
    if (type_code == 8 || type_code == 128)
        rewrite_error(__LINE__, "there is no 8-byte integer to extend");
    ILNode* n = IL_NewNode(IL_BITFIELD_GET);
    raTypeOf(n, RA_TypeInt32);
    Lil_SetField(n, LF_BitfieldGetBitPosition, 32 - width);
    Lil_SetField(n, LF_BitfieldGetBitLength, width);
    return n;
}

ILNode* makeSignExtend(int32_t width, uint32_t type_code)
{
    if (type_code == 8 || type_code == 128)
        rewrite_error(__LINE__, "there is no 8-byte integer to extend");
    ILNode* n = IL_NewNode(IL_SIGN_EXTEND);
    raTypeOf(n, RA_TypeInt32);
    Lil_SetField(n, LF_SourceByteSize, width);
    return n;
}

/* --- Integer constants into the spill target ----------------------------------------------- */

namespace {

struct ConstSteps {
    ILNode* stmts[8];
    int count = 0;
    bool frame_relative = false;
    /* the type every step carries */
    TypePair type = RA_TypeInt32;
    /* the register every step writes: a fresh copy of the spill target, the
     * last step the target itself */
    ILNode* target() { return IL_CopyNode(RA_SpillTarget); }
    void add(ILNode* source)
    {
        raTypeOf(source, type);
        stmts[count++] = raAssign(target(), source);
    }
    void move(int64_t k)
    {
        ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
        ILNode* imm = raImmediate(k);
        if (frame_relative)
            Lil_SetField(imm, LF_ImmediateIsOffsetFromSP, 1);
        raSetOp(load, 1, imm);
        add(load);
    }
    void zero_extend(int32_t width)
    {
        ILNode* ext = makeZeroExtend(width, 64);
        raSetOp(ext, 1, target());
        add(ext);
    }
    void binary(int32_t kind, int64_t k)
    {
        ILNode* op = IL_NewNode(kind);
        raSetOp(op, 1, target());
        raSetOp(op, 2, raImmediate(k));
        add(op);
    }
    void shift(int32_t n) { binary(IL_LEFT_SHIFT, n); }
    void plus(int64_t k) { binary(IL_INT_ADD, k); }
    void invert()
    {
        ILNode* op = IL_NewNode(IL_NOT);
        raSetOp(op, 1, target());
        add(op);
    }
    void literal(int32_t value, int32_t attr)
    {
        ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
        ILNode* c = lilMakeLilConst((uint32_t)value, value < 0 ? 0xFFFFFFFFu : 0u, attr);
        if (frame_relative)
            Lil_SetField(c, LF_ImmediateIsOffsetFromSP, 1);
        raSetOp(load, 1, c);
        add(load);
    }
    /* Places the steps by mode; the last one assigns the spill target. */
    ILNode* place(ILNode* anchor, BBlock* block, int32_t mode, uint32_t kind_bits)
    {
        ILNode* last = stmts[count - 1];
        ILNode* old = IL_Op(last, 1);
        IL_DetachNode(old);
        IL_FreeNode(old);
        raSetOp(last, 1, RA_SpillTarget);
        if (mode == 2 || mode == 3)
            mode = (kind_bits & 2u) ? 2 : 3;
        ILNode* previous = nullptr;
        for (int i = 0; i < count; ++i) {
            ILNode* st = stmts[i];
            if (previous)
                BBlock_InsertStmt(previous, st, IL_GetBBlockOfNode(previous), 0);
            else if (mode == 0 || mode == 1)
                insertStmtKeepLine(nullptr, st, block, mode == 0 ? 1 : 0);
            else
                insertStmtKeepLine(anchor_statement(anchor), st, block, mode == 2 ? 1 : 0);
            register_tree(st);
            previous = st;
        }
        return RA_SpillTarget;
    }
};

bool fits_move(int64_t v)
{
    if (opt_lopt_extend_loadconst_to_20bit)
        return v >= -524288 && v <= 524287;
    return v >= -128 && v <= 127;
}

} // namespace

ILNode* loadSmallIntConst(ILNode* anchor, int32_t value, BBlock* block, int32_t mode, uint32_t kind_bits,
                          int32_t frame_relative)
{
    ConstSteps c;
    c.frame_relative = frame_relative != 0;
    const int64_t tested = frame_relative ? (int64_t)value + (current_function ? current_function->AutoAreaSize : 0) : (int64_t)value;
    if (fits_move(tested)) {
        c.move(value);
    } else if (((value >= 0 && value <= 255) || (value >= 0 && value <= 65535 && (value & 0xFFFF) >= 0xFF80)) &&
               opt_lopt_exp_create_intconst_const_load == 0 && !opt_lopt_expand_const_load_after_gra &&
               !frame_relative) {
        c.move(value <= 255 ? (int8_t)value : (int16_t)value);
        c.zero_extend(value <= 255 ? 8 : 16);
    } else {
        c.literal(value, ATTR_SIGNED_INT_4);
    }
    return c.place(anchor, block, mode, kind_bits);
}

namespace {

/* The forms of rows up to a shift by 8 with adds; false when none fits.  In
 * the typed form a byte value above 127 is always moved and zero-extended, and
 * the 16-bit forms stop at the signed halfword range. */
bool shortSteps(ConstSteps& c, int32_t v, bool typed)
{
    const int32_t h = v / 256, r = v - 256 * h;
    const bool rich = opt_lopt_exp_create_intconst_const_load == 1 || opt_lopt_exp_create_intconst_const_load == 2;
    if (fits_move(v) && !(typed && v >= 128 && v <= 255)) {
        c.move(v);
    } else if (typed && (v < -32768 || v > 32767)) {
        return false;
    } else if (v >= 128 && v <= 255) {
        c.move(v - 256);
        c.zero_extend(8);
    } else if (v >= 260 && v <= 508 && v % 4 == 0) {
        c.move(v / 4);
        c.shift(2);
    } else if (!rich && r == 0 && v >= -32896 && v <= 32767) {
        c.move(h);
        c.shift(8);
    } else if (rich && v >= 32640 && v <= 32766) {
        c.move(127);
        c.shift(8);
        c.plus(127);
        c.plus(v % 256 - 127);
    } else if (rich && v == 32767) {
        c.move(-128);
        c.shift(8);
        c.invert();
    } else if (rich && r >= -128 && r <= 127 && v >= -32896 && v <= 32767) {
        c.move(h);
        c.shift(8);
        if (r != 0)
            c.plus(r);
    } else if (rich && v >= 1 && v <= 32639 && r >= 128) {
        c.move(h + 1);
        c.shift(8);
        c.plus(r - 256);
    } else if (rich && r <= -129 && v >= -32896 && v <= 32768) {
        c.move(h - 1);
        c.shift(8);
        c.plus(r + 256);
    } else {
        return false;
    }
    return true;
}

/* A multiple of 65536: its high half built by the 16-bit forms, then
 * shifted into place; false when it takes the literal. */
bool highHalfSteps(ConstSteps& c, int32_t v)
{
    const int32_t H = (int16_t)(uint16_t)((uint32_t)v >> 16);
    const int32_t hH = H / 256, rH = H - 256 * hH;
    const bool rich = opt_lopt_exp_create_intconst_const_load == 1 || opt_lopt_exp_create_intconst_const_load == 2;
    if (H >= 1 && H <= 255) {
        c.move((int8_t)H);
        if (H >= 128)
            c.zero_extend(8);
    } else if (rH == 0) {
        c.move(H >> 8);
        c.shift(8);
    } else if (H >= 260 && H <= 508 && H % 4 == 0) {
        c.move(H / 4);
        c.shift(2);
    } else if (!rich) {
        return false;
    } else if (H >= 32640 && H <= 32766) {
        c.move(127);
        c.shift(8);
        c.plus(127);
        c.plus(H % 256 - 127);
    } else if (H == 32767) {
        c.move(-128);
        c.shift(8);
        c.invert();
    } else if (rH >= -128 && rH <= 127) {
        c.move(hH);
        c.shift(8);
        c.plus(rH);
    } else if (H >= 1 && H <= 32639 && rH >= 128) {
        c.move(hH + 1);
        c.shift(8);
        c.plus(rH - 256);
    } else if (rH <= -129) {
        c.move(hH - 1);
        c.shift(8);
        c.plus(rH + 256);
    } else {
        return false;
    }
    c.shift(16);
    return true;
}

} // namespace

ILNode* expandIntConst(ILNode* anchor, int32_t v, BBlock* block, int32_t mode, uint32_t kind_bits)
{
    ConstSteps c;
    if (!shortSteps(c, v, false)) {
        if (v >= 65408 && v <= 65535) {
            c.move(v - 65536);
            c.zero_extend(16);
        } else {
            c.literal(v, ATTR_SIGNED_INT_4);
        }
    }
    return c.place(anchor, block, mode, kind_bits);
}

ILNode* expandIntConstTyped(ILNode* anchor, int32_t v, BBlock* block, int32_t mode, uint32_t kind_bits,
                            int32_t var_no)
{
    ConstSteps c;
    const ILNode* leaf = RA_VariableTable[var_no].leaf;
    int32_t literal_attr = ATTR_SIGNED_INT_4;
    if (leaf && IL_Kind(leaf) == IL_LIL_CONST) {
        c.type = IL_GetNodeType(leaf);
        literal_attr = (c.type.TypeCode & TYPECODE_IS_POINTER)     ? ATTR_POINTER
                       : (c.type.TypeCode & TYPECODE_IS_STRUCTURE) ? ATTR_STRUCTURE
                                                                   : lilGetNodeAttr(leaf);
    }
    if (!shortSteps(c, v, true)) {
        if (v >= 65408 && v <= 65535) {
            c.move(v - 65536);
            c.zero_extend(16);
        } else if (((uint32_t)v & 0xFFFFu) != 0 || !highHalfSteps(c, v)) {
            c.count = 0;
            c.literal(v, literal_attr);
        }
    }
    return c.place(anchor, block, mode, kind_bits);
}

/* --- Placement -------------------------------------------------------------------------- */

void insertStmtKeepLine(ILNode* anchor, ILNode* stmt, BBlock* block, int32_t before)
{
    ILNode* head = anchor ? IL_GetStmtHead(anchor) : nullptr;
    const int32_t line = head ? IL_Word32(head, LIL_WORD_STMT_NO) : 0;
    if (!anchor) {
        if (before) {
            ILNode* first = block->Stmt && IL_ListFirst(block->Stmt) ? IL_Op(IL_ListFirst(block->Stmt), 1) : nullptr;
            BBlock_InsertStmt(first, stmt, block, 1);
        } else {
            BBlock_InsertStmt(nullptr, stmt, block, 0);
        }
        return;
    }
    ILNode* anchor_stmt = head ? IL_Op(head, 1) : anchor;
    BBlock_InsertStmt(anchor_stmt, stmt, IL_GetBBlockOfNode(anchor_stmt), before);
    if (head && line > 0 && IL_Word32(head, LIL_WORD_STMT_NO) < 1) {
        IL_SetWord32(head, LIL_WORD_STMT_NO, line);
        if (ILNode* new_head = IL_GetStmtHead(stmt))
            IL_SetWord32(new_head, LIL_WORD_STMT_NO, 0);
    }
}

int32_t blockExitAnchor(BBlock* block, ILNode** anchor)
{
    *anchor = nullptr;
    ILNode* last_head = nullptr;
    for (ILNode* h = block && block->Stmt ? IL_ListFirst(block->Stmt) : nullptr; h; h = IL_NextElement(h))
        last_head = h;
    ILNode* s = last_head ? IL_Op(last_head, 1) : nullptr;
    if (!s)
        return 1;
    /* a block that falls through (or ends the function) keeps its last
     * statement before the new code unless that statement is a jump */
    const int32_t exit_kind = Hopt_GetBBlockExitKind(block);
    if (exit_kind == HOPT_EXIT_OTHER || exit_kind == HOPT_EXIT_NONE) {
        const int32_t k = IL_Kind(s);
        if (k != IL_GOTO && k != IL_LIL_RETURN && k != IL_BRANCH_TABLE && k != IL_CONDITIONAL)
            return 1;
    }
    switch (IL_Kind(s)) {
    case IL_GOTO: case IL_LIL_RETURN: case IL_BRANCH_TABLE:
        *anchor = s;
        return 2;
    case IL_CONDITIONAL: {
        /* the compare that sets the condition stays next to its branch */
        ILNode* prev_head = IL_PrevElement(last_head);
        ILNode* prev = prev_head ? IL_Op(prev_head, 1) : nullptr;
        ILNode* dest = nullptr;
        ILNode* source = nullptr;
        if (prev && assignParts(prev, &dest, &source) && source &&
            (IL_Kind(source) == IL_INT_COMP || IL_Kind(source) == IL_FLOAT_COMP)) {
            *anchor = prev;
            return 2;
        }
        *anchor = s;
        return 2;
    }
    default:
        return 1;
    }
}

/* --- Extensions after loads ------------------------------------------------------------- */

ILNode* extendAfterLoad(ILNode* leaf, ILNode* anchor, int32_t var_no, uint32_t produced, ILNode* source)
{
    const RA_Variable& v = RA_VariableTable[var_no];
    const uint32_t e = node_type_of_variable(v);
    uint32_t mask = 0;
    switch (e) {
    case 1: mask = 0x76; break;
    case 2: mask = 0x64; break;
    case 16: mask = 0x67; break;
    case 32: mask = 0x46; break;
    default: return leaf;
    }
    auto bit_of = [](uint32_t p) -> uint32_t {
        switch (p) {
        case 1: return 0x01;
        case 2: return 0x02;
        case 4: return 0x04;
        case 16: return 0x10;
        case 32: return 0x20;
        case 64: return 0x40;
        default: return 0;
        }
    };
    const bool same = leaf == anchor;
    if (e == produced || !(bit_of(produced) & mask) || (same && (e == 1 || e == 2)))
        return leaf;
    bool zero = false;
    int32_t width = 0;
    extension_of(e, &zero, &width);
    ILNode* ext = make_extension(zero, width, e);
    ILNode* placeholder = source ? nullptr : new_temp(zero ? ATTR_UNSIGNED_INT_4 : ATTR_SIGNED_INT_4);
    raSetOp(ext, 1, source ? source : placeholder);
    ILNode* dest = same ? new_temp(ATTR_SIGNED_INT_4) : IL_CopyNode(leaf);
    BBlock* block = IL_GetBBlockOfNode(anchor_statement(anchor));
    insert_at(anchor, raAssign(dest, ext), block, false);
    RA_ExtendInserted = 1;
    if (source) {
        if (!IL_Parent(leaf))
            IL_FreeNode(leaf);
        return nullptr;
    }
    if (same) {
        IL_FreeNode(placeholder);
        raSetOp(ext, 1, IL_CopyNode(leaf));
        return dest;
    }
    if (!IL_Parent(leaf))
        IL_FreeNode(leaf);
    return placeholder;
}

ILNode* zeroExtendAfterLoad(ILNode* leaf, ILNode* anchor, int32_t var_no)
{
    const RA_Variable& v = RA_VariableTable[var_no];
    const uint32_t e = node_type_of_variable(v);
    if (e != 1 && e != 2)
        return leaf;
    ILNode* ext = makeZeroExtend(e == 1 ? 8 : 16, e);
    ILNode* operand = IL_CopyNode(leaf);
    raSetOp(ext, 1, operand);
    const bool same = leaf == anchor;
    ILNode* dest = same ? new_temp(ATTR_SIGNED_INT_4) : IL_CopyNode(leaf);
    BBlock* block = IL_GetBBlockOfNode(anchor_statement(anchor));
    insert_at(anchor, raAssign(dest, ext), block, false);
    RA_ZeroExtendInserted = 1;
    return same ? dest : operand;
}

/* --- Copy extensions ----------------------------------------------------------------------- */

namespace {

/* The ATTR code of a node as the copy rules read it. */
int32_t copy_attr_code(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    return lilGetNodeAttr(n);
}

int32_t byte_size_of(const ILNode* n) { return Attr_IntByteSize(IL_GetNodeType(n).Attribute); }

} // namespace

uint32_t typeCodeOfNode(const ILNode* node)
{
    const int32_t size = byte_size_of(node);
    const bool is_signed = (IL_GetNodeType(node).Attribute & ATTRIB_IS_SIGNED) != 0;
    return (uint32_t)(size == 1 || size == 2 || size == 4 ? size : 4) * (is_signed ? 16u : 1u);
}

/* A copy of a narrow integer into a wider destination widens implicitly; the
 * widening becomes an explicit zero or sign extension of the source. */
namespace {

/* The copied value and the destination of a copy whose widening may need an
 * explicit extension, with the assignment that holds it. */
bool copy_sides(ILNode* copy, ILNode** x_out, ILNode** d_out, ILNode** a_out)
{
    ILNode* x = IL_Op(copy, 1);
    ILNode* a = IL_Parent(copy);
    if (a && IL_Kind(a) == IL_LINK_VARIABLE_CHILD)
        a = IL_Parent(a);
    ILNode* d = a && IL_Kind(a) == IL_LIL_ASSIGN ? IL_Op(a, 1) : nullptr;
    if (!x || !d || !IL_KindTable[IL_Kind(x)].typed || !IL_KindTable[IL_Kind(d)].typed)
        return false;
    if ((IL_GetNodeType(x).TypeCode & TYPECODE_KIND_MASK) != ATTR_KIND_INTEGER ||
        (IL_GetNodeType(d).TypeCode & TYPECODE_KIND_MASK) != ATTR_KIND_INTEGER)
        return false;
    if (copy_attr_code(x) == copy_attr_code(d))
        return false;
    *x_out = x;
    *d_out = d;
    *a_out = a;
    return true;
}

} // namespace

/* Where extensions are left out unless needed, only a signed byte copied into
 * an unsigned byte changes its value's bits above the byte: that one copy
 * becomes a zero extension. */
void adjustCopyExtensionReduced(ILNode* copy)
{
    ILNode *x = nullptr, *d = nullptr, *a = nullptr;
    if (!copy_sides(copy, &x, &d, &a))
        return;
    if (byte_size_of(x) != 1 || byte_size_of(d) != 1 || copy_attr_code(x) != ATTR_SIGNED_INT_1 ||
        copy_attr_code(d) != ATTR_UNSIGNED_INT_1 || (IL_GetNodeType(x).TypeCode & TYPECODE_IS_POINTER) ||
        (IL_GetNodeType(d).TypeCode & TYPECODE_IS_POINTER))
        return;
    if (IL_Kind(x) == IL_LIL_ID || IL_Kind(x) == IL_LIL_OPT_ID)
        return;
    IL_MoveOperandsAndReplace(copy, makeZeroExtend(8, typeCodeOfNode(d)));
    register_tree(a);
}

void adjustCopyExtension(ILNode* copy, int32_t copy_attr)
{
    ILNode *x = nullptr, *d = nullptr, *a = nullptr;
    if (!copy_sides(copy, &x, &d, &a))
        return;
    /* A copy to a type no wider than its value converts the value to that
     * type first (a signed byte copied as an unsigned byte is its byte
     * zero-extended): the widening is then that type's. */
    const int32_t ca = copy_attr ? copy_attr : copy_attr_code(copy);
    const int32_t cs = ca == ATTR_SIGNED_INT_1 || ca == ATTR_UNSIGNED_INT_1   ? 1
                       : ca == ATTR_SIGNED_INT_2 || ca == ATTR_UNSIGNED_INT_2 ? 2
                                                                              : 0;
    const bool by_copy = cs != 0 && cs <= byte_size_of(x);
    const int32_t xa = by_copy ? ca : copy_attr_code(x);
    const int32_t xs = by_copy ? cs : byte_size_of(x), ds = byte_size_of(d);
    if (ds <= xs || xs >= 4 || ds > 4)
        return;
    bool zero = false;
    int32_t width = 0;
    switch (xa) {
    case ATTR_SIGNED_INT_1: width = 1; break;
    case ATTR_UNSIGNED_INT_1: zero = true; width = 8; break;
    case ATTR_SIGNED_INT_2: width = 2; break;
    case ATTR_UNSIGNED_INT_2: zero = true; width = 16; break;
    case ATTR_SIGNED_INT_4: case ATTR_UNSIGNED_INT_4: return;
    default: rewrite_error(__LINE__, "the type of a copied value cannot be told");
    }
    if (IL_Kind(x) == IL_LIL_ID)
        return;
    ILNode* ext = make_extension(zero, width, typeCodeOfNode(d));
    IL_MoveOperandsAndReplace(copy, ext);
    register_tree(a);
}

/* --- Memory-direct byte operations through GBR --------------------------------------------- */

namespace {

/* A variable of `#pragma address` (a member through its outermost
 * aggregate) has no place in a section the GBR base could cover. */
bool at_fixed_address(const DictSymbol* s)
{
    while (s && Sym_Is(s, TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER) && s->Parent)
        s = s->Parent;
    return s && (s->ExtraFlags & (1u << 26)) != 0;
}

uint32_t map_section_of(DictSymbol* s)
{
    uint32_t section = 0;
    Map_GetSymbolAddress(s, &section);
    return section;
}

int32_t mem_direct_code(int32_t kind)
{
    switch (kind) {
    case IL_AND: return 0;
    case IL_OR: return 1;
    case IL_EXCLUSIVE_OR: return 2;
    default: return 3; /* the TST of an INT_COMP */
    }
}

} // namespace

/* AND.B, OR.B, XOR.B and TST.B #imm,@(R0,GBR) on a static byte: R0 takes the
 * byte's offset from the function's GBR base where the address map chose
 * one, else its address (GBR at 0), as a statement before the assignment. */
ILNode* makeGbrMemDirect(ILNode* stmt, ILNode* operation, DictSymbol* symbol, int32_t value, int32_t)
{
    ILNode* v = operation ? IL_Op(operation, 1) : nullptr;
    if (!stmt || !v || IL_Kind(v) != IL_LIL_OPT_ID || !symbol)
        return nullptr;
    const bool mapped = Map_IsEnabled() != 0;
    if (mapped && map_section_of(symbol) == 0)
        return nullptr;
    DictSymbol* base_symbol = nullptr;
    int32_t base_offset = 0;
    const bool based = Map_GetBaseAddress(&base_symbol, &base_offset) != 0;
    if (!Map_IsLoaded() && based && (!base_symbol || map_section_of(base_symbol) != map_section_of(symbol)))
        return nullptr;
    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
    ILNode* r0_value = nullptr;
    if (mapped && based) {
        if (at_fixed_address(symbol))
            return nullptr;
        raTypeOf(load, RA_TypeInt32);
        uint32_t section = 0;
        const uint32_t address = Map_GetSymbolAddress(symbol, &section);
        const int64_t d = (int64_t)address - (int64_t)(current_function ? current_function->GbrAddress : 0u);
        r0_value = d >= -128 && d <= 127 ? raImmediate(d) : lilMakeLilConst((uint32_t)d, (uint32_t)(d >> 32), ATTR_SIGNED_INT_4);
    } else if (at_fixed_address(symbol)) {
        /* where GBR is set up automatically its value is not known to be a
         * base the fixed address can be told from; where the program sets it,
         * the address is an offset from GBR through the nameless GBR symbol */
        if (opt_lopt_use_autogbr || !opt_lopt_alloc_gbr_addressing_for_pragma_address)
            return nullptr;
        lilSetNodeAttr(load, ATTR_POINTER);
        r0_value = lilMakeGbrAnonSymbol(raFixedAddressOf(symbol), 0);
        lilSetNodeRegister(r0_value, 0);
        if (opt_back_logical_message)
            LogicalMsg_FormatLine("#pragma addressで配置された変数をGBR相対アクセスにしました", "KXC", "9.04", "06.63", "00",
                                  "ALLOC", 1);
    } else {
        lilSetNodeAttr(load, ATTR_POINTER);
        r0_value = lilMakeAddressConst(symbol, 0, 0);
        lilSetNodeRegister(r0_value, 0);
        if (!opt_lopt_use_autogbr)
            Lil_SetField(r0_value, LF_LilConstIsOffsetFromGBR, 1);
    }
    raSetOp(load, 1, r0_value);
    ILNode* r0_load = IL_NewNode(IL_LIL_ASSIGN);
    raSetOp(r0_load, 1, makeRegLeaf(true, 0, RA_ID_WHOLE));
    raSetOp(r0_load, 2, load);
    insertStmtKeepLine(stmt, r0_load, IL_GetBBlockOfNode(stmt), 1);
    ILNode* m = IL_NewNode(IL_MEM_DIRECT);
    lilSetNodeAttr(m, ATTR_SIGNED_INT_1);
    Lil_SetField(m, LF_MemDirectValue, value);
    Lil_SetField(m, LF_MemDirectCode, mem_direct_code(IL_Kind(operation)));
    raSetOp(m, 1, makeRegLeaf(false, regTableRegNoOfCode(RA_CODE_GBR, nullptr), RA_ID_WHOLE));
    raSetOp(m, 2, makeRegLeaf(true, 0, RA_ID_WHOLE));
    raSetOp(m, 3, Copy_Tree_With_Dflow_Info(v));
    return m;
}

/* --- The entry of the physical assignment -------------------------------------------------- */

void rewriteVariableRefs(int32_t var_no, RA_VarLayer* record)
{
    if (!record)
        return;
    if (record->reg_no != -1)
        rewrite_in_register(var_no, record, false);
    else
        rewrite_in_memory(var_no, record, false);
    RA_CurrentMemLeaf = nullptr;
}

/* The rewriting of the economical extension rules: an extension only where a
 * reference carries its mark, a reloaded narrow value widened only where it
 * is read wide. */
void rewriteVariableRefsEconomical(int32_t var_no)
{
    RA_VarLayer* record = RA_VariableTable[var_no].current_layer();
    if (!record)
        return;
    if (record->reg_no != -1)
        rewrite_in_register(var_no, record, true);
    else
        rewrite_in_memory(var_no, record, true);
    RA_CurrentMemLeaf = nullptr;
}

/* --- Address constants as access bases --------------------------------------------------- */

/* The address constant c is loaded into a new temporary before statement s,
 * which then reads the temporary in its place.  A register that the walk
 * required for the operand (R0 of CMP/EQ #imm, TST #imm or AND #imm) stays
 * with the operand: the temporary's use takes it over, and the local
 * allocator copies the value there. */
static void load_constant_first(BBlock* b, ILNode* s, ILNode* c, ILNode* (*make_temp)(int32_t attr))
{
    ILNode* t = make_temp(ATTR_POINTER);
    ILNode* placeholder = IL_CopyNode(t);
    int32_t code = 0, part = 0;
    if (lilRegOfLeaf(c, &code, &part)) {
        lilSetRegOfLeaf(placeholder, code, part);
        lilSetRegOfLeaf(c, 0, KXREG_PART_WHOLE);
    }
    IL_SwapNodes(c, placeholder);
    IL_SetParent(c, nullptr);
    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
    lilSetNodeAttr(load, ATTR_POINTER);
    raSetOp(load, 1, c);
    BBlock_InsertStmt(s, raAssign(t, load), b, 1);
}

/* What local allocation and the selectors take from registers after global
 * allocation: a load or store based on an address constant (a static
 * variable's) takes its base from a register, and a store its value; the
 * constant or the value is computed into a temporary of the block first. */
void raLoadConstantBases(BBlock* b, ILNode* s, ILNode* (*make_temp)(int32_t attr))
{
    if (IL_Kind(s) != IL_LIL_ASSIGN)
        return;
    for (int i = 1; i <= 2; ++i) {
        ILNode* access = IL_Op(s, i);
        if (!access || (IL_Kind(access) != IL_LOAD && IL_Kind(access) != IL_STORE))
            continue;
        ILNode* base = IL_Op(access, 1);
        if (!base || IL_Kind(base) != IL_LIL_CONST)
            continue;
        load_constant_first(b, s, base, make_temp);
    }
}

namespace {

/* An address constant (a function's or a static's) gets no register of
 * global allocation: as an operand of a compare, a difference or a logic
 * operation (the first of a sum; a sum's second may be a GBR-relative
 * addend), or as the value a store writes, it is loaded into a temporary of
 * the block first. */
bool is_address_constant(const ILNode* n)
{
    if (!n || IL_Kind(n) != IL_LIL_CONST)
        return false;
    const Csym* c = IL_WordPtr<Csym>(n, LIL_WORD_CONST_CSYM);
    return c && c->BaseSymbol;
}

void load_address_constant(BBlock* b, ILNode* s, ILNode* c) { load_constant_first(b, s, c, new_temp); }

/* The instructions behind SYS_CODE (LDC Rm,GBR and the cache operations),
 * PREFETCH and a MEM_DIRECT's address (TAS.B @Rn) take their operand from
 * a register only. */
bool takes_register_operand(const ILNode* n)
{
    if (!n)
        return false;
    const int32_t k = IL_Kind(n);
    return k == IL_SYS_CODE || k == IL_PREFETCH || k == IL_MEM_DIRECT;
}

void load_address_operands(BBlock* b, ILNode* s)
{
    if (takes_register_operand(s)) {
        if (is_address_constant(IL_Op(s, 1)))
            load_address_constant(b, s, IL_Op(s, 1));
        return;
    }
    if (IL_Kind(s) != IL_LIL_ASSIGN)
        return;
    ILNode* source = IL_Op(s, 2);
    if (takes_register_operand(source)) {
        if (is_address_constant(IL_Op(source, 1)))
            load_address_constant(b, s, IL_Op(source, 1));
        return;
    }
    if (IL_Op(s, 1) && IL_Kind(IL_Op(s, 1)) == IL_STORE && is_address_constant(source)) {
        load_address_constant(b, s, source);
        return;
    }
    if (!source)
        return;
    int last = 0;
    switch (IL_Kind(source)) {
    case IL_INT_COMP: case IL_INT_SUB: case IL_AND: case IL_OR: case IL_EXCLUSIVE_OR: last = 2; break;
    case IL_INT_ADD: last = 1; break;
    default: return;
    }
    for (int i = 1; i <= last; ++i)
        if (is_address_constant(IL_Op(source, i)))
            load_address_constant(b, s, IL_Op(source, i));
}

} // namespace

void raPrepareLocalForms(void)
{
    /* the blocks of the scope being allocated, as the block-local allocator
     * takes them */
    const bool by_scope = current_scope && current_scope->DFN_FirstBB;
    for (BBlock* b = by_scope ? current_scope->DFN_FirstBB : current_function ? current_function->FirstBBlock : nullptr;
         b; b = by_scope ? Cflow_Ext(b)->DFN_Next : b->Sequence) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* head : IL_Stmts(b)) {
            ILNode* s = IL_Op(head, 1);
            if (!s)
                continue;
            if (IL_Kind(s) != IL_LIL_ASSIGN) {
                load_address_operands(b, s);
                continue;
            }
            /* a store takes its value from a register */
            ILNode* stored = IL_Op(s, 1) && IL_Kind(IL_Op(s, 1)) == IL_STORE ? IL_Op(s, 2) : nullptr;
            if (stored && IL_Shape(stored) != IL_SHAPE_LEAF && IL_KindTable[IL_Kind(stored)].typed) {
                ILNode* t = new_temp(lilGetNodeAttr(stored));
                ILNode* placeholder = IL_CopyNode(t);
                IL_SwapNodes(stored, placeholder);
                IL_SetParent(stored, nullptr);
                BBlock_InsertStmt(s, raAssign(t, stored), b, 1);
            }
            raLoadConstantBases(b, s, new_temp);
            load_address_operands(b, s);
        }
    }
}
