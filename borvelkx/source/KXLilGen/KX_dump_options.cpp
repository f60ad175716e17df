/*
 * Two services of the LIL dump: the listing of LIL generation's options
 * after a function, and the statement-tree file, which shows the list
 * structure of each block's statements with the identities that the dump's
 * statement prefixes print, so that a line of the dump can be found in the
 * tree.
 */
#include <cstdio>

#include "BBlock/bblock_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/KX_dump.h"
#include "KXLilGen/lil_gen.h"
#include "MDUMP/mdump_kinds.h"
#include "Option/kx_option.h"

namespace {

// Writes two listings to a FILE: the settings of LIL generation by name, and the statement lists
// of basic blocks as linked nodes. For the second, LIL_TreeDumpBBlock prints the block number and
// passes the block's list to LIL_TreeDumpStmtList, which follows the links and has
// LIL_TreeDumpStmtHead describe each statement. Nodes are shown by identity, so that the links of
// one entry can be matched with the other entries. Nothing is kept between calls.
const char* Truth(int32_t v) { return v == 1 ? "TRUE" : "FALSE"; }
uint32_t Id(const void* p) { return mdump::Identity(p); }

} // namespace

// Three kinds get names of their own before the common table is asked. IL_KIND_COUNT has to be
// tested ahead of the range check, which excludes it and would turn it into a question mark.
const char* LIL_KindName(int32_t kind)
{
    if (kind == IL_MACHINE_CALL)
        return "LIL_CALL";
    if (kind == IL_DECIMAL)
        return "E_DECIMAL";
    if (kind == IL_KIND_COUNT)
        return "MAX_PRINCIPLE_CODE";
    return kind >= 0 && kind < IL_KIND_COUNT ? IL_KindName(kind) : "?";
}

void LIL_DumpLilGenOptions(FILE* f)
{
    static const char* const methods[] = {"DIVCPU",        "DIVPERIPHERAL", "DIVNOMASK",
                                          "DIVCPU_NOSET",  "DIVCPU_INLINE", "DIVCPU_RUNTIME"};
    std::fputs("\n", f);
    // The range test guards the index into the six method names; any other setting is printed as a
    // number.
    if (opt_lilgen_kxc_division >= 0 && opt_lilgen_kxc_division <= 5)
        std::fprintf(f, "LilGen_Option_KXC_Division = %s\n", methods[opt_lilgen_kxc_division]);
    else
        std::fprintf(f, "LilGen_Option_KXC_Division = %d\n", (int)opt_lilgen_kxc_division);
    // Each line is itself the format string, so an entry must hold exactly one %s. The array is
    // not static, so the values are read afresh on every call; a static one would keep those of
    // the first.
    const struct {
        const char* line;
        int32_t value;
    } lines[] = {
        {"LilGen_Option_KX_MulBitConst = %s\n", (int32_t)opt_lilgen_kx_mul_bit_const},
        {"LilGen_Option_KX_TempCall = %s\n", (int32_t)opt_lilgen_kx_temp_call},
        {"LilGen_Option_KX_BaseCopy = %s\n", (int32_t)opt_lilgen_kx_base_copy},
        {"LilGen_Option_KX_1st_Operand = %s\n", (int32_t)opt_lilgen_kx_1st_operand},
        {"LilGen_Option_KX_AutoLocation = %s\n", (int32_t)opt_lilgen_kx_autolocation},
        {"LilGen_Option_KX_And_0xff = %s\n", (int32_t)opt_lilgen_kx_and_0xff},
        {"LilGen_Option_KXC_Rtnext = %s\n", (int32_t)opt_lilgen_kxc_rtnext},
        {"LilGen_Option_KXC_Fpscr_Aggressive = %s\n", (int32_t)opt_lilgen_kxc_fpscr_aggressive},
        {"LilGen_Option_KXC_Dmul = %s\n", (int32_t)opt_lilgen_kxc_dmul},
        {"LilGen_Option_KXC_BlockCopy = %s\n", (int32_t)opt_lilgen_kxc_blockcopy},
        {"LilGen_Option_KXC_Double_2_Regs= %s\n", (int32_t)opt_lilgen_kxc_double_2_regs},
        {"LilGen_Option_KXC_Pack_Runtime = %s\n", (int32_t)lilPackRuntime()},
        {"LilGen_Option_KXC_Logic_Gbr = %s\n", (int32_t)opt_lilgen_kxc_logic_gbr},
        {"LilGen_Option_KXC_Fpchg = %s\n", (int32_t)opt_lilgen_kxc_fpchg},
        {"LilGen_Option_KXC_Speed_Div = %s\n", (int32_t)opt_lilgen_kxc_speed_div},
        {"LilGen_Option_KXC_Strict_Ansi = %s\n", (int32_t)opt_lilgen_kxc_strict_ansi},
        {"LilGen_Option_KXC_Return_Debug = %s\n", (int32_t)opt_lilgen_kxc_return_debug},
    };
    // Only the value 1 reads as TRUE; any other number, such as 2, reads as FALSE.
    for (const auto& l : lines)
        std::fprintf(f, l.line, Truth(l.value));
    std::fputs("\n", f);
}

// Describes one statement: number, identity, neighbours and the kind of its tree. A null head
// writes nothing, and a node of another kind gets one starred line, because the statement words
// are read only from a real head.
void LIL_TreeDumpStmtHead(FILE* f, const ILNode* head)
{
    if (!head)
        return;
    if (IL_Kind(head) != IL_LIL_STMT_HEAD) {
        std::fprintf(f, " ***** [0x%08x] : %s\n", Id(head), LIL_KindName(IL_Kind(head)));
        return;
    }
    // The parent may be a link that ties the statement into a list. The line above the table shows
    // this direct parent, while the Parent row shows the list behind the link.
    const ILNode* link = IL_Parent(head);
    std::fprintf(f, " %05d [0x%08x] : ", IL_Word32(head, LIL_WORD_STMT_NO), Id(head));
    std::fprintf(f, "%s <Parent:0x%08x>\n", LIL_KindName(IL_Kind(head)), Id(link));
    const bool through_link = IL_IsLink(link);
    std::fprintf(f, "         Parent           [0x%08x]\n", Id(through_link ? IL_LinkList(link) : link));
    // Only a link has neighbours, so a head that hangs directly under another node shows the null
    // identity in this row and the next.
    std::fprintf(f, "         PreviousVarChild [0x%08x]\n", Id(through_link ? IL_LinkPrev(link) : nullptr));
    std::fprintf(f, "         NextVarChild     [0x%08x]\n", Id(through_link ? IL_LinkNext(link) : nullptr));
    const ILNode* tree = IL_Op(head, 1);
    std::fprintf(f, "         FirstChild       [0x%08x] -> ", Id(tree));
    if (!tree)
        return;
    // An assignment shows the kinds of both sides, with NULL for an absent one; other trees show
    // only their own kind.
    if (IL_Kind(tree) == IL_LIL_ASSIGN)
        std::fprintf(f, "%s = %s\n", IL_Op(tree, 1) ? LIL_KindName(IL_Kind(IL_Op(tree, 1))) : "NULL",
                     IL_Op(tree, 2) ? LIL_KindName(IL_Kind(IL_Op(tree, 2))) : "NULL");
    else
        std::fprintf(f, "%s\n", LIL_KindName(IL_Kind(tree)));
}

// Prints the two ends of the list, then every element reached from the first. A null node or one
// that is not a list is passed over silently.
void LIL_TreeDumpStmtList(FILE* f, const ILNode* list)
{
    if (!list || IL_Shape(list) != IL_SHAPE_LIST)
        return;
    std::fprintf(f, "%s [0x%08x]\n", LIL_KindName(IL_Kind(list)), Id(list));
    const ILNode* first = IL_ListFirst(list);
    const ILNode* last = IL_ListLast(list);
    // The statement number is read only from a statement head; an empty end or another kind of
    // node gives 0, printed as 00000.
    auto number = [](const ILNode* e) {
        return e && IL_Kind(e) == IL_LIL_STMT_HEAD ? IL_Word32(e, LIL_WORD_STMT_NO) : 0;
    };
    std::fprintf(f, "  HeadOfVarChild [0x%08x] -> StmtNo.%05d %s\n", Id(first), number(first),
                 first ? LIL_KindName(IL_Kind(first)) : "NULL");
    std::fprintf(f, "  TailOfVarChild [0x%08x] -> StmtNo.%05d %s\n\n", Id(last), number(last),
                 last ? LIL_KindName(IL_Kind(last)) : "NULL");
    // Bounds the walk, so a list whose links run in a circle without meeting the last element
    // still ends.
    int32_t guard = 0;
    for (const ILNode* e = first; e && guard < 1000000; ++guard) {
        // The walk steps from element to element and looks up the link of each one. An element
        // without a link ends it, as there is no next to follow.
        const ILNode* link = IL_LinkOf(e);
        if (!IL_IsLink(link))
            break;
        std::fprintf(f, "  %s [0x%08x] {\n", LIL_KindName(IL_Kind(link)), Id(link));
        std::fprintf(f, "    <Parent:0x%08x, Previous:0x%08x, Next:0x%08x>\n", Id(IL_LinkList(link)),
                     Id(IL_LinkPrev(link)), Id(IL_LinkNext(link)));
        std::fprintf(f, "     FirstChild [0x%08x] ->\n", Id(e));
        LIL_TreeDumpStmtHead(f, e);
        std::fputs("  }\n", f);
        // The recorded tail ends the walk even if its link names a further element.
        if (e == last)
            break;
        e = IL_LinkNext(link);
    }
}

// A block without statements still prints its heading, so every block passed in shows up in the
// file; a null block prints nothing.
void LIL_TreeDumpBBlock(FILE* f, const BBlock* block)
{
    if (!block)
        return;
    std::fprintf(f, "\nBB%d:\n", block->Number);
    if (block->Stmt)
        LIL_TreeDumpStmtList(f, block->Stmt);
}
