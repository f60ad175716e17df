/*
 * The middle-level questions about structure assignments, LIL flag effects,
 * pair assignments and non-finite constants; the floating-register count of a
 * loop body's memory reads; the stack-pointer and GBR variables of a scope;
 * the new temporary assignment.
 */
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "MOPT/mopt_utility.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

[[noreturn]] void regs_fail(int line, const char* text) { LogicalError("MOPT/MOPT_Utility", line, 1, text, nullptr); }

/* A node of any tree whose predicate holds (the node first, then its operands);
 * a node of no known shape is an internal error. */
template <class Pred> bool any_node(const ILNode* t, Pred pred)
{
    if (!t)
        return false;
    if (pred(t))
        return true;
    if (!IL_HasWalkableShape(t)) regs_fail(__LINE__, "オペランドまたは子の数が不正か、ノードの種類が不正。");
    return IL_AnyChild(t, [&](const ILNode* c) { return any_node(c, pred); });
}

bool is_structure_node(const ILNode* n)
{
    return n && IL_KindTable[IL_Kind(n)].typed && NodeAttrCode(n) == ATTR_STRUCTURE &&
           !(IL_GetNodeType(n).TypeCode & TYPECODE_IS_POINTER);
}

} // namespace

bool IsStructExpKilledInStatement(const ILNode* e, const ILNode* n)
{
    if (!is_structure_node(e) || !is_structure_node(n))
        regs_fail(__LINE__, "構造体型のノード専用の関数である。");
    const ILNode* top = n;
    const ILNode* call = nullptr;
    for (const ILNode* p = n;;) {
        const int32_t k = IL_Kind(p);
        if (k == IL_STR_ASSIGN || k == IL_STMT_HEAD || k == IL_LIL_STMT_HEAD)
            break;
        top = p;
        const ILNode* parent = IL_ParentThroughLinks(p);
        if (!parent)
            return true;
        if (!call && IL_Kind(parent) == IL_ARG) {
            const ILNode* c = parent;
            while (c && IL_Kind(c) != IL_CALL)
                c = IL_ParentThroughLinks(c);
            if (!c)
                regs_fail(__LINE__, "ARGの上にCALLがない。");
            call = c;
        }
        p = parent;
    }
    if (!call)
        return TreeHasVarDefinedInside(e, top);
    return TreeHasVarDefinedInside(e, IL_Op(call, 1)) || (IL_Op(call, 2) && TreeHasVarDefinedInside(e, IL_Op(call, 2))) ||
           TreeHasVarDefinedInsideNotBelow(e, top, call);
}

/* The operation words of the LIL arithmetic: bit 6 defines the carry or
 * borrow, bit 7 uses it, bit 10 (additions and subtractions) defines the
 * sticky overflow; a right shift defines the carry in bit 1.  The family's
 * multiply and divide set no flag (the low bits of their words hold the
 * target and signedness fields). */
bool IsFlagSettingLilOp(const ILNode* node)
{
    if (!node)
        return false;
    const int32_t payload_words = (IL_BlockBytes(IL_Kind(node)) - 8 * IL_SlotCount(IL_Kind(node))) / 8;
    auto word = [node, payload_words](uint32_t bits) {
        return payload_words >= 3 && ((uint32_t)IL_Word(node, 3) & bits) != 0;
    };
    switch (IL_Kind(node)) {
    case IL_INT_ADD:
    case IL_INT_SUB: return word((1u << 6) | (1u << 7) | (1u << 10));
    case IL_DIV_STEP:
    case IL_SHIFT_ADD:
    case IL_UNIT_ADD_CM:
    case IL_DECIMAL:
    case IL_UNIT_XOR: return word((1u << 6) | (1u << 7));
    case IL_RIGHT_SHIFT: return word(1u << 1);
    default: return false;
    }
}

bool IsPairAssignAccess(const ILNode* node)
{
    if (!node)
        return false;
    const int32_t k = IL_Kind(node);
    if (k != IL_BYTE_INDEX && k != IL_INDIRECT && k != IL_SUBSCRIPT_INDEX)
        return false;
    const ILNode* parent = IL_ParentThroughLinks(node);
    if (!parent || IL_Kind(parent) != IL_ASSIGN)
        return false;
    const ILNode* a = IL_Op(parent, 1);
    const ILNode* b = IL_Op(parent, 2);
    return (a && IL_Kind(a) == IL_MIL_PAIR) || (b && IL_Kind(b) == IL_MIL_PAIR);
}

bool TreeHasNonFiniteFloatConst(const ILNode* tree)
{
    return any_node(tree, [](const ILNode* n) {
        return IL_Kind(n) == IL_CONST && Hopt_HasFloatType(n) && !Hopt_GetConstNodeAsDouble(n);
    });
}

bool IsDefinedInLoopHeader(const Object* object)
{
    return object && object->Symbol && (object->Symbol->SymbolFlags & SF_IS_DEFINED_IN_LOOP_HEADER) != 0;
}

ILNode* MakeAssignToNewTemp(TypePair type, Object** object_out, ILNode** ref_out)
{
    Object* temp = Create_Temp_Object(type);
    ILNode* def = Make_Ref_Node_Of_Object(temp, REF_DEFINE);
    Remove_Object_From_Reanalyze_Chain(temp);
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    if (IL_KindTable[IL_ASSIGN].typed)
        IL_SetNodeType(assign, type.Attribute, type.TypeCode);
    IL_SetOp(assign, 1, def);
    IL_SetParent(def, assign);
    if (object_out)
        *object_out = temp;
    if (ref_out)
        *ref_out = def;
    return assign;
}

/* --- floating-register pressure of a loop body ------------------------------- */

namespace {

constexpr int32_t FloatRefTableSize = 64;
const ILNode* FloatRefTable[FloatRefTableSize];
int32_t FloatRefCount;

} // namespace

void ResetFloatRefCount(int32_t* counter)
{
    if (counter)
        *counter = 0;
    FloatRefCount = 0;
}

bool RecordFloatRef(const ILNode* e)
{
    if (!e || !IL_KindTable[IL_Kind(e)].typed)
        return false;
    const int32_t kind = Attr_KindOfTypeCode(IL_GetNodeType(e).TypeCode);
    if (kind != ATTR_KIND_FLOAT && kind != ATTR_KIND_COMPLEX)
        return false;
    if (FloatRefCount >= FloatRefTableSize)
        return true;
    for (int32_t i = 0; i < FloatRefCount; ++i)
        if (Hopt_IsSameExp(FloatRefTable[i], e))
            return false;
    FloatRefTable[FloatRefCount++] = e;
    return true;
}

void CountFloatRegisterRefs(int32_t* counter, const Loop* loop, ILNode* tree)
{
    if (!tree || !counter)
        return;
    const int32_t k = IL_Kind(tree);
    if (k == IL_BYTE_INDEX || k == IL_SCALE_INDEX || k == IL_INDIRECT) {
        ILNode* ref = Get_RefPoint_Node_Of_Exp(tree);
        const int32_t rk = ref && RP(ref) ? RP_Kind(RP(ref)) : REF_UNKNOWN;
        if ((rk == REF_USE || rk == REF_ADDRESS) && RecordFloatRef(tree) && !Hopt_IsLoopInvariantExp(tree, loop))
            *counter += Attr_KindOfTypeCode(IL_GetNodeType(tree).TypeCode) == ATTR_KIND_COMPLEX ? 2 : 1;
    }
    if (!IL_HasWalkableShape(tree)) regs_fail(__LINE__, "オペランドまたは子の数が不正か、ノードの種類が不正。");
    IL_ForEachChild(tree, [&](ILNode* c) { CountFloatRegisterRefs(counter, loop, c); });
}

/* --- the stack-pointer and GBR variables of a scope ---------------------------- */

namespace {

/* The scope it was found for, with the function's Object table (a scope
 * record of a later function may reuse the address). */
struct RegisterObjectCache {
    const Scope* scope = nullptr;
    const ObjectTable* table = nullptr;
    Object* object = nullptr;
};
bool cache_holds(const RegisterObjectCache& c)
{
    return c.scope == current_scope && c.table == Dflow_CurrentTable && c.object;
}
void cache_fill(RegisterObjectCache& c, Object* o)
{
    c.scope = current_scope;
    c.table = Dflow_CurrentTable;
    c.object = o;
}
RegisterObjectCache StackPointerCache, GbrCache;

constexpr int32_t GbrRegisterCode = 56;

bool defined_outside_frame_blocks(Object* o)
{
    if (!o || !current_scope)
        return false;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!Cflow_InScope(b, current_scope) || (b->Kind >= BB_START && b->Kind <= BB_ENTRY_EPI))
            continue;
        if (Hopt_IsDefinedInBBlock(o, b))
            return true;
    }
    return false;
}

} // namespace

ILNode* FindStackPointerRef(ILNode* tree)
{
    if (!tree)
        return nullptr;
    ILNode* found = nullptr;
    if (IL_AnyChild(tree, [&](ILNode* c) { return (found = FindStackPointerRef(c)) != nullptr; })) return found;
    if (IL_IsLilRefLeaf(tree) && isStackPointerReg(Lil_OptRegNo(tree)))
        return tree;
    return nullptr;
}

Object* GetStackPointerObject(void)
{
    if (cache_holds(StackPointerCache))
        return StackPointerCache.object;
    Object* found = nullptr;
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b && !found;
         b = b->Ext ? b->Ext->DFN_Next : nullptr)
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h && !found; h = IL_NextElement(h))
            if (ILNode* r = FindStackPointerRef(IL_Op(h, 1)))
                found = RP(r) ? RP(r)->Object : nullptr;
    cache_fill(StackPointerCache, found);
    return found;
}

Object* GetGbrObject(void)
{
    if (cache_holds(GbrCache))
        return GbrCache.object;
    Object* found = nullptr;
    for (Object* o = Dflow_FirstObject(); o && !found && o->Kind != OBJ_FUNCTION; o = o->Next) {
        for (RefBlock* rb = o->RefBlocks; rb && !found; rb = rb->NextRefBlockOfObject) {
            const RefBlock* refs = RB_Is(rb, RBF_RefPointIsOmitted) && rb->RefBlockOfDummy ? rb->RefBlockOfDummy : rb;
            for (ILNode* r = refs->FirstRefPoint; r; r = RP(r)->NextRef) {
                if (RP_Type(RP(r)) != TRUE_REF)
                    continue;
                if (IL_Kind(r) == IL_LIL_OPT_TEMP && Lil_OptRegNo(r) == GbrRegisterCode)
                    found = o;
                break;
            }
        }
    }
    cache_fill(GbrCache, found);
    return found;
}

bool IsStackPointerDefined(void) { return defined_outside_frame_blocks(GetStackPointerObject()); }

bool IsStackPointerDefinedInLoop(const Loop* loop)
{
    Object* o = GetStackPointerObject();
    return o && loop && Is_Object_Defined_In_Loop(o, const_cast<Loop*>(loop)) != 0;
}

bool IsGbrDefined(void) { return defined_outside_frame_blocks(GetGbrObject()); }

bool IsGbrDefinedInLoop(const Loop* loop)
{
    Object* o = GetGbrObject();
    return o && loop && Is_Object_Defined_In_Loop(o, const_cast<Loop*>(loop)) != 0;
}

bool TreeHasSPOffsetConst(const ILNode* tree)
{
    return any_node(tree, [](const ILNode* n) {
        if (IL_Kind(n) == IL_LIL_CONST)
            return Lil_GetField(n, LF_LilConstIsOffsetFromSP) != 0;
        if (IL_Kind(n) == IL_IMMEDIATE)
            return Lil_GetField(n, LF_ImmediateIsOffsetFromSP) != 0;
        return false;
    });
}

bool TreeHasGbrRelativeConst(const ILNode* tree)
{
    return any_node(tree,
                    [](const ILNode* n) { return IL_Kind(n) == IL_LIL_CONST && Lil_GetField(n, LF_LilConstIsOffsetFromGBR) != 0; });
}
