/*
 * The toolbox of the loop passes that work on one loop at a time (the
 * induction-variable reduction and variablization).  Work memory comes from
 * seven sections, one per kind of record, created and deleted as a whole
 * around a pass run.  Invariant expressions that a pass takes out of the loop
 * are assigned to temporaries at the end of the preheader; equal expressions
 * share one temporary among the first 64 made in a run.
 */
#include "IL_Tree/il_walk.h"
#include "MOPT/REDUC/reduc_aux.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "MOPT/code_motion.h"
#include "MOPT/mopt_utility.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

// Builds and inspects the IL that a single-loop pass works on, with the loop taken from
// ReducCurrentLoop. A pass first creates the memory sections, then looks for a variable's updates
// with FindInductionUpdates and tests operands for invariance. Values moved out of the loop go
// through GetPreheaderTemp, which fills PreheaderAssigns, and FindTempDefinition and
// SplitBaseAndOffset later read such temporaries back to the expression behind them. Several
// helpers take over the node they are given, moving or freeing it, so callers must follow what
// each one does with its argument.
MemSection* MemManager[MEM_KIND_COUNT];
Loop* ReducCurrentLoop;
ILNode* PreheaderAssigns[MAX_PREHEADER_ASSIGNS];
// Number of valid entries in PreheaderAssigns. It has to be zero when a run starts, because the
// entries are bare node pointers that GetPreheaderTemp dereferences.
int32_t PreheaderAssignCount;
// Index nodes noted by AddIndexedAddress, newest first. The cells live in the MEM_LIST section, so
// the list ends with that section.
ReducListCell* IndexedAddressList;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/ReducAux", line, 1, text, nullptr); }

// Indexed by memory kind, so the order must match the numbering of the kinds. An entry smaller
// than the record its users cast to would let them write past the allocation.
const int32_t record_bytes[MEM_KIND_COUNT]
    = { REDUC_RECORD_BYTES, REDUC_RECORD_BYTES, 3 * (int32_t)sizeof(void*), REDUC_RECORD_BYTES,
          (int32_t)sizeof(ReducListCell), (int32_t)sizeof(ReducCandidate), (int32_t)sizeof(ReducBlockCell) };

const char* const section_names[MEM_KIND_COUNT] = { "&MemManager[0]", "&MemManager[1]", "&MemManager[2]",
    "&MemManager[3]", "&MemManager[4]", "&MemManager[5]", "&MemManager[6]" };

void check_kind(int32_t kind)
{
    if (kind < 0 || kind >= MEM_KIND_COUNT) fail(__LINE__, "メモリ種別不正");
}

bool typed(const ILNode* n) { return IL_KindTable[IL_Kind(n)].typed != 0; }

int32_t value_type(const ILNode* n) { return Attr_KindOfTypeCode(IL_GetNodeType(n).TypeCode); }

bool is_arith(int32_t k) { return k == IL_ADD || k == IL_MUL || k == IL_POW || k == IL_SUB; }

ILNode* parent_of(const ILNode* n) { return IL_ParentThroughLinks(n); }

} // namespace

void CreateReducMemory(int32_t kind)
{
    check_kind(kind);
    CreateMemSection(&MemManager[kind], section_names[kind]);
}

// The section must already have been created, as only the range of kind is checked here. Records
// are not released singly; they last until DeleteReducMemory drops the section.
void* newReducMemory(int32_t kind)
{
    check_kind(kind);
    return AllocSectionMem(MemManager[kind], record_bytes[kind]);
}

void DeleteReducMemory(int32_t kind)
{
    check_kind(kind);
    if (MemManager[kind]) DeleteMemSection(MemManager[kind]);
    // Clearing the pointer makes a second delete of the same kind do nothing.
    MemManager[kind] = nullptr;
}

// Operand 2 of the new assignment stays empty: expression only lends its type, and the caller must
// attach the value and insert the statement. Both output pointers may be null.
ILNode* MakeTempAssign(const ILNode* expression, Object** object, ILNode** reference)
{
    Object* temp = Create_Temp_Object(IL_GetNodeType(expression));
    // The temporary has no place in the program yet; AssignToTempBefore puts it back on the chain
    // once its assignment is inserted and registered.
    Remove_Object_From_Reanalyze_Chain(temp);
    ILNode* def = Make_Ref_Node_Of_Object(temp, REF_DEFINE);
    RP_SetType(RP(def), TRUE_REF);
    RP(def)->RefFlagWord |= RF_IsKillingDef;
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOp(assign, 1, def);
    IL_SetParent(def, assign);
    if (object) *object = temp;
    if (reference) *reference = def;
    return assign;
}

// Moves value itself, not a copy, into the assignment, so a caller that took it from a tree must
// fill the gap there, normally with a use of the returned object.
Object* AssignToTempBefore(ILNode* value, ILNode* stmt, BBlock* b)
{
    Object* temp = nullptr;
    ILNode* assign = MakeTempAssign(value, &temp, nullptr);
    if (IL_Parent(value)) IL_DetachNode(value);
    IL_SetOp(assign, 2, value);
    IL_SetParent(value, assign);
    BBlock_InsertStmt(stmt, assign, b, 1);
    Register_RefPoints_Of_Tree(assign);
    RegisterObjectToReanalyze(temp);
    return temp;
}

void AppendToPreheader(ILNode* stmt)
{
    BBlock_InsertStmt(nullptr, stmt, ReducCurrentLoop->LoopPreheader, 0);
    Register_RefPoints_Of_Tree(stmt);
}

// A full table is no error: the 65th assignment is still valid code, but later equal expressions
// will not find it and get a temporary of their own.
void RecordPreheaderAssign(ILNode* assign)
{
    if (!assign || IL_Kind(assign) != IL_ASSIGN) fail(__LINE__, "入力がASSIGNノード以外である。");
    if (PreheaderAssignCount < MAX_PREHEADER_ASSIGNS) PreheaderAssigns[PreheaderAssignCount++] = assign;
}

// Takes over expression, which is either freed or becomes the value of a new assignment, so the
// caller must not use it as its own afterwards. The result is the defining reference, still
// operand 1 of the assignment in the preheader; a caller needs a use node of its own for the same
// object.
ILNode* GetPreheaderTemp(ILNode* expression)
{
    for (int32_t i = 0; i < PreheaderAssignCount; ++i) {
        ILNode* a = PreheaderAssigns[i];
        ILNode* value = IL_Op(a, 2);
        // The type codes must agree as well, so that a value computed in one type is not reused
        // for another.
        if (value && NodeAttrCode(value) == NodeAttrCode(expression) && Hopt_IsSameExp(value, expression)) {
            if (parent_of(expression)) IL_DetachNode(expression);
            // Post-order frees the operands before the node whose links lead to them.
            IL_WalkTreePostOrder(expression, IL_FreeNode);
            return IL_Op(a, 1);
        }
    }
    ILNode* def = nullptr;
    ILNode* assign = MakeTempAssign(expression, nullptr, &def);
    if (parent_of(expression)) IL_DetachNode(expression);
    IL_SetOp(assign, 2, expression);
    IL_SetParent(expression, assign);
    AppendToPreheader(assign);
    RecordPreheaderAssign(assign);
    return def;
}

// Finds the assignment that gives node its value. The preheader is searched by object first, which
// needs no dependence information; failing that, the flow dependence chain is followed, which
// requires full analysis of the object. Null means no such assignment to a temporary was found.
ILNode* FindTempDefinition(ILNode* node)
{
    if (!node || !Dflow_IsRefNode(node) || !RP(node)) return nullptr;
    Object* o = RP(node)->Object;
    const BBlock* pre = ReducCurrentLoop ? ReducCurrentLoop->LoopPreheader : nullptr;
    if (pre && pre->Stmt)
        for (ILNode* h : IL_Stmts(pre)) {
            ILNode* s = IL_Op(h, 1);
            if (s && IL_Kind(s) == IL_ASSIGN && IL_Op(s, 1) && IL_Kind(IL_Op(s, 1)) == IL_OPT_TEMP
                && RP(IL_Op(s, 1))->Object == o)
                return s;
        }
    if (!o || o->AnalysisLevel != FULL_DEPENDENCE) return nullptr;
    ILNode* def = nullptr;
    if (!Get_Flow_Dep_Chain(node, &def) || !def || IL_Kind(def) != IL_OPT_TEMP) return nullptr;
    ILNode* p = parent_of(def);
    return p && IL_Kind(p) == IL_ASSIGN && IL_Op(p, 1) == def ? p : nullptr;
}

// With t = &a + 8, a reference to t gives base &a and offset 8; with t = &a, the offset stays
// null. The base is recognized only as operand 1 of the addition, and both results stay null
// otherwise. They point into the existing trees, so a caller must not attach them elsewhere
// without copying.
void SplitBaseAndOffset(ILNode* node, ILNode** base, ILNode** offset)
{
    *base = nullptr;
    *offset = nullptr;
    if (!node) return;
    const int32_t k = IL_Kind(node);
    if (k == IL_ARRAY_BASE || k == IL_OPT_ID) {
        *base = node;
        return;
    }
    if (k != IL_OPT_TEMP) return;
    ILNode* def = FindTempDefinition(node);
    ILNode* value = def ? IL_Op(def, 2) : nullptr;
    if (!value) return;
    if (IL_Kind(value) == IL_ADD && IL_Op(value, 1)
        && (IL_Kind(IL_Op(value, 1)) == IL_ARRAY_BASE || IL_Kind(IL_Op(value, 1)) == IL_OPT_ID)) {
        *base = IL_Op(value, 1);
        *offset = IL_Op(value, 2);
    } else if (IL_Kind(value) == IL_ARRAY_BASE || IL_Kind(value) == IL_OPT_ID) {
        *base = value;
    }
}

// Takes the operand below the index node and lists its parent, once per parent; a reference under
// any other kind of node is ignored.
void AddIndexedAddress(ILNode* reference)
{
    ILNode* p = reference ? parent_of(reference) : nullptr;
    if (!p || (IL_Kind(p) != IL_BYTE_INDEX && IL_Kind(p) != IL_SCALE_INDEX)) return;
    for (const ReducListCell* c = IndexedAddressList; c; c = c->Next)
        if (c->Item == p) return;
    auto* cell = static_cast<ReducListCell*>(newReducMemory(MEM_LIST));
    cell->Item = p;
    cell->Word1 = cell->Word2 = 0;
    cell->Next = IndexedAddressList;
    IndexedAddressList = cell;
}

// Takes the index node itself, unlike AddIndexedAddress, and reports an error if it is not listed.
// Walking the links rather than the cells lets the first cell be unlinked like the others.
void RemoveIndexedAddress(ILNode* index)
{
    for (ReducListCell** c = &IndexedAddressList; *c; c = &(*c)->Next)
        if ((*c)->Item == index) {
            *c = (*c)->Next;
            return;
        }
    fail(__LINE__, "Indexノードが見つからない");
}

bool IsSameExpressionTree(const ILNode* a, const ILNode* b)
{
    // Two absent operands match; an absent one never matches a present one.
    if (!a || !b) return !a && !b;
    if (typed(a) != typed(b)) return false;
    if (typed(a) && (value_type(a) != value_type(b) || NodeAttrCode(a) != NodeAttrCode(b))) return false;
    const int32_t k = IL_Kind(a);
    if (k != IL_Kind(b)) return false;
    switch (k) {
    case IL_ARRAY_BASE:
    case IL_CONST:
    case IL_ID:
        return IL_Word(a, IL_WORD_SYMBOL) == IL_Word(b, IL_WORD_SYMBOL);
    case IL_BYTE_INDEX:
    case IL_SCALE_INDEX:
        return IsSameExpressionTree(IL_Op(a, 1), IL_Op(b, 1)) && IsSameExpressionTree(IL_Op(a, 2), IL_Op(b, 2))
            && (IL_Word32(a, 3) & 0xFF) == (IL_Word32(b, 3) & 0xFF) && IL_Word32(a, 4) == IL_Word32(b, 4);
    case IL_INDIRECT:
        return IsSameExpressionTree(IL_Op(a, 1), IL_Op(b, 1)) && IsSameExpressionTree(IL_Op(a, 2), IL_Op(b, 2))
            && (IL_Word32(a, 3) & 0xFFF) == (IL_Word32(b, 3) & 0xFFF) && IL_Word32(a, 4) == IL_Word32(b, 4);
    case IL_OPT_ID:
        // References without reference information count as different, even when a and b are the
        // same node.
        return RP(a) && RP(b) && RP(a)->Object == RP(b)->Object;
    case IL_OPT_TEMP:
        return RP(a) && RP(b) && RP(a)->Object == RP(b)->Object && (IL_Word32(a, 4) & 1) == (IL_Word32(b, 4) & 1);
    case IL_SUBSCRIPT_INDEX:
        return IsSameExpressionTree(IL_Op(a, 1), IL_Op(b, 1)) && IsSameExpressionTree(IL_Op(a, 2), IL_Op(b, 2))
            && (IL_Word32(a, 3) & 1) == (IL_Word32(b, 3) & 1);
    case IL_SUBSCRIPT_LIST: {
        // Equal lengths guarantee that y does not run out before x in the walk below.
        if (Hopt_CountListElements(a) != Hopt_CountListElements(b)) return false;
        const ILNode* y = IL_ListFirst(b);
        for (const ILNode* x = IL_ListFirst(a); x; x = IL_NextElement(x), y = IL_NextElement(y))
            if (!IsSameExpressionTree(x, y)) return false;
        return true;
    }
    default:
        /* of the other kinds only the operations of one or two operands are compared */
        return (IL_Shape(a) == IL_SHAPE_UNARY || IL_Shape(a) == IL_SHAPE_BINARY) &&
               IL_AllChildPairs(a, b, [](const ILNode* x, const ILNode* y) { return IsSameExpressionTree(x, y); });
    }
}

// Looks for this very node, not an equal one, and descends only through add, subtract, multiply
// and power. A node below a conversion or an index is not found.
bool ContainsNodeInArith(const ILNode* tree, const ILNode* node)
{
    if (!tree) return false;
    if (tree == node) return true;
    if (!is_arith(IL_Kind(tree))) return false;
    return ContainsNodeInArith(IL_Op(tree, 1), node) || ContainsNodeInArith(IL_Op(tree, 2), node);
}

// Returns the leftmost matching reference, under the same descent limits as ContainsNodeInArith.
ILNode* FindObjectRefInArith(const Object* object, ILNode* tree)
{
    if (!tree) return nullptr;
    const int32_t k = IL_Kind(tree);
    if (k == IL_OPT_ID || k == IL_OPT_TEMP) return RP(tree) && RP(tree)->Object == object ? tree : nullptr;
    if (!is_arith(k)) return nullptr;
    if (ILNode* r = FindObjectRefInArith(object, IL_Op(tree, 1))) return r;
    return FindObjectRefInArith(object, IL_Op(tree, 2));
}

bool IsAssignDestination(const ILNode* node)
{
    const ILNode* p = parent_of(node);
    return p && IL_Kind(p) == IL_ASSIGN && IL_Op(p, 1) == node;
}

// The scale is the low byte of the shift word: a word of 0x0302 gives 2.
int32_t GetIndexScale(const ILNode* index)
{
    if (!index || (IL_Kind(index) != IL_BYTE_INDEX && IL_Kind(index) != IL_SCALE_INDEX))
        fail(__LINE__, "入力がIndexノードでない");
    return IL_Word32(index, IL_WORD_SHIFT) & 0xFF;
}

bool IsDisplacementInRange(int64_t value, const ILNode* node)
{
    return IsDisplacementInRangeForAttr(NodeAttrCode(node), value);
}

bool IsInvariantLeaf(const ILNode* node)
{
    if (!node) return false;
    switch (IL_Kind(node)) {
    case IL_ARRAY_BASE:
    case IL_CONST:
        return true;
    case IL_OPT_ID:
        return IsInvariantVariable(node, ReducCurrentLoop);
    // A temporary also passes when the loop does not define its object, even if
    // IsInvariantVariable says no.
    case IL_OPT_TEMP:
        return IsInvariantVariable(node, ReducCurrentLoop)
            || (RP(node) && RP(node)->Object && !Is_Object_Defined_In_Loop(RP(node)->Object, ReducCurrentLoop));
    default:
        return false;
    }
}

// A block that dominates the source of every back edge lies on each path that completes an
// iteration. A block under an if with a way around it fails.
bool IsAlwaysExecutedInLoop(const BBlock* block, const Loop* loop)
{
    for (const EdgeListNode* e = loop->BackEdgeList; e; e = e->next)
        if (!CflowIsDominator(block, e->second)) return false;
    return true;
}

// Returns a list of the assignments that update object in loop, or null as soon as one definition
// does not have the form object = object +- invariant. Each update must run in every iteration.
ReducListCell* FindInductionUpdates(Object* object, Loop* loop)
{
    if (!object || object->AnalysisLevel != FULL_DEPENDENCE || IsDefinedInLoopHeader(object)) return nullptr;
    if (opt_mopt_motion_only_for_local_variable_inter_bb && Obj_Is(object, OF_IsGlobalObject)) return nullptr;
    // This must come before the scan below, which skips blocks belonging to other loops and would
    // miss a definition in an inner loop.
    if (Is_Object_Defined_In_Inner_Loops(object, loop)) return nullptr;
    if (!opt_mopt_reduction_for_char_short && !opt_mopt_try_bct_for_char_short && Attr_ByteSize(object->Type) < 4)
        return nullptr;
    ILNode* updates[5];
    int32_t count = 0;
    for (const RefBlock* rb = object->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
        if (!rb->BBlock || !rb->BBlock->Ext || rb->BBlock->Ext->BelongingLoop != loop) continue;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const int32_t k = RP_Kind(RP(r));
            if (k == REF_USE) continue;
            ILNode* p = parent_of(r);
            // Any reference that is neither a use nor a plain definition rejects the object, and
            // so does a sixth definition, since updates holds five.
            if (k != REF_DEFINE || !IsAlwaysExecutedInLoop(rb->BBlock, loop) || !p || IL_Kind(p) != IL_ASSIGN
                || count >= 5)
                return nullptr;
            updates[count++] = p;
        }
    }
    if (count == 0) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        ILNode* assign = updates[i];
        ILNode* value = IL_Op(assign, 2);
        if (!value || !IL_KindTable[IL_Kind(value)].typed || !IsIntTypeUpTo4Bytes(NodeAttrCode(value))) return nullptr;
        // The call gets the address of value and its result is ignored; value is then read again
        // from the assignment, so that the checks see the tree as it now stands.
        IsInvariantExpression(&value, loop);
        value = IL_Op(assign, 2);
        if (IL_Kind(value) != IL_ADD && IL_Kind(value) != IL_SUB) return nullptr;
        ILNode* step = IL_Op(value, 2);
        if (IsInvariantExpression(&step, loop) != INV_INVARIANT) return nullptr;
        step = IL_Op(value, 2);
        ILNode* first = IL_Op(value, 1);
        if (!first || !Dflow_IsRefNode(first) || !RP(first) || RP(first)->Object != object) return nullptr;
        const int32_t cf = NodeAttrCode(first), cv = NodeAttrCode(value);
        const bool first_signed = (IL_GetNodeType(first).Attribute & ATTRIB_IS_SIGNED) != 0;
        const bool value_signed = (IL_GetNodeType(value).Attribute & ATTRIB_IS_SIGNED) != 0;
        // An addition may be wider than the variable, but a signed variable in an unsigned sum is
        // refused: a 2-byte signed i passes in a 4-byte signed sum, not in a 4-byte unsigned one.
        if (cf != cv) {
            if (Attr_ByteSize(IL_GetNodeType(first)) >= Attr_ByteSize(IL_GetNodeType(value))) return nullptr;
            if (first_signed && !value_signed) return nullptr;
        }
        if (IL_Kind(value) == IL_SUB) {
            const int32_t wf = Attr_ByteSize(IL_GetNodeType(first)), ws = Attr_ByteSize(IL_GetNodeType(step));
            if (cf != cv || wf < ws) return nullptr;
            // At equal width the step must be signed. A narrower unsigned step passes: the
            // negative of a 2-byte one, at least -65535, still fits in 4 bytes.
            if (wf == ws && !(IL_GetNodeType(step).Attribute & ATTRIB_IS_SIGNED)) return nullptr;
        }
    }
    // Cells are taken only after all updates have passed, so a rejected object uses no list
    // memory. The list runs in reverse order of discovery.
    ReducListCell* list = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        auto* cell = static_cast<ReducListCell*>(newReducMemory(MEM_LIST));
        cell->Item = updates[i];
        cell->Word1 = cell->Word2 = 0;
        cell->Next = list;
        list = cell;
    }
    return list;
}
