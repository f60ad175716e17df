/*
 * The LIL generation phase: one function's MIL is lowered to LIL in place.
 * Every basic block keeps its identity; its MIL statement and label lists are
 * replaced by LIL ones.  The driver walks the blocks in sequence: labels, the
 * value-context pre-pass (which moves values that LIL can only produce in a
 * register out of their expressions), the prologue with the incoming
 * parameters, the statements, and the default epilogue that ends in the
 * function's LIL_RETURN.  All state is per function.
 */
#include <cstdio>
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IP_DFLOW/ipd_inline_asm.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/il_make.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "MDUMP/mdump.h"
#include "Option/kx_option.h"
#include "Storage/allocate_parameter.h"
#include "Storage/location.h"
#include "Storage/toc_support.h"
#include "cmn/cominf.h"
#include "ANALYZE/LOOP/loop_dump.h"

namespace {
// Drives one function from MIL to LIL, between the optional dumps that lilGenPhase puts before and
// after the work. lilGenFunction first resets the per-function state, then scans the whole
// function for address-map references while it is still MIL, and only then lowers it block by
// block. The pre-pass over a block also records in return_seen whether the block returns
// explicitly, which later decides whether an epilogue block gets a default return. frame_start is
// read once at the start and used by both the prologue and the epilogue, so the two stack
// adjustments cancel. Work that needs the complete function, such as late frame slots and mode
// switches, runs after the last block.
int32_t frame_start = 0;
bool return_seen = false;
bool function_flag_latch = false;
int32_t reference_counter = 0;
ILNode* return_template = nullptr;
FILE* dump_file = nullptr;
} // namespace

bool lilGenFunctionFlagLatch(void) { return function_flag_latch; }

FILE* lilGenDumpFile(void)
{
    // The file is opened on first use and the handle is kept, so mode "w" truncates once and the
    // dumps of later functions follow in the same file. If the open fails, dump_file stays null:
    // the caller gets stdout, and the next call tries to open again.
    if (!dump_file)
        dump_file = std::fopen("dump0.lilgen", "w");
    return dump_file ? dump_file : stdout;
}

/* --- The return template --------------------------------------------------------- */

void lilGenResetReturnTemplate(void) { return_template = nullptr; }
ILNode* lilGenReturnTemplate(void) { return return_template; }
void lilGenSetReturnTemplate(ILNode* ret) { return_template = ret; }

ILNode* lilGenNewReturn(void)
{
    // The template is built on first demand unless a setter has installed one. Callers receive a
    // copy, because each return statement needs a node of its own to sit in a statement list.
    if (!return_template)
        return_template = IL_NewNode(IL_LIL_RETURN);
    return IL_CopyTree(return_template);
}

/* The automatic area of the function when LIL generation starts. */
int32_t lilGenFrameStart(void) { return frame_start; }

/* --- Stack pointer, prologue and epilogue ---------------------------------------------- */

void lilGenAdjustSP(int32_t amount, int32_t mark)
{
    // Without optimization, or with opt_lilgen_lra, no adjustment is emitted here, neither in the
    // prologue nor in the epilogue.
    if (!opt_back_is_optimize || opt_lilgen_lra)
        return;
    // The second argument is the sign extension of the first: -16 gives 0xFFFFFFF0 and 0xFFFFFFFF,
    // while 16 gives 16 and 0.
    ILNode* imm = lilMakeImmediate((uint32_t)amount, (uint32_t)(amount >> 31));
    // The sign picks the mark, and the caller's mark counts only for zero. With a frame of 16 the
    // prologue passes -16 and gets 1, the epilogue passes 16 and gets 2. With a frame of 0 their
    // arguments 1 and 2 give the same marks, so entry and exit stay distinguishable.
    const uint32_t field = amount < 0 ? 1u : amount > 0 ? 2u : (uint32_t)mark;
    IL_SetWord(imm, LIL_WORD_IMM_MARKS, (IL_Word(imm, LIL_WORD_IMM_MARKS) & ~(7u << IMM_STACK_ADJUST_SHIFT)) |
                                            (field << IMM_STACK_ADJUST_SHIFT));
    ILNode* sum = nullptr;
    // The add has to be wrapped in an assignment back to SP, since on its own it is only a value
    // in sum.
    lilMakeNode(IL_INT_ADD, lilGetConventionTemp(CONV_SP), imm, ATTR_POINTER, &sum, CONTEXT_NOT_REQUIRES_LEAF);
    lilGenAssignStmt(lilGetConventionTemp(CONV_SP), sum, ATTR_POINTER);
}

void lilGenEpilogueReturn(ILNode* ret)
{
    // The stack pointer must be restored ahead of the return, as nothing placed after the return
    // would execute.
    lilGenAdjustSP(frame_start, 2);
    lilAppendStmt(ret);
}

static void store_parameter_home(ILNode* param, int32_t slot)
{
    // The store works on a copy because its register is cleared and it is marked as a last use.
    // The original node stays in the entry list and must keep the register the parameter arrives
    // in.
    ILNode* copy = IL_CopyNode(param);
    lilSetLastUse(copy);
    lilSetNodeRegister(copy, 0);
    lilStoreToStack(copy, slot);
}

static void lilGenPrologue(BBlock* block)
{
    lilSetStmtNumber(nullptr);
    ILNode* entry_info = IL_NewNode(IL_ENTRY_INFO);
    // The entry node is appended while still empty so that it precedes the stack adjustment and
    // the parameter stores. The loop below fills it in place.
    lilAppendStmt(entry_info);
    lilGenAdjustSP(-frame_start, 1);
    FunctionRecord* f;
    // A function prologue belongs to the current function, while a secondary entry takes its
    // parameters from the record attached to its own block.
    if (block->Kind == BB_FUNC_PRO)
        f = current_function;
    else if (block->Kind == BB_ENTRY_PRO)
        f = block->Func;
    else
        LOGICAL_ERROR(1, "プロローグBBでない");
    // A null record counts as no parameters, so the test of DefParams on the next line is reached
    // only with a valid f.
    const int32_t count = f ? f->NumOfParams : 0;
    if (count <= 0 || !f->DefParams)
        return;
    // Up to 64 parameters use the stack buffer; longer lists take four bytes per parameter from
    // the IL tree section.
    int32_t regs_local[64];
    int32_t* regs = count <= 64 ? regs_local
                                : static_cast<int32_t*>(AllocSectionMem(IL_TreeMemSection, count * 4));
    // The position of the first stack parameter is passed only for a variadic function; otherwise
    // it is 0.
    lilAssignParamRegisters(f->DefParams, count, (f->ItemFlags & FR_ITEM_VARIADIC) ? f->FirstStackParamPos : 0, regs);
    for (int32_t i = 0; i < count; i++) {
        // Zero means that no register was assigned: such a parameter is neither listed in the
        // entry node nor stored to a home slot.
        if (!regs[i])
            continue;
        DictSymbol* p = f->DefParams[i];
        ILNode* id = IL_NewNode(IL_LIL_ID);
        lilSetNodeAttr(id, lilSymbolValueAttr(p));
        IL_SetWordPtr(id, LIL_WORD_ID_SYMBOL, p);
        lilSetNodeRegister(id, regs[i]);
        IL_ListAppend(entry_info, id);
        // The incoming register is saved only when the symbol has a location outside the registers
        // and the function really needs the frame copy.
        if (p->Location != LOC_IN_REGISTER && Param_NeedsFrameHome(f, p))
            store_parameter_home(id, p->Location);
    }
}

static bool epilogue_reached(const BBlock* block)
{
    // A block without predecessors cannot be reached by falling into it, so it needs no default
    // return.
    if (!block->HeadPredList)
        return false;
    for (BBlockEdge* e = block->HeadPredList; e; e = e->Next) {
        // One predecessor that does not end in a LIL_RETURN is enough. An empty predecessor
        // counts, and so does one whose statements are still MIL, because its last node then has
        // another kind.
        ILNode* last = BBlock_GetEndStmt(e->BBlock_, 0);
        if (!last || IL_Kind(last) != IL_LIL_RETURN)
            return true;
    }
    return false;
}

/* --- Value-context pre-pass -------------------------------------------------------------- */

namespace {
ILNode* hoist_stmt = nullptr; /* the STMT_HEAD being walked */
}

static bool target_referenced(ILNode* target, ILNode* expr)
{
    // Both uncertain cases answer true, which makes the caller use a temporary: no optimization,
    // or a target without an object to look for.
    if (!opt_back_is_optimize)
        return true;
    Object* o = Get_Object_Of_Node(target);
    return !o || Is_Object_Referenced_In_Tree(o, expr);
}

// Decides whether an assignment target is plain enough to receive a hoisted value directly.
// Unions, their members and symbols of other storage classes are refused and cost an extra
// temporary.
static bool is_simple_operand(const ILNode* n)
{
    switch (IL_Kind(n)) {
    case IL_TEMP: case IL_OPT_TEMP: return true;
    case IL_ID: case IL_OPT_ID: {
        const DictSymbol* s = lilGetSymbolOfIdNode(n);
        if (!s || Sym_Is(s, TI_IS_UNION) || Sym_Is(s, TI_IS_UNION_MEMBER))
            return false;
        if (Sym_Kind(s) == KIND_OBJECT || Sym_Kind(s) == KIND_FUNC_RETURN)
            return Sym_Class(s) == CLASS_STATIC || Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER;
        return false;
    }
    default: return false;
    }
}

// Puts new_node where old_node hangs, either as the element of a list link or as one of up to
// three operands. The old node ends up without a parent, ready to be attached elsewhere.
static void replace_in_parent(ILNode* old_node, ILNode* new_node)
{
    ILNode* p = IL_Parent(old_node);
    if (IL_IsLink(p)) {
        IL_SetLinkElement(p, new_node);
    } else {
        for (int i = 1; i <= 3; i++)
            if (IL_Op(p, i) == old_node) {
                IL_SetOp(p, i, new_node);
                break;
            }
    }
    IL_SetParent(new_node, p);
    IL_SetParent(old_node, nullptr);
}

static void hoist_to_temp(ILNode* node)
{
    ILNode* parent = IL_ParentThroughLinks(node);
    // A value that is already the whole right side of an assignment can stay if the target is
    // simple, has the same type and is not read by the value. So x = MAX(a, b) may stay, but x =
    // MAX(x, b) becomes t = MAX(x, b); x = t.
    if (parent && IL_Kind(parent) == IL_ASSIGN && IL_Op(parent, 2) == node) {
        ILNode* target = IL_Op(parent, 1);
        if (is_simple_operand(target) && lilGetExprAttrCode(target) == lilGetExprAttrCode(node) &&
            !target_referenced(target, node))
            return;
    }
    ILNode* temp = IL_NewNode(IL_TEMP);
    const TypePair t = IL_GetNodeType(node);
    IL_SetNodeType(temp, t.Attribute, t.TypeCode);
    // This must come before the node is attached to the new assignment, because the replacement
    // finds the place through the node's old parent. The expression gets a copy of the temporary;
    // the original becomes the assignment's target.
    replace_in_parent(node, IL_CopyNode(temp));
    ILNode* assign = IL_NewNode(IL_ASSIGN);
    IL_SetOp(assign, 1, temp);
    IL_SetParent(temp, assign);
    IL_SetOp(assign, 2, node);
    IL_SetParent(node, assign);
    BBlock_InsertStmt(IL_Op(hoist_stmt, 1), assign, lilCurrentBlock(), 1);
}

// True only when the node is the direct operand of the IF, list links aside. A comparison nested
// in another operator under the IF does not qualify.
static bool parent_is_if(const ILNode* node)
{
    const ILNode* p = IL_ParentThroughLinks(node);
    return p && IL_Kind(p) == IL_IF;
}

static void hoist_check(ILNode* node)
{
    const bool bit_cpu = MD_CpuIsKxm();
    switch (IL_Kind(node)) {
    // Nothing is moved here; the flag tells lilGenFunction that the block has its own return and
    // needs no default one.
    case IL_RETURN: return_seen = true; return;
    case IL_CONV: {
        const int32_t attr = lilGetExprAttrCode(node);
        ILNode* op = IL_Op(node, 1);
        // Only float conversions to a pointer or an unsigned integer are moved out: (unsigned)f +
        // 1 becomes t = (unsigned)f and t + 1. Conversions to signed types stay in the expression.
        const bool unsigned_int = attr == ATTR_POINTER || attr == ATTR_UNSIGNED_INT_1 ||
                                  attr == ATTR_UNSIGNED_INT_2 || attr == ATTR_UNSIGNED_INT_4;
        if (unsigned_int && op && Attr_KindOfTypeCode(IL_GetNodeType(op).TypeCode) == ATTR_KIND_FLOAT)
            hoist_to_temp(node);
        return;
    }
    case IL_MAX:
    case IL_MIN: {
        // MAX and MIN are moved only for 64-bit integers and floats; the other categories remain
        // inside their expression.
        const int32_t c = lilGetTypeCategory(lilGetExprAttrCode(node));
        if (c == CAT_INT64 || c == CAT_FLOAT)
            hoist_to_temp(node);
        return;
    }
    case IL_STR_COMP:
        // Directly under an IF the comparison serves as the condition and needs no value in a
        // register.
        if (!parent_is_if(node))
            hoist_to_temp(node);
        return;
    case IL_COMP:
        if (!bit_cpu && !parent_is_if(node))
            hoist_to_temp(node);
        return;
    case IL_DSP:
        // A DSP node follows the rule of IL_COMP only when its word 3 is 2; with another value it
        // is left alone.
        if (IL_Word32(node, 3) == 2 && !bit_cpu && !parent_is_if(node))
            hoist_to_temp(node);
        return;
    default: return;
    }
}

static void hoist_walk(ILNode* n)
{
    if (!n)
        return;
    if (!IL_HasWalkableShape(n))
        LOGICAL_ERROR(1, "子供の数がおかしい");
    // Children go first, so an inner value is already a temporary when the outer node is moved.
    // For floats MAX(MAX(a, b), c) gives t1 = MAX(a, b), then t2 = MAX(t1, c).
    IL_ForEachChild(n, [](ILNode* c) { hoist_walk(c); });
    hoist_check(n);
}

static void prepass_block(BBlock* b)
{
    if (!b->Stmt || IL_Kind(b->Stmt) != IL_STMT_LIST)
        return;
    for (ILNode* l = IL_ListFirst(b->Stmt); l;) {
        // The successor is taken before the walk, since hoisting inserts new assignments into this
        // same list.
        ILNode* next = IL_NextElement(l);
        hoist_stmt = l;
        hoist_walk(IL_Op(hoist_stmt, 1));
        l = next;
    }
    hoist_stmt = nullptr;
}

/* --- Address-map references -------------------------------------------------------------- */

static ILNode* parent_of(const ILNode* n) { return IL_ParentThroughLinks(n); }

// Adds the node's own byte displacement and a constant index, unscaled: 8 and 4 give 12. With a
// variable index it returns false and leaves *offset unwritten.
static bool constant_offset(const ILNode* byte_index, int32_t* offset)
{
    int32_t value = IL_Word32(byte_index, IL_WORD_BYTE);
    const ILNode* index = IL_Op(byte_index, 2);
    if (index) {
        int32_t c = 0;
        if (!lilGetIntConstValue(index, &c))
            return false;
        value += c;
    }
    *offset = value;
    return true;
}

static void count_call(FunctionRecord* f)
{
    // Count bits without FRC_VALID are treated as zero, so the first call stores 1. At
    // FRC_COUNT_MAX the count stays put instead of spilling into the neighbouring flags.
    const uint32_t count = (f->CallRefFlags & FRC_VALID) ? f->CallRefFlags & FRC_COUNT_MASK : 0;
    const uint32_t next = count < FRC_COUNT_MAX ? count + 1 : count;
    f->CallRefFlags = (f->CallRefFlags & ~FRC_COUNT_MASK) | FRC_VALID | next;
}

int32_t lilCallRefCount(const FunctionRecord* f)
{
    return (f->CallRefFlags & FRC_VALID) ? (int32_t)(f->CallRefFlags & FRC_COUNT_MASK) : 0;
}

// Walks one MIL expression and reports its symbols and constants to the address map. It also
// counts direct calls in the callee's record, so lilCallRefCount sees them only when the map scan
// is enabled.
static void collect_map_refs(ILNode* n)
{
    if (!n)
        return;
    const int32_t k = IL_Kind(n);
    if (opt_lilgen_kxc_map_for_byte_index && k == IL_BYTE_INDEX && IL_Op(n, 1) &&
        IL_Kind(IL_Op(n, 1)) == IL_ARRAY_BASE) {
        int32_t offset = 0;
        // With a constant offset the whole access is settled here and the children are not walked,
        // which keeps the array's symbol from being counted a second time. A variable index falls
        // through to the general walk.
        if (constant_offset(n, &offset)) {
            DictSymbol* s = lilGetSymbolOfIdNode(IL_Op(n, 1));
            if (offset >= 0 && s && Sym_Kind(s) != KIND_FUNCTION)
                Map_AddSymbolRef(s, offset, lilGetExprAttrCode(n));
            return;
        }
    }
    if (!IL_HasWalkableShape(n))
        LOGICAL_ERROR(1, "子供の数がおかしい");
    IL_ForEachChild(n, [](ILNode* c) { collect_map_refs(c); });
    if (k == IL_CONST && opt_lilgen_kxc_const_address_map) {
        /* constants as addresses: a string's literal section, and a word's
         * value, which a base of the constant addresses may serve */
        const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
        if (c && Csym_Type(c) == ATTR_KIND_STRING && Csym_Kind(c) != CSYM_AGGREGATE_LITERAL)
            Map_AddSymbolRefByAttr(Toc_GetSymbol(c));
        else if (c && Csym_Type(c) == ATTR_KIND_INTEGER && c->ByteSize == 4 && !c->BaseSymbol)
            Map_CountReference(Csym_Low(c), 1, c);
        return;
    }
    if (k != IL_ID && k != IL_OPT_ID)
        return;
    ILNode* p = parent_of(n);
    // With automatic GBR, an indexed name counts only if its offset is constant and not negative.
    if (opt_lilgen_kxc_map_gbr_offset && KX_Cominf && KX_Option_Is_GbrAuto() && p && IL_Kind(p) == IL_BYTE_INDEX) {
        int32_t offset = 0;
        if (!constant_offset(p, &offset) || offset < 0)
            return;
    }
    // Under these options an address that is merely taken, as in p = &x, is not counted; one that
    // feeds an indirection or a byte index is.
    if ((opt_lilgen_kxc_map_no_address || !opt_lilgen_kxc_map_address_count) && p && IL_Kind(p) == IL_ADDRESS) {
        ILNode* pp = parent_of(p);
        if (!pp || (IL_Kind(pp) != IL_INDIRECT && IL_Kind(pp) != IL_BYTE_INDEX))
            return;
    }
    DictSymbol* s = lilGetSymbolOfIdNode(n);
    if (s && Sym_Kind(s) != KIND_FUNCTION)
        Map_AddSymbolRefByAttr(s);
    if (s && Sym_Kind(s) == KIND_FUNCTION && s->Func && p && IL_Kind(p) == IL_CALL)
        count_call(static_cast<FunctionRecord*>(s->Func));
}

/* --- Gotos ----------------------------------------------------------------------------- */

static void insert_gotos(void)
{
    for (BBlock* b = current_function->FirstBBlock; b; b = b->Sequence) {
        if (b->Kind == BB_START || b->Kind == BB_END || b->Kind == BB_FUNC_EPI || b->Kind == BB_ENTRY_EPI)
            continue;
        // Only the first successor edge is examined, so a block gets a goto exactly when that edge
        // is unconditional.
        if (b->HeadSuccList && b->HeadSuccList->Kind == EDGE_UNCOND)
            BBlock_InsertStmt(nullptr, IL_NewNode(IL_GOTO), b, 0);
    }
}

/* --- The driver ------------------------------------------------------------------------- */

void lilGenFunction(void)
{
    FunctionRecord* f = current_function;
    Loc_ResetFrame();
    lilStackReset();
    frame_start = f->AutoAreaSize;
    lilTempInit();
    lilGenResetReturnTemplate();
    lilResetUtilityState();
    reference_counter = 0;
    if (opt_lilgen_inline_asm == 1)
        InlineAsm_Prepare();
    /* the candidates of the GBR-relative logic are the function's own */
    lilGbrLogicCount = 0;
    function_flag_latch = (f->Flags1 >> 7) & 1u;
    /* the MIL form read back: its calls become the nodes they describe */
    if (opt_lilgen_mil_make)
        ILMake_ReplaceMilMakeCalls(f);
    if (!opt_lilgen_kxc_no_map) {
        // The scan recognizes MIL node kinds, so it has to finish before any block is lowered, and
        // the base addresses are selected only after every list has been counted.
        for (BBlock* b : IL_SequenceBlocks(f)) {
            if (!b->Stmt || IL_Kind(b->Stmt) != IL_STMT_LIST)
                continue;
            for (ILNode* l : IL_Stmts(b)) collect_map_refs(IL_Op(l, 1));
        }
        Map_SelectBaseAddress();
        if (opt_lilgen_mil_make && opt_lilgen_mdump) {
            MDUMP_DumpFunction(f);
            if (opt_lilgen_il_make_dump)
                ILMake_WriteMil("mil_make");
        }
    }
    if (opt_lilgen_lil_make)
        ILMake_BeginFunction();
    for (BBlock* b = f->FirstBBlock; b;) {
        lilSetCurrentBlock(b);
        // Labels come before the test for START and END, because those blocks may carry labels
        // although they have no statements to lower.
        if (b->Label && IL_Kind(b->Label) != IL_LIL_LABEL_DEF_LIST)
            lilGenLabelDefs(b->Label);
        if (b->Kind == BB_START || b->Kind == BB_END) {
            b = b->Sequence;
            continue;
        }
        // Sampled before lowering: afterwards the block's list is LIL in either case. The pre-pass
        // skips a list that is already LIL and cannot set return_seen for it, so this flag is what
        // prevents a second return.
        const bool already_lowered = b->Stmt && IL_Kind(b->Stmt) == IL_LIL_STMT_LIST;
        return_seen = false;
        prepass_block(b);
        if (b->Kind == BB_FUNC_PRO || b->Kind == BB_ENTRY_PRO) {
            lilOpenBlock(b);
            lilGenPrologue(b);
        }
        BBlock* current = b;
        if (b->Stmt && IL_Kind(b->Stmt) != IL_LIL_STMT_LIST) {
            if (!lilBlockIsOpen())
                lilOpenBlock(b);
            lilGenStmtList(b->Stmt);
            // Lowering can move on to another block. The epilogue test, the closing and the step
            // to the next block must all use the block where lowering ended.
            current = lilCurrentBlock();
        }
        if ((current->Kind == BB_FUNC_EPI || current->Kind == BB_ENTRY_EPI) && !return_seen && !already_lowered &&
            (!opt_lilgen_kxc_return_debug || epilogue_reached(current))) {
            if (!lilBlockIsOpen())
                lilOpenBlock(current);
            // The default return stems from no source statement, so the current statement number
            // is cleared first.
            lilSetStmtNumber(nullptr);
            lilGenEpilogueReturn(lilGenNewReturn());
        }
        if (lilBlockIsOpen())
            lilCloseBlock(current);
        lilTempResetPools();
        // Continuing from current rather than b steps over blocks that lowering inserted and
        // already filled.
        b = current->Sequence;
    }
    /* the objects addressed before they had a frame slot take theirs */
    lilAllocLateFrameSlots();
    /* a fixed precision (single or double only) never needs a switch */
    const bool fixed_precision = (KX_Cominf && (KX_Cominf->fpu == 1 || KX_Cominf->fpu == 2)) ||
                                 opt_lilgen_kx_fpu_single || opt_lilgen_kx_fpu_double;
    if (!fixed_precision && !(opt_lilgen_lil_make && ILMake_FileSwitchesPrecision()))
        lilGenFpscrSwitch();
    if (IS_CPU_DSP())
        lilGenSaturationSwitch();
    lilTempFinish();
    if (opt_lilgen_lil_make)
        ILMake_EndFunction();
    Loc_AlignFrame4();
    /* the record keeps the frame's extent (AutoAreaSize) itself; the reference
     * counter has no field in it yet */
    (void)reference_counter;
}

namespace {
bool generating;
} // namespace

StretchSetting lilMemoryBitLoads;

// During generation the answer is true even with the option off, but K&R compatibility overrides
// both. Outside lilGenFunction the option alone decides.
bool lilAnsiComparisons(void) { return (opt_lilgen_ansi_comp || generating) && !CmdLine_KRCompatible; }
/* unaligned accesses at run time (-unaligned=runtime) are the _pack1_ routines' */
bool lilPackRuntime(void) { return opt_lilgen_kxc_pack_runtime || (KX_Cominf && KX_Option_Is_UnalignRuntime()); }
bool lilBitLoadFromMemory(void) { return opt_lilgen_bit_load_lil_mem || lilMemoryBitLoads.held(); }

void lilGenPhase(void)
{
    if (!opt_lilgen_run)
        return;
    if (opt_lilgen_kx_cmndump)
        KX_DumpCominf();
    if (opt_lilgen_mdump)
        MDUMP_DumpFunction(current_function);
    if (opt_lilgen_predump) {
        FILE* d = lilGenDumpFile();
        std::fputs("******************* MIL ******************\n", d);
        std::fputs("LilGen predump start", stdout);
        Hopt_DumpFunction(d, current_function);
        std::fflush(d);
        std::fputs(" -- end\n", stdout);
    }
    generating = true;
    lilGenFunction();
    generating = false;
    if (!opt_back_is_optimize && opt_lilgen_check_temp_kind)
        lilCheckTempKind();
    // The gotos are added after lowering and before the LIL dumps, so the dumps show them.
    if (opt_lilgen_gen_goto)
        insert_gotos();
    if (opt_lilgen_ldump)
        ILMake_WriteLil("lil_make");
    if (opt_lilgen_postdump) {
        FILE* d = lilGenDumpFile();
        std::fputs("\n******************* LIL  *******************\n", d);
        std::fputs("LilGen postdump start", stdout);
        LIL_DumpFunction(d, current_function);
        std::fflush(d);
        std::fputs(" -- end\n", stdout);
    }
}

void lil_gen(void)
{
    if (!opt_lilgen_ppc)
        LOGICAL_ERROR(1, "PowerPC のオプションがないのにここに来ているとはどういう事だっ!!。");
    lilGenPhase();
}
