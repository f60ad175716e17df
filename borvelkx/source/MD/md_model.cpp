/*
 * Machine models and cache parameters.  The model index is chosen from
 * md,machine_model on the first question and kept for the rest of the process;
 * every answer is then one field of the model's row.  While md,ppc is FALSE the
 * queries answer the fixed "off" row without choosing a model at all.
 */
#include <cstring>

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "MD/md.h"
#include "MD/md_tables.h"
#include "MD/md_model_table.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

static int32_t md_model_cache = 0; /* 0: no model chosen yet */

#define ModelError(text) LogicalError(MD_MODEL_SOURCE, __LINE__, 1, (text), nullptr)

int32_t MD_GetMachineModel(void)
{
    if (md_model_cache != 0)
        return md_model_cache;
    const char* value = opt_md_machine_model;
    if (value == nullptr || *value == '\0') {
        md_model_cache = MD_MODEL_PPC601;
        return md_model_cache;
    }
    for (const MD_ModelRow* row = MD_ModelTable; row->name; ++row) {
        if (std::strcmp(row->name, value) == 0) {
            md_model_cache = row->index;
            return md_model_cache;
        }
    }
    ModelError("invalid machine model.");
}

void MD_CheckMachineModel(void)
{
    const char* value = opt_md_machine_model;
    if (value == nullptr || *value == '\0')
        return;
    for (const MD_ModelRow* row = MD_ModelTable; row->name; ++row)
        if (std::strcmp(row->name, value) == 0)
            return;
    /* a wrong option stays wrong however often the unit is compiled */
    LogicalErrorFinal(MD_MODEL_SOURCE, __LINE__, "invalid machine model.");
}

/* The row of the chosen model. */
static const MD_ModelRow& ModelRow(void)
{
    const int32_t index = MD_GetMachineModel();
    for (const MD_ModelRow* row = MD_ModelTable; row->name; ++row)
        if (row->index == index)
            return *row;
    ModelError("invalid machine model");
}

/* The row that answers the register and cache queries: the model's, or the
 * fixed row while md,ppc is FALSE. */
static const MD_ModelRow& AnswerRow(void)
{
    return opt_md_ppc ? ModelRow() : MD_ModelOff;
}

void MD_ResetMachineDescription(void)
{
    md_model_cache = 0;
    MD_ResetInstalledTables();
}

int32_t MD_GetNumOfIntRegisters(void)
{
    if (!opt_md_ppc && !opt_md_kx)
        return MD_ModelOff.int_registers;
    const int32_t n = ModelRow().int_registers;
    if (n == MD_NO_ANSWER)
        ModelError("invalid machine model");
    return n;
}

int32_t MD_GetNumOfFloatRegisters(void)
{
    const MD_ModelRow& row = AnswerRow();
    return opt_md_assume_extended_register ? row.float_registers : row.float_registers_plain;
}

int32_t MD_GetNumOfDoubleRegisters(void)
{
    const MD_ModelRow& row = AnswerRow();
    return opt_md_assume_extended_register ? row.double_registers : row.double_registers_plain;
}

int32_t MD_GetNumOfCacheLevels(void) { return AnswerRow().cache_levels; }

/* A level beyond the model's number of levels is rejected; levels below 1 are not. */
static const MD_ModelRow& LevelRow(int32_t level)
{
    const MD_ModelRow& row = AnswerRow();
    if (level > row.cache_levels)
        ModelError("invalid CacheHierarchies");
    return row;
}

int32_t MD_GetCacheSize(int32_t level)
{
    const MD_ModelRow& row = LevelRow(level);
    return level == 1 ? row.cache_size_l1 : row.cache_size_other;
}

int32_t MD_GetCacheLineSize(int32_t level) { return LevelRow(level).cache_line_size; }

int32_t MD_GetCacheAssociativity(int32_t level)
{
    const MD_ModelRow& row = LevelRow(level);
    return level == 1 ? row.associativity_l1 : row.associativity_other;
}

int32_t MD_GetMemoryLatency(void) { return AnswerRow().memory_latency; }

int32_t MD_IsPrefetchModel(void) { return opt_md_ppc && MD_GetMachineModel() == MD_MODEL_MARLOW ? 1 : 0; }

int32_t MD_GetCacheParameter(void) { return AnswerRow().cache_parameter; }

int32_t MD_GetFetchLineSize(void) { return ModelRow().cache_levels > 0 ? ModelRow().cache_line_size : 0; }

int32_t MD_LoopFetchAlignment(void)
{
    if (!opt_back_is_optimize || !opt_lopt_adjust_bblock_size_in_loop || !opt_md_machine_model ||
        std::strcmp(opt_md_machine_model, "marlow") != 0)
        return 0;
    /* a line of no more than the 4-byte fetch is served by the 4-byte mark;
     * under -goptimize the link-time optimizer leaves a piece aligned to the
     * line as it is, so the line stands there too */
    int32_t line = MD_GetFetchLineSize();
    return line > 4 && (line & (line - 1)) == 0 ? line : 0;
}
