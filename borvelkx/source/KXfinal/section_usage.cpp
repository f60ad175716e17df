/*
 * The section usage summary and the long-string buffer.  The summary is
 * recomputed from the dictionary whenever a writer asks for a collection: a
 * literal pool is in use when the unit has constants of its type, the data,
 * bss and task-local bss sections when a depth-first walk of the function
 * records finds a symbol that lives there; each used slot names the section
 * symbol that the storage services gave it.  The long-string buffer grows to
 * the longest join asked for and is given back as a whole at the end of the
 * final phase.
 */
#include "KXfinal/section_usage.h"

#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Storage/storage_args.h"
#include "Storage/toc_support.h"

#include <cstring>

namespace {

const char* const kSource = "KXfinal/QuvarMakeAsmFromDict";

uint32_t usage_flags;
DictSymbol* slots[7];

MemSection* longStringMemory;
char* long_buffer;
int32_t long_capacity;

[[noreturn]] void usage_error(const char* text) { LogicalError(kSource, __LINE__, 1, text, nullptr); }

/* The first symbol of a function record's lists that lives in the section of
 * slot 4 (data), 5 (bss) or 6 (task-local bss). */
DictSymbol* first_in_record(const FunctionRecord* f, int32_t slot)
{
    switch (slot) {
    case 4:
        for (DictSymbol* s = f->StaticInitSymbolList; s; s = s->Next)
            if (Sym_Class(s) == CLASS_STATIC)
                return s;
        return nullptr;
    case 5:
        for (DictSymbol* s = f->StaticSymbolList; s; s = s->Next)
            if (Sym_Class(s) == CLASS_STATIC && Sym_SectionKind(s) == SK_BSS)
                return s;
        return nullptr;
    case 6:
        for (DictSymbol* s = f->StaticSymbolList; s; s = s->Next)
            if (Sym_SectionKind(s) == 11)
                return s;
        return nullptr;
    default:
        usage_error("the attribute for which the TOC is checked is not TOC_SEC_DATA, TOC_SEC_BSS or "
                    "TOC_SEC_TASK_LOCAL_BSS");
    }
}

/* Depth first: the record's own list, its nested records, then its next sibling. */
DictSymbol* search(const FunctionRecord* f, int32_t slot)
{
    for (; f; f = f->NextDecl) {
        if (DictSymbol* s = first_in_record(f, slot))
            return s;
        if (DictSymbol* s = search(f->FirstNested, slot))
            return s;
    }
    return nullptr;
}

/* The storage services make the implicit section symbols only for a target
 * that addresses its data through a table of contents. */
bool toc_target() { return Storage_IsTargetPPC() && Toc_GetChain(); }

int32_t implicit_section_count()
{
    if (!toc_target())
        return 0;
    int32_t n = 0;
    for (const DictSymbol* s = Toc_GetChain(); s; s = s->Next)
        if (s->Ident && s->Ident->length > 5 && std::strncmp(s->Ident->text, "_Sec_", 5) == 0)
            ++n;
    return n;
}

} // namespace

void TocUsage_Reset(void)
{
    usage_flags = 0;
    for (DictSymbol*& s : slots)
        s = nullptr;
    LongString_Close();
}

void TocUsage_Collect(void)
{
    usage_flags = 0;
    for (DictSymbol*& s : slots)
        s = nullptr;
    if (opt_back_ipo_compile_level == 1)
        return;
    if (Dict_CurrentUnit) {
        Csym* const firsts[4] = {Dict_CurrentUnit->int_csym_chain, Dict_CurrentUnit->float_csym_chain,
                                 Dict_CurrentUnit->string_csym_chain, Dict_CurrentUnit->aggregate_csym_chain};
        for (int32_t k = 0; k < 4; ++k)
            if (firsts[k]) {
                usage_flags |= 1u << k;
                slots[k] = toc_target() ? Toc_GetSymbol(firsts[k]) : nullptr;
            }
    }
    for (int32_t k = 4; k <= 6; ++k) {
        DictSymbol* found = unit_root ? search(unit_root, k) : nullptr;
        if (found) {
            usage_flags |= 1u << k;
            slots[k] = toc_target() ? Toc_GetAddressingSymbol(found) : nullptr;
        }
    }
    /* the unit has no main-program record of its own: the bit stays clear */
    if (implicit_section_count() >= 8)
        usage_flags |= TOC_USE_MANY_SECTIONS;
}

int32_t TocUsage_Test(int32_t k)
{
    switch (k) {
    case -3: return (usage_flags & 0x1FF) != 0;
    case -2: return (usage_flags & 0x1FF) != 0 && !(usage_flags & TOC_USE_MANY_SECTIONS);
    case -1: return (usage_flags & TOC_USE_MAIN_RENAMED) != 0;
    default:
        if (k < 0 || k > 6)
            usage_error("the TOC attribute to check is wrong");
        return (usage_flags >> k) & 1u;
    }
}

DictSymbol* TocUsage_Symbol(int32_t k)
{
    if (k < 0 || k > 6)
        usage_error("the TOC kind to fetch is wrong");
    return slots[k];
}

uint32_t TocUsage_Flags(void) { return usage_flags; }

void orv_scan_unit_contents(void) { TocUsage_Collect(); }

int32_t orv_unit_has_content(int32_t bit) { return bit >= 0 && bit <= 6 ? TocUsage_Test(bit) : 0; }

void LongString_Open(void)
{
    /* a buffer of an earlier phase that was not closed is not touched: its
     * section may have gone with the memory of that phase */
    longStringMemory = nullptr;
    CreateMemSection(&longStringMemory, "&longStringMemory");
    long_capacity = 4096;
    long_buffer = static_cast<char*>(AllocSectionMem(longStringMemory, long_capacity));
    long_buffer[0] = 0;
}

const char* LongString_Concat(const char* const* list, int32_t n)
{
    if (n < 1 || n > 10)
        usage_error("the number of strings is abnormal");
    if (!longStringMemory)
        LongString_Open();
    size_t need = 1;
    for (int32_t i = 0; i < n; ++i)
        need += std::strlen(list[i] ? list[i] : "");
    if (need > (size_t)long_capacity) {
        FlushMemSection(longStringMemory);
        long_capacity = (int32_t)need;
        long_buffer = static_cast<char*>(AllocSectionMem(longStringMemory, long_capacity));
    }
    size_t at = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char* t = list[i] ? list[i] : "";
        const size_t len = std::strlen(t);
        std::memcpy(long_buffer + at, t, len);
        at += len;
    }
    long_buffer[at] = 0;
    return long_buffer;
}

void LongString_Close(void)
{
    if (longStringMemory)
        DeleteMemSection(longStringMemory);
    longStringMemory = nullptr;
    long_buffer = nullptr;
    long_capacity = 0;
}

int32_t LongString_Capacity(void) { return long_capacity; }
