/*
 * The second walk of the address-update combining: the pre-decrement store
 * and the post-increment load, and on the KXM models the pre-decrement load
 * into R0 and the post-increment store from R0.  Each former first notes in
 * *next the statement after the one it is given and steps past the increment
 * when it takes that statement away.
 *
 * As in the first walk, the stack pointer's steps stay (the frame's accesses
 * are laid out for them) and the registers that plain register leaves also
 * name are left alone.  A load or store whose value is in another register
 * than R0 is not redirected through R0 on the KXM models: nothing here can
 * yet tell that R0 is free from the statement on.
 */
#include <cstdint>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMBINE/loptupdate.h"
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

/* Combines, at the access ("before") when the base is referenced nowhere
 * between the two statements, else at the increment ("after") when the
 * access may move there. */
int32_t place(ILNode* stmt, const Candidate& c, bool post, ILNode** next, const char* before, const char* after,
              const char* number, const char* id)
{
    ILNode* upper = post ? stmt : c.inc;
    ILNode* lower = post ? c.inc : stmt;
    if (*next == c.inc)
        *next = next_of(c.inc);
    ILNode* inc_op = IL_Op(c.inc, 2);
    if (!checkDefineUseExist(c.base, upper, lower, 0)) {
        message(before, number, id);
        insertUpdateStmt(inc_op, c.access, 1, post);
        return 1;
    }
    ILNode* mem = IL_Op(c.access, 3);
    if (!isRefPoint(mem))
        return 0;
    if (IL_Kind(c.access) == IL_LOAD) {
        if (checkDefineUseExist(mem, upper, lower, 1) || isOperandReferencedBetween(c.value, upper, lower))
            return 0;
    } else {
        if (checkDefineUseExist(mem, upper, lower, 0) ||
            (IL_Kind(c.value) != IL_LIL_CONST && isOperandDefinedBetween(c.value, upper, lower)))
            return 0;
    }
    message(after, number, id);
    insertUpdateStmt(inc_op, c.access, 0, post);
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
    if (IL_Kind(c.value) != IL_LIL_CONST && !through_r0(c.value))
        return 0;
    return place(stmt, c, true, next, "zx_makePostIncStore() before", "zx_makePostIncStore() after", "03.38", "04");
}
