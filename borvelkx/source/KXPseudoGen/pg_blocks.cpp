/*
 * The block walk of one function: blocks in layout order, the function's
 * start and end records, block and user labels, every statement handed to the
 * selector of its kind, and the branch that each block's successor edges
 * require at its end.  Under pseudo,pseudo_tail_call, blocks that are reached
 * only through a block ending in a tail call are skipped: the tail-call jump
 * generates what follows it.
 */
#include <cstdio>
#include <cstring>

#include "BBlock/bblock_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "KXPseudoGen/pg_regs.h"
#include "KXPseudoGen/pg_regstate.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "Option/kx_option.h"

#define PG_BLOCK_SOURCE "KXPseudoGen/pseudo_block"
#define PG_TAILCALL_SOURCE "KXC_pseudo_tailcall"

// State shared by the whole walk: the block being generated, the line numbers already recorded,
// and whether a tail call has replaced the branch at the end of the block. PGGenerateBlocks,
// PGGenerateStatement and PGEmitTailCall all write to it.
PGWalkState PG_Walk = {};

[[noreturn]] static void BlockError(const char* text)
{
    // The line is the same for every caller, so the text has to tell the failed checks apart.
    LogicalError(PG_BLOCK_SOURCE, __LINE__, 1, text, nullptr);
}

int32_t PG_StmtNumber(const ILNode* head) { return IL_Word32(head, IL_WORD_STMT_NO); }
uint32_t PG_StmtFlags(const ILNode* head) { return (uint32_t)IL_Word32(head, IL_WORD_MIL_STMT_FLAG); }

static bool Skipped(const BBlock* b)
{
    // The mark is set by PGMarkTailCallReach, which runs at the function's prologue block; asking
    // before that would report every block as skipped. Without tail calls no marks are made, and
    // the first two tests keep all blocks in the output.
    return opt_pseudo_pseudo_tail_call && PG_Facts.has_tail_calls && !(PG_BlockFlags(b) & BBF_TAIL_REACHED);
}

/* A statement list of the LIL; a block that still holds MIL was never lowered. */
static void CheckLilList(const ILNode* list)
{
    // No list at all is valid and means an empty block.
    if (!list)
        return;
    if (IL_Kind(list) == IL_STMT_LIST)
        BlockError("pseudo-code generation met a function whose statements were not lowered to LIL");
    if (IL_Kind(list) != IL_LIL_STMT_LIST)
        LogicalErrorf(PG_BLOCK_SOURCE, __LINE__, 1, "a %s node stands where a LIL_STMT_LIST belongs",
                      IL_KindName(IL_Kind(list)));
}

static ILNode* FirstStatementExpression(const BBlock* b)
{
    if (!b->Stmt)
        return nullptr;
    CheckLilList(b->Stmt);
    ILNode* head = IL_ListFirst(b->Stmt);
    return head && IL_Kind(head) == IL_LIL_STMT_HEAD ? IL_Op(head, 1) : nullptr;
}

void PGGenerateBlocks(FunctionRecord* function)
{
    // Blocks follow the Sequence chain, the same order that PGBranchInfo uses to decide whether a
    // jump can be left out. Reordering them after this point would break the fall-through.
    for (BBlock* b = function->FirstBBlock; b; b = b->Sequence) {
        PG_Walk.block = b;
        PS_Emitter.current_block = b;
        if (opt_pseudo_bb_num && b->Kind != BB_START && b->Kind != BB_FUNC_PRO && b->Kind != BB_ENTRY_PRO) {
            char text[64];
            std::snprintf(text, sizeof text, " -------- BB No.= %d", b->Number);
            PS_emit_comment(text);
        }
        PS_set_block_kind(b->Kind);
        int32_t frame_word = PG_Facts.frame_word;
        bool needs_label = true;
        // A continue in this switch goes on with the next block: the start and end blocks get no
        // label, statements or branch. The end block must not reach PGBranchInfo, which treats a
        // block without successors as an error.
        switch (b->Kind) {
        case BB_START:
            continue;
        case BB_END:
            PGSetTraceBackTable(function);
            PS_emit_exit(function, PG_trace_back_block());
            PS_emit_proc_end(function);
            continue;
        // Marking has to come before the first use of Skipped, and it covers everything reachable
        // from here.
        case BB_FUNC_PRO:
            if (opt_pseudo_pseudo_tail_call)
                PGMarkTailCallReach(b);
            // Only the prologue entered straight from the start block opens the procedure. The
            // parameters for the trace-back are taken from its first statement before the
            // procedure record is emitted, and that record stands in place of a block label.
            if (b->HeadPredList && b->HeadPredList->BBlock_ && b->HeadPredList->BBlock_->Kind == BB_START) {
                ILNode* entry = FirstStatementExpression(b);
                if (entry && IL_Kind(entry) == IL_ENTRY_INFO)
                    PGSetTraceBackParams(entry);
                PS_emit_proc(function);
                needs_label = false;
            }
            break;
        case BB_ENTRY_PRO:
            if (b->HeadPredList && b->HeadPredList->BBlock_ && b->HeadPredList->BBlock_->Kind == BB_START) {
                PS_emit_alt_entry(b->Func);
                needs_label = false;
            }
            break;
        case BB_FUNC_EPI:
        case BB_ENTRY_EPI:
            // A skipped epilogue loses its label as well; other skipped blocks lose their
            // statements and jump but keep their labels.
            if (Skipped(b))
                needs_label = false;
            break;
        default:
            break;
        }
        // User labels come before the block's own label, and both name the same place.
        if (b->Label)
            PGGenerateLabelList(b->Label);
        if (needs_label) {
            PseudoCode* label = PS_emit_label(PGBlockLabel(b));
            if (PG_BlockFlags(b) & BBF_LABEL_MARK)
                label->Args[4] |= PSLABEL_BLOCK_MARK;
            if (PG_BlockFlags(b) & BBF_FETCH_LINE)
                label->Args[4] |= PSLABEL_FETCH_LINE;
            if (PG_BlockFlags2(b) & 1)
                label->GenFlags3 |= GENFLAG3_BLOCK_LABEL_MARK;
        }
        BranchInfo info_storage;
        BranchInfo* info = PGBranchInfo(b, &info_storage);
        // Cleared for each block, since a tail call suppresses the branch only of the block that
        // contains it.
        PG_Walk.tail_call_emitted = 0;
        const bool skipped = Skipped(b);
        if (b->Stmt && IL_ListFirst(b->Stmt)) {
            if (!skipped)
                PGGenerateStatements(b->Stmt, frame_word, function, info);
            // Without debug information registers keep their contents to the end of the block;
            // with it PGGenerateStatements releases them earlier, at each change of source line.
            if (!CmdLine_DebugInfo)
                PGReleaseAllRegisters(0, 0);
        } else if (info) {
            // With no statement there is no condition to test, so an empty block can only jump
            // unconditionally.
            if (info->Kind0 != EDGE_UNCOND)
                BlockError("branch information inconsistent");
            if (!skipped) {
                PsOperand target;
                PS_emit(KXJUMP, 0, PS_opnd_label(&target, info->Label0, 0));
            }
        }
    }
}

BranchInfo* PGBranchInfo(BBlock* block, BranchInfo* out)
{
    const int32_t n = BBlock_NumSucc(block);
    if (n == 0)
        BlockError("a block without successors");
    // Three or more successors are left to the statement itself, such as a branch table, which
    // makes its own jumps. Null thus means that no branch is to be added, here as in the
    // fall-through case below.
    if (n >= 3)
        return nullptr;
    BBlockEdge* e1 = block->HeadSuccList;
    BBlock* t1 = e1->BBlock_;
    if (n == 1) {
        // A single successor that comes next in layout is reached by falling through.
        if (t1 == block->Sequence)
            return nullptr;
        *out = BranchInfo{PGBlockLabel(t1), EDGE_UNCOND, 0, 0};
        return out;
    }
    BBlockEdge* e2 = e1->Next;
    BBlock* t2 = e2->BBlock_;
    out->Label0 = PGBlockLabel(t1);
    out->Kind0 = e1->Kind;
    out->Label1 = PGBlockLabel(t2);
    // Kind1 is nonzero only when neither successor follows in layout. If A goes to C or B and B
    // comes next, one conditional branch is enough and Kind1 is 0; if both targets lie elsewhere,
    // PGEmitBlockBranch adds a second jump to Label1.
    out->Kind1 = (t1 == block->Sequence || t2 == block->Sequence) ? 0 : e2->Kind;
    return out;
}

void PGGenerateLabelList(ILNode* list)
{
    for (ILNode* d = IL_ListFirst(list); d; d = IL_NextElement(d)) {
        if (IL_Kind(d) != IL_LIL_LABEL_DEF)
            LogicalErrorf(PG_BLOCK_SOURCE, __LINE__, 1, "a %s node in a label list", IL_KindName(IL_Kind(d)));
        PGGenerateLabelDef(d);
    }
}

void PGGenerateLabelDef(ILNode* definition)
{
    if (!definition || IL_Kind(definition) != IL_LIL_LABEL_DEF)
        BlockError("a label definition that is not a LIL_LABEL_DEF");
    DictSymbol* symbol = nullptr;
    if (ILNode* id = IL_Op(definition, 1))
        if (IL_Kind(id) == IL_LIL_ID)
            symbol = IL_WordPtr<DictSymbol>(id, IL_WORD_SYMBOL);
    // The name is emitted as a comment only for labels that the program itself names.
    if (symbol && symbol->Ident && symbol->Ident->length > 0 && !(symbol->TypeInfo & TI_IS_COMPILER_GENERATED)) {
        char name[201];
        PGSymbolName(name, symbol);
        PS_emit_comment(name);
    }
    const uint32_t label = PGLabelOf(IL_Word32(definition, IL_WORD_LABEL_NO));
    // The number is stored in the symbol so that other uses of the label find the one emitted
    // here.
    if (symbol)
        symbol->LabelNo = (int32_t)label;
    PseudoCode* p = PS_emit_block_label(label, reinterpret_cast<uintptr_t>(symbol));
    const BBlock* b = PG_Walk.block;
    if (b && (PG_BlockFlags(b) & BBF_LABEL_MARK) && b->Func &&
        KX_GetFunctionMode(b->Func->Flags4) == 1)
        p->Args[4] |= PSLABEL_BLOCK_MARK;
}

void PGGenerateStatements(ILNode* list, int32_t frame_word, FunctionRecord* function, BranchInfo* info)
{
    CheckLilList(list);
    if (!list || IL_Kind(list) != IL_LIL_STMT_LIST)
        BlockError("a statement list that is not a LIL_STMT_LIST");
    int32_t result = 0;
    for (ILNode* s = IL_ListFirst(list); s; s = IL_NextElement(s)) {
        ILNode* next = IL_NextElement(s);
        // Only the last statement may branch, so only it receives the branch information, and its
        // result alone is still in use after the loop.
        result = PGGenerateStatement(s, frame_word, function, next ? nullptr : info);
        if (CmdLine_DebugInfo) {
            const int32_t n = PG_StmtNumber(s);
            const int32_t m = next && IL_Kind(next) == IL_LIL_STMT_HEAD ? PG_StmtNumber(next) : -1;
            // Statements without a positive number belong to the line before them. For the numbers
            // 12, 12, 0, 13 the registers are released after the third statement, because 13
            // begins a new line, and again at the end of the list.
            if (!next || (m > 0 && m != n))
                PGReleaseAllRegisters(0, 0);
        }
    }
    // After a tail call control has already left the function, so no branch may follow.
    if (!PG_Walk.tail_call_emitted && info)
        PGEmitBlockBranch(result, info);
}

int32_t PGGenerateStatement(ILNode* statement, int32_t /*frame_word*/, FunctionRecord* function, BranchInfo* info)
{
    if (!statement || IL_Kind(statement) != IL_LIL_STMT_HEAD) {
        if (statement && IL_Kind(statement) == IL_STMT_HEAD)
            BlockError("pseudo-code generation met a function whose statements were not lowered to LIL");
        BlockError("a statement that is not a LIL_STMT_HEAD");
    }
    ILNode* expression = IL_Op(statement, 1);
    const uint32_t flags = PG_StmtFlags(statement);
    const int32_t number = PG_StmtNumber(statement);
    // The label marks the place for tracing and must precede the statement's code. A return is
    // left out, and an entry epilogue uses the symbol of its own entry instead of the function's.
    if ((flags & STMT_TRACE_LABEL) && !(expression && IL_Kind(expression) == IL_LIL_RETURN) &&
        (CmdLine_DebugInfo || opt_pseudo_trace)) {
        const BBlock* b = PG_Walk.block;
        if (b && b->Kind == BB_ENTRY_EPI)
            PS_emit_label_ex(PG_new_label_no(), reinterpret_cast<uintptr_t>(b->Func ? b->Func->Symbol : nullptr), 1);
        else
            PS_emit_label_ex(PG_new_label_no(), reinterpret_cast<uintptr_t>(function->Symbol), 0);
    }
    if (flags & STMT_EPILOG_LINE_START) {
        // Epilogue code belongs to no source line, so a flagged statement must carry -1.
        if (number != -1)
            BlockError("the statement number is not -1 although the epilogue line flag is set");
        PS_emit_epilog_line_start();
    } else if (number != -1 && number != 0) {
        PG_Walk.source_line = number;
        // A record is emitted only when the line changes: 10, 10, 12, 11 give records for 10, 12
        // and 11, with 12 kept as the highest. The number 0 leaves all the line state as it was.
        if (number != PG_Walk.current_line) {
            if (number > PG_Walk.highest_line)
                PG_Walk.highest_line = number;
            PG_Walk.current_line = number;
            PS_Emitter.line = (uint32_t)number;
            PS_emit_statement(number);
        }
    } else if (number == -1) {
        PG_Walk.source_line = -1;
    }
    if (!expression)
        BlockError("a statement without an expression");
    // A nonzero result tells PGEmitBlockBranch that the statement has dealt with its own transfer
    // of control. Returns and branch tables always say so, while PGAssignNode always returns 0.
    int32_t result = 0;
    switch (IL_Kind(expression)) {
    case IL_ENTRY_INFO: PGEntryInfoNode(expression, function); break;
    case IL_LIL_ASSIGN: result = PGAssignNode(expression); break;
    case IL_COMBINE: result = PGCombineNode(expression, info); break;
    case IL_LIL_RETURN: PGReturnNode(expression, function); result = 1; break;
    case IL_BRANCH_TABLE: PGBranchTableNode(expression); result = 1; break;
    case IL_MACHINE_CALL: PGMachineCallNode(expression, nullptr); break;
    case IL_PREFETCH: PGPrefetchNode(expression); break;
    case IL_FLOAT_COMP: PGFloatCompNode(expression, nullptr); break;
    case IL_CONDITIONAL: result = PGConditionalNode(expression, info, PG_Walk.block); break;
    case IL_MACHINE_CODE: PGMachineCodeNode(expression, nullptr); break;
    case IL_MEM_DIRECT: PGMemDirectNode(expression); break;
    case IL_SYS_CODE: PGSysCodeNode(expression, nullptr); break;
    default:
        LogicalErrorf(PG_BLOCK_SOURCE, __LINE__, 1, "a %s node is not of the statement class",
                      IL_KindName(IL_Kind(expression)));
    }
    if (flags & STMT_EPILOG_LINE_END)
        PS_emit_epilog_line_end();
    return result;
}

void PGEmitBlockBranch(int32_t handled, const BranchInfo* info)
{
    PsOperand target;
    // If the statement has branched, only the second target may still need a jump. A return whose
    // one successor is elsewhere has Kind1 0 and gets none, whereas an ordinary last statement
    // with the same information gets the jump to Label0. The flush comes first, as code after the
    // jump would not run.
    if (handled) {
        if (info->Kind1 != 0) {
            PGFlushRegisters();
            PS_emit(KXJUMP, 0, PS_opnd_label(&target, info->Label1, 0));
        }
    } else if (info->Kind0 == EDGE_UNCOND) {
        PGFlushRegisters();
        PS_emit(KXJUMP, 0, PS_opnd_label(&target, info->Label0, 0));
    }
}

void PGMarkTailCallReach(BBlock* block)
{
    if (!PG_Facts.has_tail_calls)
        return;
    // The mark is set before the successors are visited, which ends the recursion on loops.
    block->Words[0] |= BBF_TAIL_REACHED;
    // The walk stops behind a tail call. If A leads to B, B ends in a tail call and C follows only
    // B, then A and B are marked and C is skipped; another path to C would still mark it.
    if (PG_BlockFlags(block) & BBF_TAIL_CALL_END)
        return;
    for (BBlockEdge* e = block->HeadSuccList; e; e = e->Next)
        if (e->BBlock_ && !(PG_BlockFlags(e->BBlock_) & BBF_TAIL_REACHED))
            PGMarkTailCallReach(e->BBlock_);
}

void PGEmitTailCall(const DictSymbol* callee, ILNode* call, int32_t target, int32_t second)
{
    PsOperand o1, o2, o3;
    PseudoCode* p = PS_emit(KXJMPTIL, 0, PS_opnd_reg(&o1, (uint32_t)PGRegCode(target)),
                            PS_opnd_symbol_mem(&o2, PS_NO_REG, callee, 0),
                            PS_opnd_reg(&o3, (uint32_t)PGRegCode(second)));
    p->GenFlags2 |= GENFLAG2_LEAVES_FUNCTION;
    // Set before the walk below, so that PGGenerateStatements adds no branch behind the jump.
    PG_Walk.tail_call_emitted = 1;
    BBlock* b = call ? IL_GetBBlockOfNode(call) : PG_Walk.block;
    // Generates the statements of the blocks behind the call right after the jump, in place of the
    // skipped blocks. Each block on the way must have exactly one successor, and the chain has to
    // end in a block with none. The null branch information keeps these statements from adding
    // jumps between the blocks.
    while (b && BBlock_NumSucc(b) > 0) {
        if (BBlock_NumSucc(b) != 1)
            LogicalError(PG_TAILCALL_SOURCE, __LINE__, 1, "the tail-call block has several successor blocks", nullptr);
        b = b->HeadSuccList->BBlock_;
        if (b->Stmt && IL_ListFirst(b->Stmt))
            PGGenerateStatements(b->Stmt, PG_Facts.frame_word, current_function, nullptr);
    }
}
