/*
 * Directive tables: the loop and block directives that reach the back end as
 * text (-O, -M and -A items of a loop's or block's directive string) and the
 * two keyword rows that the control-flow analysis reads by index.  Records
 * linked to an Opt or Analyze option take that option's current value as
 * their default at every reset.
 */
#include "Option/kx_option.h"

#include "BackMain/commandline.h"
#include "MEM/mem_mgr.h"

#include <cstring>

// Turns the text of a loop or block directive into flat arrays of value and set pairs, and tells
// whether a word is a known vector or parallel keyword. A parse resets its static tables, scans
// the text with GetOpt, hands the argument of a letter to the table of that letter and copies the
// records out by fixed index. The tables are shared, mutable state that the next reset overwrites,
// which is why results go to the caller's array. Record order matters: moving a record moves its
// place in the result.
#define DIR_REC(name, kind, linked) {name, OPTION_##kind, 0, 0, linked, nullptr}
#define DIR_END {nullptr, 0, 0, 0, nullptr, nullptr}

// CmdLine_ParseOptimizeOptions reads these records by index: interchange_pattern must stay at 8
// and listvec at 15. The unroll record has no option of its own name behind it; its default comes
// from the cell of expand.
DirectiveOption LoopTransformDirectives[] = {
    DIR_REC("approx", BOOL, "approx"),       DIR_REC("disbracket", BOOL, "disbracket"),
    DIR_REC("divmove", BOOL, "divmove"),     DIR_REC("expand", BOOL, "expand"),
    DIR_REC("expmove", BOOL, "expmove"),     DIR_REC("distribute", BOOL, "distribute"),
    DIR_REC("fuse", BOOL, "fuse"),           DIR_REC("interchange", BOOL, "interchange"),
    DIR_REC("interchange_pattern", STRING, nullptr), DIR_REC("libcall", BOOL, "libcall"),
    DIR_REC("prefetch", BOOL, "prefetch"),   DIR_REC("reroll", BOOL, "reroll"),
    DIR_REC("split", INT, "split"),          DIR_REC("num_of_split", INT, nullptr),
    DIR_REC("unroll", INT, "expand"),        DIR_REC("listvec", BOOL, "listvec"),
    DIR_END};
DirectiveOption LoopBoundDirectives[] = {DIR_REC("loop_min", INT, nullptr), DIR_REC("loop_max", INT, nullptr), DIR_END};
DirectiveOption BlockLimitDirectives[] = {DIR_REC("then_block_max", INT, nullptr),
                                          DIR_REC("else_block_max", INT, nullptr),
                                          DIR_REC("predicate", INT, nullptr), DIR_END};
DirectiveOption CheckDirectives[] = {DIR_REC("subcheck", BOOL, "subcheck"), DIR_END};

// The bound 18 is 17 keywords plus the end record, so a new keyword needs a larger bound here and
// in the header's extern declaration.
DirectiveOption VectorDirectiveKeywords[][18] = {
    {DIR_REC("novec", BOOL, nullptr), DIR_REC("indep", BOOL, nullptr), DIR_REC("vec", BOOL, nullptr),
     DIR_REC("speculative", BOOL, "vec_speculative"), DIR_REC("nospeculative", BOOL, nullptr),
     DIR_REC("loop", INT, "vec_call"), DIR_REC("mslatency", INT, nullptr), DIR_REC("pvfunc", BOOL, "vec_call"),
     DIR_REC("nopvfunc", BOOL, nullptr), DIR_REC("pvmerge", BOOL, "vec_merge"), DIR_REC("nopvmerge", BOOL, nullptr),
     DIR_REC("pvshort", BOOL, "vec_short"), DIR_REC("nopvshort", BOOL, nullptr), DIR_REC("preload", BOOL, "preload"),
     DIR_REC("nopreload", BOOL, nullptr), DIR_REC("prefetch", BOOL, "prefetch"), DIR_REC("noprefetch", BOOL, nullptr),
     DIR_END},
    {DIR_END}};

#define P(name) DIR_REC(name, BOOL, nullptr)
DirectiveOption ParallelDirectiveKeywords[][48] = {
    {P("init"), P("noinit"), P("lasfv"), P("nofval"), P("psum"), P("prod"), P("min"), P("max"), P("all"), P("any"),
     P("indep"), P("tlocal"), P("notlocal"), P("prind"), P("condition"), P("coalescing"), P("loopdiv"), P("parallel"),
     P("noparallel"), P("cyclic"), P("nobarrier_both"), P("nobarrier_entry"), P("nobarrier_exit"), P("barrier_both"),
     P("barrier_entry"), P("barrier_exit"), P("loop"), P("range"), P("sched_static"), P("sched_dynamic"),
     P("sched_guided"), P("sched_runtime"), P("ordered_do"), P("ordered"), P("end_ordered"), P("reduction_add"),
     P("reduction_mul"), P("reduction_sub"), P("reduction_and"), P("reduction_or"), P("reduction_eqv"),
     P("reduction_neqv"), P("reduction_max"), P("reduction_min"), P("reduction_iand"), P("reduction_ior"),
     P("reduction_ieor"), DIR_END},
    {DIR_END}};
#undef P

// Counts the leading keywords of row 0 that a lookup accepts: indexes 0 (init) to 26 (loop). From
// range (27) onwards the names are in the row but are not found.
enum { PARALLEL_RECOGNISED = 27 };

// Searches the Opt table first and Analyze second, so a name present in both resolves to Opt. A
// hit is cached in the record; a miss is searched again at the next reset.
static PhaseOption* LinkedOption(DirectiveOption* record) {
    if (!record->linked && record->linked_name) {
        record->linked = CmdLine_FindOption(UserOptionTables[OPTION_TABLE_OPT].options, record->linked_name);
        if (!record->linked)
            record->linked = CmdLine_FindOption(UserOptionTables[OPTION_TABLE_ANALYZE].options, record->linked_name);
    }
    return record->linked;
}

void CmdLine_ResetDirectiveTable(DirectiveOption* table) {
    for (DirectiveOption* r = table; r->name; ++r) {
        r->set = 0;
        PhaseOption* linked = LinkedOption(r);
        // Text and list cells hold pointers, which the 32-bit copy below would cut. A record
        // skipped here has its set flag cleared but keeps its old value.
        if (!linked || r->kind > OPTION_FLOAT) continue;
        int32_t bits;
        // Copies the raw 32 bits, so a float cell would arrive as its bit pattern and not as a
        // converted integer.
        std::memcpy(&bits, linked->cell, sizeof bits);
        r->value = bits;
    }
}

// Names that the table lacks are ignored without an error. For a repeated name the first item
// wins, because the inner loop stops at its first match: "split=2,split=4" stores 2.
int32_t CmdLine_ParseDirectiveItems(DirectiveOption* table, const char* argument) {
    OptionItem* items;
    int32_t count;
    CmdLine_SplitItems(argument, &items, &count, commandLineDummyMemSection);
    int32_t result = 0;
    for (DirectiveOption* r = table; r->name; ++r)
        for (int32_t i = 0; i < count; ++i) {
            if (std::strcmp(items[i].name, r->name) != 0) continue;
            intptr_t old = r->value;
            if (r->kind == OPTION_STRING) {
                char* text = nullptr;
                // The copy is made in CommandLineMemSection, so the pointer kept in the record
                // outlives the scratch section that holds the items.
                CmdLine_SetOptionValue(OPTION_STRING, &text, nullptr, r->name, items[i].value);
                r->value = reinterpret_cast<intptr_t>(text);
            } else {
                int32_t cell = 0;
                CmdLine_SetOptionValue(r->kind, &cell, nullptr, r->name, items[i].value);
                r->value = cell;
            }
            // An item counts as given unless the value was zero and stays zero. With a default of
            // 1, "fuse=OFF" sets the flag (1 to 0); with a default of 0 it leaves both flag and
            // result at 0.
            if (old != 0 || r->value != 0) {
                r->set = 1;
                result = 1;
            }
            break;
        }
    return result;
}

/* Reads a directive text with the given letters; each letter's argument goes
 * to its table.  Words that are not options are skipped. */
static int32_t ParseDirectiveText(const char* text, const char* letters, const char* names,
                                  DirectiveOption* const* tables) {
    // The item arrays of this parse go to a section of their own, and the caller's scratch section
    // is put back at the end, so that items it still holds survive a nested parse.
    MemSection* saved = commandLineDummyMemSection;
    MemSection* scratch;
    CreateMemSection(&scratch, "&commandLineDummyMemSection");
    commandLineDummyMemSection = scratch;
    int32_t result = 0;
    if (text) {
        int count;
        char** args;
        CmdLine_SplitArguments(text, &count, &args);
        // The scan position is global. Saving it lets a directive be parsed while another argument
        // scan is under way.
        int saved_optind = CmdLine_optind, saved_opterr = CmdLine_opterr;
        CmdLine_optind = 0;
        CmdLine_opterr = 0;
        while (CmdLine_optind < count) {
            int c = GetOpt(count, args, letters);
            if (c == -1) {
                // GetOpt does not move past a word that is no option, so the loop must step over
                // it or it would never end.
                ++CmdLine_optind;
                continue;
            }
            // The position of the letter in names selects the table: with "OM", M is at 1 and
            // picks tables[1].
            const char* which = c == '?' ? nullptr : std::strchr(names, c);
            if (which && CmdLine_optarg) result |= CmdLine_ParseDirectiveItems(tables[which - names], CmdLine_optarg);
        }
        CmdLine_optind = saved_optind;
        CmdLine_opterr = saved_opterr;
    }
    DeleteMemSection(scratch);
    commandLineDummyMemSection = saved;
    return result;
}

static void PutPair(intptr_t* result, int index, intptr_t value, intptr_t set) {
    result[2 * index] = value;
    result[2 * index + 1] = set;
}

// Fills 18 pairs even when text is null; they then carry the defaults. Returns 1 if at least one
// item counted as given.
int32_t CmdLine_ParseOptimizeOptions(intptr_t result[36], const char* text) {
    CmdLine_ResetDirectiveTable(LoopTransformDirectives);
    CmdLine_ResetDirectiveTable(LoopBoundDirectives);
    // These records have no linked option, so a reset leaves the limits of the previous directive
    // in place. The -1 must follow the reset and come before the parse; it also makes an explicit
    // "loop_min=0" count as given.
    LoopBoundDirectives[0].value = LoopBoundDirectives[1].value = -1;
    DirectiveOption* const tables[] = {LoopTransformDirectives, LoopBoundDirectives};
    int32_t any = ParseDirectiveText(text, "O:M:", "OM", tables);
    const DirectiveOption* t = LoopTransformDirectives;
    for (int i = 0; i < 15; ++i) PutPair(result, i, t[i].value, i == 8 ? 0 : t[i].set);
    PutPair(result, 15, LoopBoundDirectives[0].value, 1);
    PutPair(result, 16, LoopBoundDirectives[1].value, 1);
    // Pairs 15 and 16 belong to the loop bounds, so listvec, record 15 of its table, lands in pair
    // 17.
    PutPair(result, 17, t[15].value, t[15].set);
    return any;
}

int32_t CmdLine_ParseMOptions(intptr_t result[6], const char* text) {
    CmdLine_ResetDirectiveTable(BlockLimitDirectives);
    for (DirectiveOption* r = BlockLimitDirectives; r->name; ++r) r->value = -1;
    DirectiveOption* const tables[] = {BlockLimitDirectives};
    int32_t any = ParseDirectiveText(text, "M:", "M", tables);
    // The set half is a constant 1 here; a limit that was not given is recognised by its value -1.
    for (int i = 0; i < 3; ++i) PutPair(result, i, BlockLimitDirectives[i].value, 1);
    return any;
}

int32_t CmdLine_ParseAnalyzeOptions(intptr_t result[2], const char* text) {
    CmdLine_ResetDirectiveTable(CheckDirectives);
    DirectiveOption* const tables[] = {CheckDirectives};
    int32_t any = ParseDirectiveText(text, "A:", "A", tables);
    PutPair(result, 0, CheckDirectives[0].value, CheckDirectives[0].set);
    return any;
}

int32_t CmdLine_FindOptimizeOption(const char* word) {
    CmdLine_ResetDirectiveTable(VectorDirectiveKeywords[0]);
    for (DirectiveOption* r = VectorDirectiveKeywords[0]; r->name; ++r)
        if (!std::strcmp(r->name, word)) return 1;
    return 0;
}

int32_t CmdLine_FindParallelOption(const char* word) {
    CmdLine_ResetDirectiveTable(ParallelDirectiveKeywords[0]);
    // Stops by count and not at the null name, so row 0 must keep at least this many named
    // records.
    for (int i = 0; i < PARALLEL_RECOGNISED; ++i)
        if (!std::strcmp(ParallelDirectiveKeywords[0][i].name, word)) return 1;
    return 0;
}
