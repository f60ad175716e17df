/*
 * Hoists out of statements the operands that cannot stay where they are, such as nested
 * array-valued calls, constructors and strings of run-time length, and replaces each by a
 * temporary assigned ahead of the statement. VectorExpand_Pass1Block drives it:
 * VectorExpand_GetOutStmt chooses by statement kind, VectorExpand_ExpandTree walks an expression
 * bottom-up through VectorExpand_ExpandNode, and VectorExpand_GetOut makes the temporary. The
 * anchor handed along is the statement that new ones go in front of; during a walk it lies in
 * VectorExpandWalkAnchor. VectorExpandInserted makes the driver rescan, and VectorExpandRefused
 * reports a hoist that a condition did not allow. A WHERE that ends its block is finally turned
 * into masks on the assignments of its two successor blocks.
 */
#include "VectorExpand/vexp_get_out.h"

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "VectorExpand/vexp_alloc.h"
#include "VectorExpand/vexp_handoff.h"
#include "VectorExpand/vexp_map_array.h"
#include "VectorExpand/vexp_overlap.h"
#include "VectorExpand/vexp_pointer.h"
#include "VectorExpand/vexp_services.h"
#include "VectorExpand/vexp_shape.h"
#include "VectorExpand/vexp_string_length.h"
#include "VectorExpand/vexp_struct.h"

namespace {

/* Rescans of one block after which the hoisting is taken to loop. */
constexpr int32_t kRestartLimit = 100000;
/* The routine whose WHERE form keeps its call in place. */
enum { LIB_MERGE = 8 };

// Accepts null, so parents and operands that may be absent can be tested directly.
bool Is(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }
uint32_t TypeCodeOf(const ILNode* n) { return IL_GetNodeType(n).TypeCode; }
bool IsArrayValued(const ILNode* n) { return n && (TypeCodeOf(n) & TYPECODE_IS_ARRAY) != 0; }
bool IsPointer(const ILNode* n) { return n && (TypeCodeOf(n) & TYPECODE_IS_POINTER) != 0; }
bool IsArrayPointer(const ILNode* n) { return IsArrayValued(n) && IsPointer(n); }
DictSymbol* SymbolOf(const ILNode* n) { return IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL); }
bool IsAssign(const ILNode* n) { return Is(n, IL_ASSIGN) || Is(n, IL_STR_ASSIGN); }
ILNode* Parent(const ILNode* n) { return IL_ParentThroughLinks(n); }

/* The ATTR code of a type, pointers as ATTR_POINTER and aggregates as ATTR_STRUCTURE. */
int32_t TypeClass(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    // The pointer test comes first, so a type with both the pointer and the structure bit counts
    // as a pointer.
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (t.TypeCode & TYPECODE_IS_STRUCTURE)
        return ATTR_STRUCTURE;
    // Without the array bit an array gets the class of its elements.
    TypePair plain = t;
    plain.TypeCode &= ~(uint32_t)TYPECODE_IS_ARRAY;
    return Attr_CodeOfType(plain);
}

int32_t KindOfNode(const ILNode* n) { return Attr_KindOfType(IL_GetNodeType(n)); }
// A string whose length attribute is -1, that is, one whose length is known only at run time.
bool IsOpenString(const ILNode* n) { return KindOfNode(n) == ATTR_KIND_STRING && (int32_t)IL_GetNodeType(n).Attribute == -1; }

bool IsIdOfArraySymbol(const ILNode* n)
{
    return Is(n, IL_ID) && SymbolOf(n) && Sym_Is(SymbolOf(n), TI_IS_ARRAY);
}

ILNode* StmtBody(ILNode* head) { return head ? IL_Op(head, 1) : nullptr; }

/* A character call of run-time length that has no result argument yet. */
bool NeedsResultArg(const ILNode* call)
{
    const uint32_t code = TypeCodeOf(call);
    if (code & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE))
        return false;
    if (TypeClass(call) != ATTR_STRING || (int32_t)IL_GetNodeType(call).Attribute != -1)
        return false;
    // The flag is the one VectorExpand_AppendResultArg sets, so a call visited again by a rescan
    // does not get a second length argument.
    const ILNode* list = IL_Op(call, 1);
    return !list || !(IL_Header(list) & ARG_LIST_HAS_RETURN_TYPE);
}

/* Arguments of a call, when it has any. */
void ArgList(ILNode* call, ILNode* anchor)
{
    if (ILNode* list = IL_Op(call, 1))
        VectorExpand_GetOutArgList(list, anchor);
}

/* The statement kinds that end the climb of a call (not expressions). */
bool IsStatementKind(int32_t kind)
{
    switch (kind) {
    case IL_ASSIGN:
    case IL_STR_ASSIGN:
    case IL_IF:
    case IL_SWITCH:
    case IL_WHERE:
    case IL_RETURN:
    case IL_STMT_HEAD:
    case IL_STMT_LIST:
    case IL_ARG_LIST:
    case IL_PARAM_LIST:
    case IL_DO_HEAD:
    case IL_IMPLIED_DO:
    case IL_CASE_LIST:
    case IL_INIT_LIST:
    case IL_LABEL_DEF_LIST: return true;
    default: return false;
    }
}

ILNode* WhereAnchor(ILNode* anchor) { return Is(anchor, IL_WHERE) ? anchor : nullptr; }

/* The walk anchor of the running tree walk. */
ILNode* WalkAnchor() { return VectorExpandWalkAnchor; }

// Climbs from the call until an ancestor decides. An array-valued ancestor or an ARG means
// hoisting, a statement means staying. In x = f() + 1 with scalars the climb passes the sum,
// reaches the assignment and leaves f() in place; as an operand of an array sum, f() is got out.
void GetOutCall(ILNode* n)
{
    for (ILNode* p = Parent(n); p; p = Parent(p)) {
        const int32_t k = IL_Kind(p);
        if (k == IL_SUBSCRIPT_LIST || k == IL_TRIPLET)
            continue;
        if (k == IL_DO_PARAM) {
            VectorExpand_GetOut(n, WalkAnchor());
            return;
        }
        if (k == IL_ITEM_LIST) {
            if (IsArrayValued(n))
                VectorExpand_GetOut(n, WalkAnchor());
            return;
        }
        // Tested before the array-valued case below, so a call that is the whole right side of an
        // array assignment stays there.
        if (IsStatementKind(k) || k == IL_ARRAY_CAST)
            return;
        if (IsArrayValued(p) || k == IL_ARG) {
            // The call is reached through the ARG_LIST, hence two steps up from the ARG. For the
            // two bound enquiries the argument stops being passed by reference.
            if (k == IL_INDIRECT)
                if (ILNode* arg = Parent(p); Is(arg, IL_ARG)) {
                    ILNode* call = Parent(Parent(arg));
                    const int32_t id = call && Is(call, IL_LIB_CALL) ? VectorExpand_LibRoutineId(call) : 0;
                    if (id == VectorExpand_LibRoutineIdOfName("_tk_lbound") ||
                        id == VectorExpand_LibRoutineIdOfName("_tk_ubound"))
                        IL_SetWord32(arg, PE_WORD_ARG_FLAGS, (int32_t)(Arg_Flags(arg) & ~(uint32_t)ARG_IS_PASSED_BY_REF));
                }
            VectorExpand_GetOut(n, WalkAnchor());
            return;
        }
    }
}

/* named takes base's two operands and its place in the tree. */
void TakeOverBase(ILNode* base, ILNode* named)
{
    // The operands are detached from base first, so that they belong to named alone when base
    // leaves the tree.
    for (int32_t i = 1; i <= 2; ++i)
        if (ILNode* op = IL_Op(base, i)) {
            IL_DetachNode(op);
            IL_SetOperand(named, i, op);
        }
    IL_ReplaceNode(base, named);
}

// Does two jobs. It first writes the declared lower bound into triplets that lack one, as in
// a(:5). Then, if no subscript is a triplet or an array, the array value must come from the base,
// which is rebuilt as a node that names the array so that subscripts can be inserted on it.
void ExpandSubscriptIndex(ILNode* n)
{
    ILNode* list = IL_Op(n, 2);
    bool section = false;
    int32_t position = 1;
    for (ILNode* s = list ? IL_ListFirst(list) : nullptr; s; s = IL_NextElement(s), ++position) {
        if (Is(s, IL_TRIPLET) && !IL_Op(s, 1)) {
            const ArrayDict* shape = VectorExpand_ShapeOf(IL_Op(n, 1), WalkAnchor());
            IL_SetOperand(s, 1, VectorExpand_LowerBoundNode(shape, position));
        }
        section = section || Is(s, IL_TRIPLET) || IsArrayValued(s);
    }
    if (section)
        return;
    /* An element of a member array of an array of structures: the base names
     * the member again, and the sections go on the array of structures. */
    ILNode* base = IL_Op(n, 1);
    ILNode* named = nullptr;
    ILNode* name = nullptr;
    /* Already moved onto its array of structures, whose name takes the
     * sections itself (a reference that an argument list left without them
     * comes back here through the copy made of it). */
    if (Is(base, IL_ARRAY_BASE_MEMBER) && IsArrayValued(IL_Op(base, 1)))
        return;
    if (Is(base, IL_ARRAY_BASE)) {
        named = PE_MakeIdOfSymbol(SymbolOf(base));
        IL_CopyNodeType(named, n);
        IL_ReplaceNode(base, named);
        name = named;
    } else if (Is(base, IL_ARRAY_CAST)) {
        named = IL_NewNode(IL_INDIRECT);
        IL_CopyNodeType(named, n);
        IL_SetWord(named, 3, IL_Word(base, 3));
        IL_SetWord(named, IL_WORD_BYTE, IL_Word(base, IL_WORD_BYTE));
        TakeOverBase(base, named);
        name = IL_Op(named, 2);
        if (!name)
            LOGICAL_ERROR(1, "ARRAY_CASTに配列の型IDがない");
    } else if (Is(base, IL_ARRAY_BASE_MEMBER)) {
        /* a member of a scalar structure that names the member array
         * directly, its array of structures lying in between */
        named = IL_NewNode(IL_MEMBER);
        IL_CopyNodeType(named, n);
        TakeOverBase(base, named);
        name = IL_Op(named, 2);
    } else {
        LOGICAL_ERROR(1, "配列要素の基底ノードが不正");
    }
    // By now named stands in base's place, and name is the node that carries the array symbol:
    // named itself for an ARRAY_BASE, its second operand in the other two cases.
    VectorExpand_SubscriptParent(named, name);
    VectorExpand_ToArrayBase(Parent(named));
    VectorExpand_InsertSubscript(named, name);
}

/* The pointer-marked array temporary: a descriptor of the rank of e. */
ILNode* ArrayPointerTemp(ILNode* e, ILNode* anchor)
{
    int32_t rank = 0;
    switch (IL_Kind(e)) {
    case IL_ADDRESS: rank = VectorExpand_ShapeOf(IL_Op(e, 1), anchor)->NumOfDims; break;
    case IL_CALL: {
        const ILNode* list = IL_Op(e, 1);
        // The rank of a call's result is read from the last argument of its list, which describes
        // the result only when the list carries the return-type flag.
        if (!list || !(IL_Header(list) & ARG_LIST_HAS_RETURN_TYPE) || !IL_ListLast(list))
            LOGICAL_ERROR(1, "引数リスト中にreturn型symbolがない");
        const ILNode* v = IL_Op(IL_ListLast(list), 1);
        rank = SymbolOf(v)->Array->NumOfDims;
        break;
    }
    case IL_ID: rank = SymbolOf(e)->Array->NumOfDims; break;
    case IL_INDIRECT:
    case IL_MEMBER: rank = SymbolOf(IL_Op(e, 2))->Array->NumOfDims; break;
    default: LOGICAL_ERROR(1, "配列ポインタを表すノードでない");
    }
    ArrayDict* descriptor = VectorExpand_NewDescriptorType(rank, false);
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(ATTR_POINTER));
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetDeclaredType(s, DT_ARRAY_POINTER);
    Sym_SetClass(s, CLASS_AUTO);
    s->TypeInfo |= TI_IS_ARRAY | TI_IS_COMPILER_GENERATED;
    s->ByteOrBitSize = PointerSize;
    s->Boundary = (uint8_t)PointerSize;
    s->Array = descriptor;
    if (descriptor->ArrayDescriptorSymbol && descriptor->ArrayDescriptorSymbol->MemberList) {
        s->StorageFlags |= SYM_HAS_BASE_SYMBOL;
        s->BaseSymbol = descriptor->ArrayDescriptorSymbol->MemberList;
    }
    ILNode* id = PE_MakeIdOfSymbol(s);
    // The ID takes the type of e, not that of the symbol, because it is going to stand where e
    // stood.
    IL_CopyNodeType(id, e);
    return id;
}

void LinkAuto(FunctionRecord* f, DictSymbol* s)
{
    if (!f)
        LOGICAL_ERROR(1, "文の属する関数がない");
    // Pushed at the head of the list; s->Next is overwritten, so s must not be on another list.
    s->Next = f->AutoSymbolList;
    f->AutoSymbolList = s;
}

ILNode* StructTemp(ILNode* e, ILNode* anchor)
{
    // The type comes with the copied symbol; kind and class are then overwritten, because the copy
    // is to be an automatic object whatever the source was.
    DictSymbol* s = Dict_CopySymbol(SymbolOf(IL_Op(e, 2)));
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_AUTO);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    LinkAuto(IL_GetFunctionOfNode(anchor), s);
    ILNode* id = PE_MakeIdOfSymbol(s);
    IL_CopyNodeType(id, e);
    return id;
}

ILNode* OpenStringTemp(ILNode* e, ILNode* anchor)
{
    DictSymbol* length = VectorExpand_StringLengthOf(e, anchor);
    DictSymbol templ{};
    DictSymbol* s = Dict_NewSymbol(&templ);
    TypePair t = IL_GetNodeType(e);
    Dict_SetSymbolType(&s->Attribute, t);
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_AUTO);
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    // VectorExpand_GetOut recognises by this flag a temporary that needs an allocation before its
    // use and a release after it.
    s->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    s->Boundary = 8;
    s->SymbolForTotalSize = length;
    s->StringLengthSymbol = length;
    LinkAuto(IL_GetFunctionOfNode(anchor), s);
    ILNode* id = PE_MakeIdOfSymbol(s);
    IL_CopyNodeType(id, e);
    return id;
}

/* Right side got out; under a WHERE anchor the temporary is computed under
 * the same mask. */
void GetOutUnderMask(ILNode* rhs, ILNode* anchor)
{
    ILNode* n = VectorExpand_GetOut(rhs, anchor);
    // A WHERE governs the statement right after it, so the copy goes directly before the new
    // assignment. The hoist may have been refused, in which case n is null.
    if (n && Is(anchor, IL_WHERE))
        VectorExpand_InsertBefore(n, IL_CopyTree(anchor));
}

// The right side is expanded first. The left side is expanded only when the right side needs no
// temporary; otherwise the work is left to the tests further down, which decide whether the right
// side is hoisted.
void GetOutAssign(ILNode* b, ILNode* anchor)
{
    const bool string = Is(b, IL_STR_ASSIGN);
    VectorExpand_GetOutRhs(IL_Op(b, 2), anchor);
    if (!VectorExpand_RhsNeedsTemp(b))
        VectorExpand_ExpandTree(IL_Op(b, 1), anchor);
    // Read only now, because the expansion above can replace either operand.
    ILNode* x = IL_Op(b, 1);
    ILNode* y = IL_Op(b, 2);
    if (!string && IsArrayPointer(x)) {
        if (!opt_vexp_noptr)
            VectorExpand_ExpandPtrAssign(b);
        return;
    }
    VectorExpandLeftIsComplex = KindOfNode(x) == ATTR_KIND_COMPLEX;
    VectorExpandLeftIsString = KindOfNode(x) == ATTR_KIND_STRING;
    // A scalar spread over an array is computed once, ahead of the statement, unless it is already
    // a constant, an ID or a TEMP.
    if (IsArrayValued(x) && !IsArrayValued(y)) {
        if (!Is(y, IL_CONST) && !Is(y, IL_ID) && !Is(y, IL_TEMP))
            VectorExpand_GetOut(y, anchor);
        return;
    }
    const bool candidate = IsArrayValued(x) || (!string && VectorExpand_IsReductionCall(y));
    if (candidate && VectorExpand_AssignOverlaps(b)) {
        GetOutUnderMask(y, anchor);
        return;
    }
    if (VectorExpand_RhsNeedsTemp(b)) {
        if (IsArrayValued(x) && !IsPointer(x) && !IsIdOfArraySymbol(x)) {
            VectorExpand_GetOut(y, anchor);
        } else if (!string) {
            // The temporary has the type of the right side, so the conversion to the left side's
            // class is left to the original assignment.
            if (TypeClass(y) != TypeClass(x))
                VectorExpand_GetOut(y, anchor);
        } else {
            const int32_t lx = (int32_t)IL_GetNodeType(x).Attribute;
            const int32_t ly = (int32_t)IL_GetNodeType(y).Attribute;
            // Strings of equal fixed length, say 10 and 10, are assigned directly; 10 and 12 go
            // through a temporary. Two run-time lengths also do, unless the left side is itself a
            // compiler-generated temporary, for which another one would gain nothing.
            const bool same_fixed = lx == ly && lx != -1;
            const bool open_temp = lx == -1 && ly == -1 && Is(x, IL_ID) &&
                                   Sym_Is(SymbolOf(x), TI_IS_COMPILER_GENERATED) &&
                                   Sym_DeclaredType(SymbolOf(x)) == DT_OTHER;
            if (!same_fixed && !open_temp)
                VectorExpand_GetOut(y, anchor);
        }
    }
    // Operand 2 is fetched again, since the hoists above may have put a temporary in place of y.
    if (string && Is(IL_Op(b, 2), IL_STRUCT_CONSTRUCT))
        VectorExpand_ExpandStructConstruct(b, anchor);
}

/* Hoists a condition or mask with its statement briefly a RETURN, so that
 * the hoisting does not take it for a condition. */
void GetOutAsReturn(ILNode* stmt)
{
    const uint32_t header = IL_Header(stmt);
    // The low ten bits hold the node kind and the rest of the header is kept. VectorExpand_GetOut
    // climbs the parents looking for IF, SWITCH and WHERE, and a RETURN does not stop it, so a
    // string of run-time length is accepted here.
    IL_SetHeader(stmt, (header & ~0x3FFu) | (uint32_t)IL_RETURN);
    VectorExpand_GetOut(IL_Op(stmt, 1), stmt);
    IL_SetHeader(stmt, header);
}

void MoveToEnd(ILNode* head, BBlock* to)
{
    ILNode* body = BBLOCK_NODE_EXTRACT(StmtBody(head));
    BBlock_InsertStmt(nullptr, body, to, 0);
}

BBlock* FirstSuccessor(const BBlock* b) { return b->HeadSuccList ? b->HeadSuccList->BBlock_ : nullptr; }

BBlock* SuccessorOfKind(const BBlock* b, int32_t kind)
{
    // Both kinds of edge are expected after a WHERE, so a missing one is an internal error and not
    // a null result.
    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        if (e->Kind == kind)
            return e->BBlock_;
    LOGICAL_ERROR(1, "WHERE文のBBの後続がおかしい");
}

} // namespace

void VectorExpand_AllocAround(ILNode* first, ILNode* last, DictSymbol* work_array)
{
    ILNode* allocation = VectorExpand_MakeAutoAlloc(work_array);
    VectorExpand_InsertBefore(first, allocation);
    // The release is built from the allocation node, so the two stay paired; it goes after the
    // statement of last, when the temporary has been used.
    VectorExpand_InsertAfter(last, VectorExpand_MakeAutoFree(allocation));
}

ILNode* VectorExpand_NewTempFor(ILNode* e, ILNode* anchor)
{
    if (KindOfNode(e) == ATTR_KIND_VOID && !(TypeCodeOf(e) & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)))
        LOGICAL_ERROR(1, "属性がVOIDだった");
    // An array pointer is array-valued too, so it has to be picked out before the work-array case:
    // it needs a descriptor, not storage for the elements.
    if (IsArrayPointer(e))
        return ArrayPointerTemp(e, anchor);
    if (IsArrayValued(e))
        return VectorExpand_NewWorkArray(e, anchor);
    if (IsOpenString(e))
        return OpenStringTemp(e, anchor);
    if (Is(e, IL_STRUCT_CONSTRUCT))
        return StructTemp(e, anchor);
    ILNode* t = IL_NewNode(IL_TEMP);
    IL_CopyNodeType(t, e);
    IL_SetHeader(t, IL_Header(t) & ~(1u << 20));
    return t;
}

// Moves e into a new assignment before the anchor and leaves a temporary in its place. For x = a +
// f() the result is t = f() followed by x = a + t. Returns the new assignment, or null when the
// hoist was refused and the tree is as before.
ILNode* VectorExpand_GetOut(ILNode* e, ILNode* anchor)
{
    bool in_condition = false;
    for (ILNode* p = Parent(e); p; p = Parent(p)) {
        const int32_t k = IL_Kind(p);
        if (k == IL_IF || k == IL_SWITCH || k == IL_WHERE) {
            in_condition = true;
            break;
        }
        if (k == IL_IMPLIED_DO) {
            // Inside an implied DO the value can differ from trip to trip, so the assignment is
            // inserted at e itself and not ahead of the whole statement.
            anchor = e;
            break;
        }
    }
    ILNode* t = VectorExpand_NewTempFor(e, anchor);
    if (Is(t, IL_ID) && (SymbolOf(t)->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH)) {
        // A temporary that needs a release after the statement is not made for a condition. The
        // caller sees VectorExpandRefused and hoists the whole condition instead.
        if (in_condition) {
            VectorExpandRefused = true;
            IL_FreeTree(t);
            return nullptr;
        }
        // Done before the assignment is inserted at the same anchor, so that the allocation comes
        // ahead of it.
        VectorExpand_AllocAround(anchor, e, SymbolOf(t));
    }
    ILNode* n = IL_NewNode(KindOfNode(t) == ATTR_KIND_STRING ? IL_STR_ASSIGN : IL_ASSIGN);
    IL_CopyNodeType(n, t);
    Csym* line = VectorExpand_StmtLine(anchor);
    VectorExpand_SetStmtLine(n, line);
    VectorExpand_SetStmtLine(anchor, line);
    IL_SetOperand(n, 1, IL_CopyTree(t));
    // For the moment the assignment reads t = t, a copy on the left and the node itself on the
    // right. Swapping e with that right-hand node then puts e into the assignment and t into e's
    // old place in one step.
    IL_SetOperand(n, 2, t);
    VectorExpand_InsertBefore(anchor, n);
    IL_SwapNodes(e, t);
    // The base of a SUBSCRIPT_INDEX has to be an ARRAY_BASE, so a plain ID that landed there is
    // rewrapped around the same symbol.
    if (Is(Parent(t), IL_SUBSCRIPT_INDEX)) {
        ILNode* base = IL_NewNode(IL_ARRAY_BASE);
        IL_SetNodeType(base, PE_TypeOfCode(ATTR_POINTER).Attribute,
                       PE_TypeOfCode(ATTR_POINTER).TypeCode | TYPECODE_IS_POINTER);
        IL_SetWordPtr(base, IL_WORD_SYMBOL, SymbolOf(t));
        IL_ReplaceNode(t, base);
    }
    return n;
}

void VectorExpand_GetOutIntConv(ILNode* c, ILNode* anchor)
{
    if (ILNode* n = VectorExpand_GetOut(c, anchor)) {
        // After the hoist the assignment reads t = conv(x), where t has the type of the
        // conversion. Dropping the conversion node leaves t = x, and the assignment itself
        // converts.
        ILNode* conv = IL_Op(n, 2);
        IL_ReplaceNode(conv, IL_DetachNode(IL_Op(conv, 1)));
    }
}

void VectorExpand_AppendResultArg(ILNode* call)
{
    ILNode* list = IL_Op(call, 1);
    if (!list) {
        list = IL_NewNode(IL_ARG_LIST);
        IL_SetOperand(call, 1, list);
    }
    const TypePair index = PE_TypeOfCode(VectorExpand_IndexCode());
    // What is appended is the length of the result. Outside a tree walk there is no walk anchor,
    // and the call itself serves as one.
    ILNode* id = PE_MakeIdOfSymbol(VectorExpand_StringLengthOf(call, WalkAnchor() ? WalkAnchor() : call));
    IL_SetNodeType(id, index.Attribute, index.TypeCode);
    ILNode* arg = IL_NewNode(IL_ARG);
    IL_SetNodeType(arg, index.Attribute, index.TypeCode);
    IL_SetOperand(arg, 1, id);
    IL_ListAppend(list, arg);
    IL_SetHeader(list, IL_Header(list) | ARG_LIST_HAS_RETURN_TYPE);
}

void VectorExpand_ExpandNode(ILNode* n)
{
    ILNode* parent = Parent(n);
    switch (IL_Kind(n)) {
    case IL_ARG: VectorExpand_GetOutArg(n, WalkAnchor()); return;
    case IL_ARRAY_CAST:
    case IL_INDIRECT: {
        ILNode* first = IL_Op(n, 1);
        if (IsArrayPointer(first)) {
            // The pointer is brought into a plain ID first, so that the expansion of the reference
            // starts from a named pointer.
            if (!Is(first, IL_ID))
                VectorExpand_GetOut(first, WalkAnchor());
            if (!opt_vexp_noptr)
                VectorExpand_ExpandPtrRef(n);
            return;
        }
        if (Is(n, IL_ARRAY_CAST))
            return;
        ILNode* second = IL_Op(n, 2);
        // Under an ADDRESS or an ARRAY_CAST the array is meant as a whole, so no subscript is
        // inserted.
        if (IsArrayValued(second) && !IsPointer(second) && !Is(parent, IL_ADDRESS) && !Is(parent, IL_ARRAY_CAST))
            VectorExpand_InsertSubscript(n, second);
        return;
    }
    case IL_MEMBER: {
        ILNode* second = IL_Op(n, 2);
        if (IsArrayValued(second) && !IsPointer(second))
            VectorExpand_InsertSubscript(n, second);
        return;
    }
    case IL_ID: {
        if (!IsArrayValued(n) || IsPointer(n))
            return;
        if (Is(parent, IL_ADDRESS) || Is(parent, IL_ARRAY_CAST))
            return;
        // This ID only names the member or the type of its parent. For INDIRECT and MEMBER the
        // walk reaches the parent next, being bottom-up, and the subscript is inserted there.
        if ((Is(parent, IL_ARRAY_BASE_MEMBER) || Is(parent, IL_INDIRECT) || Is(parent, IL_MEMBER)) &&
            IL_OperandCount(parent) >= 2 && IL_Op(parent, 2) == n)
            return;
        if (IsAssign(parent) && Is(Parent(parent), IL_ITEM_LIST) && VectorExpand_RhsNeedsTemp(parent))
            return;
        VectorExpand_InsertSubscript(n, n);
        return;
    }
    case IL_SUBSCRIPT_INDEX:
        if (IsArrayValued(n))
            ExpandSubscriptIndex(n);
        return;
    case IL_ARRAY_CONSTRUCT:
    case IL_STRUCT_CONSTRUCT:
        // A constructor that is already the whole right side of an assignment has its target and
        // needs no temporary.
        if (!IsAssign(parent))
            VectorExpand_GetOut(n, WalkAnchor());
        return;
    case IL_ASSIGN:
    case IL_STR_ASSIGN: VectorExpand_GetOutStmt(n, n); return;
    case IL_CALL: GetOutCall(n); return;
    case IL_CONV: {
        const ILNode* op = IL_Op(n, 1);
        if (KindOfNode(n) != ATTR_KIND_INTEGER || !op || KindOfNode(op) != ATTR_KIND_INTEGER)
            return;
        // Outside 64-bit mode conversions between 8 bytes and 4 or fewer stay in place: 4 to 8 is
        // left alone, while 4 to 2 is still hoisted.
        if (!opt_vexp_mode64bit) {
            const int32_t to = Attr_IntByteSize(IL_GetNodeType(n).Attribute);
            const int32_t from = Attr_IntByteSize(IL_GetNodeType(op).Attribute);
            if ((to == 8 && from <= 4) || (from == 8 && to <= 4))
                return;
        }
        VectorExpand_GetOutIntConv(n, WalkAnchor());
        return;
    }
    case IL_LIB_CALL:
        if (VectorExpand_IsExpandedLibCall(n) && !IsAssign(parent)) {
            VectorExpand_GetOut(n, WalkAnchor());
            return;
        }
        if (NeedsResultArg(n))
            VectorExpand_AppendResultArg(n);
        return;
    default: return;
    }
}

void VectorExpand_ExpandTree(ILNode* tree, ILNode* anchor)
{
    if (!tree)
        return;
    // Walks nest: an assignment met inside a tree starts walks of its own with itself as anchor,
    // and the outer walk needs its anchor back afterwards.
    ILNode* saved = VectorExpandWalkAnchor;
    VectorExpandWalkAnchor = anchor;
    IL_VisitPostOrder(tree, [](ILNode* n) { VectorExpand_ExpandNode(n); });
    VectorExpandWalkAnchor = saved;
}

// Treats the top of a right side differently from nested nodes: a call there already has a target,
// so only its arguments are expanded. Under a WHERE anchor such a call, or a constructor, is still
// got out, so that it is evaluated ahead of the masked assignment.
void VectorExpand_GetOutRhs(ILNode* r, ILNode* anchor)
{
    if (!r)
        return;
    switch (IL_Kind(r)) {
    case IL_ARRAY_CONSTRUCT:
        VectorExpand_ExpandTree(IL_Op(r, 1), anchor);
        if (WhereAnchor(anchor))
            VectorExpand_GetOut(r, anchor);
        return;
    case IL_STRUCT_CONSTRUCT: VectorExpand_ExpandTree(IL_Op(r, 1), anchor); return;
    case IL_CALL:
        ArgList(r, anchor);
        if (WhereAnchor(anchor))
            VectorExpand_GetOut(r, anchor);
        return;
    case IL_LIB_CALL:
        if (WhereAnchor(anchor) && VectorExpand_IsExpandedLibCall(r) && VectorExpand_LibRoutineId(r) != LIB_MERGE) {
            ArgList(r, anchor);
            VectorExpand_GetOut(r, anchor);
            return;
        }
        if (NeedsResultArg(r)) {
            // VectorExpand_AppendResultArg takes its anchor from the walk state, which no tree
            // walk has set at this point.
            ILNode* saved = VectorExpandWalkAnchor;
            VectorExpandWalkAnchor = anchor;
            VectorExpand_AppendResultArg(r);
            VectorExpandWalkAnchor = saved;
        }
        ArgList(r, anchor);
        return;
    default: VectorExpand_ExpandTree(r, anchor); return;
    }
}

void VectorExpand_GetOutStmt(ILNode* b, ILNode* anchor)
{
    switch (IL_Kind(b)) {
    case IL_ASSIGN:
    case IL_STR_ASSIGN: GetOutAssign(b, anchor); return;
    case IL_CALL:
    case IL_LIB_CALL: ArgList(b, anchor); return;
    case IL_IF:
    case IL_SWITCH:
        VectorExpand_ExpandTree(IL_Op(b, 1), anchor);
        // The flag is cleared before the retry, which hoists the condition as a whole. That leaves
        // a plain assignment ahead of the statement, and the rescan can expand it without the
        // restriction on conditions.
        if (VectorExpandRefused) {
            VectorExpandRefused = false;
            GetOutAsReturn(b);
        }
        return;
    case IL_RETURN: {
        ILNode* v = IL_Op(b, 1);
        // A returned array pointer is described by its descriptor structure, so the ID is switched
        // to that symbol and takes its type.
        if (v && IsArrayPointer(v) && Is(v, IL_ID)) {
            DictSymbol* descriptor = SymbolOf(v)->Array->ArrayDescriptorSymbol;
            IL_SetWordPtr(v, IL_WORD_SYMBOL, descriptor);
            const TypePair t = Dict_GetSymbolType(&descriptor->Attribute);
            IL_SetNodeType(v, t.Attribute, t.TypeCode);
        }
        return;
    }
    case IL_WHERE: {
        ILNode* head = IL_GetStmtHead(b);
        // A WHERE with a statement after it governs that statement and is dealt with together with
        // it; the mask is expanded here only when the WHERE ends the block.
        if (IL_NextElement(head))
            return;
        VectorExpand_ExpandTree(IL_Op(b, 1), anchor);
        if (VectorExpandRefused) {
            VectorExpandRefused = false;
            GetOutAsReturn(b);
        }
        return;
    }
    default: return;
    }
}

void VectorExpand_MaskBlockAssigns(BBlock* block, ILNode* where)
{
    for (ILNode* head : IL_Stmts(block)) {
        ILNode* s = StmtBody(head);
        // Each array assignment gets its own copy directly in front, as a WHERE covers one
        // statement. Scalar and pointer assignments stay unmasked.
        if (IsAssign(s) && IsArrayValued(IL_Op(s, 1)) && !IsPointer(IL_Op(s, 1)))
            VectorExpand_InsertBefore(s, IL_CopyTree(where));
    }
}

// Replaces the branch of a closing WHERE by straight-line code: both arms run one after the other,
// and the masks select the elements. The arm of the taken edge gets the mask, the other its
// negation, and an arm that is merely the join after the other gets none.
void VectorExpand_WhereAtBlockEnd(BBlock* block)
{
    ILNode* where = StmtBody(IL_ListLast(block->Stmt));
    // Expanding the mask may have put statements such as releases after the WHERE, so it is
    // searched for from the end.
    for (ILNode* h = IL_ListLast(block->Stmt); h; h = IL_PrevElement(h))
        if (Is(StmtBody(h), IL_WHERE)) {
            where = StmtBody(h);
            break;
        }
    if (!Is(where, IL_WHERE))
        LOGICAL_ERROR(1, "WHERE文がない");
    BBlock* t = SuccessorOfKind(block, EDGE_TAKEN);
    BBlock* f = SuccessorOfKind(block, EDGE_NOT_TAKEN);
    // The mask goes into a temporary, so that the copies made below do not compute it again after
    // an arm has changed its operands.
    GetOutAsReturn(where);
    BBlock* sink = FirstSuccessor(t) == f ? t : f;
    for (ILNode* h = IL_NextElement(IL_GetStmtHead(where)); h;) {
        // Fetched before the move, which takes the body of h out of this block.
        ILNode* next = IL_NextElement(h);
        MoveToEnd(h, sink);
        h = next;
    }
    // With one block on both edges there is nothing to mask, and the WHERE can go.
    if (t == f) {
        BBlock_DeleteStmt(where, 1);
        return;
    }
    BBLOCK_NODE_EXTRACT(where);
    VectorExpand_ExpandTree(IL_Op(where, 1), nullptr);
    ILNode* mask = IL_Op(where, 1);
    if (FirstSuccessor(f) != t)
        VectorExpand_MaskBlockAssigns(t, where);
    // The copies for t have to be made before this point, because the mask inside where is now
    // replaced by its negation.
    if (FirstSuccessor(t) != f) {
        ILNode* negated = IL_NewNode(IL_BIT_NOT);
        const TypePair i4 = PE_TypeOfCode(ATTR_SIGNED_INT_4);
        IL_SetNodeType(negated, i4.Attribute, i4.TypeCode | TYPECODE_IS_ARRAY);
        IL_SetWord32(negated, 3, 1);
        IL_DetachNode(mask);
        IL_SetOperand(negated, 1, mask);
        IL_SetOperand(where, 1, negated);
        VectorExpand_MaskBlockAssigns(f, where);
    }
    // With arms t and f that both lead to a join j, the order becomes block, t, f, j. If f leads
    // to t, f comes first.
    const bool false_first = FirstSuccessor(f) == t;
    BBlock* first = false_first ? f : t;
    BBlock* second = false_first ? t : f;
    BBlock_DeleteEdge(block, second);
    BBlock_DeleteSuccEdges(first);
    // The one edge left no longer depends on the mask.
    if (block->HeadSuccList)
        block->HeadSuccList->Kind = EDGE_UNCOND;
    BBlock_Connect(first, second, EDGE_UNCOND);
    IL_FreeTree(where);
}

// Visits the statements in order and starts again after any visit that inserted something, so that
// the inserted statements are expanded too. stable is the last statement that went through without
// insertion, and a restart begins just after it: if s1 is stable and s2 gets a temporary, the new
// assignment comes next and then s2 again.
void VectorExpand_Pass1Block(BBlock* block)
{
    ILNode* stable = nullptr;
    int32_t restarts = 0;
    ILNode* head = block->Stmt ? IL_ListFirst(block->Stmt) : nullptr;
    while (head) {
        // Every hoist adds a statement that may itself need hoisting, so a case that never settles
        // is stopped here as an internal error.
        if (restarts >= kRestartLimit)
            LOGICAL_ERROR(1, "括り出しがおかしいのでは？");
        // Both flags describe the visit of one statement and are reset before each.
        VectorExpandInserted = false;
        VectorExpandRefused = false;
        ILNode* b = StmtBody(head);
        ILNode* next_head = IL_NextElement(head);
        if (Is(b, IL_WHERE) && !next_head) {
            /* the construct leaves the block; what it inserted is visited next */
            VectorExpand_GetOutStmt(b, b);
            VectorExpand_WhereAtBlockEnd(block);
            ++restarts;
            head = stable ? IL_NextElement(stable) : (block->Stmt ? IL_ListFirst(block->Stmt) : nullptr);
            continue;
        }
        // The statement under the mask is expanded with the WHERE as its anchor, so that what is
        // hoisted lands before the WHERE and does not come between the two.
        if (Is(b, IL_WHERE))
            VectorExpand_GetOutStmt(StmtBody(next_head), b);
        else if (b)
            VectorExpand_GetOutStmt(b, b);
        if (!VectorExpandInserted) {
            stable = head;
            head = IL_NextElement(head);
        } else {
            ++restarts;
            head = stable ? IL_NextElement(stable) : (block->Stmt ? IL_ListFirst(block->Stmt) : nullptr);
        }
    }
}
