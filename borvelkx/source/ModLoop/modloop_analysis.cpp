/*
 * The modulo analysis of loops and array references.
 */
#include "ModLoop/modloop_analysis.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_modulo_hooks.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/node_mgr.h"
#include "BackMain/hash_mgr.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/par_const.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "hopt/hopt_simplify.h"
#include "hopt/cache_conflict.h"
#include "Dict/dict_mgr.h"
#include "ANALYZE/LOOP/loop_refs.h"
#include "IL_Tree/il_kinds.h"

namespace {

/* The remainder with the sign of the dividend, as a signed byte. */
int8_t remainder_of_8(int64_t v) { return (int8_t)(v % 8); }

/* The byte offset of a constant subscript of dimension d (0-based). */
int64_t dimension_offset(const ArrayDimension& d, int64_t subscript)
{
    return (subscript - (int64_t)d.LowerBound) * (int64_t)d.Multiplier;
}

/* The leading dimensions' part: none for one dimension or a last entry
 * whose multiplier is fixed; else the sum over them, all constant. */
bool leading_part(const ArrayDict* a, const SNF_Vector* v, int64_t* sum)
{
    *sum = 0;
    const int32_t n = a->NumOfDims;
    if (n == 1 || !(a->Dims[n - 1].Flags & 1))
        return true;
    for (int32_t d = 1; d < n; ++d) {
        const ENF* e = SNF_Vector_Element(v, d);
        if (!e || e == ENF_Unknown || !ENF_Is_Constant(e))
            return false;
        *sum += dimension_offset(a->Dims[d - 1], ENF_Constant_Part(e));
    }
    return true;
}

/* The form reads the loop's control variable with coefficient 1 and
 * nothing else but a constant. */
bool index_plus_constant(const ENF* e, const Loop* loop)
{
    if (!e || e == ENF_Unknown || e->Nonlinear_Part || !e->Linear_Part)
        return false;
    const int32_t level = CflowNestLevelInScope(loop);
    const ENF_Linear_Part* p = e->Linear_Part;
    for (int32_t l = p->Low_Level; l <= p->High_Level; ++l)
        if (p->Entry[l - p->Low_Level].Coefficient != (l == level ? 1 : 0))
            return false;
    return level >= p->Low_Level && level <= p->High_Level;
}

} // namespace

bool Hopt_ComputeBoundaryInfo(const ILNode* reference, int8_t* unit, int8_t* offset)
{
    *unit = 0;
    *offset = 0;
    const RefPoint* point = reference ? RP(reference) : nullptr;
    if (!point || RP_Type(point) == ALIAS_REF || RP_Type(point) == DUMMY_REF)
        return false;
    const ILNode* element = IL_ParentThroughLinks(reference);
    const Object* array = point->Object;
    if (!element || IL_Kind(element) != IL_SUBSCRIPT_INDEX || !array || array->Kind != OBJ_ARRAY)
        return false;
    const DictSymbol* symbol = array->Symbol;
    if (symbol && Sym_Kind(symbol) == 3)
        return false;
    /* known from here: at least four-byte alignment */
    *unit = 4;
    *offset = 0;
    const SNF_Vector* v = SNF_Vector_Of_RefPoint(reference);
    const ArrayDict* a = symbol ? symbol->Array : nullptr;
    if (!v || v == SNF_Vector_Unknown || !a || a->NumOfDims < 1 || SNF_Vector_Dimension(v) != a->NumOfDims)
        return true;
    const ILNode* base = IL_Op(element, 1);
    int32_t boundary = 0, base_offset = 0;
    if (!base || IL_Kind(base) != IL_ARRAY_BASE || !Hopt_SymbolBoundary(symbol, &boundary, &base_offset) ||
        boundary != 8)
        return true;
    if (a->Flags & 2)
        return true;
    for (int32_t d = 0; d < a->NumOfDims; ++d)
        if (a->Dims[d].Flags & 7)
            return true;
    const int32_t n = a->NumOfDims;
    const int64_t b = (int8_t)base_offset;
    bool all_constant = true;
    int64_t sum = 0;
    for (int32_t d = 1; d <= n && all_constant; ++d) {
        const ENF* e = SNF_Vector_Element(v, d);
        all_constant = e && e != ENF_Unknown && ENF_Is_Constant(e);
        if (all_constant)
            sum += dimension_offset(a->Dims[d - 1], ENF_Constant_Part(e));
    }
    if (all_constant) {
        *unit = 8;
        *offset = remainder_of_8(b + sum);
        return true;
    }
    int64_t leading = 0;
    if (!leading_part(a, v, &leading))
        return true;
    const ENF* last = SNF_Vector_Element(v, n);
    if (last && last != ENF_Unknown && ENF_Is_Constant(last)) {
        *unit = 8;
        *offset = remainder_of_8(b + leading + dimension_offset(a->Dims[n - 1], ENF_Constant_Part(last)));
        return true;
    }
    /* the element steps through the array with the loop: an even step from
     * a constant start keeps it on the start's eight-byte position */
    const ILNode* s = Hopt_GetStmtOfRef(reference);
    const BBlock* block = s ? IL_GetBBlockOfNode(s) : nullptr;
    Loop* loop = block && block->Ext ? block->Ext->BelongingLoop : nullptr;
    int64_t step = 0, start = 0;
    if (!loop || !Hopt_IsDoFormLoop(loop) || !index_plus_constant(last, loop) || !Hopt_GetLoopConstStep(loop, &step) ||
        step % 2 != 0 || !Hopt_IsSimpleInductionLoop(loop) || !Hopt_GetIntConstValue(Hopt_GetLoopInitialValue(loop), &start))
        return true;
    *unit = 8;
    *offset = remainder_of_8(b + leading + (ENF_Constant_Part(last) - (int64_t)a->Dims[n - 1].LowerBound + start) * 4);
    return true;
}

namespace {
/* The next factor of s (s > 1): 2, then the odd numbers from 3. */
int32_t next_factor(int32_t s)
{
    if (s % 2 == 0)
        return 2;
    for (int32_t p = 3; p <= s / p; p += 2)
        if (s % p == 0)
            return p;
    return s;
}
} // namespace

int32_t Hopt_Gcd(int32_t a, int32_t b)
{
    int32_t s = std::min(a, b), g = std::max(a, b);
    int32_t result = 1;
    if (s < 2)
        return 1;
    while (s > 1) {
        const int32_t p = next_factor(s);
        s /= p;
        if (g % p == 0) {
            g /= p;
            result *= p;
        }
    }
    return result;
}

int32_t Hopt_Lcm(int32_t a, int32_t b)
{
    int32_t s = std::min(a, b), g = std::max(a, b);
    if (s < 2)
        return g;
    int64_t result = 1;
    while (s > 1) {
        const int32_t p = next_factor(s);
        s /= p;
        result *= p;
        if (g % p == 0)
            g /= p;
    }
    return (int32_t)(result * g);
}

namespace {
bool const_int(const ILNode* n, int64_t* v) { return n && IL_Kind(n) == IL_CONST && Hopt_GetIntConstValue(n, v); }

bool is_reference_to(const ILNode* n, const Object* o)
{
    return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP) && RP(n) && RP(n)->Object == o;
}

/* The blocks of the loop and of the loops inside it. */
void blocks_of(const Loop* loop, std::vector<BBlock*>* out)
{
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
        if (b->block)
            out->push_back(b->block);
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        blocks_of(c, out);
}

/* The copy of the statement with each reference of the index inside the
 * dividend of a remainder replaced by the start value, simplified, holds
 * no remainder any more. */
bool folds_at_start(const ILNode* statement, const Object* index, int32_t initial)
{
    ILNode* copy = IL_CopyTree(statement);
    bool shaped = true;
    /* original and copy have one shape: walk them side by side */
    auto walk = [&](auto&& self, const ILNode* o, ILNode* c, bool in_dividend) -> void {
        if (!shaped || !o || !c)
            return;
        if (IL_IsList(o)) {
            if (in_dividend)
                shaped = false; /* not taken apart: the remainder stays */
            return;
        }
        const int32_t n = IL_OperandCount(o);
        for (int32_t k = 1; k <= n; ++k) {
            const ILNode* oc = IL_Op(o, k);
            ILNode* cc = IL_Op(c, k);
            const bool inside = in_dividend || (IL_Kind(o) == IL_MOD && k == 1);
            if (inside && is_reference_to(oc, index)) {
                IL_SetOp(c, k, Par_MakeIntConstNode(initial, Hopt_NodeAttrCode(oc)));
                IL_FreeTree(cc);
            } else
                self(self, oc, cc, inside);
        }
    };
    walk(walk, statement, copy, false);
    bool folded = shaped;
    if (folded) {
        for (int32_t k = 1; k <= IL_OperandCount(copy); ++k)
            if (ILNode* e = IL_Op(copy, k); e && IL_Shape(e) != IL_SHAPE_LIST)
                IL_SetOp(copy, k, Hopt_SimplifyExp(e));
        folded = !IL_AnyNode(copy, [](const ILNode* n) { return IL_Kind(n) == IL_MOD; });
    }
    IL_FreeTree(copy);
    return folded;
}
} // namespace

bool ModLoop_CheckLoop(Loop* loop, ModLoop_Candidate* candidate)
{
    candidate->Statements.clear();
    candidate->Period = 0;
    if (!loop || (loop->LoopFlags & LOOP_IS_DUMMY_LOOP) || CflowIsInnerMostLoop(loop) || !Hopt_IsDoFormLoop(loop) ||
        !Hopt_IsSimpleInductionLoop(loop))
        return false;
    int64_t i0 = 0, s = 0;
    if (!const_int(Hopt_GetLoopInitialValue(loop), &i0) || !Hopt_GetLoopConstStep(loop, &s) || s == 0 ||
        i0 < INT32_MIN / 2 || i0 > INT32_MAX / 2 || s < INT32_MIN / 2 || s > INT32_MAX / 2)
        return false;
    const bool length_const = Hopt_IsLoopLengthConst(loop);
    const int64_t length = length_const ? Hopt_GetConstLoopLength(loop) : 0;
    /* the index never changes its sign */
    if (!((s > 0 && i0 >= 0) || (s < 0 && i0 <= 0))) {
        int64_t e = 0;
        if (!length_const || length <= 0 || !const_int(Hopt_GetLoopTerminationTest(loop), &e) ||
            !((i0 >= 0 && e >= 0) || (i0 <= 0 && e <= 0)))
            return false;
    }
    const Object* index = Hopt_GetLoopControlVar(loop);
    if (!index)
        return false;
    std::vector<BBlock*> blocks;
    blocks_of(loop, &blocks);
    int64_t m = 1;
    for (const RefBlock* rb = index->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (std::find(blocks.begin(), blocks.end(), rb->BBlock) == blocks.end())
            continue;
        if (RB_Is(rb, RBF_RefPointIsOmitted))
            return false;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            if (RP_Type(RP(r)) == DUMMY_REF)
                continue;
            ILNode* head = IL_GetStmtHead(r);
            const ILNode* root = head ? IL_Op(head, 1) : nullptr;
            bool taken = false;
            for (const ILNode* n = r; n && n != root; n = IL_ParentThroughLinks(n)) {
                const ILNode* p = IL_ParentThroughLinks(n);
                if (!p || IL_Kind(p) != IL_MOD)
                    continue;
                int64_t c = 0;
                if (!const_int(IL_Op(p, 2), &c) || c == 0 || c < -65536 || c > 65536)
                    return false;
                m = Hopt_Lcm((int32_t)m, (int32_t)std::llabs(c));
                if (m <= 0 || m > 65536)
                    return false;
                taken = true;
            }
            if (taken && root &&
                std::find(candidate->Statements.begin(), candidate->Statements.end(), root) ==
                    candidate->Statements.end())
                candidate->Statements.insert(candidate->Statements.begin(), const_cast<ILNode*>(root));
        }
    }
    if (candidate->Statements.empty())
        return false;
    bool starts_inner = false;
    for (const Loop* c = loop->FirstChildLoop; c && !starts_inner; c = c->NextLoop) {
        if (!Hopt_IsDoFormLoop(c) || !Hopt_IsControlVarInduction(c))
            continue;
        ILNode* init = Hopt_GetLoopInitStmt(c);
        starts_inner = std::find(candidate->Statements.begin(), candidate->Statements.end(), init) !=
                       candidate->Statements.end();
    }
    if (!starts_inner)
        return false;
    for (const ILNode* st : candidate->Statements)
        if (!folds_at_start(st, index, (int32_t)i0))
            return false;
    int64_t period = m / Hopt_Gcd((int32_t)std::llabs(s), (int32_t)m);
    if (length_const && length > 0 && period > length)
        period = length;
    candidate->Initial = (int32_t)i0;
    candidate->Step = (int32_t)s;
    candidate->Period = (int32_t)period;
    return true;
}

/* --- the periodic model ---------------------------------------------------------------------- */
namespace {
/* What the removal of a model needs: the loop it models, the block the
 * loop's header left to, the block that starts the model and the outer loop
 * whose tree was recomputed. */
struct Model_Record {
    Loop* Original;
    BBlock* Header;
    BBlock* Exit;
    BBlock* Start;
    Loop* Outer;
    std::vector<BBlock*> Copies;
    std::map<const BBlock*, int32_t> Copy_Number; /* of each copied block */
};
std::map<const Loop*, Model_Record>& models()
{
    static std::map<const Loop*, Model_Record> m;
    return m;
}

BBlock* copy_in(HashTable* table, const BBlock* b)
{
    return reinterpret_cast<BBlock*>(HashLookup(table, reinterpret_cast<HashWord>(b)));
}

/* The index's variable leaves of the tree that are read (an assignment's
 * target is not). */
std::vector<ILNode*> index_uses(ILNode* statement, const Object* index)
{
    std::vector<ILNode*> uses;
    ILNode* left = nullptr;
    ILNode* right = nullptr;
    const bool assign = Hopt_GetAssignOperands(statement, &left, &right);
    IL_VisitPreOrder(statement, [&](ILNode* n) {
        if (Hopt_IsRefOfObject(n, index) && !(assign && n == left))
            uses.push_back(n);
    });
    return uses;
}

/* Each read of the index becomes index + delta. */
void shift_index(ILNode* statement, const Object* index, int64_t delta)
{
    for (ILNode* n : index_uses(statement, index)) {
        ILNode* sum = Hopt_MakeBinaryNode(IL_ADD, IL_CopyTree(n), Par_MakeIntConstNode(delta, Hopt_NodeAttrCode(n)));
        IL_ReplaceNode(n, Hopt_SimplifyExp(sum));
    }
}

/* The index inside the dividend of every remainder becomes the start value
 * and the statement's operands are simplified. */
void fold_remainders(ILNode* statement, const Object* index, int32_t initial)
{
    std::vector<ILNode*> dividends;
    IL_VisitPreOrder(statement, [&](ILNode* n) {
        if (IL_Kind(n) == IL_MOD && IL_Op(n, 1))
            dividends.push_back(IL_Op(n, 1));
    });
    std::vector<ILNode*> leaves;
    for (ILNode* d : dividends)
        IL_VisitPreOrder(d, [&](ILNode* n) {
            if (Hopt_IsRefOfObject(n, index) && std::find(leaves.begin(), leaves.end(), n) == leaves.end())
                leaves.push_back(n);
        });
    for (ILNode* n : leaves)
        IL_ReplaceNode(n, Par_MakeIntConstNode(initial, Hopt_NodeAttrCode(n)));
    for (int32_t k = 1; k <= IL_OperandCount(statement); ++k)
        if (ILNode* e = IL_Op(statement, k); e && IL_Shape(e) != IL_SHAPE_LIST)
            IL_SetOp(statement, k, Hopt_SimplifyExp(e));
}

/* The update's constant step times n. */
bool scale_step(ILNode* update, int32_t n)
{
    ILNode* left = nullptr;
    ILNode* right = nullptr;
    if (!Hopt_GetAssignOperands(update, &left, &right) || !right ||
        (IL_Kind(right) != IL_ADD && IL_Kind(right) != IL_SUB))
        return false;
    for (int32_t k = 1; k <= 2; ++k) {
        ILNode* c = IL_Op(right, k);
        int64_t v = 0;
        if (const_int(c, &v)) {
            IL_ReplaceNode(c, Par_MakeIntConstNode(v * n, Hopt_NodeAttrCode(c)));
            return true;
        }
    }
    return false;
}

/* The loop's header leaves to its old exit again and every block of the
 * model goes. */
void remove_model(const Model_Record& r)
{
    Hopt_RedirectEdge(r.Header, r.Start, r.Exit);
    BBlock_Delete(r.Start);
    for (BBlock* b : r.Copies)
        BBlock_Delete(b);
    CflowUpdateLoop(r.Outer, 16);
}

void register_all(void)
{
    if (!Dflow_FirstObject())
        return;
    /* the model, and the graph it leaves, are read as any other code: their
     * data flow is made again at once */
    Register_All_Objects_To_Reanalyze();
    Reanalyze_Registered_Objects();
}

/* The edge from one block to another becomes an unconditional one. */
void make_unconditional(BBlock* from, BBlock* to)
{
    for (BBlockEdge* e = from->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ == to)
            e->Kind = EDGE_UNCOND;
    for (BBlockEdge* e = to->HeadPredList; e; e = e->Next)
        if (e->BBlock_ == from)
            e->Kind = EDGE_UNCOND;
}

/* n copies of the loop's blocks, with their copy tables. */
bool copy_blocks(Loop* loop, int32_t n, std::vector<HashTable*>* tables)
{
    for (int32_t k = 0; k < n; ++k) {
        HashTable* t = Hopt_MakeLoopBBlockTable(loop);
        if (!t)
            return false; /* the same blocks every time: only the first can fail */
        tables->push_back(t);
    }
    return true;
}

/* Files the n copies of blocks in record (the block only_last only in the
 * last copy) and frees the copy tables. The model is kept when the copies
 * form a loop of their own starting at head; otherwise they are taken back. */
int32_t keep_model(Model_Record record, const std::vector<HashTable*>& tables, int32_t n,
                   const std::vector<BBlock*>& blocks, const BBlock* only_last, BBlock* head, Loop** model)
{
    for (int32_t k = 0; k < n; ++k) {
        for (BBlock* b : blocks)
            if (k == n - 1 || b != only_last) {
                record.Copies.push_back(copy_in(tables[k], b));
                record.Copy_Number[copy_in(tables[k], b)] = k;
            }
        HashDestroy(tables[k]);
    }
    CflowUpdateLoop(record.Outer, 16);
    Loop* x = head->Ext ? head->Ext->BelongingLoop : nullptr;
    if (!x || x == record.Original || x->LoopHeader != head) {
        /* the copies did not form a loop of their own: nothing is kept */
        remove_model(record);
        return 0;
    }
    register_all();
    models()[x] = std::move(record);
    *model = x;
    return 1;
}

/* The model of a loop that tests at its bottom: its one latch holds the
 * update and then the test, the loop's only way out.  Copies 0 to n - 2
 * lose their update and their test and run on into the next copy's
 * header; copy n - 1 keeps both, its test reading the index after the
 * update as it did, and leads back to copy 0's header. */
int32_t create_bottom_tested_model(Loop* loop, const ModLoop_Candidate& c, Loop** model)
{
    BBlock* h = loop->LoopHeader;
    ILNode* init = Hopt_GetLoopInitStmt(loop);
    ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    Loop* outer = Hopt_GetOuterLoopCoveringBackEdges(loop);
    const Object* index = Hopt_GetLoopControlVar(loop);
    if (!h || !init || !update || !outer || !index)
        return 0;
    std::vector<BBlock*> blocks;
    blocks_of(loop, &blocks);
    auto inside = [&](const BBlock* b) { return std::find(blocks.begin(), blocks.end(), b) != blocks.end(); };
    BBlock* latch = nullptr;
    int32_t latches = 0;
    for (BBlockEdge* e = h->HeadPredList; e; e = e->Next)
        if (inside(e->BBlock_)) {
            latch = e->BBlock_;
            ++latches;
        }
    if (latches != 1 || latch == h || IL_GetBBlockOfNode(update) != latch || BBlock_NumSucc(latch) != 2)
        return 0;
    BBlock* exit = nullptr;
    for (BBlockEdge* e = latch->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ != h)
            exit = e->BBlock_;
    if (!exit || inside(exit))
        return 0;
    for (BBlock* b : blocks)
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (b != latch && !inside(e->BBlock_))
                return 0;
    ILNode* test = Hopt_GetNthStmtFromEnd(latch, 1);
    if (!test || IL_Kind(test) != IL_IF || Hopt_GetNthStmtFromEnd(latch, 2) != update)
        return 0;
    const int32_t n = c.Period;
    std::vector<HashTable*> tables;
    if (!copy_blocks(loop, n, &tables))
        return 0;
    std::vector<std::vector<ILNode*>> listed_copies(n);
    std::vector<ILNode*> update_copies(n), test_copies(n);
    for (int32_t k = 0; k < n; ++k) {
        update_copies[k] = Hopt_MapStmtToCopy(tables[k], update);
        test_copies[k] = Hopt_MapStmtToCopy(tables[k], test);
        for (ILNode* st : c.Statements)
            listed_copies[k].push_back(Hopt_MapStmtToCopy(tables[k], st));
    }
    BBlock* head = copy_in(tables[0], h);
    for (int32_t k = 0; k + 1 < n; ++k) {
        BBlock* tk = copy_in(tables[k], latch);
        BBlock* next = copy_in(tables[k + 1], h);
        Hopt_RedirectEdge(tk, copy_in(tables[k], h), next);
        BBlock_DeleteEdge(tk, exit);
        make_unconditional(tk, next);
    }
    if (n > 1)
        Hopt_RedirectEdge(copy_in(tables[n - 1], latch), copy_in(tables[n - 1], h), head);
    /* the model runs after the loop, from a copy of its initialization */
    BBlock* start = BBlock_New();
    BBlock_Connect(start, head, EDGE_UNCOND);
    Hopt_PrependStmtToBBlock(IL_CopyTree(init), start);
    Hopt_RedirectEdge(latch, exit, start);
    for (int32_t k = 1; k < n; ++k)
        for (BBlock* b : blocks)
            for (ILNode* st_head : IL_Stmts(copy_in(tables[k], b))) {
                ILNode* st = IL_Op(st_head, 1);
                if (st != update_copies[k] && st != test_copies[k])
                    shift_index(st, index, (int64_t)k * c.Step);
            }
    for (int32_t k = 0; k < n; ++k)
        for (ILNode* st : listed_copies[k])
            if (st != update_copies[k] && st != test_copies[k])
                fold_remainders(st, index, c.Initial);
    for (int32_t k = 0; k + 1 < n; ++k) {
        Hopt_RemoveStmt(test_copies[k]);
        Hopt_RemoveStmt(update_copies[k]);
    }
    if (n > 1)
        scale_step(update_copies[n - 1], n);
    return keep_model({loop, latch, exit, start, outer, {}, {}}, tables, n, blocks, nullptr, head, model);
}
} // namespace

int32_t ModLoop_CreateModel(Loop* loop, Loop** model)
{
    if (model)
        *model = nullptr;
    ModLoop_Candidate c;
    if (!loop || !model || !ModLoop_CheckLoop(loop, &c) || c.Period < 1)
        return 0;
    BBlock* h = loop->LoopHeader;
    BBlock* exit = Hopt_GetHeaderExitBBlock(loop);
    if (h && !exit)
        return create_bottom_tested_model(loop, c, model);
    ILNode* init = Hopt_GetLoopInitStmt(loop);
    ILNode* update = Hopt_GetLoopUpdateStmt(loop);
    Loop* outer = Hopt_GetOuterLoopCoveringBackEdges(loop);
    const Object* index = Hopt_GetLoopControlVar(loop);
    if (!h || !exit || !init || !update || !outer || !index || BBlock_NumSucc(h) != 2 ||
        IL_GetBBlockOfNode(update) == h)
        return 0;
    BBlock* body = nullptr;
    for (BBlockEdge* e = h->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ != exit)
            body = e->BBlock_;
    std::vector<BBlock*> blocks;
    blocks_of(loop, &blocks);
    if (!body || body == h || std::find(blocks.begin(), blocks.end(), body) == blocks.end())
        return 0;
    std::vector<BBlock*> latches;
    for (BBlockEdge* e = h->HeadPredList; e; e = e->Next)
        if (std::find(blocks.begin(), blocks.end(), e->BBlock_) != blocks.end())
            latches.push_back(e->BBlock_);
    std::vector<ILNode*> update_stmts, init_stmts, listed;
    const int32_t n = c.Period;
    std::vector<HashTable*> tables;
    if (!copy_blocks(loop, n, &tables))
        return 0;
    /* the statements to change, found before any is changed */
    std::vector<std::vector<ILNode*>> listed_copies(n);
    std::vector<ILNode*> update_copies(n);
    for (int32_t k = 0; k < n; ++k) {
        update_copies[k] = Hopt_MapStmtToCopy(tables[k], update);
        for (ILNode* st : c.Statements)
            listed_copies[k].push_back(Hopt_MapStmtToCopy(tables[k], st));
    }
    /* one model iteration runs the bodies of copies 0 to n - 1 */
    BBlock* head = copy_in(tables[n - 1], h);
    if (n > 1)
        Hopt_RedirectEdge(head, copy_in(tables[n - 1], body), copy_in(tables[0], body));
    for (int32_t k = 0; k + 1 < n; ++k) {
        BBlock* hk = copy_in(tables[k], h);
        for (BBlock* l : latches)
            Hopt_RedirectEdge(copy_in(tables[k], l), hk, copy_in(tables[k + 1], body));
        BBlock_Delete(hk);
    }
    /* the model runs after the loop, from a copy of its initialization */
    BBlock* start = BBlock_New();
    BBlock_Connect(start, head, EDGE_UNCOND);
    Hopt_PrependStmtToBBlock(IL_CopyTree(init), start);
    Hopt_RedirectEdge(h, exit, start);
    /* copy k runs iteration k of the model's one */
    for (int32_t k = 1; k < n; ++k)
        for (BBlock* b : blocks) {
            if (b == h)
                continue;
            for (ILNode* st_head : IL_Stmts(copy_in(tables[k], b))) {
                ILNode* st = IL_Op(st_head, 1);
                if (st != update_copies[k])
                    shift_index(st, index, (int64_t)k * c.Step);
            }
        }
    for (int32_t k = 0; k < n; ++k)
        for (ILNode* st : listed_copies[k])
            if (st != update_copies[k])
                fold_remainders(st, index, c.Initial);
    for (int32_t k = 0; k + 1 < n; ++k)
        Hopt_RemoveStmt(update_copies[k]);
    if (n > 1)
        scale_step(update_copies[n - 1], n);
    return keep_model({loop, h, exit, start, outer, {}, {}}, tables, n, blocks, h, head, model);
}

void ModLoop_DeleteModel(Loop* model)
{
    auto it = models().find(model);
    if (it == models().end())
        return;
    const Model_Record r = std::move(it->second);
    models().erase(it);
    remove_model(r);
    register_all();
}

int32_t ModLoop_Copy_Of_Block(const Loop* model, const BBlock* block)
{
    auto it = models().find(model);
    if (it == models().end())
        return -1;
    auto c = it->second.Copy_Number.find(block);
    return c == it->second.Copy_Number.end() ? -1 : c->second;
}

void ModLoop_InstallHooks(void)
{
    AFlow_InstallModuloHooks({ModLoop_CreateModel, ModLoop_Copy_Of_Block, ModLoop_DeleteModel, Hopt_ComputeBoundaryInfo});
}

namespace {
/* The tests that run the array data flow without the back end's start-up
 * find the hooks installed as well. */
[[maybe_unused]] const bool hooks_installed = (ModLoop_InstallHooks(), true);
} // namespace
