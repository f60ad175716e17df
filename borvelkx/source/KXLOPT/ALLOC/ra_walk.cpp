/*
 * The control-flow phase of the global register allocator and its statement
 * walk.  The phase walks the layer tree depth first, numbers every layer, its
 * blocks and their innermost loops, gives each block an entry and an exit
 * program point, and hands every statement to walkStatement, which makes the
 * statement's program points and, through the expression, destination and
 * leaf walkers, the references of every register candidate.  Statements the
 * walk inserts before the current one are walked at once, so program points
 * always follow the order of the code.
 */
#include <unordered_set>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/common_base.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_spill.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "MOPT/ENGINE/engine_table.h"
#include "Option/kx_option.h"

int32_t RA_WalkReturnBlock, RA_WalkLoadMotion, RA_WalkInCombine, RA_WalkSmallImmediate, RA_WalkLocalSmallImmediate,
    RA_WalkAddressConstant, RA_WalkSpOffset, RA_WalkKeepExpression;
ILNode* RA_WalkPackedDoubleAddress;
int32_t RA_UsesR0, RA_UsesR1, RA_UsesR3, RA_UsesFPSCR, RA_GbrAccessSeen, RA_SpUsedOtherwise;

/* The marks of what a function's own code takes (R0 to R3, FPSCR, a GBR
 * access, the stack pointer other than by frame adjustment) start clear for
 * each function: one left set would keep those registers out of every later
 * function's allocation and its stack adjustment from being dropped. */
void raClearFunctionMarks(void)
{
    RA_UsesR0 = RA_UsesR1 = RA_UsesR2 = RA_UsesR3 = RA_UsesFPSCR = 0;
    RA_GbrAccessSeen = RA_SpUsedOtherwise = 0;
}
int32_t RA_LastWalkedVariable = -1;
ILNode* RA_CurrentEntryInfo;
void* RA_DividedVarList;
std::vector<ILNode*> RA_AddrNodeList;

/* The forms the partial-redundancy engine takes as address computations: a
 * base plus an immediate that the pseudo-code generator no longer revises
 * (a frame size, an addressing form), and the load of a symbol's address. */
bool RA_IsAddressComputation(const ILNode* e)
{
    if (!e)
        return false;
    if (IL_Kind(e) == IL_ADD_IM_LEFT) {
        const ILNode* addend = IL_Op(e, 2);
        return IL_Op(e, 1) && addend && (IL_Kind(addend) != IL_IMMEDIATE || Lil_GetField(addend, LF_NeedRevise) == 0);
    }
    if (IL_Kind(e) == IL_LOAD_CONSTANT) {
        const ILNode* k = IL_Op(e, 1);
        if (!k || IL_Kind(k) != IL_LIL_CONST)
            return false;
        const Csym* c = IL_WordPtr<const Csym>(k, LIL_WORD_CONST_CSYM);
        return c && c->BaseSymbol;
    }
    return false;
}

void RA_NoteAddressComputation(ILNode* s)
{
    if (!opt_lopt_pre_for_addr_node || !s || IL_Kind(s) != IL_LIL_ASSIGN)
        return;
    ILNode* e = IL_Op(s, 2);
    if (RA_IsAddressComputation(e))
        RA_AddrNodeList.push_back(e);
}

std::vector<ILNode*> RA_AddrNodesInScope(void)
{
    std::vector<ILNode*> kept;
    if (RA_AddrNodeList.empty() || !current_scope)
        return kept;
    /* a node is taken only once it is found in the LIL: a deleted statement's
     * node is never read */
    std::unordered_set<const ILNode*> sources;
    for (BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr) {
        if (!b->Stmt || IL_Kind(b->Stmt) != IL_LIL_STMT_LIST || !bblockIsInScope(b))
            continue;
        for (ILNode* h : IL_Stmts(b)) {
            const ILNode* s = IL_Kind(h) == IL_LIL_STMT_HEAD ? IL_Op(h, 1) : h;
            if (s && IL_Kind(s) == IL_LIL_ASSIGN && RA_IsAddressComputation(IL_Op(s, 2)))
                sources.insert(IL_Op(s, 2));
        }
    }
    for (ILNode* n : RA_AddrNodeList)
        if (sources.erase(n))
            kept.push_back(n);
    return kept;
}
RA_FrameImmediateCell* RA_FrameImmediateList;
RA_Table<RA_Pair> RA_PairTable;
RA_Table<RA_Combine> RA_CombineTable;

int32_t RA_NewPair(ILNode* node, int32_t word)
{
    RA_Table<RA_Pair>& t = RA_PairTable;
    const int32_t n = t.last + 1;
    if (n >= t.capacity)
        t.array = (RA_Pair*)RA_GrowTable(t.array, t.last, &t.capacity, 16, (int32_t)sizeof(RA_Pair), RA_MemPair);
    t.last = n;
    t.array[n] = {node, word};
    return n;
}

int32_t RA_NewCombine(int32_t group)
{
    RA_Table<RA_Combine>& t = RA_CombineTable;
    const int32_t n = t.last + 1;
    if (n >= t.capacity)
        t.array = (RA_Combine*)RA_GrowTable(t.array, t.last, &t.capacity, 16, (int32_t)sizeof(RA_Combine),
                                            RA_MemFunction);
    t.last = n;
    t.array[n] = {group, nullptr, nullptr};
    return n;
}

bool isSplitCombineStmt(const ILNode* stmt)
{
    for (int32_t i = 0; i <= RA_CombineTable.last; ++i)
        if (stmt && (RA_CombineTable[i].first == stmt || RA_CombineTable[i].second == stmt))
            return true;
    return false;
}

namespace {

/* The preferred register of the current layer at the current point. */
void prefer_at_point(int32_t reg_no)
{
    if (RA_CurrentLayerNo < 0)
        return;
    RA_LayerInfo& layer = RA_LayerTable[RA_CurrentLayerNo];
    RA_AddLayerPreferredReg(layer, reg_no, RA_ID_WHOLE, 1, RA_CurrentPPointNo);
}

void use(ILNode* n) { walkLeaf(n, RA_REF_USE); }

uint32_t return_node_type(const DictSymbol* result)
{
    if (!result)
        return RA_NODE_TYPE_NONE;
    const int32_t kind = Sym_Type(result);
    if (kind != ATTR_KIND_INTEGER)
        return RA_NODE_TYPE_NONE;
    const int32_t size = Attr_IntByteSize(result->Attribute);
    if (size != 1 && size != 2 && size != 4)
        LOGICAL_ERROR(1, "the length of an integer node is wrong");
    return (result->Attribute & ATTRIB_IS_SIGNED) ? (uint32_t)size * 16 : (uint32_t)size;
}

void add_prolog_epilog(BBlock* b, int32_t kind)
{
    RA_PrologEpilogList = raNewPrologEpilogRecord(static_cast<RA_PrologEpilog*>(RA_PrologEpilogList), kind, b);
}

void walk_entry_info(ILNode* s)
{
    RA_CurrentEntryInfo = s;
    RA_NewPPoint(s, RA_PP_ORDINARY, nullptr);
    for (ILNode* p = IL_ListFirst(s); p; p = IL_NextElement(p)) {
        walkLeaf(p, RA_REF_DEF);
        int32_t code = 0;
        if (!lilRegOfLeaf(p, &code, nullptr))
            LOGICAL_ERROR(1, "the register number of a parameter is not given");
        if (IL_Kind(p) != IL_LIL_TEMP || !RA_ParamHash)
            continue;
        const int32_t number = lilTempNumber(p);
        if (HashLookupEntry(RA_ParamHash, (HashWord)number, nullptr))
            continue;
        auto* record = (RA_ParamTemp*)AllocSectionMemZero(RA_MemFunction, sizeof(RA_ParamTemp));
        if (!record)
            LOGICAL_ERROR(1, "Can't GetMem");
        record->reg_no = regTableRegNoOfCode(code, nullptr);
        record->var_type = RA_VarTypeOf(p);
        record->location = 0;
        record->byte_size = RA_MemAccessSize(p);
        record->temp_no = number;
        const int32_t v = RA_LookupVariableOfLeaf(p);
        if (v >= 0)
            RA_VariableTable[v].VarAttr &= ~0x80u;
        HashInsert(RA_ParamHash, (HashWord)number, (HashWord)record);
    }
}

/* Bound variables: a copy offers its destination the register of its
 * source, in both directions; with lopt,bound_reg_when_last_use_point so does
 * an operation whose operand dies there, which then needs no copy before its
 * two-address form. */
void bind_last_use(ILNode* s)
{
    int32_t which = 0;
    ILNode* leaf = nullptr;
    if (RA_AllocPass != 0 || !opt_lopt_bound_reg_when_last_use_point || !RA_LastUseOperand(s, &which, &leaf))
        return;
    const RA_PPoint& p = RA_PPointTable[RA_CurrentPPointNo];
    const RA_Reference* r = p.first_ref;
    for (int32_t i = 0; r && i < which && r->node != leaf; ++i)
        r = r->next_at_point;
    if (!r || r->node != leaf)
        LOGICAL_ERROR(1, "the reference point is not registered");
    if (!p.last_ref || p.last_ref == r || p.last_ref->var_no == r->var_no)
        return;
    RA_AddBoundVar(r->var_no, p.last_ref->var_no, RA_CurrentPPointNo, 2);
    RA_AddBoundVar(p.last_ref->var_no, r->var_no, RA_CurrentPPointNo, 2);
}

void bind_copy(ILNode* s, ILNode* d, ILNode* src)
{
    if (RA_InLocalAlloc)
        return;
    if (!isRegCopyStmt(s)) {
        bind_last_use(s);
        return;
    }
    ILNode* first = d && IL_Kind(d) == IL_PAIR ? IL_ListFirst(d) : d;
    ILNode* copied = src ? RA_Operand(src, 1) : nullptr;
    auto is_reg = [](const ILNode* n) { return n && (IL_Kind(n) == IL_REG || IL_Kind(n) == IL_OPT_REG); };
    if (is_reg(first) || is_reg(copied))
        return;
    const RA_PPoint& p = RA_PPointTable[RA_CurrentPPointNo];
    if (!p.first_ref || !p.last_ref || p.first_ref == p.last_ref)
        return;
    const int32_t a = p.first_ref->var_no, b = p.last_ref->var_no;
    RA_AddBoundVar(a, b, RA_CurrentPPointNo, 1);
    RA_AddBoundVar(b, a, RA_CurrentPPointNo, 1);
}

/* The statements a rewrite of the current assignment placed after it. */
std::vector<ILNode*> queued_after;

/* Rewrites of an assignment before its program point; true when the
 * statement is gone and its walk ends. */
/* Whether the block being walked lies in a loop of the function. */
bool in_real_loop(void)
{
    if (RA_CurrentBBlockNo < 0)
        return false;
    const BBlock* b = RA_BBlockTable[RA_CurrentBBlockNo].block;
    const Loop* l = b && b->Ext ? b->Ext->BelongingLoop : nullptr;
    return l && !CflowIsDummyLoop(l);
}

/* A static or extern byte that AND.B, OR.B, XOR.B or TST.B #imm,@(R0,GBR)
 * can reach, or null. */
DictSymbol* gbr_byte_symbol(const ILNode* v)
{
    if (!v || IL_Kind(v) != IL_LIL_OPT_ID)
        return nullptr;
    const uint32_t attr = lilGetNodeAttr(v);
    if (attr != ATTR_SIGNED_INT_1 && attr != ATTR_UNSIGNED_INT_1)
        return nullptr;
    DictSymbol* symbol = RA_SymbolOfLeaf(v);
    if (!symbol)
        return nullptr;
    const int32_t c = Sym_Class(symbol);
    const bool static_or_extern = c == CLASS_STATIC || c == CLASS_EXTERN_DEF || c == CLASS_EXTERN_DECL ||
                                  c == CLASS_FORMAL_EXTERN || c == CLASS_COMMON_DEF;
    return static_or_extern ? symbol : nullptr;
}

/* The symbol an alias stands for, at the end of its chain. */
const DictSymbol* alias_root(const DictSymbol* symbol)
{
    for (int guard = 0; symbol && Sym_Kind(symbol) == KIND_DEFINED && symbol->DefinedSymbol && guard < 64; ++guard)
        symbol = symbol->DefinedSymbol;
    return symbol;
}

/* Where the program sets GBR itself, only a byte in a GBR-relative section
 * is in reach of GBR, unless the user asks for every byte. */
bool gbr_reaches(const DictSymbol* symbol)
{
    if (!KX_Option_Is_GbrUser() || opt_lopt_logical_operation_by_gbr_addressing)
        return true;
    symbol = alias_root(symbol);
    return symbol && (symbol->ExtraFlags & (EF_GBR_BASE | EF_GBR_BASE1));
}

/* The R0 load that the memory-direct form reads sits right before the
 * statement; it gets its references and program point first. */
void walk_r0_load(ILNode* s)
{
    ILNode* head = IL_GetStmtHead(s);
    ILNode* prev = head ? IL_PrevElement(head) : nullptr;
    ILNode* load = prev ? IL_Op(prev, 1) : nullptr;
    if (!load)
        return;
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(load);
    walkStatement(load);
}

/* A byte logical operation on a static byte with an immediate becomes a
 * memory-direct operation through GBR: x = x op #imm on a byte whose only
 * stored value is this one and that feeds nothing but memory, or a TST of a
 * byte never written in the scope.  Returns whether the assignment is gone. */
bool gbr_byte_operation(ILNode* s, ILNode* d, ILNode*& src)
{
    const uint32_t gbr_base = current_function ? (uint32_t)current_function->MapBaseLimit : 0u;
    if (opt_lopt_use_autogbr && gbr_base >= 2)
        return false;
    const int32_t k = IL_Kind(src);
    const bool logical = k == IL_AND || k == IL_OR || k == IL_EXCLUSIVE_OR;
    const bool test = k == IL_INT_COMP && Lil_GetField(src, LF_IntCompType) == 8;
    if (!logical && !test)
        return false;
    ILNode* v = RA_Operand(src, 1);
    ILNode* immediate = RA_Operand(src, 2);
    DictSymbol* symbol = gbr_byte_symbol(logical ? d : v);
    int64_t value = 0;
    if (!symbol || !immediate || !RA_IntValueOf(immediate, &value) || !immediateFitsOperation(value, src, immediate))
        return false;
    if (logical && (!v || IL_Kind(v) != IL_LIL_OPT_ID || RA_SymbolOfLeaf(v) != symbol || !RA_HasSingleRealDef(d) ||
                    !RA_DefsFeedOnlyMemoryRefs(d)))
        return false;
    if (test && !RA_IsNeverDefinedId(v))
        return false;
    if (!gbr_reaches(symbol))
        return false;
    const int32_t gbr_auto = KX_Option_Is_GbrUser() ? 0 : 1;
    ILNode* m = makeGbrMemDirect(s, src, symbol, (int32_t)value, gbr_auto);
    if (!m)
        return false;
    walk_r0_load(s);
    if (logical) {
        RA_GbrAccessSeen = 1;
        RA_InsertBefore(s, m);
        if (Analyze_RefPointsActive)
            Register_RefPoints_Of_Tree(m);
        walkStatement(m);
        BBlock_DeleteStmt(s, 1);
        return true;
    }
    IL_SwapNodes(src, m);
    IL_FreeTree(src);
    src = m;
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(m);
    return false;
}

/* The statement after s in its block, or null. */
ILNode* next_statement(const ILNode* s)
{
    ILNode* head = IL_GetStmtHead(s);
    ILNode* next = head ? IL_NextElement(head) : nullptr;
    return next ? IL_Op(next, 1) : nullptr;
}

/* A constant loaded into a variable that the next statement copies into a
 * packed variable goes into the packed variable directly: the packed store
 * then writes the constant's bytes without a register. */
void constant_into_packed_copy(ILNode* s, ILNode* d, ILNode* src)
{
    ILNode* c = RA_Operand(src, 1);
    if (IL_Kind(src) != IL_LOAD_CONSTANT || !c || IL_Kind(c) != IL_LIL_CONST)
        return;
    ILNode* next = next_statement(s);
    ILNode* nd = next && IL_Kind(next) == IL_LIL_ASSIGN ? RA_Operand(next, 1) : nullptr;
    ILNode* ns = next && IL_Kind(next) == IL_LIL_ASSIGN ? RA_Operand(next, 2) : nullptr;
    if (!nd || IL_Kind(nd) != IL_LIL_OPT_ID || !ns || IL_Kind(ns) != IL_SPECIAL_COPY)
        return;
    const DictSymbol* packed = RA_SymbolOfLeaf(nd);
    ILNode* copied = RA_Operand(ns, 1);
    if (!packed || Sym_PackValue(packed) != 1 || !isSameLeaf(copied, d))
        return;
    ILNode* constant = IL_CopyTree(c);
    IL_SwapNodes(copied, constant);
    IL_FreeTree(copied);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(constant);
}

/* In position-independent code a temporary loaded with the address of a
 * function of this unit that the next statement calls is left out: the
 * call names the function.  Returns whether the assignment is gone. */
bool direct_call_through_constant(ILNode* s, ILNode* d, ILNode* src)
{
    ILNode* c = RA_Operand(src, 1);
    if (IL_Kind(src) != IL_LOAD_CONSTANT || !c || IL_Kind(c) != IL_LIL_CONST || !d || IL_Kind(d) != IL_LIL_OPT_TEMP)
        return false;
    const DictSymbol* symbol = lilGetConstDictField(c);
    if (!symbol || Sym_Class(symbol) != 0)
        return false;
    ILNode* next = next_statement(s);
    ILNode* call = next && IL_Kind(next) == IL_LIL_ASSIGN ? RA_Operand(next, 2) : next;
    if (!call || IL_Kind(call) != IL_MACHINE_CALL)
        return false;
    ILNode* callee = RA_Operand(call, 2);
    if (!callee || IL_Kind(callee) != IL_LIL_OPT_TEMP || !isSameLeaf(callee, d))
        return false;
    return RA_DirectCallThroughConst(s, d, c, callee) != 0;
}

/* float_after receives the statement that the floating-point two-address
 * form placed after s, which is walked after all others. */
bool rewrite_assignment(ILNode* s, ILNode** float_after)
{
    ILNode* d = RA_Operand(s, 1);
    ILNode* src = RA_Operand(s, 2);
    if (!src)
        return false;
    /* R1: a same-register copy in local allocation */
    if (RA_InLocalAlloc && (opt_lopt_delete_same_reg_copy_with_stmt_no ||
                            IL_Word32(IL_GetStmtHead(s), LIL_WORD_STMT_NO) == 0)) {
        const int32_t k = IL_Kind(src);
        ILNode* copied = RA_Operand(src, 1);
        auto reg_leaf = [](const ILNode* n) { return n && (IL_Kind(n) == IL_REG || IL_Kind(n) == IL_OPT_REG); };
        int32_t cd = 0, pd = 0, cs = 0, ps = 0;
        if ((k == IL_INT_COPY || k == IL_FLOAT_COPY) && reg_leaf(d) && reg_leaf(copied) &&
            lilRegOfLeaf(d, &cd, &pd) && lilRegOfLeaf(copied, &cs, &ps)) {
            int32_t id_d = 0, id_s = 0;
            const int32_t nd = regTableRegNoOfCode(cd, &id_d), ns = regTableRegNoOfCode(cs, &id_s);
            if (nd == ns && (k == IL_INT_COPY || regTableIdOfNode(pd, d) == regTableIdOfNode(ps, copied)) &&
                !isSplitCombineStmt(s)) {
                BBlock_DeleteStmt(s, 1);
                return true;
            }
        }
    }
    /* R2: a bit operation on a byte in memory */
    if (opt_lopt_allow_bit_operations && IL_Kind(src) == IL_BIT_OP)
        RA_PrepareBitOperation(s);
    /* R3: a stack offset too far for the add, in local allocation */
    if (RA_InLocalAlloc && IL_Kind(src) == IL_INT_ADD)
        RA_SplitFarStackOffset(src);
    /* R4: the floating-point two-address form, in local allocation */
    if (RA_InLocalAlloc && MD_CpuHasFpu()) *float_after = RA_PrepareFloatTwoAddress(s);
    /* R5: a constant copied into a packed variable */
    if (RA_AllocPass == 0 && !RA_InLocalAlloc && KX_Option_Is_UnalignInline())
        constant_into_packed_copy(s, d, src);
    /* R6: a call through a temporary that holds a function's address */
    if (KX_Option_Is_Pic() == 1 && RA_AllocPass == 0 && !RA_InLocalAlloc && direct_call_through_constant(s, d, src))
        return true;
    /* R7: a call whose target must sit in a preserved register (a register-bank
     * call) */
    if (RA_AllocPass == 0 && IL_Kind(src) == IL_MACHINE_CALL && (IL_Word(src, LIL_WORD_CALL_FLAGS) & 0x40000u))
        RA_MoveCallTarget(src);
    /* R8: a narrow unsigned value shifted right through T on the models that
     * keep the bits above it */
    if ((MD_CpuIs(MD_CPU_KXD) || MD_CpuIs(MD_CPU_KXDDSP) || MD_CpuIs(MD_CPU_KXGLDSP)) && d && IL_Kind(d) == IL_PAIR
        && IL_Kind(src) == IL_RIGHT_SHIFT) {
        ILNode* first = IL_ListFirst(d);
        const int32_t attr = first ? lilGetNodeAttr(first) : 0;
        if (first && IL_Kind(first) == IL_LIL_OPT_ID && (attr == ATTR_UNSIGNED_INT_1 || attr == ATTR_UNSIGNED_INT_2))
            RA_ZeroExtendBeforeShift(s, first);
    }
    /* R9: a packed double of the double-precision unit under the runtime routines */
    RA_WalkPackedDoubleAccess(s);
    src = RA_Operand(s, 2);
    /* R10: the address of a variable of the second GBR section: its offset
     * from GBR is loaded as a constant of its own */
    if (d && IL_Kind(d) == IL_LIL_OPT_TEMP && IL_Kind(src) == IL_INT_ADD) {
        ILNode* c = RA_Operand(src, 2);
        const DictSymbol* symbol = c && IL_Kind(c) == IL_LIL_CONST ? alias_root(lilGetConstDictField(c)) : nullptr;
        if (symbol && (symbol->ExtraFlags & EF_GBR_BASE1))
            RA_LoadGbrOffsetConst(c);
    }
    /* R11: a byte logical operation on a static byte through GBR */
    if (gbr_byte_operation(s, d, src))
        return true;
    /* R12: integer widening; a copy's own type, which the widening makes the
     * register's, still says how R15 extends the value it converts */
    const int32_t copy_attr = IL_Kind(src) == IL_INT_COPY ? lilGetNodeAttr(src) : 0;
    if (!opt_lopt_not_generate_unnecessary_zero_sign_extend)
        widenOperationType(src);
    /* R13: special-register copies */
    if (IL_Kind(src) == IL_INT_COPY) {
        ILNode* copied = RA_Operand(src, 1);
        auto special = [](const ILNode* n) {
            int32_t code = 0;
            if (!n || !lilRegOfLeaf(n, &code, nullptr) || code > 101)
                return false;
            int32_t id = 0;
            const int32_t no = regTableRegNoOfCode(code, &id);
            const int32_t row = regTableIndex(no, id);
            if (row >= 0 && (RegTable[row].attribute & 0x190))
                return true;
            return code == KXREG_MACL || code == KXREG_MACH || code == KXREG_FPUL || code == KXREG_SR ||
                   code == KXREG_DSR || code == KXREG_FPSCR || code == KXREG_TBR;
        };
        if ((d && IL_Kind(d) == IL_PAIR) || special(d) || special(copied)) {
            ILNode* sc = IL_NewNode(IL_SPECIAL_COPY);
            IL_SetNodeType(sc, RA_TypeInt32.Attribute, RA_TypeInt32.TypeCode);
            IL_MoveOperandsAndReplace(src, sc);
            src = sc;
            if (Analyze_RefPointsActive)
                Register_RefPoints_Of_Tree(sc);
        }
    }
    /* R14: logical operations with an immediate */
    const int32_t k = IL_Kind(src);
    if (k == IL_AND || k == IL_OR || k == IL_EXCLUSIVE_OR) {
        moveImmediateSecond(src);
        int32_t code = 0;
        if (RA_AllocPass == 0 && d && (IL_Kind(d) == IL_LIL_OPT_TEMP || IL_Kind(d) == IL_LIL_OPT_ID) &&
            lilRegOfLeaf(d, &code, nullptr) && code == KXREG_R0)
            lilSetRegOfLeaf(d, 0, KXREG_PART_WHOLE);
        int64_t v = 0;
        const int32_t dk = d ? IL_Kind(d) : -1;
        const bool register_leaf = dk == IL_LIL_OPT_TEMP || dk == IL_LIL_OPT_ID || dk == IL_LIL_TEMP || dk == IL_LIL_ID;
        if (opt_lopt_use_and_or_with_imm && register_leaf && !globalRegisterOfVariable(d, nullptr, nullptr) &&
            RA_IntValueOf(RA_Operand(src, 2), &v) && v >= 0 && v <= 255) {
            lilSetRegOfLeaf(d, KXREG_R0, KXREG_PART_WHOLE);
            if (IL_Kind(RA_Operand(src, 2)) == IL_LIL_CONST) {
                ILNode* imm = lilMakeImmediate((uint32_t)v, (uint32_t)(v >> 32));
                ILNode* old = RA_Operand(src, 2);
                IL_SwapNodes(old, imm);
                IL_FreeTree(old);
                if (Analyze_RefPointsActive)
                    Register_RefPoints_Of_Tree(src);
            }
        }
    }
    /* R15: copy extensions */
    if (RA_AllocPass == 0 && IL_Kind(src) == IL_INT_COPY) {
        if (opt_lopt_not_generate_unnecessary_zero_sign_extend)
            adjustCopyExtensionReduced(src);
        else
            adjustCopyExtension(src, copy_attr);
    }
    /* R16: the address constant a memory-direct test reaches goes through a
     * temporary, which the walk of the test then requires in R0 */
    if (IL_Kind(src) == IL_MEM_DIRECT && Lil_GetField(src, LF_MemDirectCode) == 3) {
        ILNode* disp = RA_Operand(src, 2);
        if (disp && IL_Kind(disp) == IL_LIL_CONST && lilGetConstDictField(disp))
            RA_CopyToIntTemp(disp);
    }
    /* In a loop, the address constant a load or store is based on is loaded
     * into a temporary of its own and noted as a common-base candidate, so
     * that the common-base phase loads it once in the loop's preheader. */
    if (opt_lopt_address_load_move_out_of_loop && opt_lopt_common_base_in_gra && RA_AllocPass == 0 &&
        !RA_InLocalAlloc && in_real_loop())
        for (ILNode* access : {d, src})
            if (access && (IL_Kind(access) == IL_LOAD || IL_Kind(access) == IL_STORE)) {
                ILNode* base = RA_Operand(access, 1);
                if (base && IL_Kind(base) == IL_LIL_CONST && lilGetConstDictField(base))
                    addCommonBaseCandidate(RA_LoadBaseIntoTemp(base), nullptr, 0, 0, 1);
            }
    /* R18: fixed-point memory access */
    auto dsp_kind = [](const ILNode* n) {
        const int32_t k = Lil_TypeKind(n);
        return k == ATTR_KIND_FIXED || k == ATTR_KIND_ACCUM;
    };
    if ((d && IL_Kind(d) == IL_STORE && dsp_kind(d)) || (IL_Kind(src) == IL_LOAD && dsp_kind(src)))
        RA_SplitDspMemDisplacement(s);
    /* R19: DSP fixed-point values */
    if (MD_CpuHasDsp())
        if (ILNode* q = RA_FitDspValues(s))
            queued_after.push_back(q);
    return false;
}

/* Without an FPU a double has no register of its own: a double constant
 * stored to memory (a global, an array element, or an argument pushed on the
 * stack) is stored as its two words, integer constants in the target's byte order.  The
 * second store follows the first; its statement is returned. */
ILNode* split_double_constant_store(ILNode* s)
{
    if (MD_CpuHasFpu()) return nullptr;
    if (RA_AllocPass != 0 || RA_InLocalAlloc)
        return nullptr;
    ILNode* store = RA_Operand(s, 1);
    ILNode* value = RA_Operand(s, 2);
    if (!store || IL_Kind(store) != IL_STORE || !value || IL_Kind(value) != IL_LIL_CONST ||
        lilGetNodeAttr(value) != ATTR_FLOAT_8)
        return nullptr;
    const Csym* c = IL_WordPtr<Csym>(value, LIL_WORD_CONST_CSYM);
    if (!c || c->BaseSymbol)
        return nullptr;
    ILNode* disp = RA_Operand(store, 2);
    if (!disp)
        return nullptr;
    /* an array element at an index register: the words are at 0 and 4 of
     * the summed address */
    if (IL_Kind(disp) != IL_IMMEDIATE) {
        RA_SumStoreAddress(s, store);
        disp = RA_Operand(store, 2);
    }
    const bool big = lilTargetIsBigEndian();
    const uint32_t first = big ? Csym_High(c) : Csym_Low(c), second = big ? Csym_Low(c) : Csym_High(c);
    auto word = [](uint32_t w) { return lilMakeLilConst(w, (uint32_t)((int32_t)w >> 31), ATTR_SIGNED_INT_4); };
    ILNode* next = IL_CopyTree(store);
    Lil_SetImmediateValue(RA_Operand(next, 2), Lil_ImmediateValue(disp) + 4);
    ILNode* halves[2] = {store, next};
    for (ILNode* half : halves) {
        lilSetNodeAttr(half, ATTR_SIGNED_INT_4);
        Lil_SetField(half, LF_StoreByteSize, 4);
    }
    ILNode* low_address = word(first);
    IL_SwapNodes(value, low_address);
    IL_FreeTree(value);
    ILNode* high_address = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(high_address, 1, next);
    IL_SetParent(next, high_address);
    ILNode* w = word(second);
    IL_SetOp(high_address, 2, w);
    IL_SetParent(w, high_address);
    BBlock_InsertStmt(s, high_address, IL_GetBBlockOfNode(s), 0);
    if (Analyze_RefPointsActive) {
        Register_RefPoints_Of_Tree(s);
        Register_RefPoints_Of_Tree(high_address);
    }
    return high_address;
}

void walk_assignment(ILNode* s, bool guarded)
{
    if (ILNode* second = split_double_constant_store(s)) {
        walk_assignment(s, guarded);
        walk_assignment(second, guarded);
        return;
    }
    ILNode* float_after = nullptr;
    if (rewrite_assignment(s, &float_after))
        return;
    if (RA_AllocPass == 0 && !RA_InLocalAlloc)
        RA_NoteAddressComputation(s);
    ILNode* d = RA_Operand(s, 1);
    ILNode* src = RA_Operand(s, 2);
    ILNode* value = d && IL_Kind(d) == IL_STORE ? d : src;
    if (!(src && IL_Kind(src) == IL_INC_SWBASE) && !(guarded && d && IL_Kind(d) == IL_STORE))
        RA_NewPPoint(s, RA_PP_ORDINARY, value);
    RA_WalkSpOffset = 0;
    if (src)
        walkExpression(src);
    walkDestination(d, RA_REF_DEF);
    bind_copy(s, d, src);
    RA_WalkKeepExpression = RA_WalkAddressConstant = RA_WalkSpOffset = 0;
    RA_WalkSmallImmediate = RA_WalkLocalSmallImmediate = 0;
    /* the statements the rewrites placed after this one come next */
    std::vector<ILNode*> after;
    after.swap(queued_after);
    if (float_after)
        after.push_back(float_after);
    for (ILNode* q : after)
        walkStatement(q);
}

void walk_combine(ILNode* s)
{
    if (isStackPointerUpdate(s)) {
        for (ILNode* m = IL_ListFirst(s); m;) {
            ILNode* next = IL_NextElement(m);
            walkStatement(m);
            m = next;
        }
        if (Analyze_RefPointsActive)
            Register_RefPoints_Of_Tree(s);
        return;
    }
    /* a combine whose members must stay one instruction is walked whole */
    ILNode* first = IL_ListFirst(s);
    ILNode* second = first ? IL_NextElement(first) : nullptr;
    if (first && IL_Kind(first) == IL_LIL_ASSIGN && second) {
        const ILNode* fs = RA_Operand(first, 2);
        const bool fixed_store = fs && IL_Kind(fs) == IL_INT_ADD && RA_Operand(second, 1) &&
                                 IL_Kind(RA_Operand(second, 1)) == IL_STORE && Lil_TypeKind(RA_Operand(second, 1)) == 8;
        const bool fixed_load = fs && IL_Kind(fs) == IL_LOAD && Lil_TypeKind(fs) == 8 && RA_Operand(second, 2) &&
                                IL_Kind(RA_Operand(second, 2)) == IL_INT_ADD;
        if (fixed_store || fixed_load) {
            for (ILNode* m = first; m;) {
                ILNode* next = IL_NextElement(m);
                walkStatement(m);
                m = next;
            }
            return;
        }
    }
    /* any other combine becomes its member statements and a combine record */
    const int32_t group = (int8_t)Lil_GetField(s, LF_CombineType);
    if (group < 7 || group > 10)
        LOGICAL_ERROR(1, "the COMBINE node kind is wrong");
    const int32_t record = RA_NewCombine(group);
    RA_WalkInCombine = 1;
    ILNode* members[2] = {nullptr, nullptr};
    int32_t count = 0;
    while (ILNode* m = IL_ListFirst(s)) {
        if (count == 2)
            LOGICAL_ERROR(1, "a COMBINE node does not have two children");
        IL_DetachNode(m);
        RA_InsertBefore(s, m);
        if (Analyze_RefPointsActive)
            Register_RefPoints_Of_Tree(m);
        members[count++] = m;
    }
    RA_CombineTable[record].first = members[0];
    RA_CombineTable[record].second = members[1];
    BBlock_DeleteStmt(s, 1);
    for (ILNode* m : members)
        walkStatement(m);
    RA_WalkInCombine = 0;
}

void walk_return(ILNode* s)
{
    /* a global register variable returned in R0 reaches it through a
     * temporary: its own register stays where it is */
    for (ILNode* r = IL_ListFirst(s); r;) {
        ILNode* next = IL_NextElement(r);
        int32_t code = 0, part = 0;
        if ((IL_Kind(r) == IL_LIL_ID || IL_Kind(r) == IL_LIL_OPT_ID) && globalRegisterOfVariable(r, nullptr, nullptr) &&
            lilRegOfLeaf(r, &code, &part)) {
            lilSetRegOfLeaf(r, 0, KXREG_PART_WHOLE);
            ILNode* t = RA_CopyToReturnTemp(r);
            lilSetRegOfLeaf(t, code, part);
        }
        r = next;
    }
    RA_WalkReturnBlock = 1;
    RA_NewPPoint(s, RA_PP_ORDINARY, s);
    for (ILNode* r = IL_ListFirst(s); r;) {
        ILNode* next = IL_NextElement(r);
        int32_t code = 0;
        if (MD_CpuIsKxm() && opt_lopt_use_all_gr_to_return && RA_AllocPass == 0 && !RA_InLocalAlloc
            && (IL_Kind(r) == IL_LIL_OPT_TEMP || IL_Kind(r) == IL_LIL_OPT_ID) && lilRegOfLeaf(r, &code, nullptr)
            && code == KXREG_R0)
            lilSetRegOfLeaf(r, 0, KXREG_PART_WHOLE);
        use(r);
        r = next;
    }
}

} // namespace

/* The operands of a machine code, as a statement or as the source of an
 * assignment: an operand that asks for R0 gives the requirement up to the
 * call list, which binds it again after allocation. */
void walkMachineCode(ILNode* s)
{
    int32_t position = 1;
    for (ILNode* o = IL_ListFirst(s); o;) {
        ILNode* next = IL_NextElement(o);
        if (IL_Kind(o) == IL_IMMEDIATE) {
            ++position;
        } else {
            int32_t code = 0;
            if (RA_AllocPass == 0) {
                if (lilRegOfLeaf(o, &code, nullptr) && code == KXREG_R0) {
                    lilSetRegOfLeaf(o, 0, KXREG_PART_WHOLE);
                    RA_CallList = addCallListEntry((RA_CallListCell*)RA_CallList, s, position);
                }
                ++position;
            }
            use(o);
        }
        o = next;
    }
}

/* --- The phase ------------------------------------------------------------------ */

void ControlFlow(void)
{
    if (opt_lopt_layer_dump)
        RA_LayerTreeDump();
    /* the function record keeps no recursion mark yet: calls are taken as
     * possibly reaching the function itself */
    const bool recursive = true;
    clearAllocMaps();
    if (RA_AllocPass == 0)
        RA_CombineTable.clear();
    RA_PairTable.clear();
    RA_ResetLiveRangePools();
    RA_CurrentEntryInfo = nullptr;
    estimateTableSizes();
    RA_DividedVarList = nullptr;
    RA_ReturnNodeType = RA_NODE_TYPE_NONE;
    RA_AddrNodeList.clear();
    {
        /* the walk asks for every temporary whether it lives at the scope's
         * boundaries, and writes no live set of their cells */
        const Dflow_LiveCellsHold hold;
        walkLayers(RA_LayerRoot);
        RA_LastWalkedVariable = RA_VariableTable.last;
        /* the allocation over layers gives each value one place over the
         * function: one record holds its references in every layer */
        for (int32_t v = 0; v <= RA_VariableTable.last; ++v)
            RA_JoinLayerRecords(v);
        RA_SetUpLayerVariables();
    }
    if (!RA_InLocalAlloc) {
        if (RA_AllocPass == 0 && opt_lopt_single_layer)
            RA_MarkCallCrossing(recursive);
        RA_DivideBeforeAllocation();
    }
}

void walkLayers(RA_Layer* first)
{
    for (RA_Layer* l = first; l; l = l->next_sibling) {
        resetPPointTable();
        RA_NewLayer(l);
        walkBlocks(l->blocks);
        RA_FinishLayer();
        walkLayers(l->first_child);
    }
}

void walkBlocks(RA_Layer::RA_LayerBlockCell* blocks)
{
    for (RA_Layer::RA_LayerBlockCell* c = blocks; c; c = c->next) {
        BBlock* b = c->block;
        RA_WalkReturnBlock = RA_WalkLoadMotion = RA_WalkInCombine = 0;
        RA_WalkSmallImmediate = RA_WalkLocalSmallImmediate = RA_WalkAddressConstant = RA_WalkKeepExpression = 0;
        Loop* loop = b->Ext ? b->Ext->BelongingLoop : nullptr;
        /* load motion reads the stores of a loop's blocks from the blocks
         * themselves when it asks whether a loop writes a variable */
        RA_WalkLoadMotion = opt_lopt_load_opt && RA_AllocPass == 0 && loop && !CflowIsDummyLoop(loop);
        int32_t loop_no = RA_LoopNoOf(loop);
        if (loop_no < 0)
            loop_no = RA_NewLoop(loop);
        /* a block whose statements were never lowered (lilgen,run=FALSE) holds
         * MIL, which has no register candidates: pseudo-code generation
         * reports it */
        const bool lil = b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST;
        ILNode* first_head = lil ? IL_ListFirst(b->Stmt) : nullptr;
        ILNode* last_head = lil ? IL_ListLast(b->Stmt) : nullptr;
        ILNode* first = first_head ? IL_Op(first_head, 1) : nullptr;
        ILNode* last = last_head ? IL_Op(last_head, 1) : nullptr;
        if (first && IL_Kind(first) == IL_ENTRY_INFO) {
            if (RA_AllocPass == 0)
                add_prolog_epilog(b, 4);
            const FunctionRecord* f = nullptr;
            if (b->Kind == BB_FUNC_PRO)
                f = current_function;
            else if (b->Kind == BB_ENTRY_PRO)
                f = b->Func;
            else
                LOGICAL_ERROR(1, "the basic-block kind is wrong");
            RA_EntryFrequency = 1.0; /* the blocks carry no execution count yet */
            RA_ReturnNodeType = return_node_type(f ? f->ReturnSymbol : nullptr);
        }
        if (last && IL_Kind(last) == IL_LIL_RETURN) {
            RA_WalkReturnBlock = 1;
            if (RA_AllocPass == 0)
                add_prolog_epilog(b, 8);
        }
        const int32_t n = RA_NewBBlock(b);
        const int32_t c0 = RA_CurrentPPointNo;
        RA_NewPPoint(nullptr, RA_PP_ORDINARY, nullptr);
        for (ILNode* h = first_head; h;) {
            ILNode* next = IL_NextElement(h);
            walkStatement(IL_Op(h, 1));
            h = next;
        }
        RA_NewPPoint(nullptr, RA_PP_ORDINARY, nullptr);
        RA_BBlock& rb = RA_BBlockTable[n];
        rb.first_ppoint = c0 + 1;
        rb.last_ppoint = RA_CurrentPPointNo;
        rb.loop_no = loop_no;
        if (b->Kind != BB_FUNC_EPI && !RA_WalkReturnBlock)
            prefer_at_point(3);
        if (RA_WalkReturnBlock && last && IL_Kind(last) == IL_LIL_RETURN)
            RA_MarkReturnedValues(last);
    }
}

void walkStatementForBuilder(ILNode* stmt) { walkStatement(stmt); }

void walkStatement(ILNode* s)
{
    if (!s)
        return;
    switch (IL_Kind(s)) {
    case IL_ENTRY_INFO:
        walk_entry_info(s);
        break;
    case IL_LIL_ASSIGN: {
        const ILNode* parent = IL_Parent(s);
        walk_assignment(s, parent && IL_Kind(parent) == IL_CONDITIONAL);
        break;
    }
    case IL_COMBINE:
        walk_combine(s);
        break;
    case IL_LIL_RETURN:
        walk_return(s);
        break;
    case IL_BRANCH_TABLE:
        RA_NewPPoint(s, RA_PP_ORDINARY, nullptr);
        use(RA_Operand(s, 1));
        prefer_at_point(0);
        prefer_at_point(1);
        RA_UsesR0 = RA_UsesR1 = 1;
        break;
    case IL_MACHINE_CALL:
        prepareCallArguments(RA_Operand(s, 1));
        RA_NewPPoint(s, RA_PP_ORDINARY, nullptr);
        walkCall(s);
        RA_NewPPoint(s, RA_PP_CALL, s);
        RA_NewPPoint(s, RA_PP_ORDINARY, nullptr);
        break;
    case IL_PREFETCH:
        RA_NewPPoint(s, RA_PP_ORDINARY, nullptr);
        use(RA_Operand(s, 1));
        break;
    case IL_CONDITIONAL:
        RA_NewPPoint(s, RA_PP_ORDINARY, nullptr);
        use(RA_Operand(s, 1));
        use(RA_Operand(s, 2));
        walkStatement(RA_Operand(s, 3));
        prefer_at_point(3);
        RA_UsesR3 = 1;
        break;
    case IL_MACHINE_CODE:
        RA_NewPPoint(s, RA_PP_ORDINARY, nullptr);
        walkMachineCode(s);
        break;
    case IL_MEM_DIRECT:
        RA_WalkMemDirect(s, true);
        break;
    case IL_SYS_CODE:
        RA_NewPPoint(s, RA_PP_ORDINARY, nullptr);
        use(RA_Operand(s, 1));
        use(RA_Operand(s, 2));
        RA_NewPPoint(s, RA_PP_CALL, nullptr);
        break;
    case IL_DSP_REPEAT:
        RA_NewPPoint(s, RA_PP_ORDINARY, nullptr);
        break;
    default:
        LOGICAL_ERROR(1, "not a node of class STMT");
    }
}
