/*
 * Operand classes, the location-comparison matrix and the statement questions
 * of the node-sequence peephole and the node checks.  The matrix is data: a
 * table of 81 cells, each a comparison routine for one pair of leaf kinds or
 * a constant answer, read by compareLocation.
 */
#include "KXLOPT/COMBINE/get_something.h"

#include <cstring>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "MD/md_regs.h"
#include "Option/kx_option.h"

namespace {

// Answers whether two leaves share a location, and what a statement computes, needs or leaves
// behind. For a comparison, classifyLeafPair turns the two kinds into a row and a column, and
// compareLocation returns the cell's constant or calls its routine, where -1 means the same place,
// 1 a possible or partial overlap and 0 no overlap. The routines look at registers first and fall
// back on names or Objects when a register is missing. The statement questions start from
// getOperationOfStmtHead or a leaf's RefPoint and answer -1 when in doubt.
[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

bool is_leaf(const ILNode* n) { return n && IL_Shape(n) == IL_SHAPE_LEAF; }

// A missing Object counts as unoptimizable, so callers need no null test of their own.
bool unoptimizable(const Object* o) { return !o || o->AnalysisLevel == UNOPTIMIZABLE; }

Object* object_of(const ILNode* n) { return Lil_OptObject(n); }

/* What a plain leaf names: its symbol, constant or temporary. */
uintptr_t named_thing(const ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_BASE_ADDRESS:
    case IL_LIL_ID:
    case IL_LIL_CONST: return IL_Word(n, IL_WORD_SYMBOL);
    case IL_LIL_TEMP: return (uint32_t)IL_Word32(n, IL_WORD_LIL_TEMP);
    default: return 0;
    }
}

/* Both bound to one register: 1 when one is the whole register and the
 * other a part, -1 for the same part; 2 when that does not settle it. */
int32_t same_bound_register(int32_t ra, int32_t rb, int32_t pa, int32_t pb)
{
    // Zero means no register is bound. Register 4 whole against 4 whole gives -1, 4 whole against
    // one part of 4 gives 1, and two different parts of 4 give 2, which the callers without a name
    // or Object to fall back on turn into 0.
    if (ra != 0 && ra == rb) {
        if (pa == pb)
            return -1;
        if (pa == LILREG_PART_PAIR || pb == LILREG_PART_PAIR)
            return 1;
    }
    return 2;
}

/* Two dictionary constants of one value, type and base symbol. */
bool same_constant(const ILNode* a, const ILNode* b)
{
    if (named_thing(a) == named_thing(b))
        return true;
    // Two base addresses are equal only by their symbol; comparing by value is for constants that
    // have separate dictionary entries.
    if (IL_Kind(a) != IL_LIL_CONST || IL_Kind(b) != IL_LIL_CONST)
        return false;
    const Csym* x = IL_WordPtr<Csym>(a, IL_WORD_SYMBOL);
    const Csym* y = IL_WordPtr<Csym>(b, IL_WORD_SYMBOL);
    // The size is checked against the ConstValue buffer before memcmp uses it, so a negative or
    // oversized ByteSize makes the constants unequal.
    if (!x || !y || x->ByteSize != y->ByteSize || x->Attribute != y->Attribute || x->TypeWord != y->TypeWord ||
        x->BaseSymbol != y->BaseSymbol || x->ByteSize < 0 || x->ByteSize > (int32_t)sizeof x->ConstValue)
        return false;
    return std::memcmp(x->ConstValue, y->ConstValue, (size_t)x->ByteSize) == 0;
}

int32_t sameConstOrSymbol(const ILNode* a, const ILNode* b)
{
    const int32_t ra = getLeafRegNo(a), rb = getLeafRegNo(b);
    if (ra != 0 && ra == rb)
        return -1;
    // Equal constants held in two different registers are two locations, so the value decides only
    // while at least one leaf has no register.
    if (same_constant(a, b) && (ra == 0 || rb == 0))
        return -1;
    return 0;
}

/* LIL_ID against LIL_ID, LIL_TEMP against LIL_TEMP, REG against REG. */
int32_t samePlain(const ILNode* a, const ILNode* b, bool by_name)
{
    const int32_t ra = getLeafRegNo(a), rb = getLeafRegNo(b);
    const int32_t r = same_bound_register(ra, rb, getLeafRegPart(a), getLeafRegPart(b));
    if (r != 2)
        return r;
    // As with constants, the name settles the matter only when a register is missing: one name in
    // registers 3 and 5 gives 0.
    if (by_name && named_thing(a) == named_thing(b) && (ra == 0 || rb == 0))
        return -1;
    return 0;
}
int32_t sameLilId(const ILNode* a, const ILNode* b) { return samePlain(a, b, true); }
int32_t sameLilTemp(const ILNode* a, const ILNode* b) { return samePlain(a, b, true); }
// A REG has no name: named_thing gives 0 for both leaves, so comparing by name would make any two
// REGs equal once one lacks a number.
int32_t sameRegister(const ILNode* a, const ILNode* b) { return samePlain(a, b, false); }

int32_t sameReference(const ILNode* a, const ILNode* b)
{
    Object* oa = object_of(a);
    Object* ob = object_of(b);
    // Without usable data flow nothing can be proved about the reference, so an overlap is
    // assumed.
    if (unoptimizable(oa) || unoptimizable(ob))
        return 1;
    const int32_t ra = getLeafRegNo(a), rb = getLeafRegNo(b);
    const int32_t pa = getLeafRegPart(a), pb = getLeafRegPart(b);
    // An array reference may mean any element, and one Object may be referenced inside the other;
    // in both cases differing registers do not prove separate places.
    const bool doubtful = isArrayLeaf(a) == -1 || isArrayLeaf(b) == -1 ||
                          (oa != ob && Is_Object_Of_Node_Referenced_In_Tree(a, b));
    // Only the same register with the same part is certain here. Register 4 against 5, which would
    // give 0 for plain scalars, gives 1.
    if (doubtful)
        return ra != 0 && ra == rb && pa == pb ? -1 : 1;
    const int32_t r = same_bound_register(ra, rb, pa, pb);
    if (r != 2)
        return r;
    // The same Object with a register missing on either side is the same place; two known but
    // different registers fall through to 0.
    if (oa == ob && (ra == 0 || rb == 0))
        return -1;
    return 0;
}

/* REG r against OPT_REG o. */
int32_t sameRegisterAndReference(const ILNode* r, const ILNode* o)
{
    if (unoptimizable(object_of(o)))
        return 1;
    // Registers alone decide between a REG and an OPT_REG, so an unsettled 2 becomes 0.
    const int32_t v = same_bound_register(getLeafRegNo(r), getLeafRegNo(o), getLeafRegPart(r), getLeafRegPart(o));
    return v == 2 ? 0 : v;
}

int32_t sameOptRegister(const ILNode* a, const ILNode* b)
{
    if (unoptimizable(object_of(a)) || unoptimizable(object_of(b)))
        return 1;
    // The Objects serve only the test above; whether the two leaves meet is decided by register
    // number and part.
    const int32_t v = same_bound_register(getLeafRegNo(a), getLeafRegNo(b), getLeafRegPart(a), getLeafRegPart(b));
    return v == 2 ? 0 : v;
}

// A cell without a routine answers with its constant: K0 for no overlap, K1 for a possible one.
constexpr LocationCell K0{nullptr, 0, 0};
constexpr LocationCell K1{nullptr, 0, 1};
constexpr LocationCell CS{sameConstOrSymbol, 0, 0};
constexpr LocationCell ID{sameLilId, 0, 0};
constexpr LocationCell TP{sameLilTemp, 0, 0};
constexpr LocationCell SR{sameReference, 0, 0};
// The swapped form puts the LIL_OPT_ID first for a LIL_OPT_TEMP row as well, so the one-way Object
// test in sameReference is asked the same way in both orders.
constexpr LocationCell SRx{sameReference, 1, 0};
constexpr LocationCell RG{sameRegister, 0, 0};
constexpr LocationCell RR{sameRegisterAndReference, 0, 0};
// sameRegisterAndReference expects the REG first and takes the Object from its second argument, so
// an OPT_REG row has to swap.
constexpr LocationCell RRx{sameRegisterAndReference, 1, 0};
constexpr LocationCell OR{sameOptRegister, 0, 0};

} // namespace

/* rows: the first leaf's class; columns: the second leaf's */
const LocationCell locationMatrix[LEAF_CLASS_COUNT][LEAF_CLASS_COUNT] = {
    /*                BASE IMM CONST ID  OPT_ID TEMP OPT_TEMP REG OPT_REG */
    /* BASE_ADDRESS */ {CS, K0, K1, K1, K1, K1, K1, K1, K1},
    /* IMMEDIATE    */ {K0, K0, K0, K0, K0, K0, K0, K0, K0},
    /* LIL_CONST    */ {K1, K0, CS, K1, K0, K1, K0, K1, K1},
    /* LIL_ID       */ {K1, K0, K1, ID, K1, K1, K1, K1, K1},
    /* LIL_OPT_ID   */ {K1, K0, K0, K1, SR, K1, SR, K1, K1},
    /* LIL_TEMP     */ {K1, K0, K1, K1, K1, TP, K1, K1, K1},
    /* LIL_OPT_TEMP */ {K1, K0, K0, K1, SRx, K1, SR, K1, K1},
    /* REG          */ {K1, K0, K1, K1, K1, K1, K1, RG, RR},
    /* OPT_REG      */ {K1, K0, K1, K1, K1, K1, K1, RRx, OR},
};

uint32_t lilOperationFlags(const ILNode* op)
{
    // Word 3 is read only for kinds that are typed and have payload enough; null and other nodes
    // count as having no flags set.
    if (!op || !IL_KindTable[IL_Kind(op)].typed || IL_KindTable[IL_Kind(op)].payload < 12)
        return 0;
    return (uint32_t)IL_Word(op, 3);
}

ILNode* getOperationOfStmtHead(const ILNode* h)
{
    if (!h || IL_Kind(h) != IL_LIL_STMT_HEAD)
        fail(__LINE__, "引数がLIL_STMT_HEADノードでない");
    ILNode* s = IL_Op(h, 1);
    // An empty statement answers with its own head, so callers can still take the kind of the
    // result.
    if (!s)
        return const_cast<ILNode*>(h);
    if (IL_Kind(s) == IL_LIL_ASSIGN) {
        // In an assignment to memory the store on the left is the operation; otherwise it is the
        // right-hand side.
        ILNode* d = IL_Op(s, 1);
        if (d && (IL_Kind(d) == IL_STORE || IL_Kind(d) == IL_POSTSTORE))
            return d;
        return IL_Op(s, 2);
    }
    return s;
}

ILNode* getRegisterOperandOfAssign(const ILNode* a)
{
    if (!a || IL_Kind(a) != IL_LIL_ASSIGN)
        fail(__LINE__, "引数がLIL_ASSIGNノードでない");
    ILNode* d = IL_Op(a, 1);
    // For a register assignment this is the destination; for a store it is operand 2, the value
    // being stored. Other shapes are an internal error.
    if (d && (is_leaf(d) || IL_Kind(d) == IL_PAIR))
        return d;
    if (d && (IL_Kind(d) == IL_STORE || IL_Kind(d) == IL_POSTSTORE))
        return IL_Op(a, 2);
    fail(__LINE__, "LIL演算木の形がおかしい");
}

int32_t getLeafRegNo(const ILNode* x)
{
    if (!is_leaf(x))
        fail(__LINE__, "リーフノードがおかしい");
    switch (IL_Kind(x)) {
    case IL_BASE_ADDRESS: return Lil_GetField(x, LF_LilIdRequiredRegNo); /* laid out as a LIL_ID */
    case IL_LIL_CONST:
    case IL_LIL_ID:
    case IL_LIL_TEMP:
    case IL_REG:
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG: return MD_GetRegisterNumberOfLeaf(x);
    // IMMEDIATE ends here too. The comparisons never ask for its register because its row and
    // column hold only constants.
    default: fail(__LINE__, "リーフノードがおかしい");
    }
}

int32_t getLeafRegPart(const ILNode* x)
{
    if (!is_leaf(x))
        fail(__LINE__, "リーフノードがおかしい");
    switch (IL_Kind(x)) {
    // These kinds count as the whole register, so against a part of the same register they give a
    // partial overlap.
    case IL_BASE_ADDRESS:
    case IL_LIL_CONST: return LILREG_PART_PAIR;
    default: return MD_GetRegisterPartOfLeaf(x);
    }
}

void classifyLeafPair(const ILNode* a, const ILNode* b, int32_t* ca, int32_t* cb)
{
    // The class numbers index locationMatrix, so they must follow the order of its rows and
    // columns.
    auto cls = [](const ILNode* n) -> int32_t {
        switch (IL_Kind(n)) {
        case IL_BASE_ADDRESS: return LEAF_BASE_ADDRESS;
        case IL_IMMEDIATE: return LEAF_IMMEDIATE;
        case IL_LIL_CONST: return LEAF_LIL_CONST;
        case IL_LIL_ID: return LEAF_LIL_ID;
        case IL_LIL_OPT_ID: return LEAF_LIL_OPT_ID;
        case IL_LIL_TEMP: return LEAF_LIL_TEMP;
        case IL_LIL_OPT_TEMP: return LEAF_LIL_OPT_TEMP;
        case IL_REG: return LEAF_REG;
        case IL_OPT_REG: return LEAF_OPT_REG;
        default: return -1;
        }
    };
    const int32_t x = is_leaf(a) ? cls(a) : -1;
    if (x < 0)
        fail(__LINE__, "第一のノードがリーフでない");
    const int32_t y = is_leaf(b) ? cls(b) : -1;
    if (y < 0)
        fail(__LINE__, "第二のノードがリーフでない");
    *ca = x;
    *cb = y;
}

int32_t compareLocation(const ILNode* a, const ILNode* b)
{
    int32_t ca = 0, cb = 0;
    classifyLeafPair(a, b, &ca, &cb);
    // A REG against a LIL_ID finds K1 and answers 1 without a call; a LIL_CONST against a
    // LIL_OPT_ID finds K0 and answers 0.
    const LocationCell& c = locationMatrix[ca][cb];
    if (!c.compare)
        return c.constant;
    return c.swapped ? c.compare(b, a) : c.compare(a, b);
}

bool isSameLocation(const ILNode* a, const ILNode* b)
{
    // A possible overlap, 1, is not enough here. Null and inner nodes are turned away first,
    // because classifyLeafPair would raise an error on them.
    return is_leaf(a) && is_leaf(b) && compareLocation(a, b) == -1;
}

int32_t hasCarryBorrowDependence(const ILNode* h)
{
    const int32_t level = opt_lopt_level_of_carry_borrows_dependence;
    if (level == 0)
        return 0;
    const ILNode* op = getOperationOfStmtHead(h);
    // A call is assumed to involve the carry, both as the statement itself and further down the
    // list.
    if (IL_Kind(op) == IL_MACHINE_CALL)
        return -1;
    // A statement that leaves no carry behind has nothing a later one could depend on.
    if (!Lil_IsCarryKind(IL_Kind(op)) || !(lilOperationFlags(op) & LIL_FLAG_SETS_CARRY))
        return 0;
    for (const ILNode* n = IL_NextElement(h); n; n = IL_NextElement(n)) {
        const ILNode* o = getOperationOfStmtHead(n);
        if (IL_Kind(o) == IL_MACHINE_CALL)
            return -1;
        if (!Lil_IsCarryKind(IL_Kind(o)))
            continue;
        const uint32_t f = lilOperationFlags(o);
        // The use is tested before the set: an operation that does both still reads the carry of
        // h.
        if (f & LIL_FLAG_USES_CARRY)
            return -1;
        if (f & LIL_FLAG_SETS_CARRY)
            return 0;
    }
    // The list ended with the carry neither read nor replaced. Level 1 takes it as dead there,
    // while level 2 and above assume a later reader.
    return level >= 2 ? -1 : 0;
}

// Answers 0 only when the value is shown to be dead and -1 in every doubtful case, so a caller may
// drop the value only on 0.
int32_t isValueNeededAfter(const ILNode* x)
{
    ILNode* r = Get_RefPoint_Node_Of_Exp(const_cast<ILNode*>(x));
    if (!r || !RP(r))
        return -1;
    const RefPoint* p = RP(r);
    if (unoptimizable(p->Object))
        return -1;
    if (isArrayLeaf(r) == -1)
        return -1;
    // A dependence that crosses the boundary may involve references that the NextRef chain does
    // not show.
    if (RP_Is(p, RF_HasDependenceToOutside) || RP_Is(p, RF_HasDependenceFromOutside))
        return -1;
    // With no later reference, the value is dead only if the Object is not live at the exit of its
    // block; an unknown block counts as needed.
    if (!p->NextRef) {
        BBlock* b = p->RefBlock ? p->RefBlock->BBlock : IL_GetBBlockOfNode(r);
        if (p->Object && b && !Is_Object_Live_At_BBlock_Exit(b, p->Object))
            return 0;
        return -1;
    }
    const RefPoint* q = RP(p->NextRef);
    // Only a certain definition ends the value. If the next reference is a use, or a definition
    // that is not a TRUE_REF, the old value may still be read.
    return q && RP_Kind(q) == REF_DEFINE && RP_Type(q) == TRUE_REF ? 0 : -1;
}

int32_t compareStmtOrder(const ILNode* a, const ILNode* b)
{
    // 1 stands for no comparable order, given for a null node or for different blocks. -1 means b
    // comes before a, and 0 that this was not found.
    if (!a || !b)
        return 1;
    const ILNode* ha = IL_GetStmtHead(a);
    const ILNode* hb = IL_GetStmtHead(b);
    if (!ha || !hb)
        return 0;
    if (IL_GetBBlockOfNode(ha) != IL_GetBBlockOfNode(hb))
        return 1;
    if (CflowIsNodeBefore(hb, ha) == 1)
        return -1;
    // Within one statement the order of the two nodes themselves decides.
    if (ha == hb && CflowIsNodeBefore(b, a) == 1)
        return -1;
    return 0;
}

int32_t compareStmtOrderForTable(const ILNode* existing, const ILNode* added)
{
    // The existing entry is the first argument, so -1 means the added node comes earlier.
    return compareStmtOrder(existing, added);
}

ILNode* makeCompareNode(ILNode* a, ILNode* b)
{
    ILNode* c = IL_NewNode(IL_INT_COMP);
    // The condition bits are cleared so that the new node starts without a condition; the other
    // bits of the word are kept.
    IL_SetWord(c, 3, IL_Word(c, 3) & ~(uintptr_t)LIL_FLAG_CONDITION_MASK);
    // A null operand becomes a whole REG with number 0, which means no register is chosen yet, so
    // both operands exist afterwards.
    auto operand = [](ILNode* n) {
        if (n)
            return n;
        ILNode* r = IL_NewNode(IL_REG);
        Lil_SetField(r, LF_RegNo, 0);
        Lil_SetField(r, LF_RegPart, LILREG_PART_PAIR);
        return r;
    };
    a = operand(a);
    b = operand(b);
    IL_SetOp(c, 1, a);
    // The parent link must be set along with the operand, because code that climbs the tree
    // depends on it. A node passed in is taken over: its former parent link is lost.
    IL_SetParent(a, c);
    IL_SetOp(c, 2, b);
    IL_SetParent(b, c);
    return c;
}
