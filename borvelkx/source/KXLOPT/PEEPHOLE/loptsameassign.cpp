/*
 * Repeated-assignment deletion after register allocation.
 *
 * The references of one register in one block are walked in order,
 * remembering the last definition D that loaded a constant (or copied a
 * register): a later definition that gives the register the same value
 * again, with nothing between that redefines it, is a repeat and its
 * statement goes; the readers of the repeat read D's value.  The walk across
 * blocks goes backwards from a definition through blocks each entered from a
 * single predecessor and deletes the later of two equal assignments.
 *
 * R0 and R1 are special: the expanded forms of revised immediates and of
 * branch tables borrow them, so a branch table (or, for R0, any statement
 * whose expanded form may borrow R0) between the two assignments keeps both.
 * R3 is never touched, nor a register that plain REG leaves name (the data
 * flow does not see those).  The constant questions below are shared with
 * the literal-reuse passes.
 */
#include "KXLOPT/PEEPHOLE/loptsameassign.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_regs.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t REG_R0 = 1, REG_R3 = 4, REG_R15 = 16;

const Csym* csym_of(const ILNode* n) { return IL_WordPtr<Csym>(n, 3); }

bool is_from_gbr(const ILNode* k)
{
    return k && IL_Kind(k) == IL_LIL_CONST && Lil_GetField(k, LF_LilConstIsOffsetFromGBR) != 0;
}

/* The register Objects the passes walk: allocated registers the data flow
 * follows fully or partly, but R3, the stack pointer and the registers that
 * plain REG leaves also name. */
bool walked_register(const Object* o, bool full_only)
{
    if (o->Kind != OBJ_REGISTER)
        return false;
    if (o->AnalysisLevel != FULL_DEPENDENCE && (full_only || o->AnalysisLevel != PARTIAL_DEPENDENCE))
        return false;
    const int32_t r = Obj_Reg(o);
    return r != REG_R3 && r != REG_R15 && !LoptIsRegLeafRegister(r);
}

/* The blocks of an Object's RefBlocks, taken before a walk deletes any
 * reference (a RefBlock left empty goes with its last reference). */
std::vector<BBlock*> defining_blocks(const Object* o)
{
    std::vector<BBlock*> v;
    for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject)
        if (rb->BBlock)
            v.push_back(rb->BBlock);
    return v;
}

bool walked_refblock(const RefBlock* rb)
{
    const int32_t k = RB_Kind(rb);
    if (RB_Is(rb, RBF_RefPointIsOmitted) || (k != DEF_ONLY && k != DEF_THEN_USE && k != USE_THEN_DEF))
        return false;
    return rb->BBlock && isOptimizableBBlock(rb->BBlock);
}

/* Every statement strictly between the two (of one block, a before b) lets a
 * value stay in R0: none borrows it in its expanded form. */
bool r0_kept_between(const ILNode* a, const ILNode* b)
{
    const ILNode* ha = IL_GetStmtHead(a);
    const ILNode* hb = IL_GetStmtHead(b);
    if (!ha || !hb)
        return false;
    for (const ILNode* h = IL_NextElement(ha); h && h != hb; h = IL_NextElement(h))
        if (!LoptHoldsR0(IL_Op(h, 1)))
            return false;
    return true;
}

/* The register-bound hazards between an earlier definition d and a later
 * one x of the same register in one block. */
bool register_hazard_between(ILNode* d, ILNode* x)
{
    if (isR0Leaf(x) && (hasReviseImmediateBetween(d, x) || !r0_kept_between(d, x)))
        return true;
    return isR0orR1Leaf(x) && existsBranchTableBetween(d, x);
}

/* The definition's assignment, when the definition is its whole destination
 * and it stands on its own (not inside a combined statement). */
ILNode* own_assign(ILNode* x)
{
    ILNode* a = IL_ParentThroughLinks(x);
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN || IL_Op(a, 1) != x || !IL_Op(a, 2))
        return nullptr;
    ILNode* up = IL_ParentThroughLinks(a);
    if (up && IL_Kind(up) == IL_COMBINE)
        return nullptr;
    return a;
}

/* The constant a definition's assignment loads, or null. */
ILNode* loaded_constant(ILNode* a)
{
    ILNode* src = IL_Op(a, 2);
    if (IL_Kind(src) != IL_LOAD_CONSTANT)
        return nullptr;
    ILNode* k = IL_Op(src, 1);
    return k && (IL_Kind(k) == IL_IMMEDIATE || IL_Kind(k) == IL_LIL_CONST) ? k : nullptr;
}

/* What a block's statements hold, for the walks up from each definition of
 * each register: a switch block holds the branch table of every case, and
 * each walk from a case's definition read it whole.  The answers live for
 * one run of the global deletion; a deleted statement drops its block's,
 * and a change of the block graph all of them. */
struct BlockFacts {
    bool revise = false, table = false;
    int8_t borrows_r0 = -1; /* not asked yet */
};
struct FactsMemo {
    std::unordered_map<const BBlock*, BlockFacts> facts;
    uint64_t graph = 0;
};
FactsMemo* g_facts = nullptr;

BlockFacts& facts_of(const BBlock* b)
{
    if (g_facts->graph != BBlock_GraphChanges) {
        g_facts->facts.clear();
        g_facts->graph = BBlock_GraphChanges;
    }
    auto [it, fresh] = g_facts->facts.try_emplace(b);
    if (fresh) {
        it->second.revise = treeHasReviseImmediate(b->Stmt) != 0;
        it->second.table = treeHasBranchTable(b->Stmt) != 0;
    }
    return it->second;
}

/* The repeat x of d goes: its readers read d's value.  The flow records of
 * the register are made again by the driver's re-analysis. */
void delete_repeat(ILNode* d, ILNode* x)
{
    Object* o = RP(x)->Object;
    if (o == Dflow_Sentinels[SENT_ANY_OBJECT] || o->Kind == OBJ_DUMMY)
        fail(__LINE__, "ダミー変数には依存はない");
    if (RP_Is(RP(x), RF_HasDependenceToOutside))
        RP(d)->RefFlagWord |= RF_HasDependenceToOutside;
    RegisterObjectToReanalyze(o);
    ILNode* s = stmtOfNode(x);
    registerTreeToReanalyze(s);
    if (g_facts)
        g_facts->facts.erase(IL_GetBBlockOfNode(s));
    BBlock_DeleteStmt(s, 1);
}

void constant_scan(RefBlock* rb)
{
    ILNode* d = nullptr;
    ILNode* kd = nullptr;
    for (ILNode* x = rb->FirstRefPoint, *next = nullptr; x; x = next) {
        next = RP(x)->NextRef;
        switch (RP_Kind(RP(x))) {
        case REF_UNKNOWN:
        case REF_DEFINE_AND_USE:
            d = nullptr;
            continue;
        case REF_USE:
        case REF_ADDRESS:
            continue;
        case REF_DEFINE:
            break;
        default:
            fail(__LINE__, LOPT_EXCUSE "invalid.");
        }
        ILNode* a = RP_Type(RP(x)) == ALIAS_REF ? nullptr : own_assign(x);
        ILNode* k = a ? loaded_constant(a) : nullptr;
        if (!k) {
            d = nullptr;
            continue;
        }
        if (!d) {
            d = x;
            kd = k;
            continue;
        }
        if (register_hazard_between(d, x) || treeHasReviseImmediate(kd) || treeHasReviseImmediate(k)) {
            /* neither can serve as the earlier value */
            d = nullptr;
            continue;
        }
        if (is_from_gbr(kd) || is_from_gbr(k) || !isSameConstant(kd, k)) {
            /* a GBR-relative constant depends on GBR, which may change
             * between the two: it never repeats within the scan */
            d = x;
            kd = k;
            continue;
        }
        delete_repeat(d, x);
    }
}

bool copy_scan_wanted(const Object* o)
{
    return opt_lopt_delete_same_copy_to_general_reg || (opt_lopt_delete_same_copy_to_r0 && Obj_Reg(o) == REG_R0);
}

bool same_register_copy(ILNode* sd, ILNode* s)
{
    const bool ints = IL_Kind(sd) == IL_INT_COPY && IL_Kind(s) == IL_INT_COPY;
    const bool floats =
        opt_lopt_delete_same_float_copy_to_float_reg && IL_Kind(sd) == IL_FLOAT_COPY && IL_Kind(s) == IL_FLOAT_COPY;
    return ints || floats;
}

void report_mac_copy(void)
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("Rn = special_copy(MACx) が削除された", "KXC", "9.01", "06.32", "02", "lopt", 1);
}

void copy_scan(RefBlock* rb)
{
    ILNode* d = nullptr;
    ILNode* sd = nullptr;
    for (ILNode* x = rb->FirstRefPoint, *next = nullptr; x; x = next) {
        next = RP(x)->NextRef;
        switch (RP_Kind(RP(x))) {
        case REF_UNKNOWN:
        case REF_DEFINE_AND_USE:
            d = nullptr;
            continue;
        case REF_USE:
        case REF_ADDRESS:
            continue;
        case REF_DEFINE:
            break;
        default:
            fail(__LINE__, LOPT_EXCUSE "invalid.");
        }
        ILNode* a = RP_Type(RP(x)) == ALIAS_REF ? nullptr : own_assign(x);
        if (!a) {
            d = nullptr;
            continue;
        }
        ILNode* s = IL_Op(a, 2);
        if (!d) {
            d = x;
            sd = s;
            continue;
        }
        if (register_hazard_between(d, x)) {
            d = nullptr;
            continue;
        }
        ILNode* ca = IL_Op(sd, 1);
        ILNode* cb = IL_Op(s, 1);
        if (same_register_copy(sd, s)) {
            if (!ca || !cb || !isRefPoint(ca) || !isRefPoint(cb)) {
                d = x;
                sd = s;
                continue;
            }
            Object* o = RP(ca)->Object;
            if (o && o == RP(cb)->Object && o != RP(x)->Object && !checkDefineUseExist(ca, sd, s, 1)) {
                delete_repeat(d, x);
                continue;
            }
            d = x;
            sd = s;
            continue;
        }
        if (opt_lopt_same_copy_from_mac_to_reg && IL_Kind(sd) == IL_SPECIAL_COPY && IL_Kind(s) == IL_SPECIAL_COPY &&
            ca && cb && isRefPoint(ca) && isRefPoint(cb) && Get_Object_Of_Node(ca) == Get_Object_Of_Node(cb) &&
            !Lil_GetField(sd, LF_SpecialCopyInvertsResult) && !Lil_GetField(s, LF_SpecialCopyInvertsResult)) {
            const int32_t ra = setRequiredRegNo(ca, 0, 0);
            if (ra == setRequiredRegNo(cb, 0, 0) && (ra == KXREG_MACH || ra == KXREG_MACL) &&
                !checkDefineUseExist(ca, sd, s, 1)) {
                delete_repeat(d, x);
                report_mac_copy();
                continue;
            }
        }
        d = x;
        sd = s;
    }
}

} // namespace

/* --- constant questions ---------------------------------------------------- */

int32_t loptAttrCodeOfNode(const ILNode* n)
{
    if (!n || !IL_KindTable[IL_Kind(n)].typed)
        return ATTR_VOID;
    const TypePair t = IL_GetNodeType(n);
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (t.TypeCode & TYPECODE_IS_STRUCTURE)
        return ATTR_STRUCTURE;
    return Attr_CodeOfType(t);
}

int32_t getConstIntValue(const ILNode* n)
{
    if (!n)
        fail(__LINE__, LOPT_EXCUSE "getConstIntValue: node is null.");
    if (Lil_TypeKind(n) != ATTR_KIND_INTEGER)
        fail(__LINE__, "整数型でない");
    if (IL_Kind(n) != IL_CONST && IL_Kind(n) != IL_LIL_CONST)
        fail(__LINE__, "");
    const Csym* c = csym_of(n);
    if (!c)
        fail(__LINE__, "");
    const uint32_t low = Csym_Low(c);
    const bool is_signed = (c->Attribute & ATTRIB_IS_SIGNED) != 0;
    switch (c->ByteSize) {
    case 1:
        return is_signed ? (int32_t)(int8_t)low : (int32_t)(low & 0xFF);
    case 2:
        return is_signed ? (int32_t)(int16_t)low : (int32_t)(low & 0xFFFF);
    case 4:
    case 8:
        return (int32_t)low;
    default:
        fail(__LINE__, "");
    }
}

int64_t getCsymValue64(const Csym* c)
{
    if (!c || Csym_Kind(c) != CSYM_CONST_VALUE)
        fail(__LINE__, "辞書中に値を持たない定数である。");
    const uint32_t low = Csym_Low(c);
    switch (Csym_AttrCode(c)) {
    case ATTR_SIGNED_INT_1:
        return (int8_t)low;
    case ATTR_SIGNED_INT_2:
        return (int16_t)low;
    case ATTR_UNSIGNED_INT_1:
        return low & 0xFF;
    case ATTR_UNSIGNED_INT_2:
        return low & 0xFFFF;
    case ATTR_SIGNED_INT_4:
        return (int32_t)low;
    case ATTR_UNSIGNED_INT_4:
    case ATTR_POINTER:
        return (int64_t)low;
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8:
        return (int64_t)(((uint64_t)Csym_High(c) << 32) | low);
    default:
        fail(__LINE__, "8byteより大きい定数である。");
    }
}

int32_t isSameConstant(const ILNode* a, const ILNode* b)
{
    if (!a || !b)
        fail(__LINE__, LOPT_EXCUSE "isSameConstant: node is null.");
    if (IL_Kind(a) != IL_Kind(b))
        return 0;
    if (IL_Kind(a) == IL_IMMEDIATE) {
        if (Lil_GetField(a, LF_KindOfImmediate) || Lil_GetField(b, LF_KindOfImmediate) ||
            Lil_GetField(a, LF_FieldSelector) || Lil_GetField(b, LF_FieldSelector))
            return 0;
        /* an offset from the stack pointer changes with the frame */
        if (Lil_GetField(a, LF_ImmediateIsOffsetFromSP) || Lil_GetField(b, LF_ImmediateIsOffsetFromSP))
            return 0;
        return Lil_GetField(a, LF_NeedRevise) == Lil_GetField(b, LF_NeedRevise) &&
               (uint32_t)Lil_ImmediateValue(a) == (uint32_t)Lil_ImmediateValue(b);
    }
    if (IL_Kind(a) != IL_LIL_CONST)
        return 0;
    if (Lil_TypeKind(a) != ATTR_KIND_INTEGER || Lil_TypeKind(b) != ATTR_KIND_INTEGER)
        return 0;
    if (!lilGetConstValueKind(a) || !lilGetConstValueKind(b))
        return 0;
    const Csym* ca = csym_of(a);
    const Csym* cb = csym_of(b);
    const int32_t limit = opt_lilgen_64bit || opt_lilgen_64bit_inst ? 8 : 4;
    if (ca->ByteSize > limit || cb->ByteSize > limit)
        return 0;
    if (Lil_GetField(a, LF_LilConstAddressPart) != Lil_GetField(b, LF_LilConstAddressPart) ||
        Lil_GetField(a, LF_LilConstIsOffsetFromGBR) != Lil_GetField(b, LF_LilConstIsOffsetFromGBR) ||
        Lil_GetField(a, LF_LilConstIsGBRNoNameSymbol) != Lil_GetField(b, LF_LilConstIsGBRNoNameSymbol))
        return 0;
    /* a frame offset changes with the frame */
    if (Lil_GetField(a, LF_LilConstIsOffsetFromSP) || Lil_GetField(b, LF_LilConstIsOffsetFromSP))
        return 0;
    const int32_t va = getConstIntValue(a);
    if (va != getConstIntValue(b) || ca->BaseSymbol != cb->BaseSymbol)
        return 0;
    if (loptAttrCodeOfNode(a) == loptAttrCodeOfNode(b))
        return 1;
    /* extended from 8 or 16 bits either way, the word is the same */
    return (va & 0x8080) == 0;
}

int32_t existsBranchTableBetween(const ILNode* a, const ILNode* b)
{
    if (a && RP(a) && RP(a)->TrueRefPoint)
        a = RP(a)->TrueRefPoint;
    if (b && RP(b) && RP(b)->TrueRefPoint)
        b = RP(b)->TrueRefPoint;
    if (!a || !b || IL_GetBBlockOfNode(a) != IL_GetBBlockOfNode(b) || !CflowIsStmtBefore(a, b))
        return 0;
    const ILNode* hb = IL_GetStmtHead(b);
    if (IL_Kind(a) == IL_BRANCH_TABLE)
        return 1;
    for (const ILNode* h = IL_NextElement(IL_GetStmtHead(a)); h && h != hb; h = IL_NextElement(h))
        if (IL_Op(h, 1) && IL_Kind(IL_Op(h, 1)) == IL_BRANCH_TABLE)
            return 1;
    return 0;
}

/* --- deletion within a block ---------------------------------------------------- */

void deleteSameAssignInRefBlock(RefBlock* rb)
{
    if (RB_Is(rb, RBF_RefPointIsOmitted))
        fail(__LINE__, "参照テーブルが省略されている");
    constant_scan(rb);
    if (copy_scan_wanted(rb->Object))
        copy_scan(rb);
}

void LoptDeleteSameAssign(void)
{
    if (!Dflow_IsActive)
        return;
    LoptScanRegLeaves();
    for (Object* o = Dflow_NextRegisterObject(nullptr); o; o = Dflow_NextRegisterObject(o)) {
        if (!walked_register(o, false))
            continue;
        for (BBlock* b : defining_blocks(o))
            if (RefBlock* rb = Get_RefBlock_In_BBlock(b, o); rb && walked_refblock(rb))
                deleteSameAssignInRefBlock(rb);
    }
    Reanalyze_Registered_Objects();
}

/* --- deletion across blocks --------------------------------------------------------- */

int32_t isSameCopyAssign(ILNode* s, ILNode* t)
{
    if (!s || !t || s == t || IL_Kind(s) != IL_LIL_ASSIGN || IL_Kind(t) != IL_LIL_ASSIGN)
        return 0;
    ILNode* ds = IL_Op(s, 1);
    ILNode* dt = IL_Op(t, 1);
    if (!ds || !dt || !isRefPoint(ds) || !isRefPoint(dt) || Get_Object_Of_Node(ds) != Get_Object_Of_Node(dt))
        return 0;
    ILNode* vs = IL_Op(s, 2);
    ILNode* vt = IL_Op(t, 2);
    if (!vs || !vt || IL_Kind(vs) != IL_INT_COPY || IL_Kind(vt) != IL_INT_COPY)
        return 0;
    ILNode* cs = IL_Op(vs, 1);
    ILNode* ct = IL_Op(vt, 1);
    if (!cs || !ct || !isRefPoint(cs) || !isRefPoint(ct))
        return 0;
    Object* o = Get_Object_Of_Node(cs);
    if (!o || o != Get_Object_Of_Node(ct) || o == Get_Object_Of_Node(ds))
        return 0;
    return Def_Exists_Between_Nodes(o, s, t) ? 0 : 1;
}

int32_t isSameConstLoadAssign(const ILNode* s, const ILNode* t)
{
    if (!s || !t || s == t || IL_Kind(s) != IL_LIL_ASSIGN || IL_Kind(t) != IL_LIL_ASSIGN)
        return 0;
    const ILNode* ds = IL_Op(s, 1);
    const ILNode* dt = IL_Op(t, 1);
    if (!ds || !dt || !isRefPoint(ds) || !isRefPoint(dt) || Get_Object_Of_Node(ds) != Get_Object_Of_Node(dt))
        return 0;
    const ILNode* vs = IL_Op(s, 2);
    const ILNode* vt = IL_Op(t, 2);
    if (!vs || !vt || IL_Kind(vs) != IL_LOAD_CONSTANT || IL_Kind(vt) != IL_LOAD_CONSTANT || !IL_Op(vs, 1) ||
        !IL_Op(vt, 1))
        return 0;
    const ILNode* ks = IL_Op(vs, 1);
    const ILNode* kt = IL_Op(vt, 1);
    if ((IL_Kind(ks) != IL_IMMEDIATE && IL_Kind(ks) != IL_LIL_CONST) || IL_Kind(ks) != IL_Kind(kt))
        return 0;
    return isSameConstant(ks, kt);
}

int32_t isGbrBaseSymbolConst(const ILNode* k)
{
    if (!k || IL_Kind(k) != IL_LIL_CONST || !csym_of(k))
        return 0;
    const DictSymbol* s = csym_of(k)->BaseSymbol;
    return s && (s->ExtraFlags & (EF_GBR_BASE | EF_GBR_BASE1)) ? 1 : 0;
}

namespace {

bool global_kind_excluded(const BBlock* b)
{
    switch (b->Kind) {
    case BB_START:
    case BB_END:
    case BB_FUNC_PRO:
    case BB_FUNC_EPI:
    case BB_ENTRY_PRO:
    case BB_ENTRY_EPI:
        return true;
    default:
        break;
    }
    return b->Ext && (b->Ext->BlockFlags & (EXT_BB_SCOPE_ENTRY | EXT_BB_SCOPE_EXIT));
}

const ILNode* constant_of_load(const ILNode* s)
{
    return IL_Op(IL_Op(s, 2), 1);
}

/* Whether the later assignment t repeats the earlier s of one register. */
bool repeats(ILNode* s, ILNode* t)
{
    if (isSameCopyAssign(s, t))
        return true;
    if (!isSameConstLoadAssign(s, t) || treeHasReviseImmediate(s) || treeHasReviseImmediate(t))
        return false;
    const ILNode* ks = constant_of_load(s);
    const ILNode* kt = constant_of_load(t);
    if (opt_lopt_delete_same_assign_for_literal_load_of_gbr_relative_value &&
        (opt_lopt_kxc_logic_gbr || isGbrBaseSymbolConst(ks)))
        return true;
    return !is_from_gbr(ks) && !is_from_gbr(kt);
}

/* A block's statements (each under its head) that a later value in R0 or R1
 * cannot live across. */
bool block_borrows_r0(const BBlock* b)
{
    if (!b->Stmt)
        return false;
    for (const ILNode* h : IL_Stmts(b))
        if (IL_Op(h, 1) && !LoptHoldsR0(IL_Op(h, 1)))
            return true;
    return false;
}

} // namespace

void globalDeleteSameAssignFromRefBlock(RefBlock* rb0)
{
    Object* o = rb0->Object;
    RefBlock* rb = rb0;
    BBlock* b = rb0->BBlock;
    BBlock* from = b;
    ILNode* later = nullptr;
    bool revise = false, table = false;
    std::unordered_set<const RefBlock*> visited;
    while (b) {
        if (BBlock_NumPred(from) != 1)
            return;
        if (global_kind_excluded(b) || (b->Ext && from->Ext && b->Ext->BelongingScope != from->Ext->BelongingScope))
            return;
        if (b->Stmt && !g_facts) {
            /* for R0 every statement whose expanded form may borrow it counts
             * as a revised immediate */
            revise = revise || treeHasReviseImmediate(b->Stmt) || (Obj_Reg(o) == REG_R0 && block_borrows_r0(b));
            table = table || treeHasBranchTable(b->Stmt);
        } else if (b->Stmt) {
            BlockFacts& f = facts_of(b);
            if (!revise && !f.revise && Obj_Reg(o) == REG_R0) {
                if (f.borrows_r0 < 0)
                    f.borrows_r0 = block_borrows_r0(b) ? 1 : 0;
                revise = f.borrows_r0 != 0;
            }
            revise = revise || f.revise;
            table = table || f.table;
        }
        if (rb) {
            visited.insert(rb);
            /* an omitted RefBlock stands for a DEFINE_AND_USE dummy on each
             * call of its block: the value does not live across them */
            if (RB_Is(rb, RBF_RefPointIsOmitted))
                return;
            for (ILNode* x = rb->LastRefPoint, *prev = nullptr; x; x = prev) {
                prev = RP(x)->PrevRef;
                if ((revise && isR0Leaf(x)) || (table && isR0orR1Leaf(x)) || setRequiredRegNo(x, 0, 0) == REG_R3)
                    return;
                switch (RP_Kind(RP(x))) {
                case REF_UNKNOWN:
                case REF_DEFINE_AND_USE:
                    if (rb != rb0)
                        return;
                    later = nullptr;
                    continue;
                case REF_USE:
                case REF_ADDRESS:
                    continue;
                case REF_DEFINE:
                    break;
                default:
                    fail(__LINE__, LOPT_EXCUSE "invalid.");
                }
                if (RP_Type(RP(x)) == ALIAS_REF || RP_Type(RP(x)) == DUMMY_REF) {
                    if (rb != rb0)
                        return;
                    later = nullptr;
                    continue;
                }
                ILNode* px = IL_ParentThroughLinks(x);
                if (!px || IL_Kind(px) == IL_PAIR) {
                    if (rb != rb0)
                        return;
                    later = nullptr;
                    continue;
                }
                if (!later) {
                    later = x;
                    continue;
                }
                ILNode* s = own_assign(x);
                ILNode* t = own_assign(later);
                if (s && t && repeats(s, t)) {
                    delete_repeat(x, later);
                    later = x;
                    continue;
                }
                if (rb != rb0)
                    return;
                later = x;
            }
        }
        from = b;
        const BBlockEdge* e = b->HeadPredList;
        b = e ? e->BBlock_ : nullptr;
        rb = b ? Get_RefBlock_In_BBlock(b, o) : nullptr;
        if (rb && visited.count(rb))
            return;
    }
}

void LoptGlobalDeleteSameAssign(void)
{
    if (!Dflow_IsActive)
        return;
    LoptScanRegLeaves();
    FactsMemo facts;
    facts.graph = BBlock_GraphChanges;
    g_facts = &facts;
    for (Object* o = Dflow_NextRegisterObject(nullptr); o; o = Dflow_NextRegisterObject(o)) {
        if (!walked_register(o, false))
            continue;
        for (BBlock* b : defining_blocks(o))
            if (RefBlock* rb = Get_RefBlock_In_BBlock(b, o); rb && walked_refblock(rb))
                globalDeleteSameAssignFromRefBlock(rb);
        /* the walks of the next RefBlocks read the dependences afresh */
        Reanalyze_Registered_Objects();
    }
    g_facts = nullptr;
    Reanalyze_Registered_Objects();
}
