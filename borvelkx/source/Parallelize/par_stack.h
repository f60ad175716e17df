/*
 * A bounded stack of pointers in a memory section, filled downwards: the
 * open nodes of the component search and the loops around the one being
 * generated.  It never grows; overflow and underflow end the compilation.
 */
#ifndef BORVELKX_PARALLELIZE_PAR_STACK_H
#define BORVELKX_PARALLELIZE_PAR_STACK_H

#include <cstdint>

struct MemSection;

struct Par_Stack {
    int32_t capacity;
    int32_t top; /* the topmost occupied slot; capacity when empty */
    void** slots; /* capacity of them, right after the record */
};

Par_Stack* Par_NewStack(MemSection* section, int32_t capacity);
void Par_ClearStack(Par_Stack* stack);
void Par_PushStack(Par_Stack* stack, void* item);
void* Par_PopStack(Par_Stack* stack);
bool Par_IsStackEmpty(const Par_Stack* stack);

#endif
