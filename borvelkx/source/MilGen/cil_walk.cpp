/*
 * The walk over one function's CIL: it builds the frame of blocks (START,
 * FUNC-PRO, the body, FUNC-EPI, the prologue and epilogue of every secondary
 * entry point, END), hands every statement-level node to its lowering, and
 * lowers the simple control statements itself.  A jump is never a statement of
 * its own in MIL: goto, break, continue and return end their block, and the
 * edge is made when the target is known (the block builder for break and
 * continue, the label lists for goto, the return list at the end).
 */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BackMain/commandline.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "MilGen/bitfold.h"
#include "MilGen/cil_profile.h"
#include "MilGen/mil_gen.h"
#include "MilGen/mil_walk.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "Option/kx_option.h"



// The state of the one function being walked, shared by the MIL generation modules.
// MilGen_WalkFunction assigns a fresh value at its start, so nothing kept here survives into the
// next function, and two functions cannot be walked at the same time.
MilGenWalkState MilGen_W;

namespace {

[[noreturn]] void walk_error(int line, const char* text) { LogicalError("MilGen/cil_walk", line, 1, text, nullptr); }

bool debug_lines() { return CmdLine_DebugInfo != 0; }

/* A dummy statement (the constant 0) keeps a line of its own in its block. */
void append_dummy()
{
    MilGen_StartBlock();
    CILNode* c = MilGen_IntConstNode(0);
    MilGen_AppendStmt(c, nullptr, MilGen_W.curBlock);
    MilGen_FreeTree(c);
}

// Called while the jump's edge is already recorded but its block is not yet closed, so the dummy's
// line belongs to the block that jumps.
void dummy_after_jump()
{
    if (debug_lines() || opt_mil_gen_add_dummy_for_debuginfo > 0)
        append_dummy();
}

// Control does not fall out of a block that ends in a jump. Dropping the pending edges after the
// close keeps the next block from being joined to this one as a fall-through successor.
void end_jump_block()
{
    MilGen_CloseBlock();
    MilGen_W.pendingEdges = nullptr;
}

BBlockEdge* add_edge_from_current(BBlockEdge* list, int32_t kind)
{
    return MilGen_AppendEdges(list, MilGen_NewPendingEdge(MilGen_W.curBlock, kind));
}

/* The text of a string constant (INFO and PRAGMA payloads). */
std::string const_text(const void* ref)
{
    const Csym* c = static_cast<const Csym*>(ref);
    if (!c)
        return std::string();
    std::string s(reinterpret_cast<const char*>(c->ConstValue), (size_t)(c->ByteSize > 0 ? c->ByteSize : 0));
    const size_t zero = s.find('\0');
    if (zero != std::string::npos)
        s.resize(zero);
    return s;
}

CILNode* new_list(int32_t code) { return CIL_NewNode(code); }

// The list is created on first use, so a null list means that nothing is held. The caller detaches
// the node first; from here on the list owns it.
void hold(CILNode*& list, CILNode* n)
{
    if (!list)
        list = new_list(CIL_STMTH);
    CIL_ListAppend(list, n);
}

/* Appends a detached statement to the current block and forgets the CIL. */
void append_detached(CILNode* n)
{
    CILNode* holder = new_list(CIL_STMTH);
    CIL_ListAppend(holder, n);
    MilGen_AppendStmt(n, nullptr, MilGen_W.curBlock);
    MilGen_FreeTree(holder);
}

void walk_goto(CILNode* n)
{
    if (CILNode* op = CIL_Op(n, 1))
        if (CIL_Code(op) == CIL_ID)
            MilGen_WalkId(op);
    // Only the label number is recorded with the source block, since the label may stand further
    // down and have no block yet. MilGen_ResolveLabels makes the edges once the function is
    // complete.
    MilGen_AddGotoRef(MilGen_W.curBlock, (int32_t)Cw(n, 1));
    dummy_after_jump();
    end_jump_block();
}

// The label list serves only to have its identifiers walked; it is cut off and freed before the
// address is lowered, so the appended statement carries the address alone. Clearing the operand
// slot keeps the freed list out of reach of the statement.
void walk_assigned_goto(CILNode* n)
{
    if (CILNode* labels = CIL_Op(n, 2)) {
        if (CIL_Arity(labels) == CIL_LIST)
            for (CILNode* e = CIL_ListFirst(labels); e; e = CIL_Next(e))
                if (CIL_Code(e) == CIL_ID)
                    MilGen_WalkId(e);
        CIL_DetachNode(labels);
        CIL_SetOp(n, 2, nullptr);
        MilGen_FreeTree(labels);
    }
    if (CILNode* address = CIL_Op(n, 1))
        MilGen_WalkExpr(address, true);
    MilGen_DropSideEffects();
    MilGen_AddComputedGoto(MilGen_W.curBlock);
    MilGen_AppendStmt(n, nullptr, MilGen_W.curBlock);
    end_jump_block();
}

// Two header bits say what the break leaves: loop, switch, or both when either may take it. Each
// case has its own edge list, so that the construct being closed can pick up the ones meant for
// it. Neither bit set is an internal error.
void walk_break(CILNode* n)
{
    const bool loop = CHeaderBit(n, 8), sw = CHeaderBit(n, 9);
    if (loop && sw)
        MilGen_W.breakAny = add_edge_from_current(MilGen_W.breakAny, EDGE_UNCOND);
    else if (loop)
        MilGen_W.breakLoop = add_edge_from_current(MilGen_W.breakLoop, EDGE_UNCOND);
    else if (sw)
        MilGen_W.breakSwitch = add_edge_from_current(MilGen_W.breakSwitch, EDGE_UNCOND);
    else
        walk_error(__LINE__, "BREAKノードのis_loop_break、is_switch_break共に0である");
    dummy_after_jump();
    end_jump_block();
}

void walk_continue()
{
    MilGen_W.continueEdges = add_edge_from_current(MilGen_W.continueEdges, EDGE_UNCOND);
    dummy_after_jump();
    end_jump_block();
}

void walk_return(CILNode* n)
{
    if (CILNode* value = CIL_Op(n, 1)) {
        // curEntry is set only while the prologue and epilogue of a secondary entry are walked;
        // elsewhere the function's own result symbol gives the type the value is converted to.
        const DictSymbol* result = MilGen_W.curEntry ? MilGen_W.curEntry->ReturnSymbol : MilGen_W.curFunc->ReturnSymbol;
        if (result)
            value = MilGen_ConvertTo(Dict_GetSymbolType(&result->Attribute), value);
        MilGen_WalkExpr(value, true);
        MilGen_FlushSideEffects();
    }
    MilGen_AppendStmt(n, nullptr, MilGen_W.curBlock);
    end_jump_block();
    /* the block is the source; the target (FUNC-EPI) is joined at the end */
    BBlockEdge* e = BBlock_NewEdge();
    BBlock_SetEdgeBlock(e, MilGen_W.curBlock);
    // The edge is kept apart from pendingEdges, which end_jump_block has just cleared. It records
    // the source block for the loop at the end of MilGen_WalkFunction, when FUNC-EPI is known.
    MilGen_W.returnEdges = MilGen_AppendEdges(MilGen_W.returnEdges, e);
}

void walk_label_def(CILNode* n)
{
    // Ends the current block so that the label begins a new one, reached both by falling through
    // and by jumps.
    MilGen_FallThrough();
    // Must be found out before the detach, which takes the node off the list being compared. A
    // label that closes its list has no statement after it to carry its line, hence the dummy
    // under debug information.
    const bool last = MilGen_W.curLineHolder && CIL_ListLast(MilGen_W.curLineHolder) == n;
    CIL_DetachNode(n);
    CIL_ListAppend(MilGen_W.labelHolder, n);
    if (debug_lines() && last)
        append_dummy();
}

void walk_entry_point(CILNode* n)
{
    MilGen_FallThrough();
    MilGen_StartBlock();
    MilGen_W.curBlock->Kind = BB_ENTRY;
    // The key is the node's word 2 and MilGen_WalkFunction looks the block up by the DictEntry
    // pointer, so that word has to hold the same pointer.
    HashInsert(MilGen_W.entryBlocks, (HashWord)CIL_Word(n, 2), reinterpret_cast<HashWord>(MilGen_W.curBlock));
}

// Sorts an option note by its text: kinds 1 to 3 and optimize options wait for the next loop, M
// options for the next IF, and other text starting with '-' becomes a statement at once. The node
// is detached first because each path either hands it to a list or frees it. The optimize test
// comes before the M test, so a text that both parsers accept goes to the loop.
void walk_info(CILNode* n)
{
    CIL_DetachNode(n);
    const std::string text = const_text(reinterpret_cast<const void*>(CIL_Word(n, 2)));
    intptr_t analyze[2] = {-1, 0};
    if (CmdLine_ParseAnalyzeOptions(analyze, text.c_str()) && analyze[1] && analyze[0] != -1)
        MilGen_W.subcheckValue = (int32_t)analyze[0];
    const uint32_t info_kind = (CHeader(n) >> 9) & 0xF;
    intptr_t optimize[36] = {};
    intptr_t m[6] = {};
    if (info_kind >= 1 && info_kind <= 3)
        hold(MilGen_W.heldLoopInfo, n);
    else if (CmdLine_ParseOptimizeOptions(optimize, text.c_str()))
        hold(MilGen_W.heldLoopInfo, n);
    else if (CmdLine_ParseMOptions(m, text.c_str()))
        hold(MilGen_W.heldIfInfo, n);
    else if (text == "PFT" || text == "pft") {
        MilGen_W.markNextStmt = true;
        MilGen_FreeTree(n);
    } else if (!text.empty() && text[0] == '-')
        append_detached(n);
    else
        hold(MilGen_W.heldLoopInfo, n);
}

bool names_enhanced_option(const char* word)
{
    // The table ends with an entry whose name is null. The comparison is case-sensitive, which is
    // why walk_pragma lowers the text first.
    for (const DirectiveOption* r = CheckDirectives; r->name; ++r)
        if (!std::strcmp(r->name, word))
            return true;
    return false;
}

void walk_pragma(CILNode* n)
{
    CIL_DetachNode(n);
    std::string text = const_text(reinterpret_cast<const void*>(CIL_Word(n, 2)));
    for (char& c : text)
        c = (char)std::tolower((unsigned char)c);
    if (CmdLine_FindOptimizeOption(text.c_str())) {
        if (opt_back_is_optimize)
            hold(MilGen_W.heldOptPragmas, n);
        else
            MilGen_FreeTree(n);
    } else if (names_enhanced_option(text.c_str())) {
        if (opt_back_is_optimize)
            hold(MilGen_W.heldEnhPragmas, n);
        else
            MilGen_FreeTree(n);
    } else {
        append_detached(n);
    }
}

/* The held pragma lists for a loop or section list: the optimize pragmas,
 * then the enhanced ones behind them. */
CILNode* take_held_pragmas()
{
    CILNode* pragmas = MilGen_W.heldOptPragmas;
    MilGen_W.heldOptPragmas = nullptr;
    if (CILNode* enh = MilGen_W.heldEnhPragmas) {
        if (!pragmas)
            pragmas = new_list(CIL_STMTH);
        while (CILNode* e = CIL_ListFirst(enh))
            CIL_ListAppend(pragmas, CIL_DetachNode(e));
    }
    return pragmas;
}

/* Lowers the elements of a statement list in order; a lowering may replace or
 * remove its own element, and may ask for a statement to follow it. */
void walk_elements(CILNode* list)
{
    CILNode* saved_insert = MilGen_W.insertAfter;
    MilGen_W.insertAfter = nullptr;
    for (CILNode* e = CIL_ListFirst(list); e;) {
        // Read before the element is lowered, because lowering may free or replace it. The extra
        // statement is placed in front of this node for the same reason: the element itself may no
        // longer be in the list.
        CILNode* next = CIL_Next(e);
        MilGen_WalkStmt(e);
        if (CILNode* extra = MilGen_W.insertAfter) {
            MilGen_W.insertAfter = nullptr;
            if (next) {
                CILNode* before = CIL_Prev(next);
                CIL_SetPrev(extra, before);
                CIL_SetNext(extra, next);
                CIL_SetPrev(next, extra);
                if (before)
                    CIL_SetNext(before, extra);
                else
                    CIL_SetOp(list, 2, extra);
                CIL_SetParent(extra, list);
            } else {
                CIL_ListAppend(list, extra);
            }
            // Lowered here because the loop goes on with the saved next element and would step
            // over the inserted statement.
            MilGen_WalkStmt(extra);
        }
        e = next;
    }
    MilGen_W.insertAfter = saved_insert;
}

BBlock* layout_next(BBlock* b) { return b ? b->Sequence : nullptr; }

} // namespace

CILNode* MilGen_IntConstNode(int32_t value)
{
    CILNode* n = CIL_NewNode(CIL_CNST);
    TypePair t;
    t.Attribute = 0;
    t.TypeCode = ATTR_KIND_INTEGER;
    Attr_FromAttrCode(&t.Attribute, ATTR_SIGNED_INT_4);
    CIL_SetNodeType(n, t);
    // The constant is looked up as a low and a high 32-bit word, the high one being the sign
    // extension: -1 gives 0xFFFFFFFF in both, 5 gives 5 and 0.
    CIL_SetWord(n, 4, reinterpret_cast<uintptr_t>(Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)value,
                                                                      value < 0 ? 0xFFFFFFFFu : 0)));
    return n;
}

// The search starts at the node itself and climbs to the nearest enclosing STMTH, whose word 1 is
// the number. Without one the result is 0.
int32_t MilGen_StmtNumberAbove(const CILNode* n)
{
    for (const CILNode* p = n; p; p = CIL_Parent(p))
        if (CIL_Code(p) == CIL_STMTH)
            return (int32_t)Cw(p, 1);
    return 0;
}

void MilGen_WalkBlockList(CILNode* stmth)
{
    CILNode* saved_line = MilGen_W.curLineHolder;
    CILNode* saved_insert = MilGen_W.insertInList;
    MilGen_W.curLineHolder = stmth;
    MilGen_W.insertInList = nullptr;
    // An empty list would leave no statement for its line, so under debug information it gets the
    // constant 0 as its one element.
    if (debug_lines() && !CIL_ListFirst(stmth))
        CIL_ListAppend(stmth, MilGen_IntConstNode(0));
    walk_elements(stmth);
    MilGen_W.curLineHolder = saved_line;
    MilGen_W.insertInList = saved_insert;
}

void MilGen_WalkOpList(CILNode* oplst) { walk_elements(oplst); }

void MilGen_WalkStmtList(CILNode* list)
{
    switch (CIL_Code(list)) {
    case CIL_STMTH: MilGen_WalkBlockList(list); break;
    case CIL_OPLST: MilGen_WalkOpList(list); break;
    default: walk_error(__LINE__, "OPLSTクラスに不正なノードがある");
    }
}

void MilGen_WalkStmt(CILNode* n)
{
    switch (CIL_Code(n)) {
    case CIL_STMTH:
    case CIL_OPLST:
        MilGen_WalkStmtList(n);
        break;
    case CIL_LABDF:
        walk_label_def(n);
        break;
    case CIL_ENTRYP:
        walk_entry_point(n);
        break;
    case CIL_LOOP: {
        CILNode* info = MilGen_W.heldLoopInfo;
        MilGen_W.heldLoopInfo = nullptr;
        CILNode* pragmas = take_held_pragmas();
        MilGen_W.innerLoopDone = false;
        MilGen_DivideLoop(n, info, pragmas);
        MilGen_W.innerLoopDone = true;
        break;
    }
    case CIL_BREAK: MilGen_StartBlock(); walk_break(n); break;
    case CIL_CONTI: MilGen_StartBlock(); walk_continue(); break;
    case CIL_IF: {
        MilGen_StartBlock();
        CILNode* info = MilGen_W.heldIfInfo;
        // Cleared first for the same reason as with loops: an IF inside the branches must not pick
        // up this note.
        MilGen_W.heldIfInfo = nullptr;
        MilGen_DivideIf(n, info);
        break;
    }
    case CIL_GOTO: MilGen_StartBlock(); walk_goto(n); break;
    case CIL_GOTOV: MilGen_StartBlock(); walk_assigned_goto(n); break;
    case CIL_RETURN: MilGen_StartBlock(); walk_return(n); break;
    case CIL_SWITCH: MilGen_StartBlock(); MilGen_DivideSwitch(n); break;
    case CIL_INFO: MilGen_StartBlock(); walk_info(n); break;
    case CIL_PRAGMA: MilGen_StartBlock(); walk_pragma(n); break;
    case CIL_WHERE: MilGen_StartBlock(); break;
    case CIL_SECLIST: {
        MilGen_StartBlock();
        CILNode* pragmas = take_held_pragmas();
        MilGen_DivideSectionList(n, pragmas);
        break;
    }
    default:
        MilGen_StartBlock();
        MilGen_WalkExpr(n, false);
        break;
    }
}

void MilGen_WalkSectionIL(CILNode* element)
{
    switch (CIL_Code(element)) {
    case CIL_STMTH:
    case CIL_OPLST: {
        MilGen_WalkStmtList(element);
        if (CILNode* enh = MilGen_W.heldEnhPragmas) {
            CILNode* last = CIL_ListLast(element);
            if (!last || CIL_Code(last) != CIL_PRAGMA) {
                MilGen_StartBlock();
                while (CILNode* e = CIL_ListFirst(enh))
                    append_detached(CIL_DetachNode(e));
            }
        }
        // A break still open here leads to the end of the section. The three lists are joined to
        // the pending edges and cleared, so the next section starts without them, and one common
        // block then carries the single edge to sectionEnds.
        MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, MilGen_W.breakAny);
        MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, MilGen_W.breakLoop);
        MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, MilGen_W.breakSwitch);
        MilGen_W.breakAny = MilGen_W.breakLoop = MilGen_W.breakSwitch = nullptr;
        MilGen_FallThrough();
        MilGen_StartBlock();
        MilGen_W.sectionEnds = add_edge_from_current(MilGen_W.sectionEnds, EDGE_UNCOND);
        break;
    }
    case CIL_SECLAB:
        MilGen_W.heldEnhPragmas = nullptr;
        CIL_DetachNode(element);
        // Closing first forces a new block even if the current one is still open, since the
        // section label has to stand at the start of its block.
        MilGen_CloseBlock();
        MilGen_StartBlock();
        MilGen_DefineSectionLabel(MilGen_W.curBlock, 1);
        MilGen_FreeTree(element);
        break;
    default:
        walk_error(__LINE__, "SEC_ILクラスに不正なノードがある");
    }
}

void MilGen_WalkFunction(CILNode* fncdf, FunctionRecord* f)
{
    MilGen_W = MilGenWalkState{};
    // The state starts as if a block had just ended, so the first MilGen_StartBlock opens a new
    // one. curFunc has to be set before the flags are cleared below, as MilGen_FuncFlags goes
    // through it.
    MilGen_W.blockClosed = true;
    MilGen_W.curFunc = f;
    MilGen_W.subcheckValue = opt_mil_gen_subcheck;
    MilGen_W.labelHolder = CIL_NewNode(CIL_STMTH);
    MilGen_W.entryBlocks = HashCreate(10, MilGenMemSection);
    // These three flags are found anew while the expressions are walked, so values from before
    // must not remain.
    MilGen_FuncFlags() &= ~(FUNC_HAS_COMPLEX | FUNC_NEEDS_ARRAY_RUNTIME | FUNC_HAS_INT64);
    MilGen_ResetLabelLists();
    MilGen_ResetExprState();
    if (!fncdf || CIL_Code(fncdf) != CIL_FNCDF)
        walk_error(__LINE__, "FNCDFノードがない");
    CILNode* body = CIL_ListFirst(fncdf);
    if (body && CIL_Code(body) != CIL_BLOCK)
        walk_error(__LINE__, "FNCDFの本体がBLOCKでない");
    /* the profiling code of each entry: the counting first, then the
     * _mcount call before it */
    const bool prof = CmdLine_Profiling || opt_mil_gen_prof;
    if (opt_mil_gen_count_map || prof) {
        if (opt_mil_gen_count_map)
            MilGen_InsertBBCounters(body);
        if (prof)
            MilGen_InsertMcount(body);
        for (DictEntry* e = f->FirstEntry; e; e = e->Next) {
            if (opt_mil_gen_count_map && e->EntryNode)
                MilGen_InsertBBCounters(e->EntryNode);
            if (prof)
                MilGen_InsertMcount(e->EntryNode);
        }
    }

    /* START, then the prologue in FUNC-PRO */
    MilGen_StartBlock();
    MilGen_W.curBlock->Kind = BB_START;
    BBlock* start = MilGen_W.curBlock;
    f->FirstBBlock = start;
    MilGen_FallThrough();
    CILNode* prologue = body ? CIL_Op(body, 1) : nullptr;
    CILNode* stmts = body ? CIL_Op(body, 2) : nullptr;
    CILNode* epilogue = body ? CIL_Op(body, 3) : nullptr;
    if (prologue) {
        MilGen_W.inPrologue = true;
        MilGen_WalkOpList(prologue);
        MilGen_W.inPrologue = false;
    }
    MilGen_StartBlock();
    // The prologue may have produced several blocks and moved curBlock on. FUNC-PRO is the first
    // block after START in layout order, whichever one is current now.
    layout_next(start)->Kind = BB_FUNC_PRO;
    MilGen_FallThrough();

    if (stmts && opt_mil_gen_cilopt_exec)
        stmts = cu_OptimizeCIL(stmts);
    if (stmts) {
        MilGen_W.inBodyStmts = true;
        MilGen_WalkStmtList(stmts);
        MilGen_W.inBodyStmts = false;
    }

    /* FUNC-EPI */
    MilGen_FallThrough();
    BBlock* before = MilGen_W.curBlock;
    if (epilogue)
        MilGen_WalkOpList(epilogue);
    // If the epilogue opened no block of its own, one is made, so that FUNC-EPI is distinct from
    // the last block of the body.
    if (MilGen_W.curBlock == before)
        MilGen_StartBlock();
    // Edges left open by the epilogue need a block to arrive in. That further block then becomes
    // FUNC-EPI, the last of the epilogue's blocks.
    if (MilGen_W.pendingEdges) {
        MilGen_FallThrough();
        MilGen_StartBlock();
    }
    MilGen_CloseBlock();
    MilGen_W.curBlock->Kind = BB_FUNC_EPI;
    BBlock* func_epi = MilGen_W.curBlock;

    /* secondary entry points */
    std::vector<BBlock*> entry_exits;
    for (DictEntry* e = f->FirstEntry; e; e = e->Next) {
        MilGen_W.curEntry = e;
        CILNode* node = e->EntryNode;
        // The prologue can span several blocks, so its first one is found afterwards as the layout
        // successor of the block that was current before it.
        BBlock* remembered = MilGen_W.curBlock;
        if (node && CIL_Op(node, 1))
            MilGen_WalkOpList(CIL_Op(node, 1));
        MilGen_StartBlock();
        BBlock* pro = layout_next(remembered);
        pro->Kind = BB_ENTRY_PRO;
        // For entry prologue and epilogue blocks Func holds a DictEntry pointer under a cast. Code
        // reading the field must look at Kind first.
        pro->Func = reinterpret_cast<FunctionRecord*>(e);
        if (MilGen_W.pendingEdges) {
            MilGen_FallThrough();
            MilGen_StartBlock();
        }
        MilGen_CloseBlock();
        auto* entry_block = reinterpret_cast<BBlock*>(HashLookup(MilGen_W.entryBlocks, reinterpret_cast<HashWord>(e)));
        if (!entry_block)
            walk_error(__LINE__, "ENTRYPノードに対応するBBがない");
        // START leads to the first block of the entry's prologue, and the last block of that
        // prologue leads to the block where the ENTRYP statement stood in the body.
        BBlock_Connect(MilGen_W.curBlock, entry_block, EDGE_UNCOND);
        BBlock_Connect(start, pro, EDGE_UNCOND);
        before = MilGen_W.curBlock;
        if (node && CIL_Op(node, 3))
            MilGen_WalkOpList(CIL_Op(node, 3));
        if (MilGen_W.curBlock == before)
            MilGen_StartBlock();
        if (MilGen_W.pendingEdges) {
            MilGen_FallThrough();
            MilGen_StartBlock();
        }
        MilGen_CloseBlock();
        MilGen_W.curBlock->Kind = BB_ENTRY_EPI;
        MilGen_W.curBlock->Func = reinterpret_cast<FunctionRecord*>(e);
        entry_exits.push_back(MilGen_W.curBlock);
    }
    MilGen_W.curEntry = nullptr;

    /* END */
    HashDestroy(MilGen_W.entryBlocks);
    MilGen_W.entryBlocks = nullptr;
    MilGen_StartBlock();
    MilGen_W.curBlock->Kind = BB_END;
    BBlock* end = MilGen_W.curBlock;
    MilGen_CloseBlock();
    BBlock_Connect(func_epi, end, EDGE_UNCOND);
    // Blocks that returned are joined to FUNC-EPI. A return inside an epilogue can make an exit
    // block its own source; those are skipped here, since FUNC-EPI would otherwise get an edge to
    // itself and the entry exits lead straight to END.
    for (BBlockEdge* e = MilGen_W.returnEdges; e; e = e->Next) {
        BBlock* b = e->BBlock_;
        bool is_exit = b == func_epi;
        for (BBlock* x : entry_exits)
            is_exit = is_exit || b == x;
        if (!is_exit)
            BBlock_Connect(b, func_epi, EDGE_UNCOND);
    }
    for (BBlock* x : entry_exits)
        BBlock_Connect(x, end, EDGE_UNCOND);
    // Done last, when the blocks of the body and of the entries exist, so that jumps to labels
    // further down can be joined too.
    MilGen_ResolveLabels(func_epi);
    f->LastBBlock = end;

    if (opt_mil_gen_dump) {
        const std::string name = std::string("dump_post_milgen.") + Function_Name(f);
        if (FILE* out = std::fopen(name.c_str(), "w")) {
            Hopt_DumpFunction(out, f);
            std::fclose(out);
        }
        // Opened a second time in append mode, so the block chain follows the function dump in the
        // same file. A file that cannot be opened is skipped without an error.
        if (FILE* out = std::fopen(name.c_str(), "a")) {
            BBlock_DumpChain(out, f);
            std::fclose(out);
        }
    }
}
