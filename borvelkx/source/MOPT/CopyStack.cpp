/*
 * The copy stack (see copy_stack.h).  Chunks are never freed one by one: a
 * chunk once allocated stays linked after the current one and is reused when
 * the stack grows again after a reset.
 */
#include "MOPT/copy_stack.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md_check.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("MOPT/CopyStack_mgr", line, 1, text, nullptr); }

enum StackClass { CLASS_NONE, CLASS_COPY, CLASS_CONST };

/* The cursor shared by both stacks and all callers. */
CopyStackChunk* cursor_chunk;
// Index of the next slot to look at, not of the one last returned, so a caller may erase the
// statement it was just handed and go on walking.
int32_t cursor_index;

bool opt_var(const ILNode* n) { return n && (IL_Kind(n) == IL_OPT_ID || IL_Kind(n) == IL_OPT_TEMP); }

// Decides from the statement's present operands and the options which stack it belongs to. A null
// or a node of another kind is a logical error, while an assignment that fits neither stack gives
// CLASS_NONE and is skipped by the callers.
StackClass classify(const ILNode* s)
{
    if (!s)
        fail(__LINE__, "ASSIGN以外のノードが与えられた。");
    if (IL_Kind(s) == IL_LIL_ASSIGN) {
        const ILNode* v = IL_Op(s, 2);
        return v && MD_IsIntOrFloatCopy(v) && MD_IsRegToRegCopy(const_cast<ILNode*>(s)) ? CLASS_COPY : CLASS_NONE;
    }
    if (IL_Kind(s) != IL_ASSIGN)
        fail(__LINE__, "ASSIGN以外のノードが与えられた。");
    if (!opt_var(IL_Op(s, 1)))
        return CLASS_NONE;
    const ILNode* v = IL_Op(s, 2);
    if (!v)
        return CLASS_NONE;
    switch (IL_Kind(v)) {
    case IL_CONST:
    case IL_LABEL_REF:
        return CLASS_CONST;
    // The address of a variable stays the same whatever is stored in the variable, so it counts as
    // a constant and not as a copy.
    case IL_ADDRESS:
        return opt_mopt_copy_addr_node && opt_var(IL_Op(v, 1)) ? CLASS_CONST : CLASS_NONE;
    case IL_OPT_ID:
    case IL_OPT_TEMP:
        return CLASS_COPY;
    // A negated variable still depends on that one variable, so x = -y is kept among the copies,
    // but x = -(a + b) on neither stack.
    case IL_MINUS:
        return opt_var(IL_Op(v, 1)) ? CLASS_COPY : CLASS_NONE;
    case IL_CONV:
        return opt_mopt_copy_conv_node && opt_var(IL_Op(v, 1)) ? CLASS_COPY : CLASS_NONE;
    default:
        return CLASS_NONE;
    }
}

// Top is the index of the last filled entry in the current chunk, and -1 means an empty stack.
// Before the first reset the push is silently ignored.
void push(CopyStackRecord* r, CopyStackChunk** current, int32_t* top, ILNode* s)
{
    if (!r || !r->Available)
        return;
    if (*top == COPY_STACK_CHUNK_ENTRIES - 1) {
        CopyStackChunk* next = (*current)->Next;
        // After a reset the following chunk may already be linked; allocating regardless would cut
        // the rest of the chain off.
        if (!next) {
            next = static_cast<CopyStackChunk*>(AllocSectionMemZero(r->Section, (int32_t)sizeof(CopyStackChunk)));
            (*current)->Next = next;
        }
        *current = next;
        next->Entries[0] = s;
        *top = 0;
        return;
    }
    (*current)->Entries[++*top] = s;
}

// Blanks each matching slot and closes no gap: after pushing A, B, A, erasing A leaves null, B,
// null with top still 2. Positions therefore stay valid for a walk in progress.
void erase(CopyStackRecord* r, CopyStackChunk* head, CopyStackChunk* current, int32_t top, const ILNode* s)
{
    if (!r || !r->Available)
        return;
    for (CopyStackChunk* c = head; c; c = c->Next) {
        // Chunks before the current one are full; in the current one, slots above top may hold
        // statements from before a reset and must not be touched.
        const int32_t last = c == current ? top : COPY_STACK_CHUNK_ENTRIES - 1;
        for (int32_t i = 0; i <= last; ++i)
            if (c->Entries[i] == s)
                c->Entries[i] = nullptr;
        if (c == current)
            break;
    }
}

// Hands out entries oldest first, passing over erased slots. At the end the cursor rests just past
// top, so a statement pushed later is still found by another call.
ILNode* next_entry(CopyStackChunk* current, int32_t top)
{
    CopyStackRecord* r = CurrentCopyStack();
    if (!r || !r->Available)
        fail(__LINE__, "コピースタックが有効でない。");
    while (cursor_chunk) {
        const int32_t last = cursor_chunk == current ? top : COPY_STACK_CHUNK_ENTRIES - 1;
        while (cursor_index <= last) {
            ILNode* s = cursor_chunk->Entries[cursor_index++];
            if (s)
                return s;
        }
        if (cursor_chunk == current)
            break;
        cursor_chunk = cursor_chunk->Next;
        cursor_index = 0;
    }
    return nullptr;
}

} // namespace

// The record lives in the caller's section and the chunks in a section of their own. Both first
// chunks are made here, so push and reset never meet a null chunk. The stack stays unavailable
// until CopyStackReset.
void Scope_CreateCopyStack(Scope* scope, MemSection* records)
{
    auto* r = static_cast<CopyStackRecord*>(AllocSectionMemZero(records, (int32_t)sizeof(CopyStackRecord)));
    CreateMemSection(&r->Section, "&(SCOPE_ExtendedScopeMopt(CurrentScopeEntry)->MemCopyStack)");
    r->CopyHead = r->CopyCurrent =
        static_cast<CopyStackChunk*>(AllocSectionMemZero(r->Section, (int32_t)sizeof(CopyStackChunk)));
    r->ConstHead = r->ConstCurrent =
        static_cast<CopyStackChunk*>(AllocSectionMemZero(r->Section, (int32_t)sizeof(CopyStackChunk)));
    r->CopyTop = r->ConstTop = -1;
    r->Available = 0;
    scope->ExtendedScopeMopt = r;
}

// Frees the chunks of both stacks at once with their section; the record itself stays in the
// section it was allocated from.
void Scope_DeleteCopyStack(Scope* scope)
{
    auto* r = static_cast<CopyStackRecord*>(scope->ExtendedScopeMopt);
    if (!r)
        return;
    if (r->Section)
        DeleteMemSection(r->Section);
    r->Section = nullptr;
    r->Available = 0;
    scope->ExtendedScopeMopt = nullptr;
}

CopyStackRecord* CurrentCopyStack(void)
{
    return current_scope ? static_cast<CopyStackRecord*>(current_scope->ExtendedScopeMopt) : nullptr;
}

int32_t CopyStackIsAvailable(void)
{
    const CopyStackRecord* r = CurrentCopyStack();
    return r && r->Available ? 1 : 0;
}

// Empties both stacks without clearing entries, which are hidden by the lowered tops. The cursor
// is not moved, so a walk has to be started again with a First call.
void CopyStackReset(void)
{
    CopyStackRecord* r = CurrentCopyStack();
    if (!r)
        return;
    r->CopyCurrent = r->CopyHead;
    r->ConstCurrent = r->ConstHead;
    r->CopyTop = r->ConstTop = -1;
    r->Available = 1;
}

void CopyStackPushCopy(ILNode* s)
{
    CopyStackRecord* r = CurrentCopyStack();
    if (r)
        push(r, &r->CopyCurrent, &r->CopyTop, s);
}

void CopyStackPushConst(ILNode* s)
{
    CopyStackRecord* r = CurrentCopyStack();
    if (r)
        push(r, &r->ConstCurrent, &r->ConstTop, s);
}

void CopyStackEraseCopy(ILNode* s)
{
    CopyStackRecord* r = CurrentCopyStack();
    if (r)
        erase(r, r->CopyHead, r->CopyCurrent, r->CopyTop, s);
}

void CopyStackEraseConst(ILNode* s)
{
    CopyStackRecord* r = CurrentCopyStack();
    if (r)
        erase(r, r->ConstHead, r->ConstCurrent, r->ConstTop, s);
}

void CopyStackPushAssign(ILNode* s)
{
    switch (classify(s)) {
    case CLASS_COPY: CopyStackPushCopy(s); break;
    case CLASS_CONST: CopyStackPushConst(s); break;
    default: break;
    }
}

// Classifies the statement again to choose the stack, so call it before the operands are
// rewritten: if x = y has already become x = 5, the constant stack is searched and the entry stays
// among the copies.
void CopyStackRemoveAssign(ILNode* s)
{
    switch (classify(s)) {
    case CLASS_COPY: CopyStackEraseCopy(s); break;
    case CLASS_CONST: CopyStackEraseConst(s); break;
    default: break;
    }
}

ILNode* CopyStackFirstConst(void)
{
    CopyStackRecord* r = CurrentCopyStack();
    if (!r || !r->Available)
        fail(__LINE__, "コピースタックが有効でない。");
    // Starting a walk overwrites the cursor, so walks cannot be nested, not even one over
    // constants inside one over copies.
    cursor_chunk = r->ConstHead;
    cursor_index = 0;
    return next_entry(r->ConstCurrent, r->ConstTop);
}

ILNode* CopyStackFirstCopy(void)
{
    CopyStackRecord* r = CurrentCopyStack();
    if (!r || !r->Available)
        fail(__LINE__, "コピースタックが有効でない。");
    cursor_chunk = r->CopyHead;
    cursor_index = 0;
    return next_entry(r->CopyCurrent, r->CopyTop);
}

// Continues a walk begun by CopyStackFirstConst. Current chunk and top are read afresh on each
// call, so entries pushed meanwhile are visited too.
ILNode* CopyStackNextConst(void)
{
    CopyStackRecord* r = CurrentCopyStack();
    return next_entry(r ? r->ConstCurrent : nullptr, r ? r->ConstTop : -1);
}

ILNode* CopyStackNextCopy(void)
{
    CopyStackRecord* r = CurrentCopyStack();
    // Without a record the placeholder arguments are never used, because next_entry raises the
    // logical error first.
    return next_entry(r ? r->CopyCurrent : nullptr, r ? r->CopyTop : -1);
}
