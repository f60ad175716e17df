/*
 * The containers of the interprocedural data flow: sorted lists of record
 * pointers (the set type of every interprocedural analysis and of its
 * callers), pooled stacks and queues, and the constant utilities.
 *
 * A list keeps its keys distinct and strictly descending as unsigned words;
 * removed cells stay in the list's section until the section goes.  A whole
 * list that nothing else shares (a new difference) can be given back to its
 * section's free lists at once.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_UTILITY_H
#define BORVELKX_IP_DFLOW_IPD_UTILITY_H

#include <cstdint>
#include <cstdio>

struct MemSection;
struct Csym;
struct ILNode;

struct IPD_ListCell {
    IPD_ListCell* next;
    uintptr_t key;
};

struct IPD_List {
    IPD_ListCell* first;
    int32_t count;
    MemSection* section;
};

IPD_List* IPD_New_List(MemSection* section);
void IPD_List_Insert_Sorted(IPD_List* list, uintptr_t key);
int IPD_List_Member(const IPD_List* list, uintptr_t key);
IPD_List* IPD_List_Merge(IPD_List* a, IPD_List* b);
void IPD_List_Remove_All(IPD_List* a, const IPD_List* b);
IPD_List* IPD_List_Add_All(IPD_List* a, IPD_List* b);
IPD_List* IPD_List_Union_Copy(const IPD_List* a, const IPD_List* b, MemSection* section);
IPD_List* IPD_List_Difference(const IPD_List* a, const IPD_List* b, MemSection* section);
IPD_List* IPD_List_Intersection(const IPD_List* a, const IPD_List* b, MemSection* section);
/* gives the header and every cell back to the section for its next lists;
 * the list must own its cells (merges move cells between lists) */
void IPD_Free_List(IPD_List* list);

struct IPD_StackCell {
    IPD_StackCell* next;
    uintptr_t value;
};
struct IPD_Stack {
    IPD_StackCell* top;
    int32_t count;
};
struct IPD_QueueCell {
    IPD_QueueCell* next;
    uintptr_t value;
};
struct IPD_Queue {
    IPD_QueueCell* head;
    IPD_QueueCell* tail;
    int32_t count;
};

void IPD_Init_Stack_Queue(void);
void IPD_Term_Stack_Queue(void);
IPD_Stack* IPD_Stack_Create(void);
void IPD_Stack_Push(IPD_Stack* stack, uintptr_t value);
uintptr_t IPD_Stack_Pop(IPD_Stack* stack);
void IPD_Stack_Free(IPD_Stack* stack);
IPD_Queue* IPD_Queue_Create(void);
void IPD_Queue_Append(IPD_Queue* queue, uintptr_t value);
void IPD_Queue_Prepend(IPD_Queue* queue, uintptr_t value);
uintptr_t IPD_Queue_Take(IPD_Queue* queue);
int IPD_Queue_Contains(const IPD_Queue* queue, uintptr_t value);
void IPD_Queue_Free(IPD_Queue* queue);

int IPD_Equal_Consts(const Csym* c1, const Csym* c2);
ILNode* IPD_Make_Const_Node(Csym* c);
Csym* IPD_Intern_Const(const Csym* c);

/* the trace file of the interprocedural data flow, when one is open */
extern FILE* IPD_Trace_File;
/* where the end-of-run memory lines go: the trace file under trace, else
 * the standard output */
FILE* IPD_Report_Stream(void);

#endif
