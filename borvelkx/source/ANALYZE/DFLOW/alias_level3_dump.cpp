/*
 * Text dumps of the flow-sensitive alias level's model: the statement graph
 * in depth-first order, its nodes with the pairs before and after their
 * statement, sets, locations, pairs and the abstract blocks.  Records are
 * shown by their addresses, which tie the lines of one dump together.
 */
#include <cinttypes>
#include <cstdio>

#include "ANALYZE/DFLOW/alias_level3.h"

// Prints alias model records as text, from whole graphs and block lists down to single locations.
// al3_DumpGraph and al3_DumpBlocks are the wide entry points; pairs pass through al3_DumpAliasSet
// and al3_DumpAlias to al3_DumpLocation, and sets through al3_DumpSet. A null file or record
// prints nothing, but the two set printers still write a line for a null set. al3_Model is read to
// name the special locations and to mark external blocks.
void al3_DumpObjectName(FILE* f, const Object* o)
{
    if (f && o)
        std::fputs(Dflow_Name_Of_Object(o), f);
}

void al3_DumpLocation(FILE* f, const Al3Location* l)
{
    if (!f || !l)
        return;
    std::fputs("< ", f);
    // A location with neither an Object nor a special role prints no name, so its block address
    // and offset have to identify it.
    if (l->Object_) {
        std::fprintf(f, "%s (%p)", Dflow_Name_Of_Object(l->Object_), static_cast<const void*>(l->Object_));
    } else if (al3_Model) {
        // The special locations are single records made by al3_Init, so comparing addresses is
        // enough to recognise them.
        if (l == al3_Model->Unknown)
            std::fputs("unknown", f);
        else if (l == al3_Model->Undefined)
            std::fputs("undefined", f);
        else if (l == al3_Model->Null)
            std::fputs("null", f);
    }
    std::fprintf(f, ", loc: %p", static_cast<const void*>(l));
    std::fprintf(f, ", off: %" PRId64 ", str: %" PRId64 ", size: %" PRId64 ", virt: %d(%p), blk: %p", l->Offset,
                 l->Stride, l->Size, (int)l->Ext.VirtualCount, static_cast<const void*>(l->VirtualTarget),
                 static_cast<const void*>(l->Block));
    std::fputs(">", f);
}

void al3_DumpAlias(FILE* f, const Al3Alias* p)
{
    if (!f || !p)
        return;
    std::fputs("( ", f);
    al3_DumpLocation(f, p->Source);
    std::fputs(", \n  ", f);
    al3_DumpLocation(f, p->Target);
    std::fprintf(f, ", %d )\n", (int)p->Certainty);
}

void al3_DumpAliasSet(FILE* f, const Al3Set* set)
{
    if (!f)
        return;
    // A null set prints a count of 0 and so looks the same as an empty one here; al3_DumpSet tells
    // the two apart.
    std::fprintf(f, "the num of alias: %d\n", set ? (int)set->Count() : 0);
    if (set)
        for (const void* e : *set)
            al3_DumpAlias(f, static_cast<const Al3Alias*>(e));
}

void al3_DumpSet(FILE* f, const Al3Set* set)
{
    if (!f)
        return;
    if (!set) {
        std::fputs("set = NULL\n", f);
        return;
    }
    std::fprintf(f, "type: %s length: %d\n", al3_CellKindName(set->Type), (int)set->Count());
    for (const void* e : *set) {
        // Elements are untyped pointers, and the set's Type alone decides the cast.
        switch (set->Type) {
        case AL3_OBJECT:
            al3_DumpObjectName(f, static_cast<const Object*>(e));
            std::fputs(" ", f);
            break;
        case AL3_LOCATION_SET:
            al3_DumpLocation(f, static_cast<const Al3Location*>(e));
            std::fputs("\n", f);
            break;
        case AL3_LOCATION_SET_EX: {
            const Al3LocationEx* x = static_cast<const Al3LocationEx*>(e);
            al3_DumpLocation(f, x->Location);
            std::fprintf(f, "\nderef: %d\n", (int)x->Level);
            break;
        }
        // Only number and address are printed for a neighbour, so cycles in the graph cause no
        // recursion. A node not yet numbered shows 0.
        case AL3_GRAPH_NODE: {
            const Al3GraphNode* n = static_cast<const Al3GraphNode*>(e);
            std::fprintf(f, "%d (%p)  ", (int)n->Dfn, static_cast<const void*>(n));
            break;
        }
        // Pairs land here too and print as bare addresses; al3_DumpAliasSet prints their contents.
        default: std::fprintf(f, "%p ", e); break;
        }
    }
    std::fputs("\n", f);
}

void al3_DumpCfgNode(FILE* f, const Al3CfgNode* c)
{
    if (!f || !c)
        return;
    std::fprintf(f, "CFGNode: %p\n", static_cast<const void*>(c));
    std::fprintf(f, "BBlock: %s(%p)\n", c->Block ? Dflow_Name_Of_BBlock(c->Block) : "",
                 static_cast<const void*>(c->Block));
    std::fprintf(f, "ILTree: %p\n", static_cast<const void*>(c->Stmt));
    std::fputs("Input Alias: \n", f);
    al3_DumpAliasSet(f, c->InputAlias);
    std::fputs("Alias: \n", f);
    al3_DumpAliasSet(f, c->Alias);
}

void al3_DumpGraph(FILE* f, Al3Graph* g)
{
    if (!f || !g)
        return;
    // The NextDfn chain walked below is built by the numbering, which also writes to the graph,
    // hence the non-const parameter. It returns at once if the graph is already numbered.
    al3_NumberDepthFirst(g);
    for (const Al3GraphNode* n = g->First; n; n = n->NextDfn) {
        std::fprintf(f, "address: %p DFN: %d\n", static_cast<const void*>(n), (int)n->Dfn);
        std::fputs("Pred: ", f);
        al3_DumpSet(f, n->Preds);
        std::fputs("Succ: ", f);
        al3_DumpSet(f, n->Succs);
        // The cast does not consult DataType, so the graph must hold CFG nodes.
        al3_DumpCfgNode(f, static_cast<const Al3CfgNode*>(n->Data));
        std::fputs("-------------\n", f);
    }
}

void al3_DumpBlock(FILE* f, const Al3Block* b)
{
    if (!f || !b || !al3_Model)
        return;
    std::fprintf(f, "kind: %s ", al3_BlockKindName(b->Kind));
    if (al3_SetContains(al3_Model->ExternalBlocks, b))
        std::fputs("EXTERNAL", f);
    std::fputs("\n", f);
    std::fputs("vars: ", f);
    al3_DumpSet(f, b->Vars);
    std::fputs("locs: ", f);
    al3_DumpSet(f, b->Locs);
    std::fprintf(f, "name: %p\n", static_cast<const void*>(b->Name));
    std::fprintf(f, "name num: %d\n", (int)b->NameNo);
    std::fputs("----------------\n", f);
}

void al3_DumpBlocks(FILE* f)
{
    if (!f || !al3_Model)
        return;
    std::fputs("All Abstract Block --\n", f);
    // AllBlocks keeps creation order, so the special block made by al3_Init comes first.
    for (const void* e : *al3_Model->AllBlocks)
        al3_DumpBlock(f, static_cast<const Al3Block*>(e));
}
