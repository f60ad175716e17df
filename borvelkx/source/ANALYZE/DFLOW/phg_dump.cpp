/*
 * Text dumps of the predicate hierarchy graph: its nodes, the relation lines
 * of the predicate-relation file "PredRelation" and the predicate references
 * of the IL and LIL dumps.
 */
#include <string>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/DFLOW/phg.h"
#include "Option/kx_option.h"

namespace {

// Stays open between queries so that all relation lines collect in one file; opening it again with
// mode "w" would wipe the earlier ones.
FILE* relation_file;

/* A condition on one line: the node kinds with their operands, reference
 * leaves by their Object's name. */
void dump_expression(FILE* f, const ILNode* n)
{
    if (!n) {
        std::fputs("NULL", f);
        return;
    }
    // A reference node with no RefPoint or no Object falls through and is printed by its node kind
    // instead.
    if (Dflow_IsRefNode(n) && RP(n) && RP(n)->Object) {
        std::fputs(std::string(Dflow_Name_Of_Object(RP(n)->Object)).c_str(), f);
        return;
    }
    std::fputs(IL_KindName(IL_Kind(n)), f);
    const int32_t shape = IL_Shape(n);
    // Operands count from 1. A binary node over a and b prints as its kind name followed by (a,
    // b); a shape outside these three prints the kind name alone, without parentheses.
    const int ops = shape == IL_SHAPE_UNARY ? 1 : shape == IL_SHAPE_BINARY ? 2 : shape == IL_SHAPE_TERNARY ? 3 : 0;
    if (ops == 0)
        return;
    std::fputc('(', f);
    for (int i = 1; i <= ops; ++i) {
        if (i > 1)
            std::fputs(", ", f);
        dump_expression(f, IL_Op(n, i));
    }
    std::fputc(')', f);
}

const char* comp_cond_name(int32_t c)
{
    switch (c) {
    case PHG_LT: return "LT";
    case PHG_GT: return "GT";
    case PHG_EQ: return "EQ";
    case PHG_SO: return "SO";
    default: return "";
    }
}

} // namespace

// A negated predicate on Object p with PredIndex 3 prints as (!p) [3]; without a PredObject the
// name is left empty, giving (!) [3].
void PHG_DumpPredicate(FILE* f, const PHGNode* pred)
{
    if (!pred) {
        std::fputs("NULL", f);
        return;
    }
    std::fputc('(', f);
    if (pred->Negated)
        std::fputc('!', f);
    std::fputs(pred->PredObject ? std::string(Dflow_Name_Of_Object(pred->PredObject)).c_str() : "", f);
    std::fprintf(f, ") [%d]", (int)pred->PredIndex);
}

void PHG_DumpNodeList(FILE* f, const PHGNodeList* list)
{
    for (; list; list = list->Next)
        if (list->Node)
            std::fprintf(f, "(%d)    ", (int)list->Node->NodeNo);
}

// Neighbours are shown by NodeNo and never descended into, so the links running both ways between
// parents and children cannot make the dump loop.
void PHG_DumpNode(FILE* f, const PHGNode* n)
{
    std::fprintf(f, "(%d) ", (int)n->NodeNo);
    switch (n->Type) {
    case PHG_ROOT:
        std::fprintf(f, "ROOT\n  NumOfNodes: %d\tNumOfPreds: %d\n", (int)n->NumOfNodes, (int)n->NumOfPreds);
        std::fputs("  Child:", f);
        PHG_DumpNodeList(f, n->Children);
        std::fputs("\n", f);
        return;
    case PHG_COND:
        std::fputs("COND\n  CondExp: ", f);
        dump_expression(f, n->CondExp);
        std::fprintf(f, "\tCompCond: %s", comp_cond_name(n->CompCond));
        std::fputs("\n  Predicate:", f);
        if (n->Predicate) {
            std::fprintf(f, "(%d) ", (int)n->Predicate->NodeNo);
            PHG_DumpPredicate(f, n->Predicate);
        }
        // A missing parent or child shows as (0).
        std::fprintf(f, "\tParent: (%d)\tChild: (%d)", n->Parent ? (int)n->Parent->NodeNo : 0,
                     n->Child ? (int)n->Child->NodeNo : 0);
        std::fputs("\n", f);
        return;
    case PHG_PRED:
        std::fprintf(f, "PRED [%d]\n", (int)n->PredIndex);
        std::fputs("  Object: ", f);
        PHG_DumpPredicate(f, n);
        std::fprintf(f, "\n  DefPoint: 0x%x", (unsigned)n->DefPoint);
        std::fputs("\tComplement: ", f);
        if (n->Complement)
            std::fprintf(f, "(%d) [%d]", (int)n->Complement->NodeNo, (int)n->Complement->PredIndex);
        std::fputs("\n  Parent:", f);
        PHG_DumpNodeList(f, n->Parents);
        std::fputs("\tChild:", f);
        PHG_DumpNodeList(f, n->Children);
        std::fputs("\n", f);
        return;
    default:
        // Ends the line begun with the node number before the error is raised.
        std::fputs("\n", f);
        DFLOW_ERROR("PHGノードの種別が不正");
    }
}

void PHG_DumpAll(FILE* f)
{
    // Follows the function's node list rather than the Children links, so a PRED with several
    // parents is dumped once, not once per parent.
    for (const PHGNode* n = PHG_FunctionNodes; n; n = n->Next)
        PHG_DumpNode(f, n);
}

void PHG_DumpRelation(FILE* f, const PHGNode* a, const PHGNode* b, int32_t relation, int32_t result)
{
    // Is_Included_Predicate passes the result of PHG_OpenRelationFile straight in, so a failed
    // open arrives here as null and the line is dropped.
    if (!f)
        return;
    std::fputs("Predicate Relation: ", f);
    switch (relation) {
    case PHG_EXCLUSION: std::fputs("EXCLUSION", f); break;
    case PHG_INCLUSION: std::fputs("INCLUSION", f); break;
    case PHG_EQUIVALENCE: std::fputs("EQUIVALENCE", f); break;
    default: DFLOW_ERROR("プレディケート関係種別が不正");
    }
    std::fputc('\t', f);
    PHG_DumpPredicate(f, a);
    std::fputc('\t', f);
    PHG_DumpPredicate(f, b);
    // Only a result of exactly 1 counts as TRUE, which fits PHG, whose answers are 0 or 1.
    std::fputs(result == 1 ? "\tTRUE\n" : "\tFALSE\n", f);
}

FILE* PHG_OpenRelationFile(void)
{
    // After a failed open the pointer is still null, so the next call tries again.
    if (!relation_file)
        relation_file = std::fopen("PredRelation", "w");
    return relation_file;
}

void PHG_DumpLilPredicate(FILE* f, const ILNode* leaf)
{
    if (!opt_dflow_dump_predicate_for_lil || !leaf || !Dflow_IsRefNode(leaf) || !RP(leaf))
        return;
    const RefPoint* r = RP(leaf);
    if (RP_Is(r, RF_IsPredicated)) {
        std::fputs("[IsPredicated", f);
        if (r->Predicate)
            PHG_DumpPredicate(f, static_cast<const PHGNode*>(r->Predicate));
        else if (opt_dflow_predicate)
            std::fputs("Predicate is NULL", f);
        std::fputs("]", f);
    }
    // Tested apart from the flag above, so one leaf can print both parts, as in [IsPredicated(p)
    // [2]][PHGLink(q) [3]].
    if (r->PHGLink) {
        std::fputs("[PHGLink", f);
        PHG_DumpPredicate(f, static_cast<const PHGNode*>(r->PHGLink));
        std::fputs("]", f);
    }
}
