/*
 * The option cells and records, built from the data files: one cell per option
 * and one PhaseOption record per line, each array ended by a nameless record.
 */
#include "Option/kx_option.h"

// The {} starts the cell as zero or null. The def column is not used here; it reaches only the
// record that KX_RECORD builds.
#define KX_DEFINE_CELL(kind, name) KX_CELLTYPE_##kind name{};

/* Cells. */
#define KX_GROUP_BEGIN(g)
#define KX_GROUP_END(g)
#define KX_OPT(g, n, kind, def, help) KX_DEFINE_CELL(kind, opt_##g##_##n)
// A shared row defines nothing in this pass, because its cell comes from the KX_OPT row it names;
// a definition here would be a second one of the same variable.
#define KX_OPT_SHARED(g, n, cell, kind, def, help)
#include "Option/phase_options.def"
#undef KX_OPT
#undef KX_OPT_SHARED
#undef KX_GROUP_BEGIN
#undef KX_GROUP_END
#define KX_TABLE_BEGIN(t)
#define KX_TABLE_END(t)
#define KX_UOPT(t, n, kind, def, help) KX_DEFINE_CELL(kind, opt_##t##_##n)
#include "Option/user_options.def"
#undef KX_UOPT
#undef KX_TABLE_BEGIN
#undef KX_TABLE_END

// The default is held as a float whatever the kind, so a large integer survives only if a float
// can hold it exactly: -268435456 is minus a power of two and does, 16777217 would become
// 16777216.
#define KX_RECORD(kind, cellvar, name, def, help) \
    {name, OPTION_##kind, static_cast<void*>(&cellvar), static_cast<float>(def), help},
#define KX_END_RECORD {nullptr, 0, nullptr, 0.0f, nullptr}

/* Records of the phase groups. */
#define KX_GROUP_BEGIN(g) static PhaseOption phase_options_##g[] = {
#define KX_GROUP_END(g) KX_END_RECORD};
#define KX_OPT(g, n, kind, def, help) KX_RECORD(kind, opt_##g##_##n, #n, def, help)
#define KX_OPT_SHARED(g, n, cell, kind, def, help) KX_RECORD(kind, opt_##g##_##cell, #n, def, help)
#include "Option/phase_options.def"
#undef KX_OPT
#undef KX_OPT_SHARED
#undef KX_GROUP_BEGIN
#undef KX_GROUP_END

// The position of a group in phase_options.def is its index here, the one the PHASE_ID_ values
// stand for.
PhaseGroup PhaseGroupTable[] = {
#define KX_GROUP_BEGIN(g) {#g, phase_options_##g, 0, 0},
#define KX_GROUP_END(g)
#define KX_OPT(g, n, kind, def, help)
#define KX_OPT_SHARED(g, n, cell, kind, def, help)
#include "Option/phase_options.def"
#undef KX_OPT
#undef KX_OPT_SHARED
#undef KX_GROUP_BEGIN
#undef KX_GROUP_END
    {nullptr, nullptr, 0, 0}};

/* Records of the user-level tables. */
#define KX_TABLE_BEGIN(t) static PhaseOption user_options_##t[] = {
#define KX_TABLE_END(t) KX_END_RECORD};
#define KX_UOPT(t, n, kind, def, help) KX_RECORD(kind, opt_##t##_##n, #n, def, help)
#include "Option/user_options.def"
#undef KX_UOPT
#undef KX_TABLE_BEGIN
#undef KX_TABLE_END

// Indexed by the OPTION_TABLE_ constants, so the rows must keep their order.
OptionTable UserOptionTables[] = {{"Opt", user_options_Opt, 0, 0},
                                  {"Compatible", user_options_Compatible, 0, 0},
                                  {"Analyze", user_options_Analyze, 0, 0},
                                  {nullptr, nullptr, 0, 0}};

EnhancedSwitch EnhancedSwitchTable[] = {{"print_limit", 0}, {"ignore_limit", 0}, {"one_scope", 0}, {nullptr, 0}};
