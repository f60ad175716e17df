/*
 * Loop permutation (see hopt_permutation.h).
 */
#include "hopt/hopt_permutation.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_walk.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "platform/mbcs.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "hopt/hopt_exchange.h"
#include "hopt/hopt_fusion.h"
#include "hopt/hopt_perfect_nest.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "hopt/hopt_report.h"
#include "hopt/hopt_reuse.h"
#include "hopt/hopt_unimodular.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/int_matrix.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"

namespace {

constexpr const char* kTimer = "Loop_Permutation";

using Candidate = HoptPermCandidate;

/* The initialization stands last in the block that enters the loop, or,
 * through empty blocks each reached by one unconditional jump, last in the
 * block before them.  The test that skips a loop tested at its end may stand
 * on the way: the initialization is then the statement in front of it. */
bool init_enters_loop(const Loop* loop)
{
    const ILNode* init = Hopt_GetLoopInitStmt(loop);
    const BBlock* guard = Hopt_GetZeroTripGuard(loop);
    const BBlock* b = loop->LoopPreheader;
    while (init && b) {
        if (b == guard) {
            const ILNode* before = nullptr;
            for (ILNode* h : IL_Stmts(b)) {
                if (IL_Op(h, 1) == BBlock_GetEndStmt(b, 0))
                    break;
                before = IL_Op(h, 1);
            }
            if (before)
                return before == init;
            guard = nullptr;
        } else if (b->Stmt) {
            return BBlock_GetEndStmt(b, 0) == init;
        }
        const BBlockEdge* p = b->HeadPredList;
        if (!p || p->Next || (p->BBlock_ != guard && Hopt_GetBBlockExitKind(p->BBlock_) != HOPT_EXIT_UNCOND))
            return false;
        b = p->BBlock_;
    }
    return false;
}

/* A loop whose control may move to another level. */
bool permutable_loop(const Loop* loop)
{
    if (!Hopt_IsDoFormLoop(loop) || !Hopt_IsControlVarInduction(loop) || !init_enters_loop(loop) ||
        !Hopt_IsInitialValueInvariant(loop))
        return false;
    const ILNode* init = Hopt_GetLoopInitStmt(loop);
    ILNode* target = IL_Op(init, 1);
    const ILNode* start = Hopt_GetLoopInitialValue(loop);
    const ILNode* limit = Hopt_GetLoopTerminationTest(loop);
    return target && Hopt_IsOptVarNode(target) && start && limit && !Hopt_TreeHasDefOrUnoptVar(start) &&
           !Hopt_TreeHasDefOrUnoptVar(limit);
}

/* The highest loop, not above the nest, up to which every loop from the
 * deepest inner loop outward may be permuted. */
Loop* permutable_top(Loop* nest)
{
    Loop* top = nullptr;
    for (Loop* l = Hopt_GetDeepestInnerLoop(nest); l && permutable_loop(l); l = l->ParentLoop) {
        top = l;
        if (l == nest)
            break;
    }
    return top;
}

void enumerate(IntVector* order, int32_t p, int32_t n, std::vector<IntVector*>* out)
{
    if (p == n) {
        out->push_back(Hopt_DupVector(order));
        return;
    }
    for (int32_t q = p; q <= n; ++q) {
        std::swap(Hopt_VectorAt(order, p), Hopt_VectorAt(order, q));
        enumerate(order, p + 1, n, out);
        std::swap(Hopt_VectorAt(order, p), Hopt_VectorAt(order, q));
    }
}

void dump_candidates(const std::vector<Candidate>& list, int32_t n, const char* title)
{
    /* the title in the encoding of the optimizer's other reports */
    std::fflush(stdout);
    Plat_WriteShiftJis(stdout, std::string("<<<<<<<<<< ") + title + " >>>>>>>>>>\n");
    for (const Candidate& c : list) {
        Hopt_PrintVector(stdout, Hopt_InverseOrder(c.order));
        const double m = c.cost ? c.cost->memory : 0.0, k = c.cost ? c.cost->cache : 0.0;
        std::printf(" depth=%d, candi(%s), total=%5g(c=%3g,m=%3g),\n", (int)(n - c.key + 1),
                    c.valid ? "TRUE" : "FALSE", opt_hopt_memory_cost_weight * m + k, k, m);
    }
}

double total_of(const Candidate& c)
{
    return c.cost ? opt_hopt_memory_cost_weight * c.cost->memory + c.cost->cache : 0.0;
}

bool same_order(const IntVector* a, const IntVector* b)
{
    if (a->Count != b->Count)
        return false;
    for (int32_t k = 1; k <= a->Count; ++k)
        if (Hopt_VectorAt(a, k) != Hopt_VectorAt(b, k))
            return false;
    return true;
}

/* The first level (1..n-1) where the order leaves the identity; n for the
 * identity. */
int32_t first_moved(const IntVector* order)
{
    const int32_t n = order->Count;
    int32_t p = 1;
    while (p < n && Hopt_VectorAt(order, p) == p)
        ++p;
    return p;
}

/* The order restricted to the levels from p on, renumbered from 1. */
IntVector* sub_order(const IntVector* order, int32_t p)
{
    const int32_t depth = order->Count - p + 1;
    IntVector* sub = Hopt_NewVector(depth);
    for (int32_t k = 1; k <= depth; ++k)
        Hopt_VectorAt(sub, k) = Hopt_VectorAt(order, k + p - 1) - (p - 1);
    return sub;
}

/* The nest's set, computed again when only an approximate one is kept. */
const DEP_Vector_Set* fresh_set(Loop* nest)
{
    if (Hopt_GetDepVectorPrecision(nest) == DEP_PRECISION_APPROXIMATE)
        Hopt_FreeNestDepVectorSets(nest);
    return Hopt_GetNestDepVectorSet(nest);
}

bool carries_nothing(const DEP_Vector_Set* set, int32_t level)
{
    if (!set)
        return false;
    for (const DEP_Vector* v = set->First; v; v = v->Next) {
        if (level > v->Dimension)
            continue;
        int32_t lo = 0, hi = 0;
        Get_DEP_Vector_Element(v, level, &lo, &hi);
        if (hi > 0)
            return false;
    }
    return true;
}

int64_t known_length(const Loop* loop) { return Hopt_PermutationLoopLength(loop); }

/* The current innermost loop of the sub-nest may give its place to the
 * loop that the order makes innermost only when that one is about as
 * long. */
bool lengths_allow(Loop* sub, const IntVector* order)
{
    if (!opt_hopt_pseudovec_is_performed || opt_hopt_permutation_ignore_loop_length)
        return true;
    const int32_t d = order->Count;
    const IntVector* inverse = Hopt_InverseOrder(order);
    const int64_t li = known_length(Hopt_GetNestLoopAtLevel(sub, d));
    const int64_t ln = known_length(Hopt_GetNestLoopAtLevel(sub, Hopt_VectorAt(inverse, d)));
    return li >= 0 && ln >= 0 && (double)li <= (double)ln * opt_hopt_permutation_factor;
}

bool vectors_allow(Loop* nest, const IntVector* order)
{
    return Hopt_OrderKeepsDependences(Hopt_GetNestDepVectorSet(nest), order);
}

void release(std::vector<Candidate>* list)
{
    for (Candidate& c : *list)
        Hopt_FreeAccessCost(c.cost);
    list->clear();
}

/* Whether each sub-nest of the nest, by the level of its outer loop, can
 * be made perfect by distribution; asked once per call. */
enum { PERFECTION_UNKNOWN = 0, PERFECTION_POSSIBLE = 1, PERFECTION_IMPOSSIBLE = 2 };

/* How the sub-nest at the level gets perfect: HOPT_PERFECT_NOTHING when it
 * is, HOPT_PERFECT_BY_DISTRIBUTION when distribution can make it so, 0
 * when it cannot be. */
int32_t perfection(Loop* sub, int32_t level, std::vector<int32_t>* cache)
{
    if (Hopt_IsPerfectNest(sub))
        return HOPT_PERFECT_NOTHING;
    int32_t& slot = (*cache)[(size_t)level];
    if (slot == PERFECTION_UNKNOWN)
        slot = NonPerfect_Distribution_Condition_Test(sub) ? PERFECTION_POSSIBLE : PERFECTION_IMPOSSIBLE;
    return slot == PERFECTION_POSSIBLE ? HOPT_PERFECT_BY_DISTRIBUTION : 0;
}

/* The statements that making the sub-nest perfect moves out of it: those
 * of the deepest loop of its perfectly nested prefix outside its inner
 * loops and its header.  The dependences of the order leave them out. */
void exclude_moved_statements(Loop* sub)
{
    Loop* x = sub;
    while (x->FirstChildLoop && Hopt_IsPerfectlyNestedInParent(x->FirstChildLoop) && !x->FirstChildLoop->NextLoop &&
           x->FirstChildLoop->FirstChildLoop)
        x = x->FirstChildLoop;
    for (const BBlockListNode* n = x->BBlockList; n; n = n->next) {
        const BBlock* b = n->block;
        if (b == x->LoopHeader || !b->Stmt)
            continue;
        bool inner = false;
        for (const Loop* c = x->FirstChildLoop; c && !inner; c = c->NextLoop)
            inner = Hopt_IsBBlockInLoop(b, c);
        if (inner)
            continue;
        for (ILNode* h : IL_Stmts(b))
            Hopt_AddExcludedStmt(IL_Op(h, 1));
    }
}

/* The legality of the order on the sub-nest as it will be once perfect. */
bool legal_once_perfect(Loop* sub, const IntVector* order, int32_t mode)
{
    if (mode != HOPT_PERFECT_BY_DISTRIBUTION)
        return Hopt_IsPermutationLegal(sub, order);
    Hopt_FreeNestDepVectorSets(sub);
    exclude_moved_statements(sub);
    const bool legal = Hopt_IsPermutationLegal(sub, order);
    Hopt_DestroyExcludedStmtSet();
    Hopt_FreeNestDepVectorSets(sub);
    return legal;
}

/* The outermost-length check of a key on a nest (depth d) under an order
 * of its levels. */
bool outermost_allows(Loop* nest, const IntVector* order, int32_t key)
{
    const int32_t d = order->Count;
    const int32_t k = d - key + 1;
    const IntVector* inverse = Hopt_InverseOrder(order);
    const int32_t from = Hopt_VectorAt(inverse, k);
    return Hopt_OutermostLengthPasses(known_length(Hopt_GetNestLoopAtLevel(nest, k)),
                                      known_length(Hopt_GetNestLoopAtLevel(nest, from)), from == k,
                                      carries_nothing(fresh_set(nest), k));
}

/* Keys and validity of every candidate before the ranking by carried
 * dependences.  A sub-nest that would have to be made perfect is judged
 * without the statements that distribution moves out of it. */
void precheck(Loop* top, std::vector<Candidate>* list, std::vector<int32_t>* cache)
{
    const int32_t n = Hopt_GetNestDepth(top);
    Candidate& identity = (*list)[0];
    const int32_t k0 = Hopt_OrderDependenceKey(fresh_set(top), identity.order);
    const int32_t top_mode = perfection(top, 1, cache);
    identity.valid = 1;
    if (top_mode == HOPT_PERFECT_NOTHING) {
        identity.key = k0;
    } else if (top_mode == HOPT_PERFECT_BY_DISTRIBUTION) {
        Hopt_FreeNestDepVectorSets(top);
        exclude_moved_statements(top);
        identity.key = Hopt_OrderDependenceKey(fresh_set(top), identity.order);
        Hopt_DestroyExcludedStmtSet();
        Hopt_FreeNestDepVectorSets(top);
    } else {
        identity.key = 0;
    }
    const int32_t go =
        top_mode != 0 && (identity.key == 0 || outermost_allows(top, identity.order, identity.key)) ? 1 : 0;
    for (size_t i = 1; i < list->size(); ++i) {
        Candidate& c = (*list)[i];
        const int32_t p = first_moved(c.order);
        if (p == n)
            continue;
        Loop* sub = Hopt_GetNestLoopAtLevel(top, p);
        IntVector* order = sub_order(c.order, p);
        const int32_t mode = perfection(sub, p, cache);
        if (!mode || !lengths_allow(sub, order) || !legal_once_perfect(sub, order, mode)) {
            c.valid = 0;
            continue;
        }
        if (n - p + 1 < k0) {
            c.key = k0;
            c.valid = go;
            continue;
        }
        c.key = Hopt_OrderDependenceKey(fresh_set(sub), order);
        if (c.key && !outermost_allows(sub, order, c.key))
            c.valid = 0;
    }
}

/* The report of a simple interchange: under optimization_message the
 * nest's lines in their new order, for no loop (the lines name the loops);
 * otherwise the order for the nest. */
void report_interchange(Loop* nest, const IntVector* inverse)
{
    static const char tail[] = "とするループ交換";
    char text[512];
    if (opt_hopt_optimization_message) {
        if (Hopt_FormatNestLines(text, sizeof text - sizeof tail, nest)) {
            std::strcat(text, tail);
            Hopt_ReportTransformation(text, true, nullptr, nullptr);
        }
        return;
    }
    std::snprintf(text, sizeof text, "単純交換");
    Hopt_FormatVector(text + std::strlen(text), sizeof text - std::strlen(text), inverse);
    Hopt_ReportTransformation(text, true, nest, nullptr);
}

/* The driver goes on with no loop of the nest. */
void end_nest(Loop** result)
{
    if (result)
        *result = nullptr;
}

/* The loop the header heads, once the loop tree was built again. */
Loop* loop_headed_by(BBlock* header)
{
    Loop* l = header && header->Ext ? header->Ext->BelongingLoop : nullptr;
    return l && l->LoopHeader == header ? l : nullptr;
}

/* The headers of the loops that making a nest perfect split off, and of the
 * nest itself. */
struct SplitOff {
    BBlock* before = nullptr;
    BBlock* nest = nullptr;
    BBlock* after = nullptr;
};

/* The loops split off are permuted in their turn, then fused again with the
 * nest where they may be: the one of the statements in front with the nest,
 * the nest with the one of the statements behind.  The loop tree is built
 * first, which drops the inner loops the split removed from them. */
void permute_and_fuse_split_off(const SplitOff& parts)
{
    if (!parts.before && !parts.after)
        return;
    CflowUpdateScope(1 | 8 | 16);
    Reanalyze_Registered_Objects();
    Hopt_ResetAllLoopInfo();
    Loop* unused = nullptr;
    if (Loop* before = loop_headed_by(parts.before)) {
        Loop_Permutation(before, &unused);
        Loop* b = loop_headed_by(parts.before);
        Loop* n = loop_headed_by(parts.nest);
        if (b && n && b->NextLoop == n)
            Hopt_FuseAdjacentNests(b, n);
    }
    if (Loop* after = loop_headed_by(parts.after)) {
        Loop_Permutation(after, &unused);
        Loop* a = loop_headed_by(parts.after);
        Loop* n = loop_headed_by(parts.nest);
        /* the loop in front of it: the nest, or what it was fused into */
        Loop* prev = nullptr;
        if (a && a->ParentLoop)
            for (Loop* c = a->ParentLoop->FirstChildLoop; c && c != a; c = c->NextLoop)
                prev = c;
        if (a && prev && (prev == n || !n))
            Hopt_FuseAdjacentNests(prev, a);
    }
}

void write_message_37(const Loop* loop)
{
    const int32_t line = Hopt_LoopSourceLine(loop);
    if (opt_hopt_loop_diag && line > 0)
        LogicalMsg_WriteLow(37, line, nullptr, nullptr);
}

} // namespace

int64_t Hopt_PermutationLoopLength(const Loop* loop)
{
    if (!loop)
        return -1;
    if (Hopt_IsLoopLengthConst(loop))
        return Hopt_GetConstLoopLength(loop);
    /* the user's word for the trip count stands in for an unknown one */
    if (const PseudoVecDirective* p = Hopt_GetPseudoVecDirective(loop); p && p->LOOP > 0)
        return p->LOOP;
    return -1;
}

std::string Hopt_InterchangeMessageText(const IntVector* inverse)
{
    if (!inverse)
        LogicalError("hopt/permutation", __LINE__, 1, "ベクトルがNULL", nullptr);
    const int32_t depth = inverse->Count;
    std::string text = "[";
    for (int32_t k = depth; k >= 1; --k) {
        if (k != depth)
            text += ", ";
        text += std::to_string(depth + 1 - Hopt_VectorAt(inverse, k));
    }
    return text + "]";
}

namespace {

/* The name of a loop's control variable as the user wrote it, or empty for
 * a compiler temporary. */
std::string control_name(const Loop* loop)
{
    const Object* o = loop ? Hopt_GetLoopControlVar(loop) : nullptr;
    const DictSymbol* s = o ? o->Symbol : nullptr;
    if (!s || Sym_Is(s, TI_IS_COMPILER_GENERATED) || !s->Ident || s->Ident->length <= 0)
        return {};
    return std::string(s->Ident->text, (size_t)s->Ident->length);
}

/* Cut a name to a byte count without splitting a character. */
std::string cut_name(const std::string& name, size_t limit)
{
    if (name.size() <= limit)
        return name;
    size_t n = limit;
    while (n > 0 && ((unsigned char)name[n] & 0xC0) == 0x80)
        --n;
    return name.substr(0, n);
}

} // namespace

std::string Hopt_InterchangeHistoryText(const Loop* nest, const IntVector* inverse)
{
    if (!inverse)
        LogicalError("hopt/permutation", __LINE__, 1, "ベクトルがNULL", nullptr);
    const int32_t depth = inverse->Count;
    const int32_t keep = 128 / depth - 1;
    std::vector<std::string> names;
    bool named = true;
    for (int32_t level = 1; level <= depth; ++level) {
        std::string name = control_name(Hopt_GetNestLoopAtLevel(nest, level));
        named = named && !name.empty();
        names.push_back(cut_name(name, keep > 0 ? (size_t)keep : 0));
    }
    auto list = [&](bool after) {
        std::string text = "(";
        for (int32_t level = 1; level <= depth; ++level) {
            if (level > 1)
                text += ",";
            const int32_t old = after ? Hopt_VectorAt(inverse, level) : level;
            text += named ? names[(size_t)old - 1] : std::to_string(old);
        }
        return text + ")";
    };
    return list(false) + "->" + list(true);
}

bool Hopt_ParseInterchangePattern(const char* pattern, int32_t n, IntVector* levels)
{
    if (!pattern || n < 1 || !levels || levels->Count < n)
        return false;
    std::vector<bool> seen((size_t)n + 1, false);
    const char* s = pattern;
    for (int32_t k = 1; k <= n; ++k) {
        int64_t v = 0;
        int32_t digits = 0;
        for (; *s >= '0' && *s <= '9'; ++s, ++digits)
            v = std::min<int64_t>(v * 10 + (*s - '0'), (int64_t)n + 1);
        if (!digits)
            return false;
        /* text after the last number is not read */
        if (k < n) {
            if (*s != ':')
                return false;
            ++s;
        }
        if (v < 1 || v > n || seen[(size_t)v])
            return false;
        seen[(size_t)v] = true;
        Hopt_VectorAt(levels, n - (int32_t)v + 1) = n - k + 1;
    }
    return true;
}

bool Hopt_DistributeInterchangeDirective(Loop* directive)
{
    LoopOptimizeOptions* o = directive ? directive->LoopOptimizeOptions_ : nullptr;
    if (!o)
        return false;
    if (!directive->FirstChildLoop) {
        Hopt_ClearNestInterchangeDirective(directive);
        return false;
    }
    if (o->interchange_nest_level != 0)
        return true;
    /* directives below the directive loop: only a chain of NO-INTERCHANGE
     * ones stands */
    bool below = false;
    for (Loop* c = directive->FirstChildLoop; c && !below; c = c->NextLoop)
        below = Hopt_FindInterchangeDirectiveLoop(c) != nullptr;
    if (below) {
        bool all_no = o->interchange.given && o->interchange.value == 0;
        for (Loop* x = directive; all_no && x->FirstChildLoop;) {
            Loop* y = Hopt_FindInterchangeDirectiveLoop(x->FirstChildLoop);
            if (!y)
                break;
            all_no = y->LoopOptimizeOptions_->interchange.value == 0;
            x = y;
        }
        if (!all_no) {
            Hopt_ClearNestInterchangeDirective(directive);
            return false;
        }
    }
    const int32_t n = Hopt_GetNestDepth(directive);
    IntVector* levels = Hopt_NewVector(n);
    const char* pattern = o->interchange_pattern;
    if (!pattern || std::strcmp(pattern, "NULL") == 0) {
        for (int32_t k = 1; k <= n; ++k)
            Hopt_VectorAt(levels, k) = 9999;
        if (n == 2 && o->interchange.given && o->interchange.value == 0) {
            Hopt_VectorAt(levels, 1) = 2;
            Hopt_VectorAt(levels, 2) = 1;
        }
    } else if (!Hopt_ParseInterchangePattern(pattern, n, levels)) {
        Hopt_ClearNestInterchangeDirective(directive);
        return false;
    }
    Hopt_SetNestInterchangeDirective(directive, o->interchange.given ? o->interchange.value : 0, levels);
    return true;
}

int32_t Hopt_WantedInterchangeOrder(Loop* top, Loop* directive, IntVector** out)
{
    *out = nullptr;
    if (!directive)
        LogicalError("hopt/permutation", __LINE__, 1, "ディレクティブがみつからない", nullptr);
    std::vector<int32_t> levels;
    for (const Loop* l = directive; l; l = l->FirstChildLoop) {
        const LoopOptimizeOptions* o = l->LoopOptimizeOptions_;
        const int32_t level = o ? o->interchange_nest_level : 0;
        if (level == 0)
            LogicalError("hopt/permutation", __LINE__, 1, "交換ディレクティブがおかしい", nullptr);
        levels.push_back(level);
    }
    const int32_t dd = (int32_t)levels.size();
    const int32_t lo = *std::min_element(levels.begin(), levels.end());
    const int32_t hi = *std::max_element(levels.begin(), levels.end());
    if (lo == 9999)
        return HOPT_WANTED_NONE;
    if (lo >= hi || lo < 1 || hi - lo + 1 != dd || dd != Hopt_GetNestDepth(directive))
        return HOPT_WANTED_REJECTED;
    if (hi > dd) {
        /* the positions continue those of the enclosing loops */
        const Loop* x = directive->ParentLoop;
        for (int32_t level = lo - 1; level >= 1; --level, x = x->ParentLoop) {
            const LoopOptimizeOptions* o = x && !CflowIsDummyLoop(x) ? x->LoopOptimizeOptions_ : nullptr;
            if (!o || !o->interchange.given || o->interchange.value != 1 || o->interchange_nest_level != level)
                return HOPT_WANTED_REJECTED;
        }
    }
    const int32_t n = Hopt_GetNestDepth(top);
    if (dd > n || Hopt_GetNestLoopAtLevel(top, n - dd + 1) != directive)
        return HOPT_WANTED_REJECTED;
    IntVector* order = Hopt_NewVector(n);
    std::vector<bool> seen((size_t)n + 1, false);
    for (int32_t k = 1; k <= n; ++k)
        Hopt_VectorAt(order, k) = k;
    for (int32_t k = 1; k <= dd; ++k) {
        const int32_t v = (levels[(size_t)k - 1] - lo) + (n - dd) + 1;
        if (v < n - dd + 1 || v > n || seen[(size_t)v])
            return HOPT_WANTED_REJECTED;
        seen[(size_t)v] = true;
        Hopt_VectorAt(order, n - dd + k) = v;
    }
    *out = order;
    return HOPT_WANTED_ORDER;
}

bool Hopt_RanksBefore(const HoptPermCandidate& a, const HoptPermCandidate& b, bool by_dependence)
{
    const bool cheaper = a.cost && b.cost && Hopt_IsCheaper(a.cost, b.cost);
    if (!by_dependence)
        return cheaper;
    if (a.valid && b.valid) {
        if (std::fabs(total_of(a) - total_of(b)) <= opt_hopt_max_access_cost_difference && a.key != b.key)
            return a.key > b.key;
        return cheaper;
    }
    return a.valid && !b.valid;
}

int32_t Hopt_OrderDependenceKey(const DEP_Vector_Set* set, const IntVector* order)
{
    const int32_t d = order->Count;
    if (d < 2 || !set)
        return 0;
    const IntVector* inverse = Hopt_InverseOrder(order);
    for (int32_t k = 1; k < d; ++k)
        if (carries_nothing(set, Hopt_VectorAt(inverse, k)))
            return d - k + 1;
    return 0;
}

bool Hopt_OutermostLengthPasses(int64_t now, int64_t moved, bool same, bool free)
{
    if (opt_hopt_permutation_ignore_outermost_loop_length)
        return true;
    const int64_t least = opt_hopt_min_loop_length_after_permutation;
    if (same)
        return now >= least;
    if (now < 0 || moved < 0 || moved < least)
        return false;
    return !(free && (double)moved * opt_hopt_permutation_factor_for_outermost_loop < (double)now);
}

std::vector<IntVector*> Hopt_EnumerateLoopOrders(int32_t n)
{
    std::vector<IntVector*> orders;
    IntVector* identity = Hopt_NewVector(n);
    for (int32_t k = 1; k <= n; ++k)
        Hopt_VectorAt(identity, k) = k;
    enumerate(identity, 1, n, &orders);
    return orders;
}

bool Hopt_OrderKeepsDependences(const DEP_Vector_Set* set, const IntVector* order)
{
    if (!set)
        return false;
    const IntVector* inverse = Hopt_InverseOrder(order);
    const int32_t d = order->Count;
    for (const DEP_Vector* v = set->First; v; v = v->Next) {
        for (int32_t k = 1; k <= d; ++k) {
            const int32_t level = Hopt_VectorAt(inverse, k);
            if (level > v->Dimension)
                break;
            int32_t lo = 0, hi = 0;
            Get_DEP_Vector_Element(v, level, &lo, &hi);
            if (lo > 0)
                break;
            if (lo < 0)
                return false;
        }
    }
    return true;
}

bool Hopt_IsPermutationLegal(Loop* nest, const IntVector* order)
{
    if (Hopt_GetDepVectorPrecision(nest) == DEP_PRECISION_APPROXIMATE && vectors_allow(nest, order))
        return true;
    Hopt_FreeNestDepVectorSets(nest);
    if (vectors_allow(nest, order))
        return true;
    Hopt_CollectReductionObjects(nest);
    Hopt_FreeNestDepVectorSets(nest);
    const bool legal = vectors_allow(nest, order);
    Hopt_DestroyReductionObjectSet();
    Hopt_FreeNestDepVectorSets(nest);
    return legal;
}

int Loop_Permutation(Loop* nest, Loop** result)
{
    if (result)
        *result = nest;
    if (!nest || Hopt_GetNestDepth(nest) < 2)
        return 0;
    /* an interchange directive decides before the option */
    Loop* directive = Hopt_FindInterchangeDirectiveLoop(nest);
    bool wants = false;
    if (directive) {
        wants = Hopt_DistributeInterchangeDirective(directive);
        const LoopOptimizeOptions* o = directive->LoopOptimizeOptions_;
        if (o->interchange.given && o->interchange.value == 0) {
            write_message_37(directive);
            Hopt_DistributeForPerfectNest(nest);
            return 0;
        }
        if (!o->interchange.given)
            directive = nullptr; /* cleared: the option alone decides */
    }
    if (!directive && !opt_hopt_permutation) {
        Hopt_DistributeForPerfectNest(nest);
        return 0;
    }
    /* an exchanged nest runs its iterations in another order */
    if (Hopt_LoopHasFixedAccess(nest))
        return 0;
    Hopt_Timer_Start(kTimer);
    const Loop* deepest = Hopt_GetDeepestInnerLoop(nest);
    Loop* top = nullptr;
    if (deepest->BBlockList && !deepest->BBlockList->next && deepest->NumOfBackEdge == 1)
        top = permutable_top(nest);
    const int32_t n = top ? Hopt_GetNestDepth(top) : 0;
    /* the subscript forms and the legality read the data-flow chains,
     * which the conversions before may have left to be analysed again */
    if (n >= 2)
        Reanalyze_Registered_Objects();
    if (n < 2 || !Hopt_HasNestFullSubscripts(top)) {
        Hopt_DistributeForPerfectNest(nest);
        Hopt_Timer_Stop(kTimer);
        return 0;
    }

    std::vector<Candidate> list;
    const UniformSet* sets = Hopt_GetUniformSets(top);
    for (IntVector* order : Hopt_EnumerateLoopOrders(n))
        list.push_back({order, Hopt_GetAccessCost(sets, order, nullptr), 0, 1});
    const bool by_dependence = opt_hopt_loop_carried_dependence_permutation != 0;
    std::vector<int32_t> perfectible((size_t)n + 1, PERFECTION_UNKNOWN);
    if (by_dependence)
        precheck(top, &list, &perfectible);
    std::stable_sort(list.begin(), list.end(), [by_dependence](const Candidate& a, const Candidate& b) {
        return Hopt_RanksBefore(a, b, by_dependence);
    });
    if (opt_hopt_dump_perm_cost_array)
        dump_candidates(list, n, by_dependence ? "運搬依存解消順" : "アクセスコスト順");

    /* the directive's order, when it is one of the nest's, is the only
     * candidate */
    bool reduced = false;
    if (directive && wants) {
        IntVector* wanted = nullptr;
        const int32_t status = Hopt_WantedInterchangeOrder(top, directive, &wanted);
        bool matched = false;
        if (status == HOPT_WANTED_ORDER)
            for (const Candidate& c : list)
                if (same_order(c.order, wanted)) {
                    matched = true;
                    break;
                }
        if (status == HOPT_WANTED_REJECTED || (status == HOPT_WANTED_ORDER && !matched && !opt_hopt_permutation)) {
            release(&list);
            Hopt_DistributeForPerfectNest(top);
            Hopt_Timer_Stop(kTimer);
            return 0;
        }
        if (matched) {
            release(&list);
            list.push_back({wanted, nullptr, 0, 1});
            reduced = true;
        }
    }

    Loop* chosen = nullptr;
    IntVector* chosen_order = nullptr;
    Loop* unimodular = nullptr;
    int32_t mode = HOPT_PERFECT_NOTHING;
    int32_t identity_key = 0;
    for (const Candidate& c : list) {
        if (!c.valid)
            break;
        const int32_t p = first_moved(c.order);
        if (p == n) {
            identity_key = c.key; /* the cheapest order left is the identity */
            break;
        }
        Loop* sub = Hopt_GetNestLoopAtLevel(top, p);
        /* below a directive whose positions are all free, the directive
         * loop's nest is the most that moves */
        if (directive && !reduced && n - p + 1 > Hopt_GetNestDepth(directive))
            continue;
        /* a nest that has first to be made perfect is judged as it will
         * be: without what distribution moves out of it */
        const int32_t sub_mode = perfection(sub, p, &perfectible);
        if (!sub_mode)
            continue;
        IntVector* order = sub_order(c.order, p);
        if (!reduced && !lengths_allow(sub, order))
            continue;
        if (!legal_once_perfect(sub, order, sub_mode))
            continue;
        if (Hopt_AreExchangedBoundsIndependent(sub, order)) {
            chosen = sub;
            chosen_order = order;
            mode = sub_mode;
            break;
        }
        /* bounds that follow another loop's control: the order needs the
         * unimodular transformation, which ends the search */
        if (Hopt_ComputeUnimodularApplicable(sub)) {
            unimodular = sub;
            chosen_order = order;
            mode = sub_mode;
            break;
        }
    }
    release(&list);
    if (!chosen && !unimodular) {
        Hopt_Timer_Stop(kTimer);
        /* the order stays, but a nest made perfect may free its outer loop
         * of the dependences the statements around the inner loop carry */
        if (identity_key != 0 && perfection(top, 1, &perfectible) == HOPT_PERFECT_BY_DISTRIBUTION) {
            Loop* perfect = Hopt_MakePerfectNest(top, HOPT_PERFECT_BY_DISTRIBUTION, nullptr, nullptr);
            Loop* unused = nullptr;
            Loop_Permutation(perfect, &unused);
            end_nest(result);
            return 1;
        }
        Hopt_DistributeForPerfectNest(nest);
        return 0;
    }
    /* The loops that distribution splits off hold only the statements in
     * front of or behind the inner loop; once the nest is transformed they
     * are permuted and fused again where they may be, and the nest ends for
     * the driver. */
    SplitOff split_off;
    if (mode == HOPT_PERFECT_BY_DISTRIBUTION) {
        Loop* sub = chosen ? chosen : unimodular;
        Loop* before = nullptr;
        Loop* after = nullptr;
        Loop* perfect = Hopt_MakePerfectNest(sub, mode, &before, &after);
        (chosen ? chosen : unimodular) = perfect;
        split_off = {before ? before->LoopHeader : nullptr, perfect->LoopHeader, after ? after->LoopHeader : nullptr};
        end_nest(result);
    }
    if (unimodular) {
        const bool ended = mode == HOPT_PERFECT_BY_DISTRIBUTION;
        /* the order's permutation matrix; its inverse is its transpose */
        IntMatrix* u = Hopt_MakePermutationMatrix(chosen_order);
        IntMatrix* inverse = Hopt_TransposeMatrix(u);
        Loop* out = unimodular;
        const int done = Unimodular_Transformation(unimodular, &out, u, inverse);
        Hopt_FreeMatrix(u);
        Hopt_FreeMatrix(inverse);
        if (done)
            Hopt_ResetAllLoopNestInfo(top);
        Hopt_Timer_Stop(kTimer);
        permute_and_fuse_split_off(split_off);
        return done || ended;
    }
    /* the nest's line as written: the exchange moves the lines with the
     * controls */
    const int32_t line = Hopt_LoopSourceLine(chosen);
    const IntVector* inverse = Hopt_InverseOrder(chosen_order);
    /* the names before the exchange, told only once it is done */
    const std::string history = Hopt_InterchangeHistoryText(chosen, inverse);
    if (!Hopt_ExchangeLoops(chosen, chosen_order)) {
        Hopt_Timer_Stop(kTimer);
        permute_and_fuse_split_off(split_off);
        return mode == HOPT_PERFECT_BY_DISTRIBUTION ? 1 : 0;
    }
    if (opt_hopt_diag) {
        std::printf("loop is interchanged with ");
        Hopt_PrintVector(stdout, inverse);
        std::printf(", line = %d.\n", (int)line);
    }
    if (opt_hopt_loop_diag) {
        const std::string order_text = Hopt_InterchangeMessageText(inverse);
        if (inverse->Count < 3)
            LogicalMsg_WriteLow(26, line, nullptr, nullptr);
        else
            LogicalMsg_WriteLow(27, line, nullptr, order_text.c_str());
    }
    if (LowLevelLoopInfo* info = chosen->LowLevelLoopInfo_; info && info->Transform) {
        char* copy = static_cast<char*>(DiagStrDup((int32_t)history.size() + 1));
        std::memcpy(copy, history.c_str(), history.size() + 1);
        info->Transform->InterchangeDone |= 1;
        info->Transform->InterchangeText = copy;
    }
    report_interchange(chosen, inverse);
    Hopt_FreeNestDepVectorSets(chosen);
    Hopt_FreeUniformSets(chosen);
    Hopt_ResetAllLoopNestInfo(top);
    Hopt_Timer_Stop(kTimer);
    permute_and_fuse_split_off(split_off);
    return 1;
}
