/*
 * The block builder of MIL generation and the statements whose shape decides
 * the blocks: loops, if, switch, section lists, the conditional expression and
 * the spill of an assignment's value.  Statements go to the current block; a
 * block that is finished is "closed", and the next statement opens a new one
 * that receives the pending edges (the edges whose source is known and whose
 * target is whatever block comes next).  Every lowering saves the edge lists
 * it consumes and restores them, so nested statements see their own.
 */
#include <cmath>
#include <string>

#include "BackMain/commandline.h"
#include <initializer_list>

#include "BackMain/logical_error.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

namespace {

[[noreturn]] void divide_error(int line, const char* text)
{
    LogicalError("MilGen/cil_divide_bblock_node", line, 1, text, nullptr);
}

// Follows Sequence to the last block laid out, so that a new block goes at the end of the layout
// even when the given block has others after it. Null gives null, which is the case before the
// first block of a function.
BBlock* chain_last(BBlock* b)
{
    while (b && b->Sequence)
        b = b->Sequence;
    return b;
}

int32_t count(const BBlockEdge* e)
{
    int32_t n = 0;
    for (; e; e = e->Next)
        ++n;
    return n;
}

/* A statement list holding one detached statement, so that the conversion
 * sees it where the walk put it. */
void append_alone(CILNode* stmt)
{
    // The holder and the statement in it are freed once MIL has been made. The caller hands the
    // statement over detached and must not use it afterwards; what it needs later it reads from
    // the MIL side, as MilGen_DivideSectionList does.
    CILNode* holder = CIL_NewNode(CIL_STMTH);
    CwSet(holder, 1, MilGen_W.curLineHolder ? Cw(MilGen_W.curLineHolder, 1) : 0);
    CIL_ListAppend(holder, stmt);
    MilGen_AppendStmt(stmt, nullptr, MilGen_W.curBlock);
    MilGen_FreeTree(holder);
}

void make_loop_head(BBlock* head, bool recognized, CILNode* info, CILNode* pragmas)
{
    head->Kind = BB_LOOP_HEAD;
    if (recognized)
        head->Words[0] |= 1u << 1;
    for (CILNode* list : {info, pragmas})
        if (list)
            for (CILNode* e = CIL_ListFirst(list); e; e = CIL_Next(e))
                MilGen_AppendStmt(e, nullptr, head);
}

} // namespace

BBlockEdge* MilGen_NewPendingEdge(BBlock* source, int32_t kind)
{
    // The edge serves as predecessor edge of the block to come, so it records its source. Its Kind
    // is that of the branch out of the source until MilGen_StartBlock moves it to the successor
    // edge.
    BBlockEdge* e = BBlock_NewEdge();
    BBlock_SetEdgeBlock(e, source);
    e->Kind = kind;
    return e;
}

BBlockEdge* MilGen_AppendEdges(BBlockEdge* list, BBlockEdge* more)
{
    if (!more)
        return list;
    // The head of the second list starts with no predecessor before it is linked behind the first.
    // The first list may be null, so callers store the returned head.
    more->Prev = nullptr;
    return BBlock_AppendEdge(list, more);
}

void MilGen_StartBlock(void)
{
    // An open block is kept, so a caller may ask for a block without knowing whether one is open.
    // Pending edges and waiting labels are then left as they are.
    if (!MilGen_W.blockClosed)
        return;
    BBlock* b = BBlock_New();
    BBlock* last = chain_last(MilGen_W.curBlock);
    if (last) {
        last->Sequence = b;
        b->BackSequence = last;
    }
    MilGen_W.curBlock = b;
    // The pending list itself becomes the predecessor list; the edges are not copied. The loop
    // below only adds the matching successor edge in each source block and pairs the two through
    // Mate.
    b->HeadPredList = MilGen_W.pendingEdges;
    b->TailPredList = nullptr;
    for (BBlockEdge* e = MilGen_W.pendingEdges; e; e = e->Next) {
        BBlock* source = e->BBlock_;
        BBlockEdge* s = BBlock_NewEdge();
        // Kind and probability belong to the successor side. A true exit pending with probability
        // 0.01 gives a successor edge with 0.01, while its predecessor edge falls back to
        // EDGE_OTHER and -1.
        s->Kind = e->Kind;
        s->BranchProb = e->BranchProb;
        BBlock_SetEdgeBlock(s, b);
        s->Mate = e;
        e->Mate = s;
        if (source->TailSuccList) {
            BBlock_AppendEdge(source->TailSuccList, s);
        } else {
            // The source has no successor yet, so the new edge is both head and tail of its list.
            source->HeadSuccList = s;
        }
        source->TailSuccList = s;
        e->Kind = EDGE_OTHER;
        e->BranchProb = -1.0f;
        // After the loop this is the last pending edge. It stays null when nothing was pending, as
        // for a block reached through labels alone.
        b->TailPredList = e;
    }
    BBlock_NoteGraphChange();
    // The first label is read again on each round, so this ends only because MilGen_DefineLabel
    // takes the label out of the holder.
    while (CILNode* l = CIL_ListFirst(MilGen_W.labelHolder))
        MilGen_DefineLabel(b, l);
    // The edges now belong to the new block; left here they would be linked a second time into the
    // next one.
    MilGen_W.pendingEdges = nullptr;
    MilGen_W.blockClosed = false;
}

// Adds no edge, so control does not run from this block into the next. Use MilGen_FallThrough
// where it does.
void MilGen_CloseBlock(void) { MilGen_W.blockClosed = true; }

void MilGen_FallThrough(void)
{
    // A closed block has already had its exits settled, by a jump for instance, and must not get a
    // fall-through edge as well.
    if (MilGen_W.blockClosed)
        return;
    MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, MilGen_NewPendingEdge(MilGen_W.curBlock, EDGE_UNCOND));
    MilGen_W.blockClosed = true;
}

// A loop tested after its body has its head in the first body block. A loop tested before its body
// is still laid out body first: the entry edges are held back, the test block follows body and
// step, and entry and body both lead into it. In both layouts the back edge goes to the first body
// block.
void MilGen_DivideLoop(CILNode* loop, CILNode* headList1, CILNode* headList2)
{
    BBlockEdge* saved_any = MilGen_W.breakAny;
    BBlockEdge* saved_loop = MilGen_W.breakLoop;
    BBlockEdge* saved_continue = MilGen_W.continueEdges;
    // The lists start empty so that the breaks and continues found below belong to this loop;
    // those of the enclosing statement are put back at the end.
    MilGen_W.breakAny = MilGen_W.breakLoop = MilGen_W.continueEdges = nullptr;

    CILNode* info = headList1 ? headList1 : CIL_NewNode(CIL_STMTH);
    CILNode* line = CIL_NewNode(CIL_INFO);
    const int32_t stmt_no = MilGen_StmtNumberAbove(loop);
    // The info list carries the loop's statement number as an entry of its own, held as a signed
    // 4-byte constant.
    CIL_SetWord(line, 2, reinterpret_cast<uintptr_t>(Dict_LookupIntConst(ATTR_SIGNED_INT_4, (uint32_t)stmt_no, 0)));
    if (CHeaderBit(loop, 12))
        CwSet(line, 0, CHeader(line) | (1u << 13));
    CILNode* first_info = CIL_ListFirst(info);
    CIL_ListAppend(info, line);
    if (first_info) { /* to the front */
        // The entry was appended at the end but has to come first, so it is unlinked and relinked
        // before the old first entry. With an empty list the append alone has put it in place.
        CIL_ReplaceNode(line, nullptr);
        CIL_SetPrev(line, nullptr);
        CIL_SetNext(line, first_info);
        CIL_SetPrev(first_info, line);
        CIL_SetOp(info, 2, line);
        CIL_SetParent(line, info);
    }

    void* do_record = nullptr;
    // This has to run before the loop's shape is read. It may set or clear header bit 8, create
    // the LOOPH node, add the counter's step under LOOPE and replace the condition, all of which
    // the next lines fetch.
    const bool recognized = MilGen_RecognizeDoLoop(loop, &do_record);
    const bool test_after = CHeaderBit(loop, 8);
    CILNode* looph = CIL_Op(loop, 1);
    CILNode* body = CIL_Op(loop, 2);
    CILNode* loope = CIL_Op(loop, 3);
    CILNode* itrat = loope ? CIL_Op(loope, 2) : nullptr;
    if (loope && CIL_Op(loope, 3))
        divide_error(__LINE__, "LOOPEの３子が存在する");
    if (itrat && CIL_Op(itrat, 2))
        divide_error(__LINE__, "ITRATの２子が存在する");
    CILNode* cond = itrat ? CIL_Op(itrat, 1) : nullptr;

    if (looph && CIL_Op(looph, 1)) {
        MilGen_WalkStmtList(CIL_Op(looph, 1));
        if (opt_back_is_optimize)
            MilGen_W.curBlock->Kind = BB_MILGEN_DIVIDED;
    } else if (CmdLine_DebugInfo && !test_after && cond) {
        // A loop tested before its body that has no initial statements gets a constant statement
        // ahead of it here when debug information is wanted.
        MilGen_StartBlock();
        append_alone(MilGen_IntConstNode(0));
    }
    if (looph && CIL_Op(looph, 2))
        MilGen_WalkStmtList(CIL_Op(looph, 2));

    MilGen_FallThrough();
    // For a loop tested before its body these edges wait until the head is started after the body.
    // If they stayed pending, the first pass would enter the body without a test.
    BBlockEdge* entry = MilGen_W.pendingEdges;
    if (!test_after)
        MilGen_W.pendingEdges = nullptr;
    MilGen_StartBlock();
    BBlock* first = MilGen_W.curBlock;
    BBlock* head = nullptr;
    if (test_after) {
        // The body block is entered directly and is the target of the back edge, so it is the head
        // and takes the loop information before the body's own statements.
        head = first;
        make_loop_head(head, recognized, info, headList2);
    }

    CILNode* saved_info_list = MilGen_W.loopInfoList;
    MilGen_W.loopInfoList = info;
    if (body)
        MilGen_WalkStmtList(body);
    if (MilGen_W.continueEdges) {
        // A continue goes to the step, not past it. The end of the body and the continue edges
        // therefore meet in a new block, which the step list or the test then opens.
        MilGen_FallThrough();
        MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, MilGen_W.continueEdges);
        MilGen_W.continueEdges = nullptr;
    }
    if (loope && CIL_Op(loope, 1))
        MilGen_WalkStmtList(CIL_Op(loope, 1));

    // Starts the block for the test. In a loop tested before its body it joins the end of the step
    // with the saved entry edges and becomes the head. Otherwise an open block is simply
    // continued, so the test can share it with the end of the body.
    auto start_head_before_test = [&]() {
        if (!test_after) {
            MilGen_FallThrough();
            MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, entry);
            MilGen_StartBlock();
            head = MilGen_W.curBlock;
            make_loop_head(head, recognized, info, headList2);
        } else {
            MilGen_StartBlock();
        }
    };
    if (!cond) {
        start_head_before_test();
        MilGen_CloseBlock();
        // Without a condition the loop goes back unconditionally.
        BBlock_Connect(MilGen_W.curBlock, first, EDGE_UNCOND);
        // Nothing leaves such a loop by its test, so what follows is reached through the break
        // edges added below.
        MilGen_W.pendingEdges = nullptr;
    } else {
        BBlockEdge* saved_true = MilGen_W.trueExits;
        BBlockEdge* saved_false = MilGen_W.falseExits;
        MilGen_W.trueExits = MilGen_W.falseExits = nullptr;
        CIL_DetachNode(cond);
        CIL_SetOp(itrat, 1, nullptr);
        CILNode* test = CIL_NewNode(CIL_IF);
        // The condition gets its new parent before it is walked, because the walk may replace the
        // node, as MilGen_DivideCondExpr does, and the test must then hold the replacement.
        MilGen_SetOperand(test, 1, cond);
        start_head_before_test();
        MilGen_WalkCondExpr(cond, true);
        append_alone(test);
        MilGen_CloseBlock();
        BBlock* back;
        // With a single true exit the block that branches can itself jump back to the body. With
        // none or several, an extra tail block gathers them so that there is still just one back
        // edge.
        if (count(MilGen_W.trueExits) == 1) {
            back = MilGen_W.trueExits->BBlock_;
            BBlock_Connect(back, first, EDGE_TAKEN);
        } else {
            MilGen_W.pendingEdges = MilGen_W.trueExits;
            MilGen_StartBlock();
            MilGen_W.curBlock->Kind = BB_LOOP_TAIL;
            MilGen_CloseBlock();
            back = MilGen_W.curBlock;
            BBlock_Connect(back, first, EDGE_UNCOND);
        }
        // The false exits are still pending and not yet linked, so the back edge must be the one
        // successor at this point.
        if (BBlock_NumSucc(back) != 1)
            divide_error(__LINE__, "itartのBBがおかしい");
        // The false exits are the normal way out of the loop; the breaks are joined to them below.
        MilGen_W.pendingEdges = MilGen_W.falseExits;
        MilGen_W.trueExits = saved_true;
        MilGen_W.falseExits = saved_false;
    }
    if (!head)
        divide_error(__LINE__, "ループヘッダが存在しない");
    if (!MilGen_W.innerLoopDone)
        head->Words[0] |= 1u << 4;
    if (do_record)
        head->DoLoop = do_record;
    MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, MilGen_W.breakAny);
    MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, MilGen_W.breakLoop);
    MilGen_W.breakAny = saved_any;
    MilGen_W.breakLoop = saved_loop;
    MilGen_W.continueEdges = saved_continue;
    MilGen_W.loopInfoList = saved_info_list;
}

// Descends through nested lists by their first element, so the answer rests on the first statement
// found; what follows it is not looked at. A null or empty list gives false.
bool MilGen_IsGotoOnly(const CILNode* list)
{
    const CILNode* n = list;
    while (n && (CIL_Code(n) == CIL_STMTH || CIL_Code(n) == CIL_OPLST))
        n = CIL_ListFirst(n);
    return n && CIL_Code(n) == CIL_GOTO;
}

// The IF statement closes its block after the condition. The true exits lead to the then part, the
// false exits to the else part or past the statement, and the ends of both parts are left pending
// for the next block.
void MilGen_DivideIf(CILNode* ifs, CILNode* heldInfo)
{
    BBlockEdge* saved_true = MilGen_W.trueExits;
    BBlockEdge* saved_false = MilGen_W.falseExits;
    MilGen_W.trueExits = MilGen_W.falseExits = nullptr;
    CILNode* then_list = CIL_Op(ifs, 2);
    CILNode* else_list = CIL_Op(ifs, 3);
    if (then_list) {
        // Both branches are taken off first, so the statement appended below carries the condition
        // alone and the branches go to blocks of their own.
        CIL_DetachNode(then_list);
        CIL_SetOp(ifs, 2, nullptr);
    }
    if (else_list) {
        CIL_DetachNode(else_list);
        CIL_SetOp(ifs, 3, nullptr);
    }
    const bool goto_only = opt_back_is_optimize && then_list && !else_list && MilGen_IsGotoOnly(then_list);
    if (!CIL_Op(ifs, 1))
        divide_error(__LINE__, "IFノードに条件がない");
    MilGen_WalkCond(CIL_Op(ifs, 1), true);
    MilGen_AppendStmt(ifs, nullptr, MilGen_W.curBlock);
    MilGen_CloseBlock();

    if (!heldInfo) {
        if (goto_only) {
            // The branch that jumps away is taken as the unlikely one. With a high probability of
            // 0.9 the true exit gets 0.1 and the false exit 0.9. Only the first edge of each exit
            // list is given a value.
            const float p = opt_cflow_high_prob;
            if (MilGen_W.trueExits)
                MilGen_W.trueExits->BranchProb = 1.0f - p;
            if (MilGen_W.falseExits)
                MilGen_W.falseExits->BranchProb = p;
        }
    } else {
        // The texts of the entries are joined with blanks into one option string. Each text ends
        // at its first zero byte or at its constant's size, whichever comes first.
        std::string text;
        for (CILNode* e = CIL_ListFirst(heldInfo); e; e = CIL_Next(e)) {
            const Csym* c = reinterpret_cast<const Csym*>(CIL_Word(e, 2));
            if (!c)
                continue;
            std::string t(reinterpret_cast<const char*>(c->ConstValue), (size_t)(c->ByteSize > 0 ? c->ByteSize : 0));
            t.resize(std::min(t.size(), t.find('\0')));
            if (!text.empty())
                text += ' ';
            text += t;
        }
        // Slots 0, 2 and 4 start at -1, so a setting the parser leaves alone passes none of the
        // tests below. A 0 or 1 in slot 0 makes the true exit unlikely, and in slot 2 the false
        // exit.
        intptr_t m[6] = {-1, 0, -1, 0, -1, 0};
        CmdLine_ParseMOptions(m, text.c_str());
        if ((m[0] == 0 || m[0] == 1) && MilGen_W.trueExits)
            MilGen_W.trueExits->BranchProb = 0.01f;
        if ((m[2] == 0 || m[2] == 1) && MilGen_W.falseExits)
            MilGen_W.falseExits->BranchProb = 0.01f;
        // Slot 4 is kept on the MIL statement itself, and only when the block does end in an IF.
        // Values other than 1 and 2 are stored as 0.
        if (ILNode* last = BBlock_GetEndStmt(MilGen_W.curBlock, 0))
            if (IL_Kind(last) == IL_IF)
                IL_SetWord32(last, 2, (m[4] == 1 || m[4] == 2) ? (int32_t)m[4] : 0);
    }

    // With no then part these edges simply stay pending, since the block is closed and the
    // fall-through below adds nothing.
    MilGen_W.pendingEdges = MilGen_W.trueExits;
    if (then_list) {
        MilGen_WalkStmtList(then_list);
        // Gives the end of the branch a block even when its last statement closed one, so that the
        // edges and labels waiting there are taken up before the branches join.
        MilGen_StartBlock();
    }
    MilGen_FallThrough();
    if (!else_list) {
        MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, MilGen_W.falseExits);
    } else {
        // The exits of the then part must not run into the else part, so they wait here until it
        // has been lowered.
        BBlockEdge* aside = MilGen_W.pendingEdges;
        MilGen_W.pendingEdges = MilGen_W.falseExits;
        MilGen_WalkStmtList(else_list);
        MilGen_StartBlock();
        MilGen_FallThrough();
        MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, aside);
    }
    MilGen_W.trueExits = saved_true;
    MilGen_W.falseExits = saved_false;
}

// The block that evaluates the value gets references to the case labels and ends there. The body
// is entered through those labels, and breaks and the end of the body come together after it.
void MilGen_DivideSwitch(CILNode* sw)
{
    BBlockEdge* saved_any = MilGen_W.breakAny;
    BBlockEdge* saved_switch = MilGen_W.breakSwitch;
    MilGen_W.breakAny = MilGen_W.breakSwitch = nullptr;
    CILNode* body = CIL_Op(sw, 3);
    if (body) {
        CIL_DetachNode(body);
        CIL_SetOp(sw, 3, nullptr);
    }
    CILNode* casel = CIL_Op(sw, 2);
    if (!CIL_Op(sw, 1) || !casel || CIL_Code(casel) != CIL_CASEL)
        divide_error(__LINE__, "switch文の形が不正");
    CILNode* value = MilGen_PromoteOperand(CIL_Op(sw, 1));
    value = MilGen_WalkExpr(value, true);
    MilGen_DropSideEffects();

    // A default label of -1 means the source has none. A fresh label is then made to stand after
    // the switch, so a value that matches no case skips the body.
    if ((int32_t)Cw(casel, 2) == -1) {
        const int32_t label = MilGen_W.curFunc->LabelCounter++;
        CILNode* labdf = CIL_NewNode(CIL_LABDF);
        CwSet(labdf, 1, (uint32_t)label);
        CwSet(casel, 2, (uint32_t)label);
        // The slot holds a single statement, so it must be free when the label is put there.
        if (MilGen_W.insertAfter)
            divide_error(__LINE__, "switch文の後に挿入する文が二つある");
        MilGen_W.insertAfter = labdf;
    }
    const int32_t cases = (int32_t)Cw(casel, 1);
    const int32_t default_label = (int32_t)Cw(casel, 2);
    if (cases == -1)
        divide_error(__LINE__, "switch文にラベルが一つもない");
    // With only a default there is nothing to choose. The value is still evaluated as a statement,
    // for its effects, and the block goes straight to the default label.
    if (cases == 0) {
        CIL_DetachNode(value);
        CIL_SetOp(sw, 1, nullptr);
        append_alone(value);
        MilGen_AddGotoRef(MilGen_W.curBlock, default_label);
    } else {
        MilGen_AppendStmt(sw, nullptr, MilGen_W.curBlock);
        for (CILNode* c = CIL_ListFirst(casel); c; c = CIL_Next(c))
            MilGen_AddCaseRef(MilGen_W.curBlock, (int32_t)Cw(c, 1));
        MilGen_AddCaseRef(MilGen_W.curBlock, default_label);
    }
    MilGen_CloseBlock();
    // Control does not fall from the value into the first statement of the body, so nothing may be
    // left pending here.
    MilGen_W.pendingEdges = nullptr;
    if (body)
        MilGen_WalkStmtList(body);
    MilGen_FallThrough();
    MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, MilGen_W.breakAny);
    MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, MilGen_W.breakSwitch);
    MilGen_W.breakAny = saved_any;
    MilGen_W.breakSwitch = saved_switch;
}

// Labels are numbered ahead of the walk. With the counter at 5 and three sections, the sections
// get 5, 6 and 7, the end label is 8, and the counter is left at 9.
void MilGen_DivideSectionList(CILNode* seclist, CILNode* pending)
{
    FunctionRecord* f = MilGen_W.curFunc;
    MilGen_SectionLabelCounter = f->LabelCounter;
    int32_t number = f->LabelCounter;
    // The copy carries just the section labels. It is freed once the statement is made, while the
    // original list is still needed for the walk below.
    CILNode* copy = CIL_CopyNode(seclist);
    for (CILNode* e = CIL_ListFirst(seclist); e; e = CIL_Next(e))
        if (CIL_Code(e) == CIL_SECLAB) {
            MilGen_AddSectionRef(MilGen_W.curBlock, number++);
            CIL_ListAppend(copy, CIL_CopyNode(e));
        }
    const int32_t end_label = number;
    if (pending)
        for (CILNode* e = CIL_ListFirst(pending); e; e = CIL_Next(e))
            MilGen_AppendStmt(e, nullptr, MilGen_W.curBlock);
    /* A SECLIST node has no payload words (its size is the header's): the
     * count and the end label go on the MIL statement made from it. */
    const int32_t sections = end_label - f->LabelCounter;
    append_alone(copy);
    // Read at once, since this names the last MIL statement made and the next append would change
    // it.
    ILNode* list = MilGen_LastMilStmt;
    if (!list || IL_Kind(list) != IL_SECTION_LIST)
        divide_error(__LINE__, "セクションリストの文がない");
    IL_SetWord32(list, 2, sections);
    IL_SetWord32(list, 3, end_label);
    MilGen_CloseBlock();
    BBlockEdge* aside = MilGen_W.pendingEdges;
    // Edges pending before the list must not lead into its first section; they are joined again
    // behind the end label.
    MilGen_W.pendingEdges = nullptr;

    BBlockEdge* saved_ends = MilGen_W.sectionEnds;
    MilGen_W.sectionEnds = nullptr;
    for (CILNode* e = CIL_ListFirst(seclist); e;) {
        // Fetched before the walk, which may take the element out of the list.
        CILNode* next = CIL_Next(e);
        MilGen_WalkSectionIL(e);
        e = next;
    }
    MilGen_CloseBlock();
    // The last section does not fall through; the recorded section ends are what leads to the
    // block after the list.
    MilGen_W.pendingEdges = MilGen_W.sectionEnds;
    MilGen_W.sectionEnds = saved_ends;
    MilGen_StartBlock();
    // The walk has to use up exactly the numbers given out above. Any difference would make the
    // references point to the wrong sections.
    if (f->LabelCounter != end_label)
        divide_error(__LINE__, "ラベル番号がおかしい");
    f->LabelCounter = end_label + 1;
    CILNode* labdf = CIL_NewNode(CIL_LABDF);
    CwSet(labdf, 1, (uint32_t)end_label);
    CIL_ListAppend(MilGen_W.labelHolder, labdf);
    MilGen_DefineLabel(MilGen_W.curBlock, labdf);
    MilGen_FallThrough();
    MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, aside);
}

CILNode* MilGen_DivideCondExpr(CILNode* n, bool valueUsed)
{
    // Effects still waiting from operands to the left must happen before the branch, not inside
    // one of the arms.
    MilGen_FlushSideEffects();
    BBlockEdge* saved_true = MilGen_W.trueExits;
    BBlockEdge* saved_false = MilGen_W.falseExits;
    MilGen_W.trueExits = MilGen_W.falseExits = nullptr;
    // Kept now because both arms are converted to it.
    const TypePair type = CType(n);
    CILNode* c = CIL_Op(n, 1);
    CILNode* values[2] = {CIL_Op(n, 2), CIL_Op(n, 3)};
    if (!c || !values[0] || !values[1])
        divide_error(__LINE__, "CONDノードの子が足りない");
    // The node loses its operands but keeps its place in the surrounding expression, which is
    // where the temporary will be put and how its statement is found.
    for (int i = 1; i <= 3; ++i) {
        if (CILNode* op = CIL_Op(n, i))
            CIL_SetParent(op, nullptr);
        CIL_SetOp(n, i, nullptr);
    }
    CILNode* test = CIL_NewNode(CIL_IF);
    MilGen_SetOperand(test, 1, c);
    MilGen_WalkCond(c, true);
    append_alone(test);
    MilGen_CloseBlock();

    BBlockEdge* false_aside = MilGen_W.falseExits;
    MilGen_W.pendingEdges = MilGen_W.trueExits;
    CILNode* temp = nullptr;
    BBlock* arms[2] = {};
    /* each arm is a statement of its own: the temporaries taken before the
     * expression (its left operands) are not free in the arms */
    MilGen_EnterArms(MilGen_OwnerStmtList(n));
    for (int arm = 0; arm < 2; ++arm) {
        if (arm == 1)
            MilGen_W.pendingEdges = false_aside;
        MilGen_StartBlock();
        CILNode* holder = CIL_NewNode(CIL_STMTH);
        CwSet(holder, 1, (uint32_t)MilGen_StmtNumberAbove(n));
        CIL_ListAppend(holder, values[arm]);
        CILNode* v = MilGen_ConvertTo(type, values[arm]);
        const int32_t k = CKind(v);
        // Two types of one kind can still differ, for instance in size or sign. The conversion is
        // then made explicit, so that both arms deliver exactly the result type.
        if (k == CKind(n) && (k == ATTR_KIND_INTEGER || k == ATTR_KIND_FIXED || k == ATTR_KIND_ACCUM) &&
            !SameType(CType(v), type))
            v = MilGen_WrapConv(type, v);
        if (valueUsed) {
            v = MilGen_WalkExpr(v, true);
            MilGen_DropSideEffects();
            // The temporary is made once, in the first arm, and the second arm stores into the
            // same one.
            if (!temp)
                temp = MilGen_NewTempFor(n);
            // The value moves from the holder into the assignment, which is then put in the holder
            // in its stead and freed with it.
            CIL_DetachNode(v);
            CILNode* asg = MilGen_MakeAssign(CIL_CopyTree(temp), v);
            CIL_ListAppend(holder, asg);
            MilGen_AppendStmt(asg, nullptr, MilGen_W.curBlock);
        } else {
            MilGen_WalkExpr(v, false);
        }
        MilGen_FreeTree(holder);
        MilGen_CloseBlock();
        // Taken after the arm has been walked, because a conditional nested in it leaves a later
        // block current.
        arms[arm] = MilGen_W.curBlock;
    }
    MilGen_LeaveArms();
    // The block after the expression is entered from the ends of the two arms.
    MilGen_W.pendingEdges = MilGen_NewPendingEdge(arms[0], EDGE_UNCOND);
    MilGen_W.pendingEdges = MilGen_AppendEdges(MilGen_W.pendingEdges, MilGen_NewPendingEdge(arms[1], EDGE_UNCOND));
    MilGen_W.trueExits = saved_true;
    MilGen_W.falseExits = saved_false;
    MilGen_StartBlock();
    if (valueUsed) {
        CILNode* ref = CIL_CopyTree(temp);
        MilGen_Replace(n, ref);
        MilGen_FreeTree(n);
        MilGen_FreeTree(temp);
        return ref;
    }
    CIL_DetachNode(n);
    MilGen_FreeTree(n);
    // The node has been freed; null tells the caller that no value is left in its place.
    return nullptr;
}

CILNode* MilGen_SpillToTemp(CILNode* assign)
{
    MilGen_FlushSideEffects();
    // The temporary comes first: making one may append an allocation call, and MilGen_AssignTemp
    // below works on the last statement appended, which has to be the assignment itself.
    CILNode* temp = MilGen_NewTempFor(assign);
    MilGen_AppendStmt(assign, nullptr, MilGen_W.curBlock);
    MilGen_AssignTemp(temp);
    CILNode* ref = CIL_CopyTree(temp);
    MilGen_Replace(assign, ref);
    MilGen_FreeTree(assign);
    MilGen_FreeTree(temp);
    return ref;
}
