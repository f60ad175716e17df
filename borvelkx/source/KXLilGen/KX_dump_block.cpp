/*
 * The LIL dump of a basic block: its "BB" line with the block's kind, count
 * and marks, its labels, one line per statement and the edge that leaves it.
 */
#include <cstdio>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MDUMP/mdump_kinds.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "platform/mbcs.h"

namespace {

/* The block's flag words: the first holds the switch mark, the stack offset
 * that the second word keeps and the tail call; the third the innermost-loop
 * mark. */
enum : uint32_t {
    BB_MARK_SWITCH = 1u << 6,
    BB_MARK_STACK_OFFSET = 1u << 7,
    BB_MARK_TAIL_CALL = 1u << 8,
    BB_MARK_INNERMOST_LOOP = 1u << 0
};

const BBlockEdge* FirstEdgeOf(const BBlock* b, int32_t kind)
{
    for (const BBlockEdge* e = b ? b->HeadSuccList : nullptr; e; e = e->Next)
        if (e->Kind == kind)
            return e;
    return nullptr;
}

/* The source line of a statement number from the unit's statement table
 * (0 when the table has no such record). */
int32_t SourceLine(int32_t no)
{
    const int32_t count = MilGen_FileInfo ? MilGen_FileInfo->NumOfStmts : 0;
    if (!StatementPositionTable || no < 0 || no >= count)
        return 0;
    return (int32_t)(StatementPositionTable[2 * no] >> 8);
}

void StatementPrefix(FILE* f, const ILNode* head)
{
    const int32_t no = IL_Word32(head, LIL_WORD_STMT_NO);
    if (opt_lopt_stmt_no_dump && current_scope) {
        /* the statement's optimizer record: its first word is its order */
        const StmtNumber* order = IL_WordPtr<StmtNumber>(head, IL_WORD_STMT_ORDER);
        std::fprintf(f, "%8x(%08d):", order ? (unsigned)order->Order : 0u, no);
        return;
    }
    if (opt_lopt_line_no_dump) {
        if (no < 0)
            std::fprintf(f, "(%05d)[-----]:", no);
        else
            std::fprintf(f, "(%05d)[%05d]:", no, SourceLine(no));
        return;
    }
    if (opt_lilgen_stmtdump) {
        std::fprintf(f, " %05d [0x%08x] : ", no, mdump::Identity(head));
        return;
    }
    std::fputs("    ", f);
}

} // namespace

BBlock* LIL_GetSuccOfEdgeKind(const BBlock* block, int32_t kind)
{
    if (const BBlockEdge* e = FirstEdgeOf(block, kind))
        return e->BBlock_;
    LogicalError("KXLilGen/KX_dump", __LINE__, 1, "ここには来ないはず", nullptr);
}

void LIL_DumpEdgeList(FILE* f, const BBlockEdge* first)
{
    if (!first) {
        std::fputs("None\n", f);
        return;
    }
    int32_t on_line = 0;
    for (const BBlockEdge* e = first; e; e = e->Next) {
        if (on_line > 0)
            std::fputs(", ", f);
        std::fprintf(f, "BB%d", e->BBlock_ ? e->BBlock_->Number : -1);
        if (++on_line == 8) {
            std::fputs("\n                ", f);
            on_line = 0;
        }
    }
    std::fputc('\n', f);
}

void LIL_DumpLabelList(FILE* f, const ILNode* list)
{
    if (!list)
        return;
    const int32_t kind = IL_Kind(list);
    if (kind != (kind > IL_MAX_MIL_PRINCIPLE_CODE ? IL_LIL_LABEL_DEF_LIST : IL_LABEL_DEF_LIST)) {
        Plat_PrintShiftJis(f, "<%s>\n", "<LABEL_DEF_LIST>クラスのノードでない");
        return;
    }
    const ILNode* last = IL_ListLast(list);
    for (const ILNode* e = IL_ListFirst(list); e; e = IL_NextElement(e)) {
        std::fprintf(f, "L%d:\n", IL_Word32(e, IL_WORD_LABEL_NO));
        if (e == last)
            break;
    }
}

void LIL_DumpBranchEdges(FILE* f, const BBlock* b)
{
    float taken = -1.0f, not_taken = -1.0f;
    for (const BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
        (e->Kind == EDGE_TAKEN ? taken : not_taken) = e->BranchProb;
    const BBlockEdge* t = FirstEdgeOf(b, EDGE_TAKEN);
    const BBlockEdge* nt = FirstEdgeOf(b, EDGE_NOT_TAKEN);
    std::fprintf(f, "   (taken: BB%d (", t && t->BBlock_ ? t->BBlock_->Number : -1);
    taken == -1.0f ? std::fputs("-),", f) : std::fprintf(f, "%g),", (double)taken);
    std::fprintf(f, " not-taken: BB%d (", nt && nt->BBlock_ ? nt->BBlock_->Number : -1);
    not_taken == -1.0f ? std::fputs("-))\n", f) : std::fprintf(f, "%g))\n", (double)not_taken);
}

void LIL_DumpBBlock(FILE* f, const BBlock* b)
{
    if (!b)
        return;
    std::fprintf(f, "BB%d:\t", b->Number);
    if (b->TripCount != -1.0f)
        std::fprintf(f, "/* count = %g */ ", (double)b->TripCount);
    static const char* const kinds[] = {"",
                                        "/* start */",
                                        "/* end */",
                                        "/* func prolog */",
                                        "/* func epilog */",
                                        "/* entry prolog */",
                                        "/* entry epilog */",
                                        "/* loop header */",
                                        "/* entry */",
                                        "/* gathered loop tail */"};
    if (b->Kind >= 0 && b->Kind <= 9)
        std::fputs(kinds[b->Kind], f);
    else
        Plat_PrintShiftJis(f, "<%s>", "変な基本ブロック識別子が現れた");
    const uint32_t marks = (uint32_t)b->Words[0];
    if (marks & BB_MARK_SWITCH)
        std::fputs("<swi>", f);
    if (marks & BB_MARK_STACK_OFFSET)
        std::fprintf(f, "<sp:%d>", (int32_t)(uint32_t)b->Words[1]);
    if (marks & BB_MARK_TAIL_CALL)
        std::fputs("<TailCall>", f);
    if ((uint32_t)b->Words[2] & BB_MARK_INNERMOST_LOOP)
        std::fputs("<InInnerMostLoop>", f);
    if (const VectorizeRecord* r = b->Ext ? b->Ext->Ext_Vectorize : nullptr; r && r->Pipelined) {
        std::fputs(" /* ", f);
        if (r->Applied)
            std::fputs("[SwplApplied]", f);
        if (r->SpillGen)
            std::fputs("[SpillGen]", f);
        std::fprintf(f, "[Pitch=%d][SlideMode=%d] */  ", r->Pitch, r->SlideMode);
        static const char* const stages[] = {"", "[SWPL_PROLOGUE]", "[SWPL_KERNEL]", "[SWPL_EPILOGUE]"};
        if (r->Role >= 1 && r->Role <= 3)
            std::fputs(stages[r->Role], f);
    }
    std::fputc('\n', f);
    if (opt_lopt_bbinfo_dump) {
        std::fputs("  /*-- BBlock Information Start --*/\n    PredBBlock: ", f);
        LIL_DumpEdgeList(f, b->HeadPredList);
        std::fputs("    SuccBBlock: ", f);
        LIL_DumpEdgeList(f, b->HeadSuccList);
        std::fputs("  /*-- BBlock Information End --*/\n", f);
    }
    LIL_DumpLabelList(f, b->Label);
    const ILNode* last_tree = nullptr;
    if (const ILNode* list = b->Stmt; IL_IsList(list)) {
        const ILNode* last = IL_ListLast(list);
        for (const ILNode* head = IL_ListFirst(list); head; head = IL_NextElement(head)) {
            if (IL_Kind(head) == IL_LIL_STMT_HEAD) {
                const uint32_t marks = (uint32_t)IL_Word32(head, LIL_WORD_STMT_FLAGS);
                if (marks & STMT_EPILOG_START)
                    std::fputs("[EpilogStart]\n", f);
                if (marks & (1u << 3))
                    std::fputs("[EpilogStartWithoutLineNo]\n", f);
                StatementPrefix(f, head);
                last_tree = IL_Op(head, 1);
                LIL_DumpNode(f, last_tree);
                std::fputc('\n', f);
                if (marks & (1u << 4))
                    std::fputs("[EpilogEndWithoutLineNo]\n", f);
            } else {
                std::fputs("    ", f);
                last_tree = head;
                LIL_DumpNode(f, head);
                std::fputc('\n', f);
            }
            if (head == last)
                break;
        }
    }
    switch (Hopt_GetBBlockExitKind(b)) {
    case HOPT_EXIT_UNCOND:
        if (!(opt_lilgen_gen_goto && last_tree && IL_Kind(last_tree) == IL_GOTO))
            std::fprintf(f, "    (goto BB%d;)\n", Hopt_GetSuccOfEdgeKind(b, EDGE_UNCOND)->Number);
        break;
    case HOPT_EXIT_BRANCH: LIL_DumpBranchEdges(f, b); break;
    default: break;
    }
    std::fputc('\n', f);
}
