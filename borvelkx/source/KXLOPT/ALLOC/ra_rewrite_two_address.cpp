/*
 * The two-address form of KX arithmetic, before and after allocation.
 *
 * Without optimization the statements are put into the form before the
 * block-local allocation, on temporaries (noopt::make_two_address, run by
 * local_alloc_noopt.cpp): t = a + b becomes t = a; t = t + b.
 *
 * The two-address and fixed-register fix-up after allocation.  The allocator
 * gives every operand of a three-address statement any register, but most
 * KX instructions overwrite their first operand, and divides (and the marked
 * KXM multiply) read their second operand from R0.  Each statement that does
 * not fit one instruction gets register copies around it: the first operand
 * is copied into the destination first, or, when the destination is also the
 * second operand, the work goes through R0.  The same walk removes same-
 * register DSP copies, repeats the sign into the guard bits of a fixed-point
 * result in an accumulator, and turns copies of constants into constant loads.
 */
#include <initializer_list>
#include <utility>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "KXLOPT/ALLOC/KX_local_alloc.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/local_alloc_noopt_parts.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/md_operation_forms.h"
#include "MD/md_reg_query.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

#define RA_FIX_SOURCE "KXLOPT/ALLOC/alloc_main"

namespace {

[[noreturn]] void fix_error(int line, const char* text) { LogicalError(RA_FIX_SOURCE, line, 1, text, nullptr); }

bool is_kind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

void set_op(ILNode* n, int i, ILNode* child)
{
    IL_SetOp(n, i, child);
    if (child)
        IL_SetParent(child, n);
}

void type_of(ILNode* n, const TypePair& t) { IL_SetNodeType(n, t.Attribute, t.TypeCode); }

struct Reg {
    int32_t no = -1;
    int32_t id = 0;
    bool valid = false;
};

Reg reg_of(const ILNode* leaf)
{
    Reg r;
    r.valid = leaf && raRegOfAnyLeaf(leaf, &r.no, &r.id);
    return r;
}
bool same_reg(const Reg& a, const Reg& b) { return a.valid && b.valid && a.no == b.no && a.id == b.id; }

void mark_changed(BBlock* b) { raMarkBlockChanged(b); }

void register_refs(ILNode* tree)
{
    if (Analyze_RefPointsActive && tree)
        Register_RefPoints_Of_Tree(tree);
}

/* Replaces the operand by a fresh use of the register. */
void replace_by_reg(ILNode* old_node, const ILNode* leaf)
{
    ILNode* copy = IL_CopyNode(leaf);
    IL_MoveOperandsAndReplace(old_node, copy);
    register_refs(copy);
}

ILNode* insert_copy(ILNode* anchor, BBlock* b, const Reg& to, const Reg& from, bool before, ILNode** dest_leaf)
{
    ILNode* src_leaf = nullptr;
    ILNode* stmt = raRegCopyStmt(from.no, from.id, to.no, to.id, &src_leaf, dest_leaf);
    BBlock_InsertStmt(anchor, stmt, b, before ? 1 : 0);
    if (opt_lopt_opt_reg)
        register_refs(stmt);
    return stmt;
}

bool is_t_bit(const ILNode* n)
{
    const Reg r = reg_of(n);
    return r.valid && r.no == RA_NO_SR && r.id == RA_ID_EVEN;
}

bool one_of(int32_t kind, std::initializer_list<int32_t> kinds)
{
    for (int32_t k : kinds)
        if (k == kind)
            return true;
    return false;
}

int32_t int_immediate(const ILNode* n, bool* ok)
{
    *ok = is_kind(n, IL_IMMEDIATE);
    return *ok ? (int32_t)Lil_ImmediateValue(n) : 0;
}

/* DSP codes. */
enum { PABS = 1, PADD = 2, PCOPY = 6, PDEC = 7, PINC = 9, PMULS = 10, PNEG = 11, PRND = 13, PSHA = 14, PSHL = 15, PSUB = 16 };

ILNode* dsp_assign(int32_t code, ILNode* dest, ILNode* op1, ILNode* op2, const ILNode* type_from)
{
    ILNode* dsp = IL_NewNode(IL_LIL_DSP);
    const TypePair t = IL_GetNodeType(type_from);
    IL_SetNodeType(dsp, t.Attribute | ATTRIB_IS_SIGNED, t.TypeCode);
    Lil_SetField(dsp, LF_LilDspCode, code);
    set_op(dsp, 1, op1);
    set_op(dsp, 2, op2);
    ILNode* pair = IL_NewNode(IL_PAIR);
    IL_ListAppend(pair, dest);
    IL_ListAppend(pair, raFuncRegLeaf(raRegNoOfCode(92, nullptr), RA_ID_WHOLE));
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    set_op(a, 1, pair);
    set_op(a, 2, dsp);
    return a;
}

ILNode* immediate(int64_t v)
{
    ILNode* n = IL_NewNode(IL_IMMEDIATE);
    Lil_SetImmediateValue(n, v);
    return n;
}

ILNode* first_dest(ILNode* s)
{
    ILNode* d = IL_Op(s, 1);
    return is_kind(d, IL_PAIR) ? IL_ListFirst(d) : d;
}

/* Guard bits of a fixed-point value in an accumulator repeat its sign. */
void accumulator_fix(ILNode* s, BBlock* b, ILNode* dsp)
{
    if ((IL_Header(dsp) >> 25) & 1u)
        return;
    ILNode* d = first_dest(s);
    const Reg r = reg_of(d);
    if (!r.valid || (r.no != RA_NO_A0 && r.no != RA_NO_A1) || Lil_TypeKind(d) != ATTR_KIND_FIXED)
        return;
    ILNode* w = raFuncRegLeaf(r.no, RA_ID_DSP_ACCUM);
    ILNode* up = dsp_assign(PSHA, w, IL_CopyNode(d), immediate(8), d);
    ILNode* down = dsp_assign(PSHA, IL_CopyNode(d), IL_CopyNode(w), immediate(-8), d);
    BBlock_InsertStmt(s, up, b, 0);
    BBlock_InsertStmt(up, down, b, 0);
    register_refs(up);
    register_refs(down);
}

bool dsp_statement(ILNode* s, BBlock* b, ILNode* dsp)
{
    const int32_t code = Lil_GetField(dsp, LF_LilDspCode);
    const bool bit25 = (IL_Header(dsp) >> 25) & 1u;
    switch (code) {
    case PABS: case PADD: case PDEC: case PINC: case PMULS: case PNEG: case PRND: case PSHA: case PSUB:
        accumulator_fix(s, b, dsp);
        break;
    case PCOPY: {
        ILNode* d = first_dest(s);
        ILNode* x = IL_Op(dsp, 1);
        ILNode* head = IL_GetStmtHead(s);
        const bool numbered = head && IL_Word32(head, LIL_WORD_STMT_NO) > 0;
        if (!bit25 && (opt_lopt_delete_same_reg_copy_with_stmt_no || !numbered) && same_reg(reg_of(d), reg_of(x))) {
            BBlock_DeleteStmt(s, 1);
            return true;
        }
        const Reg rd = reg_of(d), rx = reg_of(x);
        if (!bit25 && Lil_TypeKind(d) == ATTR_KIND_FIXED && Lil_TypeKind(x) == ATTR_KIND_ACCUM && rd.valid &&
            rx.valid && (rd.no == RA_NO_A0 || rd.no == RA_NO_A1) && (rx.no == RA_NO_A0 || rx.no == RA_NO_A1))
            accumulator_fix(s, b, dsp);
        break;
    }
    default:
        break;
    }
    if ((code == PSHA || code == PSHL) && is_kind(IL_Op(dsp, 2), IL_IMMEDIATE))
        makeTwoAddress(s);
    return false;
}

} // namespace

bool raRegOfAnyLeaf(const ILNode* leaf, int32_t* reg_no, int32_t* identifier)
{
    if (raFuncRegOfLeaf(leaf, reg_no, identifier))
        return true;
    switch (IL_Kind(leaf)) {
    case IL_LIL_ID: case IL_LIL_TEMP: case IL_LIL_OPT_ID: case IL_LIL_OPT_TEMP: case IL_LIL_CONST: case IL_BASE_ADDRESS:
        break;
    default:
        return false;
    }
    const int32_t code = lilGetNodeRegister(leaf);
    if (code <= 0 || code > 101)
        return false;
    int32_t id = 0;
    const int32_t n = regTableRegNoOfCode(code, &id);
    if (code >= RA_CODE_DR0 && code <= RA_CODE_DR14) {
        const int32_t part = lilGetNodeRegisterPart(leaf);
        id = part == 0 ? RA_ID_EVEN : part == 1 ? RA_ID_ODD : RA_ID_DOUBLE;
    }
    if (code == RA_CODE_SR && lilGetNodeRegisterPart(leaf) == 0)
        regTableRegNoOfCode(RA_CODE_SR_T, &id);
    *reg_no = n;
    *identifier = id;
    return true;
}

ILNode* raRegCopyStmt(int32_t from_no, int32_t from_id, int32_t to_no, int32_t to_id, ILNode** src_leaf,
                      ILNode** dst_leaf)
{
    /* with lopt,opt_reg the leaves are references of the registers'
     * Objects, as the allocator's own: a plain register leaf would hide the
     * register from the data flow of every later pass in the function */
    ILNode* src = opt_lopt_opt_reg ? makeRegLeaf(false, from_no, from_id) : raRowRegLeaf(from_no, from_id);
    ILNode* dst = opt_lopt_opt_reg ? makeRegLeaf(true, to_no, to_id) : raRowRegLeaf(to_no, to_id);
    const RegTableEntry& S = RegTable[regTableIndex(from_no, from_id)];
    const RegTableEntry& D = RegTable[regTableIndex(to_no, to_id)];
    auto special_code = [](int32_t c) {
        return c == RA_CODE_SR || c == RA_CODE_MACH || c == RA_CODE_MACL || c == RA_CODE_FPSCR || c == RA_CODE_FPUL ||
               c == 92 || c == RA_CODE_TBR;
    };
    const uint16_t dsp = MD_ATTR_DSP_DATA | MD_ATTR_DSP_ACCUM;
    const bool s_general = S.attribute == MD_ATTR_GENERAL, d_general = D.attribute == MD_ATTR_GENERAL;
    ILNode* copy = nullptr;
    ILNode* dest = dst;
    if ((S.attribute & 0x190) || (D.attribute & 0x190) || special_code(S.code) || special_code(D.code) ||
        ((S.attribute & dsp) && d_general)) {
        copy = IL_NewNode(IL_SPECIAL_COPY);
        type_of(copy, RA_TypeInt32);
        if ((S.attribute & MD_ATTR_STATUS) && (D.attribute & MD_ATTR_STATUS))
            Lil_SetField(copy, LF_SpecialCopyForm, 1);
    } else if (!(D.attribute & dsp) && s_general) {
        copy = IL_NewNode(IL_INT_COPY);
        type_of(copy, RA_TypeInt32);
    } else if ((D.attribute & dsp) && s_general) {
        copy = IL_NewNode(IL_SPECIAL_COPY);
        type_of(copy, D.attribute == MD_ATTR_DSP_ACCUM ? RA_TypeAccum64 : RA_TypeFixed32);
    } else if (!(S.attribute & dsp)) {
        copy = IL_NewNode(IL_FLOAT_COPY);
        type_of(copy, from_id == RA_ID_DOUBLE ? RA_TypeDouble : RA_TypeFloat);
    } else {
        copy = IL_NewNode(IL_LIL_DSP);
        type_of(copy, D.attribute == MD_ATTR_DSP_ACCUM ? RA_TypeAccum64 : RA_TypeFixed32);
        Lil_SetField(copy, LF_LilDspCode, PCOPY);
        dest = IL_NewNode(IL_PAIR);
        IL_ListAppend(dest, dst);
        IL_ListAppend(dest, raFuncRegLeaf(raRegNoOfCode(92, nullptr), RA_ID_WHOLE));
    }
    set_op(copy, 1, src);
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    set_op(a, 1, dest);
    set_op(a, 2, copy);
    if (src_leaf)
        *src_leaf = src;
    if (dst_leaf)
        *dst_leaf = dst;
    return a;
}

void makeTwoAddress(ILNode* s)
{
    BBlock* b = IL_GetBBlockOfNode(s);
    ILNode* d = IL_Op(s, 1);
    ILNode* n = IL_Op(s, 2);
    if (!d || !n)
        return;
    const int32_t kind = IL_Kind(n);
    const int32_t arity = IL_Shape(n) >= IL_SHAPE_UNARY && IL_Shape(n) <= IL_SHAPE_TERNARY ? IL_Shape(n) - IL_SHAPE_LEAF : 0;
    auto op = [&](int i) { return i <= arity ? IL_Op(n, i) : nullptr; };
    const Reg R0{RA_NO_R0, RA_ID_WHOLE, true};

    /* 1. The second operand of a divide (and of the marked KXM multiply) is R0. */
    if ((kind == IL_INT_MPY || kind == IL_INT_DIV) && op(2)) {
        const Reg r2 = reg_of(op(2));
        if (r2.valid && !same_reg(r2, R0)) {
            ILNode* r0_leaf = nullptr;
            insert_copy(s, b, R0, r2, true, &r0_leaf);
            replace_by_reg(op(2), r0_leaf);
            mark_changed(b);
        }
    }

    /* 2. The first operand and the destination register. */
    ILNode* first = nullptr;
    Reg dest;
    ILNode* dest_leaf = d;
    if (is_kind(d, IL_PAIR)) {
        if (kind == IL_FLOAT_MPY)
            return;
        if (IL_ListLength(d) > 2)
            fix_error(__LINE__, "PAIR node has three or more children");
        ILNode* second = IL_NextElement(IL_ListFirst(d));
        const Reg r2 = reg_of(second);
        const int32_t dsr = raRegNoOfCode(92, nullptr);
        if (!r2.valid || (r2.no != RA_NO_SR && r2.no != dsr))
            fix_error(__LINE__, "the register is wrong");
        bool ok = false;
        if (kind == IL_INT_SUB && op(3) && is_t_bit(op(3)) && int_immediate(op(1), &ok) == 0 && ok)
            return;
        if ((kind == IL_LEFT_ROTATE || kind == IL_RIGHT_ROTATE) && op(3) && !is_t_bit(op(3)))
            fix_error(__LINE__, "the register is wrong");
        if (kind == IL_MACHINE_CODE) {
            /* the division step updates its first operand (div1 Rm,Rn
             * writes Rn, which the LIL names first) */
            first = IL_ListFirst(n);
            if (!first)
                return;
        } else {
            first = op(1);
        }
        dest_leaf = IL_ListFirst(d);
        dest = reg_of(dest_leaf);
        if (same_reg(dest, reg_of(first)))
            return;
    } else if (kind == IL_FLOAT_MPY_ADDSUB) {
        first = op(3);
        dest = reg_of(d);
        if (same_reg(dest, reg_of(first)))
            return;
        if (same_reg(dest, reg_of(op(1))) || same_reg(dest, reg_of(op(2))))
            fix_error(__LINE__, "FLOAT_MPY_ADDSUB register allocation is wrong");
    } else {
        bool ok = false;
        if (kind == IL_INT_SUB) {
            const int32_t v = int_immediate(op(1), &ok);
            if (ok && v == 0)
                return;
            if (ok)
                fix_error(__LINE__, "IMMEDIATE value is not 0");
        }
        if (kind == IL_FLOAT_MPY && is_kind(op(1), IL_PAIR))
            return;
        first = kind == IL_MACHINE_CODE ? IL_ListFirst(n) : op(1);
        if (!first)
            return;
        dest = reg_of(d);
        if (same_reg(dest, reg_of(first)))
            return;
    }
    const Reg src = reg_of(first);
    if (!dest.valid || !src.valid)
        return;

    /* 3. The destination is also the second operand: go through R0. */
    const bool skips_op2_test = one_of(kind, {IL_FLOAT_ABS, IL_FLOAT_SQRT, IL_FLOAT_NEG, IL_RIGHT_SHIFT, IL_INT_MPY,
                                              IL_INT_DIV, IL_FLOAT_RECIPROCAL, IL_MACHINE_CODE, IL_RIGHT_ROTATE,
                                              IL_LEFT_ROTATE, IL_BIT_OP, IL_CLIP});
    if (!skips_op2_test && op(2) && same_reg(reg_of(op(2)), dest)) {
        /* A floating sum or product reads its operands either way round:
         * the one already in the destination becomes the first. */
        if ((kind == IL_FLOAT_ADD || kind == IL_FLOAT_MPY) && arity == 2) {
            ILNode* second = op(2);
            set_op(n, 2, first);
            set_op(n, 1, second);
            register_refs(n);
            mark_changed(b);
            return;
        }
        if (Lil_TypeKind(n) != ATTR_KIND_INTEGER)
            fix_error(__LINE__, "improper attempt to replace with R0");
        ILNode* r0_leaf = nullptr;
        insert_copy(s, b, R0, src, true, &r0_leaf);
        replace_by_reg(first, r0_leaf);
        if (is_kind(d, IL_PAIR)) {
            ILNode* second = IL_NextElement(IL_ListFirst(d));
            replace_by_reg(IL_ListFirst(d), r0_leaf);
            replace_by_reg(second, second);
        } else {
            replace_by_reg(d, r0_leaf);
        }
        register_refs(s);
        insert_copy(s, b, dest, R0, false, nullptr);
        mark_changed(b);
        return;
    }

    /* 4. General case: copy the first operand into the destination first. */
    ILNode* new_dest = nullptr;
    insert_copy(s, b, dest, src, true, &new_dest);
    replace_by_reg(first, new_dest);
    mark_changed(b);
}

void moveReturnValueToR0(ILNode* ret)
{
    ILNode* value = IL_ListFirst(ret);
    const Reg r = reg_of(value);
    if (!r.valid)
        return;
    const int32_t code = RegTable[regTableIndex(r.no, r.id)].code;
    if (!(r.no == RA_NO_R3 || (r.no >= RA_NO_R8 && r.no <= RA_NO_R15 && !isCalleeSavedRegClaimed(code))))
        return;
    ILNode* r0_leaf = nullptr;
    insert_copy(ret, IL_GetBBlockOfNode(ret), Reg{RA_NO_R0, RA_ID_WHOLE, true}, r, true, &r0_leaf);
    replace_by_reg(value, r0_leaf);
}

void raFixStatementForPower(ILNode* s)
{
    if (MD_CpuIsKxm() && opt_lopt_use_all_gr_to_return && is_kind(s, IL_LIL_RETURN)) {
        moveReturnValueToR0(s);
        return;
    }
    if (!is_kind(s, IL_LIL_ASSIGN) || !IL_Op(s, 2))
        return;
    ILNode* n = IL_Op(s, 2);
    switch (IL_Kind(n)) {
    case IL_AND: case IL_EXCLUSIVE_OR: case IL_OR: case IL_INT_ADD: case IL_INT_SUB: case IL_FLOAT_ADD:
    case IL_FLOAT_SUB: case IL_FLOAT_MPY: case IL_FLOAT_DIV: case IL_FLOAT_ABS: case IL_FLOAT_SQRT:
    case IL_FLOAT_NEG: case IL_LEFT_SHIFT: case IL_RIGHT_SHIFT: case IL_INT_DIV: case IL_FLOAT_MPY_ADDSUB:
    case IL_FLOAT_RECIPROCAL: case IL_RIGHT_ROTATE: case IL_LEFT_ROTATE: case IL_XTRCT: case IL_CLIP:
        makeTwoAddress(s);
        break;
    case IL_INT_MPY:
        if (MD_CpuIsKxm() && Lil_GetField(n, LF_IntMpyTargetIsReg)) makeTwoAddress(s);
        break;
    case IL_MACHINE_CODE:
        if (Lil_GetField(n, LF_MachineCodeOpCode) == 6)
            makeTwoAddress(s);
        break;
    case IL_BIT_OP: {
        ILNode* d = IL_Op(s, 1);
        /* a bit loaded into T: the T part of SR (a REG leaf without optimization) */
        const bool t_bit = (is_kind(d, IL_OPT_REG) || is_kind(d, IL_REG) || is_kind(d, IL_LIL_OPT_ID) ||
                            is_kind(d, IL_LIL_OPT_TEMP)) &&
                           (is_t_bit(d) || (lilGetNodeRegister(d) == KXREG_SR && lilGetNodeRegisterPart(d) == 0));
        if (!is_kind(d, IL_LIL_MEM) && !t_bit)
            makeTwoAddress(s);
        break;
    }
    case IL_INT_COPY:
        if (is_kind(IL_Op(n, 1), IL_LIL_CONST)) {
            ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
            const TypePair t = IL_GetNodeType(n);
            IL_SetNodeType(load, t.Attribute, t.TypeCode);
            IL_MoveOperandsAndReplace(n, load);
        }
        break;
    case IL_LIL_DSP:
        dsp_statement(s, IL_GetBBlockOfNode(s), n);
        break;
    default:
        break;
    }
}

void checkRegForPower(void)
{
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt)
            continue;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* next = IL_NextElement(h);
            if (ILNode* s = IL_Op(h, 1))
                raFixStatementForPower(s);
            h = next;
        }
    }
}

/* --- Before allocation, without optimization ------------------------------------------ */

namespace noopt {

bool same_value(const ILNode* a, const ILNode* b)
{
    if (!a || !b || IL_Kind(a) != IL_Kind(b))
        return false;
    if (IL_Kind(a) == IL_LIL_TEMP)
        return lilTempNumber(a) == lilTempNumber(b);
    if (IL_Kind(a) == IL_REG)
        return lilGetNodeRegister(a) == lilGetNodeRegister(b) && lilGetNodeRegister(a) != 0;
    return false;
}

/* The machine computes into its first operand: t = a + b, with a not t,
 * becomes t = a; t = t + b (an address of the frame, sp + 8, among others).
 * When b is t, a commutative operation takes its operands the other way
 * round, and any other goes through a temporary of its own:
 * u = a; u = u - t; t = u.  Which operations these are is the machine
 * description's table. */
void make_two_address(BBlock* b, ILNode* s)
{
    if (IL_Kind(s) != IL_LIL_ASSIGN)
        return;
    ILNode* target = IL_Op(s, 1);
    ILNode* source = IL_Op(s, 2);
    /* a shift that also sets T computes into the pair's first register */
    const bool pair = target && IL_Kind(target) == IL_PAIR;
    if (pair)
        target = IL_ListFirst(target);
    if (!target || !source || (IL_Kind(target) != IL_LIL_TEMP && IL_Kind(target) != IL_REG))
        return;
    const int32_t k = IL_Kind(source);
    const bool product = k == IL_INT_MPY && Lil_GetField(source, LF_IntMpyTargetIsReg);
    if (!MD_IsTwoAddressOperation(k) && !product && k != IL_INT_DIV)
        return;
    if (k == IL_INT_MPY && !product)
        return;
    ILNode* first = IL_Op(source, 1);
    ILNode* second = IL_Op(source, 2);
    if (product && same_value(second, target) && !same_value(first, target)) {
        /* t = a * t: the factors change places */
        IL_SwapNodes(first, second);
        std::swap(first, second);
    }
    if (k == IL_INT_DIV && second && same_value(second, target) && !same_value(first, target)) {
        /* t = a / t: the divisor is kept before the quotient takes its place */
        ILNode* u = new_temp_like(lilGetNodeAttr(second));
        ILNode* divisor = IL_CopyNode(u);
        IL_SwapNodes(second, divisor);
        IL_SetParent(second, nullptr);
        BBlock_InsertStmt(s, laMakeCopy(u, second, source), b, 1);
        second = divisor;
    }
    /* 0 - b is a negation, which takes any two registers */
    if (!first || !second || IL_Shape(first) != IL_SHAPE_LEAF || same_value(first, target) ||
        (k == IL_INT_SUB && IL_Kind(first) == IL_IMMEDIATE))
        return;
    if (same_value(second, target)) {
        if (MD_IsCommutativeOperation(k)) {
            IL_SwapNodes(first, second);
            return;
        }
        if (IL_Kind(target) != IL_LIL_TEMP || pair)
            return;
        ILNode* u = new_temp_like(lilGetNodeAttr(target));
        ILNode* result = IL_CopyNode(target);
        IL_SwapNodes(target, u);
        IL_SetParent(target, nullptr);
        BBlock_InsertStmt(s, laMakeCopy(result, IL_CopyNode(u), source), b, 0);
        IL_FreeNode(target);
        target = u;
    }
    ILNode* into = IL_CopyNode(target);
    ILNode* now = IL_CopyNode(target);
    IL_SwapNodes(first, now);
    IL_SetParent(first, nullptr);
    /* a constant (an address among them) is loaded into a temporary of its
     * own, not copied: the block-local allocator shares the register of a
     * temporary that holds a constant with the others that hold the same */
    if (IL_Kind(first) == IL_LIL_CONST || IL_Kind(first) == IL_IMMEDIATE)
        first = load_constant_before(b, s, first, IL_GetNodeType(source), lilGetNodeAttr(source), nullptr);
    BBlock_InsertStmt(s, laMakeCopy(into, first, source), b, 1);
}

} // namespace noopt
