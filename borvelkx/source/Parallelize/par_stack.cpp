/*
 * The parallelizer's pointer stack.
 */
#include "Parallelize/par_stack.h"

#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"

namespace {
constexpr const char* SOURCE = "Parallelize/stack";
}

Par_Stack* Par_NewStack(MemSection* section, int32_t capacity)
{
    // A negative capacity would make the allocation smaller than the record; as 0 it gives a stack
    // whose first push already overflows.
    if (capacity < 0)
        capacity = 0;
    /* one allocation for the record and its slots; the slots are left as they are */
    const size_t bytes = sizeof(Par_Stack) + sizeof(void*) * (size_t)capacity;
    auto* stack = static_cast<Par_Stack*>(AllocSectionMem(section, (int32_t)bytes));
    stack->slots = reinterpret_cast<void**>(stack + 1);
    stack->capacity = capacity;
    stack->top = capacity;
    return stack;
}

// Only the index moves: old pointers stay in the slots until later pushes overwrite them.
void Par_ClearStack(Par_Stack* stack) { stack->top = stack->capacity; }

void Par_PushStack(Par_Stack* stack, void* item)
{
    // top is also the number of free slots: with capacity 2, pushes fill slot 1, then slot 0, and
    // a third finds top at 0.
    if (stack->top <= 0)
        LogicalError(SOURCE, __LINE__, 1, "スタックがオーバーフローした", nullptr);
    stack->slots[--stack->top] = item;
}

void* Par_PopStack(Par_Stack* stack)
{
    if (stack->top >= stack->capacity)
        LogicalError(SOURCE, __LINE__, 1, "スタックが空", nullptr);
    return stack->slots[stack->top++];
}

bool Par_IsStackEmpty(const Par_Stack* stack) { return stack->top >= stack->capacity; }
