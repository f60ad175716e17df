/*
 * Unrolling and resolution of innermost counting loops.  The decision takes
 * the loop's directives, the option's global amount, and the resolution of a
 * short constant trip; the amount the register and body-size estimates would
 * give is not known here, so the option's maximum amount stands for it and no
 * loop is left to software pipelining.
 *
 * Only loops of constant trip whose body is one block, ending in the update
 * of the control variable, are changed.  Their iterations are laid out as
 * copies of the body in which the control variable reads as its value so
 * many steps on, followed by one update of as many steps, so every value,
 * that of the control variable after the loop included, is the one the loop
 * computed.  An unrolled loop runs the
 * remainder of its trip count in front of it and then a whole number of
 * rounds, which keeps its test exact without a new limit.  A resolved loop
 * leaves its header unreachable; the control flow is rebuilt once per scope,
 * after every nest.
 */
#include "hopt/hopt_unroll.h"

#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "BackMain/hash_mgr.h"
#include "Option/kx_option.h"
#include "hopt/hopt_accumulator.h"
#include "hopt/hopt_build.h"
#include "hopt/hopt_doloop.h"
#include "hopt/hopt_edges.h"
#include "hopt/hopt_estimate.h"
#include "hopt/hopt_loops.h"
#include "hopt/hopt_nest.h"
#include "hopt/hopt_outer_resolve.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_services.h"
#include "hopt/hopt_unroll_rules.h"

namespace {

bool changed_in_scope;

[[noreturn]] void fail(int line, const char* text) { LogicalError("hopt/hopt_unroll", line, 1, text, nullptr); }

bool innermost(const Loop* loop) { return loop && !loop->FirstChildLoop; }

int64_t constant_length(const Loop* loop)
{
    return Hopt_IsLoopLengthConst(loop) ? Hopt_GetConstLoopLength(loop) : -1;
}

/* The block of the loop other than its header, when the loop has exactly
 * two. */
BBlock* only_body_block(const Loop* loop)
{
    BBlock* body = nullptr;
    int blocks = 0;
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next) {
        if (!b->block)
            continue;
        ++blocks;
        if (b->block != loop->LoopHeader)
            body = b->block;
    }
    return blocks == 2 ? body : nullptr;
}

/* The header's successor outside the loop. */
BBlock* exit_block(const Loop* loop)
{
    BBlock* out = nullptr;
    for (const BBlockEdge* e = loop->LoopHeader->HeadSuccList; e; e = e->Next)
        if (!Hopt_IsBBlockInLoop(e->BBlock_, loop))
            out = e->BBlock_;
    return out;
}

/* Statements that may stand twice in a row: assignments and calls. */
bool plain_statement(const ILNode* s)
{
    if (!s)
        return false;
    const int32_t k = IL_Kind(s);
    if (k != IL_ASSIGN && k != IL_CALL && k != IL_LIB_CALL)
        return false;
    return !IL_AnyNode(s, [](const ILNode* n) {
        const int32_t kind = IL_Kind(n);
        return kind == IL_LABEL_REF || kind == IL_LABEL_DEF || kind == IL_LABEL_DEF_LIST;
    });
}

std::vector<ILNode*> statements_of(const BBlock* b)
{
    std::vector<ILNode*> list;
    if (b->Stmt)
        for (ILNode* head : IL_Stmts(b))
            list.push_back(head);
    return list;
}

/* A detached copy of the statement in which the control variable reads as
 * its value offset steps later. */
ILNode* offset_copy(const ILNode* s, const Object* c, int64_t offset)
{
    ILNode* copy = IL_CopyTree(s);
    if (offset == 0)
        return copy;
    std::vector<ILNode*> leaves;
    IL_VisitPreOrder(copy, [&](ILNode* n) {
        if (Hopt_IsOptVarNode(n) && RP(n) && RP(n)->Object == c)
            leaves.push_back(n);
    });
    for (ILNode* leaf : leaves) {
        ILNode* sum = IL_NewOperationLike(IL_ADD, leaf, IL_CopyNode(leaf),
                                          MakeConstNodeOfAttr(Hopt_NodeAttrCode(leaf), offset));
        IL_ReplaceNode(leaf, sum);
    }
    return copy;
}

void insert_copy(ILNode* copy, const ILNode* original_head, BBlock* to, ILNode* before)
{
    BBlock_InsertStmt(before, copy, to, before ? 1 : 0);
    if (ILNode* new_head = IL_GetStmtHead(copy))
        IL_SetWord32(new_head, IL_WORD_STMT_NO, IL_Word32(original_head, IL_WORD_STMT_NO));
    Hopt_RegisterTreeToReanalyze(copy);
}

/* The update's step, made rounds steps. */
void scale_step(ILNode* update, int64_t rounds)
{
    int32_t subtracts = 0;
    ILNode* step = Hopt_GetUpdateStepExp(update, &subtracts);
    int64_t v = 0;
    if (!step || !Hopt_GetIntConstValue(step, &v))
        fail(__LINE__, "ステップが整数定数でない");
    IL_ReplaceNode(step, MakeConstNodeOfAttr(Hopt_NodeAttrCode(step), v * rounds));
}

/* Rounds iterations of the loop's body laid out: the statements before the
 * update once per round with the control variable offset, then one update
 * of rounds steps.  Into the body itself (whose own statements are the first
 * round and whose update is scaled) or into a block in front of the loop. */
void lay_out(const Loop* loop, BBlock* to, int64_t rounds, std::vector<HoptCopyMap>* maps = nullptr)
{
    BBlock* body = only_body_block(loop);
    std::vector<ILNode*> heads = statements_of(body);
    ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    const ILNode* update_head = heads.back();
    heads.pop_back();
    const Object* c = Hopt_GetLoopControlVar(loop);
    int64_t s = 0;
    Hopt_GetLoopConstStep(loop, &s);
    const bool in_body = to == body;
    for (int64_t t = in_body ? 1 : 0; t < rounds; ++t) {
        if (maps && in_body)
            maps->emplace_back();
        for (const ILNode* head : heads) {
            ILNode* copy = offset_copy(IL_Op(head, 1), c, t * s);
            insert_copy(copy, head, to, in_body ? update : nullptr);
            if (maps && in_body)
                maps->back().emplace_back(IL_Op(head, 1), copy);
        }
    }
    if (in_body) {
        scale_step(update, rounds);
    } else {
        ILNode* copy = IL_CopyTree(update);
        scale_step(copy, rounds);
        insert_copy(copy, update_head, to, nullptr);
    }
}

/* The copies of the one sum statement folded into one longer sum, in the
 * order the loop added: each copy reads the sum so far where it read the
 * accumulator, and the last holds them all. */
void fold_sums(const UnrollDecision* d, const std::vector<HoptCopyMap>& maps)
{
    const auto* g = static_cast<const AccumulatorGroup*>(d->accumulator_groups);
    if (!g || g->kind != HOPT_ACC_SUM || !g->statements || g->statements->next)
        return;
    ILNode* previous = g->statements->statement;
    for (const HoptCopyMap& map : maps)
        for (const auto& pair : map) {
            if (pair.first != g->statements->statement)
                continue;
            ILNode* use = Hopt_LeftmostAddend(IL_Op(pair.second, 2));
            if (!use)
                fail(__LINE__, "足し込み型展開の文が和の形でない");
            ILNode* so_far = IL_CopyTree(IL_Op(previous, 2));
            Detach_RefPoints_Of_Tree(use);
            IL_ReplaceNode(use, so_far);
            Register_RefPoints_Of_Tree(so_far);
            BBlock_DeleteStmt(previous, 1);
            previous = pair.second;
        }
    Hopt_RegisterTreeToReanalyze(previous);
}

void empty_block(BBlock* b)
{
    std::vector<ILNode*> statements;
    for (ILNode* head : statements_of(b))
        statements.push_back(IL_Op(head, 1));
    for (ILNode* s : statements)
        BBlock_DeleteStmt(s, 1);
}

LoopMessageInfo message_info(const Loop* l)
{
    LoopMessageInfo info{};
    info.serial = l->SerialNumber;
    info.do_label = l->DoLoopNumber;
    info.statement_num = l->StatementNum;
    info.statement_line = Hopt_LoopSourceLine(l);
    info.is_innermost = innermost(l) ? 1 : 0;
    info.is_copied = (l->LoopFlags & LOOP_IS_COPIED) ? 1 : 0;
    return info;
}

/* The offsets so many copies add to the control variable, and their one
 * update, are values of its type. */
bool offsets_fit(const Loop* loop, int64_t copies)
{
    int64_t s = 0;
    HoptLoopTest parts{};
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    return Hopt_GetLoopConstStep(loop, &s) && parts.control &&
           IsValueInIntRange(copies * s, Hopt_NodeAttrCode(parts.control));
}

/* The applicability test of the decision, with the shapes the
 * transformations take, and the bound on the copies they make. */
bool can_decide(Loop* loop, Loop* top, int32_t kind, int64_t amount)
{
    if (!Hopt_CanLayOutLoop(loop) &&
        !(kind == HOPT_UNROLL && (Hopt_CanUnrollWithRemainderLoop(loop) || Hopt_CanUnrollBlocks(loop))))
        return false;
    const int64_t length = constant_length(loop);
    const int64_t copies = kind == HOPT_RESOLVE || length <= amount ? length : amount;
    if (copies > opt_hopt_resolve_max_amount)
        return false;
    return offsets_fit(loop, copies) && Hopt_IsUnrollApplicable(loop, top) != 0;
}

int32_t kind_for(const Loop* loop, int32_t amount)
{
    const int64_t length = constant_length(loop);
    return length >= 0 && length <= amount ? HOPT_RESOLVE : HOPT_UNROLL;
}

const char* const kRegisterLimit = "レジスタ数の制限により";
const char* const kBodySizeLimit = "ループ本体サイズの制限により";

} // namespace

bool Hopt_CanLayOutLoop(const Loop* loop)
{
    return constant_length(loop) >= 0 && Hopt_CanLayOutIterations(loop);
}

namespace {

/* The loop's test compares its control variable, of a four-byte integer
 * type, with a limit of the same type that defines nothing. */
bool tests_in_own_four_byte_type(const Loop* loop)
{
    HoptLoopTest parts{};
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    if (!parts.control || !parts.limit)
        return false;
    const int32_t code = Hopt_NodeAttrCode(parts.control);
    return (code == ATTR_SIGNED_INT_4 || code == ATTR_UNSIGNED_INT_4) && Hopt_NodeAttrCode(parts.limit) == code &&
           !Hopt_TreeHasDefNode(parts.limit);
}

} // namespace

bool Hopt_CanUnrollWithRemainderLoop(const Loop* loop)
{
    if (constant_length(loop) >= 0 || !Hopt_CanLayOutIterations(loop))
        return false;
    return tests_in_own_four_byte_type(loop);
}

bool Hopt_CanUnrollBlocks(const Loop* loop)
{
    if (!loop || (loop->LoopFlags & LOOP_IS_DUMMY_LOOP) || !innermost(loop) || !loop->LoopHeader ||
        only_body_block(loop))
        return false;
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_IsSimpleInductionLoop(loop))
        return false;
    BBlock* h = loop->LoopHeader;
    BBlock* pre = loop->LoopPreheader;
    BBlock* out = exit_block(loop);
    const EdgeListNode* back = Hopt_GetLoopBackEdge(loop);
    BBlock* latch = back ? back->second : nullptr;
    if (!pre || !out || pre == out || !latch || latch == h || !BBlock_HasEdge(pre, h) ||
        Hopt_GetBBlockExitKind(pre) != HOPT_EXIT_UNCOND || BBlock_NumSucc(pre) != 1)
        return false;
    /* the header only tests; one back edge, from the block that ends in the
     * update; no other way out */
    if (Hopt_CountStmtsInBBlock(h) != 1 || Hopt_GetLoopTestStmt(loop) != BBlock_GetEndStmt(h, 0) ||
        Hopt_GetBBlockExitKind(h) != HOPT_EXIT_BRANCH || BBlock_NumPred(h) != 2 || BBlock_NumSucc(h) != 2)
        return false;
    if (Hopt_GetNthStmtFromEnd(latch, 1) != Hopt_GetLoopUpdateStmt(loop) || BBlock_NumSucc(latch) != 1 ||
        Hopt_GetBBlockExitKind(latch) != HOPT_EXIT_UNCOND)
        return false;
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next) {
        if (!b->block || b->block == h)
            continue;
        for (const BBlockEdge* e = b->block->HeadSuccList; e; e = e->Next)
            if (!Hopt_IsBBlockInLoop(e->BBlock_, loop))
                return false;
        for (ILNode* head : statements_of(b->block))
            if (IL_AnyNode(IL_Op(head, 1), [](const ILNode* n) {
                    const int32_t kind = IL_Kind(n);
                    return kind == IL_LABEL_REF || kind == IL_LABEL_DEF || kind == IL_LABEL_DEF_LIST;
                }))
                return false;
    }
    int64_t s = 0;
    return tests_in_own_four_byte_type(loop) && Hopt_GetLoopConstStep(loop, &s) && s != 0;
}

bool Hopt_CanLayOutIterations(const Loop* loop)
{
    if (!loop || (loop->LoopFlags & LOOP_IS_DUMMY_LOOP) || !innermost(loop) || !loop->LoopHeader)
        return false;
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_IsSimpleInductionLoop(loop))
        return false;
    BBlock* h = loop->LoopHeader;
    BBlock* body = only_body_block(loop);
    BBlock* pre = loop->LoopPreheader;
    BBlock* out = exit_block(loop);
    if (!body || !pre || !out || pre == out || !BBlock_HasEdge(pre, h))
        return false;
    /* the header tests and holds nothing else; the body comes back to it */
    if (Hopt_CountStmtsInBBlock(h) != 1 || Hopt_GetLoopTestStmt(loop) != BBlock_GetEndStmt(h, 0) ||
        Hopt_GetBBlockExitKind(h) != HOPT_EXIT_BRANCH || BBlock_NumPred(h) != 2 || BBlock_NumSucc(h) != 2)
        return false;
    if (BBlock_NumSucc(body) != 1 || BBlock_NumPred(body) != 1 || !BBlock_HasEdge(body, h) ||
        !BBlock_HasEdge(h, body) || Hopt_GetBBlockExitKind(body) != HOPT_EXIT_UNCOND)
        return false;
    if (Hopt_GetBBlockExitKind(pre) != HOPT_EXIT_UNCOND || BBlock_NumSucc(pre) != 1)
        return false;
    /* plain statements, the update last */
    const std::vector<ILNode*> heads = statements_of(body);
    if (heads.empty() || IL_Op(heads.back(), 1) != Hopt_GetLoopUpdateStmt(loop))
        return false;
    for (ILNode* head : heads)
        if (!plain_statement(IL_Op(head, 1)))
            return false;
    int64_t s = 0;
    return Hopt_GetLoopConstStep(loop, &s) && s != 0;
}

namespace {

/* The limit the loop's test takes when its last count iterations run after
 * it, or false when the test's limit is no constant or the new one is no
 * value of its type. */
bool limit_before_last(const Loop* loop, int64_t count, HoptLoopTest* parts, int64_t* limit)
{
    int64_t s = 0, old = 0;
    if (!Hopt_GetLoopConstStep(loop, &s))
        return false;
    Hopt_AnalyzeLoopTerminationTest(loop, parts);
    if (!parts->limit || !Hopt_GetIntConstValue(parts->limit, &old))
        return false;
    *limit = old - count * s;
    return IsValueInIntRange(*limit, Hopt_NodeAttrCode(parts->limit));
}

/* The remainder goes in front of the loop. */
bool pre_remainder(const Loop* loop)
{
    return innermost(loop) && (opt_hopt_all_pre_remainder_loop_for_unrolling ||
                               (opt_hopt_pre_remainder_loop_for_unrolling && opt_hopt_access_method &&
                                Hopt_HasAccessMethodRelation(loop, loop->NextLoop ? loop->NextLoop
                                                                   : loop->ParentLoop ? loop->ParentLoop->FirstChildLoop
                                                                                      : nullptr)));
}

} // namespace

bool Hopt_CanPeelLaidOut(const Loop* loop, int32_t kind, int64_t count)
{
    if (!Hopt_CanLayOutLoop(loop) || count < 0 || !Hopt_CanPeelLoop(loop, kind))
        return false;
    if (count > constant_length(loop))
        count = constant_length(loop);
    if (!offsets_fit(loop, count))
        return false;
    if (kind == HOPT_PEEL_FRONT)
        return true;
    HoptLoopTest parts{};
    int64_t limit = 0;
    return limit_before_last(loop, count, &parts, &limit);
}

int Loop_Peeling(Loop* loop, int64_t count, int32_t kind)
{
    if (!Hopt_CanPeelLaidOut(loop, kind, count))
        return 0;
    const int64_t length = constant_length(loop);
    if (count > length)
        count = length;
    if (count == 0)
        return 1;
    Hopt_Timer_Start("Loop_Peeling");
    BBlock* h = loop->LoopHeader;
    if (kind == HOPT_PEEL_FRONT) {
        int64_t start = 0, s = 0;
        const bool known = Hopt_GetIntConstValue(Hopt_GetLoopInitialValue(loop), &start) &&
                           Hopt_GetLoopConstStep(loop, &s);
        BBlock* pre = loop->LoopPreheader;
        BBlock* front = BBlock_InsertOnEdge(pre, h);
        lay_out(loop, front, count);
        /* from a constant start the update laid out last is the loop's new
         * initialization */
        ILNode* last = Hopt_GetNthStmtFromEnd(front, 1);
        if (known && last && IL_Kind(last) == IL_ASSIGN) {
            ILNode* value = IL_Op(last, 2);
            const int32_t code = Hopt_NodeAttrCode(value);
            if (IsValueInIntRange(start + count * s, code)) {
                Detach_RefPoints_Of_Tree(value);
                IL_ReplaceNode(value, MakeConstNodeOfAttr(code, start + count * s));
                Hopt_RegisterTreeToReanalyze(last);
                Hopt_SetLoopInitStmt(loop, last);
            }
        }
        /* the iterations join the block in front */
        loop->LoopPreheader = Hopt_MergeWithSuccessor(pre) ? pre : front;
    } else {
        /* the last iterations laid out on the way out, the test stopping
         * count steps earlier */
        HoptLoopTest parts{};
        int64_t limit = 0;
        limit_before_last(loop, count, &parts, &limit);
        lay_out(loop, BBlock_InsertOnEdge(h, exit_block(loop)), count);
        ILNode* test = Hopt_GetLoopTestStmt(loop);
        IL_ReplaceNode(parts.limit, MakeConstNodeOfAttr(Hopt_NodeAttrCode(parts.limit), limit));
        Hopt_RegisterTreeToReanalyze(test);
    }
    Hopt_SetPerfectlyNestedInParent(loop, 0);
    Hopt_SetConstLoopLength(loop, length - count);
    if (Loop* parent = loop->ParentLoop)
        if (!(parent->LoopFlags & LOOP_IS_DUMMY_LOOP)) {
            Hopt_FreeUniformSets(parent);
            Hopt_FreeNestDepVectorSets(parent);
            Hopt_SetSubscriptInfoUsable(parent, 0);
            Hopt_SetUnimodularApplicable(parent, 0);
        }
    Register_All_Objects_To_Reanalyze();
    changed_in_scope = true;
    Hopt_Timer_Stop("Loop_Peeling");
    return 1;
}

namespace {

/* The bounds of a four-byte type. */
void type_bounds(int32_t code, int64_t* low, int64_t* high)
{
    *low = code == ATTR_UNSIGNED_INT_4 ? 0 : INT32_MIN;
    *high = code == ATTR_UNSIGNED_INT_4 ? (int64_t)UINT32_MAX : INT32_MAX;
}

/* A loop whose trip is not known when compiling, to be unrolled by amount:
 * a copy of it behind it runs what the unrolled loop leaves, and the
 * unrolled loop's test asks that the last of its copies still passes the
 * original test (limit - (amount - 1) * step).  When that bound can wrap
 * round, a test in front sends the loop to the copy instead. */
void remainder_loop_behind(Loop* loop, int64_t amount)
{
    BBlock* h = loop->LoopHeader;
    BBlock* out = exit_block(loop);
    BBlock* pre = loop->LoopPreheader;
    HoptLoopTest parts{};
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    int64_t s = 0;
    Hopt_GetLoopConstStep(loop, &s);
    const int64_t shift = (amount - 1) * s;
    const int32_t code = Hopt_NodeAttrCode(parts.limit);
    int64_t low = 0, high = 0;
    type_bounds(code, &low, &high);

    HashTable* table = Hopt_MakeLoopBBlockTable(loop);
    if (!table)
        fail(__LINE__, "ループの複写ができない");
    BBlock* copy = reinterpret_cast<BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(h)));
    HashDestroy(table);
    Hopt_RedirectEdge(h, out, copy);
    Hopt_ReportTransformation("余りループ処理（後ろにループ生成）", true, loop, nullptr);

    /* whether limit - shift stays a value of the type */
    int64_t fixed = 0;
    const bool constant = Hopt_GetIntConstValue(parts.limit, &fixed);
    const bool wraps = constant ? fixed - shift < low || fixed - shift > high : true;
    if (wraps && !constant) {
        BBlock* guard = BBlock_InsertOnEdge(pre, h);
        BBlock_DeleteEdge(guard, h);
        BBlock_Connect(guard, h, EDGE_TAKEN);
        BBlock_Connect(guard, copy, EDGE_NOT_TAKEN);
        ILNode* check = IL_NewNode(IL_IF);
        ILNode* limit = IL_CopyTree(parts.limit);
        IL_SetOperand(check, 1,
                      shift > 0 ? Hopt_MakeCompNode(limit, MakeConstNodeOfAttr(code, low + shift), COND_GE)
                                : Hopt_MakeCompNode(limit, MakeConstNodeOfAttr(code, high + shift), COND_LE));
        Hopt_AppendStmtToBBlock(check, guard);
        Register_RefPoints_Of_Tree(check);
        Hopt_ReportTransformation("ループ展開時の二重化安全策", true, loop, nullptr);
    } else if (wraps) {
        /* a constant limit that wraps: the copy does it all */
        Hopt_RedirectEdge(pre, h, copy);
    }
    ILNode* test = Hopt_GetLoopTestStmt(loop);
    ILNode* bound = constant ? MakeConstNodeOfAttr(code, wraps ? fixed : fixed - shift)
                             : Hopt_MakeBinaryNode(IL_SUB, IL_CopyTree(parts.limit), MakeConstNodeOfAttr(code, shift));
    Detach_RefPoints_Of_Tree(parts.limit);
    IL_ReplaceNode(parts.limit, bound);
    Register_RefPoints_Of_Tree(bound);
    Hopt_RegisterTreeToReanalyze(test);
    Hopt_SetPerfectlyNestedInParent(loop, 0);
    Hopt_SetLoopControlVarUseChecked(loop, 0);
}

/* A loop whose body is several blocks, unrolled by amount: the body's
 * blocks copied amount - 1 times and chained, each copy with its own
 * update, the last going back to the header; the iterations a constant
 * trip leaves over, and all of them when it is not known, run in a copy of
 * the loop behind it. */
void unroll_blocks(Loop* loop, int64_t amount)
{
    BBlock* h = loop->LoopHeader;
    BBlock* latch = Hopt_GetLoopBackEdge(loop)->second;
    BBlock* first = nullptr;
    for (const BBlockEdge* e = h->HeadSuccList; e; e = e->Next)
        if (Hopt_IsBBlockInLoop(e->BBlock_, loop))
            first = e->BBlock_;
    std::vector<BBlock*> heads, latches, firsts;
    for (int64_t t = 1; t < amount; ++t) {
        HashTable* table = Hopt_MakeLoopBBlockTable(loop);
        if (!table)
            fail(__LINE__, "ループの複写ができない");
        auto copy_of = [&](BBlock* b) { return reinterpret_cast<BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(b))); };
        heads.push_back(copy_of(h));
        latches.push_back(copy_of(latch));
        firsts.push_back(copy_of(first));
        HashDestroy(table);
    }
    const int64_t length = constant_length(loop);
    if (length < 0 || length % amount != 0)
        remainder_loop_behind(loop, amount);
    BBlock* previous = latch;
    for (size_t t = 0; t < heads.size(); ++t) {
        /* the copy's header is not used: its test goes, and its edges */
        BBlock* copied_head = heads[t];
        empty_block(copied_head);
        while (copied_head->HeadSuccList)
            BBlock_DeleteEdge(copied_head, copied_head->HeadSuccList->BBlock_);
        Hopt_RedirectEdge(previous, h, firsts[t]);
        Hopt_RedirectEdge(latches[t], copied_head, h);
        previous = latches[t];
    }
}

} // namespace

void Hopt_UnrollRemainder(Loop* loop, int32_t amount, Loop* refreshed)
{
    /* the control flow is rebuilt once for the scope */
    (void)refreshed;
    const int64_t length = constant_length(loop);
    const int64_t rest = amount > 1 && length > 0 ? length % amount : 0;
    if (rest == 0)
        return;
    if (!pre_remainder(loop) && Hopt_CanPeelLaidOut(loop, HOPT_PEEL_BACK, rest)) {
        const std::string text = "余りループ処理（" + std::to_string((long long)rest) + "回ピーリング）";
        Hopt_ReportTransformation(text.c_str(), true, loop, nullptr);
        Loop_Peeling(loop, rest, HOPT_PEEL_BACK);
        return;
    }
    lay_out(loop, BBlock_InsertOnEdge(loop->LoopPreheader, loop->LoopHeader), rest);
    Hopt_SetPerfectlyNestedInParent(loop, 0);
}

void Hopt_UnrollLoop(UnrollDecision* d)
{
    Loop* loop = d ? d->loop : nullptr;
    const bool known = Hopt_CanLayOutLoop(loop);
    if (!loop || d->kind != HOPT_UNROLL || d->amount < 2 ||
        (!known && !Hopt_CanUnrollWithRemainderLoop(loop) && !Hopt_CanUnrollBlocks(loop)))
        fail(__LINE__, "展開できないループが展開と決定された");
    const int64_t amount = d->amount;
    if (!known && Hopt_CanUnrollBlocks(loop)) {
        /* the copies' accumulators stay chained through the one variable */
        unroll_blocks(loop, amount);
        Register_All_Objects_To_Reanalyze();
        changed_in_scope = true;
        return;
    }
    BBlock* body = only_body_block(loop);
    /* the iterations peeled for the decision, then the remainder */
    if (known && d->peel > 0)
        Loop_Peeling(loop, d->peel, HOPT_PEEL_FRONT);
    if (known)
        Hopt_UnrollRemainder(loop, (int32_t)amount, nullptr);
    else
        remainder_loop_behind(loop, amount);
    std::vector<HoptCopyMap> maps;
    lay_out(loop, body, amount, &maps);
    if (d->accumulator_mode == HOPT_ACC_EXPANSION && d->accumulator_groups) {
        Hopt_AddUnrolledAccumulatorStmts(d, maps);
        Hopt_ExpandAccumulators(d);
    } else if (d->accumulator_mode == HOPT_ACC_ADDITIVE) {
        fold_sums(d, maps);
    }
    Register_All_Objects_To_Reanalyze();
    changed_in_scope = true;
}

void Hopt_ResolveLoop(UnrollDecision* d)
{
    Loop* loop = d ? d->loop : nullptr;
    if (loop && d->kind == HOPT_RESOLVE && !innermost(loop)) {
        /* its iterations laid out with their inner loops */
        Hopt_ResolveOuterLoop(loop);
        Register_All_Objects_To_Reanalyze();
        changed_in_scope = true;
        return;
    }
    if (!loop || d->kind != HOPT_RESOLVE || !Hopt_CanLayOutLoop(loop))
        fail(__LINE__, "解消できないループが解消と決定された");
    const int64_t length = constant_length(loop);
    BBlock* h = loop->LoopHeader;
    BBlock* body = only_body_block(loop);
    BBlock* out = exit_block(loop);
    BBlock* pre = loop->LoopPreheader;
    if (length == 0) {
        empty_block(body);
        Hopt_RedirectEdge(pre, h, out);
    } else {
        lay_out(loop, body, length);
        Hopt_RedirectEdge(pre, h, body);
        Hopt_RedirectEdge(body, h, out);
    }
    empty_block(h);
    Register_All_Objects_To_Reanalyze();
    changed_in_scope = true;
}

bool Hopt_TakeUnrollChanges(void)
{
    const bool changed = changed_in_scope;
    changed_in_scope = false;
    return changed;
}

void Hopt_ReportUnrollDecision(const UnrollDecision* list, const char* reason, Loop* loop)
{
    const UnrollDecision* d = list;
    while (d && d->next)
        d = d->next;
    Loop* subject = d ? d->loop : loop;
    if (!subject)
        return;
    const int32_t line = Hopt_LoopSourceLine(subject);
    if (line > 0) {
        const bool not_unrolled = !d || (d->kind == HOPT_UNROLL && d->amount == 1);
        if (opt_hopt_diag) {
            if (not_unrolled)
                std::printf("loop is not unrolled, line = %d.\n", (int)line);
            else if (d->kind == HOPT_RESOLVE)
                std::printf("loop is resolved, line = %d.\n", (int)line);
            else
                std::printf("loop is unrolled %d times, line = %d.\n", (int)d->amount, (int)line);
        }
        if (opt_hopt_loop_diag) {
            const LoopMessageInfo info = message_info(subject);
            int32_t amount = -1;
            const bool suppressed = !d && Hopt_GetUnrollDirective(subject, &amount) && amount == 0;
            if (suppressed)
                LogicalMsg_WriteLow(41, line, &info, nullptr);
            else if (not_unrolled)
                LogicalMsg_WriteLow(1000, line, &info, nullptr);
            else if (d->kind == HOPT_RESOLVE)
                LogicalMsg_WriteLow(31, line, &info, nullptr);
            else
                LogicalMsg_WriteLow(32, line, &info, std::to_string(d->amount).c_str());
        }
    }
    if (!opt_hopt_unroll_dump && !opt_hopt_logdump && !opt_hopt_optimization_message && !opt_hopt_logdump_to_stdout)
        return;
    const int32_t saved_logdump = opt_hopt_logdump;
    const int32_t saved_stdout = opt_hopt_logdump_to_stdout;
    if (opt_hopt_unroll_dump) {
        opt_hopt_logdump = 1;
        opt_hopt_logdump_to_stdout = 1;
    }
    const char* why = reason ? reason : "";
    std::string text;
    if (!d) {
        text = std::string(Hopt_IsSWPLAssumed(subject) ? "SWPLを仮定して" : "SWPLを仮定しないで") + why + "ループ展開";
        Hopt_ReportTransformation(text.c_str(), false, subject, nullptr);
    } else {
        if (d->kind == HOPT_RESOLVE) {
            text = std::string(why) + (d->accumulator_mode == HOPT_ACC_ADDITIVE ? "足し込み型ループ解消" : "ループ解消") +
                   "(ループ長" + std::to_string((long long)constant_length(subject)) + ")";
        } else {
            text = std::string(d->swpl ? "SWPLを仮定して" : "SWPLを仮定しないで") + std::to_string(d->amount) + "倍の" +
                   why;
            if (d->peel)
                text += "ピーリング付き";
            text += d->accumulator_mode == HOPT_ACC_EXPANSION  ? "アキュムレータ変数展開"
                    : d->accumulator_mode == HOPT_ACC_ADDITIVE ? "足し込み型展開"
                                                               : "ループ展開";
            if (d->swpl)
                text += "(2重化コードあり)";
        }
        Hopt_ReportTransformation(text.c_str(), true, subject, nullptr);
    }
    opt_hopt_logdump = saved_logdump;
    opt_hopt_logdump_to_stdout = saved_stdout;
}

namespace {

/* The decisions; the accumulator groups of the innermost loop are returned
 * through groups_out, whether a decision holds them or not. */
UnrollDecision* decide_nest(Loop* top, AccumulatorGroup** groups_out)
{
    UnrollDecision* list = nullptr;
    if (!top)
        return nullptr;
    Loop* inner = Hopt_GetDeepestInnerLoop(top);
    /* the accumulator treatment of the innermost loop goes with its
     * decisions */
    AccumulatorGroup* groups = nullptr;
    const int32_t acc = Hopt_DecideAccumulatorMode(inner, &groups);
    *groups_out = groups;
    auto acc_of = [&](const Loop* l) { return l == inner ? acc : (int32_t)HOPT_ACC_NONE; };
    auto groups_of = [&](const Loop* l) -> void* { return l == inner ? groups : nullptr; };
    /* the most copies the registers allow, the copies that reach the target
     * body size, and whether the loop is left to software pipelining */
    int32_t most = 1, reasonable = 1, swpl = 0;
    Hopt_EstimateUnrollAmountForSwpl(inner, &most, &reasonable, &swpl);
    swpl = Hopt_IsSWPLAssumed(inner);
    const int32_t max_amount = opt_hopt_unroll_max_amount;
    auto swpl_note = [&] {
        Hopt_AddUnrollDecision(inner, HOPT_UNROLL, 1, 0, 1, HOPT_ACC_NONE, nullptr, &list);
        Hopt_ReportUnrollDecision(list, "", inner);
    };

    /* directives, from the top down the first children */
    bool seen = false;
    bool deepest_has_directive = false;
    for (Loop* l = top; l; l = l->FirstChildLoop) {
        int32_t n = -1;
        deepest_has_directive = false;
        if (!Hopt_GetUnrollDirective(l, &n))
            continue;
        deepest_has_directive = true;
        if (n != 0 || innermost(l))
            seen = true;
        const int32_t kind = kind_for(l, n);
        if (n >= 2 && n <= max_amount && can_decide(l, top, kind, n)) {
            Hopt_AddUnrollDecision(l, kind, n, 0, 0, acc_of(l), groups_of(l), &list);
            Hopt_ReportUnrollDecision(list, "ディレクティブによる", l);
        } else {
            Hopt_ReportUnrollDecision(nullptr, n == 0 ? "展開抑止のディレクティブに従い" : "適用条件の制約によりディレクティブに従った", l);
        }
    }
    if (seen) {
        if (!deepest_has_directive && swpl)
            swpl_note();
        return list;
    }
    if (most == 1 && swpl) {
        Hopt_ReportUnrollDecision(nullptr, kRegisterLimit, inner);
        swpl_note();
        return list;
    }
    if (opt_hopt_unroll_amount >= 0) {
        const int32_t n = opt_hopt_unroll_amount;
        const int32_t kind = kind_for(inner, n);
        if (can_decide(inner, top, kind, n)) {
            Hopt_AddUnrollDecision(inner, kind, n, 0, 0, acc, groups, &list);
            Hopt_ReportUnrollDecision(list, "オプション指示による", inner);
            return list;
        }
    }
    if (Hopt_CanLayOutLoop(inner) && offsets_fit(inner, constant_length(inner)) &&
        Hopt_CanResolveLoop(inner, top, most)) {
        Hopt_AddUnrollDecision(inner, HOPT_RESOLVE, 0, 0, 0, acc, groups, &list);
        Hopt_ReportUnrollDecision(list, "最内側", inner);
        return list;
    }
    if (most < 2) {
        Hopt_ReportUnrollDecision(nullptr, kRegisterLimit, inner);
        return nullptr;
    }
    /* with pseudo-vectorization, the outer level unrolled first: the one
     * sharing array elements, else the first that can be */
    Loop* common = Hopt_FindCommonArrayOuterLoop(top);
    if (opt_hopt_aggressive_outer_unrolling && opt_hopt_pseudovec_is_performed) {
        Loop* o = common;
        int32_t base = most;
        if (!o) {
            o = Hopt_FindPseudoVecOuterLoop(top);
            base = reasonable;
        }
        const int32_t n = o ? Hopt_AdjustAmountToLength(base, o) : 0;
        const int32_t kind = o ? kind_for(o, n) : HOPT_UNROLL;
        if (o && n > 1 && can_decide(o, top, kind, n)) {
            const bool moved = !innermost(o) && swpl;
            Hopt_AddUnrollDecision(o, kind, n, 0, innermost(o) ? swpl : 0, acc_of(o), groups_of(o), &list);
            Hopt_ReportUnrollDecision(list, o == common ? "配列共通化向け" : "擬似ベクトル化向け外側", o);
            if (moved)
                swpl_note();
            return list;
        }
    }
    /* a coalescing candidate, unrolled at least twice */
    auto coalescing = [&](bool store) -> bool {
        void* candidate = nullptr;
        if (!Hopt_IsUnrollApplicable(inner, top) || !Hopt_FindCoalescingCandidate(inner, &candidate))
            return false;
        const int32_t n = Hopt_AdjustAmountWithPeel(reasonable == 1 ? 2 : reasonable, 0, inner);
        const int32_t kind = kind_for(inner, n);
        if (n < 2 || !can_decide(inner, top, kind, n))
            return false;
        UnrollDecision* d = Hopt_AddUnrollDecision(inner, kind, n, 0, swpl, acc, groups, &list);
        if (store)
            d->coalescing = candidate;
        Hopt_ReportUnrollDecision(list, "コアレシング向け", inner);
        return true;
    };
    if (opt_hopt_coalescing_with_unrolling && coalescing(true))
        return list;
    /* pairs of single-precision elements, after the iterations that bring
     * the first pair onto its boundary */
    int32_t peel = 0;
    if (Hopt_FindLdStTwiceRef(inner, top, &peel)) {
        const int32_t n = Hopt_AdjustAmountWithPeel(reasonable == 1 ? 2 : reasonable, peel, inner);
        const int64_t length = constant_length(inner);
        const int32_t kind = length >= 0 && length <= (int64_t)peel + n ? HOPT_RESOLVE : HOPT_UNROLL;
        if (n >= 2 && can_decide(inner, top, kind, n)) {
            Hopt_AddUnrollDecision(inner, HOPT_UNROLL, n, peel, swpl, acc, groups, &list);
            Hopt_ReportUnrollDecision(list, "LD/STtwice向け", inner);
            return list;
        }
    }
    /* an accumulating loop, unrolled up to the target body size */
    if ((acc == HOPT_ACC_EXPANSION || acc == HOPT_ACC_ADDITIVE) && reasonable >= 2) {
        const int32_t n = Hopt_AdjustAmountToLength(reasonable, inner);
        const int32_t kind = kind_for(inner, n);
        if (n >= 2 && can_decide(inner, top, kind, n)) {
            Hopt_AddUnrollDecision(inner, kind, n, 0, swpl, acc, groups, &list);
            Hopt_ReportUnrollDecision(list, "", inner);
            return list;
        }
    }
    /* the level whose copies share the most array elements, as many copies
     * as the registers allow */
    if (Loop* o = common) {
        const int32_t n = Hopt_AdjustAmountToLength(most, o);
        const int32_t kind = kind_for(o, n);
        if (n >= 2 && can_decide(o, top, kind, n)) {
            Hopt_AddUnrollDecision(o, kind, n, 0, innermost(o) ? swpl : 0, acc_of(o), groups_of(o), &list);
            Hopt_ReportUnrollDecision(list, "配列共通化向け", o);
            if (!innermost(o) && swpl)
                swpl_note();
            return list;
        }
    }
    /* an outer loop resolved: the first from the innermost loop's parent up
     * to the top that may be and whose iterations can be laid out */
    for (Loop* l = inner->ParentLoop; l && l != top->ParentLoop; l = l->ParentLoop)
        if (Hopt_CanResolveLoop(l, top, most) && Hopt_CanResolveOuterLoop(l)) {
            Hopt_AddUnrollDecision(l, HOPT_RESOLVE, 0, 0, 0, HOPT_ACC_NONE, nullptr, &list);
            Hopt_ReportUnrollDecision(list, "外側", l);
            if (swpl)
                swpl_note();
            return list;
        }
    if (opt_hopt_coalescing_without_unrolling && coalescing(false))
        return list;
    /* copies up to the target body size */
    if (reasonable >= 2) {
        const int32_t n = Hopt_AdjustAmountToLength(reasonable, inner);
        const int32_t kind = kind_for(inner, n);
        if (n >= 2 && can_decide(inner, top, kind, n)) {
            Hopt_AddUnrollDecision(inner, kind, n, 0, swpl, acc, groups, &list);
            Hopt_ReportUnrollDecision(list, "", inner);
            return list;
        }
    }
    Hopt_ReportUnrollDecision(nullptr, kBodySizeLimit, inner);
    if (reasonable == 1 && swpl)
        swpl_note();
    return list;
}

} // namespace

UnrollDecision* Hopt_DecideNestUnrolling(Loop* top)
{
    AccumulatorGroup* groups = nullptr;
    UnrollDecision* list = decide_nest(top, &groups);
    bool held = false;
    for (const UnrollDecision* d = list; d; d = d->next)
        held = held || (groups && d->accumulator_groups == groups);
    if (!held)
        Hopt_FreeAccumulatorGroups(groups);
    return list;
}

int Loop_Unrolling(Loop* nest, Loop** out)
{
    *out = nest;
    if (!nest)
        return 0;
    const int32_t saved_max = opt_hopt_unroll_max_amount;
    if ((!opt_hopt_unrolling && !opt_hopt_acc_expansion && !opt_hopt_acc_unrolling &&
         !Hopt_NestHasUnrollDirective(nest)) ||
        opt_hopt_unroll_amount == 0 || opt_hopt_unroll_amount == 1) {
        if (!opt_hopt_swpl_kind || std::strcmp(opt_hopt_swpl_kind, "noexpand") != 0)
            return 0;
        /* only one-copy decisions for this nest */
        opt_hopt_unroll_max_amount = 1;
    }
    Hopt_Timer_Start("Loop_Unrolling");
    UnrollDecision* list = Hopt_DecideNestUnrolling(Hopt_GetPerfectNestTop(nest));
    int done = 0;
    int64_t product = 1;
    for (UnrollDecision* d = list; d; d = d->next) {
        if (!innermost(d->loop))
            product *= d->amount > 1 ? d->amount : 1;
        else if (d->accumulator_mode != HOPT_ACC_NONE && product > 1)
            Hopt_RefreshAccumulatorMode(d, (int32_t)product);
        if (d->kind == HOPT_UNROLL) {
            if (d->amount > 1) {
                Hopt_UnrollLoop(d);
                done = 1;
            }
        } else if (d->kind == HOPT_RESOLVE) {
            if (d->loop == *out)
                *out = d->loop->FirstChildLoop;
            Hopt_ResolveLoop(d);
            done = 1;
        } else {
            fail(__LINE__, "ループ展開の種別が変");
        }
    }
    Hopt_FreeUnrollDecisions(list);
    opt_hopt_unroll_max_amount = saved_max;
    Hopt_Timer_Stop("Loop_Unrolling");
    return done;
}
