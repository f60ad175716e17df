/*
 * Register allocation without optimization: the placement of a call's
 * arguments.  LIL generation binds each register argument's value to its
 * register at the call alone; the value itself is computed earlier, into a
 * temporary nothing binds, and LIL generation hands the temporary's number
 * out again for other values of the function.
 *
 * The placement of a call's arguments is one parallel move, made right
 * before the call: a copy of each value into its register.  The copies name
 * their registers, so the block-local allocation keeps every value still to
 * be copied out of each register an earlier copy of the move writes: every
 * source is read before a target that could overwrite it is written, and no
 * cycle can form among the moves.
 *
 * A value computed for the call alone, in the call's block, with nothing
 * from its computation up to the call that names its argument register or
 * may clobber it (another value in it, a call, inline code), is computed in
 * the argument register itself and needs no copy.  That value is found from
 * the call back to the definition that begins it, never by its number, and
 * its references get a number of their own bound to the register.
 */
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/KX_local_alloc.h"
#include "KXLOPT/ALLOC/local_alloc_noopt_parts.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"

namespace noopt {

namespace {

/* A register unit as the register table numbers it: a general register
 * whole, a half of a floating pair, or the pair. */
struct Place {
    int32_t reg_no = -1, id = 0;
};

bool place_of(const ILNode* leaf, Place* p) { return raRegOfAnyLeaf(leaf, &p->reg_no, &p->id); }

bool overlap(const Place& a, const Place& b)
{
    return a.reg_no == b.reg_no && (a.id == b.id || a.id == RA_ID_DOUBLE || b.id == RA_ID_DOUBLE);
}

/* The registers the calling convention passes a function's arguments in:
 * R4-R7, FR4-FR11, DR4-DR10.  Only a value for one of them is computed in
 * place; the runtime routines' R0-R2 serve the block's own code as well. */
bool is_argument_register(const Place& p)
{
    auto matches = [&p](int32_t code) {
        if (code == 0)
            return false;
        ILNode* r = reg_leaf(code);
        Place q;
        const bool same = place_of(r, &q) && overlap(p, q);
        IL_FreeNode(r);
        return same;
    };
    for (int32_t slot = 0; slot < 8; ++slot)
        if (matches(lilIntArgRegister(slot)) || matches(lilFloatArgRegister(slot)) ||
            matches(lilDoubleArgRegister(slot)))
            return true;
    return false;
}

bool is_temp_numbered(const ILNode* leaf, int32_t number)
{
    return IL_Kind(leaf) == IL_LIL_TEMP && lilTempNumber(leaf) == number;
}

/* A statement after which no register but the stack pointer and the
 * preserved ones is known to hold what it held before. */
bool clobbers_registers(const ILNode* s)
{
    return is_call_statement(s) || IL_Kind(s) == IL_MACHINE_CODE || IL_Kind(s) == IL_SYS_CODE;
}

/* The references of the value that the argument leaf `arg` of the call
 * stmts[at] reads, from the definition that begins it (a definition that
 * reads the value too, t = t + x, goes on with it), when the value may be
 * computed in the argument's register: it begins in this block, is defined
 * as the plain target of its statements, is bound to no other register,
 * the call reads it in this argument alone, and no statement from its
 * beginning up to the call names a register that overlaps the argument's or
 * may clobber it.  Empty when it may not. */
std::vector<ILNode*> value_in_place(const std::vector<ILNode*>& stmts, size_t at, ILNode* arg, const Place& target)
{
    const int32_t number = lilTempNumber(arg);
    std::vector<ILNode*> refs;
    bool elsewhere = false;
    auto in_call = [&](ILNode* leaf) { elsewhere = elsewhere || (leaf != arg && is_temp_numbered(leaf, number)); };
    laForEachLeaf(stmts[at], in_call);
    if (elsewhere)
        return {};
    for (size_t i = at; i-- > 0;) {
        ILNode* s = stmts[i];
        if (clobbers_registers(s))
            return {};
        std::vector<ILNode*> mine;
        bool defines = false, reads = false, blocked = false;
        auto visit = [&](ILNode* leaf) {
            Place p;
            const bool bound = place_of(leaf, &p);
            if (is_temp_numbered(leaf, number)) {
                mine.push_back(leaf);
                (is_definition(leaf) ? defines : reads) = true;
                blocked = blocked || (bound && (p.reg_no != target.reg_no || p.id != target.id)) ||
                          (is_definition(leaf) && (IL_Kind(s) != IL_LIL_ASSIGN || IL_Op(s, 1) != leaf));
                return;
            }
            blocked = blocked || (bound && overlap(p, target));
        };
        laForEachLeaf(s, visit);
        if (blocked)
            return {};
        refs.insert(refs.end(), mine.begin(), mine.end());
        if (defines && !reads)
            return refs;
    }
    return {};
}

void place_arguments_of(BBlock* b, const std::vector<ILNode*>& stmts, size_t at)
{
    ILNode* s = stmts[at];
    ILNode* call = IL_Kind(s) == IL_MACHINE_CALL ? s : IL_Op(s, 2);
    ILNode* list = IL_Op(call, 1);
    if (!list)
        return;
    /* every argument is judged on the call as LIL generation left it, before
     * any is placed: a copy reads the value under its own number */
    struct Move {
        ILNode* value;
        std::vector<ILNode*> in_place; /* the value's references, or none: copied */
    };
    std::vector<Move> moves;
    for (ILNode* a : IL_Elements(list)) {
        ILNode* v = IL_Kind(a) == IL_ARG_REG ? IL_Op(a, 1) : nullptr;
        Place target;
        if (!v || IL_Kind(v) != IL_LIL_TEMP || lilGetNodeRegister(v) == 0 || !place_of(v, &target))
            continue;
        moves.push_back(
            Move{v, is_argument_register(target) ? value_in_place(stmts, at, v, target) : std::vector<ILNode*>{}});
    }
    for (Move& m : moves) {
        ILNode* v = m.value;
        if (!m.in_place.empty()) {
            ILNode* own = new_temp_like(lilGetNodeAttr(v));
            for (ILNode* r : m.in_place) {
                IL_SetWord32(r, IL_WORD_LIL_TEMP, lilTempNumber(own));
                lilCopyNodeRegister(r, v);
            }
            IL_SetWord32(v, IL_WORD_LIL_TEMP, lilTempNumber(own));
            IL_FreeNode(own);
            continue;
        }
        /* Rn = v just before the call, which then reads Rn */
        ILNode* source = IL_CopyNode(v);
        lilSetNodeRegister(source, 0);
        BBlock_InsertStmt(s, laMakeCopy(reg_leaf_of(v), source, v), b, 1);
        laReplaceLeaf(v, reg_leaf_of(v));
    }
}

} // namespace

void place_call_arguments(BBlock* b)
{
    std::vector<ILNode*> stmts;
    for (ILNode* head : IL_Stmts(b))
        stmts.push_back(IL_Op(head, 1));
    /* the copies go in front of their call; the calls before it keep their
     * places in the list, which only grows behind them */
    for (size_t i = stmts.size(); i-- > 0;)
        if (is_call_statement(stmts[i]))
            place_arguments_of(b, stmts, i);
}

} // namespace noopt
