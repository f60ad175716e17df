/*
 * The self-test of the summaries on the loops of the function being
 * compiled: each block of each loop summarised on its own as one node, and
 * each array element the loop names converted into a region expression and
 * its subscripts back into MIL, both printed.  It runs in an algebra of its
 * own so that the run's regions are left as they were.
 */
#include <cstdio>
#include <utility>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_convert.h"
#include "IP_AFLOW/ipa_entry.h"
#include "IP_AFLOW/ipa_intra_node.h"
#include "IP_AFLOW/ipa_loop_regions.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "IP_FRAME/fw_cfs.h"
#include "MEM/mem_mgr.h"

using namespace ipa;

namespace {

/* one block as a node of its own, with one entry per statement */
void summarise_block(BBlock* b)
{
    CFS_NODE node{};
    CFS_NODE_PART part{};
    node.type = CFS_ENTIRE_BBLOCK;
    node.part = &part;
    node.block = b;
    node.own_rgninf = ar_rgninf_init();
    std::vector<CFS_STMTLIST> entries;
    for (ILNode* head : IL_Stmts(b)) {
        (void)head;
        entries.emplace_back();
    }
    size_t k = 0;
    for (ILNode* head : IL_Stmts(b)) {
        CFS_STMTLIST* e = &entries[k++];
        e->il = IL_Kind(head) == IL_STMT_HEAD ? IL_Op(head, 1) : head;
        e->type = NON_CALL;
        e->node = &node;
        e->prev = part.last_stmt;
        if (part.last_stmt)
            part.last_stmt->next = e;
        else
            part.first_stmt = e;
        part.last_stmt = e;
    }
    Summarize_Vval(&node);
    Summarize_Forward_Subst(&node);
    ar_hold(gemptyasgnlist);
    Summarize_Stmt_Subst(&node, gemptyasgnlist);
    ar_release(gemptyasgnlist);
    Summarize_Region(&node);
    Free_Stmt_Subst(&node);
    ar_rgninf_del(static_cast<rgninf*>(node.own_rgninf));
}

/* the array element's region expression, its declaration and its
 * subscripts as MIL again */
void dump_reference(ILNode* subscript)
{
    /* the element's reference leaf hangs under it */
    ILNode* leaf = IL_Op(subscript, 3);
    Object* o = leaf && IL_Kind(leaf) == IL_OPT_ID ? Get_Object_Of_Node(leaf) : nullptr;
    if (!o || o->Kind != OBJ_ARRAY || !o->IP_Object || !IPA_Object_Info_Of(o->IP_Object)) return;
    exp* e = IPA_Make_Hindx_Of_Subscript(subscript, o->IP_Object);
    if (!e) return;
    ar_hold(e);
    std::fputs("\n<<<RefPoint Dump>>>\n", ar_out);
    std::fputs("iexp : ", ar_out);
    ar_exp_print_infix(e);
    std::fputs("\n", ar_out);
    ar_cell* dims = IPA_Get_Dimension_Rlus(o);
    std::fputs("DCL ", ar_out);
    ar_rlulist_print(Dflow_Name_Of_Sym_Entry(o->Symbol), dims);
    std::fputs("\n<<Test of IPA_MIL_Of >>\n", ar_out);
    for (ar_cell* c = e->larglist; c; c = c->next) {
        ILNode* tree = IPA_MIL_Of(static_cast<exp*>(c->elem));
        std::fflush(ar_out);
        if (tree) {
            Hopt_DumpExp(ar_out, tree);
            IPA_Free_MIL_Tree(tree);
        }
        std::fputs("\n", ar_out);
    }
    ar_release(e);
    ar_exp_del0ref(e);
    ar_list_delall(dims, TRLU);
}

void test_loop(Loop* loop)
{
    for (BBlockListNode* n = Loop_Blocks(loop); n; n = n->next) summarise_block(n->block);
    for (BBlockListNode* n = Loop_Blocks(loop); n; n = n->next)
        for (ILNode* head : IL_Stmts(n->block))
            IL_VisitPreOrder(head, [](ILNode* x) {
                if (IL_Kind(x) == IL_SUBSCRIPT_INDEX) dump_reference(x);
            });
    for (Loop* c = Loop_First_Child(loop); c; c = Loop_Next_Sibling(c)) test_loop(c);
}

} // namespace

void IPA_PPA_PreTest(void)
{
    /* the run's records of the variables are made in the run's algebra
     * first: the test's goes with its section */
    IPA_Setup_IPA_Object_Info_Of_All_Objects();
    /* and each keeps the run's one ID of the variable: the test makes its
     * own, which go with it */
    std::vector<std::pair<IPA_Object_Info*, exp*>> ids;
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (IPA_Object_Info* info = o->IP_Object ? IPA_Object_Info_Of(o->IP_Object) : nullptr) {
            ids.emplace_back(info, info->lidexp);
            info->lidexp = nullptr;
        }
    ar_state* run = ar_state_save();
    MemSection* debug_mem_section = nullptr;
    CreateMemSection(&debug_mem_section, "debug_mem_section");
    ar_set_memsection(debug_mem_section);
    ar_pool_create();
    ar_init();
    MemSection* saved_list_mem = IPA_IPD_List_Mem;
    IPA_IPD_List_Mem = nullptr;
    CreateMemSection(&IPA_IPD_List_Mem, "IPA_IPD_List_Mem");
    std::fputs("\n\n@@@@ ipa_PPA_PreTest_One_Loop for each Loop @@@\n", ar_out);
    Loop* root = current_scope ? current_scope->RootLoop : nullptr;
    for (Loop* l = root ? Loop_First_Child(root) : nullptr; l; l = Loop_Next_Sibling(l)) test_loop(l);
    std::fflush(ar_out);
    IPA_Release_Query_Regions();
    DeleteMemSection(IPA_IPD_List_Mem);
    IPA_IPD_List_Mem = saved_list_mem;
    ar_term();
    DeleteMemSection(debug_mem_section);
    ar_state_restore(run);
    for (auto& [info, id] : ids) info->lidexp = id;
}
