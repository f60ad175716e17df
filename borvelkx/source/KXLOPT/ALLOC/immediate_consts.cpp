/*
 * Integral constants as immediate nodes (lopt,use_immediate_node_for_integral_constant).
 * Before the global allocation of a scope, every LIL_CONST that is a plain
 * number of an integral or pointer type becomes an IMMEDIATE leaf holding the
 * value itself, and the byte size of each value goes to the immediate map,
 * which the allocator reads for wide immediates.  A constant that the LIL
 * wants in a given register (an argument or a returned value) cannot be a
 * bare immediate: a new temporary is loaded with it just before its
 * statement, and the temporary, bound to that register, takes its place.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/immediate_consts.h"
#include "KXLOPT/ALLOC/ra_records.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"

#define RA_IMMEDIATE_SOURCE "KXLOPT/ALLOC/alloc_main"

namespace {

[[noreturn]] void immediate_error(int line, const char* text)
{
    LogicalError(RA_IMMEDIATE_SOURCE, line, 1, text, nullptr);
}

const Csym* csym_of(const ILNode* n) { return IL_WordPtr<Csym>(n, LIL_WORD_CONST_CSYM); }

/* The parent of a leaf, a list link skipped. */
const ILNode* parent_of(const ILNode* leaf)
{
    const ILNode* p = IL_Parent(leaf);
    if (IL_IsLink(p))
        p = IL_Parent(IL_LinkList(p));
    return p;
}

/* C, which the LIL wants in register (code, part): t = LOAD_CONSTANT(v)
 * before C's statement, and t bound to that register in C's place. */
void load_into_required_register(BBlock* block, ILNode* c, int64_t value, int32_t code, int32_t part)
{
    const ILNode* parent = parent_of(c);
    const int32_t k = parent ? IL_Kind(parent) : -1;
    if (k != IL_ARG_REG && k != IL_LIL_RETURN &&
        !(k == IL_MACHINE_CODE && Lil_GetField(parent, LF_MachineCodeOpCode) == 1))
        immediate_error(__LINE__, "a required register was given to a LIL_CONST that is not a child of ARG_REG "
                                  "or LIL_RETURN");
    const TypePair type = IL_GetNodeType(c);
    Object* t = Create_Temp_Object(type);
    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
    IL_SetNodeType(load, type.Attribute, type.TypeCode);
    ILNode* immediate = IL_NewNode(IL_IMMEDIATE);
    Lil_SetImmediateValue(immediate, value);
    IL_SetOp(load, 1, immediate);
    IL_SetParent(immediate, load);
    ILNode* assign = IL_NewNode(IL_LIL_ASSIGN);
    ILNode* target = Make_Ref_Node_Of_Object(t, REF_DEFINE);
    IL_SetOp(assign, 1, target);
    IL_SetParent(target, assign);
    IL_SetOp(assign, 2, load);
    IL_SetParent(load, assign);
    BBlock_InsertStmt(IL_Op(IL_GetStmtHead(c), 1), assign, block, 1);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(assign);
    ILNode* use = Make_Ref_Node_Of_Object(t, REF_USE);
    lilSetRegOfLeaf(use, code, part);
    IL_MoveOperandsAndReplace(c, use);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(use);
}

void replace_leaf(BBlock* block, ILNode* leaf)
{
    int64_t value = 0;
    int32_t size = 0;
    if (IL_Kind(leaf) != IL_LIL_CONST || csym_of(leaf)->BaseSymbol || !getIntegralConstValue(leaf, &value, &size))
        return;
    RA_NoteImmdSize((uint32_t)value, value < 0 ? 0xFFFFFFFFu : 0u, size);
    int32_t code = 0, part = 0;
    if (lilRegOfLeaf(leaf, &code, &part)) {
        load_into_required_register(block, leaf, value, code, part);
        return;
    }
    ILNode* immediate = IL_NewNode(IL_IMMEDIATE);
    Lil_SetImmediateValue(immediate, value);
    Lil_SetField(immediate, LF_ImmediateIsOffsetFromSP, Lil_GetField(leaf, LF_LilConstIsOffsetFromSP));
    IL_MoveOperandsAndReplace(leaf, immediate);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(immediate);
}

} // namespace

bool getIntegralConstValue(const ILNode* leaf, int64_t* value, int32_t* size)
{
    if (!leaf)
        immediate_error(__LINE__, "argument is null");
    if (IL_Kind(leaf) != IL_LIL_CONST)
        immediate_error(__LINE__, "not a LIL_CONST node");
    const uint32_t word = Csym_Low(csym_of(leaf));
    switch (lilGetNodeAttr(leaf)) {
    case ATTR_SIGNED_INT_1: *value = (int8_t)word; *size = 1; return true;
    case ATTR_UNSIGNED_INT_1: *value = (uint8_t)word; *size = 1; return true;
    case ATTR_SIGNED_INT_2: *value = (int16_t)word; *size = 2; return true;
    case ATTR_UNSIGNED_INT_2: *value = (uint16_t)word; *size = 2; return true;
    case ATTR_SIGNED_INT_4: *value = (int32_t)word; *size = 4; return true;
    case ATTR_UNSIGNED_INT_4: case ATTR_POINTER: *value = word; *size = 4; return true;
    default: return false;
    }
}

void replaceIntegralConst(BBlock* block, ILNode* node)
{
    /* children first: a leaf replaced is not read again */
    IL_VisitPostOrder(node, [block](ILNode* n) {
        if (IL_Shape(n) == IL_SHAPE_LEAF)
            replace_leaf(block, n);
    });
}

void useImmediateForIntegralConst(void)
{
    for (BBlock* b = current_scope ? current_scope->DFN_FirstBB : nullptr; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt)
            continue;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* next = IL_NextElement(h);
            replaceIntegralConst(b, IL_Op(h, 1));
            h = next;
        }
    }
}
