/*
 * The C form of the IL read back (-Plilgen,lil_make or mil_make): every node
 * of the written function is a call of a builtin that returns a long long.
 * Where such a value travels through memory, the parameter expansion gives
 * each call a variable of the compiler's to receive it, and the nested calls
 * are read through those variables; LIL generation takes each call as the
 * node it describes and never stores or loads them.  A frame slot for each
 * would make the reading function's frame larger than the written one, and
 * the written accesses of the stack parameters, which count the written
 * frame, would then miss them.  Such variables are left without a slot; one
 * that is addressed after all takes its slot then.
 */
#include "Storage/read_back_carriers.h"

#include <cstring>
#include <unordered_map>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/mil_fields.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "Storage/location.h"

namespace {

struct Uses {
    int32_t all = 0;      /* every occurrence of the variable */
    int32_t builtin = 0;  /* as an argument of a builtin call, or a statement of its own */
    int32_t received = 0; /* as the place of a builtin call's result */
};

const DictSymbol* CarrierCandidate(const ILNode* n)
{
    if (!n || IL_Kind(n) != IL_ID)
        return nullptr;
    const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
    return s && Sym_Class(s) == CLASS_AUTO && Sym_Kind(s) == KIND_OBJECT && Sym_Is(s, TI_IS_COMPILER_GENERATED) ? s
                                                                                                            : nullptr;
}

bool IsReadBuiltinCall(const ILNode* n)
{
    if (!n || IL_Kind(n) != IL_CALL)
        return false;
    const ILNode* callee = IL_Op(n, 2);
    const DictSymbol* s = callee && IL_Kind(callee) == IL_ID ? IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL) : nullptr;
    if (!s || !s->Ident || s->Ident->length < 17)
        return false;
    return (opt_lilgen_lil_make && std::strncmp(s->Ident->text, "_builtin_lil_make", 17) == 0) ||
           (opt_lilgen_mil_make && std::strncmp(s->Ident->text, "_builtin_mil_make", 17) == 0);
}

} // namespace

void Storage_LeaveReadBackCarriersOutOfFrame(FunctionRecord* f)
{
    if (!f || opt_back_is_optimize || !(opt_lilgen_lil_make || opt_lilgen_mil_make))
        return;
    std::unordered_map<const DictSymbol*, Uses> uses;
    for (const BBlock* b : IL_SequenceBlocks(f)) {
        if (!b->Stmt || !IL_IsList(b->Stmt))
            continue;
        for (const ILNode* head : IL_Stmts(b)) {
            const ILNode* tree = IL_Op(head, 1);
            /* the value of a call standing as a statement, read as a statement */
            if (const DictSymbol* s = CarrierCandidate(tree))
                ++uses[s].builtin;
            IL_VisitPreOrder(tree, [&](const ILNode* n) {
                if (const DictSymbol* s = CarrierCandidate(n))
                    ++uses[s].all;
                if (!IsReadBuiltinCall(n) || !IL_IsList(IL_Op(n, 1)))
                    return;
                for (const ILNode* a : IL_Elements(IL_Op(n, 1))) {
                    const DictSymbol* s = IL_Kind(a) == IL_ARG ? CarrierCandidate(IL_Op(a, 1)) : nullptr;
                    if (!s)
                        continue;
                    ++uses[s].builtin;
                    if (Arg_IsPassedByRef(a))
                        ++uses[s].received;
                }
            });
        }
    }
    for (DictSymbol* s = f->AutoSymbolList; s; s = s->Next) {
        const auto u = uses.find(s);
        if (u == uses.end() || !u->second.received || u->second.builtin != u->second.all)
            continue;
        s->Location = LOC_NO_FRAME_SLOT;
        Sym_SetSectionKind(s, SK_STACK);
        s->StorageFlags |= SYM_IS_ALLOCATED;
    }
}
