/*
 * Address-update combining: a memory access with a zero offset and the
 * statement that steps its base by the access size become one COMBINE of kind
 * 7 (update), which the code generator emits as one post-increment (@Rm+) or
 * pre-decrement (@-Rn) access.  The members stand in execution order: the
 * access then the step for a post-increment, the step then the access for a
 * pre-decrement; the step is always b = b + c.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMBINE/loptupdate.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "Option/kx_option.h"

namespace {

// Reports an internal error with the caller's line number and does not return, so the code after a
// failed check may rely on what the check demanded.
[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

// The register constants lie one above the register's own number (R0 is 1, R15 is 16). This leaves
// 0 free, and r0_able takes 0 as a leaf of the right kind with no register required.
constexpr int32_t COMBINE_UPDATE = 7;
constexpr int32_t LIL_R0 = 1;
constexpr int32_t LIL_R15 = 16;

/* The KXM-only forms (loads into and stores from R0 with an update) are
 * formed only for the models that have them. */
bool kxm_forms(void) { return opt_lopt_combine_update_instruction_for_kxm && MD_CpuIsKxm(); }

/* An IMMEDIATE with a field selector, a revise mark or the given flag (bit 0,
 * or bit 1, the stack-pointer offset): not a plain step or offset. */
bool marked_immediate(const ILNode* c, int flag_bit)
{
    // Any other node kind answers false, which does not make it a plain number: callers test the
    // kind themselves. zero_offset does so just before, and the steps passed in by makeUpdate come
    // from isAddressINcrement, which returns nothing but immediates.
    if (IL_Kind(c) != IL_IMMEDIATE)
        return false;
    return ((IL_Header(c) >> 16) & 0xFF) != 0 || ((IL_Word(c, LIL_WORD_IMMEDIATE_FLAGS) >> flag_bit) & 1u) != 0;
}

// Tells whether the offset operand is a literal zero, which the update forms need because they
// address through the bare register.
bool zero_offset(const ILNode* off)
{
    if (IL_Kind(off) == IL_IMMEDIATE) {
        // A marked immediate is refused before its value is read: the number stored in it is then
        // not the whole offset, so a stored 0 proves nothing.
        if (marked_immediate(off, 1))
            return false;
        return Lil_ImmediateValue(off) == 0;
    }
    if (IL_Kind(off) == IL_LIL_CONST) {
        // A constant tied to a dictionary entry, the stack pointer or GBR is relative to something
        // else, so its number alone cannot show a zero offset.
        if (lilGetConstDictField(off) || Lil_GetField(off, LF_LilConstIsOffsetFromSP) ||
            Lil_GetField(off, LF_LilConstIsOffsetFromGBR) || Lil_GetField(off, LF_LilConstIsGBRNoNameSymbol))
            return false;
        // Starting from 1 keeps the test from passing unless a real 0 has been read.
        int32_t v = 1;
        return lilGetIntConstValue(off, &v) && v == 0;
    }
    return false;
}

/* The statement (the head's operand) that holds a node. */
bool bound_to_r0(ILNode* leaf) { return setRequiredRegNo(leaf, 0, 0) == LIL_R0; }

/* The R0 rule of the KXM forms: the transferred value may go through R0. */
bool r0_able(ILNode* v, const char** number, const char** version)
{
    // Two cases pass: an optimizer id or temporary with no required register, and a register leaf
    // already bound to R0. The number and version are used for the log message alone, and they
    // stay unset when the answer is false.
    const int32_t k = IL_Kind(v);
    if ((k == IL_LIL_OPT_ID || k == IL_LIL_OPT_TEMP) && setRequiredRegNo(v, 0, 0) == 0) {
        *number = "03.12";
        *version = "9.00";
        return true;
    }
    if (k == IL_OPT_REG && bound_to_r0(v)) {
        *number = "03.31";
        *version = "9.01";
        return true;
    }
    return false;
}

void message(const char* text, const char* number, const char* version)
{
    if (opt_back_logical_message)
        LogicalMsg_FormatLine(text, "KXC", version, number, "01", "lopt", 1);
}

} // namespace

// The pointer and structure bits are tested before the type's own code. makeUpdate depends on
// this: a pointer access is reported as ATTR_POINTER and so is not taken for one of the signed
// integer or fixed types it lists.
int32_t LoptAccessAttr(const ILNode* access)
{
    const TypePair t = IL_GetNodeType(access);
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (t.TypeCode & TYPECODE_IS_STRUCTURE)
        return ATTR_STRUCTURE;
    return Attr_CodeOfType(t);
}

// Whatever is not a LOAD is read as a STORE, so the caller must already know that the node is one
// of the two.
int32_t LoptAccessSize(const ILNode* access)
{
    return IL_Kind(access) == IL_LOAD ? Lil_GetField(access, LF_LoadByteSize) : Lil_GetField(access, LF_StoreByteSize);
}

bool LoptAccessIsDisp12(const ILNode* access)
{
    return IL_Kind(access) == IL_LOAD ? Lil_GetField(access, LF_LoadIsDisp12) != 0
                                      : Lil_GetField(access, LF_StoreIsDisp12) != 0;
}

// Finds the memory access of an assignment: a LOAD as the source (operand 2) is looked for first,
// then a STORE as the destination (operand 1). A conditional gives null, while any other statement
// kind is an internal error, so callers filter the kind beforehand.
ILNode* getLoadStoreNode(ILNode* stmt)
{
    if (!stmt)
        fail(__LINE__, LOPT_EXCUSE "getLoadStoreNode : assign is null.");
    if (IL_Kind(stmt) == IL_CONDITIONAL)
        return nullptr;
    if (IL_Kind(stmt) != IL_LIL_ASSIGN)
        fail(__LINE__, LOPT_EXCUSE "getLoadStoreNode : this is not assign node.");
    ILNode* src = IL_Op(stmt, 2);
    if (src && IL_Kind(src) == IL_LOAD)
        return src;
    ILNode* dst = IL_Op(stmt, 1);
    if (dst && IL_Kind(dst) == IL_STORE)
        return dst;
    return nullptr;
}

// Checks the access alone, before any step is looked for: operand 3 (the memory) and operand 1
// (the base) must be known to the data flow, and operand 2 must be a zero offset. A missing memory
// operand is an ordinary refusal, but a missing offset or base is an internal error.
int32_t isUpdateOperation(ILNode* access)
{
    if (!access)
        fail(__LINE__, LOPT_EXCUSE "isUpdateOperation: node is null.");
    if (IL_Kind(access) != IL_LOAD && IL_Kind(access) != IL_STORE)
        fail(__LINE__, LOPT_EXCUSE "not LD/ST.");
    ILNode* mem = IL_Op(access, 3);
    if (!mem)
        return 0;
    // The option admits memory leaves on looser terms, asking for no more than a reference that is
    // not a dummy. makeUpdate therefore asks isRefPoint of the memory again before it moves the
    // access itself.
    if (opt_lopt_combine_for_load_store_update_to_unoptimizable_node) {
        if (!IL_IsLilRefLeaf(mem) || !RP(mem) || RP_Type(RP(mem)) == DUMMY_REF)
            return 0;
    } else if (!isRefPoint(mem)) {
        return 0;
    }
    ILNode* off = IL_Op(access, 2);
    if (!off)
        fail(__LINE__, LOPT_EXCUSE "isUpdateOperation : offset is null.");
    if (!zero_offset(off))
        return 0;
    ILNode* base = IL_Op(access, 1);
    if (!base)
        fail(__LINE__, LOPT_EXCUSE "isUpdateOperation : base is null.");
    return isRefPoint(base);
}

// Works from the definition up to its statement and then matches the right side against the same
// variable. For b = b - 4 it sets *step to -4 but returns the node that still holds 4, so callers
// must take the amount from *step. On null *step is left as it was.
ILNode* isAddressINcrement(ILNode* def, int32_t* step)
{
    if (!def)
        fail(__LINE__, LOPT_EXCUSE "isAddressINcrement: node is null.");
    if (!isRefPoint(def) || isCombineStmt(def))
        return nullptr;
    // The definition has to be the destination of a plain assignment; a definition made in some
    // other way has no step to read.
    ILNode* stmt = IL_ParentThroughLinks(def);
    if (!stmt || IL_Kind(stmt) != IL_LIL_ASSIGN || IL_Op(stmt, 1) != def)
        return nullptr;
    ILNode* op = IL_Op(stmt, 2);
    if (!op || (IL_Kind(op) != IL_INT_ADD && IL_Kind(op) != IL_INT_SUB))
        return nullptr;
    ILNode* a = IL_Op(op, 1);
    ILNode* b = IL_Op(op, 2);
    auto var = [&](ILNode* x) { return x && IL_IsLilRefLeaf(x) && isRefPoint(x) && isSameVariable(x, def); };
    auto imm = [&](ILNode* x, int32_t* v) { return x && IL_Kind(x) == IL_IMMEDIATE && lilGetImmediateValue(x, v); };
    int32_t v = 0;
    if (IL_Kind(op) == IL_INT_ADD) {
        if (var(a) && imm(b, &v)) {
            *step = v;
            return b;
        }
        // Addition commutes, so the constant may stand on the left; reconstructAddressIncrement
        // later puts it on the right.
        if (imm(a, &v) && var(b)) {
            *step = v;
            return a;
        }
        return nullptr;
    }
    // In a subtraction just the left operand may be the variable, since c - b does not step b.
    if (var(a) && imm(b, &v)) {
        *step = -v;
        return b;
    }
    return nullptr;
}

// Brings the step into the form b = b + c that members of an update combination have. Returns 1
// when the tree was changed and 0 when it already had that form; a statement that is no step is an
// internal error.
int32_t reconstructAddressIncrement(ILNode* inc)
{
    if (!inc || IL_Kind(inc) != IL_LIL_ASSIGN)
        fail(__LINE__, LOPT_EXCUSE "reconstructAddressIncrement: assign node invalid.");
    ILNode* dst = IL_Op(inc, 1);
    ILNode* op = IL_Op(inc, 2);
    if (!op || (IL_Kind(op) != IL_INT_ADD && IL_Kind(op) != IL_INT_SUB))
        fail(__LINE__, LOPT_EXCUSE "reconstructAddressIncrement: invalid op_node.");
    ILNode* a = IL_Op(op, 1);
    ILNode* b = IL_Op(op, 2);
    // b = b - 4 becomes b = b + (-4): the operands move under a new INT_ADD of the same type, then
    // the constant is exchanged for its negation. The old INT_SUB node is replaced here, so
    // pointers to it must not be used afterwards.
    if (IL_Kind(op) == IL_INT_SUB) {
        int32_t v = 0;
        if (!lilIsPlainImmediate(b) || !lilGetImmediateValue(b, &v))
            fail(__LINE__, LOPT_EXCUSE "reconstructAddressIncrement: not immediate.");
        // The negation of INT32_MIN does not fit in 32 bits, so such a step cannot be rewritten as
        // an addition.
        if (v == INT32_MIN)
            fail(__LINE__, LOPT_EXCUSE "reconstructAddressIncrement: can not make immediate.");
        ILNode* add = IL_NewNode(IL_INT_ADD);
        const TypePair t = IL_GetNodeType(op);
        IL_SetNodeType(add, t.Attribute, t.TypeCode);
        IL_MoveOperandsAndReplace(op, add);
        ILNode* neg = makeIntImmediate(-v);
        ILNode* old = IL_Op(add, 2);
        IL_SwapNodes(old, neg);
        IL_FreeTree(IL_DetachNode(old));
        return 1;
    }
    if (IL_IsLilRefLeaf(a) && isSameVariable(a, dst))
        return 0;
    // b = c + b: exchanging the operands is enough, as the sum stays the same.
    if (IL_IsLilRefLeaf(b) && isSameVariable(b, dst)) {
        IL_SwapNodes(a, b);
        return 1;
    }
    fail(__LINE__, LOPT_EXCUSE "reconstructAddressIncrement: not increment stmt.");
}

// Builds the combine at the place of one statement and brings the other one to it. With at_access
// set the step moves to the access, otherwise the access moves to the step. Nothing is checked
// here about the statements in between; makeUpdate must have proved the move beforehand.
ILNode* insertUpdateStmt(ILNode* inc_op, ILNode* access, int32_t at_access, int32_t post)
{
    if (!inc_op || !access)
        fail(__LINE__, LOPT_EXCUSE "insertUpdateStmt : op or mem node is null.");
    ILNode* inc = IL_ParentThroughLinks(inc_op);
    ILNode* acc = stmtOfNode(access);
    if (!inc || IL_Kind(inc) != IL_LIL_ASSIGN || !acc ||
        (IL_Kind(acc) != IL_LIL_ASSIGN && IL_Kind(acc) != IL_CONDITIONAL))
        fail(__LINE__, LOPT_EXCUSE "insertUpdateStmt : node is not assign.");
    BBlock* b = IL_GetBBlockOfNode(acc);
    ILNode* anchor = at_access ? acc : inc;
    ILNode* moved = at_access ? inc : acc;
    ILNode* combine = IL_NewNode(IL_COMBINE);
    Lil_SetField(combine, LF_CombineType, COMBINE_UPDATE);
    BBLOCK_NODE_EXTRACT(moved);
    // The anchor has to stay in the block until the combine is inserted, because it marks the
    // place; only then is it taken out to become a member.
    BBlock_InsertStmt(anchor, combine, b, 0);
    BBLOCK_NODE_EXTRACT(anchor);
    // The order of the members carries the meaning: access first is a post-increment, step first
    // is a pre-decrement.
    IL_ListAppend(combine, post ? acc : inc);
    IL_ListAppend(combine, post ? inc : acc);
    reconstructAddressIncrement(inc);
    // Registration comes last so that it sees the tree with the step already in its final form.
    Register_RefPoints_Of_Tree(combine);
    return combine;
}

// Answers 1 also when the data flow cannot tell, that is, for an operand that is no reference
// point, so the caller gives up the move. For a pair one defined half is enough. Constants would
// be refused too, which is why makeUpdate excludes them before asking.
int32_t isOperandDefinedBetween(ILNode* x, ILNode* upper, ILNode* lower)
{
    if (IL_Kind(x) == IL_PAIR) {
        for (int i = 1; i <= 2; ++i)
            if (IL_Op(x, i) && isOperandDefinedBetween(IL_Op(x, i), upper, lower))
                return 1;
        return 0;
    }
    if (!isRefPoint(x))
        return 1;
    return checkDefineUseExist(x, upper, lower, 1);
}

// Same scheme as isOperandDefinedBetween, but any reference counts and not just a definition. This
// is what moving a load needs, since a use of the loaded value in between would see the wrong
// contents.
int32_t isOperandReferencedBetween(ILNode* x, ILNode* upper, ILNode* lower)
{
    if (IL_Kind(x) == IL_PAIR) {
        for (int i = 1; i <= 2; ++i)
            if (IL_Op(x, i) && isOperandReferencedBetween(IL_Op(x, i), upper, lower))
                return 1;
        return 0;
    }
    if (!isRefPoint(x))
        return 1;
    return checkDefineUseExist(x, upper, lower, 0);
}

// Tries to join one load or store with a step of its base in the same block. It picks a candidate
// step after the access (post) or before it (pre), checks amount and registers, and then decides
// which of the two statements can move. The tree is not touched until the tests have passed, so a
// 0 leaves the statement as it was.
int32_t makeUpdate(ILNode* stmt)
{
    if (!stmt)
        fail(__LINE__, LOPT_EXCUSE "makeUpdate: assign is null.");
    if (IL_Kind(stmt) != IL_LIL_ASSIGN || isCombineStmt(stmt))
        return 0;
    ILNode* access = getLoadStoreNode(stmt);
    if (!access || !isUpdateOperation(access) || LoptAccessIsDisp12(access))
        return 0;
    const int32_t t = LoptAccessAttr(access);
    if (t == ATTR_SIGNED_ACCUM_4 || t == ATTR_SIGNED_ACCUM_8)
        return 0;
    const bool dsp = opt_lopt_combine_update_instruction_for_dsp != 0;
    const bool kxm = kxm_forms();
    const bool space = Lil_HasFlag23(access) || Lil_HasFlag24(access);
    const bool fixed = t == ATTR_SIGNED_FIXED_2 || t == ATTR_SIGNED_FIXED_4;
    const bool small_signed = t == ATTR_SIGNED_INT_1 || t == ATTR_SIGNED_INT_2 || t == ATTR_SIGNED_INT_4;
    ILNode* base = IL_Op(access, 1);
    // The base must be a pure use here; the searches below start from it to find the definition
    // that steps it.
    if (RP_Kind(RP(base)) != REF_USE)
        return 0;
    ILNode* d = nullptr;
    bool post = true;
    int32_t step = 0;
    if (IL_Kind(access) == IL_LOAD) {
        // Loads without sign extension are left alone, whichever direction the step has.
        if (!Lil_GetField(access, LF_IsSignExtended))
            return 0;
        // The post-increment is tried first. A pre-decrement load is looked for when no later step
        // was found, and then just for fixed types under the DSP option or small signed integers
        // on KXM.
        d = getUniqDefineRefPointInBBforLoad(base);
        if (dsp && !d && !space && fixed) {
            post = false;
            d = getUniqDefineRefPointInBB(base);
        } else if (kxm && !d) {
            if (!small_signed)
                return 0;
            post = false;
            d = getUniqDefineRefPointInBB(base);
        }
    } else if (IL_Kind(access) == IL_STORE) {
        // Without the DSP option a store normally looks for a step before it; on KXM a step after
        // it is preferred and the earlier one is the fallback.
        if (!dsp) {
            if (kxm) {
                if (!small_signed)
                    return 0;
                d = getUniqDefineRefPointInBBforLoad(base);
            }
            if (!d) {
                post = false;
                d = getUniqDefineRefPointInBB(base);
            }
        } else {
            // With the DSP option the amount is compared here already, because an earlier step of
            // the wrong size must not end the search: a fixed-type store can still use a step that
            // follows it.
            ILNode* before = space ? nullptr : getUniqDefineRefPointInBB(base);
            int32_t k = 0;
            ILNode* c = before && !isCombineStmt(before) ? isAddressINcrement(before, &k) : nullptr;
            if (c && !marked_immediate(c, 0) && k == -LoptAccessSize(access)) {
                post = false;
                d = before;
            } else {
                if (!fixed)
                    return 0;
                d = getUniqDefineRefPointInBBforLoad(base);
            }
        }
    } else {
        fail(__LINE__, LOPT_EXCUSE "makeUpdate : invalid node code.");
    }
    if (!d || isCombineStmt(d))
        return 0;
    ILNode* c = isAddressINcrement(d, &step);
    if (!c || marked_immediate(c, 0) || !isIntConstOrImmediate(c, nullptr))
        return 0;
    const int32_t size = LoptAccessSize(access);
    // The step must equal the access size in the right direction. A 4-byte access takes b = b + 4
    // after it (4 == 4) or b = b - 4 before it (4 == -(-4)); a step of 8 is refused.
    if (post ? size != step : size != -step)
        return 0;
    if (kxm && bound_to_r0(base))
        return 0;
    /* the stack pointer's steps are the frame's: the offsets of the frame's
     * accesses are laid out for them, and those accesses are no references
     * the data flow sees */
    if (setRequiredRegNo(base, 0, 0) == LIL_R15)
        return 0;
    /* a load into, or a store of, the base register itself takes no update */
    ILNode* value = IL_Kind(access) == IL_LOAD ? IL_Op(stmt, 1) : IL_Op(stmt, 2);
    if (!value || (IL_IsLilRefLeaf(value) && RP(value) && isSameVariable(value, base)))
        return 0;
    /* registers that plain register leaves also name are references the data
     * flow does not see */
    if (LoptHasHiddenReferences(base) || LoptHasHiddenReferences(value) || LoptHasHiddenReferences(IL_Op(access, 3)))
        return 0;
    ILNode* inc_stmt = IL_ParentThroughLinks(d);
    ILNode* inc_op = IL_Op(inc_stmt, 2);
    // upper is the statement that executes first: the access for a post-increment, the step for a
    // pre-decrement. The queries below cover the stretch between the two.
    ILNode* upper = post ? stmt : inc_stmt;
    ILNode* lower = post ? inc_stmt : stmt;
    // These two forms, a post-increment store and a pre-decrement load, transfer their value
    // through R0, so the value must be able to live there. The opposite two forms carry no such
    // condition.
    const bool r0_rule = kxm && ((IL_Kind(access) == IL_STORE && post) || (IL_Kind(access) == IL_LOAD && !post));
    const char* text_load_bef = "change MOV.siz  @-Rm,R0 bef";
    const char* text_store_bef = "change MOV.siz  R0,@Rn+ bef";
    const char* number = nullptr;
    const char* version = nullptr;
    // With no reference to the base in between, nobody can notice when the step happens, so the
    // step moves to the access. In x = @b; y = z + 1; b = b + 4 the combine takes the place of the
    // load and y is computed after it.
    if (!checkDefineUseExist(base, upper, lower, 0)) {
        if (r0_rule) {
            if (!r0_able(value, &number, &version))
                return 0;
            message(IL_Kind(access) == IL_LOAD ? text_load_bef : text_store_bef, number, version);
        }
        insertUpdateStmt(inc_op, access, 1, post);
        return 1;
    }
    // The base is referenced in between, so the step must keep its place and the access moves
    // instead. In x = @b; y = b + 1; b = b + 4 the load goes down to the step, and y still sees
    // the old b.
    ILNode* mem = IL_Op(access, 3);
    if (!isRefPoint(mem))
        return 0;
    if (IL_Kind(access) == IL_LOAD) {
        // A moved load must pass no reference to its destination and no write to the memory it
        // reads.
        if (isOperandReferencedBetween(value, upper, lower) || checkDefineUseExist(mem, upper, lower, 1))
            return 0;
    } else {
        // A moved store must pass no definition of the stored value, a constant having none, and
        // neither a read nor a write of its memory.
        if (IL_Kind(value) != IL_LIL_CONST && isOperandDefinedBetween(value, upper, lower))
            return 0;
        if (checkDefineUseExist(mem, upper, lower, 0))
            return 0;
    }
    // This can still refuse, so it has to come before insertUpdateStmt changes the tree.
    if (r0_rule) {
        if (!r0_able(value, &number, &version))
            return 0;
        message(IL_Kind(access) == IL_LOAD ? "change MOV.siz  @-Rm,R0 aft" : "change MOV.siz  R0,@Rn+ aft", number,
                version);
    }
    insertUpdateStmt(inc_op, access, 0, post);
    return 1;
}

// Walks the blocks of the scope twice: first with makeUpdate on each statement, then, if the
// options ask for it, with the separate formers. The flow records are refreshed after each
// success, as the next attempt relies on them.
void CombineForLoadStoreUpdateAfterGRA(void)
{
    LoptScanRegLeaves();
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
            ILNode* prev = IL_PrevElement(h);
            ILNode* next = IL_NextElement(h);
            ILNode* s = IL_Op(h, 1);
            if (s && makeUpdate(s)) {
                /* the flow records of the moved statements are brought up to
                 * date before the next question is asked of them; the walk
                 * goes on after the statement before the access */
                registerTreeToReanalyze(IL_Op(IL_GetStmtHead(s), 1));
                Reanalyze_Registered_Objects();
                next = prev ? IL_NextElement(prev) : IL_ListFirst(b->Stmt);
            }
            h = next;
        }
    }
    /* the second walk, each former tried on the statement in turn */
    const bool kxm = MD_CpuIsKxm();
    // The pre-decrement load and the post-increment store count for KXM alone; on other models
    // their options do not start the second walk.
    if (!opt_lopt_combine_for_pre_dec_store && !opt_lopt_combine_for_post_inc_load &&
        !(kxm && (opt_lopt_combine_for_pre_dec_load || opt_lopt_combine_for_post_inc_store)))
        return;
    bool through_r0 = false;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST || !IL_ListFirst(b->Stmt))
            continue;
        for (ILNode* s = IL_Op(IL_ListFirst(b->Stmt), 1); s;) {
            ILNode* next = nullptr;
            bool done = false;
            auto attempt = [&](int32_t (*former)(ILNode*, ILNode**)) {
                // Once one former has combined s, the later ones are not run on it. Returning
                // false here also keeps a success of an earlier former from being counted as a KXM
                // one below.
                if (done)
                    return false;
                ILNode* n = nullptr;
                done = former(s, &n) != 0;
                next = n;
                if (done) {
                    registerTreeToReanalyze(IL_Op(IL_GetStmtHead(s), 1));
                    Reanalyze_Registered_Objects();
                }
                return done;
            };
            if (opt_lopt_combine_for_pre_dec_store)
                attempt(zx_makePreDecStore);
            if (opt_lopt_combine_for_post_inc_load)
                attempt(zx_makePostIncLoad);
            // The attempt stands to the left of the || on purpose: the other way round, the first
            // success would set through_r0 and the former would never be called again.
            if (kxm && opt_lopt_combine_for_pre_dec_load)
                through_r0 = attempt(zx_makePreDecLoad) || through_r0;
            if (kxm && opt_lopt_combine_for_post_inc_store)
                through_r0 = attempt(zx_makePostIncStore) || through_r0;
            // Reached when nothing was combined and no following statement was supplied, for
            // instance because no former ran. After a success a null next ends the walk of this
            // block.
            if (!next && !done)
                next = IL_NextElement(IL_GetStmtHead(s)) ? IL_Op(IL_NextElement(IL_GetStmtHead(s)), 1) : nullptr;
            s = next;
        }
    }
    // Combinations made by the two KXM formers are followed by copy propagation over the scope,
    // with the aggressive global one added after register allocation. The records are refreshed
    // after each, since both passes may change references.
    if (through_r0) {
        LoptCopyPropagationInScope();
        Reanalyze_Registered_Objects();
        if (Lopt_AfterGRA) {
            LoptAggressiveGlobalCopyPropagation();
            Reanalyze_Registered_Objects();
        }
    }
}
