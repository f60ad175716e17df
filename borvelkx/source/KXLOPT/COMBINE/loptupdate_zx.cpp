/*
 * The second walk of the address-update combining: the pre-decrement store
 * and the post-increment load, and on the KXM models the pre-decrement load
 * into R0 and the post-increment store from R0.  Each former first notes in
 * *next the statement after the one it is given and steps past the increment
 * when it takes that statement away.
 *
 * As in the first walk, the stack pointer's steps stay (the frame's accesses
 * are laid out for them) and the registers that plain register leaves also
 * name are left alone.  On the KXM models a load or store whose value was
 * given another register than R0 goes through R0 where R0 is free from the
 * combined statement on: the value's one other reference must be able to take
 * R0 in its place, so that the copy between them can later go.
 */
#include <cstdint>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMBINE/loptupdate.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/REDUCE/lopt_leaf_services.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t LIL_R0 = 1, LIL_R15 = 16;

void message(const char* text, const char* number, const char* id)
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine(text, "KXC", "9.02", number, id, "lopt", 1);
}

/* A value that may travel through R0: an unallocated variable without a
 * required register, or a register reference bound to R0. */
bool through_r0(ILNode* v)
{
    const int32_t k = IL_Kind(v);
    if (k == IL_LIL_OPT_ID || k == IL_LIL_OPT_TEMP)
        return setRequiredRegNo(v, 0, 0) == 0;
    if (k == IL_OPT_REG)
        return setRequiredRegNo(v, 0, 0) == LIL_R0;
    fail(__LINE__, "ノードの種類が変");
}

/* What every former asks of the access statement and its base's step: the
 * statement's access of the kind, its increment statement (before the access
 * for a pre-decrement) of the step size or its negation, and the safety
 * rules of both walks. */
struct Candidate {
    ILNode* access = nullptr;
    ILNode* base = nullptr;
    ILNode* value = nullptr; /* the load's destination or the stored value */
    ILNode* inc = nullptr;   /* the increment statement */
};

bool candidate(ILNode* stmt, int32_t kind, bool post, bool (*attr_ok)(int32_t), Candidate* c)
{
    if (IL_Kind(stmt) != IL_LIL_ASSIGN || isCombineStmt(stmt))
        return false;
    ILNode* access = getLoadStoreNode(stmt);
    if (!access || IL_Kind(access) != kind || LoptAccessIsDisp12(access) || !isUpdateOperation(access) ||
        !attr_ok(LoptAccessAttr(access)))
        return false;
    if (kind == IL_LOAD && !Lil_GetField(access, LF_IsSignExtended))
        return false;
    ILNode* base = IL_Op(access, 1);
    ILNode* value = kind == IL_LOAD ? IL_Op(stmt, 1) : IL_Op(stmt, 2);
    if (!isRefPoint(base) || RP_Kind(RP(base)) != REF_USE || !value)
        return false;
    if (IL_Kind(value) != IL_LIL_CONST && (!IL_IsLilRefLeaf(value) || !isRefPoint(value)))
        return false;
    if (IL_Kind(value) != IL_LIL_CONST && isSameVariable(value, base))
        return false;
    if (setRequiredRegNo(base, 0, 0) == LIL_R15 || LoptHasHiddenReferences(base) ||
        (IL_Kind(value) != IL_LIL_CONST && LoptHasHiddenReferences(value)) || LoptHasHiddenReferences(IL_Op(access, 3)))
        return false;
    ILNode* d = post ? getUniqDefineRefPointInBBforLoad(base) : getUniqDefineRefPointInBB(base);
    if (!d || !isRefPoint(d) || isCombineStmt(d))
        return false;
    int32_t step = 0;
    if (!isAddressINcrement(d, &step) || (post ? step != LoptAccessSize(access) : step != -LoptAccessSize(access)))
        return false;
    c->access = access;
    c->base = base;
    c->value = value;
    c->inc = IL_ParentThroughLinks(d);
    return true;
}

bool word_or_float(int32_t t) { return (t >= ATTR_SIGNED_INT_1 && t <= ATTR_POINTER) || t == ATTR_FLOAT_4; }
bool integer_or_pointer(int32_t t) { return t >= ATTR_SIGNED_INT_1 && t <= ATTR_POINTER; }
bool signed_or_pointer(int32_t t)
{
    return t == ATTR_SIGNED_INT_1 || t == ATTR_SIGNED_INT_2 || t == ATTR_SIGNED_INT_4 || t == ATTR_POINTER;
}

ILNode* next_of(ILNode* stmt)
{
    ILNode* h = IL_NextElement(IL_GetStmtHead(stmt));
    return h ? IL_Op(h, 1) : nullptr;
}

/* Where the pair combines: at the access (1, "before") when the base is
 * referenced nowhere between the two statements, else at the increment (0,
 * "after") when the access may move there; -1 when it may not. */
int32_t placement(ILNode* stmt, const Candidate& c, bool post)
{
    ILNode* upper = post ? stmt : c.inc;
    ILNode* lower = post ? c.inc : stmt;
    if (!checkDefineUseExist(c.base, upper, lower, 0))
        return 1;
    ILNode* mem = IL_Op(c.access, 3);
    if (!isRefPoint(mem))
        return -1;
    if (IL_Kind(c.access) == IL_LOAD) {
        if (checkDefineUseExist(mem, upper, lower, 1) || isOperandReferencedBetween(c.value, upper, lower))
            return -1;
    } else {
        if (checkDefineUseExist(mem, upper, lower, 0) ||
            (IL_Kind(c.value) != IL_LIL_CONST && isOperandDefinedBetween(c.value, upper, lower)))
            return -1;
    }
    return 0;
}

ILNode* combine_at(const Candidate& c, bool post, int32_t at_access, ILNode** next)
{
    if (*next == c.inc)
        *next = next_of(c.inc);
    return insertUpdateStmt(IL_Op(c.inc, 2), c.access, at_access, post);
}

int32_t place(ILNode* stmt, const Candidate& c, bool post, ILNode** next, const char* before, const char* after,
              const char* number, const char* id)
{
    const int32_t at_access = placement(stmt, c, post);
    if (at_access < 0)
        return 0;
    message(at_access ? before : after, number, id);
    combine_at(c, post, at_access, next);
    return 1;
}

/* A value in a register other than R0 whose one other reference (its one
 * definition for a stored value, its one use for a loaded one) could take R0
 * in its place: the reference, or null. */
ILNode* r0_partner(ILNode* value, bool is_store)
{
    if (!isRefPointOfKind3(value))
        return nullptr;
    ILNode* other = nullptr;
    if (!(is_store ? Get_Flow_Dep_Chain(value, &other) : Get_Flow_Dep_Chain_Rev(value, &other)) || !other ||
        RP_Type(RP(other)) != TRUE_REF)
        return nullptr;
    ILNode* r0 = Make_Ref_Node_Of_Register(is_store ? 1 : 0, LIL_R0, DFLOW_WHOLE_REGISTER);
    const int32_t replaceable = replaceOperandInStmt(other, r0);
    /* the node was made for the question only */
    Remove_Dangling_RefPoint(r0);
    Unregister_RefPoint(r0);
    IL_FreeNode(r0);
    return replaceable ? other : nullptr;
}

/* The access's value through R0: the statement that combines, the copy
 * between R0 and the value's register before it (a store) or after it (a
 * load), and the flow from R0's definition to its use. */
int32_t combine_through_r0(ILNode* stmt, Candidate& c, bool post, ILNode** next, const char* before,
                           const char* after)
{
    const int32_t at_access = placement(stmt, c, post);
    if (at_access < 0)
        return 0;
    ILNode* at = at_access ? stmt : c.inc;
    Object* r0 = findRegisterObject(LIL_R0, DFLOW_WHOLE_REGISTER);
    if (!r0 || !isRegisterObjectFreeAfter(r0, at))
        return 0;
    if (!r0->RefBlocks)
        Make_Object_Global(r0);
    const bool is_store = IL_Kind(c.access) == IL_STORE;
    const TypePair type = IL_GetNodeType(c.value);
    ILNode* r0_def = Make_Ref_Node_Of_Register(1, LIL_R0, DFLOW_WHOLE_REGISTER);
    ILNode* r0_use = Make_Ref_Node_Of_Register(0, LIL_R0, DFLOW_WHOLE_REGISTER);
    IL_SetNodeType(r0_def, type.Attribute, type.TypeCode);
    IL_SetNodeType(r0_use, type.Attribute, type.TypeCode);
    ILNode* value = c.value;
    IL_SwapNodes(value, is_store ? r0_use : r0_def);
    ILNode* copy = IL_NewNode(IL_INT_COPY);
    IL_SetNodeType(copy, type.Attribute, type.TypeCode);
    ILNode* assign = IL_NewNode(IL_LIL_ASSIGN);
    if (is_store) {
        IL_SetOperand(copy, 1, value);
        IL_SetOperand(assign, 1, r0_def);
    } else {
        IL_SetOperand(copy, 1, r0_use);
        IL_SetOperand(assign, 1, value);
    }
    IL_SetOperand(assign, 2, copy);
    c.value = is_store ? r0_use : r0_def;
    ILNode* combined = combine_at(c, post, at_access, next);
    BBlock_InsertStmt(combined, assign, IL_GetBBlockOfNode(combined), is_store ? 1 : 0);
    Register_RefPoints_Of_Tree(assign);
    Add_Dependence(r0_def, r0_use, FLOW_DEPENDENCE);
    registerTreeToReanalyze(assign);
    message(at_access ? before : after, "06.37", is_store ? "02" : "01");
    return 1;
}

} // namespace

int32_t zx_makePreDecStore(ILNode* stmt, ILNode** next)
{
    if (!stmt)
        fail(__LINE__, LOPT_EXCUSE "zx_makePreDecStore: assign is null.");
    *next = next_of(stmt);
    Candidate c;
    if (!candidate(stmt, IL_STORE, false, word_or_float, &c))
        return 0;
    return place(stmt, c, false, next, "zx_makePreDecStore() before", "zx_makePreDecStore() after", "03.38", "01");
}

int32_t zx_makePostIncLoad(ILNode* stmt, ILNode** next)
{
    if (!stmt)
        fail(__LINE__, LOPT_EXCUSE "zx_makePostIncLoad: assign is null.");
    *next = next_of(stmt);
    Candidate c;
    if (!candidate(stmt, IL_LOAD, true, word_or_float, &c) || IL_Kind(c.value) == IL_LIL_CONST)
        return 0;
    if (Lil_GetField(c.access, LF_LoadIsUnaligned) && !through_r0(c.value))
        return 0;
    return place(stmt, c, true, next, "zx_makePostIncLoad() before", "zx_makePostIncLoad() after", "03.38", "02");
}

int32_t zx_makePreDecLoad(ILNode* stmt, ILNode** next)
{
    if (!stmt)
        fail(__LINE__, LOPT_EXCUSE "zx_makePreDecLoad: assign is null.");
    *next = next_of(stmt);
    Candidate c;
    if (!MD_CpuIsKxm() || !candidate(stmt, IL_LOAD, false, signed_or_pointer, &c) || IL_Kind(c.value) == IL_LIL_CONST
        || Lil_GetField(c.access, LF_LoadIsUnaligned) || setRequiredRegNo(c.base, 0, 0) == LIL_R0)
        return 0;
    if (IL_Kind(c.value) == IL_OPT_REG && setRequiredRegNo(c.value, 0, 0) != LIL_R0) {
        if (!opt_lopt_combine_for_pre_dec_load_for_any_target || !r0_partner(c.value, false))
            return 0;
        return combine_through_r0(stmt, c, false, next, "zx_makePreDecLoad() before", "zx_makePreDecLoad() after");
    }
    if (!through_r0(c.value))
        return 0;
    return place(stmt, c, false, next, "zx_makePreDecLoad() before", "zx_makePreDecLoad() after", "03.38", "03");
}

int32_t zx_makePostIncStore(ILNode* stmt, ILNode** next)
{
    if (!stmt)
        fail(__LINE__, LOPT_EXCUSE "zx_makePostIncStore: assign is null.");
    *next = next_of(stmt);
    Candidate c;
    if (!MD_CpuIsKxm() || !candidate(stmt, IL_STORE, true, integer_or_pointer, &c)
        || setRequiredRegNo(c.base, 0, 0) == LIL_R0)
        return 0;
    if (IL_Kind(c.value) == IL_OPT_REG && setRequiredRegNo(c.value, 0, 0) != LIL_R0) {
        if (!opt_lopt_combine_for_post_inc_store_for_any_source || !r0_partner(c.value, true))
            return 0;
        return combine_through_r0(stmt, c, true, next, "zx_makePostIncStore() before", "zx_makePostIncStore() after");
    }
    if (IL_Kind(c.value) != IL_LIL_CONST && !through_r0(c.value))
        return 0;
    return place(stmt, c, true, next, "zx_makePostIncStore() before", "zx_makePostIncStore() after", "03.38", "04");
}
