/*
 * The framework's record lines and the call-graph dump "CallGraph.out".
 * Addresses are printed as their low 32 bits.
 */
#include <cstring>

#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IP_FRAME/fw_common.h"

namespace {

// Null prints as 0. Two 64-bit addresses that differ only above bit 31 print alike, so the number
// is a label for reading the dump and no proof of identity.
unsigned int low(const void* p) { return (unsigned int)(uintptr_t)p; }

// The order follows the node type values, which start at 1, so the first name belongs to type 1.
const char* const kNodeTypes[] = {"OPT_PROC",    "NO_OPT_PROC", "REF_ONLY_PROC", "LIB_PROC",
                                  "ANONYM_PROC", "DUMMY_PROC",  "FUNC_POINTER",  "ANONYM_LEAF_PROC"};
// Unlike the node types, block kinds start at 0 and index this table directly.
const char* const kBlockKinds[] = {"BBLOCK_OTHER",       "BBLOCK_START",       "BBLOCK_END",
                                   "BBLOCK_FUNC_PROLOG", "BBLOCK_FUNC_EPILOG", "BBLOCK_ENTRY_PROLOG",
                                   "BBLOCK_ENTRY_EPILOG", "BBLOCK_LOOP_HEADER", "BBLOCK_ENTRY"};

// A missing node yields an empty string, so the %s conversions of the edge and site lines need no
// null test of their own.
const char* name_of(const CG_Node* n) { return n ? n->name : ""; }

// Gives the node to show as the caller of a site. An entry node is replaced by its primary when it
// has one, so the call is listed under the procedure that owns the entry; other nodes are returned
// as they are. The result is null when the site has no edge or the edge has no caller.
const CG_Node* site_caller(const CGCallSite* s)
{
    if (!s->edge)
        return nullptr;
    const CG_Node* c = s->edge->caller;
    return c && (c->flags & CGN_ENTRY) && c->primary ? c->primary : c;
}

} // namespace

// Type 1 reads index 0, "OPT_PROC", and type 8 reads index 7, "ANONYM_LEAF_PROC". The range test
// must keep pace with the table, since the lookup itself is unchecked.
const char* FW_CGNodeTypeName(const CG_Node* node)
{
    if (!node || node->type < 1 || node->type > 8)
        return "UNKNOWN_PROC";
    return kNodeTypes[node->type - 1];
}

// Kinds 0 to 8 match the nine names; a new kind needs both a table entry and a wider range test.
const char* FW_BBlockKindName(const BBlock* block)
{
    if (!block || block->Kind < 0 || block->Kind > 8)
        return "BBLOCK_UNKNOWN";
    return kBlockKinds[block->Kind];
}

void FW_Print_Record(FILE* stream, const void* record)
{
    // Printable records start with a pointer to their own print routine, which is how one function
    // serves nodes, edges and sites. That pointer must stay the first member of such a type,
    // because it is read here through an untyped address.
    const FW_PrintProc print = record ? *static_cast<const FW_PrintProc*>(record) : nullptr;
    if (!print)
        std::fputs(" NULL\n", stream);
    else
        print(stream, record);
    std::fflush(stream);
}

// The record must not be null: unlike the other printers here, this one reads its fields straight
// away.
void FW_Print_CIFInfo(FILE* stream, const CIF_INFO* u)
{
    std::fprintf(stream,
                 "<#CIF_INFO(%8x):serial_no(%d):cif_name(%s):MaxFncdfNo(%d):cloneFuncNo(%d):is_already_read(%d):"
                 "isReuse(%d):is_Flushed(%d):isDormant(%d)>\n",
                 low(u), u->serial_no, u->cif_name, u->MaxFncdfNo, u->cloneFuncNo, u->is_already_read,
                 (u->flags & CIF_REUSE) ? 1 : 0, (u->flags & CIF_FLUSHED) ? 1 : 0, (u->flags & CIF_DORMANT) ? 1 : 0);
    std::fflush(stdout);
}

// Origin and Self may both be null, in which case their names print empty. FW_Print_CGNode uses
// this for the clones of a node as well as for the node's own clone record.
void FW_Print_CloneInfo(FILE* f, const CLONEINFO* c)
{
    if (!c) {
        std::fputs("NULL\n", f);
        return;
    }
    std::fprintf(f, "<#CLONEINFO(%8x):Origin(%8x,%s):Self(%s):Generation(%d):Reason(%d):Next(%x):Prev(%x)>\n", low(c),
                 low(c->Origin), c->Origin ? c->Origin->name : "", c->Self ? c->Self->name : "", c->Generation,
                 c->Reason, low(c->Next), low(c->Prev));
}

// The line is put together from pieces: the first print leaves it open, optional fields are added
// only when they are present, and the closing bracket comes after the last of them. A new field
// has to go before that bracket.
void FW_Print_CGNode(FILE* f, const CG_Node* n)
{
    if (!n) {
        std::fputs("NULL\n", f);
        return;
    }
    std::fprintf(f, "#<NODE %8x :serial_no(%d):type(%s):name(%s):unmapped(%d):def(%d):ext(%d)", low(n), n->serial_no,
                 FW_CGNodeTypeName(n), n->name, n->unmapped, (n->flags & CGN_DEF) ? 1 : 0, (n->flags & CGN_EXT) ? 1 : 0);
    if (n->cif)
        std::fprintf(f, ":cif(%s)", n->cif->cif_name);
    if (n->parent)
        std::fprintf(f, ":parent(%8x,%s)", low(n->parent), n->parent->name);
    if (n->module && n->module->Ident)
        std::fprintf(f, ":module(%s)", n->module->Ident->text);
    if (n->primary)
        std::fprintf(f, ":primary(%8x,%s)", low(n->primary), n->primary->name);
    if (n->func) {
        std::fprintf(f, ":func(%8x)", low(n->func));
        if (!(n->flags & CGN_ENTRY) && n->is_main)
            std::fputs("<Main>", f);
    }
    // A node counts as static when it is an OPT_PROC without the CGN_EXT flag; other types get no
    // such mark even without the flag.
    if (n->type == OPT_PROC && !(n->flags & CGN_EXT))
        std::fputs(":Static", f);
    if (n->flags & CGN_SETJMP)
        std::fputs(":setjmp", f);
    if (n->flags & CGN_LONGJMP)
        std::fputs(":longjmp", f);
    if (n->flags & CGN_RETURN_USED)
        std::fputs(":ReturnUsed", f);
    if (n->clone_info && n->clone_info->Origin)
        std::fprintf(f, ":CloneOrigin(%s)", n->clone_info->Origin->name);
    std::fputs(">\n", f);
    // The clones member is untyped and is taken to be a CloneList whose records are chained
    // through Next. These are the clones made from this node, whereas clone_info below describes
    // the node itself as a clone.
    if (const auto* list = static_cast<const CloneList*>(n->clones)) {
        std::fputs("#CloneInfo of Clones...\n", f);
        for (const CLONEINFO* i = list->first; i; i = i->Next)
            FW_Print_CloneInfo(f, i);
        std::fputs("#CloneInfo of Clones End...\n", f);
    }
    if (n->clone_info) {
        std::fputs("  ", f);
        FW_Print_CloneInfo(f, n->clone_info);
    }
    std::fflush(f);
}

void FW_Print_CGEdge(FILE* f, const CGEdge* e)
{
    if (!e) {
        std::fputs("NULL\n", f);
        return;
    }
    std::fprintf(f, "#<EDGE(%x)%s (%s)->(%s)", low(e), (e->flags & CGE_INVALID) ? "INVALID" : "", name_of(e->caller),
                 name_of(e->callee));
    if (e->cloneFuncSymbol)
        std::fprintf(f, ":cloneFuncSymbol(%x,%s)\n", low(e->cloneFuncSymbol),
                     e->cloneFuncSymbol->Ident ? e->cloneFuncSymbol->Ident->text : "");
    std::fputs(">\n", f);
    std::fflush(f);
}

void FW_Print_CallSite(FILE* f, const CGCallSite* s)
{
    if (!s) {
        std::fputs("NULL\n", f);
        return;
    }
    // The shown caller may be the primary of the edge's caller, so this name can differ from the
    // one FW_Print_CGEdge prints for the same edge.
    const CG_Node* caller = site_caller(s);
    const CG_Node* callee = s->edge ? s->edge->callee : nullptr;
    int32_t actual = 0, formal = 0;
    // Arguments are counted only for a valid site whose two ends are known and still mapped.
    // Otherwise both counts stay 0, which also keeps the mismatch mark below from appearing.
    if (s->edge && !(s->flags & CGS_INVALID) && caller && callee && !caller->unmapped && !callee->unmapped) {
        actual = FW_CallSite_ActualArgs(s);
        formal = FW_CallSite_FormalArgs(s);
    }
    std::fprintf(f, "#<SITE(%8x)%s%s(@%d)(%s)->(%s):StmtNo(%d):argn(%d->%d)Mil(0x%x):serial_no(%d):IsReturnUsed(%d)",
                 low(s), (s->flags & CGS_INVALID) ? "<INVALID>" : "", (s->flags & CGS_DYNAMIC) ? "<DYNAMIC>" : "",
                 s->site_no, name_of(caller), name_of(callee), s->StmtNo, actual, formal, low(s->Mil), s->serial_no,
                 callee && (callee->flags & CGN_RETURN_USED) ? 1 : 0);
    // The mark is limited to callees that are entries or have type OPT_PROC or NO_OPT_PROC. A
    // LIB_PROC callee without the entry flag that shows 3->0 gets the counts but no mark.
    if (actual != formal && callee &&
        ((callee->flags & CGN_ENTRY) || callee->type == OPT_PROC || callee->type == NO_OPT_PROC))
        std::fputs("!!unmatch-argn!!", f);
    std::fprintf(f, "AflowInfo(%x)DflowInfo(%x)>\n", low(s->AflowInfo), low(s->DflowInfo));
    std::fflush(f);
}

// Prints four chains of a function record in turn, numbering each from 1. A symbol without an
// Ident prints an empty name but still takes a number.
void FW_Dump_SymbolLists(FILE* f, const FunctionRecord* func)
{
    static const char* const kClasses[] = {"EXTERN_DEF", "EXTERN_DECL", "FORMAL_EXTERN", "STATIC",
                                           "AUTO",       "REGISTER",    "COMMON_DEF"};
    auto text = [](const DictSymbol* s) { return s && s->Ident ? s->Ident->text : ""; };
    int i = 0;
    for (const DictSymbol* s = func->StaticInitSymbolList; s; s = s->Next) {
        // The class indexes the seven names above, 0 to 6, so class 3 prints "STATIC"; a value
        // outside that range prints nothing rather than reading past the table.
        const int32_t c = Sym_Class(s);
        std::fprintf(f, "StaticInitSymbol[%d] (%x,%s)  %s\n", ++i, low(s), text(s),
                     c >= 0 && c < 7 ? kClasses[c] : "");
    }
    i = 0;
    for (const DictSymbol* s = func->ExternSymbolList; s; s = s->Next)
        std::fprintf(f, "ExternSymbol[%d] (%x,%s)\n", ++i, low(s), text(s));
    i = 0;
    for (const DictSymbol* s = func->LabelSymbolList; s; s = s->Next)
        std::fprintf(f, "LabelSymbol[%d] (%x,%s)\n", ++i, low(s), text(s));
    i = 0;
    for (const FunctionRecord* d = func->FuncDeclList; d; d = d->NextDecl) {
        char name[FW_NAME_MAX + 1];
        std::fprintf(f, "FuncDecl[%d] (%x,%s)\n", ++i, low(d), FW_FunctionName(name, d));
    }
}

void FW_Dump_CGNode(FILE* f, const CG_Node* n)
{
    // Library nodes get no section of their own, though they can still show up as callers or
    // callees in the sections of other nodes.
    if (n->type == LIB_PROC)
        return;
    std::fprintf(f, "==========================================(%s)\n", n->name);
    FW_Print_Record(f, n);
    std::fputs("#Parameter...\n", f);
    // func is read as a FunctionRecord only for a mapped node that is not an entry. The same three
    // tests guard the symbol lists and the callee's parameters further down, and they should
    // change together.
    if (n->func && !n->unmapped && !(n->flags & CGN_ENTRY)) {
        const auto* fr = static_cast<const FunctionRecord*>(n->func);
        for (int32_t i = 0; i < fr->NumOfParams; ++i) {
            // A record may have a parameter count but no DefParams array; the parameters are then
            // still numbered, with empty names and address 0.
            const DictSymbol* p = fr->DefParams ? fr->DefParams[i] : nullptr;
            std::fprintf(f, "#\t[%2d]%s(%x)\n", i + 1, p && p->Ident ? p->Ident->text : "", low(p));
        }
    }
    if (n->func && !n->unmapped && !(n->flags & CGN_ENTRY))
        FW_Dump_SymbolLists(f, static_cast<const FunctionRecord*>(n->func));
    std::fputs("#Caller Node...\n", f);
    int i = 0;
    // The cells hold edges, not nodes, so the neighbour is taken from the edge: its caller here,
    // its callee in the next list. A node joined by two edges is therefore listed twice.
    for (FW_Cell* c = n->caller_edges; c; c = c->next) {
        std::fprintf(f, "\t[%2d]", ++i);
        FW_Print_Record(f, static_cast<CGEdge*>(c->value)->caller);
    }
    std::fputs("#Callee Node...\n", f);
    i = 0;
    for (FW_Cell* c = n->callee_edges; c; c = c->next) {
        std::fprintf(f, "\t[%2d]", ++i);
        FW_Print_Record(f, static_cast<CGEdge*>(c->value)->callee);
    }
    // One loop serves both directions: pass 0 walks the caller edges and pass 1 the callee edges.
    // Call sites are printed in both, but arguments and parameters only in pass 1, which keeps the
    // details of a call in its caller's section.
    for (int pass = 0; pass < 2; ++pass) {
        std::fputs(pass == 0 ? "#Caller Edge...\n" : "#Callee Edge...\n", f);
        i = 0;
        for (FW_Cell* c = pass == 0 ? n->caller_edges : n->callee_edges; c; c = c->next) {
            auto* e = static_cast<CGEdge*>(c->value);
            std::fprintf(f, "\t[%2d]", ++i);
            FW_Print_Record(f, e);
            int j = 0;
            for (FW_Cell* s = e->callsites; s; s = s->next) {
                auto* site = static_cast<CGCallSite*>(s->value);
                std::fprintf(f, "\t\t[%2d]", ++j);
                FW_Print_Record(f, site);
                if (pass == 0)
                    continue;
                if (!site->Mil) {
                    std::fputs("\t\t\t EmptyMil\n", f);
                    continue;
                }
                int k = 0;
                // Operand 1 of the call tree is the argument list. An argument has a name only
                // when it is an IL_ARG whose own first operand is an IL_ID with a symbol;
                // constants and expressions keep their number and print an empty name.
                if (ILNode* args = IL_Op(site->Mil, 1))
                    for (ILNode* a : IL_Elements(args)) {
                        const char* name = "";
                        ILNode* x = IL_Kind(a) == IL_ARG ? IL_Op(a, 1) : nullptr;
                        if (x && IL_Kind(x) == IL_ID) {
                            const auto* sym = IL_WordPtr<DictSymbol>(x, IL_WORD_SYMBOL);
                            name = sym && sym->Ident ? sym->Ident->text : "";
                        }
                        std::fprintf(f, "\t\t\t [%d]il(%s %s)\n", ++k, "ARG", name);
                    }
                const CG_Node* callee = e->callee;
                // The callee's parameters are numbered from 1 like the arguments above them, so
                // [2]il and [2]param can be compared directly.
                if (callee->func && !callee->unmapped && !(callee->flags & CGN_ENTRY)) {
                    const auto* fr = static_cast<const FunctionRecord*>(callee->func);
                    for (int32_t p = 0; p < fr->NumOfParams; ++p) {
                        const DictSymbol* ps = fr->DefParams ? fr->DefParams[p] : nullptr;
                        std::fprintf(f, "\t\t\t [%d]param(%s)\n", p + 1, ps && ps->Ident ? ps->Ident->text : "");
                    }
                }
            }
        }
    }
    if (!(n->flags & CGN_ENTRY)) {
        std::fputs("\t#Entry List...\n", f);
        int k = 0;
        // The chain starts at the node's next_entry, so the node itself is not listed among its
        // entries.
        for (CG_Node* x = n->next_entry; x; x = x->next_entry)
            std::fprintf(f, "#\t\t[%d]entry(%s)\n", ++k, x->name);
    }
    std::fflush(f);
}

// Writes the graph in several orders, then a section per node. Besides writing the file it may
// reset the traversal, renumbers the nodes and relinks next_no_def, so it is not a read-only
// operation on the graph.
void CG_Dump_CallGraph(const char* file_name)
{
    FILE* f = std::fopen(file_name, "w");
    if (!f)
        LogicalError("IP_FRAME/fw_print", __LINE__, 1, "Error fopen <CG_Dump_CallGraph>", nullptr);
    std::fputs("### Dump CallGraph...\n", f);
    std::fputs("#LOOP_CG_NODE_IN_DFN_WITH_ENTRY...\n", f);
    if (FW_COMMON_PART.cg_modified)
        FW_Reset_CGNode_Traversal();
    // The argument 1 includes the entry nodes and 0 leaves them out. The call returns the last
    // node of the order, from which num_prev leads backwards, while forward walks start at
    // cg_root.
    CG_Node* last = FW_Number_CGNodes(1);
    int i = 0;
    // When the numbering returns null the loop is empty, even if cg_root is set.
    for (CG_Node* n = last ? FW_COMMON_PART.cg_root : nullptr; n; n = n->num_next) {
        std::fprintf(f, " [%3d]DFN(%3d)", ++i, n->dfn);
        FW_Print_Record(f, n);
        if (n->cg_dfn_prev)
            std::fprintf(f, "#Prev (0x%x,%s)\n", low(n->cg_dfn_prev), n->cg_dfn_prev->name);
        if (n->cg_dfn_next)
            std::fprintf(f, "#Next (0x%x,%s)\n", low(n->cg_dfn_next), n->cg_dfn_next->name);
    }
    std::fprintf(f, "#First DFN(0x%x,%s)\n", low(FW_COMMON_PART.cg_root), name_of(FW_COMMON_PART.cg_root));
    // last still belongs to the order with entries here; it is overwritten by the next numbering,
    // so these two summary lines have to stay above it.
    std::fprintf(f, "#Last DFN(0x%x,%s)\n", low(last), name_of(last));
    std::fputs("#LOOP_CG_NODE_IN_DFN...\n", f);
    if (FW_COMMON_PART.cg_modified)
        FW_Reset_CGNode_Traversal();
    // Both orders are walked through the same num_next and num_prev links, so each walk has to
    // come right after the numbering it is meant to show.
    last = FW_Number_CGNodes(0);
    i = 0;
    for (CG_Node* n = last ? FW_COMMON_PART.cg_root : nullptr; n; n = n->num_next) {
        std::fprintf(f, " [%3d]", ++i);
        FW_Print_Record(f, n);
    }
    for (int with = 1; with >= 0; --with) {
        std::fputs(with ? "#LOOP_CG_NODE_IN_REVERSE_DFN_WITH_ENTRY...\n" : "#LOOP_CG_NODE_IN_REVERSE_DFN...\n", f);
        if (FW_COMMON_PART.cg_modified)
            FW_Reset_CGNode_Traversal();
        i = 0;
        // The reverse walk starts from the returned last node and needs no separate null test,
        // since a null result ends it at once.
        for (CG_Node* n = FW_Number_CGNodes(with); n; n = n->num_prev) {
            std::fprintf(f, " [%3d]", ++i);
            FW_Print_Record(f, n);
        }
    }
    std::fputs("#LOOP_NO_DEFINITION_CG_NODE...\n", f);
    i = 0;
    // Points at the next_no_def field of the last node found, or is null before the first one.
    CG_Node** chain = nullptr;
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all)
        if (!(n->flags & CGN_DEF)) {
            // The link is cleared before the node is attached, so the chain ends properly whatever
            // an earlier run left there. With A defined and B and C not, B is linked to C and C
            // ends the chain.
            n->next_no_def = nullptr;
            if (chain)
                *chain = n;
            chain = &n->next_no_def;
            std::fprintf(f, " [%3d]", ++i);
            FW_Print_Record(f, n);
        }
    std::fputs("#_DO_CG_NODE_CHAIN...\n", f);
    std::fputs("#\tskip LIB_PROC...\n", f);
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all)
        FW_Dump_CGNode(f, n);
    std::fputs("###Dump CallGraph End...\n", f);
    std::fclose(f);
}
