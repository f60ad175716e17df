/*
 * Where each subexpression occurs and where it is killed: per subexpression
 * a BBmanager, in it per basic block a BBinformation, in that per statement
 * a stmtInformation with the statement's occurrences, kept in statement
 * order.  From them come the local properties of the Morel-Renvoise
 * equations and, once the solution is copied back, which statements read
 * the temporary (delete) and which store into it first (save).
 */
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/ENGINE/engine_ilmanager.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_table.h"
#include "MOPT/mopt_utility.h"

namespace {

// The list holds BBinformation records, but the key is a pointer to a bare block number, so a
// search needs no dummy record.
int32_t BBmanagerMatch(const void* object, const void* key)
{
    if (!object || !key) ENGINE_ERROR("mopt BBmanagerMatch : pointer is NULL.");
    return ((const BBinformation*)object)->dfn == *(const int32_t*)key;
}

int32_t BBinformationMatch(const void* object, const void* key)
{
    if (!object || !key) ENGINE_ERROR("mopt BBinformationMatch : pointer is NULL.");
    /* both are statement heads: one statement is one head */
    return ((const stmtInformation*)object)->stmt == (const ILNode*)key;
}

// Here the key is a whole stmtOccurrence, because identity takes the sign as well: the same
// manager or node with the other minus flag is a different occurrence and is stored separately.
int32_t stmtInformationMatch(const void* object, const void* key)
{
    if (!object || !key) ENGINE_ERROR("mopt stmtInformationMatch: pointer is NULL.");
    const auto* a = (const stmtOccurrence*)object;
    const auto* b = (const stmtOccurrence*)key;
    /* an IL manager is one occurrence whatever node its chain is rebuilt
     * on; an occurrence without one (LIL) is its node */
    if (a->ilManager || b->ilManager) return a->ilManager == b->ilManager && a->minus == b->minus;
    return a->node == b->node && a->minus == b->minus;
}

// calloc leaves the other flags and the counts at zero. transp starts at 1 because a block without
// a recorded kill lets the value pass through.
BBinformation* newBBinformation(int32_t dfn)
{
    auto* b = (BBinformation*)MoptEngine::calloc(1, sizeof(BBinformation));
    b->dfn = dfn;
    b->statements = newLinkManager(BBinformationMatch);
    b->transp = 1;
    return b;
}

stmtInformation* newStmtInformation(ILNode* head)
{
    auto* s = (stmtInformation*)MoptEngine::calloc(1, sizeof(stmtInformation));
    s->stmt = head;
    s->occurrences = newLinkManager(stmtInformationMatch);
    return s;
}

// A duplicate returns false and leaves expNum alone. Callers raise their own totals on true, so
// the result has to tell exactly whether an occurrence was stored.
bool addStmtInformation(stmtInformation* s, const InfoCarry* tag)
{
    if (!s) ENGINE_ERROR("mopt addStmtInformation : manager is empty.");
    if (!tag) ENGINE_ERROR("mopt addStmtInformation : tag is empty.");
    stmtOccurrence key { tag->ilManager, tag->node, tag->minus };
    if (findLink(s->occurrences, &key)) return false;
    auto* o = (stmtOccurrence*)MoptEngine::malloc(sizeof(stmtOccurrence));
    *o = key;
    zz_addLink(s->occurrences, o);
    ++s->expNum;
    return true;
}

bool subStmtInformation(stmtInformation* s, const InfoCarry* tag)
{
    if (!s) ENGINE_ERROR("mopt subStmtInformation : manager is empty.");
    if (!tag) ENGINE_ERROR("mopt subStmtInformation : tag is empty.");
    stmtOccurrence key { tag->ilManager, tag->node, tag->minus };
    if (!findLink(s->occurrences, &key)) return false;
    // findLink has just made the matching element current. deleteLink unlinks that element and
    // hands back its object, which was allocated in addStmtInformation and is released here.
    MoptEngine::free(deleteLink(s->occurrences));
    --s->expNum;
    return true;
}

// The list and expNum are maintained side by side. Comparing them here raises an error when one
// was changed without the other, before a wrong count reaches the weights.
bool stmtInformationIsEmpty(const stmtInformation* s)
{
    const bool empty = s->occurrences->head == nullptr;
    if (empty != (s->expNum == 0)) ENGINE_ERROR("mopt stmtInformationIsEmpty : expNum inconsistent.");
    return empty;
}

bool BBinformationIsEmpty(const BBinformation* b)
{
    const bool empty = b->statements->head == nullptr;
    if (empty != (b->stmtCount == 0)) ENGINE_ERROR("mopt BBinformationIsEmpty:inconsistent.");
    return empty;
}

/* Inserts a new statement record before the first one it precedes; one
 * after the last goes straight to the end (records mostly come in
 * statement order). */
void insertStmtInformation(BBinformation* b, stmtInformation* s)
{
    // The caller must already know that the statement has no record, since equality is not tested
    // here. An empty list has no tail and takes the append path too.
    LinkElement* tail = b->statements->tail;
    if (!tail || CflowIsStmtBefore(((stmtInformation*)tail->object)->stmt, s->stmt)) {
        zz_addLink(b->statements, s);
        return;
    }
    for (LinkElement* e = b->statements->head; e; e = e->next)
        if (CflowIsStmtBefore(s->stmt, ((stmtInformation*)e->object)->stmt)) {
            b->statements->current = e;
            zz_insertLink(b->statements, s);
            return;
        }
    zz_addLink(b->statements, s);
}

// Returns true when a statement record or an occurrence was created. Marking a kill on a statement
// that already has a record returns false, so addBBmanager does not count it as something new.
bool addBBinformation(BBinformation* b, const InfoCarry* tag)
{
    if (!b) ENGINE_ERROR("mopt addBBinformation : bbinfo is empty.");
    if (!tag) ENGINE_ERROR("mopt addBBinformation : tag is empty.");
    /* statements mostly come in order: the last record or one after it
     * needs no search (the records are sorted) */
    LinkElement* tail = b->statements->tail;
    const ILNode* last = tail ? ((stmtInformation*)tail->object)->stmt : nullptr;
    bool known;
    if (last == tag->stmtHead) {
        b->statements->current = tail;
        known = true;
    } else if (!last || CflowIsStmtBefore(last, tag->stmtHead)) {
        known = false;
    } else {
        known = findLink(b->statements, tag->stmtHead);
    }
    if (known) {
        // Both ways of being known leave the record as the list's current element: the tail was
        // set by hand above, and otherwise findLink did it.
        auto* s = (stmtInformation*)currentLinkObject(b->statements);
        if (tag->kill) {
            s->kill = 1;
            return false;
        }
        if (!addStmtInformation(s, tag)) return false;
        ++b->occurrenceCount;
        return true;
    }
    ++b->stmtCount;
    stmtInformation* s = newStmtInformation(tag->stmtHead);
    insertStmtInformation(b, s);
    // A statement that kills without computing the expression still gets a record, with expNum 0.
    // calculateLocal needs it in the list to see the kill at its place among the occurrences.
    if (tag->kill) {
        s->kill = 1;
        return true;
    }
    if (!addStmtInformation(s, tag)) ENGINE_ERROR("mopt addBBinformation : can not add exp.");
    ++b->occurrenceCount;
    return true;
}

bool subBBinformation(BBinformation* b, const InfoCarry* tag)
{
    if (!b) ENGINE_ERROR("mopt subBBinformation : bbinfo is empty.");
    if (!tag) ENGINE_ERROR("mopt subBBinformation : tag is empty.");
    if (!findLink(b->statements, tag->stmtHead)) return false;
    auto* s = (stmtInformation*)currentLinkObject(b->statements);
    if (!subStmtInformation(s, tag)) return false;
    --b->occurrenceCount;
    // A statement that still kills keeps its record after its last occurrence is gone, because the
    // kill goes on affecting transp and comp. Only a record with neither is unlinked and taken off
    // stmtCount.
    if (stmtInformationIsEmpty(s) && !s->kill) {
        b->statements->current = nullptr;
        findLink(b->statements, tag->stmtHead);
        deleteLink(b->statements);
        --b->stmtCount;
    }
    return true;
}

/* A block record at the end of r's list, found by its number from now on. */
void add_block_record(BBmanager* r, BBinformation* b)
{
    zz_addLink(r->blocks, b);
    putKeyIndex(r->byDfn, b->dfn, r->blocks->tail);
}

// step is 1 when adding and -1 when removing. Kills stay out of occurrenceCount, which is used as
// the number of computations when candidates are weighed.
void count(BBmanager* r, const InfoCarry* tag, int32_t step)
{
    if (tag->minus) r->minusCount += step;
    if (!tag->kill) r->occurrenceCount += step;
}

} // namespace

BBmanager* newBBmanager(void)
{
    auto* r = (BBmanager*)MoptEngine::calloc(1, sizeof(BBmanager));
    r->blocks = newLinkManager(BBmanagerMatch);
    r->byDfn = newKeyIndex();
    // -1 marks a weight not computed yet. 0 cannot serve for that, since it is a valid result of
    // calculateWeightBBmanager.
    r->weight = -1;
    return r;
}

// Besides returning the record, this makes its element current in r->blocks. subBBmanager depends
// on that side effect when it calls deleteLink.
BBinformation* findBBinformation(BBmanager* r, int32_t dfn)
{
    LinkElement* e = getKeyIndex(r->byDfn, dfn);
    if (!e) return nullptr;
    r->blocks->current = e;
    return (BBinformation*)e->object;
}

bool addBBmanager(BBmanager* r, InfoCarry* tag)
{
    if (!r) ENGINE_ERROR("func addBBmanager : manager is empty.");
    if (!tag) ENGINE_ERROR("func addBBmanager : tag is empty.");
    if (BBinformation* b = findBBinformation(r, tag->dfn)) {
        const bool added = addBBinformation(b, tag);
        if (added) count(r, tag, 1);
        return added;
    }
    BBinformation* b = newBBinformation(tag->dfn);
    add_block_record(r, b);
    ++r->blockCount;
    count(r, tag, 1);
    // The block record was created a moment ago and is empty, so nothing in it can be a duplicate.
    // A false result here means the structures are inconsistent.
    if (!addBBinformation(b, tag)) ENGINE_ERROR("fucn addBBmanager : can not add BBinfo.");
    return true;
}

bool subBBmanager(BBmanager* r, InfoCarry* tag)
{
    if (!r) ENGINE_ERROR("func subBBmanager : manager is empty.");
    if (!tag) ENGINE_ERROR("func subBBmanager : tag is empty.");
    BBinformation* b = findBBinformation(r, tag->dfn);
    if (!b || !subBBinformation(b, tag)) return false;
    count(r, tag, -1);
    if (BBinformationIsEmpty(b)) {
        // The lookup goes through byDfn, so it has to run before the key is removed. It sets the
        // current element that deleteLink then takes out.
        findBBinformation(r, tag->dfn);
        removeKeyIndex(r->byDfn, tag->dfn);
        deleteLink(r->blocks);
        --r->blockCount;
    }
    return true;
}

// Adds a block record without statements, so its defaults apply: transparent, nothing computed,
// nothing killed. No existing record is looked for, so the caller must know that dfn has none, and
// blockCount is left as it was.
BBinformation* addDummyBBinformation(BBmanager* r, int32_t dfn)
{
    if (!r) ENGINE_ERROR("func addDummyBBinformation :BBmanager is empty.");
    BBinformation* b = newBBinformation(dfn);
    add_block_record(r, b);
    return b;
}

// Takes the operands from one occurrence, since they are the same for the whole subexpression, and
// records each statement that kills one of them. killsRegistered makes a second call for the same
// number return false without walking the kills again.
bool registerKillToBBmanager(int32_t number, InfoCarry* first)
{
    BBmanager* r = zz_subexpressionIDtoBB(number);
    if (r->killsRegistered) return false;
    InfoCarry* tag = popStaticInfoCarry();
    tag->kill = 1;
    for (int32_t i = 0; i < carryOperandCount(first); ++i) {
        const ILNode* v = carryOperand(first, i);
        if (!v || notDefineVar(v)) continue;
        resetCurrentKill(SubexpKills);
        while (nextKill(SubexpKills)) {
            retrieveKill(SubexpKills, &tag->dfn, &tag->stmtHead);
            // The result is ignored on purpose: a statement that kills two operands is reported
            // twice, and the second report just sets the same flag again.
            addBBmanager(r, tag);
        }
    }
    // The carry is shared, so the kill mark is taken off before it goes back.
    tag->kill = 0;
    pushStaticInfoCarry(tag);
    r->killsRegistered = 1;
    return true;
}

// Merges a sorted list of killing statements into the block's sorted records in one pass. heads
// must be distinct and ascending by place, and place must hold each head and each statement
// already recorded in the block, because at() throws on a missing key.
void addOrderedKills(BBmanager* r, int32_t dfn, ILNode* const* heads, int32_t count,
    const std::unordered_map<const ILNode*, int32_t>& place)
{
    BBinformation* b = findBBinformation(r, dfn);
    if (!b) {
        b = newBBinformation(dfn);
        add_block_record(r, b);
        ++r->blockCount;
    }
    // e only moves forward. With records at places 2 and 7 and heads at 4 and 7, the first head is
    // inserted before 7 and the second sets kill on the existing record.
    LinkElement* e = b->statements->head;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = place.at(heads[i]);
        while (e && place.at(((stmtInformation*)e->object)->stmt) < at) e = e->next;
        if (e && ((stmtInformation*)e->object)->stmt == heads[i]) {
            ((stmtInformation*)e->object)->kill = 1;
            continue;
        }
        stmtInformation* s = newStmtInformation(heads[i]);
        s->kill = 1;
        ++b->stmtCount;
        if (e) {
            b->statements->current = e;
            zz_insertLink(b->statements, s);
        } else {
            zz_addLink(b->statements, s);
        }
    }
}

// Derives antloc, transp and comp in one pass over the ordered statements. State 0 means nothing
// seen yet, 1 means the value is computed and still valid, 2 means it was killed since. For
// compute, kill, compute the result is antloc 1, transp 0, comp 1.
void calculateLocal(BBinformation* b)
{
    if (!b) ENGINE_ERROR("mopt calculateLocal:BBinformation is empty.");
    int state = 0;
    b->transp = 1;
    for (LinkElement* e = b->statements->head; e; e = e->next) {
        const auto* s = (const stmtInformation*)e->object;
        const bool occurs = s->expNum > 0;
        switch (state) {
        case 0:
            if (occurs) {
                b->antloc = 1;
                // A statement that both computes and kills reads its operands before it changes
                // them. The computation is therefore exposed at the block's entry, yet its value
                // does not survive the statement.
                if (s->kill) {
                    b->transp = 0;
                    state = 2;
                } else {
                    state = 1;
                }
            } else {
                if (!s->kill) ENGINE_ERROR("mopt calculateLocal:kill & gen not exist.");
                b->antloc = 0;
                b->transp = 0;
                state = 2;
            }
            break;
        case 1:
            if (s->kill) {
                b->transp = 0;
                state = 2;
            }
            break;
        case 2:
            // A computation after a kill makes the value valid again, unless the same statement
            // kills it too. antloc stays as the first record decided it.
            if (occurs && !s->kill) state = 1;
            break;
        default:
            ENGINE_ERROR("mopt calculateLocal : flag is invalid.");
        }
    }
    b->comp = state == 1;
}

void calculateLocalAll(BBmanager* r)
{
    if (!r) ENGINE_ERROR("mopt calculateLocalAll : manager is empty.");
    for (LinkElement* e = r->blocks->head; e; e = e->next) calculateLocal((BBinformation*)e->object);
}

// Turns the block's solution into marks per statement: del means the statement reads the
// temporary, save means it stores into it first. State 0 has no usable value, 1 has one
// computation not stored yet, 2 has the value in the temporary. b->del starts in state 2 because
// the value then arrives from outside the block.
void calculateDeleteInBB(BBinformation* b)
{
    if (!b) ENGINE_ERROR("mopt calculateDeleteInBB: BB is empty.");
    int state = b->del ? 2 : 0;
    stmtInformation* before = nullptr;
    for (LinkElement* e = b->statements->head; e; e = e->next) {
        auto* s = (stmtInformation*)e->object;
        s->del = s->save = 0;
        switch (state) {
        case 0:
            // Two occurrences in one statement already pay for a temporary: the first stores and
            // the others read. A single one is remembered in before, because whether it should
            // store depends on what follows.
            if (s->expNum >= 2) {
                s->save = s->del = 1;
                state = 2;
            } else if (s->expNum == 1) {
                before = s;
                state = 1;
            }
            break;
        case 1:
            if (s->expNum >= 1) {
                if (!before) ENGINE_ERROR("先行式(before)が未設定である。");
                // The second use shows that storing was worthwhile, so the earlier statement is
                // marked afterwards. With counts 1, 1, 1 and no kill, the first gets save and del,
                // and the other two get del.
                before->save = before->del = 1;
                s->del = 1;
                state = 2;
            }
            break;
        case 2:
            if (s->expNum >= 1) s->del = 1;
            break;
        default:
            ENGINE_ERROR("mopt calculateDeleteInBB : flag is invalid.");
        }
        // Tested after the switch because the statement's own occurrences are evaluated before its
        // kill takes effect. Later statements have to start over.
        if (s->kill) state = 0;
    }
    // Other blocks want the value at this block's end. In state 1 the lone computation must now
    // store it, in state 2 it is already stored, and in state 0 there is no value to hand on,
    // which contradicts the solution.
    if (b->save) {
        if (state == 1) {
            if (!before) ENGINE_ERROR("mopt calulateDeleteInBB: DEF inconsistent.");
            before->save = before->del = 1;
        } else if (state == 0) {
            ENGINE_ERROR("mopt calulateDeleteInBB: DEF inconsistent. NO.");
        }
    }
}

void calculateDeleteAll(BBmanager* r)
{
    if (!r) ENGINE_ERROR("mot calculateDeleteAll : manager is empty.");
    for (LinkElement* e = r->blocks->head; e; e = e->next) calculateDeleteInBB((BBinformation*)e->object);
}

// Resets what the solution wrote, so that another can be copied in. The local properties antloc,
// transp and comp, and the occurrences themselves, are kept.
void clearBBinformation(BBinformation* b)
{
    if (!b) ENGINE_ERROR("mopt clearBBinformation : bbinformation is null.");
    b->insert = b->del = b->save = 0;
    for (LinkElement* e = b->statements->head; e; e = e->next) {
        auto* s = (stmtInformation*)e->object;
        s->del = s->save = 0;
    }
}

void clearBBmanager(BBmanager* r)
{
    if (!r) ENGINE_ERROR("mopt clearBBmanager : bbmanager is null.");
    for (LinkElement* e = r->blocks->head; e; e = e->next) clearBBinformation((BBinformation*)e->object);
}

namespace {

/* The first occurrence to rewrite from the statement element on, in block
 * order from the block element on. */
bool find_from(BBmanager* r, LinkElement* block, LinkElement* stmt, LinkElement* occurrence, stmtOccurrence** out)
{
    for (; block; block = block->next, stmt = nullptr, occurrence = nullptr) {
        auto* b = (BBinformation*)block->object;
        // Without a starting statement the block is searched from its head. The loop header clears
        // stmt and occurrence, so a resumed position applies to the first block alone.
        if (!stmt && !occurrence) stmt = b->statements->head;
        for (; stmt; stmt = stmt->next, occurrence = nullptr) {
            auto* s = (stmtInformation*)stmt->object;
            if (!s->del || !s->occurrences->head) continue;
            occurrence = occurrence ? occurrence : s->occurrences->head;
            if (occurrence) {
                r->delBlock = block;
                r->delStmt = stmt;
                r->delOccurrence = occurrence;
                *out = (stmtOccurrence*)occurrence->object;
                return true;
            }
        }
    }
    // With the cursor cleared, a further findDelete returns false instead of starting over.
    r->delBlock = r->delStmt = r->delOccurrence = nullptr;
    return false;
}

} // namespace

bool findDelete1st(BBmanager* r, stmtOccurrence** out)
{
    if (!r) ENGINE_ERROR("mopt findDelete1st : BBmanager is empty.");
    return find_from(r, r->blocks->head, nullptr, nullptr, out);
}

// Continues behind the position stored in r: the next occurrence of the statement, then the next
// statement, then the next block. findDelete1st must come first, and since the position is kept in
// the BBmanager, one walk at a time is possible per subexpression.
bool findDelete(BBmanager* r, stmtOccurrence** out)
{
    if (!r) ENGINE_ERROR("mopt findDelete : BBmanager is empty.");
    if (!r->delBlock) return false;
    if (r->delOccurrence && r->delOccurrence->next)
        return find_from(r, r->delBlock, r->delStmt, r->delOccurrence->next, out);
    if (r->delStmt && r->delStmt->next) return find_from(r, r->delBlock, r->delStmt->next, nullptr, out);
    return find_from(r, r->delBlock->next, nullptr, nullptr, out);
}

void calculateWeightBBmanager(BBmanager* r)
{
    if (!r) ENGINE_ERROR("mopt calculateWeightBBmanager : bbmanager is null.");
    // A single occurrence has no other to share with, so the block lists need not be walked.
    if (r->occurrenceCount < 2) {
        r->weight = 0;
        return;
    }
    int32_t sum = 0;
    for (LinkElement* e = r->blocks->head; e; e = e->next)
        for (LinkElement* f = ((BBinformation*)e->object)->statements->head; f; f = f->next) {
            const auto* s = (const stmtInformation*)f->object;
            // Counts the computations that disappear. A statement with three occurrences that
            // saves still computes once and contributes 2; one that only reads contributes all 3.
            if (s->del) sum += s->expNum - (s->save ? 1 : 0);
        }
    if (sum < 0) ENGINE_ERROR("mopt calculateWeightBBmanager : delete exp is minus.");
    r->weight = sum;
}

bool isCommonParentKind(const ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_ASSIGN:
    case IL_COMP:
    case IL_IF:
    case IL_SWITCH:
        return false;
    default:
        return true;
    }
}

// Returns true as soon as one occurrence fails the pattern, or two occurrences have parents that
// are the same tree and of a kind accepted by isCommonParentKind. False means that the whole list
// was examined without either.
bool zz_findCommonParentOfSpecifiedPattern(BBmanager* r, bool (*pattern)(const ILNode*))
{
    if (!r) ENGINE_ERROR("mopt zz_findCommonParentOfSpecifiedPattern : BBmanager is empty.");
    std::vector<const ILNode*> parents;
    for (LinkElement* e = r->blocks->head; e; e = e->next)
        for (LinkElement* f = ((BBinformation*)e->object)->statements->head; f; f = f->next)
            for (LinkElement* g = ((stmtInformation*)f->object)->occurrences->head; g; g = g->next) {
                const auto* o = (const stmtOccurrence*)g->object;
                const ILNode* n = o->ilManager ? getOpNode((const ILmanager*)o->ilManager) : o->node;
                if (!pattern(n)) return true;
                const ILNode* p = IL_ParentThroughLinks(n);
                if (p && isCommonParentKind(p))
                    for (const ILNode* q : parents)
                        if (IsSameTreeStrict(p, q)) return true;
                parents.push_back(p);
                // Each parent is compared with those collected before, so the work grows with the
                // square of their number. At 256 the search stops and answers true without having
                // found a match.
                if (parents.size() >= 256) return true;
            }
    return false;
}
