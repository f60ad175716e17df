/*
 * The T bit's temporary before allocation.  LIL generation gives every
 * compare, carry and bit move of a function one temporary bound to SR part
 * 0; a pass that adds a statement writing the T bit names that Object as
 * the statement's second destination, so that the data flow and the
 * allocator see the bit change, and makes one when the function has none.
 */
#include "KXLOPT/PEEPHOLE/lopt_tbit_temp.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

bool is_tbit_temp(const ILNode* n)
{
    return IL_Kind(n) == IL_LIL_OPT_TEMP && RP(n) && RP(n)->Object && Lil_OptRegNo(n) == KXREG_SR &&
           Lil_OptRegPart(n) == 0;
}

Object* search(const ILNode* n)
{
    if (!n)
        return nullptr;
    if (is_tbit_temp(n))
        return RP(n)->Object;
    if (!IL_HasWalkableShape(n))
        fail(__LINE__, "子供の数がおかしい");
    Object* o = nullptr;
    IL_AnyChild(n, [&](const ILNode* c) { return (o = search(c)) != nullptr; });
    return o;
}

/* The references rb's stand for: an omitted RefBlock's are the call
 * references of the block, each holding a DEFINE_AND_USE dummy of it. */
const RefBlock* refs_of(const RefBlock* rb)
{
    const RefBlock* refs = rb ? RB_StandInRefs(rb) : nullptr;
    if (rb && !refs)
        fail(__LINE__, "参照テーブルが省略されている");
    return refs;
}

} // namespace

Object* findTbitTempObject(void)
{
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* h : IL_Stmts(b))
            if (Object* o = search(IL_Op(h, 1)))
                return o;
    }
    return nullptr;
}

int32_t objectHasRefPoints(const Object* o)
{
    for (const RefBlock* rb = o ? o->RefBlocks : nullptr; rb; rb = rb->NextRefBlockOfObject)
        if (refs_of(rb)->FirstRefPoint)
            return 1;
    return 0;
}

int32_t isTbitLiveAfter(Object* t, const ILNode* head)
{
    BBlock* b = IL_GetBBlockOfNode(head);
    const ILNode* stmt = IL_Op(head, 1);
    const RefBlock* own = Get_RefBlock_In_BBlock(b, t);
    if (const RefBlock* rb = refs_of(own)) {
        const bool dummies = rb != own;
        for (const ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
            const ILNode* at = !dummies && RP(n)->TrueRefPoint ? RP(n)->TrueRefPoint : n;
            if (CflowIsStmtBefore(at, stmt))
                continue;
            if (dummies || RP_Kind(RP(n)) != REF_DEFINE)
                return 1;
            if (RP_Type(RP(n)) == TRUE_REF)
                return 0;
        }
    }
    return Is_Object_Live_At_BBlock_Exit(b, t) ? 1 : 0;
}

Object* makeTbitTempObject(void)
{
    TypePair t{};
    t.TypeCode = (uint32_t)Attr_FromAttrCode(&t.Attribute, ATTR_SIGNED_INT_4);
    return Create_Temp_Object(t, 1);
}

ILNode* makeTbitDefineLeaf(Object* t)
{
    ILNode* n = Make_Ref_Node_Of_Object_With_Alias(t, REF_DEFINE);
    lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
    lilSetNodeRegister(n, KXREG_SR_T);
    return n;
}
