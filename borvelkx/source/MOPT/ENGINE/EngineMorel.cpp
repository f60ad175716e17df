/*
 * The Morel-Renvoise equations.  The graph has one node per block of the
 * scope in depth-first order; the builder sets the local properties TRANSP,
 * COMP and ANTLOC per subexpression and the solvers derive availability,
 * anticipability, the placement of insertions and which computations are
 * redundant (DELETE) and which must keep their value in the temporary (SAVE).
 * Forward solvers walk the nodes in list order, backward ones in reverse;
 * the iterative ones repeat whole passes until nothing changes.
 *
 * A meet over an empty neighbour list is empty: a block without predecessors
 * has nothing available on entry, whatever its entry mark says.
 */
#include "MOPT/ENGINE/engine_morel.h"

#include "MEM/mem_mgr.h"
#include "MOPT/ENGINE/engine_list.h"
#include "MOPT/ENGINE/engine_memory.h"

// Builds a flow graph whose nodes carry one MorelBit per data-flow property, then solves the
// redundancy equations over it. A caller makes the graph, adds all nodes, joins them with edges
// and fills in the local properties before a solver driver runs. Each solver reads the properties
// earlier ones left in the nodes, so their order is part of the algorithm. SubexpBitMode decides
// whether a property is a whole bit set, one bit per subexpression, or a single flag for one
// subexpression. The bit sets share one memory section, while the nodes and MorelBit records come
// from the engine's allocator.
int32_t SubexpBitMode = 1;

namespace {

// Owns the storage of every bit set made here. A single section serves the whole file, so the sets
// are dropped together in deleteAllBitset.
MemSection* zz_bitMemory = nullptr;

// Asks for one bit more than length, so that an index equal to length still fits: length 10 asks
// for 11 bits, indexes 0 to 10.
BitSet* new_set(int32_t length) { return BitSet_New((uint32_t)length + 1, zz_bitMemory); }

/* Operations on one property, in either mode. */
void mb_fill(MorelBit* a)
{
    // Only the half of the MorelBit that the current mode selects is changed; the other half keeps
    // whatever it held. This goes for all the mb_ operations.
    if (SubexpBitMode)
        BitSet_Fill(a->bits);
    else
        a->flag = 1;
}
void mb_clear(MorelBit* a)
{
    if (SubexpBitMode)
        BitSet_Clear(a->bits);
    else
        a->flag = 0;
}
void mb_assign(MorelBit* a, const MorelBit* b)
{
    if (SubexpBitMode)
        BitSet_Assign(a->bits, b->bits);
    else
        a->flag = b->flag ? 1 : 0;
}
void mb_and(MorelBit* a, const MorelBit* b)
{
    if (SubexpBitMode)
        BitSet_Intersect(a->bits, b->bits);
    else
        a->flag = (a->flag && b->flag) ? 1 : 0;
}
void mb_or(MorelBit* a, const MorelBit* b)
{
    if (SubexpBitMode)
        BitSet_Union(a->bits, b->bits);
    else
        a->flag = (a->flag || b->flag) ? 1 : 0;
}
/* a := a & ~b */
void mb_andnot(MorelBit* a, const MorelBit* b)
{
    if (SubexpBitMode)
        BitSet_Difference(a->bits, b->bits);
    else
        a->flag = (a->flag && !b->flag) ? 1 : 0;
}
void mb_not(MorelBit* a)
{
    if (SubexpBitMode)
        BitSet_Not(a->bits);
    else
        a->flag = a->flag ? 0 : 1;
}
bool mb_equal(const MorelBit* a, const MorelBit* b)
{
    if (SubexpBitMode) return BitSet_Equal(a->bits, b->bits) != 0;
    // Flags compare by truth and not by value, so any two nonzero flags are equal.
    return (a->flag != 0) == (b->flag != 0);
}

MorelNode* node_of(const LinkElement* e) { return (MorelNode*)e->object; }

/* The node list walked backward, through the graph's cursor as the builder's
 * users see it. */
template <typename F> void backward(MorelGraph* graph, F f)
{
    // A null cursor makes the walk start over. The callback must not move the cursor of
    // graph->nodes: dfnToMorelNode does so and would make the walk jump.
    resetCurrentDfnManager(graph);
    while (beforeMorelNode(graph)) f((MorelNode*)currentLinkObject(graph->nodes));
}
template <typename F> void forward(MorelGraph* graph, F f)
{
    // Walks with a local pointer, so the graph's cursor is neither used nor disturbed.
    for (LinkElement* e = graph->nodes->head; e; e = e->next) f(node_of(e));
}

/* The meet of one property over a list; an empty list gives the empty set. */
void meet_or_empty(bool product, MorelBit* result, LinkManager* list, int32_t property)
{
    // The group functions leave result untouched when the list is empty, so without the clear
    // below it would keep the value of an earlier pass or of another node.
    const bool any = product ? groupMultiply(result, list, property) : groupAddition(result, list, property);
    if (!any) mb_clear(result);
}

} // namespace

// The mode is looked up again at each operation and nothing is converted on a switch, so it must
// stay the same from the setting of the local properties until the results are read.
void setSubexpLilMode(void) { SubexpBitMode = 1; }
void resetSubexpLilMode(void) { SubexpBitMode = 0; }

// Stops with an error if a section is already open. As newMorelGraph calls this, deleteAllBitset
// must run before another graph is made.
void getBitsetMemory(void)
{
    if (zz_bitMemory) ENGINE_ERROR("mopt getBitsetMemory : memory section is using.");
    CreateMemSection(&zz_bitMemory, "&zz_bitMemory");
}

// Ends the life of all bit sets at once. The MorelBit records survive, but their bits pointers may
// not be used until clearBit has given them new sets.
void deleteAllBitset(void)
{
    if (!zz_bitMemory) ENGINE_ERROR("mopt deleteAllBitset : memory section is empty.");
    DeleteMemSection(zz_bitMemory);
    zz_bitMemory = nullptr;
}

// The record and its set have different owners: MoptEngine::free on the record gives back the
// record alone, and the set stays in the section until deleteAllBitset. Both halves are made
// whatever the mode.
MorelBit* newBit(int32_t length)
{
    if (length < 0) ENGINE_ERROR("mopt newBit : bit length <0 .");
    if (!zz_bitMemory) ENGINE_ERROR("mopt newBit : memory section is empty.");
    auto* b = (MorelBit*)MoptEngine::malloc(sizeof(MorelBit));
    b->bits = new_set(length);
    b->flag = 0;
    return b;
}

// Gives the record a new set instead of emptying the present one, which is what makes it usable
// after the section was replaced. The flag is left as it is.
void clearBit(MorelBit* bit, int32_t length)
{
    if (length < 0) ENGINE_ERROR("mopt clearBit : bit length <0 .");
    if (!bit) ENGINE_ERROR("mopt clearBit : bit is  null .");
    if (!zz_bitMemory) ENGINE_ERROR("mopt newBit : memory section is empty.");
    bit->bits = new_set(length);
}

void setBit(MorelBit* bit, int32_t index, bool value)
{
    if (!zz_bitMemory) ENGINE_ERROR("mopt setBit : memory section is empty.");
    if (!bit) ENGINE_ERROR("mopt setBit : bit is empty.");
    // With a single flag the index has no meaning, so it is neither used nor checked.
    if (!SubexpBitMode) {
        bit->flag = value ? 1 : 0;
        return;
    }
    if (index < 0 || (uint32_t)index >= BitSet_Size(bit->bits)) ENGINE_ERROR("mopt setBit : bit index out of bounds.");
    if (value)
        BitSet_Add(bit->bits, (uint32_t)index);
    else
        BitSet_Remove(bit->bits, (uint32_t)index);
}

// Unlike setBit, an index outside the set is not an error here: it is answered as not present.
bool testBit(const MorelBit* bit, int32_t index)
{
    if (!SubexpBitMode) return bit->flag != 0;
    if (index < 0 || (uint32_t)index >= BitSet_Size(bit->bits)) return false;
    return BitSet_Contains(bit->bits, (uint32_t)index) != 0;
}

/* --- graph construction --------------------------------------------------- */

int32_t dfnMatch(const void* node, const void* dfn_key)
{
    return ((const MorelNode*)node)->dfn == *(const int32_t*)dfn_key;
}

// The match function of the neighbour lists. The key is the address of an int32_t, which is why
// listed passes &dfn to findLink.
int32_t morelNodeFunc(const void* node, const void* dfn_key)
{
    if (!node) ENGINE_ERROR("mopt morelNodeFunc : node is empty.");
    if (!dfn_key) ENGINE_ERROR("mopt morelNodeFunc : *dfn is empty.");
    return ((const MorelNode*)node)->dfn == *(const int32_t*)dfn_key;
}

MorelGraph* newMorelGraph(int32_t bit_length)
{
    auto* g = (MorelGraph*)MoptEngine::malloc(sizeof(MorelGraph));
    g->bit_max = bit_length;
    // The bounds start reversed so that the first node sets both: adding 5 and then 2 leaves
    // highest 5 and lowest 2.
    g->highest_dfn = INT32_MIN;
    g->lowest_dfn = INT32_MAX;
    g->nodes = newLinkManager(dfnMatch);
    g->byDfn = newKeyIndex();
    getBitsetMemory();
    return g;
}

MorelNode* newMorelNode(int32_t dfn, int32_t bit_length)
{
    // Zeroed memory matters here: the entry and exit marks start off, the neighbour counts at 0
    // and the neighbour indexes null, which listed takes as no index built yet.
    auto* n = (MorelNode*)MoptEngine::calloc(1, sizeof(MorelNode));
    n->dfn = dfn;
    n->predecessors = newLinkManager(morelNodeFunc);
    n->successors = newLinkManager(morelNodeFunc);
    n->TRANSP = newBit(bit_length);
    n->COMP = newBit(bit_length);
    n->ANTLOC = newBit(bit_length);
    n->AVIN = newBit(bit_length);
    n->AVOUT = newBit(bit_length);
    n->ANTIN = newBit(bit_length);
    n->ANTOUT = newBit(bit_length);
    n->PAVIN = newBit(bit_length);
    n->PAVOUT = newBit(bit_length);
    n->CONST = newBit(bit_length);
    n->PPIN = newBit(bit_length);
    n->PPOUT = newBit(bit_length);
    n->INSERT = newBit(bit_length);
    n->DELETE = newBit(bit_length);
    n->SAVE = newBit(bit_length);
    n->REACHIN = newBit(bit_length);
    n->REACHOUT = newBit(bit_length);
    n->PREDTERM = newBit(bit_length);
    n->OCCUR = newBit(bit_length);
    initialMorelNode(n);
    return n;
}

// Nodes are appended, so the caller's order of calls becomes the order the solvers walk. No check
// is made for a dfn that is already in the graph.
bool addMorelnode(MorelGraph* graph, int32_t dfn)
{
    if (dfn > graph->highest_dfn) graph->highest_dfn = dfn;
    if (dfn < graph->lowest_dfn) graph->lowest_dfn = dfn;
    MorelNode* n = newMorelNode(dfn, graph->bit_max);
    initialMorelNode(n);
    zz_addLink(graph->nodes, n);
    // The index holds the list element and not the node, so that a lookup can also place the
    // list's cursor. The tail is the element just added.
    putKeyIndex(graph->byDfn, dfn, graph->nodes->tail);
    return true;
}

// Returns null for an unknown dfn and then leaves the cursor alone; on success it moves the cursor
// of graph->nodes to the node found.
MorelNode* dfnToMorelNode(MorelGraph* graph, int32_t dfn)
{
    if (!graph) ENGINE_ERROR("mopt dfnToMorelNode : manager is empty.");
    if (!graph->nodes) ENGINE_ERROR("mopt dfnToMorelNode : list is empty.");
    LinkElement* e = getKeyIndex(graph->byDfn, dfn);
    if (!e) return nullptr;
    graph->nodes->current = e;
    return node_of(e);
}

namespace {

/* A neighbour list holds each node once, so the index answers what a walk
 * of the list would, and leaves the list's cursor where the walk would:
 * on the element found.  A switch block's successors were walked at each
 * one added. */
constexpr int32_t LISTED_WALK = 8;

bool listed(LinkManager* list, const KeyIndex* index, int32_t count, int32_t dfn)
{
    // Short lists are walked. The index comes into being with the ninth neighbour, so a count
    // above LISTED_WALK finds it ready.
    if (!index || count <= LISTED_WALK) return findLink(list, &dfn);
    LinkElement* e = getKeyIndex(index, dfn);
    if (!e) {
        list->current = nullptr;
        return false;
    }
    list->current = e;
    return true;
}

// Must be called right after zz_addLink, since it takes the tail to be the new neighbour. With 8
// neighbours listed, the next call raises the count to 9 and indexes the whole list, the new
// element included; later calls add only their own element.
void note_listed(const LinkManager* list, KeyIndex*& index, int32_t& count, int32_t dfn)
{
    ++count;
    if (index) {
        putKeyIndex(index, dfn, list->tail);
    } else if (count > LISTED_WALK) {
        index = newKeyIndex();
        for (LinkElement* e = list->head; e; e = e->next) putKeyIndex(index, node_of(e)->dfn, e);
    }
}

} // namespace

// Records one direction of an edge only. Returns false if the successor is already listed, and
// stops with an error if the target node has not been added.
bool addSuccessorListMorel(MorelGraph* graph, MorelNode* node, int32_t to_dfn)
{
    if (!graph) ENGINE_ERROR("mopt addSuccessorListMorel : dfn manager is empty.");
    if (!node) ENGINE_ERROR("mopt addSuccessorListMorel : morel node is empty.");
    if (listed(node->successors, node->successor_index, node->successor_count, to_dfn)) return false;
    MorelNode* to = dfnToMorelNode(graph, to_dfn);
    if (!to) ENGINE_ERROR("mopt addSuccessorMorel:successor not exist.");
    zz_addLink(node->successors, to);
    note_listed(node->successors, node->successor_index, node->successor_count, to_dfn);
    return true;
}

bool addPredessorListMorel(MorelGraph* graph, MorelNode* node, int32_t from_dfn)
{
    if (!graph) ENGINE_ERROR("mopt addPredessorListMorel : dfn manager is empty.");
    if (listed(node->predecessors, node->predecessor_index, node->predecessor_count, from_dfn)) return false;
    MorelNode* from = dfnToMorelNode(graph, from_dfn);
    if (!from) ENGINE_ERROR("mopt addPredessorMorel : predessor not exist.");
    zz_addLink(node->predecessors, from);
    note_listed(node->predecessors, node->predecessor_index, node->predecessor_count, from_dfn);
    return true;
}

bool addSuccessor(MorelGraph* graph, MorelNode* node, int32_t to_dfn)
{
    if (!graph) ENGINE_ERROR("mopt addSuccessorMorel : dfn manager is empty.");
    if (!addSuccessorListMorel(graph, node, to_dfn)) return false;
    MorelNode* to = dfnToMorelNode(graph, to_dfn);
    // The two directions are kept in step: if the successor was new, the predecessor must be new
    // as well, and a false here means the lists disagree.
    if (!addPredessorListMorel(graph, to, node->dfn)) ENGINE_ERROR("func addSuccessor : edge already exist.");
    return true;
}

// Both nodes must exist beforehand. Adding the same edge twice has no effect, as the false from
// addSuccessor is ignored.
void addEdgeMorel(MorelGraph* graph, int32_t from_dfn, int32_t to_dfn)
{
    if (!graph) ENGINE_ERROR("mopt addEdgeMorel : dfn manager is empty.");
    MorelNode* from = dfnToMorelNode(graph, from_dfn);
    if (!from) ENGINE_ERROR("mopt addSuccessorMorel:successor not exist.");
    addSuccessor(graph, from, to_dfn);
}

void resetCurrentDfnManager(MorelGraph* graph)
{
    if (!graph) ENGINE_ERROR("mopt resetCurrentDfnManager : manager is empty.");
    graph->nodes->current = nullptr;
}

bool beforeMorelNode(MorelGraph* graph)
{
    if (!graph) ENGINE_ERROR("mopt beforeMorelNode : manager is empty.");
    return zz_beforeLink(graph->nodes);
}

// Sets the state of a block that contains nothing: it lets each subexpression pass (TRANSP full)
// and computes none. Among the properties left alone, those the solvers use are computed before
// they are read.
void initialMorelNode(MorelNode* node)
{
    if (!node) ENGINE_ERROR("mopt initialMorelNode : node is empty.");
    mb_fill(node->TRANSP);
    mb_clear(node->COMP);
    mb_clear(node->ANTLOC);
    mb_clear(node->INSERT);
    mb_clear(node->OCCUR);
}

void initialMorelGraph(MorelGraph* graph)
{
    if (!graph) ENGINE_ERROR("mopt initialMorelGraph : manager is empty.");
    forward(graph, initialMorelNode);
}

void clearMorelNode(MorelNode* node, int32_t bit_max)
{
    if (!node) ENGINE_ERROR("mopt clearMorelNode : node is empty.");
    if (bit_max < 0) ENGINE_ERROR("mopt clearMorelNode : bit_max is minus.");
    // Every property made by newMorelNode has to be in this table. One left out would keep
    // pointing to a set of the deleted section.
    MorelBit** bits[] = { &node->TRANSP, &node->COMP, &node->ANTLOC, &node->AVIN, &node->AVOUT, &node->ANTIN,
        &node->ANTOUT, &node->PAVIN, &node->PAVOUT, &node->CONST, &node->PPIN, &node->PPOUT, &node->INSERT,
        &node->DELETE, &node->SAVE, &node->REACHIN, &node->REACHOUT, &node->PREDTERM, &node->OCCUR };
    for (MorelBit** b : bits) clearBit(*b, bit_max);
    initialMorelNode(node);
}

// Lets the same graph be solved again for another number of subexpressions: nodes, edges and marks
// stay, all properties start anew. The old section must go before getBitsetMemory, which refuses a
// second one, and the new one must be open before clearBit draws from it.
void clearMorelGraph(MorelGraph* graph, int32_t bit_max)
{
    if (!graph) ENGINE_ERROR("mopt clearMorelGraph : manager is empty.");
    if (bit_max < 0) ENGINE_ERROR("mopt clearMorelGraph : bit_max is minus.");
    graph->bit_max = bit_max;
    deleteAllBitset();
    getBitsetMemory();
    forward(graph, [bit_max](MorelNode* n) { clearMorelNode(n, bit_max); });
}

// Hands out the node's own record, not a copy, so writing through it changes the node. OCCUR has
// no case here and ends in the error.
MorelBit* getMorelProperty(MorelNode* node, int32_t property)
{
    switch (property) {
    case MOREL_TRANSP:
        return node->TRANSP;
    case MOREL_COMP:
        return node->COMP;
    case MOREL_ANTLOC:
        return node->ANTLOC;
    case MOREL_AVIN:
        return node->AVIN;
    case MOREL_AVOUT:
        return node->AVOUT;
    case MOREL_ANTIN:
        return node->ANTIN;
    case MOREL_ANTOUT:
        return node->ANTOUT;
    case MOREL_PAVIN:
        return node->PAVIN;
    case MOREL_PAVOUT:
        return node->PAVOUT;
    case MOREL_REACHIN:
        return node->REACHIN;
    case MOREL_REACHOUT:
        return node->REACHOUT;
    case MOREL_CONST:
        return node->CONST;
    case MOREL_PPIN:
        return node->PPIN;
    case MOREL_PPOUT:
        return node->PPOUT;
    case MOREL_INSERT:
        return node->INSERT;
    case MOREL_DELETE:
        return node->DELETE;
    case MOREL_SAVE:
        return node->SAVE;
    case MOREL_PREDTERM:
        return node->PREDTERM;
    default:
        ENGINE_ERROR("mopt property : such member not exist.");
    }
}

/* --- meets ------------------------------------------------------------------- */

bool groupMultiply(MorelBit* result, LinkManager* neighbours, int32_t property)
{
    if (!neighbours) ENGINE_ERROR("mopt groupMultiply : successor list is null.");
    if (!result) ENGINE_ERROR("mopt groupMultiply : result bit is null.");
    if (!neighbours->head) return false;
    // The product starts from the full set, as starting from the empty one would always give the
    // empty set. For this reason result must not be one of the neighbours' operands.
    mb_fill(result);
    for (LinkElement* e = neighbours->head; e; e = e->next) mb_and(result, getMorelProperty(node_of(e), property));
    return true;
}

bool groupAddition(MorelBit* result, LinkManager* neighbours, int32_t property)
{
    if (!neighbours) ENGINE_ERROR("mopt groupAddition : successor list is null.");
    if (!result) ENGINE_ERROR("mopt groupAddition : result bit is null.");
    if (!neighbours->head) return false;
    mb_clear(result);
    for (LinkElement* e = neighbours->head; e; e = e->next) mb_or(result, getMorelProperty(node_of(e), property));
    return true;
}

/* --- solvers ------------------------------------------------------------------ */

void computeAvailability(MorelGraph* graph)
{
    MorelBit* old = newBit(graph->bit_max);
    // Starting from the empty set would lose values around loops. If A computes x and B has the
    // predecessors A and a transparent block C further down the loop, C must begin with x
    // available; otherwise B's first meet is 1 & 0 = 0, and that zero travels back to C and stays.
    forward(graph, [](MorelNode* n) {
        mb_assign(n->AVOUT, n->COMP);
        mb_or(n->AVOUT, n->TRANSP);
    });
    for (bool changed = true; changed;) {
        changed = false;
        forward(graph, [&](MorelNode* n) {
            // A marked entry can also have predecessors, but on the way in from outside nothing
            // has been computed, so its meet is empty whatever they hold.
            if (n->entry_mark)
                mb_clear(n->AVIN);
            else
                meet_or_empty(true, n->AVIN, n->predecessors, MOREL_AVOUT);
            mb_assign(old, n->AVOUT);
            mb_assign(n->AVOUT, n->TRANSP);
            mb_and(n->AVOUT, n->AVIN);
            mb_or(n->AVOUT, n->COMP);
            // Watching AVOUT is enough: AVIN is derived from the AVOUT of the predecessors, so a
            // pass that changes none of them leaves AVIN settled too.
            if (!mb_equal(old, n->AVOUT)) changed = true;
        });
    }
    MoptEngine::free(old);
}

// The union counterpart of availability: it starts from the least sets and grows. Entry marks need
// no test, since a path from outside would only add an empty set to the union.
void computePartialAvailability(MorelGraph* graph)
{
    MorelBit* old = newBit(graph->bit_max);
    forward(graph, [](MorelNode* n) { mb_assign(n->PAVOUT, n->COMP); });
    for (bool changed = true; changed;) {
        changed = false;
        forward(graph, [&](MorelNode* n) {
            meet_or_empty(false, n->PAVIN, n->predecessors, MOREL_PAVOUT);
            mb_assign(old, n->PAVOUT);
            mb_assign(n->PAVOUT, n->TRANSP);
            mb_and(n->PAVOUT, n->PAVIN);
            mb_or(n->PAVOUT, n->COMP);
            if (!mb_equal(old, n->PAVOUT)) changed = true;
        });
    }
    MoptEngine::free(old);
}

// Availability mirrored: the meet is over successors and the walk runs backward, so that a block
// mostly sees values already updated in the same pass. ANTIN starts large and shrinks.
void computeAnticipability(MorelGraph* graph)
{
    MorelBit* old = newBit(graph->bit_max);
    forward(graph, [](MorelNode* n) {
        mb_assign(n->ANTIN, n->ANTLOC);
        mb_or(n->ANTIN, n->TRANSP);
    });
    for (bool changed = true; changed;) {
        changed = false;
        backward(graph, [&](MorelNode* n) {
            // Past a marked exit no further computation is known, so nothing is anticipated there
            // even if the block has successors.
            if (n->exit_mark)
                mb_clear(n->ANTOUT);
            else
                meet_or_empty(true, n->ANTOUT, n->successors, MOREL_ANTIN);
            mb_assign(old, n->ANTIN);
            mb_assign(n->ANTIN, n->TRANSP);
            mb_and(n->ANTIN, n->ANTOUT);
            mb_or(n->ANTIN, n->ANTLOC);
            if (!mb_equal(old, n->ANTIN)) changed = true;
        });
    }
    MoptEngine::free(old);
}

// Needs ANTIN and PAVIN, and is kept apart because placement reads it in each pass without
// changing it. With ANTIN = 1, ANTLOC = 1 and PAVIN = 0 the result is 0: no earlier path computes
// the value, so moving it up would gain nothing.
void computeConstantTerm(MorelGraph* graph)
{
    /* CONST := ANTIN & (PAVIN | (TRANSP & ~ANTLOC)) */
    MorelBit* t = newBit(graph->bit_max);
    forward(graph, [&](MorelNode* n) {
        mb_assign(t, n->TRANSP);
        mb_andnot(t, n->ANTLOC);
        mb_or(t, n->PAVIN);
        mb_assign(n->CONST, n->ANTIN);
        mb_and(n->CONST, t);
    });
    MoptEngine::free(t);
}

// PPIN and PPOUT depend on each other in both directions of the graph, so they are solved
// together, from full sets downward. Needs AVOUT and CONST.
void computePlacement(MorelGraph* graph)
{
    MorelBit* old_in = newBit(graph->bit_max);
    MorelBit* old_out = newBit(graph->bit_max);
    MorelBit* product = newBit(graph->bit_max);
    MorelBit* t = newBit(graph->bit_max);
    forward(graph, [](MorelNode* n) {
        mb_fill(n->PPIN);
        mb_fill(n->PPOUT);
    });
    for (bool changed = true; changed;) {
        changed = false;
        forward(graph, [&](MorelNode* n) {
            // PREDTERM is a scratch value, PPOUT | AVOUT of the predecessor. It is formed anew at
            // each visit because the predecessor's PPOUT may have shrunk since the last one.
            for (LinkElement* e = n->predecessors->head; e; e = e->next) {
                MorelNode* p = node_of(e);
                mb_assign(p->PREDTERM, p->PPOUT);
                mb_or(p->PREDTERM, p->AVOUT);
            }
            // Nothing can be supplied from above a marked entry, so product and with it PPIN
            // become empty there.
            if (n->entry_mark)
                mb_clear(product);
            else
                meet_or_empty(true, product, n->predecessors, MOREL_PREDTERM);
            mb_assign(old_in, n->PPIN);
            mb_assign(old_out, n->PPOUT);
            /* PPIN := CONST & (ANTLOC | (TRANSP & PPOUT)) & P */
            mb_assign(t, n->TRANSP);
            mb_and(t, n->PPOUT);
            mb_or(t, n->ANTLOC);
            mb_and(t, n->CONST);
            mb_and(t, product);
            mb_assign(n->PPIN, t);
            if (n->exit_mark)
                mb_clear(n->PPOUT);
            else
                meet_or_empty(true, n->PPOUT, n->successors, MOREL_PPIN);
            // Both sets are compared: PPOUT is renewed after PPIN has used its old value, so a
            // change in it alone still calls for another pass.
            if (!mb_equal(old_in, n->PPIN) || !mb_equal(old_out, n->PPOUT)) changed = true;
        });
    }
    MoptEngine::free(old_in);
    MoptEngine::free(old_out);
    MoptEngine::free(product);
    MoptEngine::free(t);
}

// Finds the blocks at whose end a computation must be added. With PPOUT = 1 and AVOUT = 0, PPIN =
// 1 and TRANSP = 1 give 0, as the value comes in from above and passes through; with TRANSP = 0
// the block destroys it and INSERT is 1.
void computeInsert(MorelGraph* graph)
{
    /* INSERT := PPOUT & ~AVOUT & (~PPIN | ~TRANSP) */
    MorelBit* t = newBit(graph->bit_max);
    forward(graph, [&](MorelNode* n) {
        mb_assign(t, n->PPIN);
        mb_and(t, n->TRANSP);
        mb_not(t);
        mb_assign(n->INSERT, n->PPOUT);
        mb_andnot(n->INSERT, n->AVOUT);
        mb_and(n->INSERT, t);
    });
    MoptEngine::free(t);
}

// Only computations exposed at the top of the block (ANTLOC) can go, and only where PPIN promises
// the value on entry.
void computeDelete(MorelGraph* graph)
{
    forward(graph, [](MorelNode* n) {
        mb_assign(n->DELETE, n->ANTLOC);
        mb_and(n->DELETE, n->PPIN);
    });
}

// Tells from where a deleted computation can still be reached, growing backward from DELETE. An
// ANTLOC that stays or an INSERT on the way supplies the value itself, so the demand is not passed
// further up.
void computeReach(MorelGraph* graph)
{
    MorelBit* old = newBit(graph->bit_max);
    forward(graph, [](MorelNode* n) { mb_assign(n->REACHIN, n->DELETE); });
    for (bool changed = true; changed;) {
        changed = false;
        backward(graph, [&](MorelNode* n) {
            meet_or_empty(false, n->REACHOUT, n->successors, MOREL_REACHIN);
            mb_assign(old, n->REACHIN);
            /* REACHIN := DELETE | (~ANTLOC & TRANSP & ~INSERT & REACHOUT) */
            mb_assign(n->REACHIN, n->TRANSP);
            mb_and(n->REACHIN, n->REACHOUT);
            mb_andnot(n->REACHIN, n->ANTLOC);
            mb_andnot(n->REACHIN, n->INSERT);
            mb_or(n->REACHIN, n->DELETE);
            if (!mb_equal(old, n->REACHIN)) changed = true;
        });
    }
    MoptEngine::free(old);
}

// With COMP, DELETE, TRANSP and REACHOUT all 1 the result is 0, since the temporary still holds
// the value at the block's end. With TRANSP = 0 the value was destroyed and computed again after
// the deleted place, so that later computation must be saved: SAVE is 1.
void computeSave(MorelGraph* graph)
{
    /* SAVE := COMP & (~DELETE | ~TRANSP) & REACHOUT */
    MorelBit* t = newBit(graph->bit_max);
    forward(graph, [&](MorelNode* n) {
        mb_assign(t, n->DELETE);
        mb_and(t, n->TRANSP);
        mb_not(t);
        mb_assign(n->SAVE, n->COMP);
        mb_and(n->SAVE, t);
        mb_and(n->SAVE, n->REACHOUT);
    });
    MoptEngine::free(t);
}

// Each step reads what earlier ones wrote: CONST needs PAVIN and ANTIN, placement needs CONST and
// AVOUT, INSERT and DELETE need the placement, reach needs both of these, and SAVE needs DELETE
// and REACHOUT.
void computePartialRedundancy(MorelGraph* graph)
{
    computeAvailability(graph);
    computePartialAvailability(graph);
    computeAnticipability(graph);
    computeConstantTerm(graph);
    computePlacement(graph);
    computeInsert(graph);
    computeDelete(graph);
    computeReach(graph);
    computeSave(graph);
}

// Removes only full redundancies and moves nothing. computeReach still reads INSERT, which must
// therefore be empty as initialMorelNode left it; after computePartialRedundancy the graph has to
// be initialised again first.
void computeMorelRenvoise(MorelGraph* graph)
{
    computeAvailability(graph);
    // Availability on entry takes the place of the placement, so that computeDelete yields ANTLOC
    // & AVIN.
    forward(graph, [](MorelNode* n) { mb_assign(n->PPIN, n->AVIN); });
    computeDelete(graph);
    computeReach(graph);
    computeSave(graph);
}
