/*
 * Temporary hand-over between scopes.  A function is allocated scope by
 * scope, and one LIL temporary may live in several of them.  When the
 * physical assignment of a scope gives a temporary a home in the frame, or
 * keeps it as a temporary recomputed from its defining expression, every
 * later scope must take the same decision, or two scopes would look for its
 * value in different places.  After each scope but the last the choice is
 * recorded per temporary number (the first scope that records a number
 * decides for the rest of the function); before each scope but the first it
 * is imposed on that scope's variables.
 */
#include "KXLOPT/ALLOC/temp_hand_over.h"

#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "MD/register_table.h"
#include "MEM/mem_mgr.h"

namespace {

constexpr int32_t BUCKETS = 128;

/* VarKind bits of a temporary and of a temporary with a defining expression,
 * and the VarAttr bits that keep an expression temporary out of the table. */
constexpr uint32_t KIND_TEMP = 8, KIND_TEMP_EXPR = 32;
constexpr uint32_t ATTR_DIVIDED = 0x200, ATTR_SP_TARGET = 0x400, ATTR_RTOC_TARGET = 0x800,
                   ATTR_ADDRESS_TARGET = 0x4000000;

struct TempHandOverEntry {
    int32_t number;
    int32_t kind; /* 1 offset, 0 expression */
    int32_t offset;
    ILNode* expression;
    TempHandOverEntry* next;
};

TempHandOverEntry* RA_TempHandOver[BUCKETS];

uint32_t kind_of(const RA_Variable& v) { return RA_VarKindOf(v); }
void set_kind(RA_Variable& v, uint32_t clear, uint32_t set)
{
    v.type_and_kind = (v.type_and_kind & ~(clear << 5)) | (set << 5);
}

int32_t offset_of(int32_t var_no, const RA_Variable& v)
{
    return (v.VarAttr & ATTR_DIVIDED) ? RA_DividedLocationOf(v.divided_key, var_no) : (int32_t)v.value;
}

void set_offset(int32_t var_no, RA_Variable& v, int32_t offset, bool divided)
{
    v.value = offset;
    if (divided)
        RA_SetDividedLocation(v.divided_key, var_no, offset);
}

ILNode* expression_of(const RA_Variable& v) { return reinterpret_cast<ILNode*>(v.value); }

void free_expression(RA_Variable& v)
{
    if (ILNode* e = expression_of(v))
        IL_FreeTree(e);
    v.value = 0;
}

bool based_on_stack_pointer(const ILNode* expression)
{
    const ILNode* base = expression ? RA_Operand(expression, 1) : nullptr;
    int32_t code = 0;
    return base && lilRegOfLeaf(base, &code, nullptr) && isStackPointerReg(code);
}

void record_scope(void)
{
    for (int32_t i = 0; i <= RA_VariableTable.last; ++i) {
        const RA_Variable& v = RA_VariableTable[i];
        if (kind_of(v) & KIND_TEMP)
            recordTempHandOver(v.value_detail, 1, offset_of(i, v), nullptr);
        else if ((kind_of(v) & KIND_TEMP_EXPR) && !(v.VarAttr & (ATTR_SP_TARGET | ATTR_RTOC_TARGET | ATTR_ADDRESS_TARGET)))
            recordTempHandOver(v.value_detail, 0, 0, expression_of(v));
    }
}

void take_over_scope(void)
{
    for (int32_t i = 0; i <= RA_VariableTable.last; ++i) {
        RA_Variable& v = RA_VariableTable[i];
        int32_t offset = -1;
        ILNode* expression = nullptr;
        if (kind_of(v) & KIND_TEMP) {
            if (lookupTempHandOver(1, v.value_detail, &offset, &expression)) {
                if (offset != -1)
                    set_offset(i, v, offset, (v.VarAttr & ATTR_DIVIDED) != 0);
            } else if (based_on_stack_pointer(expression)) {
                set_kind(v, KIND_TEMP, KIND_TEMP_EXPR);
                v.value = reinterpret_cast<intptr_t>(IL_CopyTree(expression));
            }
        } else if (kind_of(v) & KIND_TEMP_EXPR) {
            if (lookupTempHandOver(0, v.value_detail, &offset, &expression)) {
                const bool divided = (v.VarAttr & ATTR_DIVIDED) != 0;
                free_expression(v);
                v.VarAttr &= ~(ATTR_SP_TARGET | ATTR_RTOC_TARGET | ATTR_ADDRESS_TARGET);
                set_kind(v, KIND_TEMP_EXPR, KIND_TEMP);
                v.value = -1;
                if (offset != -1)
                    set_offset(i, v, offset, divided);
            } else if (expression && !(v.VarAttr & ATTR_ADDRESS_TARGET)) {
                free_expression(v);
                v.value = reinterpret_cast<intptr_t>(IL_CopyTree(expression));
            }
        }
    }
}

} // namespace

void clearTempHandOver(void)
{
    for (TempHandOverEntry*& head : RA_TempHandOver)
        head = nullptr;
}

void recordTempHandOver(int32_t number, int32_t kind, int32_t offset, const ILNode* expression)
{
    if (kind == 1 && offset == -1)
        return;
    TempHandOverEntry*& head = RA_TempHandOver[number % BUCKETS];
    for (const TempHandOverEntry* e = head; e; e = e->next)
        if (e->number == number)
            return;
    auto* e = static_cast<TempHandOverEntry*>(AllocSectionMemZero(RA_MemFunction, sizeof(TempHandOverEntry)));
    e->number = number;
    e->kind = kind;
    if (kind == 1)
        e->offset = offset;
    else
        e->expression = expression ? IL_CopyTree(expression) : nullptr;
    e->next = head;
    head = e;
}

int32_t lookupTempHandOver(int32_t want_offset, int32_t number, int32_t* offset, ILNode** expression)
{
    for (const TempHandOverEntry* e = RA_TempHandOver[number % BUCKETS]; e; e = e->next) {
        if (e->number != number)
            continue;
        if (e->kind == 1) {
            *offset = e->offset;
            return 1;
        }
        *expression = e->expression;
        return 0;
    }
    if (want_offset) {
        *offset = -1;
        return 1;
    }
    *expression = nullptr;
    return 0;
}

void takeOverTempOffset(int32_t mode)
{
    if (mode == 1)
        record_scope();
    else
        take_over_scope();
}

void freeTempInfo(void)
{
    for (TempHandOverEntry* head : RA_TempHandOver)
        for (TempHandOverEntry* e = head; e; e = e->next)
            if (e->kind == 0 && e->expression) {
                IL_FreeTree(e->expression);
                e->expression = nullptr;
            }
}
