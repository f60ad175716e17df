/*
 * Pattern match for 4-byte instructions after allocation, on the KX-M
 * models: BLD.B #b,@(d,Rn) followed by MOVT r (a bit of memory into T, T
 * into a register) becomes MOV.B @(d,Rn),R0; TST #(1<<b),R0; MOVRT r, three
 * 2-byte instructions for two 4-byte ones, when R0 is free from the bit
 * load on.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/loptcom.h"
#include "KXLOPT/COMMON/loptcom_stmt.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLOPT/PEEPHOLE/lopt_4byte_pattern.h"
#include "KXLOPT/PEEPHOLE/lopt_match_queries.h"
#include "KXLOPT/COMMON/lopt_stmt_utils.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr int32_t BIT_OP_BLD = 7;

// Accepts null, so the matchers can test an operand that may be absent without a check of their
// own.
bool is_kind(const ILNode* n, int32_t k) { return n && IL_Kind(n) == k; }

// T is register 18, part 0. The leaf test comes first, so the register queries are made only for
// reference leaves.
bool t_register(ILNode* n)
{
    return isRefPointLeaf(n) && setRequiredRegNo(n, 0, 0) == 18 && setRequiredRegPart(n, 0, 0) == 0;
}

// Copies attribute and type code from the model and returns the node, so that a call can be nested
// in the building of a tree.
ILNode* typed_like(ILNode* n, const ILNode* model)
{
    const TypePair t = IL_GetNodeType(model);
    IL_SetNodeType(n, t.Attribute, t.TypeCode);
    return n;
}

void bind(ILNode* parent, int i, ILNode* child)
{
    IL_SetOp(parent, i, child);
    IL_SetParent(child, parent);
}

} // namespace

// The outputs are written only after the last test, so a mismatch leaves the caller's variables as
// they were.
int32_t matchMemoryBld(const ILNode* s, ILNode** bit_op, ILNode** base, ILNode** disp, ILNode** t, int32_t* d)
{
    if (!is_kind(s, IL_LIL_ASSIGN) || !t_register(IL_Op(s, 1)))
        return 0;
    ILNode* op = IL_Op(s, 2);
    if (!is_kind(op, IL_BIT_OP) || Lil_GetField(op, LF_BitOpCode) != BIT_OP_BLD)
        return 0;
    ILNode* mem = IL_Op(op, 1);
    if (!is_kind(mem, IL_LIL_MEM) || !IL_Op(mem, 1) || !isRefPointLeaf(IL_Op(mem, 1)))
        return 0;
    int32_t v = 0;
    if (!is_kind(IL_Op(mem, 2), IL_IMMEDIATE) || !lilGetImmediateValue(IL_Op(mem, 2), &v))
        return 0;
    // By now the statement is known to be a bit load from memory, so a bit number outside 0 to 7
    // is an internal error and not a mismatch: fail does not return.
    const ILNode* bit = IL_Op(op, 2);
    int32_t b = 0;
    if (!is_kind(bit, IL_IMMEDIATE) || Lil_GetField(bit, LF_KindOfImmediate) != 0 || !lilGetImmediateValue(bit, &b) ||
        b < 0 || b > 7)
        fail(__LINE__, "IMMEDIATE 以外のノードがきた、またはフラグ、値が不正");
    *bit_op = op;
    *base = IL_Op(mem, 1);
    *disp = IL_Op(mem, 2);
    *t = IL_Op(s, 1);
    *d = v;
    return 1;
}

// The inversion flag of the copy is not tested, so both MOVT and MOVRT match; the rewrite reads
// the flag later.
int32_t matchMovtOfTbit(const ILNode* s, ILNode** copy, ILNode** t, ILNode** dst)
{
    if (!is_kind(s, IL_LIL_ASSIGN) || !isRefPointLeaf(IL_Op(s, 1)) || !is_kind(IL_Op(s, 2), IL_SPECIAL_COPY))
        return 0;
    ILNode* c = IL_Op(s, 2);
    if (!t_register(IL_Op(c, 1)))
        return 0;
    *copy = c;
    *t = IL_Op(c, 1);
    *dst = IL_Op(s, 1);
    return 1;
}

// The next statement is stored first, so the caller can go on whatever the result. The returns of
// 0 all come before the first change to the tree.
int32_t bldbMovtToTstMovrt(ILNode* s0, Object* r0, ILNode** next)
{
    *next = IL_NextStmt(s0);
    ILNode *bit_op = nullptr, *base = nullptr, *disp = nullptr, *r = nullptr;
    int32_t d = 0;
    // The displacement must fit in four bits for the short load: 15 is taken, 16 is left alone.
    if (!matchMemoryBld(s0, &bit_op, &base, &disp, &r, &d) || d < 0 || d > 15)
        return 0;
    ILNode* u = nullptr;
    ILNode* back = nullptr;
    // The flow links must agree in both directions, from the definition r to the use u and back to
    // r, so that the T being read is the one this bit load sets.
    if (!isFullRefPointLeaf(r) || !Get_Flow_Dep_Chain_Rev(r, &u) || !u || RP_Type(RP(u)) != TRUE_REF ||
        !isFullRefPointLeaf(u) || !Get_Flow_Dep_Chain(u, &back) || back != r)
        return 0;
    ILNode* h1 = IL_GetStmtHead(u);
    ILNode* s1 = h1 ? IL_Op(h1, 1) : nullptr;
    ILNode *copy = nullptr, *ct = nullptr, *cd = nullptr;
    // The use may stand further on, but it must be in the same block, after the bit load, and be
    // the very T operand of the copy.
    if (!s1 || IL_GetBBlockOfNode(h1) != IL_GetBBlockOfNode(s0) || !CflowIsStmtBefore(s0, s1) ||
        !matchMovtOfTbit(s1, &copy, &ct, &cd) || ct != u)
        return 0;
    /* the R0 the new load writes: free from the bit load on */
    if (!r0 || !isRegisterObjectFreeAfter(r0, s0))
        return 0;
    /* an R0 no reference names yet gets its definitions at the calls first */
    if (!r0->RefBlocks)
        Make_Object_Global(r0);
    int32_t bit = 0;
    lilGetImmediateValue(IL_Op(bit_op, 2), &bit);
    // Both trees are registered before they change, while they still hold their old references;
    // the new references are registered further down.
    registerTreeToReanalyze(s0);
    registerTreeToReanalyze(s1);
    /* R0 := LOAD.B(base, d) */
    ILNode* mem = IL_Op(bit_op, 1);
    ILNode* load = typed_like(IL_NewNode(IL_LOAD), bit_op);
    Lil_SetField(load, LF_LoadByteSize, 1);
    // Sign extension does not disturb the test, because the mask reaches no higher than bit 7 and
    // the low eight bits stay as loaded.
    Lil_SetField(load, LF_IsSignExtended, 1);
    // The address operands are moved, not copied. Detaching them first keeps them out of the old
    // bit operation, which is freed below.
    for (int i = 1; i <= 3; ++i) {
        ILNode* o = IL_Op(mem, i);
        if (!o)
            continue;
        IL_DetachNode(o);
        bind(load, i, o);
    }
    ILNode* r0_def = typed_like(Make_Ref_Node_Of_Register(1, 1, DFLOW_WHOLE_REGISTER), bit_op);
    ILNode* ld = IL_NewNode(IL_LIL_ASSIGN);
    bind(ld, 1, r0_def);
    bind(ld, 2, load);
    // The load has to come ahead of s0, whose new test reads R0.
    BBlock_InsertStmt(s0, ld, IL_GetBBlockOfNode(s0), 1);
    /* T := TST(R0, 1 << bit) */
    ILNode* tst = typed_like(IL_NewNode(IL_INT_COMP), bit_op);
    Lil_SetField(tst, LF_IntCompType, COND_TST);
    bind(tst, 1, typed_like(Make_Ref_Node_Of_Register(0, 1, DFLOW_WHOLE_REGISTER), bit_op));
    // Bit 3 gives the mask 8 and bit 7 gives 128; the matcher has already limited the range.
    bind(tst, 2, lilMakeImmediate((uint32_t)(1u << bit), 0));
    // The test takes the place of the bit operation inside s0, so the statement and its T
    // destination remain and the later copy still reads the same T.
    IL_SwapNodes(bit_op, tst);
    IL_FreeTree(IL_DetachNode(bit_op));
    /* TST sets T when the bit is clear */
    const int32_t inverted = Lil_GetField(copy, LF_SpecialCopyInvertsResult) ^ 1;
    Lil_SetField(copy, LF_SpecialCopyInvertsResult, inverted);
    // The new references in both statements are entered before the reanalysis, which then runs
    // once for everything registered.
    Register_RefPoints_Of_Tree(ld);
    Register_RefPoints_Of_Tree(s0);
    registerTreeToReanalyze(ld);
    registerTreeToReanalyze(s0);
    Reanalyze_Registered_Objects();
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("BLDB + MOVT ==> MOV + TST + MOVRT の最適化", "KXC", "9.02", "06.27", inverted ? "01" : "02",
                              "lopt", 1);
    return 1;
}

void PatternMatchFor4byteInstruction(void)
{
    if (!opt_lopt_pattern_match_for_bldb_movt || !MD_CpuIsKxm()) return;
    // R0 is looked up once for the whole function. If no object is found, the rule refuses each
    // match.
    Object* r0 = findRegisterObject(1, DFLOW_WHOLE_REGISTER);
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = Cflow_Ext(b)->DFN_Next) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            continue;
        ILNode* first = IL_ListFirst(b->Stmt);
        // The list holds statement heads, and operand 1 of a head is the statement itself. An
        // empty list gives null and the loop does not start.
        for (ILNode* s = first ? IL_Op(first, 1) : nullptr; s;) {
            ILNode* next = nullptr;
            bldbMovtToTstMovrt(s, r0, &next);
            s = next;
            if (!b->Stmt)
                break;
        }
    }
}
