/*
 * Temporaries of MIL generation and the loop forms the loop lowering asks
 * for.  A value taken out of an expression gets a CIL TEMP, reused by a later
 * source statement that needs one of the same type (never twice within one
 * statement); the object of a member access that is not a variable gets a
 * local copy of its structure.  Loops with a trip counter get their step and
 * test made explicit, and, when optimizing without the loop optimizer, a loop
 * that tests before its body is rotated behind a guard.  Values whose size
 * is only known at run time (array-valued results, strings of run-time
 * length) get local symbols with a length symbol, allocated before their
 * statement and released after it through the array runtime.
 */
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Dict/dict_builders.h"

#include "BackMain/logical_error.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void expand_error(int line, const char* text) { LogicalError("MilGen/cil_expand", line, 1, text, nullptr); }

// The owner is the statement list that last took the temporary. It is compared by address only, to
// keep one statement from getting the same temporary twice.
struct TempRecord {
    int32_t number;
    TypePair type;
    const CILNode* owner;
};

/* Newest and most recently reused at the back; the search starts at the
 * front, with the temporary unused for longest. */
std::vector<TempRecord> reuse_list;

/* The statements whose conditional expressions' arms are being lowered,
 * innermost last: their temporaries may still hold values the expression
 * reads after the arms. */
std::vector<const CILNode*> enclosing_owners;

bool is_enclosing(const CILNode* owner)
{
    for (const CILNode* o : enclosing_owners)
        if (o == owner)
            return true;
    return false;
}

CILNode* temp_node(int32_t number, TypePair type)
{
    CILNode* t = CIL_NewNode(CIL_TEMP);
    --CIL_SerialCounter; /* the record's number, not a new one */
    CIL_SetWord(t, 4, (uint32_t)number);
    CIL_SetNodeType(t, type);
    return t;
}

// Hands out an existing temporary of the same type, or null when a new one is needed. A node
// outside a statement list gets none, since it could not be told which statement uses it, and
// pointers take part only if the option allows it.
CILNode* reuse_temp(const CILNode* node, const CILNode* owner)
{
    if (!owner || (CIsPointer(node) && !opt_mil_gen_reuse_pointer_temp))
        return nullptr;
    const TypePair t = CType(node);
    for (size_t i = 0; i < reuse_list.size(); ++i) {
        TempRecord r = reuse_list[i];
        // A temporary of this very statement, or of a statement whose arms are being lowered, may
        // still hold a value that is read later.
        if (r.owner == owner || !SameType(r.type, t) || is_enclosing(r.owner))
            continue;
        // Moved to the back with its new owner, so that the search meets the other temporaries
        // first next time.
        reuse_list.erase(reuse_list.begin() + (long)i);
        r.owner = owner;
        reuse_list.push_back(r);
        return temp_node(r.number, r.type);
    }
    return nullptr;
}

/* A local copy of the structure or union that holds the member being accessed. */
CILNode* structure_copy_for_dot(const CILNode* node)
{
    // The structure is found from the member's side: the top of its parent chain is the type that
    // holds it.
    const CILNode* dot = MilGen_W.currentDot;
    const CILNode* member = CIL_Op(dot, 2);
    const DictSymbol* outer = member ? CSym(member) : nullptr;
    while (outer && outer->Parent)
        outer = outer->Parent;
    if (!outer || !(outer->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)))
        expand_error(__LINE__, "最終参照されたシンボルがStructでない");
    DictSymbol* copy = Dict_CopySymbol(outer);
    copy->Ident = nullptr;
    copy->Boundary = 8;
    copy->TypeInfo |= TI_IS_COMPILER_GENERATED;
    // The copy is a variable of its own, not a member, so MilGen_FindMemberObject counts its
    // member locations from 0.
    copy->StructNestLevel = 0;
    FunctionRecord* f = MilGen_W.curFunc;
    copy->FuncNo = f->FuncNo;
    copy->Next = f->AutoSymbolList;
    f->AutoSymbolList = copy;
    CILNode* ref = CIL_NewNode(CIL_ID);
    CIL_SetWord(ref, 4, reinterpret_cast<uintptr_t>(copy));
    CIL_SetNodeType(ref, CType(node));
    return ref;
}

/* The runtime routines made by this module, by name, for the current unit. */
std::map<std::string, DictSymbol*> runtime_symbols;

// Searches the declarations on one level and, below each, the functions nested in it. Only
// functions of static class match by name.
DictSymbol* find_runtime_function(const FunctionRecord* f, const char* name)
{
    for (; f; f = f->NextDecl) {
        if (f->Symbol && Sym_Class(f->Symbol) == CLASS_STATIC && std::strcmp(MilGen_SymbolName(f->Symbol), name) == 0)
            return f->Symbol;
        if (DictSymbol* s = find_runtime_function(f->FirstNested, name))
            return s;
    }
    return nullptr;
}

/* Appends a statement made here before the current one; inside an implied-DO
 * item list it goes into the list instead and stays there. */
void append_made(CILNode* stmt, CILNode* replaced)
{
    // A statement that went into the item list belongs to that list and must not be freed. Without
    // a node to replace it is an ordinary statement, and its tree is no longer needed once it is
    // appended.
    const bool kept = MilGen_W.implicitDoItems && replaced;
    MilGen_AppendStmt(stmt, replaced, MilGen_W.curBlock);
    if (!kept)
        MilGen_FreeTree(stmt);
}

/* A count or size word of a dimension record: a constant, or a symbol. */
CILNode* count_operand(intptr_t word, bool is_symbol)
{
    // A symbol word of 0 means that no symbol is known, and callers take the null as a missing
    // size. A constant 0 still gives a node.
    if (is_symbol)
        return word ? MilGen_SymbolRef(reinterpret_cast<DictSymbol*>(word)) : nullptr;
    return MilGen_SizeConstNode((uint32_t)word);
}

/* The local symbol that holds an array-valued call's result at run time. */
CILNode* array_result_temp(CILNode* node)
{
    // Such a function passes its result variable as the last argument, and the dimensions of that
    // variable describe the array to be held.
    if (CIL_Code(node) != CIL_FUNC)
        expand_error(__LINE__, "is_arrayの展開式に予想もしてないノードがきた");
    CILNode* args = CIL_Op(node, 1);
    if (!args || !CHeaderBit(args, 8))
        expand_error(__LINE__, "is_arrayの関数がhas_return_typeでない");
    CILNode* last = CIL_ListLast(args);
    CILNode* value = last ? CIL_Op(last, 1) : nullptr;
    if (!value || CIL_Code(value) != CIL_ID)
        expand_error(__LINE__, "is_arrayの関数の最終子がIDでない");
    DictSymbol* result = CSym(value);
    const ArrayDict* a = result ? result->Array : nullptr;
    if (!a || a->NumOfDims < 1)
        expand_error(__LINE__, "is_arrayの結果変数に次元情報がない");
    // The total is taken if the record has one, as a constant or a symbol. Only where it is marked
    // as a symbol and none is set are the extents of the dimensions multiplied instead.
    CILNode* count = count_operand(a->TotalNumOfElems, a->Flags & 2);
    if (!count) {
        for (int32_t d = 0; d < a->NumOfDims; ++d) {
            CILNode* extent = count_operand(a->Dims[d].ExtentSize, a->Dims[d].Flags & 6);
            if (!extent)
                expand_error(__LINE__, "is_arrayの結果変数の寸法が求められない");
            if (!count) {
                count = extent;
            } else {
                CILNode* mul = MilGen_NewTyped(CIL_MUL, MilGen_SizeType());
                MilGen_SetOperand(mul, 1, count);
                MilGen_SetOperand(mul, 2, extent);
                count = mul;
            }
        }
        // A product worked out here is stored in a length symbol first, so the size computation
        // below uses a plain reference.
        if (CIL_Code(count) != CIL_CNST) {
            DictSymbol* length = MilGen_NewLengthSymbol();
            append_made(MilGen_MakeAssign(MilGen_SymbolRef(length), count), nullptr);
            count = MilGen_SymbolRef(length);
        }
    }
    // The multiplier of the first dimension serves as the length of one element.
    CILNode* element = count_operand(a->Dims[0].Multiplier, a->Dims[0].Flags & 1);
    if (!element)
        expand_error(__LINE__, "is_arrayの結果変数の要素長が求められない");
    DictSymbol* temp = MilGen_NewLocalSymbol(CType(node), 8);
    temp->Array = result->Array;
    temp->TypeInfo |= TI_IS_ARRAY;
    // With 12 elements of 8 bytes the symbol simply gets a size of 96 and needs no allocation.
    if (CIL_Code(count) == CIL_CNST && CIL_Code(element) == CIL_CNST) {
        temp->ByteOrBitSize = (int32_t)(Csym_Low(CConst(count)) * Csym_Low(CConst(element)));
        MilGen_FreeTree(count);
        MilGen_FreeTree(element);
    } else {
        CILNode* mul = MilGen_NewTyped(CIL_MUL, MilGen_SizeType());
        MilGen_SetOperand(mul, 1, count);
        MilGen_SetOperand(mul, 2, element);
        DictSymbol* size = MilGen_NewLengthSymbol();
        append_made(MilGen_MakeAssign(MilGen_SymbolRef(size), mul), nullptr);
        // The size becomes known at run time. This symbol and the flag next to it are what makes
        // MilGen_NewTempFor allocate the storage.
        temp->StringLengthSymbol = size;
        temp->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    }
    // Taken over only if no total size was computed above, which must not be overwritten.
    if (CKind(node) == ATTR_KIND_STRING && (result->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH) &&
        result->StringLengthSymbol && !temp->StringLengthSymbol) {
        temp->StringLengthSymbol = result->StringLengthSymbol;
        temp->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
    }
    CILNode* ref = CIL_NewNode(CIL_ID);
    CIL_SetWord(ref, 4, reinterpret_cast<uintptr_t>(temp));
    CIL_SetNodeType(ref, CType(node));
    return ref;
}

// Returns the list in the given slot of the loop's head, making the LOOPH node and the list where
// they are missing, so callers can append to it directly.
CILNode* loop_head_list(CILNode* loop, int slot, int32_t code)
{
    CILNode* looph = CIL_Op(loop, 1);
    if (!looph) {
        looph = CIL_NewNode(CIL_LOOPH);
        MilGen_SetOperand(loop, 1, looph);
    }
    CILNode* list = CIL_Op(looph, slot);
    if (!list) {
        list = CIL_NewNode(code);
        MilGen_SetOperand(looph, slot, list);
    }
    return list;
}

/* The record of a Fortran DO loop kept for the optimizer: the five trees of
 * its DO_INFO list in MIL, the fifth first. */
void* do_loop_record(const CILNode* loop, CILNode* do_info, const CILNode* cond)
{
    if (!cond)
        expand_error(__LINE__, "DOループなのにitratの１子がNULL");
    // The record is meant for a loop that tests after its body; a DO loop is expected in that
    // form.
    if (!CHeaderBit(loop, 8))
        expand_error(__LINE__, "FORTRANでno_jump_to_endがFALSEである");
    ILNode* trees[5] = {};
    int32_t k = 0;
    // The trees are converted to MIL here because the caller frees the DO_INFO list right
    // afterwards. Fewer than five entries are an error.
    for (CILNode* e = CIL_Arity(do_info) == CIL_LIST ? CIL_ListFirst(do_info) : nullptr; e && k < 5; e = CIL_Next(e))
        trees[k++] = MilGen_CilToMil(e, false);
    if (k != 5)
        expand_error(__LINE__, "DO_INFOノードがおかしい");
    static_assert(sizeof(BBlockEdge) >= 5 * sizeof(ILNode*), "a DO-loop record fits an edge record");
    auto** record = reinterpret_cast<ILNode**>(BBlock_AllocEdge());
    // Entries t0 to t4 are stored in the order t4, t0, t1, t2, t3.
    record[0] = trees[4];
    for (int i = 0; i < 4; ++i)
        record[i + 1] = trees[i];
    return record;
}

/* if (cond) ; else break; at the end of the loop's head statements. */
void rotate_loop(CILNode* loop, const CILNode* cond)
{
    // A loop that tests c before its body becomes a guard, which leaves if c is false, followed by
    // a loop that tests c after its body. The guard goes at the end of the second head list,
    // behind the initial statements, so it sees the values they set.
    CILNode* further = loop_head_list(loop, 2, CIL_OPLST);
    CILNode* last = CIL_ListLast(further);
    if (!last || (CIL_Code(last) != CIL_STMTH && CIL_Code(last) != CIL_OPLST)) {
        last = CIL_NewNode(CIL_STMTH);
        CwSet(last, 1, (uint32_t)MilGen_StmtNumberAbove(loop));
        CIL_ListAppend(further, last);
    }
    CILNode* guard = CIL_NewNode(CIL_IF);
    // The guard takes a copy; the original stays at the end of the loop and is tested after each
    // pass.
    MilGen_SetOperand(guard, 1, CIL_CopyTree(cond));
    CILNode* else_list = CIL_NewNode(CIL_STMTH);
    CwSet(else_list, 1, (uint32_t)MilGen_StmtNumberAbove(loop));
    CILNode* brk = CIL_NewNode(CIL_BREAK);
    CwSet(brk, 0, CHeader(brk) | (1u << 8));
    CIL_ListAppend(else_list, brk);
    MilGen_SetOperand(guard, 3, else_list);
    CIL_ListAppend(last, guard);
    // From here on MilGen_DivideLoop treats the loop as tested after its body.
    CwSet(loop, 0, CHeader(loop) | (1u << 8));
}

} // namespace

void MilGen_InitExpandList(void)
{
    reuse_list.clear();
    enclosing_owners.clear();
}
void MilGen_FreeExpandList(void)
{
    reuse_list.clear();
    enclosing_owners.clear();
}

// Brackets the lowering of the arms of a conditional expression and must be paired with
// MilGen_LeaveArms. Nested conditionals stack up, so the temporaries of all statements around them
// stay reserved.
void MilGen_EnterArms(const CILNode* owner) { enclosing_owners.push_back(owner); }
void MilGen_LeaveArms(void)
{
    if (!enclosing_owners.empty())
        enclosing_owners.pop_back();
}

// The search starts at the node itself and climbs its parents. A node that has been detached has
// no owner, which is why the arms of a conditional are put in a holder before they are lowered.
CILNode* MilGen_OwnerStmtList(const CILNode* n)
{
    for (const CILNode* p = n; p; p = CIL_Parent(p))
        if (CIL_Code(p) == CIL_STMTH)
            return const_cast<CILNode*>(p);
    return nullptr;
}

// Picks the storage by the kind of value: a local symbol for arrays and for strings of run-time
// length, a structure copy for the object of the current DOT, a length symbol for the third
// operand of SUBSTR, and a TEMP for the rest. The node must still be in its place, as its parent
// decides some of the cases.
CILNode* MilGen_NewTempFor(CILNode* node)
{
    if (!node)
        expand_error(__LINE__, "");
    CILNode* made = nullptr;
    const CILNode* parent = CIL_Parent(node);
    if (CIsArray(node)) {
        made = array_result_temp(node);
    } else if (CKind(node) == ATTR_KIND_STRING && (int32_t)CType(node).Attribute == -1) {
        DictSymbol* length = MilGen_LengthSymbol(node);
        DictSymbol* temp = MilGen_NewLocalSymbol(CType(node), 8);
        if (length) {
            temp->StringLengthSymbol = length;
            temp->SymbolFlags |= SF_IS_ADJUSTABLE_TOTAL_LENGTH;
        }
        made = MilGen_SymbolRef(temp);
        CIL_SetNodeType(made, CType(node));
    } else if (CKind(node) == ATTR_KIND_STRING && MilGen_W.currentDot && parent == MilGen_W.currentDot &&
               CIL_Op(parent, 1) == node) {
        return structure_copy_for_dot(node);
    } else if (parent && CIL_Code(parent) == CIL_SUBSTR && CIL_Op(parent, 3) == node) {
        // MilGen_LengthSymbol expects this operand to be a symbol, so it does not get a TEMP.
        made = MilGen_SymbolRef(MilGen_NewLengthSymbol());
        CIL_SetNodeType(made, CType(node));
    }
    if (made) {
        DictSymbol* s = CSym(made);
        // Storage of run-time size is allocated before the temporary is first used, and its
        // release is queued in the same step.
        if (s && (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH) && s->StringLengthSymbol)
            MilGen_AutoAlloc(made, MilGen_SymbolRef(s->StringLengthSymbol), node);
        return made;
    }
    const CILNode* owner = MilGen_OwnerStmtList(node);
    CILNode* ref = reuse_temp(node, owner);
    if (!ref) {
        ref = CIL_NewNode(CIL_TEMP);
        CIL_SetNodeType(ref, CType(node));
        // The number of the new node becomes the number of the temporary, by which temp_node names
        // it again later.
        reuse_list.push_back(TempRecord{(int32_t)Cw(ref, 3), CType(node), owner});
    }
    return ref;
}

// The kind of the target chooses the node, and the value is not converted here. Both trees become
// operands of the result, so a caller that still needs one passes a copy.
CILNode* MilGen_MakeAssign(CILNode* target, CILNode* value)
{
    const int32_t k = CKind(target);
    CILNode* asg = CIL_NewNode(k == ATTR_KIND_BIT_STRING ? CIL_BASGN : k == ATTR_KIND_STRING ? CIL_SASGN : CIL_ASGN);
    MilGen_SetOperand(asg, 1, target);
    MilGen_SetOperand(asg, 2, value);
    return asg;
}

// Works on the last statement appended, so it must directly follow that append.
void MilGen_AssignTemp(CILNode* tempRef)
{
    CILNode* last = MilGen_LastCilStmt;
    const int32_t code = last ? CIL_Code(last) : -1;
    CILNode* value;
    if (code == CIL_ASGN || code == CIL_SASGN || code == CIL_BASGN) {
        // After a = b the value is read back from a, which gives t = a, so b is not evaluated
        // twice.
        value = CIL_CopyTree(CIL_Op(last, 1));
    } else {
        // The statement was a bare expression. Its MIL form is removed and the expression is
        // issued again as the value of the assignment; otherwise it would be evaluated twice.
        if (MilGen_LastMilStmt)
            BBlock_DeleteStmt(MilGen_LastMilStmt, 1);
        value = CIL_CopyTree(last);
    }
    CILNode* asg = MilGen_MakeAssign(CIL_CopyTree(tempRef), value);
    MilGen_AppendStmt(asg, nullptr, MilGen_W.curBlock);
    MilGen_FreeTree(asg);
}

// Brings the loop into the form MilGen_DivideLoop expects and returns true only if it was rotated.
// The record for the optimizer goes through outRecord, which stays null without a DO_INFO list or
// when not optimizing.
bool MilGen_RecognizeDoLoop(CILNode* loop, void** outRecord)
{
    *outRecord = nullptr;
    CILNode* looph = CIL_Op(loop, 1);
    CILNode* do_info = nullptr;
    CILNode* zero_trip = nullptr;
    if (CILNode* init = looph ? CIL_Op(looph, 1) : nullptr)
        if (CIL_Arity(init) == CIL_LIST)
            for (CILNode* e = CIL_ListFirst(init); e; e = CIL_Next(e)) {
                if (CIL_Code(e) == CIL_DO_INFO)
                    do_info = e;
                else if (CIL_Code(e) == CIL_IF)
                    zero_trip = e;
            }
    CILNode* loope = CIL_Op(loop, 3);
    CILNode* itrat = loope ? CIL_Op(loope, 2) : nullptr;
    CILNode* cond = itrat ? CIL_Op(itrat, 1) : nullptr;
    if (do_info) {
        // The record is made before the list is freed. The list is removed in any case, so it is
        // not walked as one of the loop's initial statements.
        if (opt_back_is_optimize)
            *outRecord = do_loop_record(loop, do_info, cond);
        CIL_DetachNode(do_info);
        MilGen_FreeTree(do_info);
    }
    // COUNT both steps and tests its counter. It is split into an assignment at the end of the
    // step list and a comparison with 0. In a loop tested after its body, a counter of 3 with a
    // decrement of 1 is compared as 2, 1 and 0.
    if (cond && CIL_Code(cond) == CIL_COUNT) {
        CILNode* counter = CIL_Op(cond, 1);
        CILNode* decrement = CIL_Op(cond, 2);
        if (!counter || !decrement)
            expand_error(__LINE__, "COUNTノードの子が足りない");
        CILNode* step = CIL_Op(loope, 1);
        if (!step) {
            step = CIL_NewNode(CIL_OPLST);
            MilGen_SetOperand(loope, 1, step);
        }
        CILNode* sub = MilGen_NewTyped(CIL_SUB, CType(counter));
        // The counter is needed three times. The step works on copies, and the original moves into
        // the comparison below.
        MilGen_SetOperand(sub, 1, CIL_CopyTree(counter));
        CIL_DetachNode(decrement);
        CIL_SetOp(cond, 2, nullptr);
        MilGen_SetOperand(sub, 2, decrement);
        CILNode* stmt = CIL_NewNode(CIL_STMTH);
        CwSet(stmt, 1, (uint32_t)MilGen_StmtNumberAbove(loop));
        CIL_ListAppend(stmt, MilGen_MakeAssign(CIL_CopyTree(counter), sub));
        CIL_ListAppend(step, stmt);
        CILNode* comp = MilGen_NewTyped(CIL_COMP, CType(counter));
        CwSet(comp, 1, 0);
        // Both operands have been taken off COUNT by now, so freeing it does not free them too.
        CIL_DetachNode(counter);
        CIL_SetOp(cond, 1, nullptr);
        MilGen_SetOperand(comp, 1, counter);
        CILNode* zero = MilGen_IntConstNode(0);
        MilGen_SetOperand(comp, 2, zero);
        // The zero starts as a plain integer constant and is converted, so that both sides of the
        // comparison have the counter's type.
        MilGen_ConvertTo(CType(counter), zero);
        MilGen_Replace(cond, comp);
        MilGen_FreeTree(cond);
        cond = comp;
    }
    // The DO_INFO node is gone by now; the pointer only tells that there was one. The IF found in
    // the initial list is dropped and bit 8 cleared, so the loop tests before its body, which
    // covers the case of no passes as well.
    if (opt_hopt_exec && do_info) {
        if (zero_trip) {
            CIL_DetachNode(zero_trip);
            MilGen_FreeTree(zero_trip);
        }
        CwSet(loop, 0, CHeader(loop) & ~(1u << 8));
        return false;
    }
    // Only a loop that still tests before its body is rotated. One without a condition has nothing
    // to guard.
    if (opt_back_is_optimize && !opt_hopt_exec && !do_info && !CHeaderBit(loop, 8) && cond) {
        rotate_loop(loop, cond);
        return true;
    }
    return false;
}

// Sizes and lengths are unsigned, with 8 bytes in 64-bit mode and 4 otherwise.
// MilGen_SizeConstNode and MilGen_NewLengthSymbol make the same choice and have to stay in step
// with it.
TypePair MilGen_SizeType(void)
{
    TypePair t;
    t.Attribute = 0;
    t.TypeCode = ATTR_KIND_INTEGER;
    Attr_FromAttrCode(&t.Attribute, opt_mil_gen_mode64bit ? ATTR_UNSIGNED_INT_8 : ATTR_UNSIGNED_INT_4);
    return t;
}

CILNode* MilGen_SizeConstNode(uint32_t value)
{
    const int32_t code = opt_mil_gen_mode64bit ? ATTR_UNSIGNED_INT_8 : ATTR_UNSIGNED_INT_4;
    CILNode* c = CIL_NewNode(CIL_CNST);
    CIL_SetNodeType(c, MilGen_SizeType());
    CIL_SetWord(c, 4, reinterpret_cast<uintptr_t>(Dict_LookupIntConst(code, value, 0)));
    return c;
}

// Makes a new node on each call, since a node can hang in only one tree.
CILNode* MilGen_SymbolRef(DictSymbol* s)
{
    CILNode* ref = CIL_NewNode(CIL_ID);
    CIL_SetWord(ref, 4, reinterpret_cast<uintptr_t>(s));
    CIL_SetNodeType(ref, Dict_GetSymbolType(&s->Attribute));
    return ref;
}

DictSymbol* MilGen_NewLocalSymbol(TypePair type, uint8_t boundary)
{
    const DictSymbol blank{};
    DictSymbol* s = Dict_NewSymbol(&blank);
    Dict_SetSymbolType(&s->Attribute, type);
    Sym_SetKind(s, KIND_OBJECT);
    Sym_SetClass(s, CLASS_AUTO);
    // The section kind is replaced, not added to, so the symbol ends up on the stack.
    s->StorageFlags = (s->StorageFlags & ~(uint32_t)SYM_SECTION_KIND_MASK) | SK_STACK;
    s->TypeInfo |= TI_IS_COMPILER_GENERATED;
    s->Boundary = boundary;
    FunctionRecord* f = MilGen_W.curFunc;
    // Without a current function the symbol is still made, but it is in no function's list of
    // automatic symbols.
    if (f) {
        s->FuncNo = f->FuncNo;
        s->Next = f->AutoSymbolList;
        f->AutoSymbolList = s;
    }
    return s;
}

DictSymbol* MilGen_NewLengthSymbol(void)
{
    const int32_t size = opt_mil_gen_mode64bit ? 8 : 4;
    DictSymbol* s = MilGen_NewLocalSymbol(MilGen_SizeType(), (uint8_t)size);
    s->ByteOrBitSize = size;
    return s;
}

// Finds the symbol that holds the length of a string of run-time length. Where it lives depends on
// the node: a trailing argument, the string's own symbol, the third operand of SUBSTR, or the
// pointer or member. Null means that no such symbol is known; a node that ought to have one is an
// error.
DictSymbol* MilGen_LengthSymbol(CILNode* node)
{
    if (CKind(node) != ATTR_KIND_STRING || (int32_t)CType(node).Attribute != -1)
        expand_error(__LINE__, "");
    auto length_of = [](const DictSymbol* s) -> DictSymbol* {
        return s && (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH) ? s->StringLengthSymbol : nullptr;
    };
    switch (CIL_Code(node)) {
    case CIL_FUNC: {
        CILNode* args = CIL_Op(node, 1);
        if (!args || !CHeaderBit(args, 8))
            expand_error(__LINE__, "");
        CILNode* last = CIL_ListLast(args);
        CILNode* v = last ? CIL_Op(last, 1) : nullptr;
        DictSymbol* s = v && CIL_Code(v) == CIL_ID ? CSym(v) : nullptr;
        // For an array the trailing argument is the result variable, which has a length symbol of
        // its own. For a single string the argument is itself the length.
        return CIsArray(node) ? length_of(s) : s;
    }
    case CIL_SFUNC: {
        CILNode* args = CIL_Op(node, 1);
        if (!args || !CHeaderBit(args, 8))
            return nullptr;
        CILNode* last = CIL_ListLast(args);
        CILNode* v = last ? CIL_Op(last, 1) : nullptr;
        return v && CIL_Code(v) == CIL_ID ? CSym(v) : nullptr;
    }
    case CIL_ID:
        if (DictSymbol* s = length_of(CSym(node)))
            return s;
        expand_error(__LINE__, "可変長でないシンボルが入力された");
    case CIL_SUBSTR: {
        CILNode* third = CIL_Op(node, 3);
        if (!third || CIL_Code(third) != CIL_ID)
            expand_error(__LINE__, "SUBSTRの３子がIDでない");
        return CSym(third);
    }
    case CIL_PPNT: {
        // An array takes the length from the pointer, any other string from the member. Only the
        // array must have one.
        CILNode* from = CIsArray(node) ? CIL_Op(node, 1) : CIL_Op(node, 2);
        DictSymbol* s = from && CIL_Code(from) == CIL_ID ? length_of(CSym(from)) : nullptr;
        if (!s && CIsArray(node))
            expand_error(__LINE__, "配列ポインタのシンボルにStringlengthSymbolが設定されていない");
        return s;
    }
    case CIL_HINDX: {
        CILNode* base = CIL_Op(node, 1);
        if (base && CIL_Code(base) == CIL_ID)
            return length_of(CSym(base));
        if (base && CIL_Code(base) == CIL_PPNT) {
            // Through a PPNT the length belongs to the pointer if that is of section kind
            // SK_VEC_INST, and otherwise to the member it leads to.
            CILNode* pointer = CIL_Op(base, 1);
            if (pointer && CIL_Code(pointer) == CIL_ID && Sym_SectionKind(CSym(pointer)) == SK_VEC_INST)
                return length_of(CSym(pointer));
            CILNode* member = CIL_Op(base, 2);
            if (pointer && (CIL_Code(pointer) == CIL_ID || CIL_Code(pointer) == CIL_PPNT ||
                            CIL_Code(pointer) == CIL_DOT) && member && CIL_Code(member) == CIL_ID)
                return length_of(CSym(member));
        }
        expand_error(__LINE__, "");
    }
    case CIL_ACNST:
        return nullptr;
    default:
        expand_error(__LINE__, "不正な文字列式が入力された");
    }
}

DictSymbol* MilGen_RuntimeSymbol(const char* name)
{
    // Looks first among the routines found before, then among the static functions of the unit,
    // and makes a symbol only if both fail. A name therefore keeps one symbol throughout the unit.
    auto it = runtime_symbols.find(name);
    if (it != runtime_symbols.end())
        return it->second;
    DictSymbol* s = find_runtime_function(unit_root, name);
    if (!s) {
        const DictSymbol blank{};
        s = Dict_NewSymbol(&blank);
        Dict_SetSymbolType(&s->Attribute, PE_TypeOfCode(ATTR_POINTER));
        Sym_SetKind(s, KIND_FUNCTION);
        Sym_SetClass(s, CLASS_STATIC);
        s->StorageFlags = (s->StorageFlags & ~(uint32_t)SYM_SECTION_KIND_MASK) | SK_BSS;
        s->ByteOrBitSize = PointerSize;
        s->Boundary = (uint8_t)PointerSize;
        s->Ident = Dict_NewName(name);
        // The new symbol is entered in the extern list of the root function, or of the current one
        // if there is no root.
        if (FunctionRecord* root = unit_root ? unit_root : MilGen_W.curFunc) {
            s->Next = root->ExternSymbolList;
            root->ExternSymbolList = s;
        }
    }
    runtime_symbols[name] = s;
    return s;
}

// The table holds pointers to symbols of one unit and has to be emptied before the next, or stale
// symbols would be handed out.
void MilGen_ResetRuntimeSymbols(void) { runtime_symbols.clear(); }

// Builds routine(1, object, length), where the 1 counts the pairs that follow. Both references are
// copied, so the caller keeps its own. The object's argument is flagged 7 for an allocation and 6
// for a release, from bit 20 up.
CILNode* MilGen_MakeAllocCall(bool isAlloc, CILNode* tempRef, CILNode* lengthRef, DictSymbol* routine)
{
    CILNode* call = CIL_NewNode(CIL_FUNC);
    CILNode* args = CIL_NewNode(CIL_ARGL);
    auto add = [&](CILNode* value, uint32_t flags) {
        CILNode* arg = MilGen_NewTyped(CIL_ARG, CType(value));
        CwSet(arg, 1, Cw(arg, 1) | (flags << 20));
        MilGen_SetOperand(arg, 1, value);
        CIL_ListAppend(args, arg);
    };
    add(MilGen_IntConstNode(1), 0);
    add(CIL_CopyTree(tempRef), isAlloc ? 7u : 6u);
    add(CIL_CopyTree(lengthRef), 0);
    MilGen_SetOperand(call, 1, args);
    MilGen_SetOperand(call, 2, MilGen_SymbolRef(routine));
    return call;
}

void MilGen_AutoAlloc(CILNode* tempRef, CILNode* lengthRef, CILNode* origNode)
{
    CILNode* alloc = MilGen_MakeAllocCall(true, tempRef, lengthRef, MilGen_RuntimeSymbol("_tk_autoalloc"));
    MilGen_MarkAllocArgs(CIL_Op(alloc, 1), true, true);
    append_made(alloc, origNode);
    // Inside an implied-DO item list the release goes into that list, elsewhere after the
    // statement. The reference lets the code below fill whichever slot applies.
    CILNode*& pending = MilGen_W.implicitDoItems ? MilGen_W.insertInList : MilGen_W.insertAfter;
    if (!pending) {
        CILNode* release = MilGen_MakeAllocCall(false, tempRef, lengthRef, MilGen_RuntimeSymbol("_tk_autofree"));
        MilGen_MarkAllocArgs(CIL_Op(release, 1), true, false);
        CILNode* stmt = CIL_NewNode(CIL_STMTH);
        CwSet(stmt, 1, (uint32_t)MilGen_StmtNumberAbove(origNode));
        CIL_ListAppend(stmt, release);
        pending = stmt;
    } else {
        // A release is already waiting, so this object joins it: release(1, t1, n1) becomes
        // release(2, t1, n1, t2, n2). The waiting statement may be wrapped in a list or stand
        // bare.
        CILNode* release = CIL_Code(pending) == CIL_STMTH ? CIL_ListFirst(pending) : pending;
        CILNode* args = release && CIL_Code(release) == CIL_FUNC ? CIL_Op(release, 1) : nullptr;
        CILNode* first = args ? CIL_ListFirst(args) : nullptr;
        CILNode* count = first ? CIL_Op(first, 1) : nullptr;
        // A slot taken by some other statement has no count to raise, so it ends here.
        if (!count || CIL_Code(count) != CIL_CNST)
            expand_error(__LINE__, "解放呼出しの個数がない");
        CILNode* more = MilGen_IntConstNode((int32_t)Csym_Low(CConst(count)) + 1);
        MilGen_Replace(count, more);
        MilGen_FreeTree(count);
        CILNode* object = nullptr;
        for (CILNode* v : {CIL_CopyTree(tempRef), CIL_CopyTree(lengthRef)}) {
            CILNode* arg = MilGen_NewTyped(CIL_ARG, CType(v));
            // The first of the two arguments is the object. It gets the release flag and is marked
            // afterwards; the length stays plain.
            if (!object) {
                CwSet(arg, 1, Cw(arg, 1) | (6u << 20));
                object = arg;
            }
            MilGen_SetOperand(arg, 1, v);
            CIL_ListAppend(args, arg);
        }
        MilGen_MarkAllocObject(object);
    }
    // The length reference is used up here, while the reference to the temporary stays with the
    // caller, which returns it as the value.
    MilGen_FreeTree(lengthRef);
}
