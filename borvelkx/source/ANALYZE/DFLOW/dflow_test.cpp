/*
 * Self-tests of the data-flow analysis, run under dflow,test after every scope
 * set-up.  A listing test drives one family of queries over all Objects and
 * blocks of the scope (the query answers go to dflow_test_dump when
 * dflow,test_dump is set, else the queries run silently); the chain check
 * walks every RefPoint chain and ends the compilation as an internal error at
 * the first broken link, so that a corrupt table never goes unnoticed.
 */
#include "ANALYZE/DFLOW/dflow_stat.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "Option/kx_option.h"

// Picks one listing by option number, opens the dump, walks the scope's Object list and DFN block
// chain with it, and closes the dump again. This pointer is the state the listings share: while it
// is null the output helpers return without writing, yet the queries still run because they sit in
// loop conditions and call arguments. A listing may therefore be called with no file open. The
// RefPoint chain check is a separate entry that Dflow_Test does not call; it writes no listing and
// reports through DFLOW_ERROR alone.
FILE* Dflow_Test_DumpFile;

namespace {

/* Writes only while the test dump file is open. */
void out(const char* text)
{
    if (Dflow_Test_DumpFile)
        std::fputs(text, Dflow_Test_DumpFile);
}

// Takes a null dump file as "stay silent", so callers can put the query under test in their own
// condition and call this without a guard.
void object_line(const char* indent, const Object* o)
{
    if (!Dflow_Test_DumpFile)
        return;
    std::fputs(indent, Dflow_Test_DumpFile);
    Dflow_Dump_Object_Line(Dflow_Test_DumpFile, o);
}

// Asks for the scope's control flow to be updated before DFN_FirstBB is read, so callers should
// start their block walk here rather than from current_scope directly. With no current scope it
// gives null and the block loops run zero times.
BBlock* first_block(void)
{
    CflowUpdateScope(1);
    return current_scope ? current_scope->DFN_FirstBB : nullptr;
}

// Tests both neighbours of one node: whatever n names as previous must name n as next, and the
// reverse. A null link marks an end of the chain and is accepted. In a chain A, B, C, the visit to
// B requires A's NextRef and C's PrevRef both to be B.
void check_links(const ILNode* n)
{
    const RefPoint* r = RP(n);
    if (r->PrevRef && RP(r->PrevRef)->NextRef != n)
        DFLOW_ERROR("未登録参照テーブルチェインが変");
    if (r->NextRef && RP(r->NextRef)->PrevRef != n)
        DFLOW_ERROR("未登録参照テーブルチェインが変");
}

// The RefPoints of the side-effect Object must carry no dependences. The two empty loops only
// follow the alias and dependence links to their null ends.
void walk_refpoint(const ILNode* n)
{
    const RefPoint* r = RP(n);
    if (r->Object == Dflow_SideEffectObject() && r->DependenceList)
        DFLOW_ERROR("ダミー変数には依存はない");
    for (const ILNode* a = r->AliasChain; a; a = RP(a)->AliasChain) {
    }
    for (const Dependence* d = r->DependenceList; d; d = d->Next) {
    }
}

void reaching_list(BBlock* b, Object* o, bool entry)
{
    // The reaching-definition queries are made only for an Object whose definitions are flagged
    // valid; otherwise the listing notes it as invalid and both queries are skipped.
    if (!Obj_Ref(o, ORF_ReachingDefsAreValid)) {
        if (Dflow_Test_DumpFile)
            std::fprintf(Dflow_Test_DumpFile, "      (%s) is invalid\n", Dflow_Name_Of_Object(o));
        return;
    }
    RefPointList* list = entry ? ReachingDefs_At_BBlock_Entry(b, o) : ReachingDefs_At_BBlock_Exit(b, o);
    for (const RefPointListCell* c = list ? list->First : nullptr; c; c = c->NextCell)
        if (Dflow_Test_DumpFile) {
            std::fputs("      ", Dflow_Test_DumpFile);
            Dflow_Dump_RefPoint_Line(Dflow_Test_DumpFile, c->RefNode);
        }
    // A definition from outside the scope has no RefPoint to list here, so it is asked for
    // separately, even when the list came back null or empty.
    if (entry ? Outside_Def_Reaches_BBlock_Entry(b, o) : Outside_Def_Reaches_BBlock_Exit(b, o))
        if (Dflow_Test_DumpFile)
            std::fprintf(Dflow_Test_DumpFile, "      [%s] Outside Scope\n", Dflow_Name_Of_Object(o));
    // The list belongs to this caller once the query returns it, so it is released on each call;
    // null means there is nothing to release.
    if (list)
        Free_RefPoint_List(&list);
}

} // namespace

void Dflow_Test(void)
{
    if (opt_dflow_test == 0)
        return;
    Dflow_Test_Open_Dump();
    switch (opt_dflow_test) {
    case 1: Dflow_Test_Object_Names(); break;
    case 2: Dflow_Test_Live_Variables(); break;
    case 3: Dflow_Test_Reaching_Definitions(); break;
    case 4: Dflow_Test_Loop_Macros(); break;
    // A number without a listing still opens and closes the dump, leaving just the start and end
    // marks.
    default: break;
    }
    Dflow_Test_Close_Dump();
}

void Dflow_Test_Open_Dump(void)
{
    if (!opt_dflow_test_dump || Dflow_Test_DumpFile)
        return;
    // Append mode keeps the listings of earlier scopes, as the file is opened and closed once per
    // run.
    Dflow_Test_DumpFile = std::fopen("dflow_test_dump", "a");
    if (!Dflow_Test_DumpFile)
        DFLOW_ERROR("ダンプファイルを作れなかった");
    std::fputs("[START DUMP FILE]\n\n", Dflow_Test_DumpFile);
}

void Dflow_Test_Close_Dump(void)
{
    if (!Dflow_Test_DumpFile)
        return;
    std::fputs("\n[END DUMP FILE]\n", Dflow_Test_DumpFile);
    std::fclose(Dflow_Test_DumpFile);
    // Must go back to null after the close: the writers would otherwise use a closed stream, and
    // the next open would return early.
    Dflow_Test_DumpFile = nullptr;
}

void Dflow_Test_Object_Names(void)
{
    out("\n<<< Test Object Names >>>\n\n");
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next) {
        if (o->Kind == OBJ_DUMMY || !o->ObjectName)
            continue;
        out("\nCompare Object Name with:\n  ");
        object_line("", o);
        if (Dflow_Test_DumpFile)
            Dflow_Dump_Tree(Dflow_Test_DumpFile, o->ObjectName, 1);
        out("\n");
        // Each ordered pair is tried, since the name tree of o is matched against x and not the
        // other way round. Three named Objects give six comparisons; x needs no name of its own.
        for (const Object* x = Dflow_FirstObject(); x; x = x->Next) {
            if (x == o || x->Kind == OBJ_DUMMY)
                continue;
            object_line("    ", x);
            out(Is_Name_Of_Object(o->ObjectName, x) ? "      Same Object\n" : "      Different Object\n");
        }
    }
}

void Dflow_Test_Live_Variables(void)
{
    out("\n<<< Test Live Variables >>>\n");
    if (Dflow_Test_DumpFile)
        std::fprintf(Dflow_Test_DumpFile, "\n [Live Variables at Function %s Scope %d Entry]\n",
                     Dflow_Name_Of_Symbol(current_function), current_scope ? current_scope->ScopeNumber : 0);
    // The liveness query stands in the condition, so it runs for each Object other than the
    // sentinels whether or not a dump is open.
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY && Is_Object_Live_At_Scope_Entry(o))
            object_line("    ", o);
    for (BBlock* b = first_block(); b; b = b->Ext->DFN_Next) {
        if (Dflow_Test_DumpFile)
            std::fprintf(Dflow_Test_DumpFile, "\n [BBlock %s]\n", Dflow_Name_Of_BBlock(b));
        out("\n   Live Variables at the entry:\n");
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->Kind != OBJ_DUMMY && Is_Object_Live_At_BBlock_Entry(b, o))
                object_line("      ", o);
        out("\n   Live Variables at the exit:\n");
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->Kind != OBJ_DUMMY && Is_Object_Live_At_BBlock_Exit(b, o))
                object_line("      ", o);
    }
    out("\n [Live Variables at Scope Exit]\n");
    for (Object* o = Dflow_FirstObject(); o; o = o->Next)
        if (o->Kind != OBJ_DUMMY && Is_Object_Live_At_Scope_Exit(o))
            object_line("    ", o);
    out("\n(End of Live Variables)\n");
}

void Dflow_Test_Reaching_Definitions(void)
{
    out("\n<<< Test Reaching Definitions >>>\n");
    for (BBlock* b = first_block(); b; b = b->Ext->DFN_Next) {
        if (Dflow_Test_DumpFile)
            std::fprintf(Dflow_Test_DumpFile, "\n  [BBlock %s]\n", Dflow_Name_Of_BBlock(b));
        out("\n    Reaching definitions at the entry:\n");
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->Kind != OBJ_DUMMY)
                reaching_list(b, o, true);
        out("\n    Reaching definitions at the exit:\n");
        for (Object* o = Dflow_FirstObject(); o; o = o->Next)
            if (o->Kind != OBJ_DUMMY)
                reaching_list(b, o, false);
    }
    out("\n(End of Reaching Definitions)\n");
}

void Dflow_Test_Loop_Macros(void)
{
    out("\n<<< Test Loop Macros >>>\n");
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next) {
        for (const Object* a = Get_First_Alias(o); a; a = Get_Next_Alias(a)) {
        }
        for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            if (RB_Is(rb, RBF_RefPointIsOmitted))
                continue;
            for (const ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef)
                walk_refpoint(n);
            // The backward walk from LastRefPoint exercises the PrevRef links, which the forward
            // walk above does not touch.
            for (const ILNode* n = rb->LastRefPoint; n; n = RP(n)->PrevRef) {
            }
        }
    }
    /* the Object list keeps its kinds in segments between the sentinels */
    const Object* scalar_end = Dflow_Sentinels[SENT_SCALAR_END];
    // Starts after the first entry, which is passed over as the opening sentinel, and stops at the
    // next OBJ_DUMMY. For dummy, scalar, scalar, dummy, array, dummy, this loop checks the two
    // scalars and the next one, starting from the scalar-end sentinel, checks the array.
    for (const Object* o = Dflow_FirstObject() ? Dflow_FirstObject()->Next : nullptr; o && o->Kind != OBJ_DUMMY;
         o = o->Next)
        if (o->Kind != OBJ_SCALAR)
            DFLOW_ERROR("変数情報テーブルチェインが変");
    for (const Object* o = scalar_end ? scalar_end->Next : nullptr; o && o->Kind != OBJ_DUMMY; o = o->Next)
        if (o->Kind != OBJ_ARRAY)
            DFLOW_ERROR("変数情報テーブルチェインが変");
    // Reaches the RefBlocks through their blocks instead of their Objects, so the NextRefBlockInBB
    // links are followed as well.
    for (BBlock* b = first_block(); b; b = b->Ext->DFN_Next)
        for (const auto* rb = static_cast<const RefBlock*>(b->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            if (RB_Is(rb, RBF_RefPointIsOmitted))
                continue;
            for (const ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
            }
        }
    out("\n(End of Loop Macros)\n");
}

void Dflow_Test_Check_RefPoint_Chains(void)
{
    for (const Object* o = Dflow_FirstObject(); o; o = o->Next) {
        // Dangling RefPoints are held by the Object itself, so only their links are checked, not a
        // RefBlock.
        for (const ILNode* n = o->DanglingRefPoints; n; n = RP(n)->NextRef)
            check_links(n);
        for (const RefBlock* rb = o->RefBlocks; rb; rb = rb->NextRefBlockOfObject) {
            if (RB_Is(rb, RBF_RefPointIsOmitted)) {
                // A RefBlock flagged as omitted must have both chain ends null; one end left set
                // means the flag and the chain disagree.
                if (rb->FirstRefPoint || rb->LastRefPoint)
                    DFLOW_ERROR("参照テーブルが省略されていない");
                continue;
            }
            for (const ILNode* n = rb->FirstRefPoint; n; n = RP(n)->NextRef) {
                // Each RefPoint must name the RefBlock whose chain it was reached from, which
                // catches a node linked into another block's chain even where its neighbours
                // agree.
                if (RP(n)->RefBlock != rb)
                    DFLOW_ERROR("参照テーブルと参照ブロックの接続が変");
                check_links(n);
            }
        }
    }
}
