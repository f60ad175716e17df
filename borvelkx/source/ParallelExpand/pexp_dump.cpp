/*
 * Dump files of the parallel expansion: the function before and after the
 * phase, its region and reference tables, and its hash tables.  A dump that
 * cannot be opened is skipped with a line on the standard error stream: it is
 * a developer's aid and must not stop the compilation.
 */
#include "ParallelExpand/pexp_dump.h"

#include <cstdio>
#include <string>

#include "ANALYZE/LOOP/loop_dump.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "ParallelExpand/pexp_passes.h"
#include "ParallelExpand/pexp_build.h"
#include "ParallelExpand/pexp_tables.h"

namespace {

constexpr const char* SOURCE = "ParallelExpand/ParallelExpandTest";
constexpr const char* DASHES = "-------------------------------\n";

FILE* open_dump(const std::string& name, bool fresh = false)
{
    std::fprintf(stderr, "***** << %s output >> ***** \n", name.c_str());
    FILE* f = std::fopen(name.c_str(), fresh || first_function_pending ? "w" : "a");
    if (!f)
        std::fputs("cannot write on dump file.\n", stderr);
    return f;
}

void mismatch(int line) { LogicalError(SOURCE, line, 1, "取得データとキーが一致しない", nullptr); }

std::string name_of(const DictSymbol* s)
{
    if (!s || !s->Ident || s->Ident->length <= 0)
        return {};
    return std::string(s->Ident->text, (size_t)s->Ident->length);
}

unsigned addr(const void* p) { return (unsigned)(uintptr_t)p; }

void pointer(FILE* f, const char* label, const void* p) { std::fprintf(f, " %-29s: [0x%08x]\n", label, addr(p)); }
void number(FILE* f, const char* label, unsigned v) { std::fprintf(f, " %-29s: %u\n", label, v); }
void named(FILE* f, const char* label, const DictSymbol* s)
{
    if (!s)
        std::fprintf(f, " %-29s: NULL\n", label);
    else if (name_of(s).empty())
        std::fprintf(f, " %-29s: [0x%08x] : NULL\n", label, addr(s));
    else
        std::fprintf(f, " %-29s: [0x%08x] : %s\n", label, addr(s), name_of(s).c_str());
}
void flag(FILE* f, const char* label, uint32_t v) { std::fprintf(f, v ? " %-29s:  ON \n" : " %-29s:  OFF\n", label); }
void kind(FILE* f, const char* label, uint32_t v)
{
    static const char* const NAMES[] = {"UNKNOWN", "USE", "DEFINE", "USE_AND_DEFINE", "ADDRESS_REF"};
    std::fprintf(f, " %-29s: %s\n", label, v <= ADDRESS_REF ? NAMES[v] : "ERROR");
}
void block(FILE* f, const char* label, const BBlock* b)
{
    if (b)
        number(f, label, (unsigned)b->Number);
    else
        std::fprintf(f, " %-29s: NULL\n", label);
}
void directive(FILE* f, const char* label, const ILNode* pragma)
{
    std::fprintf(f, " %-29s: ", label);
    if (!pragma) {
        std::fputs("NULL \n", f);
        return;
    }
    for (ILNode* e : IL_Elements(pragma))
        std::fprintf(f, "<%s> ", name_of(Pexp_DirectiveSymbol(e)).c_str());
    std::fputs("\n", f);
}

template <class F> void each_entry(const HashTable* t, F&& f)
{
    if (!t)
        return;
    for (uint32_t i = 0; i < t->bucket_count; ++i)
        for (auto* e = static_cast<HashEntry*>(t->buckets[i]); e; e = e->next)
            f(e);
}

void dump_function(const std::string& name, bool fresh = false)
{
    if (FILE* f = open_dump(name, fresh)) {
        Hopt_DumpFunction(f, current_function);
        std::fclose(f);
    }
}

void dump_regions(FILE* f)
{
    std::fputs("***** ParallelRegionTable *****\n", f);
    for (ParallelRegion* r = ParallelRegionTable; r; r = r->next) {
        pointer(f, "[ParallelSection]", r);
        block(f, "[RegionStartBB]", r->RegionStartBB);
        block(f, "[RegionEndBB]", r->RegionEndBB);
        number(f, "[RegionStartLineNo]", r->RegionStartLineNo);
        directive(f, "[DirectiveTaskLocalize]", r->DirectiveTaskLocalize);
        directive(f, "[DirectiveNoTaskLocalize]", r->DirectiveNoTaskLocalize);
        each_entry(r->DummySymbol, [&](HashEntry* e) {
            if (e->key != e->value)
                mismatch(__LINE__);
            named(f, "[DummySymbol]", reinterpret_cast<DictSymbol*>(e->value));
        });
        std::fputs(DASHES, f);
    }
}

void dump_sections(FILE* f)
{
    std::fputs("***** ParallelSectionTable *****\n", f);
    for (ParallelRegion* r = ParallelRegionTable; r; r = r->next)
        for (ParallelSection* s = r->sections; s; s = s->next) {
            pointer(f, "[ParallelSection]", s);
            block(f, "[SectionStartBB]", s->SectionStartBB);
            block(f, "[SectionEndBB]", s->SectionEndBB);
            block(f, "[ParallelBodyStartBB]", s->ParallelBodyStartBB);
            block(f, "[ParallelBodyEndBB]", s->ParallelBodyEndBB);
            number(f, "[SectionStartLineNo]", s->SectionStartLineNo);
            named(f, "[ParalExpFuncDict]", s->ParalExpFuncDict ? s->ParalExpFuncDict->Symbol : nullptr);
            number(f, "[LogicalProcNo]", s->LogicalProcNo);
            number(f, "[LabelNo]", s->LabelNo);
            for (SectionBlockPair* p = s->pairs; p; p = p->next) {
                number(f, "   [BBlockNumber]", p->OriginalBBlock ? (unsigned)p->OriginalBBlock->Number : 0u);
                block(f, "   [OriginalBBlock]", p->OriginalBBlock);
                if (p->CopiedBBlock)
                    pointer(f, "   [CopiedBBlock]", p->CopiedBBlock);
                else
                    std::fprintf(f, " %-29s: NULL\n", "   [CopiedBBlock]");
                std::fputs("  ", f);
                std::fputs(DASHES, f);
            }
            for (ParallelMessage* m = s->ParallelMessageList; m; m = m->next) {
                pointer(f, "   [ParallelMessageList]", m);
                number(f, "   [MessageNo]", m->MessageNo);
                number(f, "   [MessageCount]", m->MessageCount);
                for (MessageSymbol* e = m->MessageSymbolList; e; e = e->next) {
                    pointer(f, "    [MessageSymbolList]", e);
                    named(f, "    [MessageSymbol]", e->symbol);
                }
            }
            directive(f, "[DirectiveTaskLocalize]", s->DirectiveTaskLocalize);
            directive(f, "[DirectiveNoTaskLocalize]", s->DirectiveNoTaskLocalize);
            if (s->ParallelBBRegion)
                pointer(f, "[ParallelBBRegion]", s->ParallelBBRegion);
            else
                std::fprintf(f, " %-29s: NULL\n", "[ParallelBBRegion]");
            std::fputs(DASHES, f);
        }
}

void dump_judges(FILE* f, HashTable* table, bool temps)
{
    std::fputs(temps ? "***** NODE TYPE = TEMP *****\n" : "***** NODE TYPE = REFPOINT *****\n", f);
    std::fputs("***** TlocalJudgeTable *****\n", f);
    each_entry(table, [&](HashEntry* e) {
        auto* j = reinterpret_cast<TlocalJudge*>(e->value);
        if (!j || j->key != e->key)
            mismatch(__LINE__);
        pointer(f, "[TlocalJudge]", j);
        if (temps)
            number(f, "[TempNo]", (unsigned)j->key);
        else
            named(f, "[RefSymbol]", reinterpret_cast<DictSymbol*>(j->key));
        number(f, "[RefCount]", j->RefCount);
        flag(f, "[IsManyParallelRegionAppeared]", j->IsManyParallelRegionAppeared);
        flag(f, "[IsDynamicAllocateArray]", j->IsDynamicAllocateArray);
        if (!temps)
            named(f, "[TlocalSymbol]", j->TlocalSymbol);
        std::fputs("  ***** ParallelRegionRef *****\n", f);
        for (ParallelRegionRef* rr = j->regions; rr; rr = rr->next) {
            pointer(f, "  [ParallelRegionRef]", rr);
            pointer(f, "  [RefRegion]", rr->RefRegion);
            kind(f, "  [ParallelRefType]", rr->ParallelRefType);
            flag(f, "  [IsManyParallelSectionAppeared]", rr->IsManyParallelSectionAppeared);
            std::fputs("    ***** ParallelSectionRef *****\n", f);
            for (ParallelSectionRef* sr = rr->sections; sr; sr = sr->next) {
                pointer(f, "    [ParallelSectionRef]", sr);
                pointer(f, "    [RefSection]", sr->RefSection);
                named(f, "    [TlocalSymbol]", sr->TlocalSymbol);
                named(f, "    [TlocalTypeSymbol]", sr->TlocalTypeSymbol);
                std::fputs("      ***** RefPointList *****\n", f);
                for (RefPoint* p = sr->RefPointList; p; p = p->next) {
                    pointer(f, "      [RefPointTable]", p);
                    pointer(f, "      [RefPointAddr]", p->node);
                    if (temps)
                        number(f, "      [RefPoint]", (unsigned)IL_Word32(p->node, IL_WORD_TEMP));
                    else
                        named(f, "      [RefPoint]", IL_WordPtr<DictSymbol>(p->node, IL_WORD_SYMBOL));
                    std::fputs("      ", f);
                    std::fputs(DASHES, f);
                }
                std::fputs("    ", f);
                std::fputs(DASHES, f);
            }
            std::fputs("  ", f);
            std::fputs(DASHES, f);
        }
        std::fputs(DASHES, f);
    });
}

void dump_set(FILE* f, const char* title, const char* label, HashTable* t)
{
    std::fputs(title, f);
    each_entry(t, [&](HashEntry* e) {
        if (e->key != e->value)
            mismatch(__LINE__);
        named(f, label, reinterpret_cast<DictSymbol*>(e->value));
        std::fputs(DASHES, f);
    });
    std::fputs("*******************************\n", f);
}

DictSymbol* root_of(DictSymbol* s)
{
    while (s && s->Parent)
        s = s->Parent;
    return s;
}

void dump_points(FILE* f, const char* title, HashTable* t, bool temps, bool check_root)
{
    std::fputs(title, f);
    each_entry(t, [&](HashEntry* e) {
        auto* c = reinterpret_cast<RefPointCounter*>(e->value);
        if (temps)
            number(f, "[TempNo]", (unsigned)e->key);
        else
            named(f, "[Symbol]", reinterpret_cast<DictSymbol*>(e->key));
        number(f, "[RefPointCount]", c ? c->RefPointCount : 0u);
        each_entry(c ? c->points : nullptr, [&](HashEntry* pe) {
            auto* info = reinterpret_cast<RefPointInfo*>(pe->value);
            if (!info || (HashWord)info->node != pe->key)
                mismatch(__LINE__);
            if (temps && (HashWord)IL_Word32(info->node, IL_WORD_TEMP) != e->key)
                mismatch(__LINE__);
            if (!temps && check_root &&
                (HashWord)root_of(IL_WordPtr<DictSymbol>(info->node, IL_WORD_SYMBOL)) != e->key)
                mismatch(__LINE__);
            pointer(f, "  [RefPoint]", info->node);
            kind(f, "  [ParallelRefType]", info->ParallelRefType);
        });
        std::fputs(DASHES, f);
    });
    std::fputs("*******************************\n", f);
}

} // namespace

void Pexp_PreDump(void) { dump_function("pexp.predump"); }

void Pexp_PostDump(void) { dump_function("pexp.postdump"); }

void Pexp_PostDumpFunction(void) { dump_function(std::string("pexp.postdump.") + Function_Name(current_function), true); }

void Pexp_DumpTables(int n)
{
    const std::string name = "pexptbl.dump" + std::to_string(n);
    FILE* f = open_dump(name);
    if (!f)
        return;
    std::fprintf(f, "<< %s >>\n", Function_Name(current_function));
    dump_regions(f);
    dump_sections(f);
    dump_judges(f, SymTlocalJudgeTable, false);
    dump_judges(f, TempTlocalJudgeTable, true);
    std::fclose(f);
}

void Pexp_DumpHashTables(int n)
{
    const std::string name = "pexphash.dump" + std::to_string(n);
    FILE* f = open_dump(name);
    if (!f)
        return;
    std::fprintf(f, "<< %s >>\n", Function_Name(current_function));
    dump_set(f, "***** ParalCntrlHashTable *****\n", "[VarParalCntrl]", ParalCntrlHashTable);
    dump_set(f, "***** NoTlocalHashTable *****\n", "[NoTlocal]", NoTlocalHashTable);
    dump_set(f, "***** MayHasAliasHashTable *****\n", "[MayHasAlias]", MayHasAliasHashTable);
    dump_points(f, "***** TmpRefPointListHashTable *****\n", TmpRefPointListHashTable, true, false);
    dump_points(f, "***** SymRefPointHashTable *****\n", SymRefPointHashTable, false, n <= 2);
    std::fclose(f);
}
