/*
 * The structure dump of a control-flow structure as the region analysis
 * walks it: each region's node chain, indented per loop level, with the
 * statements, loop bodies and condensed paths, and, at the most detailed
 * level, checks that the neighbour, predecessor and successor links agree
 * and that every node the chains name is reached by the analysis' walks.
 */
#include <cstdio>

#include "ANALYZE/LOOP/loop_dump.h"
#include "BackMain/logical_error.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_entry.h"
#include "IP_AFLOW/ipa_intra_node.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_cfs.h"
#include "Option/kx_option.h"

using namespace ipa;

namespace {

// Set by the checks at any depth of the recursion and read once, after the whole structure has
// been printed, so that one bad link does not cut the dump short.
bool dump_error;

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/IPA_debug", line, 1, text, nullptr); }

FILE* out() { return ar_out; }

void indent(int level)
{
    // Every fifth level shows a plus to make depth countable: level 6 prints four bars, a plus and
    // a bar.
    for (int i = 1; i <= level; ++i) std::fputs(i % 5 == 0 ? "+ " : "| ", out());
}

void mark(CFS_NODE* n) { n->flags |= CFSN_MARKED; }
// The nodes of a condensed path hang from the edge, not from its two end nodes, so they are marked
// by a walk of their own from the path's tail. An edge without a path has a null tail and is
// skipped.
void mark_path(CFS_NODELIST* e)
{
    if (e->TailCFSNode) IPA_Walk_CFS_Rev_Post(e->TailCFSNode, mark);
}

bool in_list(const CFS_NODELIST* l, const CFS_NODE* n)
{
    for (; l; l = l->next)
        if (l->CFSNode == n) return true;
    return false;
}

void statement(const ILNode* s)
{
    // A statement head is only a wrapper; its first operand is what gets printed, and nothing is
    // printed when that is null.
    if (s && IL_Kind(s) == IL_STMT_HEAD) s = IL_Op(s, 1);
    if (!s) return;
    std::fflush(out());
    Hopt_DumpExp(out(), s);
}

void dump_chain(CFS_NODE* first, int level);

// Prints one side of a node's edges, a null neighbour as 0. At level 3 each edge must also exist
// in the opposite list: if node 4 names 7 as a successor but 7 does not list 4 as a predecessor,
// the line shows that 4 is not PRED of 7.
void links(const char* title, CFS_NODELIST* list, const CFS_NODE* n, bool preds, int level)
{
    indent(level);
    std::fputs(title, out());
    for (const CFS_NODELIST* e = list; e; e = e->next) {
        const CFS_NODE* m = e->CFSNode;
        std::fprintf(out(), " %d", m ? m->creation_no : 0);
        if (opt_ip_aflow_cfs_dump_level < 3 || !m) continue;
        // The marks come from the walks made in ipa_dump_cfs before any printing, so an unmarked
        // neighbour is one that neither walk reached.
        if (!(m->flags & CFSN_MARKED)) {
            std::fprintf(out(), preds ? "(### PRED %d is not in CFS Structure)" : "(### SUCC %d is not in CFS Structure)",
                         m->creation_no);
            dump_error = true;
        }
        if (!in_list(preds ? m->succ : m->pred, n)) {
            std::fprintf(out(), preds ? "(### %d is not SUCC of %d)" : "(### %d is not PRED of %d)", n->creation_no,
                         m->creation_no);
            dump_error = true;
        }
    }
    std::fputc('\n', out());
}

void neighbour(const char* name, const CFS_NODE* m, const CFS_NODE* n, bool prev, int level)
{
    indent(level);
    if (!m) {
        std::fprintf(out(), "%s = NULL\n", name);
        return;
    }
    std::fprintf(out(), "%s = %d\n", name, m->creation_no);
    // The link must be mutual: the previous node's dfn_next, or the next node's dfn_prev, has to
    // lead back to this node.
    if ((prev ? m->dfn_next : m->dfn_prev) != n) {
        std::fputs(prev ? "### CFS_NODE_PART(dfn_prev, NextCFSNodeInDFN) != cfs_node\n"
                        : "### CFS_NODE_PART(dfn_next, PrevCFSNodeInDFN) != cfs_node\n",
                   out());
        dump_error = true;
    }
}

void statements(const CFS_NODE* n, int level)
{
    for (CFS_STMTLIST* s = n->part ? n->part->first_stmt : nullptr; s; s = s->next) {
        indent(level);
        std::fputs("* ", out());
        switch (s->type) {
        case SIDE_EFFECT: std::fputs("(CFS_CALL_SIDE_EFFECT) ", out()); statement(s->il); break;
        case USE_POINT: {
            std::fputs("(CALL_USE) Parent: ", out());
            // The recorded node is the used reference itself; its parent is printed to show the
            // use in context, stepping over one link node if there is one.
            const ILNode* p = s->il ? IL_Parent(s->il) : nullptr;
            if (p && IL_Kind(p) == IL_LINK_VARIABLE_CHILD) p = IL_Parent(p);
            statement(p);
            break;
        }
        case DEF_POINT: std::fputs("(CALL_DEF) ", out()); statement(s->il); break;
        case NON_CALL: statement(s->il); break;
        default: fail(__LINE__, "Illegal STMT Type");
        }
        std::fputc('\n', out());
        // The node's statements run from first_stmt to last_stmt inclusive; next is not followed
        // beyond that.
        if (s == n->part->last_stmt) break;
    }
}

// Prints the path condensed into each successor edge. Such a path must be a closed chain: its head
// has no predecessor or dfn_prev, its tail no successor or dfn_next. These checks run at every
// level that prints nodes, not just at level 3.
void paths(const CFS_NODE* n, int level)
{
    for (CFS_NODELIST* e = n->succ; e; e = e->next) {
        CFS_NODE* h = e->HeadCFSNode;
        CFS_NODE* t = e->TailCFSNode;
        if (!h && !t) continue;
        // With only one end set there is no chain to print, so the error is recorded and the next
        // edge is taken.
        if (!h || !t) {
            std::fputs("### ERROR :\n(first_node_in_succ == NULL && last_node_in_succ != NULL) ||\n"
                       "(first_node_in_succ != NULL && last_node_in_succ == NULL)\n",
                       out());
            dump_error = true;
            continue;
        }
        if (h->pred) {
            std::fputs("### PredList of first_node_in_succ != NULL\n", out());
            dump_error = true;
        }
        if (h->dfn_prev) {
            std::fputs("### PrevCFSNodeInDFN of first_node_in_succ != NULL\n", out());
            dump_error = true;
        }
        indent(level + 1);
        std::fprintf(out(), "SUCC PATH from %d to %d: Head = %d, Tail = %d\n", n->creation_no,
                     e->CFSNode ? e->CFSNode->creation_no : 0, h->creation_no, t->creation_no);
        dump_chain(h, level + 2);
        if (t->succ) {
            std::fputs("### SuccList of last_node_in_succ != NULL\n", out());
            dump_error = true;
        }
        if (t->dfn_next) {
            std::fputs("### NextCFSNodeInDFN of last_node_in_succ != NULL\n", out());
            dump_error = true;
        }
    }
}

void dump_chain(CFS_NODE* first, int level)
{
    // Level 1 prints nodes, edges and condensed paths, level 2 adds statements and loop bodies,
    // and level 3 adds the checks of neighbours and edges.
    const int detail = opt_ip_aflow_cfs_dump_level;
    if (detail <= 0) return;
    for (CFS_NODE* n = first; n; n = n->dfn_next) {
        if (n->type < 0 || n->type >= CFS_NODE_TYPES) fail(__LINE__, "Illegal CFS Type");
        indent(level);
        std::fprintf(out(), "%d:%s", n->creation_no, FW_CFS_TypeName(n));
        if (const BBlock* b = FW_CFS_Node_BBlock(n)) std::fprintf(out(), " (BB %d)", b->Number);
        std::fputc('\n', out());
        if (detail >= 3) {
            neighbour("dfn_prev", n->dfn_prev, n, true, level + 1);
            neighbour("dfn_next", n->dfn_next, n, false, level + 1);
        }
        links("pred :", n->pred, n, true, level + 1);
        links("succ :", n->succ, n, false, level + 1);
        if (detail >= 2) {
            switch (n->type) {
            case CFS_ENTRY: break;
            case CFS_CALL: {
                indent(level + 1);
                std::fputs("* ", out());
                const CFS_STMTLIST* s = n->part ? n->part->first_stmt : nullptr;
                statement(s ? s->il : nullptr);
                std::fputc('\n', out());
                break;
            }
            case CFS_LOOP:
                indent(level + 1);
                std::fprintf(out(), "LOOP BODY CFS: LoopEntry = %d, LoopExit = %d, LoopNo = %d\n",
                             n->loop_entry ? n->loop_entry->creation_no : 0, n->loop_exit ? n->loop_exit->creation_no : 0,
                             n->loop_info ? n->loop_info->No : 0);
                // A loop body is a separate chain starting at its entry, so the dump recurses into
                // it; below level 2 its nodes are not visited.
                dump_chain(n->loop_entry, level + 2);
                break;
            default: statements(n, level + 1); break;
            }
        }
        paths(n, level);
    }
}

} // namespace

// The marks must be complete before dump_chain starts, because links reads them. A null title
// drops only the heading.
void ipa_dump_cfs(CFSInfo* cfs, const char* title)
{
    if (title)
        std::fprintf(out(), "\n@@@@ %s CFS STRUCTURE (CGNode:%s)\n", title, IPD_Current_Proc ? IPD_Current_Proc->name : "");
    dump_error = false;
    CFSTable* t = cfs->table;
    // Marks stay set after a dump, and a stale one would hide a node the walks no longer reach.
    // They are therefore cleared through both the table, numbered from 1 with possible empty
    // slots, and the node chain.
    for (int32_t i = 1; t->node_table && i <= t->Number_Of_CFSNodes; ++i)
        if (t->node_table[i]) t->node_table[i]->flags &= ~CFSN_MARKED;
    for (CFS_NODE* n = t->node_chain; n; n = n->part ? n->part->chain_next : nullptr) n->flags &= ~CFSN_MARKED;
    IPA_Walk_CFS_Rev_Post(t->exit, mark);
    IPA_Walk_CFS_Edges(t->exit, mark_path);
    dump_chain(t->entry, 0);
    // Flushed first because fail does not return.
    std::fflush(out());
    if (dump_error) fail(__LINE__, "cfs Structure Is Incorrect");
}
