/*
 * The complex expansion driver: the entries that the unit and function
 * drivers call, the symbol splitting they run, the block walk over a function
 * (without optimization) or over one scope of the middle-level scope walk
 * (with optimization), and the phase's dumps.
 */
#include <cstdio>
#include <string>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "ComplexExpand/complex_expand.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_dump.h"

MemSection* ComplexExpandMemSection = nullptr;

namespace {

/* The temporaries' structure variables and part temporaries span every scope
 * of an optimized function, from its first scope to its last. */
HashTable* ScopeWalkTempStruct = nullptr;
HashTable* ScopeWalkPartTemp = nullptr;

void OpenSection() { CreateMemSection(&ComplexExpandMemSection, "&ComplexExpandMemSection"); }

void CloseSection()
{
    DeleteMemSection(ComplexExpandMemSection);
    ComplexExpandMemSection = nullptr;
}

void SplitSymbolsOfFunction()
{
    ComplexExpand_FixSymbolsOfFunction(unit_root, 0);
    if (current_function && current_function != unit_root)
        ComplexExpand_FixSymbolsOfFunction(current_function, 0);
}

/* Whether the unit holds anything the splits act on.  The unit's first split
 * visits every symbol list of every function; when it changed nothing, no
 * function uses a complex value and no constant is complex, the splits
 * before each function find nothing either, unless a symbol made since
 * could be split: the symbols made since the last look are looked at (the
 * dictionary's symbols are chained in the order they were made), and the
 * walks come back at the first such one.  A unit without a complex type so
 * pays for no walk of its lists per function, which in a unit of n
 * functions and n objects cost n * n steps. */
struct SplitWatch {
    bool needed = true;
    DictSymbol* seen = nullptr; /* the last symbol looked at */
} split_watch;

bool uses_complex(const FunctionRecord* f)
{
    for (; f; f = f->NextDecl)
        if ((f->Flags1 & FR1_USES_COMPLEX) || (f->FirstNested && uses_complex(f->FirstNested)))
            return true;
    return false;
}

bool unit_uses_complex()
{
    if (uses_complex(unit_root))
        return true;
    if (Dict_CurrentUnit)
        for (const Csym* c = Dict_CurrentUnit->float_csym_chain; c; c = c->Next)
            if (Csym_Type(c) == ATTR_KIND_COMPLEX)
                return true;
    return false;
}

bool splits_needed()
{
    if (split_watch.needed)
        return true;
    /* a function lowered since with complex values */
    if (current_function && (current_function->Flags1 & FR1_USES_COMPLEX))
        return split_watch.needed = true;
    DictSymbol* s = split_watch.seen;
    for (DictSymbol* n = s ? s->next_dict : nullptr; n; n = n->next_dict) {
        s = n;
        if (ComplexExpand_SymbolMaySplit(n))
            return split_watch.needed = true;
    }
    /* a dictionary other than the one watched: look at its lists again */
    if (s != Dict_LastSymbol)
        return split_watch.needed = true;
    split_watch.seen = s;
    return false;
}

} // namespace

void ComplexExpand_Dump(const char* name_format)
{
    char name[512];
    std::snprintf(name, sizeof name, name_format, Function_Name(current_function), current_scope_no);
    /* The MIL as C-like text, then the block chain appended.  A dump that
     * cannot be written is skipped: it is a developer's aid only. */
    if (FILE* f = std::fopen(name, "w")) {
        Hopt_DumpFunction(f, current_function);
        std::fclose(f);
    }
    if (FILE* f = std::fopen(name, "a")) {
        BBlock_DumpChain(f, current_function);
        std::fclose(f);
    }
}

namespace {

/* The 1-based positions of the cells whose live set holds Object number n,
 * as a set of count + 1 bits; none when no cell holds it. */
BitSet* LivePositions(const BBlockListNode* cells, int32_t count, int32_t n)
{
    BitSet* positions = nullptr;
    int32_t position = 1;
    for (const BBlockListNode* c = cells; c; c = c->next, ++position) {
        if (!c->LiveSet || (uint32_t)n >= BitSet_Size(c->LiveSet) || !BitSet_Contains(c->LiveSet, (uint32_t)n))
            continue;
        if (!positions)
            positions = BitSet_New((uint32_t)count + 1, DflowMemSectionForScope);
        if (position <= count)
            BitSet_Add(positions, (uint32_t)position);
    }
    return positions;
}

void Record(std::vector<CxBorderLiveness>& table, Object* part, BitSet* positions)
{
    for (const CxBorderLiveness& e : table)
        if (e.part == part)
            return;
    table.push_back({part, positions});
}

void AddToCells(BBlockListNode* cells, const std::vector<CxBorderLiveness>& table)
{
    int32_t position = 1;
    for (BBlockListNode* c = cells; c; c = c->next, ++position)
        for (const CxBorderLiveness& e : table)
            if ((uint32_t)position < BitSet_Size(e.positions) && BitSet_Contains(e.positions, (uint32_t)position) &&
                c->LiveSet && (uint32_t)e.part->ObjectNo < BitSet_Size(c->LiveSet))
                BitSet_Add(c->LiveSet, (uint32_t)e.part->ObjectNo);
}

} // namespace

void ComplexExpand_NoteBorderLiveness(const Object* whole, Object* re, Object* im)
{
    const Scope* scope = current_scope;
    if (!Cx.scope_borders || !scope || !whole)
        return;
    if (BitSet* at_entries = LivePositions(scope->EntryList, scope->NumOfScopeEntries, whole->ObjectNo)) {
        Record(Cx.entry_part_liveness, re, at_entries);
        Record(Cx.entry_part_liveness, im, at_entries);
    }
    if (BitSet* at_exits = LivePositions(scope->ExitList, scope->NumOfScopeExits, whole->ObjectNo)) {
        Record(Cx.exit_part_liveness, re, at_exits);
        Record(Cx.exit_part_liveness, im, at_exits);
    }
}

void ComplexExpand_PatchScopeLiveness(void)
{
    Scope* scope = current_scope;
    if (!scope || !Dflow_IsActive)
        return;
    Analyze_Live_Vars_For_Scope();
    AddToCells(scope->EntryList, Cx.entry_part_liveness);
    AddToCells(scope->ExitList, Cx.exit_part_liveness);
}

BBlock* ComplexExpand_ExpandBlock(BBlock* block)
{
    Cx.in_initializer = false;
    Cx.block = block;
    ILNode* head = block->Stmt ? IL_ListFirst(block->Stmt) : nullptr;
    while (head) {
        Cx.changed = false;
        Cx.hoist = false;
        Cx.continue_after = nullptr;
        Cx.anchor = head;
        if (ILNode* stmt = IL_Op(head, 1)) {
            ComplexExpand_ExpandStatement(stmt);
            if (opt_back_is_optimize && Cx.changed)
                Register_RefPoints_Of_Tree(IL_Op(head, 1));
        }
        ILNode* from = head;
        if (Cx.continue_after)
            from = IL_GetStmtHead(Cx.continue_after);
        head = IL_NextElement(from);
    }
    Cx.anchor = nullptr;
    return Cx.block;
}

void ComplexExpand_ResetUnit(void)
{
    ComplexExpand_ForgetExpandedInitializers();
    split_watch = SplitWatch();
}

void ComplexExpandInit(void)
{
    if (!opt_complex_exec)
        return;
    OpenSection();
    ComplexExpand_ResetUnit();
    ComplexExpand_FixSymbolsOfFunction(unit_root, 1);
    split_watch.needed = !Dict_LastSymbol || ComplexExpand_SplitChangedSomething() || unit_uses_complex();
    split_watch.seen = Dict_LastSymbol;
    CloseSection();
    Cx_CpowSymbol = Cx_ComplexAbsSymbol = Cx_ComplexSqrtSymbol = nullptr;
}

void ComplexExpandInitForFunc(void)
{
    if (!opt_complex_exec || !splits_needed())
        return;
    OpenSection();
    SplitSymbolsOfFunction();
    CloseSection();
}

void ComplexExpand(void)
{
    FunctionRecord* f = current_function;
    if (!opt_complex_exec || !f || !(f->Flags1 & FR1_USES_COMPLEX))
        return;
    OpenSection();
    SplitSymbolsOfFunction();
    const bool banners = opt_complex_predump || opt_complex_postdump;
    if (opt_complex_predump)
        ComplexExpand_Dump("dump_pre_complex.%s");
    if (banners)
        std::fputs("** ComplexExpand Start **\n", stderr);
    Cx = CxState();
    Cx.temp_struct = HashCreate(100, ComplexExpandMemSection);
    Cx.part_temp = HashCreate(100, ComplexExpandMemSection);
    for (BBlock* b = f->FirstBBlock; b; b = b->Sequence)
        b = ComplexExpand_ExpandBlock(b);
    HashDestroy(Cx.temp_struct);
    HashDestroy(Cx.part_temp);
    Cx = CxState();
    CloseSection();
    if (opt_complex_postdump)
        ComplexExpand_Dump("dump_post_complex.%s");
    if (banners)
        std::fputs("** ComplexExpand End **\n", stderr);
}

void ComplexExpandInScope(void)
{
    FunctionRecord* f = current_function;
    Scope* scope = current_scope;
    if (!f || !scope || !(f->Flags1 & FR1_USES_COMPLEX))
        return;
    OpenSection();
    SplitSymbolsOfFunction();
    CflowUpdateScope(1);
    const bool banners = opt_complex_predump || opt_complex_postdump;
    if (opt_complex_predump)
        ComplexExpand_Dump("dump_pre_complex.%s_%d");
    if (banners)
        std::fputs("** ComplexExpand Start **\n", stderr);
    if (first_scope || !ScopeWalkTempStruct) {
        ScopeWalkTempStruct = HashCreate(100, DflowMemSectionForFunction);
        ScopeWalkPartTemp = HashCreate(100, DflowMemSectionForFunction);
    }
    Cx = CxState();
    Cx.temp_struct = ScopeWalkTempStruct;
    Cx.part_temp = ScopeWalkPartTemp;
    Cx.scope_borders = true;
    /* Depth-first order; each block's follower is taken before the block is
     * expanded, so blocks that the expansion makes are not visited. */
    for (BBlock* b = scope->DFN_FirstBB; b;) {
        BBlock* next = b->Ext ? b->Ext->DFN_Next : nullptr;
        ComplexExpand_ExpandBlock(b);
        b = next;
    }
    /* The scope's live sets are brought up to date for what changed; the
     * part temporaries of a complex temporary live across the scope's
     * borders inherit its liveness there. */
    ComplexExpand_PatchScopeLiveness();
    Cx = CxState();
    if (last_scope) {
        HashDestroy(ScopeWalkTempStruct);
        HashDestroy(ScopeWalkPartTemp);
        ScopeWalkTempStruct = ScopeWalkPartTemp = nullptr;
    }
    CloseSection();
    if (opt_complex_postdump)
        ComplexExpand_Dump("dump_post_complex.%s_%d");
    if (banners)
        std::fputs("** ComplexExpand End **\n", stderr);
}
