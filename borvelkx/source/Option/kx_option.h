/*
 * Internal option table of the back end.
 *
 * Every tunable of the back end is one record of a static, typed table: the 28
 * phase groups (whose index is also the phase id of timers and dumps) and the
 * user-level tables Opt, Compatible and Analyze set by -O, -C and -A.  The
 * records come from the data files phase_options.def and user_options.def; each
 * record refers to a cell, a global variable named opt_<group>_<name> (for the
 * user tables opt_Opt_<name>, opt_Compatible_<name>, opt_Analyze_<name>), which
 * the phases read directly.  bool and int cells are int32_t, float cells float,
 * string cells char* (null when unset), list cells char** ended by a null entry.
 */
#ifndef BORVELKX_OPTION_KX_OPTION_H
#define BORVELKX_OPTION_KX_OPTION_H

#include <cstdint>

struct MemSection;

enum OptionKind {
    OPTION_BOOL = 0,
    OPTION_INT = 1,
    OPTION_FLOAT = 2,
    OPTION_STRING = 3,
    OPTION_LIST = 4
};

struct PhaseOption {
    const char* name; /* null ends an option array */
    int32_t kind;
    void* cell;
    float default_value;
    const char* help;
};

struct PhaseGroup {
    const char* name; /* null ends the group table */
    PhaseOption* options;
    int32_t dump;     /* set by -Z, never cleared */
    int32_t reserved;
};

struct OptionTable {
    const char* name;
    PhaseOption* options;
    int32_t reserved1;
    int32_t reserved2;
};

struct EnhancedSwitch {
    const char* name;
    int32_t flag;
};

struct DirectiveOption {
    const char* name;
    int32_t kind;
    int32_t set;
    intptr_t value;          /* int or bool value, float bits, or a text reference */
    const char* linked_name; /* Opt (or Analyze for subcheck) option whose cell value is the default */
    PhaseOption* linked;     /* that option, found at the first reset */
};

/* One item of an option argument: name and value (null when no "=" or ":"). */
struct OptionItem {
    char* name;
    char* value;
};

/* The cells. */
#define KX_CELLTYPE_BOOL int32_t
#define KX_CELLTYPE_INT int32_t
#define KX_CELLTYPE_FLOAT float
#define KX_CELLTYPE_STRING char*
#define KX_CELLTYPE_LIST char**
#define KX_GROUP_BEGIN(g)
#define KX_GROUP_END(g)
#define KX_OPT(g, n, kind, def, help) extern KX_CELLTYPE_##kind opt_##g##_##n;
#define KX_OPT_SHARED(g, n, cell, kind, def, help)
#include "Option/phase_options.def"
#undef KX_OPT
#undef KX_OPT_SHARED
#undef KX_GROUP_BEGIN
#undef KX_GROUP_END
#define KX_TABLE_BEGIN(t)
#define KX_TABLE_END(t)
#define KX_UOPT(t, n, kind, def, help) extern KX_CELLTYPE_##kind opt_##t##_##n;
#include "Option/user_options.def"
#undef KX_UOPT
#undef KX_TABLE_BEGIN
#undef KX_TABLE_END

/* Phase ids: the index of a group in PhaseGroupTable. */
enum PhaseId {
#define KX_GROUP_BEGIN(g) PHASE_ID_##g,
#define KX_GROUP_END(g)
#define KX_OPT(g, n, kind, def, help)
#define KX_OPT_SHARED(g, n, cell, kind, def, help)
#include "Option/phase_options.def"
#undef KX_OPT
#undef KX_OPT_SHARED
#undef KX_GROUP_BEGIN
#undef KX_GROUP_END
    PHASE_GROUP_COUNT
};

enum { OPTION_TABLE_OPT = 0, OPTION_TABLE_COMPATIBLE = 1, OPTION_TABLE_ANALYZE = 2, OPTION_TABLE_COUNT = 3 };

extern PhaseGroup PhaseGroupTable[];        /* PHASE_GROUP_COUNT groups, then a nameless record */
extern OptionTable UserOptionTables[];      /* Opt, Compatible, Analyze, then a nameless record */
extern EnhancedSwitch EnhancedSwitchTable[]; /* print_limit, ignore_limit, one_scope */

/* Enhanced switches by index. */
enum { ENHANCED_PRINT_LIMIT = 0, ENHANCED_IGNORE_LIMIT = 1, ENHANCED_ONE_SCOPE = 2 };

/* Directive tables and keyword rows. */
extern DirectiveOption LoopTransformDirectives[];
extern DirectiveOption LoopBoundDirectives[];
extern DirectiveOption BlockLimitDirectives[];
extern DirectiveOption CheckDirectives[];
extern DirectiveOption VectorDirectiveKeywords[][18];
extern DirectiveOption ParallelDirectiveKeywords[][48];

/* Reset, split, parse. */
void CmdLine_ResetOptionArray(PhaseOption* options);
void CmdLine_ResetAllOptions(void);
/* The options that the run reads before it reads the command line (the
 * memory sections' page size, back,min_page_size and back,mem_check) take
 * their defaults. */
void CmdLine_ResetStartupOptions(void);
/* Clears the dump switch of every phase group and the enhanced switches: the switches of
 * the command line, which CmdLine_ResetAllOptions leaves for the later units of the run. */
void CmdLine_ResetSwitches(void);
void CmdLine_SplitItems(const char* text, OptionItem** items, int32_t* count, MemSection* section);
void CmdLine_SetOptionValue(int32_t kind, void* cell, const char* owner, const char* name, const char* value);
void CmdLine_SetPhaseOptions(PhaseOption* options, OptionItem* items, int32_t count, int32_t first);
void CmdLine_ParsePhaseOption(const char* text);    /* -P */
void CmdLine_ParseDumpOption(const char* text);     /* -Z */
void CmdLine_ParseEnhancedOption(const char* text); /* -E */
/* -O (table 0), -C (1), -A (2); expand, when not null, is called after each item
 * that set an option (the configuration-file set expansion). */
typedef void (*OptionSetExpander)(int32_t table, PhaseOption* option);
void CmdLine_ParseTableOption(const char* text, int32_t table, OptionSetExpander expand);

/* Lookups. */
PhaseGroup* CmdLine_FindGroup(const char* name);
PhaseOption* CmdLine_FindOption(PhaseOption* options, const char* name);
int32_t CmdLine_OptionCount(const PhaseOption* options);

/* The low-level optimizer's repair of its option values (lopt): a value it
 * does not take becomes one it does, with the warning "Option(s) may be
 * invalid." */
void LOPT_CheckOptions(void);

/* Printing one option's value as the option dump does. */
void CmdLine_PrintOptionValue(const PhaseOption* option, void* stream);

/* Directive texts. */
void CmdLine_ResetDirectiveTable(DirectiveOption* table);
int32_t CmdLine_ParseDirectiveItems(DirectiveOption* table, const char* argument);
int32_t CmdLine_ParseOptimizeOptions(intptr_t result[36], const char* text);
int32_t CmdLine_ParseMOptions(intptr_t result[6], const char* text);
int32_t CmdLine_ParseAnalyzeOptions(intptr_t result[2], const char* text);
int32_t CmdLine_FindOptimizeOption(const char* word);
int32_t CmdLine_FindParallelOption(const char* word);

/* Text and list values live here (&CommandLineMemSection); the item arrays of
 * -P, -O, -C and -A in the scratch section. */
extern MemSection* CommandLineMemSection;
extern MemSection* commandLineDummyMemSection;

#endif
