/*
 * The two-address LIL operations as a table: one row per operation kind,
 * with its commutative column.
 */
#include "MD/md_operation_forms.h"

#include "IL_Tree/il_kinds.h"

namespace {

struct OperationForm {
    int32_t kind;
    bool commutative;
};

constexpr OperationForm two_address_operations[] = {
    { IL_INT_ADD, true },
    { IL_INT_SUB, false },
    { IL_AND, true },
    { IL_OR, true },
    { IL_EXCLUSIVE_OR, true },
    { IL_LEFT_SHIFT, false },
    { IL_RIGHT_SHIFT, false },
    { IL_FLOAT_ADD, true },
    { IL_FLOAT_SUB, false },
    { IL_FLOAT_MPY, true },
    { IL_FLOAT_DIV, false },
    { IL_INT_DIV, false },
    { IL_INT_MPY, true },
};

const OperationForm* form_of(int32_t kind)
{
    for (const OperationForm& f : two_address_operations)
        if (f.kind == kind) return &f;
    return nullptr;
}

} // namespace

bool MD_IsTwoAddressOperation(int32_t kind) { return form_of(kind) != nullptr; }

bool MD_IsCommutativeOperation(int32_t kind)
{
    const OperationForm* f = form_of(kind);
    return f && f->commutative;
}
