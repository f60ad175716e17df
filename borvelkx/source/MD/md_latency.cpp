/*
 * The latency functions of the KX model families: how many cycles a later
 * statement B waits after an earlier statement A for a dependence of a given
 * kind (bit 0 flow, bit 1 anti, bit 2 output).  Each reads the stage words of
 * the two classes in the installed class table; the KXG and KXM families also
 * look at which registers the two statements define, load and store.
 */
#include <algorithm>
#include <initializer_list>

#include "MD/md_lil_fields.h"
#include "MD/md_tables.h"

namespace {

// Turns a dependence between two statements into a cycle count, mostly by subtracting stage
// numbers. The MD_Latency functions share one signature so that a family row can name any of them,
// and they reach the stages through T, which indexes the installed class table without a range
// check; the family's table must therefore be installed first. MD_LatencyKxg hands flow
// dependences to KxgFlow, which also compares registers and memory operands, while the others
// decide from the classes and the kind bits alone.
const MD_InstrClassInfo& T(int32_t instr_class) { return MD_CurrentClassTable()[instr_class]; }

bool In(int32_t c, std::initializer_list<int32_t> set) { return std::find(set.begin(), set.end(), c) != set.end(); }

/* Stores and GBR-relative memory operations, and the loads that follow them. */
bool IsStoreLike(int32_t c) { return In(c, {21, 23, 24, 25, 27, 109, 110, 111}); }
bool IsLoadLike(int32_t c) { return In(c, {1, 4, 5, 6, 8, 109, 110, 111}); }
// Leaves out 109 to 111, which IsLoadLike accepts, so those classes do not get the longer address
// delay in KxgFlow.
bool IsLoadClass(int32_t c) { return In(c, {1, 4, 5, 6, 8}); }

int32_t Positive(int32_t x) { return x > 0 ? x : 0; }

/* The memory node of B whose address operands a definition can feed. */
ILNode* MemoryNodeOf(ILNode* b, int32_t class_b)
{
    ILNode* node = nullptr;
    ILNode* reg = nullptr;
    if (MD_GetLoadedRegister(b, class_b, &node, &reg))
        return node;
    if (MD_GetStoredRegister(b, class_b, &node, &reg))
        return node;
    if (class_b >= 109 && class_b <= 111 && IL_Kind(b) == IL_MEM_DIRECT)
        return b;
    if ((class_b == 112 || class_b == 113) && IL_Kind(b) == IL_LIL_ASSIGN && IL_Op(b, 2) &&
        IL_Kind(IL_Op(b, 2)) == IL_MEM_DIRECT)
        return IL_Op(b, 2);
    if (class_b == 101 && IL_Kind(b) == IL_PREFETCH)
        return b;
    // Null tells KxgFlow that B has no address to feed, and it goes on to the class rules.
    return nullptr;
}

/* The call of a MACHINE_CALL statement, or of an assignment of its result. */
ILNode* CallOf(ILNode* b)
{
    if (IL_Kind(b) == IL_MACHINE_CALL)
        return b;
    if (IL_Kind(b) == IL_LIL_ASSIGN && IL_Op(b, 2) && IL_Kind(IL_Op(b, 2)) == IL_MACHINE_CALL)
        return IL_Op(b, 2);
    return nullptr;
}

/* Flow dependence on the KXG family; sets *final when no further bit counts. */
int32_t KxgFlow(ILNode* a, int32_t ca, ILNode* b, int32_t cb, bool* final)
{
    // This pair costs a fixed 2 cycles, settled before any register or stage is looked at.
    if (IsStoreLike(ca) && IsLoadLike(cb))
        return 2;
    ILNode* defined = nullptr;
    const bool defines = MD_GetDefinedRegister(a, ca, &defined) != 0;
    if (defines) {
        ILNode* store = nullptr;
        ILNode* stored = nullptr;
        // The stored value is matched before the address, so a register that B uses as both gets
        // the value's delay.
        if (MD_GetStoredRegister(b, cb, &store, &stored) && MD_IsSameObject(stored, defined)) {
            const int32_t type_kind = Lil_TypeKind(store);
            if (type_kind == ATTR_KIND_FIXED || type_kind == ATTR_KIND_ACCUM)
                return Positive(T(ca).result_stage - T(cb).read_stage + 1);
            ILNode* disp = IL_Op(store, 2);
            const bool zero_disp = disp && IL_Kind(disp) == IL_IMMEDIATE && Lil_ImmediateValue(disp) == 0;
            // A zero displacement saves one cycle: with result_stage 5 and final_stage 4 the wait
            // is 1, otherwise 2. A missing displacement counts as nonzero.
            return Positive(T(ca).result_stage - T(cb).final_stage + (zero_disp ? 0 : 1));
        }
        ILNode* memory = MemoryNodeOf(b, cb);
        // An address register coming from a load class costs two cycles more: with result_stage 4
        // and read_stage 2 the wait is 5 instead of 3.
        if (memory && (MD_IsSameObject(MD_GetNthOperand(memory, 1), defined) ||
                       MD_IsSameObject(MD_GetNthOperand(memory, 2), defined)))
            return Positive(T(ca).result_stage - T(cb).read_stage + (IsLoadClass(ca) ? 3 : 1));
    }
    // Outside the three listed classes, A is treated as if its result_stage were 4, whatever the
    // table says.
    if (ca == 119)
        return Positive(In(cb, {119, 33, 56}) ? T(ca).result_stage - T(cb).read_stage + 1 : 5 - T(cb).read_stage);
    // Equivalent to the general formula with B reading at stage 3.
    if (ca != 16 && ca != 68 && cb == 119)
        return Positive(T(ca).result_stage - 2);
    // Marked final because an anti or output bit in the same kind would otherwise replace this
    // answer.
    if (In(ca, {4, 5, 6}) && cb == 125) {
        *final = true;
        return 1;
    }
    if (cb == 99 && defines) {
        ILNode* call = CallOf(b);
        if (call && MD_IsSameObject(MD_GetNthOperand(call, 2), defined))
            return 4;
    }
    return Positive(T(ca).result_stage - T(cb).read_stage + 1);
}

} // namespace

int32_t MD_LatencyScalar(ILNode*, int32_t ca, ILNode*, int32_t cb, int32_t kind)
{
    if (kind == 0)
        return 1;
    int32_t answer = 1;
    // With result_stage 5 and read_stage 2 the wait is 4; a negative difference is raised to 1.
    if (kind & MD_DEP_FLOW)
        answer = std::max(1, T(ca).result_stage - T(cb).read_stage + 1);
    // Replaces the flow result rather than taking the larger, so flow and anti together give 1.
    if (kind & MD_DEP_ANTI)
        answer = 1;
    return answer;
}

int32_t MD_LatencyDsp(ILNode* a, int32_t ca, ILNode* b, int32_t cb, int32_t kind)
{
    int32_t answer = MD_LatencyScalar(a, ca, b, cb, kind);
    // Unless A is class 123 or 124, flow into these six classes takes one cycle regardless of the
    // stages.
    if ((kind & MD_DEP_FLOW) && !(kind & MD_DEP_ANTI) && ca != 123 && ca != 124 && In(cb, {4, 5, 6, 23, 24, 25}))
        answer = 1;
    return answer;
}

int32_t MD_LatencyDualIssue(ILNode*, int32_t ca, ILNode*, int32_t cb, int32_t kind)
{
    const int32_t ga = T(ca).issue_group, gb = T(cb).issue_group;
    int32_t base;
    // Base 0 lets both statements share a cycle. Group 6 is tested first and so overrides group 1:
    // groups 6 and 1 give 1, 1 and 1 give 0, 2 and 2 give 1, 2 and 3 give 0.
    if (ga == 6 || gb == 6)
        base = 1;
    else if (ga == 1 || gb == 1)
        base = 0;
    else
        base = ga == gb ? 1 : 0;
    if (kind == 0)
        return base;
    int32_t answer = base;
    // Classes 47 and 94 drop even the base; an anti bit can still raise the answer afterwards.
    if (kind & MD_DEP_FLOW)
        answer = (ca == 47 || ca == 94) ? 0 : std::max(base, T(ca).result_stage - T(cb).read_stage + 1);
    if (kind & MD_DEP_ANTI)
        answer = std::max(answer, (ca == 76 || ca == 78) ? 2 : 1);
    // Anti and output only raise the answer here, so the longest demand wins, unlike in the KXG
    // and KXM functions.
    if (kind & MD_DEP_OUTPUT)
        answer = std::max(answer, T(ca).result_stage - T(cb).write_stage - 1);
    return answer;
}

int32_t MD_LatencyKxg(ILNode* a, int32_t ca, ILNode* b, int32_t cb, int32_t kind)
{
    int32_t answer = 0;
    if (kind & MD_DEP_FLOW) {
        bool final = false;
        answer = KxgFlow(a, ca, b, cb, &final);
        if (final)
            return answer;
    }
    if (kind & MD_DEP_ANTI) {
        ILNode* store = nullptr;
        ILNode* stored = nullptr;
        ILNode* defined = nullptr;
        // When B redefines the register A stores, the stage of A's last read is taken as 5 instead
        // of the table's value.
        if (MD_GetStoredRegister(a, ca, &store, &stored) && MD_GetDefinedRegister(b, cb, &defined) &&
            MD_IsSameObject(stored, defined))
            answer = Positive(6 - T(cb).write_stage);
        else
            answer = Positive(T(ca).last_read_stage - T(cb).write_stage + 1);
    }
    // Output overwrites both earlier results, even with a smaller number.
    if (kind & MD_DEP_OUTPUT)
        answer = Positive(T(ca).result_stage - T(cb).write_stage + 1);
    return answer;
}

int32_t MD_LatencyKxm(ILNode*, int32_t ca, ILNode*, int32_t cb, int32_t kind)
{
    // A kind of 0 passes straight through as no wait.
    int32_t answer = kind;
    if (kind & MD_DEP_FLOW) {
        // The order of these tests matters: the zero-wait pairs must precede the general rules.
        // Class 119 as producer counts as finishing at stage 2, and as consumer as reading at
        // stage 4, except for the pairs left to the last formula.
        if (In(ca, {47, 94, 83}) || (ca == 51 && cb == 99))
            answer = 0;
        else if (IsStoreLike(ca) && IsLoadLike(cb))
            answer = 2;
        else if (ca == 119 && !In(cb, {119, 33, 56}))
            answer = Positive(3 - T(cb).read_stage);
        else if (cb == 119 && (ca == 51 || !In(ca, {119, 16, 68})))
            answer = Positive(T(ca).result_stage - 3);
        else
            answer = Positive(T(ca).result_stage - T(cb).read_stage + 1);
    }
    if (kind & MD_DEP_ANTI)
        answer = Positive(T(ca).last_read_stage - T(cb).write_stage + 1);
    if (kind & MD_DEP_OUTPUT)
        return Positive(T(ca).result_stage - T(cb).write_stage + 1);
    return answer;
}
