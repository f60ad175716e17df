/*
 * Lowers allocation and release of automatic storage to runtime calls that take only a size.
 * PE_ExpandAutoAlloc turns _tk_autoalloc and _tk_autofree into one _auto_alloc or _auto_free per
 * object, and redirects alloca to _auto_alloc, computing each rounded size in statements placed
 * before the call. Alternatively, PE_MakeAutoAllocCallOrdinary keeps the routine and converts its
 * library call into an ordinary one. The two _auto routine symbols are remembered between calls
 * until PE_ForgetAutoAllocRoutines clears them.
 */
#include "ParamExpand/auto_alloc.h"

#include <string>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "Option/kx_option.h"
#include "ParamExpand/expand_tools.h"
#include "ParamExpand/max_arg_area.h"

namespace {

// Set in the function's ItemFlags when an allocation is expanded; a release alone does not set it.
enum : uint32_t { ITEM_ALLOCA_APPEARED = 1u << 7 };

DictSymbol* auto_alloc_symbol = nullptr;
DictSymbol* auto_free_symbol = nullptr;

ILNode* RoutineId(DictSymbol** remembered, const char* name)
{
    // The first use creates the routine's symbol and keeps it; later uses only make a new ID node
    // for it.
    if (!*remembered) {
        ILNode* id = PE_MakeRoutineId(name);
        *remembered = IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL);
        return id;
    }
    return PE_MakeIdOfSymbol(*remembered);
}

ILNode* Typed(ILNode* n, int32_t code)
{
    const TypePair t = PE_TypeOfCode(code);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

int32_t SizeCode() { return opt_param_mode64bit ? ATTR_SIGNED_INT_8 : ATTR_SIGNED_INT_4; }

ILNode* Binary(int32_t kind, ILNode* a, ILNode* b)
{
    ILNode* n = Typed(IL_NewNode(kind), SizeCode());
    IL_SetOperand(n, 1, a);
    IL_SetOperand(n, 2, b);
    return n;
}

/* Inserts before the statement head, in the head's block. */
void InsertBefore(ILNode* head, ILNode* statement)
{
    BBlock_InsertStmt(head, statement, IL_GetBBlockOfNode(head), 1);
}

ILNode* Assign(ILNode* target, ILNode* source)
{
    ILNode* a = IL_NewNode(IL_ASSIGN);
    IL_SetOperand(a, 1, target);
    IL_SetOperand(a, 2, source);
    return a;
}

/* t = n; t = ((t + 7) / 4) * 4 before the head; gives back t. */
ILNode* RoundedSize(ILNode* head, const ILNode* n)
{
    // Only copies of t and n enter the statements, so n still belongs to its tree and the returned
    // t is a loose node for the caller to attach.
    ILNode* t = Typed(IL_NewNode(IL_TEMP), ATTR_POINTER);
    InsertBefore(head, Assign(IL_CopyTree(t), IL_CopyTree(n)));
    // Integer division makes the result a multiple of 4 that exceeds n by at least 4: n = 5 gives
    // 12 / 4 * 4 = 12, and n = 8 gives 15 / 4 * 4 = 12.
    ILNode* rounded = Binary(IL_MUL,
                             Binary(IL_DIV, Binary(IL_ADD, IL_CopyTree(t), PE_MakeIntConst(SizeCode(), 7)),
                                    PE_MakeIntConst(SizeCode(), 4)),
                             PE_MakeIntConst(SizeCode(), 4));
    InsertBefore(head, Assign(IL_CopyTree(t), rounded));
    return t;
}

ILNode* RoutineCall(DictSymbol** routine, const char* name, int32_t code, ILNode* size)
{
    ILNode* call = Typed(IL_NewNode(IL_LIB_CALL), code);
    ILNode* arg = Typed(IL_NewNode(IL_ARG), ATTR_POINTER);
    IL_SetWord32(arg, PE_WORD_ARG_FLAGS, (int32_t)ARG_IS_USED);
    // The size node is attached, not copied, so the caller gives it up.
    IL_SetOperand(arg, 1, size);
    ILNode* list = IL_NewNode(IL_ARG_LIST);
    IL_ListAppend(list, arg);
    IL_SetOperand(call, 1, list);
    IL_SetOperand(call, 2, RoutineId(routine, name));
    return call;
}

/* The (pointer, size) pairs of the arguments from the second on. */
std::vector<std::pair<ILNode*, ILNode*>> Pairs(const ILNode* call)
{
    // The first argument is the count and is skipped: (2, p, 8, q, 16) gives (p, 8) and (q, 16).
    // The nodes still belong to the call, so they must be copied before its statement is removed.
    std::vector<ILNode*> values;
    bool first = true;
    for (ILNode* arg : IL_Elements(IL_Op(call, 1))) {
        if (!first)
            values.push_back(IL_Op(arg, 1));
        first = false;
    }
    std::vector<std::pair<ILNode*, ILNode*>> pairs;
    for (size_t k = 0; k + 1 < values.size(); k += 2)
        pairs.push_back({values[k], values[k + 1]});
    return pairs;
}

void RemoveStatement(ILNode* head)
{
    BBlock_DeleteStmt(head, 1);
}

} // namespace

void PE_ForgetAutoAllocRoutines(void) { auto_alloc_symbol = auto_free_symbol = nullptr; }

namespace {

std::string RoutineName(const ILNode* call)
{
    // A callee that is not a plain ID gives an empty string, which matches none of the names
    // compared below.
    const ILNode* callee = IL_Op(call, 2);
    const DictSymbol* s = callee && IL_Kind(callee) == IL_ID ? IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL) : nullptr;
    return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string();
}

} // namespace

bool PE_IsAutoAllocLibCall(const ILNode* node)
{
    if (!node || IL_Kind(node) != IL_LIB_CALL)
        return false;
    const std::string name = RoutineName(node);
    return name == "_tk_autoalloc" || name == "_tk_autofree" || name == "_auto_alloc" || name == "_auto_free" ||
           name == "_tk_subck";
}

bool PE_IsSimulatorLibCall(const ILNode* node)
{
    if (!node || IL_Kind(node) != IL_LIB_CALL)
        return false;
    const std::string name = RoutineName(node);
    return name == "_psim_fork" || name == "_psim_fork_ppc" || name == "_psim_barrier" || name == "_psim_dsp" ||
           name == "_psim_process_no";
}

ILNode* PE_MakeAutoAllocCallOrdinary(ILNode* lib_call)
{
    /* _tk_autofree takes the blocks themselves: a block's pointer that came
     * by reference (the release of the compiler's own character objects)
     * is passed by value, as for every other release */
    if (RoutineName(lib_call) == "_tk_autofree" && IL_Op(lib_call, 1)) {
        // Argument 1 is the count, so the even positions 2, 4, 6 hold the pointers and the odd
        // ones after it the lengths.
        int k = 0;
        for (ILNode* arg : IL_Elements(IL_Op(lib_call, 1)))
            if (++k % 2 == 0)
                IL_SetWord32(arg, PE_WORD_ARG_FLAGS, (int32_t)(Arg_Flags(arg) & ~ARG_IS_PASSED_BY_REF));
    }
    ILNode* call = IL_NewNode(IL_CALL);
    IL_CopyNodeType(call, lib_call);
    // The operands move to the new node instead of being copied. The caller goes on with the
    // returned call, which stands in lib_call's place.
    for (int i = 1; i <= 3; ++i)
        if (ILNode* op = IL_Op(lib_call, i))
            IL_SetOperand(call, i, IL_DetachNode(op));
    IL_ReplaceNode(lib_call, call);
    /* the routine is the runtime's, declared here and defined outside the
     * unit, and known there by its plain name */
    if (DictSymbol* routine = IL_WordPtr<DictSymbol>(IL_Op(call, 2), IL_WORD_SYMBOL)) {
        Sym_SetClass(routine, CLASS_EXTERN_DECL);
        routine->TypeInfo |= TI_IS_COMPILER_GENERATED;
    }
    if (ILNode* list = IL_Op(call, 1))
        if (IL_Kind(list) == IL_ARG_LIST)
            PE_RecordArgAreaNeed(list);
    return call;
}

void PE_ExpandAutoAlloc(ILNode* call)
{
    const ILNode* callee = IL_Op(call, 2);
    const DictSymbol* s = callee && IL_Kind(callee) == IL_ID ? IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL) : nullptr;
    if (!s || !s->Ident || !IL_Op(call, 1) || IL_Kind(IL_Op(call, 1)) != IL_ARG_LIST)
        return;
    const std::string name(s->Ident->text, (size_t)s->Ident->length);
    ILNode* head = IL_GetStmtHead(call);
    FunctionRecord* f = GetCurrentFunction();
    if (name == "_tk_autoalloc") {
        // Each pair becomes its own allocation, assigned to the pointer, and all of them stand
        // before the original statement, which is removed only after its operands have been
        // copied.
        for (const auto& [pointer, size] : Pairs(call)) {
            ILNode* t = RoundedSize(head, size);
            ILNode* alloc = RoutineCall(&auto_alloc_symbol, "_auto_alloc", ATTR_POINTER, t);
            InsertBefore(head, Assign(IL_CopyTree(pointer), alloc));
        }
        RemoveStatement(head);
        f->ItemFlags |= ITEM_ALLOCA_APPEARED;
    } else if (name == "_tk_autofree") {
        // Each release goes before the previous one, so pairs P1 and P2 are released in the order
        // P2, P1. Only the size is passed on; the pointer is not needed.
        ILNode* before = head;
        for (const auto& pair : Pairs(call)) {
            ILNode* t = RoundedSize(before, pair.second);
            ILNode* free_call = RoutineCall(&auto_free_symbol, "_auto_free", ATTR_VOID, t);
            InsertBefore(before, free_call);
            before = IL_GetStmtHead(free_call);
        }
        RemoveStatement(head);
    } else if (name == "alloca") {
        // The call stays inside its statement, since its value is used there; only the routine and
        // the argument change.
        ILNode* arg = IL_ListFirst(IL_Op(call, 1));
        if (!arg || !IL_Op(arg, 1))
            return;
        ILNode* old = IL_Op(call, 2);
        IL_DetachNode(old);
        IL_FreeTree(old);
        IL_SetOperand(call, 2, RoutineId(&auto_alloc_symbol, "_auto_alloc"));
        // The rounded size is built from a copy of the argument, so this must come before the old
        // argument is freed and replaced by the temporary.
        ILNode* t = RoundedSize(head, IL_Op(arg, 1));
        ILNode* n = IL_Op(arg, 1);
        IL_DetachNode(n);
        IL_FreeTree(n);
        IL_SetOperand(arg, 1, t);
        f->ItemFlags |= ITEM_ALLOCA_APPEARED;
    }
}
