/*
 * Change of base address: a floating-point load or store at displacement 0
 * from an address built in the two statements before it, an address-add of
 * a constant C (ADD_IM_LEFT) and an addition of an immediate (INT_ADD),
 * takes the part of C that the access's short displacement holds: the
 * address-add and the addition add A, the multiple of 32 nearest C, and
 * the access C - A, in [-16, 15].  The addresses of neighbouring elements
 * then share the base A and differ in their displacements only.
 *
 * Only the shapes of the three statements are looked at; the rewrite is
 * made for the address sequence the generator writes for such an access.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "MD/md_lil_fields.h"
#include "MOPT/ENGINE/engine_table.h"

namespace {

ILNode* statement_of(ILNode* head) { return head && IL_Kind(head) == IL_LIL_STMT_HEAD ? IL_Op(head, 1) : head; }

ILNode* source_of(const ILNode* s, int32_t kind)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
        return nullptr;
    ILNode* e = IL_Op(s, 2);
    return e && IL_Kind(e) == kind ? e : nullptr;
}

bool is_immediate(const ILNode* x) { return x && IL_Kind(x) == IL_IMMEDIATE; }

/* An immediate without marks: neither revised later nor relative to SP. */
bool plain_immediate(const ILNode* x)
{
    return is_immediate(x) && Lil_GetField(x, LF_NeedRevise) == 0 && Lil_GetField(x, LF_KindOfImmediate) == 0 &&
           Lil_GetField(x, LF_FieldSelector) == 0 && IL_Word(x, LIL_WORD_IMMEDIATE_FLAGS) == 0;
}

/* The floating-point access of the statement at displacement 0, or none. */
ILNode* float_access(const ILNode* s)
{
    if (!s || IL_Kind(s) != IL_LIL_ASSIGN)
        return nullptr;
    ILNode* m = source_of(s, IL_LOAD);
    if (!m && IL_Op(s, 1) && IL_Kind(IL_Op(s, 1)) == IL_STORE)
        m = IL_Op(s, 1);
    if (!m || Attr_KindOfTypeCode(IL_GetNodeType(m).TypeCode) != ATTR_KIND_FLOAT)
        return nullptr;
    const ILNode* disp = IL_Op(m, 2);
    return plain_immediate(disp) && Lil_ImmediateValue(disp) == 0 ? m : nullptr;
}

/* The multiple of 32 nearest c that leaves c minus it in [-16, 15]. */
int32_t shared_base(int32_t c)
{
    return c >= 0 ? (int32_t)(((int64_t)c + 16) / 32 * 32) : (int32_t)(((int64_t)c - 15) / 32 * 32);
}

} // namespace

void ChangeBaseAddress(void)
{
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!b->Stmt || !bblockIsInScope(b))
            continue;
        ILNode* before_last = nullptr;
        ILNode* last = nullptr;
        for (ILNode* h : IL_Stmts(b)) {
            ILNode* s = statement_of(h);
            ILNode* m = float_access(s);
            ILNode* add = source_of(last, IL_INT_ADD);
            ILNode* addil = source_of(before_last, IL_ADD_IM_LEFT);
            before_last = last;
            last = s;
            if (!m || !add || !is_immediate(IL_Op(add, 2)) || !addil || !is_immediate(IL_Op(addil, 2)))
                continue;
            const int32_t c = (int32_t)(uint32_t)Lil_ImmediateValue(IL_Op(addil, 2));
            const int32_t a = shared_base(c);
            Lil_SetImmediateValue(IL_Op(addil, 2), (int64_t)a);
            Lil_SetImmediateValue(IL_Op(add, 2), (int64_t)a);
            Lil_SetImmediateValue(IL_Op(m, 2), (int64_t)c - a);
        }
    }
}
