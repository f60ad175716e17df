/*
 * The value, destination and leaf sides of the statement walk, and calls.
 * walkExpression decides per operation which operands need a register (a
 * use reference), which the instruction takes as an immediate, which must sit
 * in R0, and what kind of computation the current program point is;
 * walkDestination and walkLeaf turn leaves into references with the VarAttr
 * seeds that say whether the value may live in a register at all and whether
 * the spill code may recompute it.  The call walkers reference the callee and
 * the argument registers at the point before the call.
 */

#include <cstdlib>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/phase_timer.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

namespace {

void point_gets(uint32_t bit)
{
    if (RA_CurrentPPointNo >= 0)
        RA_PPointTable[RA_CurrentPPointNo].kind_and_type |= bit & 0xFFFu;
}

void use(ILNode* n) { walkLeaf(n, RA_REF_USE); }

ILNode* statement_of(const ILNode* node)
{
    ILNode* head = IL_GetStmtHead(node);
    return head ? IL_Op(head, 1) : nullptr;
}

/* The destination of the assignment that holds a node; null for another
 * statement. */
ILNode* destination_of(const ILNode* node)
{
    const ILNode* s = statement_of(node);
    return s && IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 1) : nullptr;
}

int32_t byte_size(const ILNode* n)
{
    return n && IL_KindTable[IL_Kind(n)].typed ? Attr_IntByteSize(IL_GetNodeType(n).Attribute) : 4;
}

uint32_t type_kind(const ILNode* n)
{
    return n && IL_KindTable[IL_Kind(n)].typed ? IL_GetNodeType(n).TypeCode & TYPECODE_KIND_MASK : 0;
}

bool untyped_immediate(const ILNode* n) { return intImmediateValue(n, nullptr); }

bool sp_offset(const ILNode* n)
{
    if (!n)
        return false;
    if (IL_Kind(n) == IL_IMMEDIATE)
        return (IL_Word(n, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET) != 0;
    if (IL_Kind(n) == IL_LIL_CONST)
        return Lil_GetField(n, LF_LilConstIsOffsetFromSP) != 0;
    return false;
}

int32_t need_revise(const ILNode* n)
{
    if (!n || IL_Kind(n) != IL_IMMEDIATE)
        return 0;
    const int32_t adjust = (int32_t)(((uint32_t)IL_Word(n, LIL_WORD_IMM_MARKS) >> IMM_STACK_ADJUST_SHIFT) & 7u);
    return adjust ? adjust : Lil_GetField(n, LF_NeedRevise);
}

bool fits8(int64_t v) { return v >= -128 && v <= 127; }

int32_t frame_size(void) { return current_function ? current_function->MaxSP : 0; }

/* The small immediate an operand takes, with the frame size added when it
 * is an offset from SP. */
bool small_addend(const ILNode* n)
{
    int64_t v = 0;
    if (!intImmediateValue(n, &v) || need_revise(n))
        return false;
    return fits8(v) && (!sp_offset(n) || fits8(frame_size() + v));
}

ILNode* replace(ILNode* old_node, ILNode* new_node)
{
    IL_SwapNodes(old_node, new_node);
    IL_FreeTree(old_node);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(new_node);
    return new_node;
}

ILNode* immediate_of(int64_t v, bool sp)
{
    ILNode* n = lilMakeImmediate((uint32_t)v, (uint32_t)((uint64_t)v >> 32));
    if (sp)
        IL_SetWord(n, LIL_WORD_IMM_MARKS, IL_Word(n, LIL_WORD_IMM_MARKS) | IMM_SP_OFFSET);
    return n;
}

ILNode* int_const_of(int64_t v, bool sp)
{
    ILNode* n = lilMakeLilConst((uint32_t)v, (uint32_t)((uint64_t)v >> 32), ATTR_SIGNED_INT_4);
    if (sp)
        Lil_SetField(n, LF_LilConstIsOffsetFromSP, 1);
    return n;
}

/* Gives an operation node another kind, keeping its operands. */
ILNode* rekind(ILNode* node, int32_t kind, TypePair type)
{
    ILNode* n = IL_NewNode(kind);
    IL_SetNodeType(n, type.Attribute, type.TypeCode);
    IL_MoveOperandsAndReplace(node, n);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(n);
    return n;
}

bool requires_r0(const ILNode* n)
{
    int32_t code = 0;
    return n && lilRegOfLeaf(n, &code, nullptr) && code == KXREG_R0;
}

void require(ILNode* n, int32_t code, int32_t part)
{
    const int32_t k = IL_Kind(n);
    if (k == IL_LIL_OPT_TEMP || k == IL_LIL_OPT_ID || k == IL_LIL_TEMP || k == IL_LIL_ID || k == IL_LIL_CONST ||
        k == IL_REG)
        lilSetRegOfLeaf(n, code, part);
}

/* Displacement of a LOAD or STORE: whether it is referenced. */
bool walk_displacement(ILNode* memory, int32_t size)
{
    ILNode* base = RA_Operand(memory, 1);
    ILNode* disp = RA_Operand(memory, 2);
    int32_t base_code = 0;
    const bool gbr = base && lilRegOfLeaf(base, &base_code, nullptr) && base_code == RA_CODE_GBR;
    int64_t d = 0;
    if (disp && RA_IntValueOf(disp, &d)) {
        if (IL_Kind(disp) == IL_LIL_CONST)
            replace(disp, immediate_of(d, sp_offset(disp)));
        if (gbr && gbrDisplacementFits(d, size)) {
            if (size > 0 && d / size > 15)
                RA_GbrAccessSeen = 1;
            if (opt_lopt_alloc_treat_gbr_relative_inst_as_call)
                RA_NewPPoint(statement_of(memory), RA_PP_CALL, memory);
        }
        return false;
    }
    if (gbr) {
        if (RA_AllocPass == 0 && !(disp && IL_Kind(disp) == IL_LIL_CONST && lilGetConstDictField(disp)))
            LOGICAL_ERROR(1, "a GBR-relative LOAD cannot come here");
        return false;
    }
    return true;
}

void walk_load_constant(ILNode* node)
{
    point_gets(RA_PP_COPY);
    ILNode* c = RA_Operand(node, 1);
    if (!c)
        return;
    int64_t v = 0;
    if (intImmediateValue(c, &v) && fits8(v)) {
        RA_WalkSmallImmediate = 1;
        if (RA_InLocalAlloc)
            RA_WalkLocalSmallImmediate = 1;
        return;
    }
    double f = 0;
    bool single = false;
    if (RA_AllocPass == 0 && IL_Kind(c) == IL_LIL_CONST && type_kind(c) == ATTR_KIND_FLOAT &&
        lilGetFloatConstValue(c, &f, &single)) {
        /* without an FPU a double constant is built as its two words where
         * its temporary becomes a word pair: no register holds it here */
        if (!MD_CpuHasFpu() && !single) return;
        if (!MD_CpuHasFpu())
            rekind(node, IL_INT_COPY, RA_TypeInt32);
        else
            rekind(node, IL_FLOAT_COPY, IL_GetNodeType(node));
        use(c);
        return;
    }
    if (IL_Kind(c) == IL_LIL_CONST && lilGetConstDictField(c)) {
        RA_WalkAddressConstant = 1;
        return;
    }
    if (IL_Kind(c) == IL_IMMEDIATE) {
        intImmediateValue(c, &v);
        v = Lil_ImmediateValue(c);
        if (!opt_lopt_not_generate_unnecessary_zero_sign_extend) {
            const ILNode* d = destination_of(node);
            const int32_t attr = d ? lilGetNodeAttr(d) : 0;
            if (attr == ATTR_SIGNED_INT_1)
                v = (int8_t)v;
            else if (attr == ATTR_SIGNED_INT_2)
                v = (int16_t)v;
        }
        ILNode* constant = replace(c, int_const_of(v, sp_offset(c)));
        rekind(node, IL_INT_COPY, RA_TypeInt32);
        use(constant);
        return;
    }
    /* an integer constant without symbol stays a constant load and needs no
     * register of its own, unless extensions are left out where they are not
     * needed: then the constant, already in the destination's narrow type,
     * becomes a copy of a constant variable, which the rewriting loads in that
     * type */
    const ILNode* d = destination_of(node);
    if (RA_AllocPass != 0 || !opt_lopt_not_generate_unnecessary_zero_sign_extend || IL_Kind(c) != IL_LIL_CONST ||
        !d || type_kind(c) != ATTR_KIND_INTEGER)
        return;
    const int32_t attr = lilGetNodeAttr(d);
    if ((attr == ATTR_SIGNED_INT_1 || attr == ATTR_SIGNED_INT_2) && RA_IntValueOf(c, &v)) {
        v = attr == ATTR_SIGNED_INT_1 ? (int8_t)v : (int16_t)v;
        ILNode* narrow = lilMakeLilConst((uint32_t)v, v < 0 ? 0xFFFFFFFFu : 0u, attr);
        int32_t code = 0, part = 0;
        if (lilRegOfLeaf(c, &code, &part))
            lilSetRegOfLeaf(narrow, code, part);
        if (sp_offset(c))
            Lil_SetField(narrow, LF_LilConstIsOffsetFromSP, 1);
        c = replace(c, narrow);
    }
    const int32_t size = Attr_IntByteSize(IL_GetNodeType(node).Attribute);
    ILNode* copy = rekind(node, IL_INT_COPY, RA_TypeInt32);
    lilSetNodeAttr(copy, size == 1   ? ATTR_SIGNED_INT_1
                         : size == 2 ? ATTR_SIGNED_INT_2
                         : size == 8 ? ATTR_SIGNED_INT_8
                                     : ATTR_SIGNED_INT_4);
    use(c);
}

void walk_logical(ILNode* node)
{
    moveImmediateSecond(node);
    ILNode* a = RA_Operand(node, 1);
    ILNode* b = RA_Operand(node, 2);
    if (RA_AllocPass == 0 && a &&
        (IL_Kind(a) == IL_LIL_OPT_TEMP || IL_Kind(a) == IL_LIL_OPT_ID || IL_Kind(a) == IL_LIL_CONST) &&
        requires_r0(a))
        lilSetRegOfLeaf(a, 0, KXREG_PART_WHOLE);
    int64_t v = 0;
    if (opt_lopt_use_and_or_with_imm && a && !globalRegisterOfVariable(a, nullptr, nullptr) &&
        RA_IntValueOf(b, &v) && v >= 0 && v <= 255) {
        int64_t own = 0;
        if (IL_Kind(a) == IL_IMMEDIATE && intImmediateValue(a, &own))
            a = replace(a, int_const_of(own, false));
        require(a, KXREG_R0, KXREG_PART_WHOLE);
        if (IL_Kind(b) == IL_LIL_CONST)
            replace(b, immediate_of(v, false));
        use(a);
    } else {
        use(a);
        use(b);
    }
    point_gets(RA_PP_TWO_OPERAND);
}

void walk_int_add(ILNode* node)
{
    moveImmediateSecond(node);
    ILNode* a = RA_Operand(node, 1);
    ILNode* b = RA_Operand(node, 2);
    use(a);
    const ILNode* d = destination_of(node);
    if (!(d && IL_Kind(d) == IL_PAIR)) {
        int64_t v = 0;
        if (small_addend(b)) {
        } else if (RA_IntValueOf(b, &v) && fits8(v) && !untyped_immediate(b)) {
            replace(b, immediate_of(v, sp_offset(b)));
        } else {
            use(b);
        }
    } else {
        use(b);
    }
    int32_t code = 0;
    if (a && (IL_Kind(a) == IL_REG || IL_Kind(a) == IL_OPT_REG || IL_Kind(a) == IL_LIL_OPT_TEMP) &&
        lilRegOfLeaf(a, &code, nullptr) && isStackPointerReg(code) && small_addend(RA_Operand(node, 2)))
        RA_WalkSpOffset = 1;
    use(RA_Operand(node, 3));
    point_gets(RA_PP_TWO_OPERAND);
}

void walk_int_sub(ILNode* node)
{
    ILNode* a = RA_Operand(node, 1);
    ILNode* b = RA_Operand(node, 2);
    ILNode* c = RA_Operand(node, 3);
    int64_t v = 1;
    const ILNode* d = destination_of(node);
    const bool zero_first = intImmediateValue(a, &v) && v == 0;
    if (!zero_first) {
        use(a);
    } else if (d && IL_Kind(d) == IL_PAIR && !c) {
        const ILNode* second = IL_ListFirst(d) ? IL_NextElement(IL_ListFirst(d)) : nullptr;
        int32_t code = 0, part = 0;
        if (second && lilRegOfLeaf(second, &code, &part) && code == KXREG_SR_T)
            use(a);
    }
    use(b);
    use(c);
    point_gets(RA_PP_TWO_OPERAND);
}

void walk_int_comp(ILNode* node)
{
    ILNode* a = RA_Operand(node, 1);
    ILNode* b = RA_Operand(node, 2);
    int64_t v = 0;
    if (!RA_IntValueOf(b, &v)) {
        use(b);
        use(a);
        return;
    }
    const int32_t cond = Lil_GetField(node, LF_IntCompType);
    if (cond == 2 || cond == 8) {
        if (globalRegisterOfVariable(a, nullptr, nullptr)) {
            use(a);
            use(b);
            return;
        }
        const bool fits = cond == 2 ? fits8(v) : (v >= 0 && v <= 255);
        if (!fits) {
            if (IL_Kind(b) == IL_IMMEDIATE)
                b = replace(b, int_const_of(v, false));
            use(a);
            use(b);
            return;
        }
        int64_t own = 0;
        if (IL_Kind(a) == IL_IMMEDIATE && intImmediateValue(a, &own))
            a = replace(a, int_const_of(own, false));
        require(a, KXREG_R0, KXREG_PART_WHOLE);
        if (IL_Kind(b) == IL_LIL_CONST)
            replace(b, immediate_of(v, false));
        use(a);
        return;
    }
    if ((cond == 3 || cond == 4) && !Lil_GetField(node, LF_IntCompIsLogical) && v == 0) {
        use(a);
        return;
    }
    use(a);
    use(b);
}

void walk_load(ILNode* node)
{
    if (lilGetNodeAttr(node) != ATTR_SIGNED_FIXED_2)
        IL_SetHeader(node, IL_Header(node) & ~((1u << 23) | (1u << 24)));
    if (Lil_GetField(node, LF_LoadIsUnaligned)) {
        ILNode* d = destination_of(node);
        if (d && IL_Kind(d) == IL_LIL_OPT_TEMP)
            lilSetRegOfLeaf(d, KXREG_R0, KXREG_PART_WHOLE);
    }
    if (!MD_CpuHasFpu() && type_kind(node) == ATTR_KIND_FLOAT && Attr_FloatClass(IL_GetNodeType(node).Attribute) == 0)
        lilSetNodeAttr(node, ATTR_SIGNED_INT_4);
    const bool disp_used = walk_displacement(node, RA_MemAccessSize(node));
    RA_WalkPackedDoubleLoad(node);
    point_gets(RA_PP_FROM_LOAD);
    use(RA_Operand(node, 1));
    if (disp_used)
        use(RA_Operand(node, 2));
}

bool is_float_operation(int32_t k)
{
    switch (k) {
    case IL_FLOAT_ADD: case IL_FLOAT_SUB: case IL_FLOAT_MPY: case IL_FLOAT_DIV: case IL_FLOAT_ABS:
    case IL_FLOAT_SQRT: case IL_FLOAT_CONVERT: case IL_FLOAT_COMP: case IL_FLOAT_NEG: case IL_FLOAT_MPY_ADDSUB:
        return true;
    default:
        return false;
    }
}

bool is_leaf_kind(int32_t k)
{
    switch (k) {
    case IL_BASE_ADDRESS: case IL_LIL_CONST: case IL_LIL_ID: case IL_LIL_TEMP: case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP: case IL_REG: case IL_OPT_REG: case IL_IMMEDIATE: case IL_LIL_MEM:
        return true;
    default:
        return false;
    }
}

/* --- Leaves ---------------------------------------------------------------------- */

bool in_entry_info(const ILNode* leaf)
{
    const ILNode* p = IL_ParentThroughLinks(leaf);
    return p && IL_Kind(p) == IL_ENTRY_INFO;
}

bool single_scope(void)
{
    const FunctionRecord* f = current_function;
    return !f || !f->FirstScope || !f->FirstScope->NextScope;
}

bool volatile_leaf(const ILNode* leaf)
{
    return IL_KindTable[IL_Kind(leaf)].typed && (IL_GetNodeType(leaf).TypeCode & TYPECODE_IS_VOLATILE);
}

void reference_identifier(ILNode* leaf, uint32_t mode, uint32_t seed)
{
    if (!in_entry_info(leaf)) {
        RA_NewReference(leaf, mode, seed);
        return;
    }
    RA_NewReference(leaf, mode, seed | 0x80000000u);
    if (!single_scope()) {
        const int32_t v = RA_LookupVariableOfLeaf(leaf);
        if (v >= 0)
            RA_VariableTable[v].VarAttr |= 0x3;
    }
}

bool fixed_register(int32_t code)
{
    int32_t id = 0;
    const int32_t no = regTableRegNoOfCode(code, &id);
    const int32_t row = regTableIndex(no, id);
    return row >= 0 && RegTable[row].usage == 5;
}

int32_t attr_for_class(const ILNode* x);

/* The definition seed of an optimizable temporary (its rematerialisation). */
uint32_t temp_definition_seed(ILNode* leaf)
{
    const RefPoint* rp = RP(leaf);
    const Object* o = rp ? rp->Object : nullptr;
    const bool first = RA_AllocPass == 0;
    if (first) {
        const Loop* root = current_scope ? current_scope->RootLoop : nullptr;
        if (!root || !Is_Unique_Def_Of_Object_In_Loop(leaf, const_cast<Loop*>(root)))
            return 0;
    }
    const bool outside = rp && RP_Is(rp, RF_HasDependenceToOutside);
    const bool crosses = o && (Is_Object_Live_At_Scope_Entry(o) || Is_Object_Live_At_Scope_Exit(o));
    auto remat = [&](uint32_t seed) -> uint32_t {
        if (first && (outside || crosses))
            return 0;
        if (!RA_InLocalAlloc)
            RA_WalkKeepExpression = 1;
        return seed;
    };
    if (RA_WalkAddressConstant)
        return remat(0x800);
    if (RA_WalkSpOffset)
        return remat(0x400);
    /* a small constant that the temporary alone holds is loaded again where
     * it would be reloaded: it never goes to memory */
    if (opt_lopt_not_spill_immediate_value && RA_WalkSmallImmediate && first) {
        if (RA_IsSoleTempDef(leaf))
            RA_WalkKeepExpression = 1;
        return 0;
    }
    /* a pointer stepped once just before an inner loop that only reads it */
    if (first && !RA_InLocalAlloc && attr_for_class(leaf) == ATTR_POINTER &&
        isPointerStepBeforeInnerLoop(leaf)) {
        if (outside)
            return 0;
        RA_WalkKeepExpression = 1;
        return 0x4000000;
    }
    if (RA_InLocalAlloc && RA_WalkLocalSmallImmediate)
        return 0x800000;
    return 0;
}

bool unoptimizable(const ILNode* leaf)
{
    const Object* o = Lil_OptObject(leaf);
    return !opt_lopt_allocate_unoptimiz_variable && o && o->AnalysisLevel == UNOPTIMIZABLE;
}

/* A DSP operation uses the operands its instruction reads; a shift by a
 * constant amount shifts its operand in place. */
void walk_dsp(ILNode* node)
{
    ILNode* first = RA_Operand(node, 1);
    ILNode* second = RA_Operand(node, 2);
    const uint32_t op = Lil_GetField(node, LF_LilDspCode);
    switch (op) {
    case 1: case 6: case 7: case 8: case 9: case 11: case 13: /* PABS PCOPY PDEC PDMSB PINC PNEG PRND */
        use(first);
        return;
    case 2: case 16: /* PADD PSUB */
        use(first);
        use(second);
        use(RA_Operand(node, 3));
        return;
    case 3: case 5: case 10: case 12: case 17: /* PAND PCMP PMULS POR PXOR */
        use(first);
        use(second);
        return;
    case 4: /* PCLR */
        return;
    case 14: case 15: { /* PSHA PSHL */
        use(first);
        const int64_t limit = op == 14 ? 32 : 16;
        if (second && IL_Kind(second) == IL_IMMEDIATE && !IL_KindTable[IL_Kind(second)].typed &&
            Lil_ImmediateValue(second) >= -limit && Lil_ImmediateValue(second) <= limit)
            point_gets(RA_PP_TWO_OPERAND);
        else
            use(second);
        return;
    }
    case 18: case 19: { /* SETRC LDRC */
        int64_t v = 0;
        if (first && intImmediateValue(first, &v)) {
            if (IL_Kind(first) == IL_LIL_CONST) {
                ILNode* imm = lilMakeImmediate((uint32_t)v, (uint32_t)((uint64_t)v >> 32));
                IL_SwapNodes(first, imm);
                IL_FreeTree(first);
                first = imm;
                if (Analyze_RefPointsActive)
                    Register_RefPoints_Of_Tree(node);
            }
            if (v < 1 || v > 4095)
                LOGICAL_ERROR(1, "the DSP loop counter value exceeds the settable range");
            if (v > 255)
                use(first);
        } else {
            use(first);
        }
        use(second);
        return;
    }
    case 20: /* SPECIAL_COPY */
        use(first);
        if (lilGetNodeAttr(node) == ATTR_SIGNED_ACCUM_8)
            use(second);
        return;
    default:
        LOGICAL_ERROR(1, "the LIL_DSP node kind is wrong");
    }
}

} // namespace

/* --- Expressions ------------------------------------------------------------------- */

void walkExpression(ILNode* node)
{
    if (!node)
        return;
    const int32_t k = IL_Kind(node);
    if (is_float_operation(k))
        RA_UsesFPSCR = 1;
    switch (k) {
    case IL_LOAD_CONSTANT:
        walk_load_constant(node);
        return;
    case IL_INT_COPY: {
        ILNode* c = RA_Operand(node, 1);
        int64_t v = 0;
        const ILNode* d = destination_of(node);
        if (!RA_WalkInCombine && intImmediateValue(c, &v) && fits8(v) && byte_size(node) == 4 && byte_size(d) == 4)
            rekind(node, IL_LOAD_CONSTANT, IL_GetNodeType(node));
        else
            use(c);
        point_gets(RA_PP_COPY);
        return;
    }
    case IL_FLOAT_COPY:
        /* a float is a word of a general register without an FPU; a double
         * stays a FLOAT_COPY, which the word-pair split divides */
        if (!MD_CpuHasFpu() && lilGetNodeAttr(node) != ATTR_FLOAT_8) node = rekind(node, IL_INT_COPY, RA_TypeInt32);
        use(RA_Operand(node, 1));
        point_gets(RA_PP_COPY);
        return;
    case IL_LOAD:
        walk_load(node);
        return;
    case IL_LOAD_ADDRESS:
        return;
    case IL_AND: case IL_OR: case IL_EXCLUSIVE_OR:
        walk_logical(node);
        return;
    case IL_INT_ADD:
        walk_int_add(node);
        return;
    case IL_INT_SUB:
        walk_int_sub(node);
        return;
    case IL_INT_COMP:
        walk_int_comp(node);
        return;
    case IL_FLOAT_ADD: case IL_FLOAT_SUB: case IL_FLOAT_MPY: case IL_FLOAT_DIV: case IL_INT_DIV: case IL_XTRCT:
        point_gets(RA_PP_TWO_OPERAND);
        use(RA_Operand(node, 1));
        use(RA_Operand(node, 2));
        return;
    case IL_INT_MPY: {
        const ILNode* d = destination_of(node);
        int32_t code = 0;
        if (d && IL_Kind(d) != IL_PAIR && !(lilRegOfLeaf(d, &code, nullptr) && code == KXREG_MACL)) {
            Lil_SetField(node, LF_IntMpyTargetIsReg, 1);
            point_gets(RA_PP_TWO_OPERAND);
        }
        use(RA_Operand(node, 1));
        use(RA_Operand(node, 2));
        return;
    }
    case IL_FLOAT_COMP:
        use(RA_Operand(node, 1));
        use(RA_Operand(node, 2));
        return;
    case IL_FLOAT_ABS: case IL_FLOAT_SQRT: case IL_FLOAT_NEG: case IL_CLIP:
        point_gets(RA_PP_TWO_OPERAND);
        use(RA_Operand(node, 1));
        return;
    case IL_FLOAT_CONVERT: case IL_SIGN_EXTEND: case IL_NOT: case IL_BITFIELD_GET: case IL_FLOAT_RECIPROCAL:
    case IL_SWAP:
        use(RA_Operand(node, 1));
        return;
    case IL_LEFT_SHIFT: case IL_RIGHT_SHIFT: {
        use(RA_Operand(node, 1));
        ILNode* amount = RA_Operand(node, 2);
        int64_t v = 0;
        if (intImmediateValue(amount, &v) && (v == 1 || v == 2 || v == 8 || v == 16))
            return;
        use(amount);
        point_gets(RA_PP_TWO_OPERAND);
        return;
    }
    case IL_RIGHT_ROTATE: case IL_LEFT_ROTATE:
        use(RA_Operand(node, 3));
        point_gets(RA_PP_TWO_OPERAND);
        use(RA_Operand(node, 1));
        return;
    case IL_SPECIAL_COPY: {
        ILNode* c = RA_Operand(node, 1);
        const int32_t size_kind = (int32_t)(IL_Word(node, 3) & 0xF);
        int32_t code = 0, part = 0;
        const ILNode* d = destination_of(node);
        /* LIL names the T bit as SR_T or as the part 0 of SR, the S bit as
         * KXSR_S or the part 1 of SR: either way register 17 with
         * identifier 4 or 8 */
        bool t_or_s = false;
        if (d && lilRegOfLeaf(d, &code, &part)) {
            int32_t id = 0;
            const int32_t no = regTableRegNoOfCode(code, &id);
            if (code == KXREG_SR)
                id = regTableIdOfNode(part, d);
            t_or_s = code == KXREG_KXSR_S || (no == 17 && (id == 4 || id == 8));
        }
        if (c && IL_Kind(c) == IL_IMMEDIATE && (size_kind == 4 || size_kind == 5 || t_or_s))
            return;
        use(c);
        return;
    }
    case IL_FLOAT_MPY_ADDSUB:
        require(RA_Operand(node, 1), KXREG_FR0, 0);
        use(RA_Operand(node, 1));
        use(RA_Operand(node, 2));
        use(RA_Operand(node, 3));
        point_gets(RA_PP_FMAC);
        return;
    case IL_LIL_MAC:
        use(RA_Operand(node, 1));
        point_gets(RA_PP_MAC);
        return;
    case IL_MACHINE_CALL:
        prepareCallArguments(RA_Operand(node, 1));
        RA_NewPPoint(statement_of(node), RA_PP_ORDINARY, nullptr);
        walkCall(node);
        RA_PPointTable[RA_CurrentPPointNo].kind_and_type =
            (RA_PPointTable[RA_CurrentPPointNo].kind_and_type & ~(0xFFFu << 12)) | (4u << 12);
        RA_NewPPoint(statement_of(node), RA_PP_CALL, node);
        RA_NewPPoint(statement_of(node), RA_PP_ORDINARY, node);
        return;
    case IL_SYS_CODE:
        use(RA_Operand(node, 1));
        return;
    case IL_DSP_REPEAT:
        RA_NewPPoint(statement_of(node), RA_PP_ORDINARY, nullptr);
        return;
    case IL_MEM_DIRECT:
        RA_WalkMemDirect(node, false);
        return;
    case IL_MACHINE_CODE:
        walkMachineCode(node);
        return;
    case IL_LIL_DSP:
        walk_dsp(node);
        return;
    case IL_BIT_OP:
        if (!opt_lopt_allow_bit_operations)
            LOGICAL_ERROR(1, "1-bit operation instructions are not supported");
        use(RA_Operand(node, 1));
        use(RA_Operand(node, 3));
        /* a bit operated on in a register rewrites that register; one
         * stored to memory or delivered in T does not */
        if (isPlainDestination(statement_of(node)))
            point_gets(RA_PP_TWO_OPERAND);
        return;
    case IL_PAIR:
        walkDestination(node, RA_REF_USE);
        return;
    default:
        if (!is_leaf_kind(k))
            LOGICAL_ERROR(1, "not a node of class LEAF");
        walkLeaf(node, RA_REF_USE);
        return;
    }
}

/* --- Destinations and leaves ----------------------------------------------------------- */

void walkDestination(ILNode* node, uint32_t mode)
{
    if (!node)
        return;
    switch (IL_Kind(node)) {
    case IL_PAIR:
        if (!RA_InLocalAlloc)
            RA_NewPair(node, 0);
        for (ILNode* e = IL_ListFirst(node); e;) {
            ILNode* next = IL_NextElement(e);
            walkLeaf(e, mode);
            e = next;
        }
        return;
    case IL_STORE: {
        if (lilGetNodeAttr(node) != ATTR_SIGNED_FIXED_2)
            IL_SetHeader(node, IL_Header(node) & ~((1u << 23) | (1u << 24)));
        if (!MD_CpuHasFpu() && type_kind(node) == ATTR_KIND_FLOAT
            && Attr_FloatClass(IL_GetNodeType(node).Attribute) == 0)
            lilSetNodeAttr(node, ATTR_SIGNED_INT_4);
        const int32_t size = RA_MemAccessSize(node);
        if (type_kind(node) == ATTR_KIND_INTEGER && (size == 1 || size == 2)) {
            TypePair t = IL_GetNodeType(node);
            t.Attribute = (t.Attribute & ~ATTRIB_BYTE_SIZE_MASK) | ((uint32_t)size << ATTRIB_BYTE_SIZE_SHIFT);
            IL_SetNodeType(node, t.Attribute, t.TypeCode);
        } else if (!RA_InLocalAlloc && lilGetNodeAttr(node) == ATTR_FLOAT_4) {
            const ILNode* s = statement_of(node);
            ILNode* src = s && IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 2) : nullptr;
            if (src && IL_KindTable[IL_Kind(src)].typed && lilGetNodeAttr(src) == ATTR_FLOAT_8 &&
                is_leaf_kind(IL_Kind(src))) {
                const int32_t v = RA_VariableNoOf(src, 0);
                RA_VariableTable[v].VarAttr |= 0x4000;
            }
        }
        const bool disp_used = walk_displacement(node, size);
        use(RA_Operand(node, 1));
        if (disp_used)
            use(RA_Operand(node, 2));
        RA_WalkPackedDoubleStore(node);
        return;
    }
    default:
        walkLeaf(node, RA_REF_DEF);
        return;
    }
}

namespace {

/* A global register variable lives in its register in every function of the
 * program: its leaf becomes that register, which the allocator never hands
 * out (its register-table row is fixed), so no reference is made. */
bool walk_global_register(ILNode* node, uint32_t mode)
{
    int32_t reg_no = 0, identifier = 0;
    if (!globalRegisterOfVariable(node, &reg_no, &identifier))
        return false;
    RA_ExtendGlobalRegUse(node, mode);
    const bool definition = (mode & RA_REF_DEF) != 0;
    ILNode* reg = makeRegLeaf(definition, reg_no, identifier);
    Unregister_RefPoint(node);
    IL_SwapNodes(node, reg);
    IL_FreeNode(node);
    if (opt_lopt_opt_reg && Analyze_RefPointsActive) {
        /* the register's data flow reaches beyond the function, as the
         * variable's does: every caller and callee may read and write it */
        Register_RefPoints_Of_Tree(reg);
        if (RefPoint* p = RP(reg)) {
            p->RefFlagWord |= definition ? RF_HasDependenceToOutside : RF_HasDependenceFromOutside;
            if (Object* o = p->Object) {
                o->ObjectFlags |= OF_IsGlobalObject | OF_IsExposed;
                Register_Object_To_Reanalyze(o);
            }
        }
    }
    return true;
}

} // namespace

void walkLeaf(ILNode* node, uint32_t mode)
{
    if (!node)
        return;
    switch (IL_Kind(node)) {
    case IL_BASE_ADDRESS:
        if (RA_AllocPass == 0 && opt_lilgen_gen_load_store_of_call_by_ref_param_in_gra)
            return;
        [[fallthrough]];
    case IL_LIL_ID: {
        if (walk_global_register(node, mode))
            return;
        const uint32_t seed = opt_lopt_all_spill || volatile_leaf(node) ? 0x40000u : 0u;
        reference_identifier(node, mode, seed);
        return;
    }
    case IL_LIL_CONST: {
        const Csym* c = IL_WordPtr<Csym>(node, LIL_WORD_CONST_CSYM);
        if ((c && c->BaseSymbol) || RA_InLocalAlloc)
            return;
        if (MD_CpuHasFpu() || type_kind(node) != ATTR_KIND_FLOAT) {
            RA_NewReference(node, mode, 0);
            return;
        }
        double f = 0;
        bool single = false;
        if (!lilGetFloatConstValue(node, &f, &single))
            return;
        if (single) {
            /* without an FPU a float lives in a general register: its
             * constant is the integer of the same bits */
            int32_t code = 0, part = 0;
            const bool bound = lilRegOfLeaf(node, &code, &part);
            const int32_t bits = (int32_t)Csym_Low(IL_WordPtr<Csym>(node, LIL_WORD_CONST_CSYM));
            ILNode* constant = replace(node, int_const_of(bits, false));
            if (bound)
                lilSetRegOfLeaf(constant, code, part);
            RA_NewReference(constant, mode, 0);
            return;
        }
        /* a double constant needs no variable of its own: no register holds
         * a double here, and its load becomes the loads of its two words
         * where the temporary it goes to becomes a word pair */
        return;
    }
    case IL_LIL_TEMP: {
        const bool global = (IL_Word(node, LIL_WORD_TEMP_MARKS) & TEMP_GLOBAL) != 0;
        /* after global allocation every temporary left is a value to allocate */
        if (global || RA_InLocalAlloc || lilRegOfLeaf(node, nullptr, nullptr) || RA_TempHasRequiredReg(node))
            RA_NewReference(node, mode, in_entry_info(node) ? 0x80080u : 0u);
        return;
    }
    case IL_LIL_OPT_ID: {
        if (walk_global_register(node, mode))
            return;
        const uint32_t seed = opt_lopt_all_spill || volatile_leaf(node) || unoptimizable(node) ? 0x40000u : 0u;
        reference_identifier(node, mode, seed);
        return;
    }
    case IL_LIL_OPT_TEMP: {
        int32_t code = 0, part = 0;
        if (lilRegOfLeaf(node, &code, &part) && fixed_register(code)) {
            /* a fixed register (the stack pointer, GBR) is no candidate: the
             * leaf names the register itself */
            int32_t id = 0;
            const int32_t no = regTableRegNoOfCode(code, &id);
            RA_ExtendGlobalRegUse(node, RA_REF_USE);
            ILNode* reg = makeRegLeaf(mode & RA_REF_DEF, no, regTableIdOfNode(part, node));
            Unregister_RefPoint(node);
            IL_SwapNodes(node, reg);
            IL_FreeNode(node);
            return;
        }
        uint32_t seed = 0;
        if ((mode & RA_REF_DEF) && !(mode & RA_REF_USE))
            seed = temp_definition_seed(node);
        if (unoptimizable(node))
            seed |= 0x40000;
        RA_NewReference(node, mode, seed);
        RA_WalkKeepExpression = 0;
        return;
    }
    case IL_REG: case IL_OPT_REG: {
        int32_t code = 0;
        lilRegOfLeaf(node, &code, nullptr);
        if (!fixed_register(code)) {
            RA_NewReference(node, mode, 0);
            return;
        }
        return;
    }
    case IL_IMMEDIATE: {
        if (need_revise(node)) {
            if (!RA_InLocalAlloc && RA_AllocPass == 0 && need_revise(node) && isStackPointerUpdate(statement_of(node))) {
                auto* c = (RA_FrameImmediateCell*)AllocSectionMemZero(RA_MemFunction, sizeof(RA_FrameImmediateCell));
                c->immediate = node;
                c->word = -1;
                c->next = RA_FrameImmediateList;
                RA_FrameImmediateList = c;
            }
            if (RA_CurrentLayerNo >= 0) {
                RA_LayerInfo& layer = RA_LayerTable[RA_CurrentLayerNo];
                RA_AddLayerPreferredReg(layer, 0, RA_ID_WHOLE, 1, RA_CurrentPPointNo);
            }
            return;
        }
        if (!RA_InLocalAlloc && untyped_immediate(node))
            RA_NewReference(node, mode, 0);
        return;
    }
    case IL_PAIR:
        for (ILNode* e = IL_ListFirst(node); e;) {
            ILNode* next = IL_NextElement(e);
            walkLeaf(e, mode);
            e = next;
        }
        return;
    case IL_LIL_MEM:
        if (!opt_lopt_allow_bit_operations)
            LOGICAL_ERROR(1, "1-bit operation instructions are not supported");
        use(RA_Operand(node, 1));
        if (!RA_Operand(node, 2) || IL_Kind(RA_Operand(node, 2)) != IL_IMMEDIATE)
            LOGICAL_ERROR(1, "not an IMMD node");
        if (need_revise(RA_Operand(node, 2)))
            use(RA_Operand(node, 2));
        return;
    default:
        LOGICAL_ERROR(1, "not a node of class LEAF");
    }
}

/* --- Calls ------------------------------------------------------------------------------ */

void prepareCallArguments(ILNode* list)
{
    if (!list)
        return;
    if (IL_Kind(list) != IL_ARG_REG_LIST)
        LOGICAL_ERROR(1, "not a node of class ARG_REG_LIST");
    /* no argument is a packed variable: a member of a packed structure never
     * lives in a register, the LIL generation reads it into a temporary */
}

void walkCall(ILNode* call)
{
    if (!call || IL_Kind(call) != IL_MACHINE_CALL)
        LOGICAL_ERROR(1, "not a node of class CALL");
    ILNode* callee = RA_Operand(call, 2);
    const int32_t ck = callee ? IL_Kind(callee) : -1;
    if ((ck == IL_LIL_ID || ck == IL_LIL_OPT_ID) && lilRegOfLeaf(callee, nullptr, nullptr)) {
        walkArgumentList(RA_Operand(call, 1));
        use(callee);
        return;
    }
    const DictSymbol* s = RA_SymbolOfLeaf(callee);
    if (ck == IL_LIL_ID && !s)
        s = IL_WordPtr<DictSymbol>(callee, LIL_WORD_ID_SYMBOL);
    if ((ck == IL_LIL_ID || ck == IL_LIL_OPT_ID) && s &&
        (Sym_Kind(s) == KIND_FUNCTION || Sym_Kind(s) == KIND_ENTRY)) {
        if (RA_CurrentLayerNo >= 0) {
            RA_LayerInfo& layer = RA_LayerTable[RA_CurrentLayerNo];
            RA_AddLayerPreferredReg(layer, 3, RA_ID_WHOLE, 1, RA_CurrentPPointNo);
        }
        RA_UsesR3 = 1;
        walkArgumentList(RA_Operand(call, 1));
        return;
    }
    use(callee);
    walkArgumentList(RA_Operand(call, 1));
}

void walkArgumentList(ILNode* list)
{
    if (!list)
        return;
    if (IL_Kind(list) != IL_ARG_REG_LIST)
        LOGICAL_ERROR(1, "not a node of class ARG_REG_LIST");
    ILNode* call = IL_Parent(list);
    int32_t position = 1;
    for (ILNode* a = IL_ListFirst(list); a;) {
        ILNode* next = IL_NextElement(a);
        if (RA_AllocPass == 0) {
            ILNode* v = RA_Operand(a, 1);
            if (v && requires_r0(v)) {
                lilSetRegOfLeaf(v, 0, KXREG_PART_WHOLE);
                RA_CallList = addCallListEntry((RA_CallListCell*)RA_CallList, call, position);
            }
            ++position;
        }
        walkArgument(a);
        a = next;
    }
}

void walkArgument(ILNode* a)
{
    if (!a || IL_Kind(a) != IL_ARG_REG)
        LOGICAL_ERROR(1, "not a node of class ARG_REG");
    ILNode* v = RA_Operand(a, 1);
    if (!v)
        return;
    int32_t code = 0, part = 0;
    const bool required = lilRegOfLeaf(v, &code, &part);
    int64_t value = 0;
    int32_t global_no = 0, global_id = 0;
    if (required && (IL_Kind(v) == IL_LIL_ID || IL_Kind(v) == IL_LIL_OPT_ID) &&
        globalRegisterOfVariable(v, &global_no, &global_id)) {
        /* the argument register gets a copy of the variable's register before
         * the call */
        int32_t id = 0;
        const int32_t no = regTableRegNoOfCode(code, &id);
        const int32_t arg_id = regTableIdOfNode(part, v);
        ILNode *from = nullptr, *to = nullptr;
        ILNode* copy = makeRegCopy(global_no, global_id, no, arg_id, &from, &to);
        RA_InsertBefore(statement_of(a), copy);
        if (Analyze_RefPointsActive)
            Register_RefPoints_Of_Tree(copy);
        RA_NewReference(from, RA_REF_USE, 0);
        RA_NewReference(to, RA_REF_DEF, 0);
        RA_ExtendGlobalRegUse(v, RA_REF_USE);
        v = replace(v, makeRegLeaf(false, no, arg_id));
    } else if (opt_lopt_allocate_const && required && intImmediateValue(v, &value) && fits8(value)) {
        /* the immediate argument is loaded into its register before the call */
        int32_t id = 0;
        const int32_t no = regTableRegNoOfCode(code, &id);
        ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
        IL_SetNodeType(load, RA_TypeInt32.Attribute, RA_TypeInt32.TypeCode);
        ILNode* imm = immediate_of(value, false);
        IL_SetOp(load, 1, imm);
        IL_SetParent(imm, load);
        ILNode* assign = makeAssign(makeRegLeaf(true, no, regTableIdOfNode(part, v)), load);
        RA_InsertBefore(statement_of(a), assign);
        if (Analyze_RefPointsActive)
            Register_RefPoints_Of_Tree(assign);
        walkLeaf(IL_Op(assign, 1), RA_REF_DEF);
        v = replace(v, makeRegLeaf(false, no, regTableIdOfNode(part, v)));
    }
    walkLeaf(v, RA_REF_USE);
}

/* --- Preparations of bit operations ---------------------------------------------------- */

namespace {

/* A fresh optimizer temporary of the type, without a required register (the
 * reference node carries its register in its RefPoint, and a new RefPoint
 * names none). */
ILNode* new_temp(TypePair type, int32_t kind)
{
    ILNode* t = Make_Ref_Node_Of_Object(Create_Temp_Object(type, 0), kind);
    IL_SetNodeType(t, type.Attribute, type.TypeCode);
    return t;
}

/* A use of the temporary that a definition made. */
ILNode* temp_use(const ILNode* t)
{
    return raUseOfLeaf(t);
}

/* Inserts a new statement before the anchor's, registers and walks it. */
void insert_and_walk(ILNode* anchor_stmt, ILNode* stmt)
{
    RA_InsertBefore(anchor_stmt, stmt);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(stmt);
    walkStatement(stmt);
}

/* t <- LOAD_CONSTANT(c) before the statement; c is taken over. */
ILNode* load_constant_temp(ILNode* anchor_stmt, ILNode* c)
{
    ILNode* t = new_temp(RA_TypeInt32, REF_DEFINE);
    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
    lilSetNodeAttr(load, ATTR_POINTER);
    IL_SetOp(load, 1, c);
    IL_SetParent(c, load);
    insert_and_walk(anchor_stmt, makeAssign(t, load));
    return t;
}

bool rn_leaf_outside_r0_r15(const ILNode* n)
{
    const int32_t k = n ? IL_Kind(n) : 0;
    if (k != IL_OPT_REG && k != IL_LIL_OPT_ID && k != IL_LIL_OPT_TEMP)
        return false;
    int32_t code = 0;
    if (!lilRegOfLeaf(n, &code, nullptr))
        return false;
    int32_t id = 0;
    const int32_t no = regTableRegNoOfCode(code, &id);
    return no < 0 || no > 15;
}

} // namespace

bool isPlainDestination(const ILNode* stmt)
{
    const ILNode* d = stmt && IL_Kind(stmt) == IL_LIL_ASSIGN ? IL_Op(stmt, 1) : nullptr;
    if (!d)
        return true;
    const int32_t k = IL_Kind(d);
    if (k == IL_LIL_MEM)
        return false;
    if (k != IL_OPT_REG && k != IL_LIL_OPT_ID && k != IL_LIL_OPT_TEMP)
        return true;
    int32_t code = 0, part = 0;
    if (!lilRegOfLeaf(d, &code, &part))
        return true;
    int32_t id = 0;
    const int32_t no = regTableRegNoOfCode(code, &id);
    if (code == KXREG_SR)
        id = regTableIdOfNode(part, d);
    return !(no == 17 && id == 4);
}

ILNode* RA_CopyToIntTemp(ILNode* x)
{
    ILNode* stmt = statement_of(x);
    ILNode* t = new_temp(RA_TypeInt32, REF_DEFINE);
    ILNode* copy = makeUnaryAssign(t, IL_CopyTree(x), IL_INT_COPY);
    insert_and_walk(stmt, copy);
    return replace(x, temp_use(t));
}

/* The address constant a load or store is based on goes into a pointer
 * temporary of its own, loaded just before the access; the statement that
 * loads it is returned. */
ILNode* RA_LoadBaseIntoTemp(ILNode* base)
{
    ILNode* stmt = statement_of(base);
    ILNode* t = load_constant_temp(stmt, IL_CopyTree(base));
    replace(base, temp_use(t));
    return statement_of(t);
}

/* --- Preparations of assignments ----------------------------------------------------------- */

namespace {

/* The type of a value copied into a temporary of its own: its own, a word
 * for an immediate, and for a register leaf, which carries none, that of the
 * operation it feeds. */
TypePair value_type(const ILNode* x)
{
    if (IL_KindTable[IL_Kind(x)].typed)
        return IL_GetNodeType(x);
    if (IL_Kind(x) == IL_IMMEDIATE)
        return RA_TypeInt32;
    const ILNode* p = IL_Kind(x) == IL_REG ? IL_Parent(x) : nullptr;
    if (p && IL_KindTable[IL_Kind(p)].typed)
        return IL_GetNodeType(p);
    LOGICAL_ERROR(1, "a node out of range was input");
}

/* A reference of the leaf's Object of the given kind, typed like the leaf. */
ILNode* ref_like(const ILNode* leaf, int32_t kind)
{
    ILNode* r = Make_Ref_Node_Of_Object(Get_Object_Of_Node(leaf), kind);
    const TypePair type = IL_GetNodeType(leaf);
    IL_SetNodeType(r, type.Attribute, type.TypeCode);
    return r;
}

} // namespace

/* A register leaf carries no type: the copy into it takes the type of the
 * value it copies. */
ILNode* RA_MakeTypedCopy(ILNode* destination, ILNode* source)
{
    const auto typed = [](const ILNode* n) { return n && IL_KindTable[IL_Kind(n)].typed; };
    const ILNode* typer = typed(destination)                                          ? destination
                          : destination && IL_Kind(destination) == IL_REG && typed(source) ? source
                                                                                           : nullptr;
    if (!typer)
        LOGICAL_ERROR(1, "the destination of a typed copy has no data type");
    const int32_t attr = lilGetNodeAttr(typer);
    int32_t kind = IL_INT_COPY;
    if (attr == ATTR_FLOAT_4 || attr == ATTR_FLOAT_8)
        kind = IL_FLOAT_COPY;
    else if (attr < ATTR_SIGNED_INT_1 || attr > ATTR_POINTER)
        LOGICAL_ERROR(1, "an unsupported type was input");
    ILNode* copy = IL_NewNode(kind);
    const TypePair type = IL_GetNodeType(typer);
    IL_SetNodeType(copy, type.Attribute, type.TypeCode);
    IL_SetOp(copy, 1, source);
    IL_SetParent(source, copy);
    return makeAssign(destination, copy);
}

ILNode* RA_CopyToReturnTemp(ILNode* x)
{
    ILNode* stmt = statement_of(x);
    ILNode* t = new_temp(value_type(x), REF_DEFINE);
    insert_and_walk(stmt, RA_MakeTypedCopy(t, IL_CopyTree(x)));
    return replace(x, temp_use(t));
}

ILNode* RA_CopyResultFromTemp(ILNode* d, ILNode* t)
{
    if (t && IL_Kind(t) != IL_LIL_OPT_TEMP)
        LOGICAL_ERROR(1, "a node other than LIL_OPT_TEMP");
    ILNode* stmt = statement_of(d);
    ILNode* def = t ? ref_like(t, REF_DEFINE) : new_temp(value_type(d), REF_DEFINE);
    IL_SwapNodes(d, def);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(def);
    ILNode* after = RA_MakeTypedCopy(d, temp_use(def));
    RA_InsertAfter(stmt, after);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(after);
    return after;
}

/* The floating-point operations write their first operand (FMAC its
 * addend): a destination that is the other operand gets the operands
 * swapped where the operation commutes, or the work goes through a
 * temporary that takes the operand to be written first and gives the result
 * to the destination after the statement. */
ILNode* RA_PrepareFloatTwoAddress(ILNode* stmt)
{
    ILNode* d = RA_Operand(stmt, 1);
    ILNode* src = RA_Operand(stmt, 2);
    if (!d || !src)
        return nullptr;
    ILNode* a = RA_Operand(src, 1);
    ILNode* b = RA_Operand(src, 2);
    switch (IL_Kind(src)) {
    case IL_FLOAT_ADD: case IL_FLOAT_MPY:
        if ((IL_Kind(src) == IL_FLOAT_MPY && a && IL_Kind(a) == IL_PAIR) || isSameLeaf(d, a) || !isSameLeaf(d, b))
            return nullptr;
        IL_SetOp(src, 1, b);
        IL_SetOp(src, 2, a);
        if (Analyze_RefPointsActive)
            Register_RefPoints_Of_Tree(src);
        return nullptr;
    case IL_FLOAT_SUB: case IL_FLOAT_DIV:
        if (isSameLeaf(d, a) || !isSameLeaf(d, b))
            return nullptr;
        return RA_CopyResultFromTemp(d, RA_CopyToReturnTemp(a));
    case IL_FLOAT_MPY_ADDSUB: {
        ILNode* c = RA_Operand(src, 3);
        if (isSameLeaf(d, c) || (!isSameLeaf(d, a) && !isSameLeaf(d, b)))
            return nullptr;
        return RA_CopyResultFromTemp(d, RA_CopyToReturnTemp(c));
    }
    default:
        return nullptr;
    }
}

/* The one-bit shifts that set T leave the bits above a narrow unsigned value
 * in its register where these models keep them: the value is cleared to its
 * own width first. */
ILNode* RA_ZeroExtendBeforeShift(ILNode* stmt, ILNode* v)
{
    const int32_t attr = lilGetNodeAttr(v);
    const int32_t width = attr == ATTR_UNSIGNED_INT_1 ? 8 : attr == ATTR_UNSIGNED_INT_2 ? 16 : 0;
    if (!width)
        LOGICAL_ERROR(1, "the value to extend before a shift is not an unsigned 1- or 2-byte integer");
    ILNode* get = IL_NewNode(IL_BITFIELD_GET);
    lilSetNodeAttr(get, ATTR_UNSIGNED_INT_4);
    Lil_SetField(get, LF_BitfieldGetBitPosition, 32 - width);
    Lil_SetField(get, LF_BitfieldGetBitLength, width);
    ILNode* operand = ref_like(v, REF_USE);
    IL_SetOp(get, 1, operand);
    IL_SetParent(operand, get);
    ILNode* extension = makeAssign(ref_like(v, REF_DEFINE), get);
    insert_and_walk(stmt, extension);
    return extension;
}

/* A global register variable of 1 or 2 bytes holds only its own bytes: before
 * a use that reads the register wider (an address, a shift count, a wider
 * store or operation) the register is extended in place. */
void RA_ExtendGlobalRegUse(ILNode* x, uint32_t flags)
{
    ILNode* parent = x ? IL_Parent(x) : nullptr;
    if (!parent || !(flags & RA_REF_USE))
        return;
    int32_t width = 0;
    switch (IL_Kind(parent)) {
    case IL_LOAD: case IL_STORE: case IL_LEFT_SHIFT: case IL_RIGHT_SHIFT:
        width = 4;
        break;
    case IL_LIL_ASSIGN: {
        ILNode* d = RA_Operand(parent, 1);
        if (d && IL_Kind(d) == IL_STORE && d != x) {
            width = RA_MemAccessSize(d);
            if (width != 1 && width != 2 && width != 4 && width != 8)
                LOGICAL_ERROR(1, "the store byte count is wrong");
        }
        break;
    }
    default:
        break;
    }
    if (!IL_KindTable[IL_Kind(x)].typed)
        return;
    if (width == 0) {
        if (!IL_KindTable[IL_Kind(parent)].typed)
            return;
        switch (lilGetNodeAttr(parent)) {
        case ATTR_SIGNED_INT_1: case ATTR_UNSIGNED_INT_1: width = 1; break;
        case ATTR_SIGNED_INT_2: case ATTR_UNSIGNED_INT_2: width = 2; break;
        case ATTR_SIGNED_INT_4: case ATTR_UNSIGNED_INT_4: width = 4; break;
        default: return;
        }
    }
    ILNode* ext = nullptr;
    switch (lilGetNodeAttr(x)) {
    case ATTR_SIGNED_INT_1:
    case ATTR_SIGNED_INT_2: {
        const int32_t size = lilGetNodeAttr(x) == ATTR_SIGNED_INT_1 ? 1 : 2;
        if (width <= size)
            return;
        ext = IL_NewNode(IL_SIGN_EXTEND);
        lilSetNodeAttr(ext, ATTR_SIGNED_INT_4);
        Lil_SetField(ext, LF_SourceByteSize, size);
        break;
    }
    case ATTR_UNSIGNED_INT_1:
    case ATTR_UNSIGNED_INT_2: {
        const int32_t size = lilGetNodeAttr(x) == ATTR_UNSIGNED_INT_1 ? 1 : 2;
        if (width <= size)
            return;
        ext = IL_NewNode(IL_BITFIELD_GET);
        lilSetNodeAttr(ext, ATTR_UNSIGNED_INT_4);
        Lil_SetField(ext, LF_BitfieldGetBitPosition, 32 - 8 * size);
        Lil_SetField(ext, LF_BitfieldGetBitLength, 8 * size);
        break;
    }
    default:
        return;
    }
    int32_t reg_no = 0, identifier = 0;
    if (!globalRegisterOfVariable(x, &reg_no, &identifier)) {
        /* a temporary bound to a fixed register names no variable whose
         * bytes are known narrow: nothing to extend */
        IL_FreeNode(ext);
        return;
    }
    ILNode* operand = makeRegLeaf(false, reg_no, identifier);
    IL_SetOp(ext, 1, operand);
    IL_SetParent(operand, ext);
    ILNode* extension = makeAssign(makeRegLeaf(true, reg_no, identifier), ext);
    RA_InsertBefore(statement_of(x), extension);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(extension);
}

/* In position-independent code a call through a temporary loaded with the
 * address of a function defined here becomes a call of the function itself
 * (a PC-relative branch), unless the temporary has other uses. */
int32_t RA_DirectCallThroughConst(ILNode* stmt, ILNode* t, ILNode* c, ILNode* callee)
{
    if (!t || IL_Kind(t) != IL_LIL_OPT_TEMP) {
        LogicalError(__FILE__, __LINE__, 1, "a node other than LIL_OPT_TEMP", nullptr);
        return 0;
    }
    if (RA_UseCount(t) > 1)
        return 0;
    ILNode* id = IL_NewNode(IL_LIL_ID);
    const TypePair type = IL_GetNodeType(c);
    IL_SetNodeType(id, type.Attribute, type.TypeCode);
    IL_SetWordPtr(id, LIL_WORD_ID_SYMBOL, lilGetConstDictField(c));
    replace(callee, id);
    BBlock_DeleteStmt(stmt, 1);
    return 1;
}

/* The preserved register that a register-bank call goes through: the one
 * its target must have, or (for a target in a register, and one free to go
 * anywhere) the highest of R14 down to R8 that no global register variable
 * holds.  With all seven held the call cannot be made. */
ILNode* RA_CalleeSavedTargetReg(const ILNode* p)
{
    int32_t code = 0;
    const bool register_leaf = IL_Kind(p) == IL_OPT_REG || IL_Kind(p) == IL_REG;
    if (!register_leaf && lilRegOfLeaf(p, &code, nullptr)) {
        int32_t id = 0;
        const int32_t no = regTableRegNoOfCode(code, &id);
        if (no < RA_NO_R8 || no > RA_NO_R14) {
            LogicalError(__FILE__, __LINE__, 1, "a register other than callee-saved is specified", nullptr);
            return nullptr;
        }
        return makeRegLeaf(true, no, RA_ID_WHOLE);
    }
    for (int32_t no = RA_NO_R14; no >= RA_NO_R8; --no)
        if (!isCalleeSavedRegClaimed(regTableCodeOfIndex(regTableIndex(no, RA_ID_WHOLE))))
            return makeRegLeaf(true, no, RA_ID_WHOLE);
    Back_IssueMessage(2855, nullptr);
    std::exit(BACK_EXIT_CANNOT_GO_ON);
}

/* A register-bank call (sr_jsr) jumps after the new status has switched the
 * bank of R0-R7: its target is taken into a preserved register by a
 * statement before the call, which is given back (null when the target
 * already is one). */
ILNode* RA_LoadCallTarget(ILNode* call)
{
    ILNode* p = RA_Operand(call, 2);
    if (!p)
        return nullptr;
    /* a register leaf is an OPT_REG, or a REG where the allocator makes no
     * optimizable register leaves (the target that an earlier walk gave) */
    if (IL_Kind(p) == IL_OPT_REG || IL_Kind(p) == IL_REG) {
        int32_t code = 0, id = 0;
        const int32_t no = lilRegOfLeaf(p, &code, nullptr) ? regTableRegNoOfCode(code, &id) : -1;
        if (no >= RA_NO_R8 && no <= RA_NO_R14)
            return nullptr;
    }
    ILNode* r = RA_CalleeSavedTargetReg(p);
    if (!r) {
        LogicalError(__FILE__, __LINE__, 1, "no node was made", nullptr);
        return nullptr;
    }
    ILNode* stmt = statement_of(call);
    ILNode* target = IL_CopyTree(r);
    IL_SwapNodes(p, target);
    const DictSymbol* symbol = IL_Kind(p) == IL_LIL_ID ? IL_WordPtr<DictSymbol>(p, LIL_WORD_ID_SYMBOL) : nullptr;
    ILNode* load;
    if (symbol && Sym_Kind(symbol) == KIND_FUNCTION) {
        ILNode* address = IL_NewNode(IL_LOAD_CONSTANT);
        lilSetNodeAttr(address, ATTR_POINTER);
        ILNode* c = lilMakeAddressConst(const_cast<DictSymbol*>(symbol), 0, 0);
        IL_SetOp(address, 1, c);
        IL_SetParent(c, address);
        IL_FreeTree(p);
        load = makeAssign(r, address);
    } else {
        load = makeUnaryAssign(r, p, IL_INT_COPY);
    }
    RA_InsertBefore(stmt, load);
    if (Analyze_RefPointsActive) {
        Register_RefPoints_Of_Tree(target);
        Register_RefPoints_Of_Tree(load);
    }
    return load;
}

void RA_MoveCallTarget(ILNode* call)
{
    if (ILNode* load = RA_LoadCallTarget(call))
        walkStatement(load);
}

/* An offset from the stack pointer that the frame makes too far for the
 * 8-bit add is loaded as a constant of its own. */
void RA_SplitFarStackOffset(ILNode* add)
{
    ILNode* imm = RA_Operand(add, 2);
    int64_t v = 0;
    if (!imm || IL_Kind(imm) != IL_IMMEDIATE || !intImmediateValue(imm, &v) || !sp_offset(imm) || need_revise(imm) ||
        fits8(frame_size() + v) || !MsgNumberFilter(7))
        return;
    ILNode* stmt = statement_of(add);
    ILNode* t = new_temp(RA_TypeInt32, REF_DEFINE);
    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
    lilSetNodeAttr(load, ATTR_SIGNED_INT_4);
    ILNode* c = int_const_of(v, true);
    IL_SetOp(load, 1, c);
    IL_SetParent(c, load);
    replace(imm, temp_use(t));
    insert_and_walk(stmt, makeAssign(t, load));
}

/* The offset of a symbol from GBR that an address adds to GBR is loaded as a
 * constant of its own: the add takes no immediate that wide. */
void RA_LoadGbrOffsetConst(ILNode* c)
{
    ILNode* stmt = statement_of(c);
    ILNode* copy = IL_CopyTree(c);
    Lil_SetField(copy, LF_LilConstIsOffsetFromGBR, 1);
    ILNode* t = load_constant_temp(stmt, copy);
    replace(c, temp_use(t));
}

/* --- DSP register classes of operands and destinations --------------------------------- */

namespace {

TypePair dsp_type_of_attr(int32_t attr)
{
    switch (attr) {
    case ATTR_SIGNED_FIXED_2: return RA_TypeFixed16;
    case ATTR_SIGNED_FIXED_4: return RA_TypeFixed32;
    case ATTR_SIGNED_ACCUM_4: return RA_TypeAccum32;
    case ATTR_SIGNED_ACCUM_8: return RA_TypeAccum64;
    default: LOGICAL_ERROR(1, "a type other than fixed point");
    }
}

/* The mask an occurrence demands, narrowed by its variable's so far. */
uint32_t demanded_mask(const ILNode* x)
{
    uint32_t m = RA_RefDSPMask(x);
    const int32_t v = RA_LookupVariableOfLeaf(x);
    if (v >= 0)
        m = RA_MaskAnd(RA_VariableTable[v].dsp_mask, m);
    return m;
}

bool required_register_misfits(const ILNode* x, uint32_t mask)
{
    const int32_t k = IL_Kind(x);
    if (k != IL_OPT_REG && k != IL_LIL_OPT_ID && k != IL_LIL_OPT_TEMP)
        return false;
    int32_t code = 0, part = 0;
    if (!lilRegOfLeaf(x, &code, &part) || code == 0)
        return false;
    return !RA_RegFitsMask(regTableRegNoOfCode(code, nullptr), mask);
}

int32_t attr_for_class(const ILNode* x)
{
    const TypePair t = IL_GetNodeType(x);
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (t.TypeCode & TYPECODE_IS_STRUCTURE)
        return ATTR_STRUCTURE;
    return lilGetNodeAttr(x);
}

bool dsp_class_leaf(const ILNode* x)
{
    if (!x)
        return false;
    const int32_t k = IL_Kind(x);
    const int32_t tk = Lil_TypeKind(x);
    return (k == IL_LIL_OPT_TEMP || k == IL_OPT_REG || k == IL_LIL_OPT_ID) &&
           (tk == ATTR_KIND_FIXED || tk == ATTR_KIND_ACCUM);
}

} // namespace

/* A value copied into a new temporary of its class before its statement,
 * the operand reading the copy. */
ILNode* RA_SetDspClass(ILNode* x, int32_t attr)
{
    const TypePair type = dsp_type_of_attr(attr);
    ILNode* stmt = statement_of(x);
    ILNode* t = new_temp(type, REF_DEFINE);
    insert_and_walk(stmt, makeDspCopy(t, IL_CopyTree(x), type));
    return replace(x, temp_use(t));
}

ILNode* RA_FitDspOperand(ILNode* x)
{
    const uint32_t m = demanded_mask(x);
    const bool copy = m == 0 || required_register_misfits(x, m) ||
                      (RA_InLocalAlloc && IL_Kind(x) == IL_LIL_OPT_TEMP && (m == 0x10000u || m == 0x40000u));
    return copy ? RA_SetDspClass(x, attr_for_class(x)) : x;
}

/* The destination written into a new temporary of its class, copied into
 * the destination after the statement; the copy is given back for the walk
 * to take after the statement. */
ILNode* RA_SplitDspStore(ILNode* d, int32_t attr)
{
    const TypePair type = dsp_type_of_attr(attr);
    ILNode* stmt = statement_of(d);
    ILNode* t = new_temp(type, REF_DEFINE);
    ILNode* copy = makeDspCopy(IL_CopyTree(d), temp_use(t), type);
    RA_InsertAfter(stmt, copy);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(copy);
    replace(d, t);
    return copy;
}

ILNode* RA_FitDspDestination(ILNode* d)
{
    const uint32_t m = demanded_mask(d);
    if (m == 0 || required_register_misfits(d, m))
        return RA_SplitDspStore(d, attr_for_class(d));
    return nullptr;
}

ILNode* RA_FitDspValues(ILNode* s)
{
    ILNode* d = IL_Op(s, 1);
    ILNode* src = IL_Op(s, 2);
    if (!src)
        return nullptr;
    const bool first_global = RA_AllocPass == 0 && !RA_InLocalAlloc;
    if (IL_Kind(src) == IL_SPECIAL_COPY) {
        ILNode* x = RA_Operand(src, 1);
        auto keeps_class = [&](const ILNode* n) {
            return first_global || IL_Kind(n) == IL_OPT_REG || Lil_TypeKind(n) != ATTR_KIND_ACCUM;
        };
        if (dsp_class_leaf(x)) {
            if (keeps_class(x))
                RA_FitDspOperand(x);
            else
                RA_SetDspClass(x, ATTR_SIGNED_FIXED_4);
            return nullptr;
        }
        if (dsp_class_leaf(d)) {
            if (keeps_class(d))
                return RA_FitDspDestination(d);
            ILNode* q = RA_SplitDspStore(d, ATTR_SIGNED_FIXED_4);
            lilSetNodeAttr(src, ATTR_SIGNED_FIXED_4);
            return q;
        }
        return nullptr;
    }
    if (IL_Kind(src) == IL_LIL_DSP) {
        switch (Lil_GetField(src, LF_LilDspCode)) {
        case 2: case 3: case 5: case 10: case 12: case 14: case 15: case 16: case 17:
            for (int i = 1; i <= 2; ++i) {
                ILNode* x = RA_Operand(src, i);
                const int32_t k = x ? IL_Kind(x) : 0;
                if (k == IL_LIL_OPT_TEMP || k == IL_OPT_REG || k == IL_LIL_OPT_ID)
                    RA_FitDspOperand(x);
            }
            break;
        default:
            break;
        }
    }
    return nullptr;
}

/* The access's base and displacement summed into a new temporary before
 * statement a: the access then reads the temporary at displacement 0. */
static ILNode* sum_address_first(ILNode* a, ILNode* b, ILNode* o, ILNode* addend)
{
    ILNode* t = new_temp(RA_TypeInt32, REF_DEFINE);
    ILNode* sum = IL_NewNode(IL_INT_ADD);
    IL_SetNodeType(sum, RA_TypeInt32.Attribute, RA_TypeInt32.TypeCode);
    raSetOp(sum, 1, IL_CopyTree(b));
    raSetOp(sum, 2, addend);
    insert_and_walk(a, makeAssign(t, sum));
    replace(o, immediate_of(0, false));
    replace(b, temp_use(t));
    return t;
}


/* The DSP transfers take no displacement: a fixed-point access at a
 * displacement, or at one of the stack pointer, gets its address summed
 * into a register of its own first. */
void RA_SplitDspMemDisplacement(ILNode* a)
{
    ILNode* d = IL_Op(a, 1);
    ILNode* m = d && IL_Kind(d) == IL_STORE ? d : IL_Op(a, 2);
    if (!m || (IL_Kind(m) != IL_LOAD && IL_Kind(m) != IL_STORE))
        LOGICAL_ERROR(1, "a node other than LOAD/STORE appeared");
    ILNode* b = RA_Operand(m, 1);
    ILNode* o = RA_Operand(m, 2);
    int32_t code = 0;
    const bool stack = b && lilRegOfLeaf(b, &code, nullptr) && code == KXREG_R15;
    int64_t v = 0;
    if (!b || !o || (!stack && RA_IntValueOf(o, &v) && v == 0))
        return;
    const ILNode* parent = IL_ParentThroughLinks(a);
    if (parent && IL_Kind(parent) == IL_COMBINE)
        return;
    ILNode* addend = nullptr;
    if (IL_Kind(o) == IL_IMMEDIATE && !need_revise(o) && intImmediateValue(o, &v) && !fits8(frame_size() + v))
        addend = temp_use(load_constant_temp(a, int_const_of(v, stack)));
    else
        addend = IL_CopyTree(o);
    sum_address_first(a, b, o, addend);
}

/* A store at an index register that becomes two word stores gets its
 * address summed into a register of its own first, so that the words are at
 * displacements 0 and 4 of it. */
void RA_SumStoreAddress(ILNode* a, ILNode* store)
{
    ILNode* b = RA_Operand(store, 1);
    ILNode* o = RA_Operand(store, 2);
    if (!b || !o)
        LOGICAL_ERROR(1, "a store without its base or displacement");
    sum_address_first(a, b, o, IL_CopyTree(o));
}

void RA_PrepareBitOperation(ILNode* a)
{
    ILNode* d = IL_Op(a, 1);
    ILNode* m = RA_Operand(IL_Op(a, 2), 1);
    if (!m || IL_Kind(m) != IL_LIL_MEM) {
        if (rn_leaf_outside_r0_r15(m))
            LOGICAL_ERROR(1, "a node other than an Rn designation is the first child of bit_op");
        return;
    }
    ILNode* dest_mem = d && IL_Kind(d) == IL_LIL_MEM ? d : nullptr;
    ILNode* b = RA_Operand(m, 1);
    const int32_t bk = b ? IL_Kind(b) : 0;
    if (bk == IL_LIL_CONST) {
        ILNode* t = load_constant_temp(a, IL_CopyTree(b));
        b = replace(b, temp_use(t));
        if (dest_mem)
            replace(RA_Operand(dest_mem, 1), temp_use(t));
    } else if (bk == IL_LIL_OPT_ID && dest_mem) {
        b = RA_CopyToIntTemp(b);
        replace(RA_Operand(dest_mem, 1), temp_use(b));
    } else if (bk == IL_LIL_OPT_ID || rn_leaf_outside_r0_r15(b)) {
        LOGICAL_ERROR(1, "a node other than an Rn designation is the first child of lil_mem");
    }
    ILNode* o = RA_Operand(m, 2);
    const int32_t ok = o ? IL_Kind(o) : 0;
    const bool f = (ok == IL_IMMEDIATE || ok == IL_LIL_CONST) && sp_offset(o);
    const int64_t extent = f ? frame_size() : 0;
    int64_t v = 0;
    const bool has_value = o && RA_IntValueOf(o, &v);
    const bool fits = has_value && displacementFits12(v + extent, RA_MemAccessSize(m));
    if (ok == IL_IMMEDIATE && (need_revise(o) || fits))
        return;
    if (ok == IL_LIL_CONST && !Lil_GetField(o, LF_LilConstIsOffsetFromGBR) && fits) {
        replace(o, immediate_of(v, f));
        if (dest_mem)
            replace(RA_Operand(dest_mem, 2), immediate_of(v, f));
        return;
    }
    ILNode* addend = nullptr;
    if (ok == IL_IMMEDIATE || ok == IL_LIL_CONST)
        addend = temp_use(load_constant_temp(a, ok == IL_LIL_CONST ? IL_CopyTree(o) : int_const_of(v, f)));
    else
        addend = IL_CopyTree(o);
    ILNode* t = sum_address_first(a, b, o, addend);
    if (dest_mem) {
        replace(RA_Operand(dest_mem, 2), immediate_of(0, false));
        replace(RA_Operand(dest_mem, 1), temp_use(t));
    }
}

/* A logical operation on a byte through GBR (AND, OR, XOR, TST with the
 * displacement in R0), TAS on the byte its first operand addresses, or
 * SLEEP_I.  As a statement a displacement with a symbol is loaded into R0 by
 * a statement of its own; the GBR-relative operation counts as a call unless
 * lopt,alloc_treat_gbr_relative_inst_as_call is off (TAS and SLEEP_I always
 * do). */
void RA_WalkMemDirect(ILNode* node, bool statement)
{
    constexpr int32_t kTas = 4, kSleep = 5;
    const int32_t code = Lil_GetField(node, LF_MemDirectCode);
    RA_NewPPoint(statement_of(node), RA_PP_ORDINARY, nullptr);
    if (!statement && code == kSleep) {
        ILNode* first = RA_Operand(node, 1);
        if (first)
            first = replace(first, makeRegLeaf(false, 0, RA_ID_WHOLE));
        if (ILNode* d = destination_of(node))
            replace(d, makeRegLeaf(true, 0, RA_ID_WHOLE));
        use(first);
        RA_NewPPoint(statement_of(node), RA_PP_CALL, node);
        return;
    }
    use(RA_Operand(node, 1));
    if (code != kTas) {
        RA_GbrAccessSeen = 1;
        ILNode* disp = RA_Operand(node, 2);
        int64_t v = 0;
        if (disp && IL_Kind(disp) == IL_IMMEDIATE && intImmediateValue(disp, &v))
            disp = replace(disp, int_const_of(v, false));
        if (statement && disp && IL_Kind(disp) == IL_LIL_CONST && lilGetConstDictField(disp)) {
            if (!opt_lopt_use_autogbr && !Lil_GetField(disp, LF_LilConstIsOffsetFromGBR))
                LOGICAL_ERROR(1, "the GBR offset flag of a memory-direct displacement is missing");
            ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
            lilSetNodeAttr(load, ATTR_POINTER);
            ILNode* c = IL_CopyTree(disp);
            IL_SetOp(load, 1, c);
            IL_SetParent(c, load);
            insert_and_walk(statement_of(node), makeAssign(makeRegLeaf(true, 0, RA_ID_WHOLE), load));
            disp = replace(disp, makeRegLeaf(false, 0, RA_ID_WHOLE));
        } else if (disp) {
            require(disp, KXREG_R0, KXREG_PART_WHOLE);
        }
        RA_UsesR0 = 1;
        use(disp);
        if (!opt_lopt_alloc_treat_gbr_relative_inst_as_call)
            return;
    }
    RA_NewPPoint(statement_of(node), RA_PP_CALL, statement ? statement_of(node) : node);
}

namespace {

/* Every reference of the Object in the loop's blocks is a true use. */
bool only_true_uses_in(const Object* o, const Loop* c)
{
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || Cflow_LoopOfRefBlock(rb) != c)
            continue;
        for (const ILNode* n = rb->FirstRefPoint; n; n = RP(n) ? RP(n)->NextRef : nullptr) {
            const RefPoint* r = RP(n);
            if (!r || RP_Type(r) != TRUE_REF || RP_Kind(r) != REF_USE)
                return false;
        }
    }
    return true;
}

} // namespace

bool isPointerStepBeforeInnerLoop(const ILNode* p)
{
    const ILNode* stmt = p ? IL_Parent(p) : nullptr;
    if (!stmt || IL_Kind(stmt) != IL_LIL_ASSIGN || IL_Op(stmt, 1) != p)
        return false;
    const ILNode* add = IL_Op(stmt, 2);
    if (!add || IL_Kind(add) != IL_INT_ADD)
        return false;
    int64_t k = 0;
    const ILNode* q = RA_Operand(add, 1);
    if (!intImmediateValue(RA_Operand(add, 2), &k) || !fits8(k) || !q ||
        (IL_Kind(q) != IL_LIL_OPT_TEMP && IL_Kind(q) != IL_LIL_OPT_ID) || attr_for_class(q) != ATTR_POINTER)
        return false;
    const RefPoint* rp = RP(p);
    if (!rp || !rp->RefBlock || !rp->RefBlock->BBlock)
        return false;
    BBlock* block = rp->RefBlock->BBlock;
    const Loop* l = Cflow_LoopOfRefBlock(rp->RefBlock);
    Loop* c = l ? l->FirstChildLoop : nullptr;
    if (!c || c->FirstChildLoop || c->LoopPreheader != block)
        return false;
    Object* po = rp->Object;
    if (!po || po == Dflow_Sentinels[SENT_SIDE_EFFECT])
        LOGICAL_ERROR(1, "a dummy variable has no dependence");
    if (po->AnalysisLevel != FULL_DEPENDENCE || !only_true_uses_in(po, c))
        return false;
    for (const Dependence* d = rp->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != FLOW_DEPENDENCE)
            continue;
        const RefPoint* u = d->OppositeSide ? RP(d->OppositeSide) : nullptr;
        if (!u || RP_Type(u) != TRUE_REF || !u->RefBlock || Cflow_LoopOfRefBlock(u->RefBlock) != c)
            return false;
    }
    Object* qo = Lil_OptObject(q);
    return qo && qo->AnalysisLevel == FULL_DEPENDENCE && Is_Object_Live_At_BBlock_Entry(c->LoopHeader, qo) &&
           !(qo->ObjectFlags & 1u) && !Def_Exists_Between_Node_And_BBlock(qo, const_cast<ILNode*>(stmt), c->LoopHeader) &&
           Is_Object_Used_In_Loop(qo, c) && !Is_Object_Defined_In_Loop(qo, c);
}
