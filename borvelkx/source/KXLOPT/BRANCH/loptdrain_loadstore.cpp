/*
 * Load/store drain: two arms of an if-then-else that each hold one load (or
 * one store) of the same shape from the same base register, at different
 * displacements, become one R0-indexed access in the join; each arm keeps
 * only the setting of R0 to its displacement.
 *
 * R0 must hold nothing needed from either access on.  The data flow does
 * not see plain register leaves, so a scope where a block reads R0 through
 * one before writing it (a value that crosses blocks unseen) is left alone;
 * so is a function whose R0 has no references yet (the new ones would not
 * be killed by its calls).  Two accesses that name different
 * variables (of one section class) become one access whose memory
 * reference is the dummy variable's, with both references (and the aliases
 * they carried) as its alias members: the access reads, or perhaps writes,
 * either place as far as the data flow sees.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/BRANCH/loptbranch.h"
#include "KXLOPT/BRANCH/loptdrain.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMBINE/loptmac.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_edges.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("KXLOPT/BRANCH/loptdrain", line, 1, text, nullptr); }

constexpr int32_t LIL_R0 = 1, LIL_R15 = 16;

bool accepted_type(const ILNode* access)
{
    const uint32_t code = IL_GetNodeType(access).TypeCode;
    if (code & TYPECODE_IS_STRUCTURE)
        return false;
    if (code & TYPECODE_IS_POINTER)
        return true;
    const int32_t attr = lilGetNodeAttr(access);
    return (attr >= 1 && attr <= 7) || attr == 9;
}

/* The base, displacement and memory leaf of a LOAD or STORE. */
bool access_parts(ILNode* access, ILNode** base, ILNode** disp, ILNode** mem, uint64_t* value)
{
    ILNode* b = IL_Op(access, 1);
    ILNode* d = IL_Op(access, 2);
    ILNode* m = IL_Op(access, 3);
    if (!b || !d || !m || !isRefPoint(b))
        return false;
    const int32_t reg = Lil_OptRegNo(b);
    if (reg < LIL_R0 || reg > LIL_R15)
        return false;
    int32_t v = 0;
    if (IL_Kind(d) == IL_IMMEDIATE ? ((IL_Header(d) >> 10) & 0x1F) != 0 || Lil_GetField(d, LF_NeedRevise) != 0
                                   : IL_Kind(d) != IL_LIL_CONST || lilGetConstDictField(d) != nullptr)
        return false;
    if (!isIntConstOrImmediate(d, &v) || v < 0)
        return false;
    if (!RP(m) || !RP(m)->Object || RP(m)->Object->AnalysisLevel == UNOPTIMIZABLE)
        return false;
    *base = b;
    *disp = d;
    *mem = m;
    *value = (uint64_t)(uint32_t)v;
    return true;
}

ILNode* r0_ref(Object* r0, int32_t kind)
{
    ILNode* n = Make_Ref_Node_Of_Object(r0, kind);
    lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
    return n;
}

} // namespace

ILNode* makeLoadConstantStmt(ILNode* d, ILNode* v)
{
    if (!d || !v)
        fail(__LINE__, "不正な引数");
    ILNode* lc = IL_NewNode(IL_LOAD_CONSTANT);
    /* an untyped immediate takes the destination's type */
    const TypePair t = IL_GetNodeType(IL_KindTable[IL_Kind(v)].typed && IL_GetNodeType(v).Attribute ? v : d);
    IL_SetNodeType(lc, t.Attribute, t.TypeCode);
    IL_SetOp(lc, 1, v);
    IL_SetParent(v, lc);
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(a, 1, d);
    IL_SetParent(d, a);
    IL_SetOp(a, 2, lc);
    IL_SetParent(lc, a);
    return a;
}

int32_t analyzeLoadStmt(ILNode* s, ILNode** value, ILNode** access, ILNode** base, ILNode** disp, ILNode** mem,
                        uint64_t* disp_value)
{
    if (!value || !access || !base || !disp || !mem || !disp_value)
        fail(__LINE__, "不正な引数");
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2) || !isRefPoint(IL_Op(s, 1)))
        return 0;
    ILNode* load = IL_Op(s, 2);
    if (IL_Kind(load) != IL_LOAD || !Lil_GetField(load, LF_IsSignExtended) || Lil_GetField(load, LF_LoadIsUnaligned) ||
        Lil_GetField(load, LF_LoadIsBankReg) || Lil_GetField(load, LF_LoadIsRegSaveRestoreCode) || !accepted_type(load))
        return 0;
    if (!access_parts(load, base, disp, mem, disp_value) || treeRefersToReg4(s, 0) || treeRefersToReg4(IL_Op(s, 1), 1))
        return 0;
    *value = IL_Op(s, 1);
    *access = load;
    return 1;
}

int32_t analyzeStoreStmt(ILNode* s, ILNode** value, ILNode** access, ILNode** base, ILNode** disp, ILNode** mem,
                         uint64_t* disp_value)
{
    if (!value || !access || !base || !disp || !mem || !disp_value)
        fail(__LINE__, "不正な引数");
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2) || !isRefPoint(IL_Op(s, 2)))
        return 0;
    ILNode* store = IL_Op(s, 1);
    if (IL_Kind(store) != IL_STORE || !accepted_type(store))
        return 0;
    if (!access_parts(store, base, disp, mem, disp_value) || treeRefersToReg4(s, 0))
        return 0;
    *value = IL_Op(s, 2);
    *access = store;
    return 1;
}

int32_t drainLoadStore(BBlock* b, Object* r0)
{
    if (!b || !r0)
        fail(__LINE__, "不正な引数");
    if (Hopt_GetBBlockExitKind(b) != HOPT_EXIT_BRANCH || BBlock_NumSucc(b) != 2)
        return 0;
    BBlock* t = getBranchBBlock(b, EDGE_TAKEN);
    BBlock* f = getBranchBBlock(b, EDGE_NOT_TAKEN);
    if (!t || !f)
        return 0;
    for (const BBlock* x : {t, f})
        if (!Cflow_InScope(x, current_scope) || BBlock_NumPred(x) != 1 || numOfStmtInBB(x) != 1)
            return 0;
    BBlock* j = getUniqSuccBBlock(t);
    if (!j || getUniqSuccBBlock(f) != j || !Cflow_InScope(j, current_scope) || !isOptimizableBBlock(j) ||
        BBlock_NumPred(j) != 2)
        return 0;
    if (b == t || b == f || b == j || t == f || t == j || f == j)
        return 0;
    ILNode* s1 = BBlock_GetEndStmt(t, 0);
    ILNode* s2 = BBlock_GetEndStmt(f, 0);
    ILNode *v1, *a1, *b1, *d1, *m1, *v2, *a2, *b2, *d2, *m2;
    uint64_t k1 = 0, k2 = 0;
    bool load = true;
    if (!analyzeLoadStmt(s1, &v1, &a1, &b1, &d1, &m1, &k1) || !analyzeLoadStmt(s2, &v2, &a2, &b2, &d2, &m2, &k2)) {
        load = false;
        if (!analyzeStoreStmt(s1, &v1, &a1, &b1, &d1, &m1, &k1) || !analyzeStoreStmt(s2, &v2, &a2, &b2, &d2, &m2, &k2))
            return 0;
    }
    if (!isSameNode(a1, a2) || !isSameNode(b1, b2) || !isSameNode(v1, v2) || k1 == k2)
        return 0;
    if (!isRegisterObjectFreeAfter(r0, s1) || !isRegisterObjectFreeAfter(r0, s2))
        return 0;
    if (opt_lopt_drain_for_load_store_only_for_local_variable &&
        (treeRefersToGlobalObject(s1) || treeRefersToGlobalObject(s2)))
        return 0;
    const bool two_places = RP(m1)->Object != RP(m2)->Object;
    if (two_places) {
        const DictSymbol* y1 = RP(m1)->Object->Symbol;
        const DictSymbol* y2 = RP(m2)->Object->Symbol;
        if (!y1 || !y2 || Sym_SectionKind(y1) != Sym_SectionKind(y2))
            return 0;
    }
    /* the arms set R0 to their displacements; the access reads R0 */
    ILNode* set1 = makeLoadConstantStmt(r0_ref(r0, REF_DEFINE), IL_DetachNode(d1));
    ILNode* set2 = makeLoadConstantStmt(r0_ref(r0, REF_DEFINE), IL_DetachNode(d2));
    BBlock_InsertStmt(nullptr, set1, t, 0);
    BBlock_InsertStmt(nullptr, set2, f, 0);
    if (two_places) {
        ILNode* n1 = IL_DetachNode(IL_Op(a1, 3));
        ILNode* n2 = IL_DetachNode(IL_Op(a2, 3));
        /* a load uses either place; a store is perhaps either, so it
         * defines and uses the dummy and certainly kills neither */
        ILNode* both = makeTwoPlaceMemoryRef(n1, n2, load ? REF_USE : REF_DEFINE_AND_USE);
        IL_SetOp(a1, 3, both);
        IL_SetParent(both, a1);
    }
    ILNode* index = r0_ref(r0, REF_USE);
    IL_SetOp(a1, 2, index);
    IL_SetParent(index, a1);
    Lil_SetField(a1, load ? LF_LoadIsDisp12 : LF_StoreIsDisp12, 0);
    registerTreeToReanalyze(s1);
    registerTreeToReanalyze(s2);
    ILNode* moved = BBLOCK_NODE_EXTRACT(s1);
    BBlock_InsertStmt(nullptr, moved, j, 1);
    BBlock_DeleteStmt(s2, 1);
    for (ILNode* s : {set1, set2, moved})
        Register_RefPoints_Of_Tree(s);
    Add_Dependence(IL_Op(set1, 1), index, FLOW_DEPENDENCE);
    Add_Dependence(IL_Op(set2, 1), index, FLOW_DEPENDENCE);
    RegisterObjectToReanalyze(r0);
    registerTreeToReanalyze(moved);
    if (opt_back_logical_message)
        LogicalMsg_FormatLine(load ? "LOAD命令向け共通コードの引き下げを実施" : "STORE命令向け共通コードの引き下げを実施",
                              "KXC", "9.04", "03.79", "00", "lopt", 1);
    return 1;
}

void drainLoadStoreInScope(void)
{
    Object* r0 = Get_Object_Of_Register(LIL_R0, DFLOW_WHOLE_REGISTER);
    if (!r0 || !r0->RefBlocks)
        return;
    /* R0's test from each statement on sees no plain leaf: it holds where
     * every value a plain leaf gives R0 is read in its own block */
    if (LoptPlainRegisterReadAcrossBlocks(LIL_R0))
        return;
    CflowUpdateScope(1);
    int32_t changed = 0;
    for (BBlock* b : IL_DfnBlocks(current_scope)) changed |= drainLoadStore(b, r0);
    if (changed)
        Reanalyze_Registered_Objects();
}
