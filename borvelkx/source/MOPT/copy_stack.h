/*
 * The copy stack of a scope: the assignment statements that constant and copy
 * propagation may propagate.  Copies (one optimizer variable into another, and
 * register-to-register copies of the LIL) go on the copy stack; assignments of
 * a constant, a label or an address go on the constant stack.  Both stacks are
 * chains of chunks of 100 statement pointers in the scope's own memory
 * section, with one iteration cursor shared by both.  An erased entry is 0.
 */
#ifndef BORVELKX_MOPT_COPY_STACK_H
#define BORVELKX_MOPT_COPY_STACK_H

#include <cstdint>

struct ILNode;
struct MemSection;
struct Scope;

enum { COPY_STACK_CHUNK_ENTRIES = 100 };

struct CopyStackChunk {
    CopyStackChunk* Next;
    ILNode* Entries[COPY_STACK_CHUNK_ENTRIES];
};

struct CopyStackRecord {
    MemSection* Section;
    CopyStackChunk* CopyHead;
    CopyStackChunk* CopyCurrent;
    CopyStackChunk* ConstHead;
    CopyStackChunk* ConstCurrent;
    int32_t CopyTop;  /* index in CopyCurrent, -1 when empty */
    int32_t ConstTop; /* index in ConstCurrent, -1 when empty */
    int32_t Available;
};

/* The record of a scope: allocated zeroed with its section and one chunk per
 * stack, not available; deleted with the scope's records. */
void Scope_CreateCopyStack(Scope* scope, MemSection* records);
void Scope_DeleteCopyStack(Scope* scope);
/* The current scope's record (null outside a scope walk). */
CopyStackRecord* CurrentCopyStack(void);
/* Empties both stacks (the chunks stay for reuse) and makes them available. */
void CopyStackReset(void);

void CopyStackPushAssign(ILNode* statement);
void CopyStackRemoveAssign(ILNode* statement);
void CopyStackPushCopy(ILNode* statement);
void CopyStackPushConst(ILNode* statement);
void CopyStackEraseCopy(ILNode* statement);
void CopyStackEraseConst(ILNode* statement);
ILNode* CopyStackFirstConst(void);
ILNode* CopyStackFirstCopy(void);
ILNode* CopyStackNextConst(void);
ILNode* CopyStackNextCopy(void);
/* 1 while the current scope's stacks may be used. */
int32_t CopyStackIsAvailable(void);

#endif
