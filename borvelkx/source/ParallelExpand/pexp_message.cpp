/*
 * Messages of the parallel expansion.  A section keeps one record per message
 * number in the order of first use, each with its symbols in the order of
 * first use, so that a variable met at many references is named once.
 */
#include "ParallelExpand/pexp_message.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "BackMain/back_exit.h"
#include "BackMain/logical_message.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"
#include "ParallelExpand/pexp_tables.h"

namespace {

// Two consumers draw on the records built here: the optimization message writer under
// opt_pexp_message and standard output under opt_pexp_verbose. Pexp_AddSectionMessage fills a
// section's list while the expansion runs, and Pexp_OutputMessages later walks the region table,
// reporting each region first and then its sections. The two options are independent, so both
// outputs may come from one run. With neither set nothing is recorded, and the output walk is
// skipped as well. Records and name strings live in the phase's memory section and are not freed
// one by one.
const char* text_of(uint32_t number)
{
    switch (number) {
    case 31: return "PARALLEL_SECTION指示により並列実行が指定されています。";
    case 32: return "TLOCAL化を行ないました";
    case 33: return "同期・排他対象なので、TLOCAL化しません";
    case 34: return "別名を持つので、TLOCAL化しません";
    case 35: return "ALLOCATE/DEALLOC文の対象なので、TLOCAL化しません";
    default: return "";
    }
}

bool has_name(const DictSymbol* s) { return s && s->Ident && s->Ident->length > 0; }

/* The name as a string of the phase's section, which outlives the record's writing. */
const char* name_text(const DictSymbol* s)
{
    const auto n = (size_t)s->Ident->length;
    // The identifier is copied by its length and the terminator is added here, hence the extra
    // byte. The caller must have checked has_name first, as the identifier is read without a test.
    auto* t = static_cast<char*>(AllocSectionMem(ParalExpMemSection, (int32_t)n + 1));
    std::memcpy(t, s->Ident->text, n);
    t[n] = '\0';
    return t;
}

} // namespace

void Pexp_WriteSectionMessages(const ParallelSection* s)
{
    for (const ParallelMessage* m = s->ParallelMessageList; m; m = m->next) {
        // One slot per recorded symbol and a last one for the section's line: symbols a and b give
        // the three arguments a, b, line. MessageCount must therefore equal the length of the
        // symbol list, which Pexp_AddSectionMessage keeps so.
        auto* args = static_cast<intptr_t*>(
            AllocSectionMemArray(ParalExpMemSection, (int32_t)m->MessageCount + 1, sizeof(intptr_t)));
        int i = 0;
        for (const MessageSymbol* e = m->MessageSymbolList; e; e = e->next) {
            /* a nameless symbol cannot be told to the user: the section's
             * remaining records go unwritten */
            if (!has_name(e->symbol))
                return;
            args[i++] = reinterpret_cast<intptr_t>(name_text(e->symbol));
        }
        args[i] = (intptr_t)s->SectionStartLineNo;
        LogicalMsg_WriteHigh((int)m->MessageNo, nullptr, (int)m->MessageCount + 1, args);
    }
}

void Pexp_PrintSectionMessages(const ParallelSection* s)
{
    for (const ParallelMessage* m = s->ParallelMessageList; m; m = m->next) {
        std::string line = std::string("☆☆☆ ") + text_of(m->MessageNo) + " name = ";
        for (const MessageSymbol* e = m->MessageSymbolList; e; e = e->next) {
            if (has_name(e->symbol)) {
                line += std::string(e->symbol->Ident->text, (size_t)e->symbol->Ident->length) + " ";
            } else {
                char id[32];
                std::snprintf(id, sizeof id, "id(0x%08x) ", (unsigned)(uintptr_t)e->symbol);
                line += id;
            }
            if (e->next)
                line += ",";
        }
        Back_PrintSjis(stdout, "%sline = %u ☆☆☆\n", line.c_str(), (unsigned)s->SectionStartLineNo);
    }
}

void Pexp_ReportRegion(const ParallelRegion* region)
{
    if (opt_pexp_message) {
        const intptr_t line = (intptr_t)region->RegionStartLineNo;
        LogicalMsg_WriteHigh(31, nullptr, 1, &line);
    }
    if (opt_pexp_verbose)
        Back_PrintSjis(stdout, "☆☆☆ %s line = %u ☆☆☆\n", text_of(31), (unsigned)region->RegionStartLineNo);
}

void Pexp_AddSectionMessage(ParallelSection* section, DictSymbol* symbol, uint32_t number)
{
    if (!opt_pexp_verbose && !opt_pexp_message)
        return;
    // The walk holds the address of the link rather than the record, so that a new record can be
    // hung at the end without a special case for an empty list.
    ParallelMessage** at = &section->ParallelMessageList;
    while (*at && (*at)->MessageNo != number)
        at = &(*at)->next;
    auto* element = static_cast<MessageSymbol*>(AllocSectionMemZero(ParalExpMemSection, sizeof(MessageSymbol)));
    element->symbol = symbol;
    if (!*at) {
        auto* m = static_cast<ParallelMessage*>(AllocSectionMemZero(ParalExpMemSection, sizeof(ParallelMessage)));
        m->MessageNo = number;
        m->MessageCount = 1;
        m->MessageSymbolList = element;
        *at = m;
        return;
    }
    MessageSymbol** tail = &(*at)->MessageSymbolList;
    for (; *tail; tail = &(*tail)->next)
        if ((*tail)->symbol == symbol)
            return;
    *tail = element;
    // Reached only when the symbol was new to the record; a repeated one returns from the loop
    // above. Adding a, b, a under one number leaves the count at 2.
    ++(*at)->MessageCount;
}

void Pexp_OutputMessages(void)
{
    if (!opt_pexp_verbose && !opt_pexp_message)
        return;
    // Regions come out in the order in which they were registered.
    for (const ParallelRegion* r = ParallelRegionTable; r; r = r->next) {
        Pexp_ReportRegion(r);
        for (const ParallelSection* s = r->sections; s; s = s->next) {
            if (opt_pexp_message)
                Pexp_WriteSectionMessages(s);
            if (opt_pexp_verbose)
                Pexp_PrintSectionMessages(s);
        }
    }
}
