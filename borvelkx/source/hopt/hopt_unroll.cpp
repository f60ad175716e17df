/*
 * Unrolling and resolution of counting loops.  The decision takes the loop's
 * directives, the option's global amount, and the resolution of a short
 * constant trip; the amount the register and body-size estimates would
 * give is not known here, so the option's maximum amount stands for it and no
 * loop is left to software pipelining.
 *
 * An innermost loop of constant trip whose body is one block has its
 * iterations laid out as copies of the body in which the control variable
 * reads as its value so many steps on, followed by one update of as many
 * steps, so every value, that of the control variable after the loop
 * included, is the one the loop computed; the remainder of its trip runs in
 * front of the loop or is peeled off its end.  A loop of a trip not known
 * when compiling stops while its last copy still passes the original test,
 * and a copy of it behind runs what is left; a body of several blocks is
 * copied block by block.  An outer loop's copies are jammed into its inner
 * loops (hopt_unroll_jam.cpp), its remainder a copy of the nest behind whose
 * inner part is unrolled in its turn.  A resolved loop leaves its header
 * unreachable; the control flow is rebuilt once per scope, after every
 * nest, and before the nests of outer loops' remainders.
 */
#include "hopt/hopt_unroll.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "ConstFold/calculate.h"
#include "ConstFold/constant_folding.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "BackMain/hash_mgr.h"
#include "Option/kx_option.h"
#include "hopt/hopt_accumulator.h"
#include "hopt/hopt_back_subst.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "hopt/hopt_estimate.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "hopt/hopt_loops.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_outer_resolve.h"
#include "hopt/hopt_report.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "hopt/hopt_simplify.h"
#include "hopt/hopt_unroll_effect.h"
#include "hopt/hopt_unroll_jam.h"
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
    if (loop && !innermost(loop)) {
        if (kind == HOPT_RESOLVE)
            return Hopt_CanResolveLoop(loop, top, (int32_t)amount) && Hopt_CanResolveOuterLoop(loop);
        return amount >= 2 && Hopt_IsUnrollApplicable(loop, top) && Hopt_CanUnrollAndJam(loop, (int32_t)amount, {});
    }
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

} // namespace

bool Hopt_CanCarryOutDecision(Loop* loop, Loop* top, int32_t kind, int64_t amount, int32_t max_amount)
{
    if (!loop)
        return false;
    if (kind == HOPT_RESOLVE && !innermost(loop))
        return Hopt_CanResolveLoop(loop, top, max_amount) && Hopt_CanResolveOuterLoop(loop);
    return can_decide(loop, top, kind, amount);
}

namespace {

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
    /* every copy is made by the block copier, which takes no block ending
     * in a switch (its case edges) */
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_IsSimpleInductionLoop(loop) || !Hopt_CanCopyLoopBlocks(loop))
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

namespace {

BBlock* copy_in(HashTable* table, const BBlock* b)
{
    return reinterpret_cast<BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(b)));
}

/* The header's successor inside the loop. */
BBlock* first_body_block(const Loop* loop)
{
    for (const BBlockEdge* e = loop->LoopHeader->HeadSuccList; e; e = e->Next)
        if (Hopt_IsBBlockInLoop(e->BBlock_, loop))
            return e->BBlock_;
    return nullptr;
}

/* The header's predecessor outside the loop. */
BBlock* entry_block(const Loop* loop)
{
    for (const BBlockEdge* e = loop->LoopHeader->HeadPredList; e; e = e->Next)
        if (!Hopt_IsBBlockInLoop(e->BBlock_, loop))
            return e->BBlock_;
    return nullptr;
}

/* The copy's termination test folded when its operands are known there,
 * and the straight line from the block on merged as far as it goes. */
void fold_and_merge(BBlock* copied_header, BBlock* from)
{
    ILNode* last = BBlock_GetEndStmt(copied_header, 0);
    if (last && IL_Kind(last) == IL_IF)
        Hopt_FoldConstantIf(last);
    while (Hopt_MergeWithSuccessor(from)) {
    }
}

ILNode* typed_node(int32_t kind, int32_t code, ILNode* a, ILNode* b = nullptr)
{
    ILNode* n = IL_NewNode(kind);
    TypePair type{0, 0};
    type.TypeCode = (uint32_t)Attr_FromAttrCode(&type.Attribute, code);
    IL_SetNodeType(n, type.Attribute, type.TypeCode);
    IL_SetOperand(n, 1, a);
    if (b)
        IL_SetOperand(n, 2, b);
    return n;
}

ILNode* use_of(Object* o) { return Make_Ref_Node_Of_Object(o, REF_USE); }

} // namespace

bool Hopt_CanPeelByCopy(const Loop* loop, int32_t kind, int64_t count)
{
    /* an outer loop's last iteration is a copy of its nest */
    if (!loop || (loop->LoopFlags & LOOP_IS_DUMMY_LOOP) || (!innermost(loop) && kind != HOPT_PEEL_BACK) ||
        !loop->LoopHeader || count < 0)
        return false;
    if (!Hopt_CanPeelLoop(loop, kind) || !Hopt_CanCopyLoopBlocks(loop))
        return false;
    BBlock* h = loop->LoopHeader;
    BBlock* pre = loop->LoopPreheader;
    const EdgeListNode* back = Hopt_GetLoopBackEdge(loop);
    if (!pre || !BBlock_HasEdge(pre, h) || BBlock_NumSucc(pre) != 1 || Hopt_GetBBlockExitKind(pre) != HOPT_EXIT_UNCOND ||
        !back || back->next || BBlock_NumPred(h) != 2 || entry_block(loop) != pre)
        return false;
    if (kind == HOPT_PEEL_FRONT)
        return true;
    /* behind: the header only tests and leaves to one block; its constant
     * limit moves so many steps back without leaving its type */
    BBlock* out = exit_block(loop);
    if (Hopt_GetLoopTestStmt(loop) != BBlock_GetEndStmt(h, 0) || Hopt_CountStmtsInBBlock(h) != 1 || !out ||
        BBlock_NumSucc(h) != 2 || !first_body_block(loop) || !Hopt_IsSimpleInductionLoop(loop))
        return false;
    HoptLoopTest parts{};
    int64_t limit = 0;
    return limit_before_last(loop, count, &parts, &limit);
}

namespace {

/* One iteration run in front of the loop by a copy of its blocks; a DO-form
 * loop then starts a step later. */
void peel_front_by_copy(Loop* loop)
{
    BBlock* h = loop->LoopHeader;
    BBlock* pre = loop->LoopPreheader;
    BBlock* latch = Hopt_GetLoopBackEdge(loop)->second;
    ILNode* update = Hopt_IsDoFormLoop(loop) ? Hopt_GetLoopUpdateStmt(loop) : nullptr;
    Object* c = update ? Hopt_GetLoopControlVar(loop) : nullptr;
    int64_t start = 0;
    const bool constant_start =
        c && Hopt_IsSimpleInductionLoop(loop) && Hopt_GetIntConstValue(Hopt_GetLoopInitialValue(loop), &start);
    /* the start moved on needs the update last in the latch */
    if (update && (Hopt_GetNthStmtFromEnd(latch, 1) != update || !c))
        update = nullptr;
    Object* entry = update && !constant_start ? Hopt_CaptureEntryValue(c, pre) : nullptr;

    HashTable* table = Hopt_MakeLoopBBlockTable(loop);
    if (!table)
        fail(__LINE__, "ループの複写ができない");
    BBlock* copied_header = copy_in(table, h);
    BBlock* copied_latch = copy_in(table, latch);
    ILNode* copied_update = update ? Hopt_MapStmtToCopy(table, update) : nullptr;
    HashDestroy(table);
    Hopt_RedirectEdge(pre, h, copied_header);
    Hopt_RedirectEdge(copied_latch, copied_header, h);
    BBlock* joint = BBlock_InsertOnEdge(copied_latch, h);
    if (update) {
        /* the update of the peeled iteration, from the start value, is the
         * loop's initialization */
        ILNode* init = IL_CopyTree(update);
        std::vector<ILNode*> uses;
        IL_VisitPreOrder(IL_Op(init, 2), [&](ILNode* n) {
            if (Hopt_IsOptVarNode(n) && RP(n) && RP(n)->Object == c && RP_IsUse(RP(n)))
                uses.push_back(n);
        });
        for (ILNode* use : uses) {
            Detach_RefPoints_Of_Tree(use);
            ILNode* value = constant_start ? MakeConstNodeOfAttr(Hopt_NodeAttrCode(use), start)
                                           : Make_Ref_Node_Of_Object(entry, REF_USE);
            IL_ReplaceNode(use, value);
        }
        Hopt_SimplifyExp(IL_Op(init, 2));
        Hopt_AppendStmtToBBlock(init, joint);
        Hopt_RegisterTreeToReanalyze(init);
        Hopt_SetLoopInitStmt(loop, init);
        BBlock_DeleteStmt(copied_update, 1);
    }
    Register_All_Objects_To_Reanalyze();
    fold_and_merge(copied_header, pre);
    loop->LoopPreheader = entry_block(loop);
}

/* The copy of the first inner loop's header that the last peeling behind
 * made, for the unrolling of the nest's remainder. */
BBlock* peeled_child;

/* The last iteration run behind the loop by a copy of its blocks, the
 * loop's test stopping a step earlier. */
void peel_back_by_copy(Loop* loop)
{
    BBlock* h = loop->LoopHeader;
    BBlock* out = exit_block(loop);
    BBlock* latch = Hopt_GetLoopBackEdge(loop)->second;
    BBlock* first = first_body_block(loop);
    HoptLoopTest parts{};
    int64_t limit = 0;
    limit_before_last(loop, 1, &parts, &limit);
    /* the value the control variable has in the last iteration; from a
     * start not constant, reckoned from the value the loop enters with */
    int64_t a = 0, s = 0;
    Object* entry = nullptr;
    if (!Hopt_GetIntConstValue(Hopt_GetLoopInitialValue(loop), &a) && Hopt_GetLoopConstStep(loop, &s) && s != 1 &&
        s != -1 && Hopt_NodeAttrCode(parts.limit) == ATTR_SIGNED_INT_4)
        entry = Hopt_CaptureEntryValue(Hopt_GetLoopControlVar(loop), loop->LoopPreheader);
    ILNode* last_value = Hopt_LastIterationValue(loop, entry);

    HashTable* table = Hopt_MakeLoopBBlockTable(loop);
    if (!table)
        fail(__LINE__, "ループの複写ができない");
    BBlock* copied_header = copy_in(table, h);
    BBlock* copied_latch = copy_in(table, latch);
    BBlock* copied_first = copy_in(table, first);
    ILNode* copied_test = Hopt_MapStmtToCopy(table, Hopt_GetLoopTestStmt(loop));
    peeled_child = loop->FirstChildLoop ? copy_in(table, loop->FirstChildLoop->LoopHeader) : nullptr;
    HashDestroy(table);
    Hopt_RedirectEdge(h, out, copied_header);
    for (EdgeListNode* e = loop->ExitEdgeList; e; e = e->next)
        if (e->second == h && e->first == out)
            e->first = copied_header;
    Hopt_RedirectEdge(copied_latch, copied_header, out);

    /* the copy runs when the loop ran at all: from a constant start its
     * test reads the start; otherwise the control variable, which the
     * shortened loop leaves at the last iteration's value or, when the loop
     * did not run, at the start */
    int64_t start = 0;
    if (Hopt_GetIntConstValue(Hopt_GetLoopInitialValue(loop), &start)) {
        ILNode* control = Hopt_FindTestControlOperand(copied_test, Hopt_GetLoopControlVar(loop));
        Detach_RefPoints_Of_Tree(control);
        IL_ReplaceNode(control, MakeConstNodeOfAttr(Hopt_NodeAttrCode(control), start));
    }
    /* the copy's update stays: the variable may be read after the loop */
    if (last_value) {
        ILNode* assign = IL_NewNode(IL_ASSIGN);
        ILNode* def = Make_Ref_Node_Of_Object(Hopt_GetLoopControlVar(loop), REF_DEFINE);
        RP_SetType(RP(def), TRUE_REF);
        RP(def)->RefFlagWord |= RF_IsKillingDef;
        IL_SetOperand(assign, 1, def);
        IL_SetOperand(assign, 2, last_value);
        Hopt_PrependStmtToBBlock(assign, copied_first);
        Hopt_RegisterTreeToReanalyze(assign);
    }
    ILNode* test = Hopt_GetLoopTestStmt(loop);
    Detach_RefPoints_Of_Tree(parts.limit);
    IL_ReplaceNode(parts.limit, MakeConstNodeOfAttr(Hopt_NodeAttrCode(parts.limit), limit));
    Hopt_RegisterTreeToReanalyze(test);
    Register_All_Objects_To_Reanalyze();
    fold_and_merge(copied_header, copied_header);
}

} // namespace

ILNode* Hopt_LastIterationValue(const Loop* loop, Object* start)
{
    int64_t s = 0, a = 0, b = 0;
    if (!Hopt_IsSimpleInductionLoop(loop) || !Hopt_GetLoopConstStep(loop, &s) || s == 0)
        return nullptr;
    ILNode* limit = Hopt_MakeLoopLimitExp(loop, 0);
    if (!limit)
        return nullptr;
    if (s == 1 || s == -1)
        return limit;
    const int32_t code = Hopt_NodeAttrCode(limit);
    /* a + ((B - a + s) / s - 1) * s, which the unsigned type does not get;
     * reckoned here as a + ((B - a) / s) * s, which no intermediate sum can
     * overflow */
    if (code == ATTR_UNSIGNED_INT_4) {
        IL_FreeTree(limit);
        return nullptr;
    }
    if (Hopt_GetIntConstValue(Hopt_GetLoopInitialValue(loop), &a) && Hopt_GetIntConstValue(limit, &b)) {
        IL_FreeTree(limit);
        const int64_t rounds = (b - a) / s;
        return MakeConstNodeOfAttr(code, rounds > 0 ? a + rounds * s : a);
    }
    ILNode* entered = start && code == ATTR_SIGNED_INT_4 ? use_of(start) : nullptr;
    if (!entered || Hopt_NodeAttrCode(entered) != code) {
        if (entered) {
            Detach_RefPoints_Of_Tree(entered);
            IL_FreeTree(entered);
        }
        IL_FreeTree(limit);
        return nullptr;
    }
    /* from a start known only when running: the distance to the limit is
     * taken without sign, where it always fits once the loop runs at all,
     * and the whole steps it holds are added (or taken away) in the same
     * wrap-round arithmetic, whose result is the four-byte value itself */
    const int32_t u = ATTR_UNSIGNED_INT_4;
    const int64_t magnitude = s > 0 ? s : -s;
    auto unsigned_of = [&](ILNode* x) {
        if (Hopt_GetIntConstValue(x, &b)) {
            IL_FreeTree(x);
            return MakeConstNodeOfAttr(u, (int64_t)(uint32_t)b);
        }
        return typed_node(IL_CONV, u, x);
    };
    ILNode* distance = s > 0 ? typed_node(IL_SUB, u, unsigned_of(limit), unsigned_of(entered))
                             : typed_node(IL_SUB, u, unsigned_of(entered), unsigned_of(limit));
    ILNode* steps = typed_node(IL_MUL, u, typed_node(IL_DIV, u, distance, MakeConstNodeOfAttr(u, magnitude)),
                               MakeConstNodeOfAttr(u, magnitude));
    return typed_node(IL_CONV, code, typed_node(s > 0 ? IL_ADD : IL_SUB, u, unsigned_of(use_of(start)), steps));
}

int Loop_Peeling(Loop* loop, int64_t count, int32_t kind)
{
    const bool laid_out = Hopt_CanPeelLaidOut(loop, kind, count);
    if (!laid_out && !Hopt_CanPeelByCopy(loop, kind, count))
        return 0;
    const int64_t length = constant_length(loop);
    if (length >= 0 && count > length)
        count = length;
    if (count == 0)
        return 1;
    Hopt_Timer_Start("Loop_Peeling");
    BBlock* h = loop->LoopHeader;
    if (!laid_out) {
        for (int64_t t = 0; t < count; ++t)
            if (kind == HOPT_PEEL_FRONT)
                peel_front_by_copy(loop);
            else
                peel_back_by_copy(loop);
    } else if (kind == HOPT_PEEL_FRONT) {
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
    if (length >= 0)
        Hopt_SetConstLoopLength(loop, length - count);
    Hopt_ForgetNestShapeInParent(loop);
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
BBlock* remainder_loop_behind(Loop* loop, int64_t amount, bool once = false, BBlock** copied_child = nullptr,
                              bool checked = false)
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
    const EdgeListNode* back = Hopt_GetLoopBackEdge(loop);
    BBlock* copied_latch = back ? reinterpret_cast<BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(back->second)))
                                : nullptr;
    if (copied_child)
        *copied_child = loop->FirstChildLoop ? copy_in(table, loop->FirstChildLoop->LoopHeader) : nullptr;
    HashDestroy(table);
    Hopt_RedirectEdge(h, out, copy);

    /* whether limit - shift stays a value of the type */
    int64_t fixed = 0;
    const bool constant = Hopt_GetIntConstValue(parts.limit, &fixed);
    const bool wraps = constant ? fixed - shift < low || fixed - shift > high : true;
    /* one iteration is left at most: the copy runs its body once, unless a
     * bound that wraps sends the whole loop to it */
    once = once && !wraps && copied_latch;
    if (once)
        Hopt_RedirectEdge(copied_latch, copy, out);
    Hopt_ReportTransformation(once ? "余りループ処理（１回分コード生成）" : "余りループ処理（後ろにループ生成）", true, loop,
                              nullptr);
    if (wraps && !constant && !checked) {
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
    } else if (wraps && constant) {
        /* a constant limit that wraps: the copy does it all */
        Hopt_RedirectEdge(pre, h, copy);
    }
    ILNode* test = Hopt_GetLoopTestStmt(loop);
    ILNode* bound = constant && wraps ? MakeConstNodeOfAttr(code, fixed) : Hopt_MakeUnrolledUpperBound(loop, (int32_t)amount);
    Detach_RefPoints_Of_Tree(parts.limit);
    IL_ReplaceNode(parts.limit, bound);
    Register_RefPoints_Of_Tree(bound);
    Hopt_RegisterTreeToReanalyze(test);
    Hopt_SetPerfectlyNestedInParent(loop, 0);
    Hopt_SetLoopControlVarUseChecked(loop, 0);
    return copy;
}

/* A loop whose body is several blocks, unrolled by amount: the body's
 * blocks copied amount - 1 times and chained, each copy with its own
 * update, the last going back to the header; the iterations a constant
 * trip leaves over, and all of them when it is not known, run in a copy of
 * the loop behind it. */
BBlock* unroll_blocks(Loop* loop, int64_t amount, std::vector<HoptCopyMap>* maps)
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
        /* the statements of the body's blocks and of their copies, in
         * step */
        HoptCopyMap map;
        for (const BBlockListNode* n = loop->BBlockList; maps && n; n = n->next) {
            BBlock* copied = n->block && n->block != h ? copy_of(n->block) : nullptr;
            if (!copied || !n->block->Stmt || !copied->Stmt)
                continue;
            std::vector<ILNode*> originals, copies;
            for (ILNode* head : IL_Stmts(n->block))
                originals.push_back(IL_Op(head, 1));
            for (ILNode* head : IL_Stmts(copied))
                copies.push_back(IL_Op(head, 1));
            for (size_t i = 0; i < originals.size() && i < copies.size(); ++i)
                if (originals[i] && copies[i])
                    map.emplace_back(originals[i], copies[i]);
        }
        if (maps)
            maps->push_back(std::move(map));
        HashDestroy(table);
    }
    Hopt_UnrollRemainder(loop, (int32_t)amount, nullptr);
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
    return previous;
}

} // namespace

namespace {

/* The headers of the copies of an outer loop's first inner loop that its
 * remainder made: each heads a nest the unrolling takes in its turn. */
std::vector<BBlock*> pending_next_nests;

/* The records of the remainders made in the scope, hung on the loops the
 * control flow builds again. */
struct PendingRemainder {
    BBlock* header;
    BBlock* remainder_header;
    RemainderBBlockInfoList* record;
};
std::vector<PendingRemainder> pending_remainders;
/* The headers of the plain copies of two-version loops: no later loop
 * phase takes them. */
std::vector<BBlock*> pending_plain_copies;

/* The loop's remainder record, with the blocks that run the remainder. */
void record_remainder(Loop* loop, int32_t count, std::vector<BBlock*> blocks, BBlock* remainder_header)
{
    RemainderBBlockInfoList* r = Hopt_NewRemainderInfo(loop);
    if (!r)
        return;
    r->unrollCount = count;
    for (auto b = blocks.rbegin(); b != blocks.rend(); ++b)
        if (*b)
            r->blocks = Hopt_NewBBlockNoList((*b)->Number, r->blocks);
    pending_remainders.push_back({loop->LoopHeader, remainder_header, r});
}

bool can_peel(const Loop* loop, int32_t kind, int64_t count)
{
    return Hopt_CanPeelLaidOut(loop, kind, count) || Hopt_CanPeelByCopy(loop, kind, count);
}

/* Behind the loop: a constant trip's iterations beyond a multiple of the
 * amount peeled off its end; otherwise one guarded iteration (amount 2) or
 * a copy of the loop, the loop's test asking that its last copy still
 * passes. */
void make_post_remainder(Loop* loop, int64_t amount, bool checked)
{
    const int64_t length = constant_length(loop);
    if (length >= 0) {
        const int64_t rest = length % amount;
        if (rest == 0)
            return;
        if ((innermost(loop) || rest == 1) && can_peel(loop, HOPT_PEEL_BACK, rest)) {
            const std::string text = "余りループ処理（" + std::to_string((long long)rest) + "回ピーリング）";
            Hopt_ReportTransformation(text.c_str(), true, loop, nullptr);
            peeled_child = nullptr;
            Loop_Peeling(loop, rest, HOPT_PEEL_BACK);
            if (innermost(loop))
                record_remainder(loop, (int32_t)rest, {exit_block(loop)}, nullptr);
            else if (peeled_child)
                pending_next_nests.push_back(peeled_child);
            return;
        }
        if (!tests_in_own_four_byte_type(loop) && Hopt_CanLayOutLoop(loop)) {
            /* no bound of the test's own type: the remainder in front */
            BBlock* front = BBlock_InsertOnEdge(loop->LoopPreheader, loop->LoopHeader);
            lay_out(loop, front, rest);
            record_remainder(loop, (int32_t)rest, {front}, nullptr);
            return;
        }
    }
    if (!innermost(loop)) {
        /* a copy of the nest behind; its inner part goes through the
         * unrolling in its turn once the control flow knows it */
        BBlock* child = nullptr;
        if (Hopt_TestsAtEnd(loop)) {
            int64_t fixed = 0;
            const bool once = amount < 3 && Hopt_GetIntConstValue(Hopt_GetLoopTerminationTest(loop), &fixed);
            if (!Hopt_MakeRemainderBehindAtEnd(loop, (int32_t)amount, once, &child))
                fail(__LINE__, "余りループが作れない");
        } else {
            remainder_loop_behind(loop, amount, amount < 3, &child, checked);
        }
        if (child)
            pending_next_nests.push_back(child);
        return;
    }
    BBlock* copy = remainder_loop_behind(loop, amount, amount < 3, nullptr, checked);
    record_remainder(loop, (int32_t)(amount - 1), {copy}, copy);
}

/* Under hopt,unroll_make_check_code the loop's two versions, the one to be
 * unrolled only while its new bound keeps on the side of the old one that
 * the loop runs to (it would wrap round otherwise), the other a plain copy
 * left as it is.  False when the bound is seen not to wrap. */
bool make_check_code(Loop* loop, int64_t amount)
{
    int64_t s = 0;
    if (!Hopt_GetLoopConstStep(loop, &s))
        fail(__LINE__, "ループの増分が定数でない");
    HoptLoopTest parts{};
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    if (!parts.limit)
        fail(__LINE__, "ループ終了判定式の形が変");
    ILNode* comp = Hopt_MakeCompNode(IL_CopyTree(parts.limit), Hopt_MakeUnrolledUpperBound(loop, (int32_t)amount),
                                     s < 0 ? COND_LT : COND_GT);
    ILNode* condition = IL_NewNode(IL_IF);
    IL_SetOperand(condition, 1, comp);
    int32_t truth = 0;
    if (ConstantFoldingOfCondition(comp, &truth) && truth != 0) {
        IL_FreeTree(condition);
        return false;
    }
    const char* text = "ループ展開時の二重化安全策";
    Hopt_ReportTransformation(text, true, loop, nullptr);
    if (opt_back_logical_message)
        LogicalMsg_FormatLine(text, "KXC", "7.01", nullptr, nullptr, "hopt", 1);
    Hopt_MakeTwoVersionLoop(loop, nullptr, 0, condition, 1);
    return true;
}


void assign_at_end(Object* target, ILNode* value, BBlock* block)
{
    ILNode* def = Make_Ref_Node_Of_Object(target, REF_DEFINE);
    RP_SetType(RP(def), TRUE_REF);
    RP(def)->RefFlagWord |= RF_IsKillingDef;
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOperand(assign, 1, def);
    IL_SetOperand(assign, 2, value);
    Hopt_AppendStmtToBBlock(assign, block);
    RegisterObjectToReanalyze(target);
    Hopt_RegisterTreeToReanalyze(assign);
}

/* The operand of the test's comparison that is not the control variable. */
ILNode* limit_operand(ILNode* test, const Object* c)
{
    ILNode* comp = test ? IL_Op(test, 1) : nullptr;
    if (!comp || IL_Kind(comp) != IL_COMP)
        fail(__LINE__, "ループ終了判定式の形が変");
    for (int32_t n = 1; n <= 2; ++n) {
        ILNode* side = IL_Op(comp, n);
        const bool holds = IL_AnyNode(side, [&](const ILNode* x) {
            return Hopt_IsOptVarNode(x) && RP(x) && RP(x)->Object == c;
        });
        if (!holds)
            return side;
    }
    fail(__LINE__, "ループ終了判定式の形が変");
}

/* A loop whose trip is not known: a copy of it in front runs the trip's
 * iterations beyond a multiple of the amount (at most one when once), up
 * to a bound reckoned in the preheader; the loop itself then runs whole
 * rounds of copies.  The trip count is reckoned without sign from the
 * difference of the inclusive limit and the start, which no trip of the
 * four-byte types overflows; a loop that does not run at all gets a
 * garbage count, so the bound is also held to the loop's own limit. */
bool remainder_before(Loop* loop, int64_t amount, bool once)
{
    if (!tests_in_own_four_byte_type(loop) || !Hopt_IsSimpleInductionLoop(loop) || !Hopt_CanCopyLoopBlocks(loop))
        return false;
    BBlock* h = loop->LoopHeader;
    BBlock* pre = loop->LoopPreheader;
    BBlock* out = exit_block(loop);
    const EdgeListNode* back = Hopt_GetLoopBackEdge(loop);
    int64_t s = 0;
    if (!pre || !out || !back || back->next || !BBlock_HasEdge(pre, h) || BBlock_NumSucc(pre) != 1 ||
        !Hopt_GetLoopConstStep(loop, &s) || s == 0)
        return false;
    HoptLoopTest parts{};
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    Object* c = Hopt_GetLoopControlVar(loop);
    const int32_t code = Hopt_NodeAttrCode(parts.limit);
    const bool inclusive = Hopt_GetLoopTerminationCond(loop) == 1;
    const bool up = s > 0;

    /* count = (last - start) / |s| + 1 without sign, then its remainder */
    Object* start = Hopt_CaptureEntryValue(c, pre);
    ILNode* last = Hopt_MakeLoopLimitExp(loop, 0);
    auto unsigned_of = [&](ILNode* x) {
        return code == ATTR_UNSIGNED_INT_4 ? x : typed_node(IL_CONV, ATTR_UNSIGNED_INT_4, x);
    };
    ILNode* diff = up ? typed_node(IL_SUB, ATTR_UNSIGNED_INT_4, unsigned_of(last), unsigned_of(use_of(start)))
                      : typed_node(IL_SUB, ATTR_UNSIGNED_INT_4, unsigned_of(use_of(start)), unsigned_of(last));
    ILNode* count = typed_node(IL_ADD, ATTR_UNSIGNED_INT_4,
                               typed_node(IL_DIV, ATTR_UNSIGNED_INT_4, diff,
                                          MakeConstNodeOfAttr(ATTR_UNSIGNED_INT_4, up ? s : -s)),
                               MakeConstNodeOfAttr(ATTR_UNSIGNED_INT_4, 1));
    /* an inclusive test's copy runs 1 to amount iterations: with none
     * left to it, its last value, a step short of the start, would wrap
     * round at the type's end and let it run the whole trip */
    ILNode* rest = nullptr;
    if (inclusive) {
        ILNode* before = typed_node(IL_SUB, ATTR_UNSIGNED_INT_4, count, MakeConstNodeOfAttr(ATTR_UNSIGNED_INT_4, 1));
        rest = typed_node(IL_ADD, ATTR_UNSIGNED_INT_4,
                          typed_node(IL_MOD, ATTR_UNSIGNED_INT_4, before, MakeConstNodeOfAttr(ATTR_UNSIGNED_INT_4, amount)),
                          MakeConstNodeOfAttr(ATTR_UNSIGNED_INT_4, 1));
        once = false;
    } else {
        rest = typed_node(IL_MOD, ATTR_UNSIGNED_INT_4, count, MakeConstNodeOfAttr(ATTR_UNSIGNED_INT_4, amount));
    }
    /* the value the copy leaves in the variable, start + rest * step, for
     * a loop that runs at all: one that does not (whose count is garbage)
     * goes past both by a test of the start in front */
    ILNode* resumed = nullptr;
    if (opt_hopt_set_lower_bound_for_pre_remainder_unrolling && Hopt_IsInitialValueInvariant(loop)) {
        ILNode* n = code == ATTR_UNSIGNED_INT_4 ? IL_CopyTree(rest) : typed_node(IL_CONV, code, IL_CopyTree(rest));
        resumed = typed_node(IL_ADD, code, use_of(start), typed_node(IL_MUL, code, n, MakeConstNodeOfAttr(code, s)));
    }
    ILNode* steps = code == ATTR_UNSIGNED_INT_4 ? rest : typed_node(IL_CONV, code, rest);
    if (inclusive)
        steps = typed_node(IL_SUB, code, steps, MakeConstNodeOfAttr(code, 1));
    ILNode* bound = typed_node(IL_ADD, code, use_of(start), typed_node(IL_MUL, code, steps, MakeConstNodeOfAttr(code, s)));
    bound = typed_node(up ? IL_MIN : IL_MAX, code, bound, IL_CopyTree(parts.limit));
    Object* t = Create_Temp_Object(c->Type, 1);
    assign_at_end(t, bound, pre);

    /* the copy in front, leaving into a block that goes on to the loop */
    HashTable* table = Hopt_MakeLoopBBlockTable(loop);
    if (!table)
        fail(__LINE__, "ループの複写ができない");
    BBlock* copied_header = copy_in(table, h);
    BBlock* copied_latch = copy_in(table, back->second);
    ILNode* copied_test = Hopt_MapStmtToCopy(table, Hopt_GetLoopTestStmt(loop));
    HashDestroy(table);
    Hopt_RedirectEdge(pre, h, copied_header);
    Hopt_RedirectEdge(copied_header, out, h);
    BBlock* joint = BBlock_InsertOnEdge(copied_header, h);
    if (once)
        Hopt_RedirectEdge(copied_latch, copied_header, joint);
    ILNode* limit = limit_operand(copied_test, c);
    Detach_RefPoints_Of_Tree(limit);
    ILNode* by_t = use_of(t);
    IL_ReplaceNode(limit, by_t);
    Hopt_RegisterTreeToReanalyze(copied_test);
    if (resumed) {
        /* the loop's start stated where it begins */
        assign_at_end(c, resumed, joint);
        Hopt_SetLoopInitStmt(loop, Hopt_GetNthStmtFromEnd(joint, 1));
        BBlock* guard = BBlock_InsertOnEdge(pre, copied_header);
        BBlock_DeleteEdge(guard, copied_header);
        BBlock_Connect(guard, copied_header, EDGE_TAKEN);
        BBlock_Connect(guard, out, EDGE_NOT_TAKEN);
        ILNode* check = IL_NewNode(IL_IF);
        IL_SetOperand(check, 1, Hopt_MakeCompNode(use_of(start), IL_CopyTree(parts.limit), parts.condition));
        Hopt_AppendStmtToBBlock(check, guard);
        Register_RefPoints_Of_Tree(check);
    }
    Register_All_Objects_To_Reanalyze();
    Hopt_ReportTransformation(once ? "余りループ処理（前に１回分コード生成）" : "余りループ処理（前にループ生成）", true, loop,
                              nullptr);
    record_remainder(loop, (int32_t)(inclusive ? amount : amount - 1), {copied_header}, once ? nullptr : copied_header);
    return true;
}

/* In front of the loop: a constant trip's iterations beyond a multiple of
 * the amount peeled off its front (laid out when they cannot be); for a
 * trip not known, a copy of the loop in front. */
bool make_pre_remainder(Loop* loop, int64_t amount)
{
    if (!loop->LoopPreheader)
        fail(__LINE__, "プリヘッダがない");
    const int64_t length = constant_length(loop);
    if (length < 0)
        return remainder_before(loop, amount, amount < 3);
    if (ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop))
        if (const ILNode* init = Hopt_GetLoopInitialValue(loop)) {
            x->PreRemainderInitialValue.value = IL_CopyTree(init);
            x->PreRemainderInitialValue.valid = 1;
        }
    const int64_t rest = length % amount;
    if (rest == 0)
        return true;
    if (can_peel(loop, HOPT_PEEL_FRONT, rest)) {
        Loop_Peeling(loop, rest, HOPT_PEEL_FRONT);
        record_remainder(loop, (int32_t)rest, {loop->LoopPreheader}, nullptr);
        return true;
    }
    if (!Hopt_CanLayOutLoop(loop))
        return false;
    BBlock* front = BBlock_InsertOnEdge(loop->LoopPreheader, loop->LoopHeader);
    lay_out(loop, front, rest);
    int64_t s = 0;
    const ILNode* init = Hopt_GetLoopInitialValue(loop);
    if (opt_hopt_set_lower_bound_for_pre_remainder_unrolling && init && Hopt_IsSimpleInductionLoop(loop) &&
        Hopt_IsInitialValueInvariant(loop) && Hopt_GetLoopConstStep(loop, &s)) {
        /* the loop's start stated where it begins, past the iterations
         * laid out */
        const int32_t code = Hopt_NodeAttrCode(init);
        ILNode* start = typed_node(IL_ADD, code, IL_CopyTree(init), MakeConstNodeOfAttr(code, rest * s));
        assign_at_end(Hopt_GetLoopControlVar(loop), Hopt_SimplifyExp(start), front);
        Hopt_SetLoopInitStmt(loop, Hopt_GetNthStmtFromEnd(front, 1));
    }
    record_remainder(loop, (int32_t)rest, {front}, nullptr);
    return true;
}

} // namespace

void Hopt_MakeTwoVersionLoop(Loop* loop, Loop* refreshed, int32_t amount, ILNode* condition, int32_t flag)
{
    /* the control flow is rebuilt once for the scope; the copy's loop
     * exists only then, so it takes nothing over, and is marked then when
     * it is to be left as it is */
    (void)refreshed;
    BBlock* pre = loop ? loop->LoopPreheader : nullptr;
    if (!pre)
        fail(__LINE__, "プリヘッダがない");
    BBlock* h = loop->LoopHeader;
    if (!condition) {
        /* the trip count from the start, at least the threshold */
        int64_t v = 0;
        ILNode* init = Hopt_GetLoopInitialValue(loop);
        ILNode* start = init && Hopt_IsSimpleInductionLoop(loop) && Hopt_GetIntConstValue(init, &v)
                            ? IL_CopyTree(init)
                            : use_of(Hopt_CaptureEntryValue(Hopt_GetLoopControlVar(loop), pre));
        ILNode* count = Hopt_MakeLoopCountExp(loop, start, 0, 0);
        if (!count)
            fail(__LINE__, "ループ長の式が作れない");
        const int64_t threshold =
            opt_hopt_pseudovec_is_performed ? (int64_t)opt_hopt_min_pseudovec_size : 4 * (int64_t)amount;
        condition = IL_NewNode(IL_IF);
        IL_SetOperand(condition, 1,
                      Hopt_MakeCompNode(count, MakeConstNodeOfAttr(Hopt_NodeAttrCode(count), threshold), COND_GE));
    }
    HashTable* table = Hopt_MakeLoopBBlockTable(loop);
    if (!table)
        fail(__LINE__, "ループの複写ができない");
    BBlock* copied_header = copy_in(table, h);
    HashDestroy(table);
    if (flag == 1)
        pending_plain_copies.push_back(copied_header);
    /* the test in front: the loop when the condition holds, else the copy */
    BBlock* test = BBlock_InsertOnEdge(pre, h);
    BBlock* entry = BBlock_InsertOnEdge(test, h);
    Hopt_RedirectEdge(entry, h, copied_header);
    BBlock_DeleteEdge(test, entry);
    BBlock_Connect(test, h, EDGE_TAKEN);
    BBlock_Connect(test, entry, EDGE_NOT_TAKEN);
    Hopt_AppendStmtToBBlock(condition, test);
    Hopt_RegisterTreeToReanalyze(condition);
    loop->LoopPreheader = test;
    Hopt_SetPerfectlyNestedInParent(loop, 0);
    Register_All_Objects_To_Reanalyze();
    changed_in_scope = true;
}

ILNode* Hopt_MakeUnrolledUpperBound(const Loop* loop, int32_t amount, int32_t* subtracts)
{
    HoptLoopTest parts{};
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    int64_t s = 0;
    if (!parts.limit || !Hopt_GetLoopConstStep(loop, &s))
        fail(__LINE__, "ループの増分が定数でない");
    if (subtracts) {
        int32_t sub = 0;
        Hopt_GetUpdateStepExp(Hopt_GetLoopUpdateStmt(loop), &sub);
        *subtracts = sub;
    }
    const int32_t code = Hopt_NodeAttrCode(parts.limit);
    const int64_t shift = (int64_t)(amount - 1) * s;
    int64_t fixed = 0;
    if (Hopt_GetIntConstValue(parts.limit, &fixed) && IsValueInIntRange(fixed - shift, code))
        return MakeConstNodeOfAttr(code, fixed - shift);
    return Hopt_SimplifyExp(Hopt_MakeBinaryNode(IL_SUB, IL_CopyTree(parts.limit), MakeConstNodeOfAttr(code, shift)));
}

RemainderBBlockInfoList* Hopt_NewRemainderInfo(Loop* loop)
{
    ExtendedLoopHopt* x = Hopt_ExtendedLoop(loop);
    if (!x)
        return nullptr;
    RemainderBBlockInfoList* r = Hopt_NewRemainderBBlockInfo(nullptr);
    x->RemainderList = r;
    return r;
}

void Hopt_AttachRemainderRecords(void)
{
    auto loop_of = [](BBlock* header) -> Loop* {
        Loop* l = header && header->Ext ? header->Ext->BelongingLoop : nullptr;
        return l && l->LoopHeader == header ? l : nullptr;
    };
    for (const PendingRemainder& p : pending_remainders) {
        Loop* l = loop_of(p.header);
        ExtendedLoopHopt* x = l ? Hopt_ExtendedLoop(l) : nullptr;
        if (!x)
            continue;
        p.record->loop = loop_of(p.remainder_header);
        x->RemainderList = p.record;
    }
    pending_remainders.clear();
    for (BBlock* h : pending_plain_copies)
        if (Loop* l = loop_of(h))
            Hopt_SetLoopOptSuppressed(l, 1);
    pending_plain_copies.clear();
}

bool Hopt_CanMakeRemainderLoopBehind(const Loop* loop, int32_t amount)
{
    if (!loop || amount < 2 || !loop->LoopPreheader || !exit_block(loop) || !Hopt_IsPretestDoLoop(loop) ||
        !Hopt_CanCopyLoopBlocks(loop) || !BBlock_HasEdge(loop->LoopPreheader, loop->LoopHeader))
        return false;
    int64_t s = 0, fixed = 0, low = 0, high = 0;
    HoptLoopTest parts{};
    Hopt_AnalyzeLoopTerminationTest(loop, &parts);
    if (!parts.limit || !Hopt_GetLoopConstStep(loop, &s) || !tests_in_own_four_byte_type(loop))
        return false;
    /* a constant bound that the copies would move beyond its type leaves
     * the whole loop to the copy */
    type_bounds(Hopt_NodeAttrCode(parts.limit), &low, &high);
    const int64_t shift = (int64_t)(amount - 1) * s;
    return !Hopt_GetIntConstValue(parts.limit, &fixed) || (fixed - shift >= low && fixed - shift <= high);
}

BBlock* Hopt_MakeRemainderLoopBehind(Loop* loop, int32_t amount)
{
    if (!loop || amount < 2 || !loop->LoopPreheader || !exit_block(loop))
        return nullptr;
    return remainder_loop_behind(loop, amount);
}

void Hopt_UnrollRemainder(Loop* loop, int32_t amount, Loop* refreshed)
{
    /* the control flow is rebuilt once for the scope */
    (void)refreshed;
    if (!loop || amount < 2)
        return;
    /* a trip not known when compiling has its remainder behind */
    /* a loop tested at its end has its bound checked by the test in front
     * of its copy, which sends the whole loop there when the bound would
     * wrap round: that is the plain version already */
    if (!(pre_remainder(loop) && make_pre_remainder(loop, amount)))
        make_post_remainder(loop, amount,
                            opt_hopt_unroll_make_check_code && !Hopt_TestsAtEnd(loop) && make_check_code(loop, amount));
    Hopt_ForgetNestShapeInParent(loop);
}

void Hopt_UnrollLoop(UnrollDecision* d)
{
    Loop* loop = d ? d->loop : nullptr;
    if (loop && !innermost(loop) && d->kind == HOPT_UNROLL) {
        /* its copies jammed into its inner loops */
        Hopt_UnrollOuterLoop(d);
        changed_in_scope = true;
        return;
    }
    const bool known = Hopt_CanLayOutLoop(loop);
    if (!loop || d->kind != HOPT_UNROLL || d->amount < 2 ||
        (!known && !Hopt_CanUnrollWithRemainderLoop(loop) && !Hopt_CanUnrollBlocks(loop)))
        fail(__LINE__, "展開できないループが展開と決定された");
    const int64_t amount = d->amount;
    if (!known && Hopt_CanUnrollBlocks(loop)) {
        /* without expansion the copies' accumulators stay chained through
         * the one variable; with it, their temporaries are set in front of
         * the loop (its header's other predecessors are now copies) */
        std::vector<HoptCopyMap> maps;
        const bool expand = d->accumulator_mode == HOPT_ACC_EXPANSION && d->accumulator_groups;
        BBlock* last = unroll_blocks(loop, amount, expand ? &maps : nullptr);
        if (expand) {
            /* what now stands in front of the header (a test sending the
             * loop to its remainder, or remainder iterations laid out
             * there), not the last copy going back to it */
            BBlock* entry = nullptr;
            for (const BBlockEdge* e = loop->LoopHeader->HeadPredList; e; e = e->Next)
                if (e->BBlock_ != last && !Hopt_IsBBlockInLoop(e->BBlock_, loop))
                    entry = entry ? entry : e->BBlock_;
            if (!entry)
                fail(__LINE__, "ループの入口がない");
            Hopt_AddUnrolledAccumulatorStmts(d, maps);
            Hopt_ExpandAccumulatorsFrom(d, entry);
        }
        Register_All_Objects_To_Reanalyze();
        changed_in_scope = true;
        return;
    }
    BBlock* body = only_body_block(loop);
    /* a loop left to software pipelining runs unrolled only for a trip of
     * four rounds or more */
    if (d->swpl && !known)
        Hopt_MakeTwoVersionLoop(loop, nullptr, (int32_t)amount, nullptr, 0);
    /* the iterations peeled for the decision, then the remainder */
    if (known && d->peel > 0)
        Loop_Peeling(loop, d->peel, HOPT_PEEL_FRONT);
    auto** chains = reinterpret_cast<BackSubstChain**>(&d->back_substitution);
    Hopt_PrepareBackSubstitution(chains, loop, (int32_t)amount);
    Hopt_UnrollRemainder(loop, (int32_t)amount, nullptr);
    std::vector<HoptCopyMap> maps;
    lay_out(loop, body, amount, &maps);
    Hopt_ApplyBackSubstitution(chains, loop, (int32_t)amount, maps);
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
    if (!opt_hopt_unroll_dump && !Hopt_LogDump() && !opt_hopt_optimization_message && !Hopt_LogDumpToStdout())
        return;
    /* the unrolling's own dump writes its reports to standard output */
    std::optional<StretchSetting::Hold> to_log, to_stdout;
    if (opt_hopt_unroll_dump) {
        to_log.emplace(Hopt_ReportsToLog);
        to_stdout.emplace(Hopt_ReportsToStdout);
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
    const int32_t max_amount = Hopt_UnrollMaxAmount();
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

namespace {

int unrolling_depth;

/* The loop the header heads once the control flow was rebuilt. */
Loop* loop_headed_by(BBlock* header)
{
    Loop* l = header && header->Ext ? header->Ext->BelongingLoop : nullptr;
    return l && l->LoopHeader == header ? l : nullptr;
}

/* The inner parts of the outer loops' remainders, each a nest of its own
 * now: the control flow is rebuilt for them first. */
void unroll_pending_nests(void)
{
    while (!pending_next_nests.empty()) {
        std::vector<BBlock*> headers;
        headers.swap(pending_next_nests);
        CflowUpdateScope(1 | 8 | 16);
        Reanalyze_Registered_Objects();
        Hopt_ResetAllLoopInfo();
        for (BBlock* h : headers)
            if (Loop* l = loop_headed_by(h))
                Hopt_UnrollNextNestLoop(l);
    }
}

} // namespace

int Loop_Unrolling(Loop* nest, Loop** out)
{
    *out = nest;
    if (!nest)
        return 0;
    std::optional<StretchSetting::Hold> one_copy;
    if ((!opt_hopt_unrolling && !opt_hopt_acc_expansion && !opt_hopt_acc_unrolling &&
         !Hopt_NestHasUnrollDirective(nest)) ||
        opt_hopt_unroll_amount == 0 || opt_hopt_unroll_amount == 1) {
        if (!opt_hopt_swpl_kind || std::strcmp(opt_hopt_swpl_kind, "noexpand") != 0)
            return 0;
        /* only one-copy decisions for this nest */
        one_copy.emplace(Hopt_OneCopyUnrolling);
    }
    Hopt_Timer_Start("Loop_Unrolling");
    UnrollDecision* list = opt_hopt_unrolling_for_ppc ? Hopt_DecideNestUnrollingByEffect(Hopt_GetPerfectNestTop(nest))
                                                      : Hopt_DecideNestUnrolling(Hopt_GetPerfectNestTop(nest));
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
    one_copy.reset();
    if (unrolling_depth == 0 && !pending_next_nests.empty()) {
        ++unrolling_depth;
        unroll_pending_nests();
        --unrolling_depth;
        *out = nullptr;
    }
    Hopt_Timer_Stop("Loop_Unrolling");
    return done;
}

void Hopt_UnrollNextNestLoop(Loop* loop)
{
    if (!loop || !Hopt_IsNestCandidateLoop(loop))
        return;
    /* the nest's own unrolling times itself */
    Hopt_Timer_Stop("Loop_Unrolling");
    Loop* out = nullptr;
    ++unrolling_depth;
    Loop_Unrolling(loop, &out);
    --unrolling_depth;
    Hopt_Timer_Start("Loop_Unrolling");
}
