/*
 * Temporaries of MIL generation and the loop forms the loop lowering asks
 * for.  A value taken out of an expression gets a CIL TEMP, reused by a later
 * source statement that needs one of the same type (never twice within one
 * statement); the object of a member access that is not a variable gets a
 * local copy of its structure.  Loops with a trip counter get their step and
 * test made explicit, and, when optimizing without the loop optimizer, a loop
 * that tests before its body is rotated behind a guard.
 */
#include <vector>

#include "BackMain/logical_error.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void expand_error(int line, const char* text) { LogicalError("MilGen/cil_expand", line, 1, text, nullptr); }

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

CILNode* reuse_temp(const CILNode* node, const CILNode* owner)
{
    if (!owner || (CIsPointer(node) && !opt_mil_gen_reuse_pointer_temp))
        return nullptr;
    const TypePair t = CType(node);
    for (size_t i = 0; i < reuse_list.size(); ++i) {
        TempRecord r = reuse_list[i];
        if (r.owner == owner || !SameType(r.type, t) || is_enclosing(r.owner))
            continue;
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

/* if (cond) ; else break; at the end of the loop's head statements. */
void rotate_loop(CILNode* loop, const CILNode* cond)
{
    CILNode* further = loop_head_list(loop, 2, CIL_OPLST);
    CILNode* last = CIL_ListLast(further);
    if (!last || (CIL_Code(last) != CIL_STMTH && CIL_Code(last) != CIL_OPLST)) {
        last = CIL_NewNode(CIL_STMTH);
        CwSet(last, 1, (uint32_t)MilGen_StmtNumberAbove(loop));
        CIL_ListAppend(further, last);
    }
    CILNode* guard = CIL_NewNode(CIL_IF);
    MilGen_SetOperand(guard, 1, CIL_CopyTree(cond));
    CILNode* else_list = CIL_NewNode(CIL_STMTH);
    CwSet(else_list, 1, (uint32_t)MilGen_StmtNumberAbove(loop));
    CILNode* brk = CIL_NewNode(CIL_BREAK);
    CwSet(brk, 0, CHeader(brk) | (1u << 8));
    CIL_ListAppend(else_list, brk);
    MilGen_SetOperand(guard, 3, else_list);
    CIL_ListAppend(last, guard);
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

void MilGen_EnterArms(const CILNode* owner) { enclosing_owners.push_back(owner); }
void MilGen_LeaveArms(void)
{
    if (!enclosing_owners.empty())
        enclosing_owners.pop_back();
}

CILNode* MilGen_OwnerStmtList(const CILNode* n)
{
    for (const CILNode* p = n; p; p = CIL_Parent(p))
        if (CIL_Code(p) == CIL_STMTH)
            return const_cast<CILNode*>(p);
    return nullptr;
}

CILNode* MilGen_NewTempFor(CILNode* node)
{
    if (!node)
        expand_error(__LINE__, "");
    if (CIsArray(node))
        LogicalError("MilGen/cil_expand", __LINE__, 1, "array-valued expressions are not available", nullptr);
    if (CKind(node) == ATTR_KIND_STRING && (int32_t)CType(node).Attribute == -1)
        LogicalError("MilGen/cil_expand", __LINE__, 1, "values of run-time length are not available", nullptr);
    const CILNode* parent = CIL_Parent(node);
    if (CKind(node) == ATTR_KIND_STRING && MilGen_W.currentDot && parent == MilGen_W.currentDot &&
        CIL_Op(parent, 1) == node)
        return structure_copy_for_dot(node);
    const CILNode* owner = MilGen_OwnerStmtList(node);
    CILNode* ref = reuse_temp(node, owner);
    if (!ref) {
        ref = CIL_NewNode(CIL_TEMP);
        CIL_SetNodeType(ref, CType(node));
        reuse_list.push_back(TempRecord{(int32_t)Cw(ref, 3), CType(node), owner});
    }
    return ref;
}

CILNode* MilGen_MakeAssign(CILNode* target, CILNode* value)
{
    const int32_t k = CKind(target);
    CILNode* asg = CIL_NewNode(k == ATTR_KIND_BIT_STRING ? CIL_BASGN : k == ATTR_KIND_STRING ? CIL_SASGN : CIL_ASGN);
    MilGen_SetOperand(asg, 1, target);
    MilGen_SetOperand(asg, 2, value);
    return asg;
}

void MilGen_AssignTemp(CILNode* tempRef)
{
    CILNode* last = MilGen_LastCilStmt;
    const int32_t code = last ? CIL_Code(last) : -1;
    CILNode* value;
    if (code == CIL_ASGN || code == CIL_SASGN || code == CIL_BASGN) {
        value = CIL_CopyTree(CIL_Op(last, 1));
    } else {
        if (MilGen_LastMilStmt)
            BBlock_DeleteStmt(MilGen_LastMilStmt, 1);
        value = CIL_CopyTree(last);
    }
    CILNode* asg = MilGen_MakeAssign(CIL_CopyTree(tempRef), value);
    MilGen_AppendStmt(asg, nullptr, MilGen_W.curBlock);
    MilGen_FreeTree(asg);
}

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
    (void)zero_trip;
    CILNode* loope = CIL_Op(loop, 3);
    CILNode* itrat = loope ? CIL_Op(loope, 2) : nullptr;
    CILNode* cond = itrat ? CIL_Op(itrat, 1) : nullptr;
    if (do_info) {
        if (opt_back_is_optimize)
            LogicalError("MilGen/cil_expand", __LINE__, 1, "DO-loop records of optimized DO loops are not available",
                         nullptr);
        CIL_DetachNode(do_info);
        MilGen_FreeTree(do_info);
    }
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
        CIL_DetachNode(counter);
        CIL_SetOp(cond, 1, nullptr);
        MilGen_SetOperand(comp, 1, counter);
        CILNode* zero = MilGen_IntConstNode(0);
        MilGen_SetOperand(comp, 2, zero);
        MilGen_ConvertTo(CType(counter), zero);
        MilGen_Replace(cond, comp);
        MilGen_FreeTree(cond);
        cond = comp;
    }
    if (opt_hopt_exec && do_info)
        return false;
    if (opt_back_is_optimize && !opt_hopt_exec && !do_info && !CHeaderBit(loop, 8) && cond) {
        rotate_loop(loop, cond);
        return true;
    }
    return false;
}
