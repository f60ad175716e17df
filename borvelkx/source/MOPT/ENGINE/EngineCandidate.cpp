/*
 * Candidates of a chain: every pair of leaf terms of a sum, product, maximum
 * or minimum chain (and, for a product with at most one divisor, each
 * divisor alone as a reciprocal) is offered as a subexpression, so that
 * a+b+c and b+d+a share a+b.  Candidates are ordered by their leaves (node
 * kind, then the leaf's number), so that equal candidates meet whatever
 * order the source wrote.  The working arrays come from a pool of four.
 *
 * Candidates of one chain that share a leaf cannot both be used: before the
 * solution they are weighed (by their occurrences, or with pre_level 2 by
 * the computations a first solution removes) and, heaviest first, each keeps
 * its leaves; a candidate whose leaf another took leaves the chain and the
 * table.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/ENGINE/engine_ilmanager.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_table.h"
#include "Option/kx_option.h"

namespace {

ArrayManager* pool[4] = { nullptr, nullptr, nullptr, nullptr }; /* 15, 15, 149, 99 */
bool in_use[4] = { false, false, false, false };

// A missing leaf sorts behind a present one, so a reciprocal, which has no second leaf, comes
// after the pairs with the same first leaf.
int32_t candidateVarComp(const ILNode* a, const ILNode* b)
{
    if (!a) return b ? 1 : 0;
    if (!b) return -1;
    return scalarVarComp(a, b);
}

bool candidateVarMatch(const ILNode* a, const ILNode* b)
{
    if (!a && !b) return true;
    if (!a || !b) return false;
    return scalarVarMatch(a, b);
}

/* Writes c at *count unless the array is full; false once 150 are there. */
bool put(ArrayManager** array, int32_t* count, Candidate* c)
{
    // The array is fetched on the first write, so a chain that yields no candidate never occupies
    // the pool slot. Callers must stop at the first false, because the write itself does not test
    // the limit.
    if (!*array) *array = popStaticArray(149);
    writeArray(*array, (*count)++, c);
    return *count < 150;
}

// The inverse flags move together with their leaves. b+a and a+b therefore give the same
// candidate, while in a-b the mark stays with b whichever leaf comes first.
Candidate* ordered(ILNode* p, uint8_t pi, ILNode* q, uint8_t qi)
{
    if (scalarVarComp(p, q) > 0) return newCandidate(q, p, qi, pi);
    return newCandidate(p, q, pi, qi);
}

void sort_unique(ArrayManager* a)
{
    // last is the index of the last element, so a value below 1 means there are not two entries to
    // compare.
    if (!a || a->last < 1) return;
    qsortArray(a, 0, a->last, candidateComp);
    // Dropped duplicates came from newCandidate and are released with the matching
    // MoptEngine::free. In a+b+a the pair of a and b arises twice, and one copy goes.
    uniqContentArray(a, candidateMatch, MoptEngine::free);
}

/* Two constants fold: a temporary would only hide the constant from the
 * folding and from the address it may be part of. */
bool both_constant(const ILNode* p, const ILNode* q) { return IL_Kind(p) == IL_CONST && IL_Kind(q) == IL_CONST; }

ILNode* leaf_node(ArrayManager* leaves, int32_t i)
{
    auto* m = (ILmanager*)retrieveArray(leaves, i);
    return m ? getOpNode(m) : nullptr;
}

} // namespace

Candidate* newCandidate(ILNode* first, ILNode* second, uint8_t first_inverse, uint8_t second_inverse)
{
    auto* c = (Candidate*)MoptEngine::malloc(sizeof(Candidate));
    c->first = first;
    c->second = second;
    c->firstInverse = first_inverse;
    c->secondInverse = second_inverse;
    // -1 means not entered in the subexpression table yet. deleteCandidateFromTable and
    // getCandidateWeight raise an error if they meet it.
    c->num = -1;
    return c;
}

int32_t scalarVarComp(const ILNode* a, const ILNode* b)
{
    if (!a) ENGINE_ERROR("mopt scalarVarComp : point1 is empty.");
    if (!b) ENGINE_ERROR("mopt scalarVarComp : point2 is empty.");
    // Equal leaves are settled first, so the steps below merely have to order leaves that are
    // known to differ.
    if (scalarVarMatch(a, b)) return 0;
    if (IL_Kind(a) != IL_Kind(b)) return IL_Kind(a) < IL_Kind(b) ? -1 : 1;
    const uint32_t ia = (uint32_t)getScalarVarID(a);
    const uint32_t ib = (uint32_t)getScalarVarID(b);
    if (ia != ib) return ia < ib ? -1 : 1;
    if (IL_Kind(a) == IL_CONST) return engineTypeCode(a) >= engineTypeCode(b) ? 1 : -1;
    if (IL_Kind(a) == IL_IMMEDIATE)
        return (int32_t)(IL_Header(a) << 16) >> 26 >= (int32_t)(IL_Header(b) << 16) >> 26 ? 1 : -1;
    /* equal numbers of one kind that still differ: their high words */
    const uint64_t fa = getScalarVarID(a), fb = getScalarVarID(b);
    if (fa != fb) return fa < fb ? -1 : 1;
    LOGICAL_ERROR(1, "順序が決まらない。");
}

// The arguments are the candidates themselves, not pointers to array slots as with the standard
// qsort. Empty entries sort to the end.
int32_t candidateComp(const void* x, const void* y)
{
    const auto* a = (const Candidate*)x;
    const auto* b = (const Candidate*)y;
    if (!a) return b ? 1 : 0;
    if (!b) return -1;
    if (int32_t c = candidateVarComp(a->first, b->first)) return c;
    if (int32_t c = candidateVarComp(a->second, b->second)) return c;
    if (a->firstInverse != b->firstInverse) return a->firstInverse < b->firstInverse ? -1 : 1;
    if (a->secondInverse != b->secondInverse) return a->secondInverse < b->secondInverse ? -1 : 1;
    return 0;
}

int32_t candidateMatch(const void* x, const void* y)
{
    const auto* a = (const Candidate*)x;
    const auto* b = (const Candidate*)y;
    if (!a && !b) ENGINE_ERROR("mopt candidateMatch : candidate is empty.");
    if (!a || !b) return 0;
    return candidateVarMatch(a->first, b->first) && candidateVarMatch(a->second, b->second)
        && a->firstInverse == b->firstInverse && a->secondInverse == b->secondInverse;
}

// Must run before the first popStaticArray, and freeStaticArray must come between two calls. The
// sizes are highest indices: 15 gives room for 16 leaves, 149 for 150 candidates.
void newStaticArray(void)
{
    for (ArrayManager* a : pool)
        if (a) ENGINE_ERROR("mopt newStaticArray : static array exist.");
    pool[0] = newArray(15);
    pool[1] = newArray(15);
    pool[2] = newArray(149);
    pool[3] = newArray(99);
    for (bool& u : in_use) u = false;
}

void freeStaticArray(void)
{
    // Every slot is checked before any is dropped, so an array still lent out raises an error
    // while the pool is intact.
    for (int i = 0; i < 4; ++i) {
        if (in_use[i]) ENGINE_ERROR("mopt freeStaticArray : array is using.");
        if (!pool[i]) ENGINE_ERROR("mopt freeStaticArray : array is not exist.");
    }
    for (ArrayManager*& a : pool) a = nullptr;
}

// size selects a group of slots and has to be exactly 15, 149 or 99. There are two arrays of size
// 15, so the plain and the inverse leaves of one chain can be held together; a third request
// raises an error until one is pushed back.
ArrayManager* popStaticArray(int32_t size)
{
    int first, last;
    switch (size) {
    case 15:
        first = 0, last = 1;
        break;
    case 149:
        first = last = 2;
        break;
    case 99:
        first = last = 3;
        break;
    default:
        ENGINE_ERROR("mopt popStaticArray : invalid size.");
    }
    for (int i = first; i <= last; ++i)
        if (!in_use[i]) {
            in_use[i] = true;
            return pool[i];
        }
    ENGINE_ERROR("mopt popStaticArray : array is using.");
}

void pushStaticArray(ArrayManager* array)
{
    if (!array) ENGINE_ERROR("mopt pushStaticArray : array pointer is null.");
    for (int i = 0; i < 4; ++i)
        if (pool[i] == array) {
            if (!in_use[i]) ENGINE_ERROR("mopt pushStaticArray : array is not using.");
            in_use[i] = false;
            // Cleared on return, so the next user starts with an empty array.
            clearArray(array);
            return;
        }
    ENGINE_ERROR("mopt pushStaticArray : invalid pointer");
}

// Returns nullptr when the chain has no leaf, and then no pool array is held. Otherwise the caller
// has to give it back with pushStaticArray. Leaves after the sixteenth are ignored.
ArrayManager* collectLeafOperands(LinkManager* operands)
{
    ArrayManager* leaves = nullptr;
    int32_t n = 0;
    for (LinkElement* e = operands->head; e && n < 16; e = e->next) {
        auto* m = (ILmanager*)e->object;
        if (m->type != IL_TYPE_LEAF) continue;
        if (!leaves) leaves = popStaticArray(15);
        writeArray(leaves, n++, m);
    }
    return leaves;
}

// Pairs leaves within each side, then across the sides. For a+b-c this gives a with b, a with
// inverse c, and b with inverse c. The result is a pool array owned by the caller, or nullptr when
// no pair arose.
ArrayManager* makePairCandidates(int32_t type, ArrayManager* plain, ArrayManager* inverse)
{
    if (!plain && !inverse) return nullptr;
    ArrayManager* out = nullptr;
    int32_t count = 0;
    const auto pairs = [&](ArrayManager* side, uint8_t inv) {
        if (!side) return true;
        // Starting j behind i takes each pair once and never pairs a leaf with itself. Sixteen
        // leaves on one side give 120 pairs, so the limit of 150 can be reached when the other
        // side is long too.
        for (int32_t i = 0; i < side->last; ++i)
            for (int32_t j = i + 1; j <= side->last; ++j) {
                ILNode* p = leaf_node(side, i);
                ILNode* q = leaf_node(side, j);
                if (p && q && !both_constant(p, q) && !put(&out, &count, ordered(p, inv, q, inv))) return false;
            }
        return true;
    };
    bool room = pairs(plain, 0) && pairs(inverse, 1);
    // A product with two or more divisors gets no mixed pairs; its divisors are paired among
    // themselves above.
    if (room && plain && inverse && !(type == IL_TYPE_PRODUCT && inverse->last >= 1))
        for (int32_t i = 0; room && i <= plain->last; ++i)
            for (int32_t j = 0; room && j <= inverse->last; ++j) {
                ILNode* p = leaf_node(plain, i);
                ILNode* q = leaf_node(inverse, j);
                if (p && q && !both_constant(p, q)) room = put(&out, &count, ordered(p, 0, q, 1));
            }
    sort_unique(out);
    return out;
}

// Does nothing unless there is exactly one inverse leaf. The reciprocal is appended to the given
// array, or to a fresh pool array if no pairs existed, so callers must go on with the returned
// pointer.
ArrayManager* makeInverseCandidates(ArrayManager* candidates, ArrayManager* inverse)
{
    if (!inverse || inverse->last >= 1) return candidates;
    ArrayManager* out = candidates ? candidates : popStaticArray(149);
    // There is room left: with a single divisor, makePairCandidates yields at most 120 plain and
    // 16 mixed pairs, so this is at most entry 137.
    for (int32_t j = 0; j <= inverse->last; ++j)
        if (ILNode* q = leaf_node(inverse, j)) writeArray(out, out->last + 1, newCandidate(q, nullptr, 1, 0));
    sort_unique(out);
    return out;
}

/* --- a chain's candidate list ------------------------------------------------ */

void addNewCandidateToList(LinkManager* list, ArrayManager* array)
{
    if (!list) ENGINE_ERROR("mopt addNewCandidateToList : manager null.");
    if (!array) ENGINE_ERROR("mopt addNewCandidateToList : array null.");
    for (int32_t i = 0; i <= array->last; ++i)
        if (void* c = retrieveArray(array, i)) zz_addLink(list, c);
}

// Unlinks the candidates without releasing them, since the table removal that follows still reads
// them. A candidate missing from the list is an internal error.
void deleteCandidateFromList(LinkManager* list, ArrayManager* array)
{
    if (!list) ENGINE_ERROR("mopt deleteCandidateFromList: manager null.");
    if (!array) ENGINE_ERROR("mopt deleteCandidateFromList: array null.");
    for (int32_t i = 0; i <= array->last; ++i) {
        void* c = retrieveArray(array, i);
        if (!c) continue;
        list->current = nullptr;
        if (!findLink(list, c)) ENGINE_ERROR("mopt deletecandidateFromList: can not delete.");
        deleteLink(list);
    }
}

bool findSameNumCandidate(LinkManager* list, int32_t num)
{
    if (!list) ENGINE_ERROR("mopt findSameNumCandidate: candidate null.");
    for (LinkElement* e = list->head; e; e = e->next)
        if (((const Candidate*)e->object)->num == num) {
            list->current = e;
            return true;
        }
    return false;
}

// Rebuilds the description of the occurrence from the chain and the candidate, so that the table
// can find and remove it. Each candidate must have its table number by now.
void deleteCandidateFromTable(ILmanager* chain, ArrayManager* array)
{
    ILNode* n = getOpNode(chain);
    const BBlock* b = IL_GetBBlockOfNode(n);
    for (int32_t i = 0; i <= array->last; ++i) {
        auto* cand = (Candidate*)retrieveArray(array, i);
        if (!cand) continue;
        if (cand->num == -1) ENGINE_ERROR("mopt deleteCandidateFromTable: invalid num.");
        InfoCarry* c = popStaticInfoCarry();
        c->ilManager = chain;
        c->node = n;
        c->stmtHead = IL_GetStmtHead(n);
        c->dfn = b && b->Ext ? b->Ext->DFN_No : -1;
        c->kind = IL_Kind(n);
        c->kill = 0;
        writeArray(c->operands, 0, cand->first);
        if (cand->second) writeArray(c->operands, 1, cand->second);
        c->pattern = inversePattern(cand->firstInverse, cand->secondInverse);
        deleteSubexpFromTable(c, cand->num);
        pushStaticInfoCarry(c);
        // The removed occurrence no longer counts, so the weight is refreshed for the chains still
        // to be handled. A subexpression left with one occurrence drops to 0.
        if (opt_mopt_pre_level == 2) calculateWeightBBmanager(zz_subexpressionIDtoBB(cand->num));
    }
}

/* --- weights and the greedy choice -------------------------------------------- */

int32_t getCandidateWeight(const Candidate* c)
{
    if (!c) ENGINE_ERROR("mopt getCandidateWeight :candidate is  null.");
    if (c->num < 0) ENGINE_ERROR("mopt getCandidateWeight :invalid exp num.");
    const BBmanager* r = zz_subexpressionIDtoBB(c->num);
    // Pairs count in full and reciprocals by the option's factor. A pair with 3 occurrences weighs
    // 300 at level 1; with the option at 50, a reciprocal with 4 weighs 200.
    const int32_t factor = c->second ? 100 : opt_mopt_weight_inverse;
    switch (opt_mopt_pre_level) {
    case 0:
        return 0;
    case 1:
        // Level 1 weighs before any solution exists, so a weight already computed shows that the
        // two modes were mixed. Level 2 demands the opposite.
        if (r->weight != -1) ENGINE_ERROR("mopt getCandidateWeight : inconsistent weight mode.");
        return r->occurrenceCount * factor;
    case 2:
        if (r->weight == -1) ENGINE_ERROR("mopt getCandidateWeight: invalid weight data.");
        return r->weight * factor;
    default:
        ENGINE_ERROR("mopt getCandidateWeight : invalid level.");
    }
}

// Sorts the heaviest first. Equal weights, which at level 0 means all of them, fall back to the
// lower table number, so the choice does not depend on the sort.
int32_t candidateWeightComp(const void* x, const void* y)
{
    const auto* a = (const Candidate*)x;
    const auto* b = (const Candidate*)y;
    const int32_t wa = getCandidateWeight(a);
    const int32_t wb = getCandidateWeight(b);
    if (wa != wb) return wa > wb ? -1 : 1;
    if (a->num != b->num) return a->num < b->num ? -1 : 1;
    return 0;
}

// Walks the sorted candidates and lets each take its leaves out of the lists. Winners are set to
// null, so the array ends up holding the losers. For a+b+c+d with a+b heaviest, a+c finds no a and
// stays, while c+d still finds both its leaves and wins.
void pickDuplicateCandidate(ArrayManager* array, LinkManager* plain, LinkManager* inverse)
{
    for (int32_t i = 0; i <= array->last; ++i) {
        auto* c = (Candidate*)retrieveArray(array, i);
        if (!c) continue;
        if (!c->second) {
            if (!c->firstInverse) ENGINE_ERROR("mopt pickDuplicateCandidate: not inverse op.");
            inverse->current = nullptr;
            if (findLink(inverse, c->first)) {
                deleteLink(inverse);
                writeArray(array, i, nullptr);
            }
            continue;
        }
        LinkManager* first_side = c->firstInverse ? inverse : plain;
        first_side->current = nullptr;
        if (!findLink(first_side, c->first)) continue;
        // The first leaf is taken out before the second is sought, so a+a needs two separate a
        // leaves and cannot use one twice.
        void* first = deleteLink(first_side);
        LinkManager* second_side = c->secondInverse ? inverse : plain;
        second_side->current = nullptr;
        if (findLink(second_side, c->second)) {
            deleteLink(second_side);
            writeArray(array, i, nullptr);
        } else {
            // The second leaf is already taken, so the first goes back for lighter candidates to
            // use.
            zz_addLink(first_side, first);
        }
    }
}

void eliminateDuplication(LinkManager* list)
{
    if (!list) ENGINE_ERROR("mopt eliminateDuplication : analyze IL is null.");
    ArrayManager* array = popStaticArray(99);
    for (LinkElement* e = list->head; e; e = e->next) {
        auto* m = (ILmanager*)e->object;
        if (!isChainILtype(m->type)) continue;
        auto* body = (ChainBody*)m->body;
        // With no candidate or a single one there is nothing to compete for a leaf.
        if (!body->candidates || !body->candidates->head || body->candidates->head == body->candidates->tail) continue;
        clearArray(array);
        copyLinkToArray(array, body->candidates);
        qsortArray(array, 0, array->last, candidateWeightComp);
        // pickDuplicateCandidate consumes the lists it is given, so it works on copies and the
        // chain keeps its operands.
        LinkManager* plain = makeCopyLink(body->plain);
        LinkManager* inverse = makeCopyLink(body->inverse);
        pickDuplicateCandidate(array, plain, inverse);
        freeLink(plain);
        freeLink(inverse);
        deleteCandidateFromList(body->candidates, array);
        deleteCandidateFromTable(m, array);
        // The losers are released last, because the list search and the table removal above both
        // read them.
        for (int32_t i = 0; i <= array->last; ++i)
            if (void* c = retrieveArray(array, i)) MoptEngine::free(c);
    }
    pushStaticArray(array);
}

/* --- releasing IL managers ------------------------------------------------------ */

void freeILmanager(ILmanager* m)
{
    if (!m) ENGINE_ERROR("mopt freeILmanager : IL manager is null.");
    switch (m->type) {
    case IL_TYPE_SUM:
    case IL_TYPE_PRODUCT:
    case IL_TYPE_MAX:
    case IL_TYPE_MIN: {
        auto* c = (ChainBody*)m->body;
        for (LinkManager* side : { c->plain, c->inverse }) {
            for (LinkElement* e = side->head; e; e = e->next) {
                if (!e->object) ENGINE_ERROR("mopt freeILmanager: son is null.");
                disposeILmanager((ILmanager*)e->object);
            }
            freeLink(side);
        }
        if (c->candidates) {
            for (LinkElement* e = c->candidates->head; e; e = e->next) {
                if (!e->object) ENGINE_ERROR("mopt freeILmanager: candidate null.");
                MoptEngine::free(e->object);
            }
            freeLink(c->candidates);
        }
        MoptEngine::free(c);
        break;
    }
    case IL_TYPE_INDEX: {
        auto* b = (IndexBody*)m->body;
        if (b->op1) disposeILmanager(b->op1);
        if (b->op2) disposeILmanager(b->op2);
        MoptEngine::free(b);
        break;
    }
    case IL_TYPE_INDIRECT: {
        auto* b = (IndirectBody*)m->body;
        if (b->op1) disposeILmanager(b->op1);
        MoptEngine::free(b);
        break;
    }
    case IL_TYPE_OPERATION:
    case IL_TYPE_LIB_CALL: {
        auto* b = (OperationBody*)m->body;
        for (int32_t i = 0; i <= b->operands->last; ++i)
            if (auto* c = (ILmanager*)retrieveArray(b->operands, i)) disposeILmanager(c);
        deleteArray(b->operands);
        MoptEngine::free(b);
        break;
    }
    case IL_TYPE_LEAF:
        MoptEngine::free(m->body);
        break;
    case IL_TYPE_NONE:
        break;
    default:
        ENGINE_ERROR("mopt deleteInsideILmanager : invalid type.");
    }
    // The manager may live on, as in makeLeafILmanager, so it must not keep a pointer to the
    // released body.
    m->body = nullptr;
}

void disposeILmanager(ILmanager* m)
{
    freeILmanager(m);
    deleteILmanagerFromList(m);
    MoptEngine::free(m);
}

// Turns an existing manager into a leaf in place, so pointers to it stay valid while its former
// children are disposed of. The old body must go before type changes, because freeILmanager
// chooses by type what to release.
void makeLeafILmanager(ILmanager* m, ILNode* node)
{
    freeILmanager(m);
    m->type = IL_TYPE_LEAF;
    auto* leaf = (LeafBody*)MoptEngine::calloc(1, sizeof(LeafBody));
    leaf->node = node;
    m->body = leaf;
}
