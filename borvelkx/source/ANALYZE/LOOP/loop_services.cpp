/*
 * The loop toolkit's timers, tree predicates and the loop queries that need
 * no loop optimizer analysis.
 */
#include "ANALYZE/LOOP/loop_services.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/pass_runner.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"

namespace {

// Times labelled phases, compares and searches IL trees, and answers loop and block questions that
// the data flow's records can settle. Timers live in one list shared by the timer functions, and a
// label's entry appears the first time it is started or stopped. The tree predicates build on each
// other: node equality serves expression equality, which serves access equality, and one pre-order
// search carries the definition tests and the re-analysis registration. The alias and
// unchanged-expression queries read Objects, reference blocks and definitions, so the data flow
// must be current when they are asked. Doubtful cases mostly answer false, meaning not proved.
struct Timer {
    std::string label;
    double total = 0;
    std::chrono::steady_clock::time_point started;
    bool running = false;
};
std::vector<Timer> timers;

// Finds the label's entry by a linear search, or appends a new one. The reference points into the
// vector, so a later append or Hopt_Timer_Reset may invalidate it; use it at once and do not keep
// it.
Timer& timer(const char* label)
{
    for (Timer& t : timers)
        if (t.label == label)
            return t;
    Timer t;
    t.label = label;
    timers.push_back(t);
    return timers.back();
}

} // namespace

int32_t Hopt_PhaseListActive;

void Hopt_Timer_Reset(void) { timers.clear(); }

void Hopt_Timer_Start(const char* label)
{
    // A null label shares the accumulator of the empty label. Starting a timer that already runs
    // moves its start time forward, and the time since the earlier start is not counted.
    Timer& t = timer(label ? label : "");
    t.started = std::chrono::steady_clock::now();
    t.running = true;
}

void Hopt_Timer_Stop(const char* label)
{
    // The lookup makes an entry even for a label never started, so a lone stop adds a line of zero
    // seconds to the print and raises the count.
    Timer& t = timer(label ? label : "");
    if (!t.running)
        return;
    // Intervals add up: runs of 0.2 and 0.3 seconds under one label give 0.5. A second stop in a
    // row adds nothing, because running is cleared below.
    t.total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t.started).count();
    t.running = false;
}

void Hopt_Timer_Print(FILE* stream)
{
    if (!stream)
        return;
    // Prints finished intervals only; a timer still running shows the total from before its latest
    // start.
    for (const Timer& t : timers)
        std::fprintf(stream, "      %-52s %10.6f sec\n", t.label.c_str(), t.total);
    std::fflush(stream);
}

int32_t Hopt_Timer_Count(void) { return (int32_t)timers.size(); }

// The second callback reads Hopt_PhaseListActive at each call, so setting or clearing the flag
// takes effect without touching this constant.
const PassRunner Hopt_Runner = {[](const char*) {}, [] { return Hopt_PhaseListActive != 0; }, Hopt_Timer_Start,
                                Hopt_Timer_Stop};

int32_t Hopt_NodeAttrCode(const ILNode* node)
{
    // The pointer bit is tested before the structure bit, so a type carrying both answers
    // ATTR_POINTER. Only a type with neither bit is mapped through its kind and attribute.
    const TypePair t = IL_GetNodeType(node);
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (t.TypeCode & TYPECODE_IS_STRUCTURE)
        return ATTR_STRUCTURE;
    return Attr_ToAttrCode((int32_t)(t.TypeCode & TYPECODE_KIND_MASK), t.Attribute);
}

bool Hopt_IsOptVarNode(const ILNode* node)
{
    if (!node)
        return false;
    const int32_t k = IL_Kind(node);
    return k == IL_OPT_ID || k == IL_OPT_TEMP || k == IL_LIL_OPT_ID || k == IL_LIL_OPT_TEMP || k == IL_OPT_REG;
}

bool Hopt_IsIntegerTypeKind(int32_t attr_code) { return attr_code >= 1 && attr_code <= 7; }

bool Hopt_HasIntegerType(const ILNode* node) { return node && Hopt_IsIntegerTypeKind(Hopt_NodeAttrCode(node)); }

bool Hopt_HasFloatType(const ILNode* node)
{
    if (!node)
        return false;
    const int32_t code = Hopt_NodeAttrCode(node);
    return code == ATTR_FLOAT_4 || code == ATTR_FLOAT_8;
}

bool Hopt_GetIntConstValue(const ILNode* node, int64_t* value)
{
    if (!node || IL_Kind(node) != IL_CONST)
        return false;
    const Csym* c = IL_WordPtr<Csym>(node, IL_WORD_SYMBOL);
    if (!c || Csym_Type(c) != ATTR_KIND_INTEGER || c->ByteSize < 1 || c->ByteSize > 8)
        return false;
    const int32_t code = Csym_AttrCode(c);
    uint64_t raw = ((uint64_t)Csym_High(c) << 32) | Csym_Low(c);
    // The value is rebuilt from the symbol's two 32-bit words and cut to the constant's width, so
    // stray upper bits cannot leak into it. The guard is needed since shifting a 64-bit value by
    // 64 is undefined.
    const int bits = 8 * c->ByteSize;
    if (bits < 64)
        raw &= (1ull << bits) - 1;
    const bool is_signed = code == ATTR_SIGNED_INT_1 || code == ATTR_SIGNED_INT_2 || code == ATTR_SIGNED_INT_4 ||
                           code == ATTR_SIGNED_INT_8;
    // Sign extension for narrow signed types: a one-byte 0xFF has bit 7 set and becomes -1, while
    // the unsigned one stays 255.
    if (is_signed && bits < 64 && ((raw >> (bits - 1)) & 1))
        raw |= ~((1ull << bits) - 1);
    if (!is_signed && bits == 64 && (raw >> 63))
        return false; /* does not fit the signed 64-bit answer */
    if (value)
        *value = (int64_t)raw;
    return true;
}

bool Hopt_GetConstNodeAsDouble(const ILNode* node, double* value)
{
    if (!node || IL_Kind(node) != IL_CONST)
        return false;
    const Csym* c = IL_WordPtr<Csym>(node, IL_WORD_SYMBOL);
    if (!c)
        return false;
    const int32_t code = Csym_AttrCode(c);
    double d = 0;
    if (code == ATTR_FLOAT_4) {
        // The words hold the bit pattern, not a number, so it is copied with memcpy; a cast would
        // convert the integer's value instead.
        const uint32_t bits = Csym_Low(c);
        float f;
        std::memcpy(&f, &bits, 4);
        d = f;
    } else if (code == ATTR_FLOAT_8 || code == ATTR_FLOAT_16) {
        // ATTR_FLOAT_16 is read as a double from the same two words as ATTR_FLOAT_8.
        const uint64_t bits = ((uint64_t)Csym_High(c) << 32) | Csym_Low(c);
        std::memcpy(&d, &bits, 8);
    } else {
        return false;
    }
    if (!std::isfinite(d))
        return false;
    if (value)
        *value = d;
    return true;
}

bool Hopt_IsFiniteFloatConst(const ILNode* node) { return Hopt_GetConstNodeAsDouble(node, nullptr); }

namespace {

// Lets a plain variable leaf match its optimizer form: IL_ID pairs with IL_OPT_ID and IL_TEMP with
// IL_OPT_TEMP. Other kinds, the LIL ones included, stand for themselves.
int32_t identity_kind(int32_t k)
{
    if (k == IL_OPT_ID)
        return IL_ID;
    if (k == IL_OPT_TEMP)
        return IL_TEMP;
    return k;
}

/* The symbol or temporary number of a variable leaf. */
uintptr_t leaf_identity(const ILNode* n)
{
    const int32_t k = IL_Kind(n);
    // An optimizer leaf keeps its symbol in the reference point; without one, word 3 is used as
    // for a plain leaf.
    if ((k == IL_OPT_ID || k == IL_OPT_TEMP) && RP(n))
        return RP(n)->SymbolWord;
    return IL_Word(n, 3);
}

} // namespace

bool Hopt_IsSameNode(const ILNode* a, const ILNode* b)
{
    // Two nulls are the same; a null and a node are not.
    if (!a || !b)
        return a == b;
    const int32_t ka = IL_Kind(a), kb = IL_Kind(b);
    if (identity_kind(ka) != identity_kind(kb))
        return false;
    const TypePair ta = IL_GetNodeType(a), tb = IL_GetNodeType(b);
    // The code alone is too coarse, as all structures share ATTR_STRUCTURE, so the raw attribute
    // must agree as well.
    if (Hopt_NodeAttrCode(a) != Hopt_NodeAttrCode(b) || ta.Attribute != tb.Attribute)
        return false;
    switch (identity_kind(ka)) {
    case IL_ID:
    case IL_TEMP:
        return leaf_identity(a) == leaf_identity(b);
    case IL_CONST:
    case IL_ARRAY_BASE:
    case IL_COMP:
    case IL_BIT_NOT:
        return IL_Word(a, 3) == IL_Word(b, 3);
    case IL_INDIRECT:
    case IL_BYTE_INDEX:
    case IL_ELEMENT:
        return IL_Word(a, 4) == IL_Word(b, 4);
    case IL_SCALE_INDEX:
        return IL_Word(a, 3) == IL_Word(b, 3) && IL_Word(a, 4) == IL_Word(b, 4);
    // These operators carry nothing else that is compared here; kind and type decide, and operands
    // are left to Hopt_IsSameExp. A kind with a distinguishing field of its own belongs in one of
    // the cases above.
    case IL_ABS:
    case IL_ADD:
    case IL_ADDRESS:
    case IL_BIT_AND:
    case IL_BIT_OR:
    case IL_BIT_XOR:
    case IL_CONV:
    case IL_DIV:
    case IL_LSHIFT:
    case IL_RSHIFT:
    case IL_MAX:
    case IL_MIN:
    case IL_MINUS:
    case IL_MOD:
    case IL_MUL:
    case IL_SUB:
    case IL_SQUARE_ROOT:
        return true;
    default:
        return false; /* kinds whose fields are not compared here are never the same */
    }
}

// Matches the node first, then its children recursively. False means only that equality was not
// shown: one kind unknown to Hopt_IsSameNode anywhere in the trees is enough for it.
bool Hopt_IsSameExp(const ILNode* a, const ILNode* b)
{
    if (!a || !b)
        return a == b;
    if (!Hopt_IsSameNode(a, b))
        return false;
    /* a list is never the same expression */
    return IL_HasWalkableShape(a) && IL_Shape(a) != IL_SHAPE_LIST &&
           IL_AllChildPairs(a, b, [](const ILNode* x, const ILNode* y) { return Hopt_IsSameExp(x, y); });
}

/* The same variable, or the same array element: the subscripts pair off
 * as the same expressions. */
bool Hopt_IsSameAccess(const ILNode* a, const ILNode* b)
{
    // Hopt_IsSameNode rejects IL_SUBSCRIPT_INDEX, so an element pair is compared by hand below. A
    // subscript index nested inside a subscript still goes through Hopt_IsSameExp and therefore
    // never matches.
    if (!a || !b || IL_Kind(a) != IL_SUBSCRIPT_INDEX || IL_Kind(b) != IL_SUBSCRIPT_INDEX)
        return Hopt_IsSameExp(a, b);
    if (Hopt_NodeAttrCode(a) != Hopt_NodeAttrCode(b) || IL_OperandCount(a) != IL_OperandCount(b))
        return false;
    for (int32_t i = 1; i <= IL_OperandCount(a); ++i) {
        const ILNode* x = IL_Op(a, i);
        const ILNode* y = IL_Op(b, i);
        if (x && y && IL_Kind(x) == IL_SUBSCRIPT_LIST && IL_Kind(y) == IL_SUBSCRIPT_LIST) {
            auto ex = IL_Elements(x).begin();
            auto ey = IL_Elements(y).begin();
            const auto end = IL_Elements(x).end();
            for (; ex != end && ey != end; ++ex, ++ey)
                if (!Hopt_IsSameExp(*ex, *ey))
                    return false;
            // Without this test a list that is a prefix of the other would pass as the same.
            if (ex != end || ey != end)
                return false;
        } else if (!Hopt_IsSameExp(x, y)) {
            return false;
        }
    }
    return true;
}

// Pre-order search that stops at the first match. The predicate is called on the root too, and
// never on null.
bool Hopt_TreeHasNodeWith(const ILNode* tree, bool (*predicate)(const ILNode*))
{
    if (!tree)
        return false;
    if (predicate(tree))
        return true;
    return IL_AnyChild(tree, [&](const ILNode* c) { return Hopt_TreeHasNodeWith(c, predicate); });
}

namespace {

bool is_def_leaf(const ILNode* n) { return Hopt_IsOptVarNode(n) && RP(n) && RP_IsDef(RP(n)); }

bool is_def_or_unopt_leaf(const ILNode* n)
{
    if (!Hopt_IsOptVarNode(n) || !RP(n))
        return false;
    if (RP_IsDef(RP(n)))
        return true;
    // A mere use of an unoptimizable Object counts only while the option is on; a definition
    // counts in either case.
    return opt_hopt_volatile_is_side_effect && RP(n)->Object && RP(n)->Object->AnalysisLevel == UNOPTIMIZABLE;
}

} // namespace

bool Hopt_TreeHasDefNode(const ILNode* tree) { return Hopt_TreeHasNodeWith(tree, is_def_leaf); }
bool Hopt_TreeHasDefOrUnoptVar(const ILNode* tree) { return Hopt_TreeHasNodeWith(tree, is_def_or_unopt_leaf); }

bool Hopt_IsFixedPointExpNode(const ILNode* node)
{
    // Leaves are excluded, so a variable or constant of such a type answers false. The range test
    // below relies on the order of the ATTR codes.
    if (!node || IL_Shape(node) == IL_SHAPE_LEAF)
        return false;
    const int32_t code = Hopt_NodeAttrCode(node);
    return code >= ATTR_SIGNED_FIXED_2 && code <= ATTR_SIGNED_ACCUM_8;
}

namespace {

/* Whether the Object has a reference in a block of the loop or of a loop inside it. */
bool referenced_in_loop(const Object* o, const Loop* l)
{
    for (const BBlockListNode* n = l->BBlockList; n; n = n->next)
        if (n->block && Get_RefBlock_In_BBlock(n->block, o))
            return true;
    for (const Loop* c = l->FirstChildLoop; c; c = c->NextLoop)
        if (referenced_in_loop(o, c))
            return true;
    return false;
}

} // namespace

bool Hopt_IsAliasFreeInLoop(const Object* object, const Loop* loop)
{
    if (!object)
        return false;
    // No alias at all settles the question, even for a null loop.
    if (!object->AliasObjects)
        return true;
    if (!opt_hopt_optimize_alias_var || !loop)
        return false;
    /* the one alias is the Object the variable is bound to, which the loop never touches */
    const DictSymbol* s = object->Symbol;
    if (!s || !(s->StorageFlags & SYM_HAS_BASE_SYMBOL) || !s->BaseSymbol)
        return false;
    const Object* bound = static_cast<const Object*>(s->BaseSymbol->OptInfo);
    if (!bound)
        return false;
    // One alias other than the bound Object is enough to refuse, since only the bound Object is
    // looked for in the loop.
    for (const AliasEntry* e = object->AliasObjects; e; e = e->Next)
        if (e->Object != bound)
            return false;
    return !referenced_in_loop(bound, loop);
}

void Hopt_RegisterTreeToReanalyze(const ILNode* tree)
{
    // The predicate returns false on purpose: a true would end the search and leave the remaining
    // variables unregistered.
    Hopt_TreeHasNodeWith(tree, [](const ILNode* n) {
        if (Hopt_IsOptVarNode(n))
            if (Object* o = Get_Object_Of_Node(n))
                RegisterObjectToReanalyze(o);
        return false;
    });
}

/* The type pair of the attribute code, not the code itself as the type
 * code: a reference of the temporary must type as a word. */
Object* Hopt_NewIntTemp(void) { return Create_Temp_Object(PE_TypeOfCode(ATTR_SIGNED_INT_4), 1); }

int32_t Hopt_CountListElements(const ILNode* list) { return list ? IL_ListLength(list) : 0; }

ILNode* Hopt_GetIfCondition(const ILNode* statement)
{
    return statement && IL_Kind(statement) == IL_IF ? IL_Op(statement, 1) : nullptr;
}

// Checks the leaves only. A leaf that is neither a constant nor a reference with an Object counts
// as changed, because no definitions can be looked up for it. The unnamed mode argument has no
// effect.
bool Hopt_IsExpUnchangedBetween(const ILNode* tree, ILNode* node, int32_t, BBlock* block)
{
    if (!tree || !node || !block)
        return false;
    bool unchanged = true;
    IL_VisitPreOrder(tree, [&](const ILNode* n) {
        if (!unchanged || IL_OperandCount(n) > 0 || IL_Kind(n) == IL_CONST)
            return;
        Object* o = Hopt_IsOptVarNode(n) && RP(n) ? RP(n)->Object : nullptr;
        if (!o || Def_Exists_Between_Node_And_BBlock(o, node, block))
            unchanged = false;
    });
    return unchanged;
}

bool Hopt_IsExpUnchangedUntil(const ILNode* tree, ILNode* to, BBlock* block)
{
    // The range starts at the statement holding the tree; a tree without a statement head answers
    // false.
    ILNode* from = tree ? IL_GetStmtHead(tree) : nullptr;
    if (!from)
        return false;
    if (!to)
        return Hopt_IsExpUnchangedBetween(tree, from, 0, block);
    bool unchanged = true;
    IL_VisitPreOrder(tree, [&](const ILNode* n) {
        if (!unchanged || IL_OperandCount(n) > 0 || IL_Kind(n) == IL_CONST)
            return;
        Object* o = Hopt_IsOptVarNode(n) && RP(n) ? RP(n)->Object : nullptr;
        if (!o || Def_Exists_Between_Nodes(o, from, to))
            unchanged = false;
    });
    return unchanged;
}

// The nest's own siblings are not looked at, only those of the loops below it. A holding B holding
// C passes; A holding B and then D fails at B. A null nest answers false.
bool Hopt_IsSingleChainNest(const Loop* nest)
{
    for (const Loop* l = nest ? nest->FirstChildLoop : nullptr; l; l = l->FirstChildLoop)
        if (l->NextLoop)
            return false;
    return nest != nullptr;
}
