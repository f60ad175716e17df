/*
 * Continuous loads split into post-increment steps: a run of loads from one
 * base at consecutive offsets (x1 = @(p,0), x2 = @(p,4), x3 = @(p,8)) and a
 * later p = p + 12 that steps the base past the whole run become load/step
 * pairs, x1 = @(p,0); p = p + 4; x2 = @(p,0); p = p + 4; ..., each of which
 * the address-update combining turns into one post-increment load.
 */
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMBINE/loptupdate.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"

// Rewrites a run of loads at consecutive offsets from one base, followed by one step over the
// whole run, into loads at offset 0 with a step after each.
// CombineContinuousLoadIntoPostIncrementLoad offers the statements of each block to
// splitContinuousLoads, which first collects the run and its step, then proves that the base is
// not otherwise referenced, and changes the tree only after that. The small matchers and setters
// serve those phases. Statements already handled are kept in a set shared by the calls for one
// block, and flow updates are left pending until the next attempt or the end.
int32_t splitContinuousLoads(ILNode* stmt, std::unordered_set<ILNode*>* done);
int32_t isConstOffsetAccess(ILNode* stmt, int32_t* is_load, ILNode** access, ILNode** other, ILNode** base,
                            int32_t* offset);
int32_t isAddImmediateStmt(ILNode* stmt, ILNode** dest, ILNode** src, ILNode** imm, int32_t* value);
int32_t countConstOffsetAccesses(BBlock* block);
int32_t getAccessSize(ILNode* node, int32_t* size);
void setConstOperandValue(ILNode* node, int32_t value);

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

/* An IMMEDIATE of a plain number: no kind, selector or revise field, no
 * flag bits. */
bool plain_immediate(const ILNode* c)
{
    return IL_Kind(c) == IL_IMMEDIATE && ((IL_Header(c) >> 10) & 0x3F) == 0 && ((IL_Header(c) >> 21) & 7) == 0 &&
           (IL_Word(c, LIL_WORD_IMM_MARKS) & 3u) == 0 && isIntConstOrImmediate(c, nullptr);
}

// Accepts a LIL constant as well as an immediate, provided it is a bare number: one with a
// dictionary entry or relative to the stack pointer or GBR could not be replaced by 0 without
// losing its origin.
bool plain_number(const ILNode* c)
{
    if (plain_immediate(c))
        return true;
    return IL_Kind(c) == IL_LIL_CONST && !lilGetConstDictField(c) &&
           !(IL_Word(c, LIL_WORD_CONST_MARKS) & (CONST_SP_OFFSET | CONST_FROM_GBR | CONST_GBR_NONAME)) &&
           isIntConstOrImmediate(c, nullptr);
}

// Compares the objects behind the references, so different leaves of one variable match; a leaf
// without a reference point never does.
bool same_object(const ILNode* a, const ILNode* b) { return RP(a) && RP(b) && RP(a)->Object == RP(b)->Object; }

} // namespace

// Takes either the access or the assignment around it. On 0 *size is not written.
int32_t getAccessSize(ILNode* node, int32_t* size)
{
    if (!node)
        return 0;
    if (IL_Kind(node) == IL_LIL_ASSIGN)
        node = getLoadStoreNode(node);
    if (!node || (IL_Kind(node) != IL_LOAD && IL_Kind(node) != IL_STORE))
        return 0;
    *size = LoptAccessSize(node);
    return 1;
}

void setConstOperandValue(ILNode* node, int32_t value)
{
    if (IL_Kind(node) == IL_IMMEDIATE) {
        Lil_SetImmediateValue(node, (int64_t)value);
        return;
    }
    if (IL_Kind(node) == IL_LIL_CONST) {
        // The node is pointed at another dictionary constant of the same type rather than having a
        // number overwritten. The upper word carries the sign: -4 is looked up as 0xFFFFFFFF,
        // 0xFFFFFFFC, and 4 as 0, 4.
        const int32_t attr = lilGetNodeAttr(node);
        IL_SetWordPtr(node, LIL_WORD_CONST_CSYM,
                      Dict_LookupIntConst(attr, (uint32_t)value, value < 0 ? 0xFFFFFFFFu : 0u));
        return;
    }
    fail(__LINE__, "不正なノードを検出");
}

// Matches an integer load or store with a plain constant offset. A store as destination is
// considered before a load as source. The output pointers may be null, and they are written only
// once the whole match has succeeded.
int32_t isConstOffsetAccess(ILNode* stmt, int32_t* is_load, ILNode** access, ILNode** other, ILNode** base,
                            int32_t* offset)
{
    if (!stmt || IL_Kind(stmt) != IL_LIL_ASSIGN)
        return 0;
    ILNode* dst = IL_Op(stmt, 1);
    ILNode* src = IL_Op(stmt, 2);
    ILNode* a = nullptr;
    ILNode* o = nullptr;
    bool load = false;
    if (dst && IL_Kind(dst) == IL_STORE) {
        a = dst;
        o = src;
    } else if (src && IL_Kind(src) == IL_LOAD) {
        a = src;
        o = dst;
        load = true;
    } else {
        return 0;
    }
    if (Attr_KindOfTypeCode(IL_GetNodeType(a).TypeCode) != ATTR_KIND_INTEGER)
        return 0;
    ILNode* off = IL_Op(a, 2);
    int32_t v = 0;
    if (!off || !plain_number(off) || !isIntConstOrImmediate(off, &v))
        return 0;
    if (is_load)
        *is_load = load;
    if (access)
        *access = a;
    if (other)
        *other = o;
    if (base)
        *base = IL_Op(a, 1);
    if (offset)
        *offset = v;
    return 1;
}

// Matches d = s + c with the constant on the right; a subtraction or a constant on the left is not
// taken. It does not require d and s to be the same variable, so the caller compares them.
int32_t isAddImmediateStmt(ILNode* stmt, ILNode** dest, ILNode** src, ILNode** imm, int32_t* value)
{
    if (!stmt || IL_Kind(stmt) != IL_LIL_ASSIGN)
        return 0;
    ILNode* add = IL_Op(stmt, 2);
    if (!add || IL_Kind(add) != IL_INT_ADD || !IL_Op(add, 2) || !plain_immediate(IL_Op(add, 2)))
        return 0;
    int32_t v = 0;
    isIntConstOrImmediate(IL_Op(add, 2), &v);
    if (dest)
        *dest = IL_Op(stmt, 1);
    if (src)
        *src = IL_Op(add, 1);
    if (imm)
        *imm = IL_Op(add, 2);
    if (value)
        *value = v;
    return 1;
}

// Counts stores and other bases too, so the result is no exact run length; it serves as a capacity
// for the list of loads.
int32_t countConstOffsetAccesses(BBlock* block)
{
    int32_t n = 0;
    for (ILNode* h = block->Stmt ? IL_ListFirst(block->Stmt) : nullptr; h; h = IL_NextElement(h))
        n += isConstOffsetAccess(IL_Op(h, 1), nullptr, nullptr, nullptr, nullptr, nullptr);
    return n;
}

int32_t splitContinuousLoads(ILNode* stmt, std::unordered_set<ILNode*>* done)
{
    ILNode* b0 = nullptr;
    if (!isConstOffsetAccess(stmt, nullptr, nullptr, nullptr, &b0, nullptr))
        return 0;
    BBlock* block = IL_GetBBlockOfNode(stmt);
    std::vector<ILNode*> loads;
    loads.reserve((size_t)countConstOffsetAccesses(block));
    // An earlier split in this block may have left its base registered, and the queries below need
    // current records.
    Reanalyze_Registered_Objects();
    int32_t sum = 0;
    ILNode* inc = nullptr;
    int32_t inc_value = 0;
    // The scan goes on to the end of the block and passes over unrelated statements. sum is both
    // the size of the run so far and the offset the next load must have: 4-byte loads at 0, 4 and
    // 8 take it from 0 to 12.
    for (ILNode* s = stmt; s; s = IL_NextStmt(s)) {
        int32_t is_load = 0, offset = 0;
        ILNode *access = nullptr, *other = nullptr, *base = nullptr;
        if (!isCombineStmt(s) && isConstOffsetAccess(s, &is_load, &access, &other, &base, &offset) && is_load &&
            IL_IsLilRefLeaf(base) && isRefPoint(base) && !RP_Is(RP(base), RF_HasDependenceFromOutside) &&
            IL_IsLilRefLeaf(other) && isRefPoint(other) && offset == sum && same_object(base, b0)) {
            int32_t size = 0;
            if (!getAccessSize(access, &size))
                fail(__LINE__, "不正なノード");
            loads.push_back(access);
            sum += size;
        } else if (!inc) {
            ILNode *d = nullptr, *src = nullptr;
            int32_t v = 0;
            if (isAddImmediateStmt(s, &d, &src, nullptr, &v) && IL_IsLilRefLeaf(d) && IL_IsLilRefLeaf(src) &&
                isRefPoint(d) && isRefPoint(src) && same_object(d, b0) && same_object(src, b0)) {
                inc = s;
                inc_value = v;
            }
        }
        // The run has to begin with stmt itself at offset 0; otherwise the scan stops after its
        // first statement.
        if (loads.empty())
            return 0;
    }
    // The step must cover the run exactly, 12 for three 4-byte loads; otherwise the base would end
    // with another value after the split.
    if (!inc || inc_value != sum)
        return 0;
    ILNode* inc_dest = IL_Op(inc, 1);
    // A load found behind the step may have been added to the list, and such a run is refused.
    if (!CflowIsStmtBefore(IL_ParentThroughLinks(loads.back()), inc))
        return 0;
    // The base will hold new values between the loads, so no other statement there may refer to
    // it. The next test covers the stretch from the last load to the step.
    for (size_t i = 0; i + 1 < loads.size(); ++i)
        if (checkDefineUseExist(b0, IL_ParentThroughLinks(loads[i]), IL_ParentThroughLinks(loads[i + 1]), 0))
            return 0;
    if (checkDefineUseExist(b0, IL_ParentThroughLinks(loads.back()), inc, 0))
        return 0;
    // Rules out a run that redefines the base on its way, as a load into the base itself would. A
    // single load gets no extra step, so the question is not asked for it.
    if (loads.size() > 1 && checkDefineUseExist(b0, IL_ParentThroughLinks(loads.front()), inc, 1))
        return 0;
    if (isR0Leaf(b0) && hasReviseImmediateBetween(IL_Op(loads.front(), 1), inc_dest))
        return 0;
    ILNode* imm = IL_Op(IL_Op(inc, 2), 2);
    // For three 4-byte loads two copies of the step, each set to 4, go in after the first and
    // second load, and the original step drops from 12 to 4. The base still advances by 12 in
    // total, and each load finds its address at offset 0.
    for (size_t i = 0; i < loads.size(); ++i) {
        ILNode* s = IL_ParentThroughLinks(loads[i]);
        // Without this mark the walk would take the second load, now at offset 0 with a step
        // behind it, for the start of a new run.
        done->insert(s);
        setConstOperandValue(IL_Op(loads[i], 2), 0);
        if (i + 1 < loads.size()) {
            int32_t size = 0;
            getAccessSize(loads[i], &size);
            ILNode* step = IL_CopyTree(inc);
            setConstOperandValue(IL_Op(IL_Op(step, 2), 2), size);
            // Inserted directly after the load, so that the base has moved on before the next load
            // of the run.
            BBlock_InsertStmt(s, step, block, 0);
            Register_RefPoints_Of_Tree(step);
        }
    }
    int32_t last = 0;
    getAccessSize(loads.back(), &last);
    setConstOperandValue(imm, last);
    // The base now has several definitions where it had one, so its flow records are stale until
    // the next reanalysis.
    if (RP(b0)->Object)
        RegisterObjectToReanalyze(RP(b0)->Object);
    return 1;
}

void CombineContinuousLoadIntoPostIncrementLoad(void)
{
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        std::unordered_set<ILNode*> done;
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h;) {
            // Taken before the split, so the walk continues with the statement that originally
            // followed and does not visit a step inserted right after this one.
            ILNode* next = IL_NextElement(h);
            ILNode* s = IL_Op(h, 1);
            if (s && !done.count(s))
                splitContinuousLoads(s, &done);
            h = next;
        }
    }
    // Brings in the update left pending by the last split, which no further call would process.
    Reanalyze_Registered_Objects();
}
