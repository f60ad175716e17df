/*
 * Copy-propagation replacement checks.  The copy propagation of the optimizers
 * also runs on LIL, where a use may only be replaced by a copy's source when the
 * target instruction still exists with that operand: many KX instructions are
 * two-address (the first source is also the destination), several forms insist
 * on R0 as data or index register, and the GBR-relative, stack-relative and
 * special-register forms accept only certain registers.  Every answer is 1
 * (allowed) or 0 (refused); refusing is always safe.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "IL_Tree/il_rewrite.h"
#include "MD/md_check.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "MD/md_regs.h"
#include "MD/md_tables.h"
#include "Option/kx_option.h"

#define CheckError(text) LogicalError(MD_CHECK_SOURCE, __LINE__, 1, (text), nullptr)

namespace {

bool IsKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }
bool IsOptimizerVariable(const ILNode* n)
{
    return n && (IL_Kind(n) == IL_OPT_REG || IL_Kind(n) == IL_LIL_OPT_TEMP || IL_Kind(n) == IL_LIL_OPT_ID);
}
bool IsOptReg(const ILNode* n) { return IsKind(n, IL_OPT_REG); }
bool IsIdLeaf(const ILNode* n) { return IsKind(n, IL_LIL_ID) || IsKind(n, IL_LIL_OPT_ID); }
int32_t Reg(const ILNode* n) { return n ? MD_GetRegisterNumberOfLeaf(n) : 0; }
bool BoundTo(const ILNode* n, int32_t reg) { return IsOptReg(n) && Reg(n) == reg; }
bool IsImmediate(const ILNode* n) { return IsKind(n, IL_IMMEDIATE); }
bool IsImmediateZero(const ILNode* n) { return IsImmediate(n) && Lil_ImmediateValue(n) == 0; }
bool IsKxModel(int32_t model) { return model >= MD_MODEL_KXA && model <= MD_MODEL_KXMFPU; }

/* The position of a node among its parent's operands (1-based), 0 when none. */
int32_t OperandPosition(const ILNode* parent, const ILNode* node)
{
    for (int32_t i = 1; i <= 8; ++i) {
        ILNode* op = MD_GetNthOperand(const_cast<ILNode*>(parent), i);
        if (!op)
            return 0;
        if (op == node)
            return i;
    }
    return 0;
}

/* Destination of an assignment, or the first register of a PAIR destination. */
ILNode* AssignedLeaf(ILNode* assign)
{
    ILNode* dest = IL_Op(assign, 1);
    return IsKind(dest, IL_PAIR) ? MD_GetNthOperand(dest, 1) : dest;
}

/* The assignment whose source is the given operation, or none. */
ILNode* AssignOf(const ILNode* operation)
{
    ILNode* p = operation ? IL_ParentThroughLinks(operation) : nullptr;
    return IsKind(p, IL_LIL_ASSIGN) && IL_Op(p, 2) == operation ? p : nullptr;
}

bool IsAlwaysSelfRef(int32_t kind)
{
    switch (kind) {
    case IL_FLOAT_ABS:
    case IL_FLOAT_SQRT:
    case IL_FLOAT_NEG:
    case IL_FLOAT_RECIPROCAL:
    case IL_LEFT_ROTATE:
    case IL_RIGHT_ROTATE:
        return true;
    default:
        return false;
    }
}

/* The two-address operand of a parent of a qualifying kind, or none. */
ILNode* TwoAddressOperandOf(ILNode* parent, ILNode* assign)
{
    switch (IL_Kind(parent)) {
    case IL_AND:
    case IL_OR:
    case IL_EXCLUSIVE_OR:
        return IsImmediate(IL_Op(parent, 2)) ? nullptr : IL_Op(parent, 1);
    case IL_INT_ADD:
    case IL_INT_SUB:
    case IL_FLOAT_ADD:
    case IL_FLOAT_SUB:
    case IL_FLOAT_MPY:
    case IL_FLOAT_DIV:
    case IL_LEFT_SHIFT:
    case IL_RIGHT_SHIFT:
    case IL_INT_DIV:
    case IL_XTRCT:
    case IL_CLIP:
        return MD_GetNthOperand(parent, 1);
    case IL_INT_MPY: {
        ILNode* dest = IL_Op(assign, 1);
        return IsOptReg(dest) && Reg(dest) != LILREG_MACL ? IL_Op(parent, 1) : nullptr;
    }
    case IL_FLOAT_MPY_ADDSUB: return MD_GetNthOperand(parent, 3);
    case IL_MACHINE_CODE:
        return Lil_GetField(parent, LF_MachineCodeOpCode) == 6 ? MD_GetNthOperand(parent, 1) : nullptr;
    case IL_BIT_OP: {
        const int32_t code = Lil_GetField(parent, LF_BitOpCode);
        ILNode* use = MD_GetNthOperand(parent, 1);
        return code >= 4 && code <= 6 && IsOptReg(use) && IsOptReg(IL_Op(assign, 1)) ? use : nullptr;
    }
    default: return nullptr;
    }
}

} // namespace

ILNode* MD_StatementOfNode(ILNode* node)
{
    ILNode* n = node;
    while (n) {
        ILNode* p = IL_ParentThroughLinks(n);
        if (!p || IL_Kind(p) == IL_LIL_STMT_HEAD || IL_Kind(p) == IL_LIL_STMT_LIST || IL_Kind(p) == IL_COMBINE)
            return n;
        n = p;
    }
    return nullptr;
}

int32_t MD_IsIntOrFloatCopy(const ILNode* node)
{
    return IsKind(node, IL_INT_COPY) || IsKind(node, IL_FLOAT_COPY) ? 1 : 0;
}

int32_t MD_IsSystemRegisterVar(const ILNode* opt_reg)
{
    const int32_t reg = Reg(opt_reg);
    /* On KX an allocated general register is an ordinary value once the
     * allocation is over: its copies go forward to their uses in the block
     * (MD_CheckLocalReplacement keeps them off the registers the fix-ups of
     * the allocation borrow).  Before it, a hardware register operand stays
     * where the code generator put it. */
    if (!opt_md_ppc)
        return Lopt_AfterGRA && reg >= LILREG_R0 && reg <= LILREG_R14 ? 0 : 1;
    return reg >= LILREG_XMTRX && reg <= LILREG_DBR ? 1 : 0;
}

static BBlock* BlockOf(const ILNode* node) { return node ? IL_GetBBlockOfNode(node) : nullptr; }

/* The source leaf x of a copy d := c(x). */
static ILNode* CopySource(ILNode* copy)
{
    ILNode* src = IsKind(copy, IL_LIL_ASSIGN) ? IL_Op(copy, 2) : nullptr;
    return MD_IsIntOrFloatCopy(src) ? IL_Op(src, 1) : nullptr;
}

int32_t MD_IsRegisterCopy(ILNode* copy)
{
    return copy && IsOptimizerVariable(IL_Op(copy, 1)) && IsOptimizerVariable(CopySource(copy)) ? 1 : 0;
}

/* The ATTR code of a copy operand, pointer and structure types counted as such. */
static int32_t CopyAttr(const ILNode* n) { return MD_GetValueAttrCode(n); }

int32_t MD_IsPropagatableCopy(ILNode* copy)
{
    ILNode* x = CopySource(copy);
    const int32_t kind = x ? IL_Kind(x) : 0;
    if (kind == IL_LIL_OPT_ID || kind == IL_LIL_OPT_TEMP) {
        if (Reg(x) != 0)
            return 0;
    } else if (kind == IL_OPT_REG) {
        if (MD_IsSystemRegisterVar(x))
            return 0;
    } else {
        CheckError("子ノードがOPT_REG、LIL_OPT_TEMP、LIL_OPT_IDのいずれでもない");
    }
    const int32_t d_attr = CopyAttr(IL_Op(copy, 1));
    const int32_t x_attr = CopyAttr(x);
    if (d_attr == x_attr)
        return 1;
    auto word_integer = [](int32_t attr) {
        if (opt_dflow_mode64bit)
            return attr == ATTR_SIGNED_INT_8 || attr == ATTR_UNSIGNED_INT_8;
        return attr == ATTR_SIGNED_INT_4 || attr == ATTR_UNSIGNED_INT_4;
    };
    return word_integer(d_attr) && word_integer(x_attr) ? 1 : 0;
}

int32_t MD_IsSameObjectOrRegister(const ILNode* a, const ILNode* b)
{
    if (MD_IsSameObject(a, b))
        return 1;
    return IsOptimizerVariable(a) && IsOptimizerVariable(b) && Reg(a) != 0 && Reg(a) == Reg(b) ? 1 : 0;
}

int32_t MD_IsSelfRefUse(ILNode* use)
{
    ILNode* parent = use ? IL_ParentThroughLinks(use) : nullptr;
    if (!parent || !MD_StatementOfNode(use))
        CheckError("正しいステートメントではない");
    if (IsAlwaysSelfRef(IL_Kind(parent)))
        return 1;
    ILNode* assign = AssignOf(parent);
    if (!assign)
        return 0;
    ILNode* two_address = TwoAddressOperandOf(parent, assign);
    return two_address == use && MD_IsSameObjectOrRegister(AssignedLeaf(assign), use) ? 1 : 0;
}

ILNode* MD_GetTwoAddressOperand(ILNode* statement)
{
    if (!IsKind(statement, IL_LIL_ASSIGN))
        CheckError("調べる対象のステートメントではない");
    ILNode* src = IL_Op(statement, 2);
    if (IsKind(src, IL_FLOAT_MPY) && (IsKind(IL_Op(src, 1), IL_PAIR) || IsKind(IL_Op(src, 2), IL_PAIR)))
        CheckError("FIPR、FTRVなどはここに来ないはず");
    ILNode* operand = src ? TwoAddressOperandOf(src, statement) : nullptr;
    if (!operand || !MD_IsSameObjectOrRegister(AssignedLeaf(statement), operand))
        CheckError("自己参照ノードではない");
    return operand;
}

int32_t MD_NextRefIsDefinition(ILNode* leaf)
{
    const RefPoint* r = leaf ? RP(leaf) : nullptr;
    if (!r || !r->Object)
        return 0;
    for (const ILNode* next = r->NextRef; next; next = RP(next)->NextRef) {
        const RefPoint* n = RP(next);
        if (RP_Kind(n) != REF_DEFINE)
            return 0;
        /* a definition of a part leaves the rest of the old value */
        if (RP_Type(n) == TRUE_REF)
            return 1;
    }
    BBlock* block = BlockOf(leaf);
    return block && !Is_Object_Live_At_BBlock_Exit(block, r->Object) ? 1 : 0;
}

int32_t MD_SelfRefValueIsDead(ILNode* copy, ILNode* statement)
{
    /* the two-address instruction of the statement overwrites the register
     * of the copy's source: nothing after it may still read that value */
    ILNode* x = CopySource(copy);
    Object* object = x ? Get_Object_Of_Node(x) : nullptr;
    BBlock* block = BlockOf(statement);
    if (!object || !block)
        return 0;
    if (!opt_md_copy_propagate_over_self_ref_stmt_when_next_ref_is_exist_in_bb) {
        ILNode* head = IL_GetStmtHead(statement);
        ILNode* after = head ? IL_NextElement(head) : nullptr;
        if (after && IL_Op(after, 1) && Use_Exists_Between_Node_And_BBlock(object, IL_Op(after, 1), block))
            return 0;
    }
    if (Obj_Is(object, OF_IsInvalid))
        return 0;
    return MD_NextRefIsDefinition(x);
}

/* The statement of a self-referencing use is one MD_RewriteSelfRefStmt
 * rewrites: an assignment to one leaf whose two-address operand is the use,
 * on a KX model. */
static bool SelfRefStatementCanBeRewritten(ILNode* use)
{
    ILNode* statement = MD_StatementOfNode(use);
    if (!IsKind(statement, IL_LIL_ASSIGN) || IsKind(IL_Op(statement, 1), IL_PAIR) || !IsKxModel(MD_GetMachineModel()))
        return false;
    ILNode* source = IL_Op(statement, 2);
    if (!source)
        return false;
    if (IsAlwaysSelfRef(IL_Kind(source)))
        return MD_GetNthOperand(source, 1) == use;
    if (IsKind(source, IL_FLOAT_MPY) && (IsKind(IL_Op(source, 1), IL_PAIR) || IsKind(IL_Op(source, 2), IL_PAIR)))
        return false;
    return TwoAddressOperandOf(source, statement) == use;
}

/* The self-reference rule of MD_CanReplaceUse. */
static int32_t SelfReferenceRule(ILNode* use, ILNode* source)
{
    if (!MD_IsSelfRefUse(use))
        return 1;
    if (!opt_md_copy_propagate_over_self_ref_stmt)
        return 0;
    if (opt_md_copy_propagate_over_self_ref_stmt_only_after_gra && (!IsOptReg(use) || !IsOptReg(source)))
        return 0;
    if (isCalleeSavedRegUsed(Reg(source)))
        return 0;
    /* the replacement is the rewrite of the statement (MD_RewriteCopyUse): a
     * plain one would leave the two-address form with two registers */
    if (!SelfRefStatementCanBeRewritten(use))
        return 0;
    return MD_SelfRefValueIsDead(MD_StatementOfNode(source), MD_StatementOfNode(use));
}

/* A byte or word LOAD or STORE with a displacement keeps R0 as its register. */
static int32_t MemoryOperandRule(ILNode* use, ILNode* source, ILNode* memory, ILNode* value, bool is_load)
{
    const int32_t position = OperandPosition(memory, use);
    if (position == 3)
        return 0;
    ILNode* base = IL_Op(memory, 1);
    ILNode* disp = IL_Op(memory, 2);
    switch (Lil_TypeKind(memory)) {
    case ATTR_KIND_INTEGER:
        if (BoundTo(base, LILREG_GBR))
            return 0;
        if (Reg(value) == LILREG_XMTRX && position == 1 && Reg(source) == LILREG_R15)
            return 0;
        if (IsImmediate(disp)) {
            if (!is_load)
                return 1;
            const int32_t size = Lil_GetField(memory, LF_LoadByteSize);
            if (IsImmediateZero(disp) || (size != 1 && size != 2) || use != value)
                return 1;
            return Lil_GetField(memory, LF_LoadIsDisp12);
        }
        return position == 2 ? 0 : 1;
    case ATTR_KIND_FLOAT:
        if (IsImmediate(disp))
            return 1;
        return position == 2 ? 0 : 1;
    case ATTR_KIND_FIXED:
    case ATTR_KIND_ACCUM:
        return 0;
    default:
        return 1;
    }
}

static int32_t ReturnRule(ILNode* source)
{
    if (!opt_md_copy_propagate_for_return_reg)
        return 0;
    const int32_t reg = Reg(source);
    if (reg < LILREG_R0 || reg > LILREG_R7)
        return 0;
    if (!opt_md_copy_propagate_for_return_reg_only_last_copy_propagation)
        return 1;
    if (MD_CpuIsKxm() && Lopt_InLastCopyPropagation) return 1;
    if (opt_back_logical_message)
        LogicalMsg_FormatLine("コピー伝播による冗長なRTV/N生成を抑止しました", "KXC", "9.02", "06.72", "01", "lopt", 1);
    return 0;
}

/* Rule 3: the stored value of a pre-decrement store combination. */
static int32_t PredecrementRule(ILNode* use, ILNode* source)
{
    if (!opt_md_copy_propagate_for_predecrement_store)
        return 0;
    ILNode* assign = IL_ParentThroughLinks(use);
    if (!IsKind(assign, IL_LIL_ASSIGN) || !IsKind(IL_ParentThroughLinks(assign), IL_COMBINE))
        return 0;
    ILNode* store = IL_Op(assign, 1);
    if (!IsKind(store, IL_STORE) || IL_Op(assign, 2) != use)
        return 0;
    if (MD_IsSameObject(IL_Op(store, 1), source))
        return 0;
    ILNode* second = MD_GetNthOperand(IL_ParentThroughLinks(assign), 2);
    if (!IsKind(second, IL_LIL_ASSIGN) || !IsKind(IL_Op(second, 2), IL_INT_ADD) || !IsOptReg(IL_Op(second, 1)))
        return 0;
    ILNode* adjusted = IL_Op(second, 1);
    return !MD_IsSameObject(adjusted, use) && !MD_IsSameObject(adjusted, source) ? 1 : 0;
}

int32_t MD_CanReplaceUse(ILNode* use, ILNode* source)
{
    if (opt_md_no_copy_propagation_in_lopt)
        return 0;
    if (opt_md_copy_propagate_only_after_gra && (!IsOptReg(use) || !IsOptReg(source)))
        return 0;
    if (isCalleeSavedRegUsed(Reg(use)))
        return 0;
    if (isPredecrementStoreValue(use))
        return PredecrementRule(use, source);
    if (opt_md_copy_propagate_over_self_ref_stmt && (IsIdLeaf(use) || IsIdLeaf(source))) {
        if (!opt_md_copy_propagate_for_id_node)
            return 0;
        ILNode* statement = MD_StatementOfNode(use);
        if (IsKind(statement, IL_LIL_ASSIGN) && MD_IsSelfRefUse(use))
            return 0;
    }
    ILNode* parent = use ? IL_ParentThroughLinks(use) : nullptr;
    if (!parent)
        CheckError("使用点の親ノードがNULL");
    const int32_t position = OperandPosition(parent, use);
    switch (IL_Kind(parent)) {
    case IL_PAIR: {
        ILNode* second = MD_GetNthOperand(parent, 2);
        const bool defines_sr =
            IsOptimizerVariable(second) && Lil_OptRefKind(second) == REF_DEFINE && Reg(second) == LILREG_SR;
        return defines_sr ? 1 : 0;
    }
    case IL_ARG_REG:
    case IL_SPECIAL_COPY:
    case IL_MEM_DIRECT:
    case IL_LIL_MAC:
        return 0;
    case IL_LIL_ASSIGN: {
        ILNode* dest = IL_Op(parent, 1);
        if (!IsKind(dest, IL_STORE))
            return 1;
        if (BoundTo(IL_Op(dest, 1), LILREG_GBR))
            return 0;
        ILNode* disp = IL_Op(dest, 2);
        const int32_t size = Lil_GetField(dest, LF_StoreByteSize);
        if (!IsImmediate(disp) || IsImmediateZero(disp) || (size != 1 && size != 2) || IL_Op(parent, 2) != use)
            return 1;
        return Lil_GetField(dest, LF_StoreIsDisp12);
    }
    case IL_LIL_RETURN:
        return ReturnRule(source);
    case IL_MACHINE_CALL: {
        if (!Lil_GetField(parent, LF_IsSrJsr) || position != 2)
            return 1;
        const int32_t reg = Reg(source);
        return reg == 0 || (reg >= LILREG_R8 && reg <= LILREG_R14) ? 1 : 0;
    }
    case IL_LOAD: {
        ILNode* assign = AssignOf(parent);
        return MemoryOperandRule(use, source, parent, assign ? IL_Op(assign, 1) : nullptr, true);
    }
    case IL_STORE: {
        ILNode* assign = IL_ParentThroughLinks(parent);
        ILNode* value = IsKind(assign, IL_LIL_ASSIGN) ? IL_Op(assign, 2) : nullptr;
        return MemoryOperandRule(use, source, parent, value, false);
    }
    case IL_LOAD_ADDRESS:
        return position == 1 ? 0 : 1;
    case IL_DEPOSIT:
    case IL_BITFIELD_PUT:
        return position == 2 ? 0 : 1;
    case IL_INT_COMP: {
        if (!IsImmediate(IL_Op(parent, 2)))
            return 1;
        const int32_t type = Lil_GetField(parent, LF_IntCompType);
        return type == 2 || type == 8 ? 0 : 1;
    }
    case IL_AND:
    case IL_OR:
    case IL_EXCLUSIVE_OR:
        if (IsImmediate(IL_Op(parent, 2)) && position == 1)
            return 0;
        return SelfReferenceRule(use, source);
    case IL_INT_MPY: {
        ILNode* assign = AssignOf(parent);
        ILNode* dest = assign ? IL_Op(assign, 1) : nullptr;
        if (!IsOptReg(dest) || Reg(dest) == LILREG_MACL)
            return dest == use ? 0 : 1;
        return position == 2 ? 0 : SelfReferenceRule(use, source);
    }
    case IL_INT_DIV:
        return position == 2 ? 0 : SelfReferenceRule(use, source);
    case IL_FLOAT_MPY_ADDSUB:
        return position == 1 ? 0 : SelfReferenceRule(use, source);
    case IL_FLOAT_MPY:
        return IsKind(IL_Op(parent, 1), IL_PAIR) ? 0 : SelfReferenceRule(use, source);
    case IL_INT_ADD:
    case IL_INT_SUB:
    case IL_FLOAT_ADD:
    case IL_FLOAT_SUB:
    case IL_FLOAT_DIV:
    case IL_LEFT_SHIFT:
    case IL_RIGHT_SHIFT:
    case IL_LEFT_ROTATE:
    case IL_RIGHT_ROTATE:
    case IL_FLOAT_ABS:
    case IL_FLOAT_SQRT:
    case IL_FLOAT_NEG:
    case IL_FLOAT_RECIPROCAL:
    case IL_CLIP:
    case IL_XTRCT:
        return SelfReferenceRule(use, source);
    case IL_MACHINE_CODE: {
        const int32_t opcode = Lil_GetField(parent, LF_MachineCodeOpCode);
        if (opcode == 6)
            return SelfReferenceRule(use, source);
        return opcode == 7 ? 1 : 0;
    }
    case IL_LIL_MEM:
        return position == 2 || (position == 3 && MD_GetNthOperand(parent, 3)) ? 0 : 1;
    case IL_BIT_OP:
        return position == 1 ? SelfReferenceRule(use, source) : 0;
    default:
        return 1;
    }
}

/* Whether an allocated register copied at source's statement is borrowed
 * before use reads it: the fix-ups of the allocation write the registers
 * they need (R0 for a displacement, an index or a constant that no
 * immediate holds) through plain REG leaves, which the data flow does not
 * follow, so every statement after the copy up to use's own is looked at.
 * A value kept in R0 is refused over a call too, and in a block whose
 * frame immediates are still to be revised (their final form may borrow
 * R0). */
static bool BorrowedBeforeUse(ILNode* use, ILNode* source, ILNode* statements)
{
    const int32_t reg = Reg(source);
    if (reg == LILREG_R0 && treeHasReviseImmediate(statements))
        return true;
    ILNode* from = IL_GetStmtHead(source);
    ILNode* to = IL_GetStmtHead(use);
    if (!from || !to || from == to)
        return true;
    for (ILNode* h = IL_NextElement(from); h; h = IL_NextElement(h)) {
        ILNode* s = IL_Op(h, 1);
        if (treeHasPlainRegLeaf(s, reg))
            return true;
        if (reg == LILREG_R0 && s && s != IL_Op(to, 1) && treeHasCall(s))
            return true;
        if (h == to)
            return false;
    }
    return true;
}

/* An allocated general register as a copy's source on KX (see
 * MD_IsSystemRegisterVar). */
static bool AllocatedKxRegister(const ILNode* source)
{
    return !opt_md_ppc && Lopt_AfterGRA && IsOptReg(source) && !MD_IsSystemRegisterVar(source);
}

int32_t MD_CheckLocalReplacement(ILNode* use, ILNode* source)
{
    BBlock* block = BlockOf(use);
    ILNode* statements = block ? block->Stmt : nullptr;
    if (AllocatedKxRegister(source)) {
        if (BorrowedBeforeUse(use, source, statements))
            return 0;
    } else if (isR0Leaf(source) && treeHasMemoryAccess(statements)) {
        return 0;
    }
    if (isR0orR1Leaf(source) && treeHasBranchTable(statements))
        return 0;
    return MD_CanReplaceUse(use, source);
}

int32_t MD_CheckGlobalReplacement(ILNode* use, ILNode* source)
{
    BBlock* use_block = BlockOf(use);
    BBlock* source_block = BlockOf(source);
    /* the registers the fix-ups borrow are not followed across blocks */
    if (AllocatedKxRegister(source))
        return 0;
    if (isR0Leaf(source) && use_block != source_block) {
        ILNode* parent = IL_ParentThroughLinks(use);
        const bool epilogue_return = IsKind(parent, IL_LIL_RETURN) && use_block && use_block->Kind == BB_FUNC_EPI &&
                                     BBlock_NumPred(use_block) == 1 && use_block->HeadPredList &&
                                     use_block->HeadPredList->BBlock_ == source_block;
        if (!epilogue_return)
            return 0;
    }
    if (isR0orR1Leaf(source) && source_block && treeHasBranchTable(source_block->Stmt))
        return 0;
    const int32_t model = MD_GetMachineModel();
    if (model >= MD_MODEL_MARLOW && model <= MD_MODEL_KXMFPU && Reg(source) != 0 &&
        IsKind(MD_StatementOfNode(use), IL_LIL_ASSIGN) && MD_IsSelfRefUse(use))
        return 0;
    /* the rewrite that a self-referencing use takes is made in the copy's
     * block only, where the source's next references are known */
    if (opt_md_copy_propagate_over_self_ref_stmt && IsKind(MD_StatementOfNode(use), IL_LIL_ASSIGN) &&
        MD_IsSelfRefUse(use))
        return 0;
    return MD_CanReplaceUse(use, source);
}

int32_t MD_CanPropagateOverSelfRefStmt(ILNode* copy, ILNode* use)
{
    if (!IsKxModel(MD_GetMachineModel()))
        return 0;
    if (isCalleeSavedRegUsed(Reg(use)))
        return 0;
    if (!opt_md_copy_propagate_over_self_ref_stmt)
        return 0;
    if (opt_md_copy_propagate_over_self_ref_stmt_only_after_gra && (!IsOptReg(use) || !IsOptReg(CopySource(copy))))
        return 0;
    return MD_IsSelfRefUse(use);
}

/* Puts replacement in the place of node and frees node. */
static void ReplaceLeaf(ILNode* node, ILNode* replacement)
{
    IL_SwapNodes(node, replacement);
    IL_FreeTree(node);
}

void MD_RewriteSelfRefStmt(ILNode* copy, ILNode* statement)
{
    ILNode* source = statement ? IL_Op(statement, 2) : nullptr;
    ILNode* use = source && IsAlwaysSelfRef(IL_Kind(source)) ? MD_GetNthOperand(source, 1)
                                                               : MD_GetTwoAddressOperand(statement);
    ILNode* x = CopySource(copy);
    BBlock* block = BlockOf(statement);
    ILNode* e = statement ? IL_Op(statement, 1) : nullptr;
    if (!x || !use || !block || !e || IsKind(e, IL_PAIR))
        CheckError("正しいステートメントではない");
    /* The result's place is x's own (its variable, or once allocated its
     * register): the two-address form computes into its first operand, and
     * the statement is the last to read x. */
    ILNode* t = IL_CopyNode(x);
    /* t := op(x, y); the new reads and the moved definition keep the
     * dependences of the leaves they stand for */
    ReplaceLeaf(use, IL_CopyNodeAlt(x));
    ILNode* target = IL_CopyNodeAlt(e);
    ILNode* t_use = IL_CopyNode(t);
    ReplaceLeaf(e, t);
    Register_RefPoints_Of_Tree(statement);
    /* e := t, a copy of the copy statement's kind right after it */
    const ILNode* kind = IL_Op(copy, 2);
    ILNode* move = IL_NewOperationLike(IL_Kind(kind), kind, t_use);
    ILNode* follow = IL_NewOperationLike(IL_LIL_ASSIGN, copy, target, move);
    BBlock_InsertStmt(statement, follow, block, 0);
    Register_RefPoints_Of_Tree(follow);
    /* the copy propagation goes on over these statements: their objects'
     * references are made current at once */
    for (const ILNode* leaf : {IL_Op(statement, 1), target, x})
        if (Object* o = Get_Object_Of_Node(leaf))
            Reanalyze_Object_Now(o);
}

int32_t MD_PropagateOverSelfRefStmt(ILNode* copy, ILNode* use)
{
    if (!opt_md_copy_propagate_over_self_ref_stmt || !MD_CanPropagateOverSelfRefStmt(copy, use))
        return 0;
    ILNode* statement = MD_StatementOfNode(use);
    ILNode* x = CopySource(copy);
    if (!x || IsKind(IL_Op(statement, 1), IL_PAIR))
        return 0;
    /* x lends its place to the result only where nothing after the
     * statement still reads it: no other register is free to take there
     * that the two-address form could compute into */
    if (!SelfRefStatementCanBeRewritten(use) || !MD_SelfRefValueIsDead(copy, statement))
        return 0;
    MD_RewriteSelfRefStmt(copy, statement);
    return 1;
}

int32_t MD_IsRegToRegCopy(ILNode* copy) { return MD_IsRegisterCopy(copy); }

int32_t MD_IsCopyPropagatable(ILNode* copy) { return MD_IsPropagatableCopy(copy); }

int32_t MD_CopyUseAllowedInBlock(ILNode* use, ILNode* source) { return MD_CheckLocalReplacement(use, source); }

int32_t MD_CopyUseAllowedAcrossBlocks(ILNode* use, ILNode* source) { return MD_CheckGlobalReplacement(use, source); }

int32_t MD_RewriteCopyUse(ILNode* copy, ILNode* use)
{
    /* the two-address operand of a self-referencing statement: the result
     * goes to a place of its own and a copy into the old destination */
    ILNode* statement = use ? MD_StatementOfNode(use) : nullptr;
    if (!opt_md_copy_propagate_over_self_ref_stmt || !IsKind(statement, IL_LIL_ASSIGN))
        return 0;
    return MD_PropagateOverSelfRefStmt(copy, use);
}
