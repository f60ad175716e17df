/*
 * The clean-ups after the layered local allocation has put its registers in
 * the LIL: every register copy gets the copy operation its two registers
 * need (a copy to or from a special register is a SPECIAL_COPY, one between
 * two ordinary registers an INT_COPY), copies that became a register into
 * itself go, and so do the loads that a shared chain made redundant.  A load
 * that reads back a word just stored from a register becomes a copy of that
 * register.
 */
#include <vector>

#include "Dict/dict_mgr.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/local_alloc_layer.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_reg_query.h"
#include "MD/register_table.h"

namespace {

bool is_register(const ILNode* n) { return n && (IL_Kind(n) == IL_REG || IL_Kind(n) == IL_OPT_REG); }

// Null or a non-register node is simply not special, so fix_copy can pass an operand without
// testing it first. The named codes are checked before the attribute bits of the register's table
// row.
bool is_special(const ILNode* n)
{
    int32_t reg = -1, id = 0;
    if (!is_register(n) || !raRegOfAnyLeaf(n, &reg, &id))
        return false;
    const int32_t code = lilGetNodeRegister(n);
    if (code == RA_CODE_SR || code == RA_CODE_MACH || code == RA_CODE_MACL || code == RA_CODE_FPSCR ||
        code == RA_CODE_FPUL || code == RA_CODE_TBR || code == 92 /* DSR */)
        return true;
    return (RegTable[regTableIndex(reg, id)].attribute & 0x190u) != 0;
}

// Both the number and the part must agree. The even and odd halves of one pair share a number but
// differ in part, so a copy between them is a real move and must stay.
bool same_register(const ILNode* a, const ILNode* b)
{
    int32_t ra = -1, ia = 0, rb = -1, ib = 0;
    return is_register(a) && is_register(b) && raRegOfAnyLeaf(a, &ra, &ia) && raRegOfAnyLeaf(b, &rb, &ib) && ra == rb &&
           ia == ib;
}

// The type is read from source before its operands move to the new node. Callers return straight
// afterwards and do not use source again, since it has left the tree.
void replace_source(ILNode* source, int32_t kind)
{
    ILNode* copy = IL_NewNode(kind);
    const TypePair t = IL_GetNodeType(source);
    IL_SetNodeType(copy, t.Attribute, t.TypeCode);
    IL_MoveOperandsAndReplace(source, copy);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(copy);
}

/* true when the statement went */
bool fix_copy(ILNode* stmt)
{
    if (IL_Kind(stmt) != IL_LIL_ASSIGN)
        return false;
    ILNode* target = IL_Op(stmt, 1);
    ILNode* source = IL_Op(stmt, 2);
    if (!target || !source)
        return false;
    // LOAD_CONSTANT is let through only for the self-copy test below; its operation is never
    // changed here.
    const int32_t k = IL_Kind(source);
    if (k != IL_INT_COPY && k != IL_SPECIAL_COPY && k != IL_LOAD_CONSTANT)
        return false;
    ILNode* operand = IL_Op(source, 1);
    // Of a pair operand only the first register is examined.
    if (operand && IL_Kind(operand) == IL_PAIR)
        operand = IL_ListFirst(operand);
    // A pair target always ends as a SPECIAL_COPY and is never deleted. Leaving here also keeps
    // the pair node away from the single-register tests below.
    if (IL_Kind(target) == IL_PAIR) {
        if (k == IL_INT_COPY)
            replace_source(source, IL_SPECIAL_COPY);
        return false;
    }
    // This comes before the choice of operation, so an INT_COPY of a special register into itself
    // is deleted rather than converted. Statements of a split combine are kept even when both
    // sides name one register.
    if ((k == IL_INT_COPY || k == IL_LOAD_CONSTANT) && same_register(target, operand) &&
        !isSplitCombineStmt(stmt)) {
        BBlock_DeleteStmt(stmt, 1);
        return true;
    }
    if (k == IL_INT_COPY && (is_special(target) || is_special(operand)))
        replace_source(source, IL_SPECIAL_COPY);
    else if (k == IL_SPECIAL_COPY && is_register(target) && is_register(operand) && !is_special(target) &&
             !is_special(operand)) {
        int32_t rt = -1, it = 0, ro = -1, io = 0;
        raRegOfAnyLeaf(target, &rt, &it);
        raRegOfAnyLeaf(operand, &ro, &io);
        const uint16_t ordinary = MD_ATTR_GENERAL;
        // Not being special is not enough for INT_COPY: both table rows must carry
        // MD_ATTR_GENERAL. Any other pair of registers keeps its SPECIAL_COPY.
        if ((RegTable[regTableIndex(rt, it)].attribute & ordinary) && (RegTable[regTableIndex(ro, io)].attribute & ordinary))
            replace_source(source, IL_INT_COPY);
    }
    return false;
}

} // namespace

void laFixCopyKindsOfFunction(void)
{
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* head = IL_ListFirst(b->Stmt); head;) {
            // The successor is taken first because fix_copy may delete the statement, after which
            // its list link can no longer be followed.
            ILNode* next = IL_NextElement(head);
            if (ILNode* s = IL_Op(head, 1))
                fix_copy(s);
            head = next;
        }
    }
}

// shareChainRegister collects such leaves in LA_Layer.deletions: each is the target of a chain
// member's own load, whose value the shared register already holds. The leaves must still hang in
// their statements, as the statement is found by climbing from the leaf.
void deleteSharedLoads(const std::vector<ILNode*>& leaves)
{
    for (ILNode* leaf : leaves) {
        ILNode* head = IL_GetStmtHead(leaf);
        if (head && IL_Op(head, 1))
            BBlock_DeleteStmt(IL_Op(head, 1), 1);
    }
}

namespace {

// Narrower types are refused because memory would cut the value. Storing 0x1FF as an unsigned byte
// reads back 0xFF, while a register copy would give 0x1FF.
bool is_word_attr(int32_t attr) { return attr == ATTR_SIGNED_INT_4 || attr == ATTR_UNSIGNED_INT_4 || attr == ATTR_POINTER; }

// The outputs may be used only after a true result: for a statement that is not an assignment they
// are left unset, and otherwise one of them may be null.
bool assign_parts(ILNode* stmt, ILNode** target, ILNode** source)
{
    if (!stmt || IL_Kind(stmt) != IL_LIL_ASSIGN)
        return false;
    *target = IL_Op(stmt, 1);
    *source = IL_Op(stmt, 2);
    return *target && *source;
}

bool immediate_of(const ILNode* n, int64_t* value)
{
    if (!n || IL_Kind(n) != IL_IMMEDIATE)
        return false;
    *value = Lil_ImmediateValue(n);
    return true;
}

/* The scalar word variable a memory access names as its object; none when
 * the access reaches anything else (an element, a member, an indirection) or
 * the variable is volatile. */
const DictSymbol* scalar_object(const ILNode* access)
{
    const ILNode* object = IL_Op(access, 3);
    if (!object || (IL_Kind(object) != IL_LIL_OPT_ID && IL_Kind(object) != IL_LIL_ID) || !Get_Object_Of_Node(object))
        return nullptr;
    const DictSymbol* s = RA_SymbolOfLeaf(object);
    // A volatile variable must really be read again. For an array, structure or union one symbol
    // covers several words, so equal symbols would not prove equal addresses.
    if (!s || Sym_Is(s, TI_IS_VOLATILE_QUALIFIED) || Sym_Is(s, TI_IS_ARRAY) || Sym_Is(s, TI_IS_STRUCT) ||
        Sym_Is(s, TI_IS_UNION) || Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER) ||
        s->ByteOrBitSize != 4)
        return nullptr;
    return s;
}

// Unlike same_register this ignores the part, so writing either half of a pair counts as touching
// the whole pair.
bool same_register_number(const ILNode* a, const ILNode* b)
{
    int32_t ra = -1, ia = 0, rb = -1, ib = 0;
    return is_register(a) && is_register(b) && raRegOfAnyLeaf(a, &ra, &ia) && raRegOfAnyLeaf(b, &rb, &ib) && ra == rb;
}

/* An address load into a register other than the stored one, the only kind
 * of statement that may stand between the store and the load. */
bool is_harmless_between(ILNode* stmt, const ILNode* value)
{
    ILNode *target = nullptr, *source = nullptr;
    if (!assign_parts(stmt, &target, &source) || IL_Kind(source) != IL_LOAD_CONSTANT || !is_register(target))
        return false;
    const ILNode* operand = IL_Op(source, 1);
    if (!operand || (IL_Kind(operand) != IL_LIL_CONST && IL_Kind(operand) != IL_IMMEDIATE))
        return false;
    // Loading a constant writes no memory, so the stored word is intact and only the stored
    // register could be lost. If value is not a register this yields true, and forward_into then
    // refuses the store.
    return !same_register_number(target, value);
}

bool is_general_register(const ILNode* n)
{
    int32_t reg = -1, id = 0;
    if (!is_register(n) || !raRegOfAnyLeaf(n, &reg, &id) || is_special(n))
        return false;
    const int32_t row = regTableIndex(reg, id);
    return row >= 0 && (RegTable[row].attribute & MD_ATTR_GENERAL) != 0;
}

// The table refers to statements by pointer, and last is itself a valid index, so the loop
// includes it.
bool in_combine_table(const ILNode* stmt)
{
    for (int32_t i = 0; i <= RA_CombineTable.last; ++i)
        if (RA_CombineTable[i].first == stmt || RA_CombineTable[i].second == stmt)
            return true;
    return false;
}

/* true when the load of stmt (an assignment) was replaced */
bool forward_into(ILNode* store_stmt, ILNode* load_stmt)
{
    ILNode *store, *value, *target, *load;
    if (!assign_parts(store_stmt, &store, &value) || IL_Kind(store) != IL_STORE || !is_register(value))
        return false;
    if (!assign_parts(load_stmt, &target, &load) || IL_Kind(load) != IL_LOAD || !is_register(target))
        return false;
    // A REG is forwarded only to a REG, and an OPT_REG only to an OPT_REG.
    if (IL_Kind(value) != IL_Kind(target))
        return false;
    const int32_t attr = lilGetNodeAttr(store);
    if (!is_word_attr(attr) || lilGetNodeAttr(load) != attr || !is_general_register(value) ||
        !is_general_register(target))
        return false;
    // The displacements must match as well as the symbol: a store at 0 and a load at 4 are
    // different words.
    int64_t store_disp = 0, load_disp = 0;
    if (!immediate_of(IL_Op(store, 2), &store_disp) || !immediate_of(IL_Op(load, 2), &load_disp) ||
        store_disp != load_disp)
        return false;
    const DictSymbol* stored = scalar_object(store);
    if (!stored || scalar_object(load) != stored)
        return false;
    // A statement recorded in the combine table keeps its form, as its partner is tied to it
    // there.
    if (in_combine_table(store_stmt) || in_combine_table(load_stmt))
        return false;
    ILNode* copy = IL_NewNode(IL_INT_COPY);
    lilSetNodeAttr(copy, ATTR_SIGNED_INT_4);
    // The store stays and still owns its value leaf, so the copy needs a leaf of its own.
    ILNode* operand = IL_CopyTree(value);
    IL_SetOp(copy, 1, operand);
    IL_SetParent(operand, copy);
    // The swap puts the copy under the load's assignment and detaches the load, which only then
    // can be freed. If target and value are one register, the result is a self-copy of the kind
    // fix_copy deletes.
    IL_SwapNodes(load, copy);
    IL_FreeTree(load);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(copy);
    return true;
}

} // namespace

void forwardStoredValues(void)
{
    for (BBlock* b = current_function ? current_function->FirstBBlock : nullptr; b; b = b->Sequence) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        // Walking the list directly works because forwarding changes only an operand inside a
        // statement; no list link is added or removed.
        for (ILNode* head : IL_Stmts(b)) {
            ILNode* store_stmt = IL_Op(head, 1);
            ILNode* next_head = IL_NextElement(head);
            if (!store_stmt || !next_head)
                continue;
            ILNode* candidate = IL_Op(next_head, 1);
            ILNode *store = nullptr, *value = nullptr;
            if (!assign_parts(store_stmt, &store, &value) || IL_Kind(store) != IL_STORE)
                continue;
            // At most one statement is skipped. With x = r1; r2 = address; r3 = x, the last
            // becomes r3 = r1; had the middle one loaded r1, nothing would change. If the harmless
            // statement ends the block it stays the candidate, and forward_into rejects it because
            // its source is no LOAD.
            if (candidate && is_harmless_between(candidate, value) && IL_NextElement(next_head))
                candidate = IL_Op(IL_NextElement(next_head), 1);
            if (candidate)
                forward_into(store_stmt, candidate);
        }
    }
}
