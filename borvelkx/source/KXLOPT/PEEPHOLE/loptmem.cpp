/*
 * Unnecessary load and store deletion on the data flow's reference lists.
 *
 * Each memory Object's references in a block are walked in order, keeping
 * the last plain load or store of the Object and the register it loaded or
 * stored.  A later load of the same place whose value that register still
 * holds goes (a word load into that very register) or becomes a copy of the
 * register (an extension of it for a narrow load, which is never simply
 * deleted); a store of that register's value to the same place goes; a load
 * whose destination nothing reads goes.  Any other definition, an unknown
 * reference or a read and write in one reference ends the match.  The
 * statements go, and the new copies are analysed again, once every Object
 * is walked.
 *
 * Registers the data flow does not see in full (R0, R15, the registers that
 * plain register leaves also name) never serve as the held value.
 */
#include <cstdint>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/PEEPHOLE/lopt_regs.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLOPT/PEEPHOLE/loptmem.h"
#include "KXLOPT/REDUCE/lopt_leaf_services.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

bool is_access(const ILNode* n) { return n && (IL_Kind(n) == IL_LOAD || IL_Kind(n) == IL_STORE); }

int32_t access_size(const ILNode* m)
{
    return IL_Kind(m) == IL_LOAD ? Lil_GetField(m, LF_LoadByteSize) : Lil_GetField(m, LF_StoreByteSize);
}

int32_t attr_code(const ILNode* n) { return Attr_CodeOfType(IL_GetNodeType(n)); }

/* The value register of a load or store: a whole general register whose
 * references the data flow sees. */
bool usable_register(const ILNode* v)
{
    return v && IL_Kind(v) == IL_OPT_REG && isRefPoint(v) && LoptIsPlainGeneralRegister(v);
}

/* The value leaves an access is not matched with: a pair, a slide
 * variable, an extension register (there are none), R0 beside a revised
 * immediate, a leaf that is no reference point or a register the data flow
 * does not see in full. */
bool skipped_value(const ILNode* v, const ILNode* held)
{
    if (!v || IL_Kind(v) == IL_PAIR)
        return true;
    if (opt_lopt_peephole_ignore_slide_variable && isSlideLeaf(v))
        return true;
    if (held && (isR0Leaf(v) || isR0Leaf(held)) && hasReviseImmediateBetween(held, v))
        return true;
    return !isRefPoint(v) || !usable_register(v);
}

/* The register saves and restores of the prologue and epilogue stay. */
bool save_restore(const ILNode* m)
{
    return IL_Kind(m) == IL_LOAD ? Lil_GetField(m, LF_LoadIsRegSaveRestoreCode) != 0
                                 : Lil_GetField(m, LF_StoreIsRegSaveRestoreCode) != 0;
}

/* A reference the walk may rely on: a true or partial reference outside a
 * combined statement. */
bool plain(const ILNode* x)
{
    const int32_t t = RP_Type(RP(x));
    return (t == TRUE_REF || t == PARTIAL_REF) && !isCombineStmt(x);
}

struct Scan {
    std::vector<ILNode*>& gone;    /* memory nodes whose statements go */
    std::vector<ILNode*>& created; /* the copies made */
};

} // namespace

int32_t defExistInStmt(const ILNode* leaf)
{
    if (!leaf)
        fail(__LINE__, LOPT_EXCUSE "defExistInStmt: node is null.");
    const int32_t k = IL_Kind(leaf);
    if (k == IL_BASE_ADDRESS || k == IL_LIL_CONST || k == IL_IMMEDIATE)
        return 0;
    if (!isRefPoint(leaf))
        return 1;
    const int32_t no = RP_StmtNo(leaf);
    BBlock* b = IL_GetBBlockOfNode(leaf);
    RefBlock* rb = b ? Get_RefBlock_In_BBlock(b, RP(leaf)->Object) : nullptr;
    if (!rb)
        return 0;
    if (RB_Is(rb, RBF_RefPointIsOmitted))
        fail(__LINE__, "参照テーブルが省略されている");
    for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
        const int32_t n = RP_StmtNo(r);
        if (n > no)
            return 0;
        if (n == no && RP_IsDef(RP(r)))
            return 1;
        if (r == rb->LastRefPoint)
            break;
    }
    return 0;
}

int32_t isSameValueInBBlock(const ILNode* a, const ILNode* b)
{
    if (!a || !b)
        fail(__LINE__, LOPT_EXCUSE "funcname: node is null.");
    ILNode* ha = IL_GetStmtHead(a);
    ILNode* hb = IL_GetStmtHead(b);
    if (!ha || !hb || IL_ParentThroughLinks(ha) != IL_ParentThroughLinks(hb))
        fail(__LINE__, LOPT_EXCUSE "funcname: node are not in same bblock.");
    if (IL_Kind(a) != IL_Kind(b))
        return 0;
    switch (IL_Kind(a)) {
    case IL_BASE_ADDRESS:
        return IL_Word(a, 3) == IL_Word(b, 3) ? 1 : 0;
    case IL_LIL_CONST: {
        int32_t va = 0, vb = 0;
        return isIntConstOrImmediate(a, &va) && isIntConstOrImmediate(b, &vb) && va == vb ? 1 : 0;
    }
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG: {
        if (!isRefPoint(a) || !isRefPoint(b))
            return 0;
        if (RP(a)->Object->AnalysisLevel == UNOPTIMIZABLE || RP(b)->Object->AnalysisLevel == UNOPTIMIZABLE)
            return 0;
        /* a register that plain register leaves also name may change where
         * the data flow does not see it */
        if (IL_Kind(a) == IL_OPT_REG && LoptHasHiddenReferences(a))
            return 0;
        if (!isSameVariable(a, b) || getRequiredRegNoOfOptLeaf(a) != getRequiredRegNoOfOptLeaf(b))
            return 0;
        return checkDefineUseExist(const_cast<ILNode*>(a), const_cast<ILNode*>(a), const_cast<ILNode*>(b), 1) ? 0 : 1;
    }
    case IL_IMMEDIATE:
        return isSameLilNode(a, b) ? 1 : 0;
    default:
        return 0;
    }
}

int32_t memoryHasSameData(const ILNode* p, const ILNode* q)
{
    if (!p || !q)
        fail(__LINE__, LOPT_EXCUSE "memoryHasSameData: node is null.");
    if (!is_access(p) || !is_access(q))
        fail(__LINE__, LOPT_EXCUSE "memoryHasSameData: not memoy access operation.");
    if (IL_Kind(p) == IL_LOAD && (defExistInStmt(IL_Op(p, 1)) || defExistInStmt(IL_Op(p, 2))))
        return 0;
    for (int i = 1; i <= 3; ++i)
        if (!IL_Op(p, i) || !IL_Op(q, i) || !isSameValueInBBlock(IL_Op(p, i), IL_Op(q, i)))
            return 0;
    return attr_code(p) == attr_code(q) && access_size(p) == access_size(q) &&
                   attr_code(IL_Op(p, 3)) == attr_code(IL_Op(q, 3))
               ? 1
               : 0;
}

void copySwplInfo(ILNode* made, const ILNode* old)
{
    const int32_t k = made ? IL_Kind(made) : 0;
    if (k != IL_LIL_OPT_ID && k != IL_LIL_OPT_TEMP)
        fail(__LINE__, "SWPL情報の無いノードである。");
    RefPoint* to = RP(made);
    const RefPoint* from = old ? RP(old) : nullptr;
    if (!to) return;
    /* an old leaf without a reference point carries no slide placement */
    to->ScheduleColor = from ? from->ScheduleColor : 0;
    to->ScheduleStage = from ? from->ScheduleStage : 0;
}

int32_t isNarrowIntegerLoad(const ILNode* l)
{
    const int32_t limit = MD_GeneralRegisterBits() == 64 ? 4 : 2;
    return Lil_TypeKind(l) == ATTR_KIND_INTEGER && access_size(l) <= limit ? 1 : 0;
}

ILNode* makeCopyStmtForLoad(const ILNode* d, const ILNode* r)
{
    const ILNode* load = IL_Op(IL_ParentThroughLinks(d), 2);
    ILNode* op;
    if (Lil_TypeKind(d) == ATTR_KIND_FLOAT) {
        op = IL_NewNode(IL_FLOAT_COPY);
    } else if (Lil_TypeKind(d) == ATTR_KIND_INTEGER && load && IL_Kind(load) == IL_LOAD) {
        const bool wide = MD_GeneralRegisterBits() == 64;
        const int32_t s = access_size(load);
        if (s > (wide ? 4 : 2)) {
            op = IL_NewNode(IL_INT_COPY);
        } else if (Lil_GetField(load, LF_IsSignExtended)) {
            op = IL_NewNode(IL_SIGN_EXTEND);
            Lil_SetField(op, LF_SourceByteSize, s);
        } else {
            op = IL_NewNode(IL_BITFIELD_GET);
            Lil_SetField(op, LF_BitfieldGetBitPosition, (wide ? 64 : 32) - 8 * s);
            Lil_SetField(op, LF_BitfieldGetBitLength, 8 * s);
        }
    } else {
        return nullptr;
    }
    const TypePair t = IL_GetNodeType(d);
    IL_SetNodeType(op, t.Attribute, t.TypeCode);
    /* the copies are a definition of d's register and a use of r's */
    ILNode* nd = Make_Ref_Node_Of_Register(1, Lil_OptRegNo(d), Lil_OptRegPart(d));
    IL_SetNodeType(nd, t.Attribute, t.TypeCode);
    ILNode* nr = Make_Ref_Node_Of_Register(0, Lil_OptRegNo(r), Lil_OptRegPart(r));
    const TypePair rt = IL_GetNodeType(r);
    IL_SetNodeType(nr, rt.Attribute, rt.TypeCode);
    IL_SetOp(op, 1, nr);
    IL_SetParent(nr, op);
    ILNode* s = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(s, 1, nd);
    IL_SetParent(nd, s);
    IL_SetOp(s, 2, op);
    IL_SetParent(op, s);
    return s;
}

namespace {

/* The walk over one RefBlock of a memory Object. */
int32_t delete_in_refblock(RefBlock* rb, Scan& scan)
{
    int32_t changed = 0;
    ILNode* p = nullptr;       /* the last access */
    ILNode* held = nullptr;    /* the register it loaded or stored */
    for (ILNode* x = rb->FirstRefPoint; x; x = x == rb->LastRefPoint ? nullptr : RP(x)->NextRef) {
        switch (RP_Kind(RP(x))) {
        case REF_UNKNOWN:
        case REF_DEFINE_AND_USE:
            p = nullptr;
            break;
        case REF_ADDRESS:
            break;
        case REF_USE: {
            if (!plain(x))
                break;
            ILNode* l = IL_ParentThroughLinks(x);
            ILNode* st = l ? IL_ParentThroughLinks(l) : nullptr;
            if (!l || IL_Kind(l) != IL_LOAD || IL_Op(l, 3) != x || !st || IL_Kind(st) != IL_LIL_ASSIGN ||
                IL_Op(st, 2) != l) {
                p = nullptr;
                break;
            }
            ILNode* d = IL_Op(st, 1);
            if (save_restore(l) || skipped_value(d, held))
                break;
            if (opt_lopt_delete_stmt_with_no_dependence && hasNoDependence(d)) {
                scan.gone.push_back(l);
                changed = 1;
                break;
            }
            if (p && held && memoryHasSameData(p, l)) {
                if (isSameValueInBBlock(held, d) && !isNarrowIntegerLoad(l)) {
                    scan.gone.push_back(l);
                    changed = 1;
                    break;
                }
                if (!checkDefineUseExist(held, stmtOfNode(p), st, 1)) {
                    if (ILNode* c = makeCopyStmtForLoad(d, held)) {
                        BBlock_InsertStmt(st, c, IL_GetBBlockOfNode(st), 1);
                        Register_RefPoints_Of_Tree(c);
                        scan.created.push_back(c);
                        scan.gone.push_back(l);
                        changed = 1;
                        break;
                    }
                }
            }
            p = l;
            held = d;
            break;
        }
        case REF_DEFINE: {
            ILNode* s = IL_ParentThroughLinks(x);
            ILNode* st = s ? IL_ParentThroughLinks(s) : nullptr;
            if (!plain(x) || !s || IL_Kind(s) != IL_STORE || IL_Op(s, 3) != x || !st || IL_Kind(st) != IL_LIL_ASSIGN ||
                IL_Op(st, 1) != s) {
                p = nullptr;
                break;
            }
            /* a store the walk does not match still changes the place: the
             * held value no longer stands for it */
            ILNode* v = IL_Op(st, 2);
            if (save_restore(s) || skipped_value(v, held) || RP_Is(RP(x), RF_IsPredicated)) {
                p = nullptr;
                break;
            }
            if (p && held && memoryHasSameData(p, s) && isSameValueInBBlock(held, v)) {
                scan.gone.push_back(s);
                changed = 1;
                break;
            }
            p = s;
            held = v;
            break;
        }
        default:
            fail(__LINE__, LOPT_EXCUSE "invalid.");
        }
    }
    return changed;
}

bool walked_object(const Object* o)
{
    switch (o->Kind) {
    case OBJ_SCALAR:
    case OBJ_ARRAY:
    case OBJ_MEMBER:
    case OBJ_INDIRECT:
    case OBJ_TEMPORARY:
        return o->AnalysisLevel == PARTIAL_DEPENDENCE || o->AnalysisLevel == FULL_DEPENDENCE;
    default:
        return false;
    }
}

} // namespace

int32_t deleteLoadStoreInRefBlock(RefBlock* rb, std::vector<ILNode*>& gone, std::vector<ILNode*>& created)
{
    Scan scan{gone, created};
    return delete_in_refblock(rb, scan);
}

void DeleteUnnecessaryLoadStore(void)
{
    if (!Dflow_IsActive)
        return;
    LoptScanRegLeaves();
    std::vector<ILNode*> gone, created;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (!walked_object(o))
            continue;
        for (RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            const int32_t k = RB_Kind(rb);
            if (k != DEF_ONLY && k != USE_ONLY && k != DEF_THEN_USE && k != USE_THEN_DEF)
                continue;
            if (RB_Is(rb, RBF_RefPointIsOmitted) || !rb->BBlock || !isOptimizableBBlock(rb->BBlock))
                continue;
            deleteLoadStoreInRefBlock(rb, gone, created);
        }
    }
    for (ILNode* m : gone) {
        ILNode* st = stmtOfNode(m);
        registerTreeToReanalyze(st);
        BBlock_DeleteStmt(IL_GetStmtHead(st), 1);
    }
    for (ILNode* c : created)
        registerTreeToReanalyze(c);
}
