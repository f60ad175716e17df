/*
 * What the alias analyses read of a call: its callee and argument list, which
 * the call may hold in either operand, and whether the callee is named in one
 * of the option lists of functions (allocators, functions without effects).
 */
#include <cstdint>
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"

void Dflow_CallParts(const ILNode* call, const ILNode** callee, const ILNode** args)
{
    *callee = *args = nullptr;
    for (int i = 1; i <= 2; ++i) {
        const ILNode* op = IL_Op(call, i);
        if (!op)
            continue;
        if (IL_Kind(op) == IL_ARG_LIST)
            *args = op;
        else if (!*callee)
            *callee = op;
    }
}

bool Dflow_SymbolNamedIn(char** list, const DictSymbol* symbol)
{
    if (!list || !symbol || !symbol->Ident)
        return false;
    for (; *list; ++list)
        if ((int32_t)std::strlen(*list) == symbol->Ident->length &&
            std::memcmp(*list, symbol->Ident->text, (size_t)symbol->Ident->length) == 0)
            return true;
    return false;
}
