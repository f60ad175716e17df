/*
 * Questions the pattern-match passes share.  A value kept in R0 across an
 * immediate still to be revised may lose R0 to the index register that the
 * stack offset needs once the frame is laid out.
 */
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/checked_arith.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/PEEPHOLE/lopt_tree_queries.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"

namespace {

// Being noreturn, it lets findRegisterObject end in a call to it without a return value.
[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

// Climbs from any node to the head of its statement and gives the head's operand 1, the statement
// itself. Null comes back for a null node or one without a head, so callers test the result once.
const ILNode* stmt_of(const ILNode* n)
{
    const ILNode* h = n ? IL_GetStmtHead(n) : nullptr;
    return h ? IL_Op(h, 1) : nullptr;
}

// Swaps a dummy reference for the true one it stands for, because the order and block tests that
// follow need a node with a place in a statement.
const ILNode* true_ref(const ILNode* n)
{
    if (n && IL_IsOptimizerKind(IL_Kind(n)) && RP(n) && RP(n)->TrueRefPoint)
        return RP(n)->TrueRefPoint;
    return n;
}

// Visits a node before its children and stops at the first hit. The hit test comes before the
// shape check, so a node that matches is reported without its children being looked at.
template <typename Hit> int32_t walk(const ILNode* t, Hit hit)
{
    if (!t)
        return 0;
    if (hit(t))
        return 1;
    if (!IL_HasWalkableShape(t))
        fail(__LINE__, "子供の数がおかしい");
    return IL_AnyChild(t, [&](const ILNode* c) { return walk(c, hit) != 0; }) ? 1 : 0;
}

/* The references of an Object in a block, an omitted table replaced by the
 * one that stands for it. */
const RefBlock* refs_in_block(BBlock* b, const Object* o)
{
    const RefBlock* rb = b && o ? Get_RefBlock_In_BBlock(b, o) : nullptr;
    // The omitted table is not the one to read references from; without this step a block could
    // look free of references to the object.
    if (rb && RB_Is(rb, RBF_RefPointIsOmitted))
        rb = rb->RefBlockOfDummy;
    return rb;
}

// An unknown reference counts as a read, so a register touched in an unclear way is not taken for
// unread.
bool reads(const RefPoint* r)
{
    const int32_t k = RP_Kind(r);
    return k == REF_UNKNOWN || k == REF_USE || k == REF_DEFINE_AND_USE;
}

bool full_dependences(const ILNode* leaf) { return leaf && isRefPointOfKind3(leaf); }

bool same_block(const ILNode* a, const ILNode* b)
{
    const ILNode* ha = IL_GetStmtHead(a);
    const ILNode* hb = IL_GetStmtHead(b);
    // The block must also exist: two nodes that both lack a block do not count as sharing one.
    return ha && hb && IL_GetBBlockOfNode(ha) && IL_GetBBlockOfNode(ha) == IL_GetBBlockOfNode(hb);
}

// Indexed directly by register code, 1 for R0 up to 16 for R15; slot 0 stays unused. An entry
// means something only while its object is non-null, since a refill clears that field alone.
GeneralRegisterEntry general_registers[17];

} // namespace

// Accepts any node inside the statement, not just its top. The two outputs are written only on
// success, so a caller must preset them or test the result first.
int32_t getCopyPairOfStmt(const ILNode* node, ILNode** dst, ILNode** src)
{
    const ILNode* s = stmt_of(node);
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2) || IL_Kind(IL_Op(s, 2)) != IL_INT_COPY)
        return 0;
    *dst = IL_Op(s, 1);
    *src = IL_Op(IL_Op(s, 2), 1);
    return 1;
}

int32_t getLoadConstOfStmt(const ILNode* node, ILNode** dst, ILNode** constant)
{
    const ILNode* s = stmt_of(node);
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2) || IL_Kind(IL_Op(s, 2)) != IL_LOAD_CONSTANT)
        return 0;
    *dst = IL_Op(s, 1);
    *constant = IL_Op(IL_Op(s, 2), 1);
    return 1;
}

int32_t isLogicalOperation(const ILNode* n)
{
    const int32_t k = n ? IL_Kind(n) : 0;
    return k == IL_AND || k == IL_EXCLUSIVE_OR || k == IL_OR ? 1 : 0;
}

int32_t isOptRegWithRequiredNo(const ILNode* n, int32_t code)
{
    return n && IL_Kind(n) == IL_OPT_REG && RP(n) && Lil_OptRegNo(n) == code ? 1 : 0;
}

int32_t isSigned8BitImmediate(const ILNode* n)
{
    if (!n || IL_Kind(n) != IL_IMMEDIATE || Lil_GetField(n, LF_KindOfImmediate) != 0)
        return 0;
    // Only the low 32 bits are judged, as a signed number: 0xFFFFFF80 is -128 and passes, while
    // 200 or 255 is refused although it would fit an unsigned byte.
    const int32_t v = (int32_t)(uint32_t)Lil_ImmediateValue(n);
    return v >= -128 && v <= 127 ? 1 : 0;
}

int32_t isTbitRegLeaf(const ILNode* leaf)
{
    return getRegNoOfLilLeaf(leaf) == 18 && MD_GetRegisterPartOfLeaf(leaf) == 0 ? 1 : 0;
}

int32_t isPlainImmediateOf(const ILNode* n, int32_t value)
{
    if (!n || IL_Kind(n) != IL_IMMEDIATE || Lil_GetField(n, LF_KindOfImmediate) != 0 ||
        Lil_GetField(n, LF_FieldSelector) != 0 || Lil_GetField(n, LF_NeedRevise) != 0 ||
        Lil_GetField(n, LF_ImmediateIsOffsetFromSP) != 0)
        return 0;
    // The wanted value is widened with its sign, so a negative one such as -1 matches only an
    // immediate sign-extended the way makeImmediateFromLilConst builds it.
    return Lil_ImmediateValue(n) == (int64_t)value ? 1 : 0;
}

// True for 1, 2, 4 and so on up to 128. Zero and negative numbers are turned away before the power
// test, and 96 fails it because two bits are set.
int32_t isSingleBitOfByte(int32_t v) { return v > 0 && v <= 128 && IsPowerOfTwo(v) ? 1 : 0; }

int32_t isPlainLoadConstToR0(const ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2) || IL_Kind(IL_Op(s, 2)) != IL_LOAD_CONSTANT ||
        !isOptRegWithRequiredNo(IL_Op(s, 1), 1))
        return 0;
    const ILNode* c = IL_Op(IL_Op(s, 2), 1);
    if (!c)
        return 0;
    // An immediate and a LIL_CONST carry their marks in different fields, so each kind is tested
    // by its own. An immediate marked for revision is not plain, as its final value is still open.
    if (IL_Kind(c) == IL_IMMEDIATE)
        return !Lil_GetField(c, LF_ImmediateIsOffsetFromSP) && !Lil_GetField(c, LF_NeedRevise) ? 1 : 0;
    if (IL_Kind(c) != IL_LIL_CONST)
        return 0;
    /* a plain number: no offset of the stack pointer or of GBR, relative to
     * no symbol */
    int32_t v = 0;
    return !Lil_GetField(c, LF_LilConstIsOffsetFromSP) && !Lil_GetField(c, LF_LilConstIsOffsetFromGBR) &&
                   isIntConstOrImmediate(c, &v)
               ? 1
               : 0;
}

// A 0 here means that no obstacle was found, and bad input gives 0 as well; hasTbitObstacleBetween
// answers 1 for the same input. A caller must therefore establish block and order itself where
// they matter.
int32_t hasReviseImmediateBetween(const ILNode* a, const ILNode* b)
{
    a = true_ref(a);
    b = true_ref(b);
    if (!a || !b || IL_GetBBlockOfNode(a) != IL_GetBBlockOfNode(b) || !CflowIsStmtBefore(a, b))
        return 0;
    if (treeHasReviseImmediate(a))
        return 1;
    const ILNode* hb = IL_GetStmtHead(b);
    // The statement of a was tested above and that of b is left out: with a in S1 and b in S4, the
    // statements looked at are S1, S2 and S3.
    for (const ILNode* h = IL_NextElement(IL_GetStmtHead(a)); h && h != hb; h = IL_NextElement(h))
        if (treeHasReviseImmediate(IL_Op(h, 1)))
            return 1;
    return 0;
}

// Follows the later references in the same block until one settles the question, and falls back on
// liveness at the block's exit when none does. A null leaf or one without reference data is
// reported as not dead.
int32_t isDeadAfterRefPoint(const ILNode* x)
{
    if (!x || !RP(x))
        return 0;
    for (const ILNode* r = RP(x)->NextRef; r && RP(r)->RefBlock == RP(x)->RefBlock; r = RP(r)->NextRef) {
        switch (RP_Kind(RP(r))) {
        case REF_UNKNOWN:
        case REF_USE:
        case REF_DEFINE_AND_USE:
            return 0;
        case REF_DEFINE:
            // Only a true definition ends the old value. A dummy one may leave it in place, so the
            // search goes on past it.
            if (RP_Type(RP(r)) == TRUE_REF)
                return 1;
            break;
        default:
            break;
        }
    }
    BBlock* b = IL_GetBBlockOfNode(x);
    return b && !Is_Object_Live_At_BBlock_Exit(b, RP(x)->Object) ? 1 : 0;
}

int32_t treeHasMachineCall(const ILNode* t)
{
    return walk(t, [](const ILNode* n) { return IL_Kind(n) == IL_MACHINE_CALL; });
}

// Any leaf of register 18 counts here, whatever its part, which is wider than isTbitRegLeaf with
// its part 0. A call counts because it may change T unseen.
int32_t treeTouchesTbitOrCall(const ILNode* t)
{
    return walk(t, [](const ILNode* n) {
        return IL_Kind(n) == IL_MACHINE_CALL || (IL_Shape(n) == IL_SHAPE_LEAF && MD_GetRegisterNumberOfLeaf(n) == 18);
    });
}

int32_t hasTbitObstacleBetween(const ILNode* a, const ILNode* b)
{
    a = true_ref(a);
    b = true_ref(b);
    // When the range cannot be established the answer is that an obstacle exists, so a caller
    // gives up its rewrite.
    if (!a || !b || IL_GetBBlockOfNode(a) != IL_GetBBlockOfNode(b) || !CflowIsStmtBefore(a, b))
        return 1;
    const ILNode* hb = IL_GetStmtHead(b);
    for (const ILNode* h = IL_NextElement(IL_GetStmtHead(a)); h && h != hb; h = IL_NextElement(h))
        if (treeTouchesTbitOrCall(IL_Op(h, 1)))
            return 1;
    return 0;
}

int32_t isExtensionRegisterLeaf(const ILNode*) { return 0; }

ILNode* makeImmediateFromLilConst(const ILNode* c)
{
    if (!c || IL_Kind(c) != IL_LIL_CONST)
        fail(__LINE__, "LIL_CONST 以外のノードがきた");
    int32_t v = 0;
    if (!lilGetIntConstValue(c, &v))
        fail(__LINE__, "LIL_CONST以外のノードがきた");
    // The upper word repeats the sign: -4 becomes 0xFFFFFFFC with 0xFFFFFFFF above it, and 4 gets
    // a zero upper word.
    ILNode* n = lilMakeImmediate((uint32_t)v, v < 0 ? 0xFFFFFFFFu : 0u);
    lilSetNodeAttr(n, lilGetNodeAttr(c));
    // The mark has to travel with the value; without it a stack offset would pass for a plain
    // number in tests such as isPlainImmediateOf.
    if (Lil_GetField(c, LF_LilConstIsOffsetFromSP))
        Lil_SetField(n, LF_ImmediateIsOffsetFromSP, 1);
    return n;
}

// Records the whole-register Object of each general register and searches its references only
// until the first read. The entries hold plain pointers into the object list, so they describe the
// function as it was when the table was filled.
void makeGeneralRegisterTable(void)
{
    for (GeneralRegisterEntry& e : general_registers)
        e.object = nullptr;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind != OBJ_REGISTER || Obj_RegPart(o) != DFLOW_WHOLE_REGISTER)
            continue;
        const int32_t code = Obj_Reg(o);
        if (code < 1 || code > 16)
            continue;
        int32_t use = 0;
        for (const RefBlock* rb = o->RefBlocks; rb && !use; rb = rb->NextRefBlockOfObject)
            for (const ILNode* r = rb->FirstRefPoint; r && !use; r = RP(r)->NextRef)
                use = reads(RP(r)) ? 1 : 0;
        general_registers[code] = {code, o, use};
    }
}

const GeneralRegisterEntry* generalRegisterEntry(int32_t code)
{
    return code >= 1 && code <= 16 ? &general_registers[code] : nullptr;
}

Object* findFreeRegisterInBB(BBlock* b)
{
    if (!b)
        return nullptr;
    // The scan runs upward, so R0 is offered first when it qualifies. A caller that cannot use R0
    // must test the result for it.
    for (int32_t code = 1; code <= 15; ++code) { /* R0 .. R14: never the stack pointer */
        const GeneralRegisterEntry& e = general_registers[code];
        if (e.code != code || !(code <= 8 || e.has_use))
            continue;
        if (isCalleeSavedRegUsed(code) || !e.object)
            continue;
        // Both tests are needed: a value may pass through the block without any reference in it,
        // and then only the liveness at the exit reveals it.
        if (Get_RefBlock_In_BBlock(b, e.object) || Is_Object_Live_At_BBlock_Exit(b, e.object))
            continue;
        if (code == 1 && b->Stmt && treeHasReviseImmediate(b->Stmt))
            continue;
        return e.object;
    }
    return nullptr;
}

int32_t isRegisterFreeBetween(const ILNode* from, const ILNode* to, int32_t code, Object** out)
{
    if (out)
        *out = nullptr;
    if (!from || !to || !same_block(from, to) || !CflowIsStmtBefore(from, to))
        return 0;
    const ILNode* hf = IL_GetStmtHead(from);
    const ILNode* ht = IL_GetStmtHead(to);
    // For R0 the statement of to is searched too, as the loop ends after ht, while the call search
    // below stops before it. An immediate still to be revised may claim R0 as its index register.
    if (code == 1)
        for (const ILNode* h = hf; h; h = h == ht ? nullptr : IL_NextElement(h))
            if (treeHasReviseImmediate(IL_Op(h, 1)))
                return 0;
    if (code >= 1 && code <= 8)
        for (const ILNode* h = hf; h && h != ht; h = IL_NextElement(h))
            if (treeHasMachineCall(IL_Op(h, 1)))
                return 0;
    const GeneralRegisterEntry* e = generalRegisterEntry(code);
    Object* o = e ? e->object : nullptr;
    if (!o)
        return 0;
    // The Object is handed out before the final verdict, so a non-null result does not mean that
    // the register is free; the return value decides.
    if (out)
        *out = o;
    BBlock* b = IL_GetBBlockOfNode(hf);
    if (const RefBlock* rb = refs_in_block(b, o)) {
        for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            // References before the range do not matter. The first one not before it decides
            // alone, because the loop returns on it.
            if (CflowIsStmtBefore(r, from))
                continue;
            /* the next reference must overwrite the whole register after the
             * range: a partial definition leaves the rest of the old value */
            return RP_Kind(RP(r)) == REF_DEFINE && RP_Type(RP(r)) == TRUE_REF && CflowIsStmtBefore(to, r) ? 1 : 0;
        }
    }
    return Is_Object_Live_At_BBlock_Exit(b, o) ? 0 : 1;
}

// Leaves that are no optimizer kind, such as constants, cannot change and give 0. The answer for
// an inner node is 1 as soon as one child gives 1.
int32_t treeIsModifiedBetween(const ILNode* t, ILNode* from, ILNode* to)
{
    if (!t)
        return 0;
    if (IL_Shape(t) == IL_SHAPE_LEAF) {
        if (!IL_IsOptimizerKind(IL_Kind(t)))
            return 0;
        Object* o = RP(t) ? RP(t)->Object : nullptr;
        // Without an analysable object nothing is known about its changes, so it is taken as
        // modified.
        if (!o || o->AnalysisLevel == UNOPTIMIZABLE)
            return 1;
        // A mere use in the range counts as well, so this is stricter than a test for changed
        // values.
        return Def_Exists_Between_Nodes(o, from, to) || Use_Exists_Between_Nodes(o, from, to) ? 1 : 0;
    }
    if (!IL_HasWalkableShape(t))
        fail(__LINE__, "子供の数がおかしい");
    return IL_AnyChild(t, [&](const ILNode* c) { return treeIsModifiedBetween(c, from, to) != 0; }) ? 1 : 0;
}

int32_t getUniqTstUseRefPoint(ILNode* d, ILNode** out)
{
    *out = nullptr;
    if (!d || !RP(d))
        return 0;
    const RefPoint* r = RP(d);
    /* a use beyond the scope is not on the dependence list */
    if (RP_Is(r, RF_HasDependenceFromOutside) || RP_Is(r, RF_HasDependenceToOutside) ||
        RP_Is(r, RF_PartOfDependenceIsOmitted))
        return 0;
    if (Dflow_IsSideEffectRef(d))
        fail(__LINE__, "ダミー変数には依存はない");
    const ILNode* compare = nullptr;
    ILNode* first = nullptr;
    // One unfit flow dependence rejects the whole definition. With TST(d, d) both dependences lead
    // to the same compare and its first operand is returned; if only the second operand is
    // reached, first stays null and the answer is 0.
    for (const Dependence* dep = r->DependenceList; dep; dep = dep->Next) {
        if (Dep_Kind(dep) != FLOW_DEPENDENCE)
            continue;
        ILNode* u = dep->OppositeSide;
        if (!(dep->DependFlagWord & DF_IsCertain) || !u || RP_Type(RP(u)) != TRUE_REF)
            return 0;
        const ILNode* p = Dflow_ParentAboveLinks(u);
        if (!p || IL_Kind(p) != IL_INT_COMP || Lil_GetField(p, LF_IntCompType) != COND_TST || (compare && p != compare))
            return 0;
        compare = p;
        if (IL_Op(p, 1) == u)
            first = u;
    }
    *out = first;
    return first ? 1 : 0;
}

// For b := copy(a) and c := copy(b) in one block, starting at a's definition gives the one of c.
// When the first step already fails, x itself is returned, so the result is null only for a null
// x.
ILNode* forwardCopyChainEnd(ILNode* x)
{
    if (!full_dependences(x))
        return x;
    BBlock* b = IL_GetBBlockOfNode(x);
    ILNode* c = x;
    for (;;) {
        ILNode* u = nullptr;
        if (!full_dependences(c) || !Get_Flow_Dep_Chain_Rev(c, &u) || !u || RP_Type(RP(u)) != TRUE_REF)
            break;
        const ILNode* copy = Dflow_ParentAboveLinks(u);
        const ILNode* assign = copy ? Dflow_ParentAboveLinks(copy) : nullptr;
        if (!assign || IL_Kind(copy) != IL_INT_COPY || IL_Kind(assign) != IL_LIL_ASSIGN || IL_Op(copy, 1) != u ||
            IL_GetBBlockOfNode(assign) != b)
            break;
        ILNode* dst = IL_Op(assign, 1);
        // The sole-use link was followed forward; this checks it backward. A use that a second
        // definition also reaches could hold another value, so the chain ends before it.
        if (!isRefPoint(dst) || !full_dependences(u) || getUniqDefineRefPoint(u) != c)
            break;
        c = dst;
    }
    return c;
}

int32_t isRegisterObjectFreeAfter(Object* o, const ILNode* s)
{
    if (!o || o->Kind != OBJ_REGISTER || Obj_Reg(o) < 1 || Obj_Reg(o) > 16)
        fail(__LINE__, "渡せる object は、汎用レジスタ R0～R15 のもののみ");
    // References of an object marked invalid are out of date, so they are rebuilt before the walk
    // below relies on them.
    if (Obj_Is(o, OF_IsInvalid))
        Reanalyze_Object_Now(o);
    BBlock* b = IL_GetBBlockOfNode(s);
    if (const RefBlock* rb = refs_in_block(b, o)) {
        for (const ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            /* a register's dummy reference (its definition at a call) has
             * no statement of its own: it stands where its true one does */
            const ILNode* at = RP(r)->TrueRefPoint && !IL_Parent(r) ? RP(r)->TrueRefPoint : r;
            if (CflowIsStmtBefore(at, s))
                continue;
            switch (RP_Kind(RP(r))) {
            case REF_DEFINE:
                return RP_Type(RP(r)) == TRUE_REF ? 1 : 0;
            // At a call this kind is accepted as the end of the old value; in another statement it
            // reads the register, so the value is still needed.
            case REF_DEFINE_AND_USE: {
                const ILNode* p = Dflow_ParentAboveLinks(r);
                return p && IL_Kind(p) == IL_MACHINE_CALL ? 1 : 0;
            }
            default:
                return 0;
            }
        }
    }
    if (!Is_Object_Live_At_BBlock_Exit(b, o))
        return 1;
    // With several scopes the code up to the function's end is not all in view, so a live register
    // is taken as needed.
    if (!CflowHasSingleScope())
        return 0;
    /* live on to the function's end: free when no return reads it on the way */
    int32_t returns = 0;
    for (BBlock* x = CflowDFN_LastBB(); x; x = x->Ext ? x->Ext->DFN_Prev : nullptr) {
        ILNode* ret = BBlock_GetEndStmt(x, 0);
        if (!ret || IL_Kind(ret) != IL_LIL_RETURN)
            continue;
        ILNode* v = IL_ListFirst(ret);
        // A return must carry exactly one value, and that value may lie neither in the object o
        // nor in its register; otherwise overwriting o could change what is returned.
        if (!v || IL_NextElement(v) || !isRefPoint(v) || setRequiredRegNo(v, 0, 0) == 1 || RP(v)->Object == o ||
            setRequiredRegNo(v, 0, 0) == Obj_Reg(o))
            return 0;
        if (Def_Exists_Between_Nodes(o, const_cast<ILNode*>(s), ret) ||
            Use_Exists_Between_Nodes(o, const_cast<ILNode*>(s), ret))
            return 0;
        ++returns;
    }
    if (returns == 0)
        fail(__LINE__, "リターン文がない");
    return 1;
}

// Not finding the Object is an internal error, so callers get no null and need not test for it.
// The search ends at the side-effect object.
Object* findRegisterObject(int32_t code, int32_t part)
{
    for (Object* o = Dflow_FirstObject(); o && o != Dflow_SideEffectObject(); o = o->Next)
        if (o->Kind == OBJ_REGISTER && Obj_Reg(o) == code && Obj_RegPart(o) == part)
            return o;
    fail(__LINE__, "対応するレジスタオブジェクトがない");
}

bool isRefPointLeaf(const ILNode* n) { return n && IL_IsLilRefLeaf(n) && isRefPoint(n); }

bool isFullRefPointLeaf(const ILNode* n) { return isRefPointLeaf(n) && isRefPointOfKind3(n); }

bool isTbitRefPointLeaf(const ILNode* n) { return isRefPointLeaf(n) && isTbitRegLeaf(n); }

ILNode* soleDefinitionOf(ILNode* u)
{
    if (!isFullRefPointLeaf(u))
        return nullptr;
    ILNode* d = nullptr;
    if (!Get_Flow_Dep_Chain(u, &d) || !d || RP_Type(RP(d)) != TRUE_REF)
        return nullptr;
    return d;
}

// Unlike soleDefinitionOf, this does not demand a true reference, so a caller that needs one has
// to test the type itself.
ILNode* soleUseOf(ILNode* d)
{
    if (!isFullRefPointLeaf(d))
        return nullptr;
    ILNode* u = nullptr;
    return Get_Flow_Dep_Chain_Rev(d, &u) ? u : nullptr;
}
