/*
 * SWSW-init motion: the statements that set the slide window of pipelined
 * loops move out of the loop nests around them, level by level, as far as
 * every setting of a nest writes the same constant, and the duplicates go.
 */
#include "KXLOPT/SWPL/MODULO/swpl_swsw_init.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"
#include "KXLOPT/SWPL/MODULO/swpl_vector.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "Option/kx_option.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The noreturn promise holds only as long as LogicalError does not come back.
[[noreturn]] void fail(const char* text) { LogicalError(__FILE__, __LINE__, 1, text, nullptr); }

bool tracing() { return opt_lopt_modulo_schedule_trace_move_swsw_init != 0; }

// Indentation grows every second level: depths 0, 1, 2, 3 give 0, 2, 2, 4 blanks. The depth limit
// applies without tracing too, as each visit to a loop calls this.
std::string indent(int32_t depth)
{
    if (depth > 1023) fail("loop level too deep");
    return std::string((size_t)(2 * ((depth + 1) / 2)), ' ');
}

// Goes from the statement head through a chain of assignments, following operand 2, to the operand
// of the special copy. Any other shape gives null, which Swpl_SameSwswValue treats as unequal.
ILNode* valueOf(ILNode* head)
{
    ILNode* x = head && IL_Kind(head) == IL_LIL_STMT_HEAD ? IL_Op(head, 1) : head;
    while (x && IL_Kind(x) == IL_LIL_ASSIGN) x = IL_Op(x, 2);
    return x && IL_Kind(x) == IL_SPECIAL_COPY ? IL_Op(x, 1) : nullptr;
}

bool inLoopItself(BBlock* b, Loop* L)
{
    for (BBlockListNode* n = L->BBlockList; n; n = n->next)
        if (n->block == b) return true;
    return false;
}

// Compares identity, not value. It keeps a statement from being collected twice, and so from being
// deleted twice.
bool holds(const std::vector<ILNode*>& v, ILNode* s)
{
    for (ILNode* x : v)
        if (x == s) return true;
    return false;
}

void deleteSetting(ILNode* s, BAG* list)
{
    // The entry leaves the list before the statement is deleted, so the list never names a deleted
    // statement.
    if (tracing()) std::fprintf(Swpl_Dump(), ";  delete stmt %08x\n", (unsigned)(uintptr_t)s);
    BAG_Remove(list, s, [](void* x, void* e) { return x == e ? 1 : 0; });
    BBlock_DeleteStmt(s, 0);
}

/* the position of a block in block order */
int32_t orderOf(const BBlock* b)
{
    // Counts back to the first block, which gets 1; a null block gets 0. The cost grows with the
    // position.
    int32_t i = 0;
    for (const BBlock* x = b; x; x = x->BackSequence) ++i;
    return i;
}

} // namespace

// Two settings are equal only if both values are constant leaves; an unknown value counts as
// different, even from itself.
int32_t Swpl_SameSwswValue(ILNode* a, ILNode* b)
{
    ILNode* x = valueOf(a);
    ILNode* y = valueOf(b);
    return x && y && SwplLil_IsConstLeaf(x) && SwplLil_IsConstLeaf(y) && SwplLil_GetConstValue(x) == SwplLil_GetConstValue(y)
               ? 1
               : 0;
}

// Looks at the loop's own blocks and then at its nested loops. A call is found when it is the
// value at the end of a statement's assignment chain.
int32_t Swpl_LoopHasCall(Loop* L)
{
    for (BBlockListNode* n = L->BBlockList; n; n = n->next)
        for (ILNode* s : IL_Stmts(n->block)) {
            ILNode* x = IL_Op(s, 1);
            while (x && IL_Kind(x) == IL_LIL_ASSIGN) x = IL_Op(x, 2);
            if (x && IL_Kind(x) == IL_MACHINE_CALL) return 1;
        }
    for (Loop* c = L->FirstChildLoop; c; c = c->NextLoop)
        if (Swpl_LoopHasCall(c)) return 1;
    return 0;
}

// Returns 0 and changes nothing when there is no preheader, which sends the caller to its
// dominance test. It needs the current list, so it works only inside Swpl_MoveSwswInits.
int32_t Swpl_MoveToPreheader(ILNode* s, Loop* L)
{
    FILE* f = Swpl_Dump();
    BBlock* pre = L->LoopPreheader;
    if (!pre) {
        if (tracing()) std::fprintf(f, "; No preheader\n");
        return 0;
    }
    BBlock* from = IL_GetBBlockOfNode(s);
    if (tracing())
        std::fprintf(f, ";  Move SWSW Init: %08x: BB%d/Loop %d -> BB%d/Loop %d\n", (unsigned)(uintptr_t)s,
                     from ? from->Number : 0, L->LoopNumber, pre->Number,
                     pre->Ext && pre->Ext->BelongingLoop ? pre->Ext->BelongingLoop->LoopNumber : 0);
    ILNode* bare = BBLOCK_NODE_EXTRACT(IL_Op(s, 1));
    BBlock_InsertStmt(nullptr, bare, pre, 0);
    /* the list names statement heads: the moved setting has a new one */
    BAG_Remove(Swpl_CurrentSwswList(), s, [](void* x, void* e) { return x == e ? 1 : 0; });
    // The new head goes to the end of the list, where Swpl_MoveSwswInitsOfLoop picks it up as the
    // last entry.
    BAG_Add(Swpl_CurrentSwswList(), IL_GetStmtHead(bare));
    return 1;
}

namespace {
// Set only while Swpl_MoveSwswInits runs, and null otherwise.
BAG* CurrentList = nullptr;
}

BAG* Swpl_CurrentSwswList(void) { return CurrentList; }

// Works from the inside out: child loops first hand up their remaining setting through out, then
// this loop's own settings join them. A result of 0 stops the enclosing levels as well, but moves
// already made further in stay. Paths without a setting may leave out untouched, so the caller
// must preset it to null.
int32_t Swpl_MoveSwswInitsOfLoop(Loop* L, BAG* list, ILNode** out, int32_t depth)
{
    FILE* f = Swpl_Dump();
    const std::string in = indent(depth);
    // An innermost loop inside another is left as it is; a loop without a parent goes on to the
    // checks below.
    if (CflowIsInnerMostLoop(L) && L->ParentLoop) {
        if (tracing()) std::fprintf(f, ";  %sloop %d: OK[innermost loop]\n", in.c_str(), L->LoopNumber);
        *out = nullptr;
        return 1;
    }
    std::vector<ILNode*> settings;
    ILNode* rep = nullptr;
    for (Loop* c = L->FirstChildLoop; c;) {
        Loop* next = c->NextLoop;
        ILNode* got = nullptr;
        if (!Swpl_MoveSwswInitsOfLoop(c, list, &got, depth + 1)) {
            if (tracing()) std::fprintf(f, ";  %sloop %d: NG/can't move\n", in.c_str(), L->LoopNumber);
            return 0;
        }
        if (got) {
            if (!holds(settings, got)) settings.push_back(got);
            if (rep && !Swpl_SameSwswValue(got, rep)) {
                if (tracing()) std::fprintf(f, ";  %sloop %d: NG/Not same value\n", in.c_str(), L->LoopNumber);
                return 0;
            }
            if (!rep) rep = got;
        }
        c = next;
    }
    for (int32_t i = 0; i < BAG_Size(list); ++i) {
        auto* s = static_cast<ILNode*>(BAG_At(list, i));
        BBlock* b = IL_GetBBlockOfNode(s);
        if (!b || !inLoopItself(b, L)) continue;
        // A setting that a child just moved into a preheader of this loop arrives both through got
        // and through the list, so it must be filtered here.
        if (!holds(settings, s)) settings.push_back(s);
        if (rep && !Swpl_SameSwswValue(s, rep)) {
            if (tracing()) std::fprintf(f, ";  %sloop %d: NG/not same value\n", in.c_str(), L->LoopNumber);
            return 0;
        }
        if (!rep) rep = s;
    }
    if (settings.empty()) {
        if (tracing()) std::fprintf(f, ";  %sloop %d: OK\n", in.c_str(), L->LoopNumber);
        return 1;
    }
    // Unless the option allows it, a call anywhere in the nest keeps the settings where they are,
    // and the 0 also holds back the outer levels.
    if (!opt_lopt_modulo_schedule_move_swsw_init_beyond_call && Swpl_LoopHasCall(L)) return 0;
    // The outermost loop never moves its setting out; it takes the dominance path below and only
    // drops duplicates.
    if (L->ParentLoop && Swpl_MoveToPreheader(rep, L)) {
        ILNode* kept = static_cast<ILNode*>(BAG_At(list, BAG_Size(list) - 1));
        // rep still points to the old head, which the move has already taken off the list, so it
        // must not be deleted again.
        for (ILNode* s : settings)
            if (s != rep) deleteSetting(s, list);
        *out = kept;
        if (tracing()) std::fprintf(f, ";  %sloop %d: OK\n", in.c_str(), L->LoopNumber);
        return 1;
    }
    /* no preheader: the settings must lie on one dominance chain, and the
     * first in block order that dominates the others stays */
    BBlock* fb = IL_GetBBlockOfNode(settings[0]);
    // Each setting is tested against the first: one block must dominate and the other
    // post-dominate, so that reaching one means reaching both. A setting in one arm of a branch
    // fails, and nothing has been deleted by then.
    for (size_t i = 1; i < settings.size(); ++i) {
        BBlock* sb = IL_GetBBlockOfNode(settings[i]);
        const bool chain = (CflowIsDominator(sb, fb) && CflowIsPostDominator(fb, sb)) ||
                           (CflowIsDominator(fb, sb) && CflowIsPostDominator(sb, fb));
        if (!chain) return 0;
    }
    ILNode* chosen = settings[0];
    // With blocks at positions 7, 3 and 5, the choice goes from 7 to 3 and stays there. Settings
    // in the same block tie, and the one collected first is kept.
    for (size_t i = 1; i < settings.size(); ++i) {
        BBlock* cb = IL_GetBBlockOfNode(chosen);
        BBlock* sb = IL_GetBBlockOfNode(settings[i]);
        if (orderOf(sb) < orderOf(cb)) {
            if (!CflowIsDominator(sb, cb)) {
                *out = nullptr;
                if (tracing()) std::fprintf(f, ";  %sloop %d: NG/can't move\n", in.c_str(), L->LoopNumber);
                return 0;
            }
            chosen = settings[i];
        }
    }
    for (ILNode* s : settings)
        if (s != chosen) deleteSetting(s, list);
    *out = chosen;
    if (tracing()) std::fprintf(f, ";  %sloop %d: OK\n", in.c_str(), L->LoopNumber);
    return 1;
}

// The result of the walk is ignored, because a nest that cannot be handled simply keeps its
// settings at the level reached.
void Swpl_MoveSwswInits(Loop* root, BAG* list)
{
    if (!root || !list) return;
    CurrentList = list;
    if (tracing()) std::fprintf(Swpl_Dump(), "; Move SWSW Init: <<\n");
    ILNode* out = nullptr;
    Swpl_MoveSwswInitsOfLoop(root, list, &out, 0);
    if (tracing()) std::fprintf(Swpl_Dump(), "; >>\n");
    CurrentList = nullptr;
}
