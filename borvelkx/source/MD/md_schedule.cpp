/*
 * Installing the scheduling tables of the chosen model, and the questions the
 * schedulers and the software pipeliner ask of them: resource units per cycle,
 * the reservation cell of a class in a cycle, and the latency between two
 * statements.  The installed reservation table is spread once from the family's
 * list of entries into the dense 65 x 45 x 9 form the callers index.
 */
#include <cstring>

#include "BackMain/logical_error.h"
#include "MD/md_tables.h"

static const MD_InstrClassInfo* md_class_table = nullptr;
static MD_LatencyFunction md_latency_function = nullptr;
static bool md_tables_installed = false;
static MD_ResourceEntry md_resource_table[MD_PATTERN_COUNT * MD_CYCLE_COUNT][MD_CELL_PAIRS];

#define ModelError(text) LogicalError(MD_MODEL_SOURCE, __LINE__, 1, (text), nullptr)

static const MD_FamilyRow* FamilyOfModel(int32_t model)
{
    for (const MD_FamilyRow* row = MD_FamilyTable; row->first_model; ++row)
        if (model >= row->first_model && model <= row->last_model)
            return row;
    return nullptr;
}

static void SpreadReservations(const MD_ReservationItem* items)
{
    std::memset(md_resource_table, 0, sizeof md_resource_table);
    for (const MD_ReservationItem* it = items; it->pattern >= 0; ++it) {
        if (it->pattern >= MD_PATTERN_COUNT || it->cycle < 0 || it->cycle >= MD_CYCLE_COUNT)
            ModelError("invalid reservation table");
        MD_ResourceEntry* cell = md_resource_table[it->pattern * MD_CYCLE_COUNT + it->cycle];
        int32_t k = 0;
        while (k < MD_CELL_PAIRS && cell[k].resource != 0)
            ++k;
        if (k == MD_CELL_PAIRS)
            ModelError("invalid reservation table");
        cell[k].resource = it->resource;
        cell[k].value = it->value;
    }
}

int32_t MD_HasModelTables(void) { return FamilyOfModel(MD_GetMachineModel()) != nullptr; }

void MD_InstallModelTables(void)
{
    if (md_tables_installed)
        return;
    const MD_FamilyRow* family = FamilyOfModel(MD_GetMachineModel());
    if (!family)
        ModelError("invalid machine model");
    md_class_table = family->class_table;
    md_latency_function = family->latency;
    SpreadReservations(family->reservations);
    md_tables_installed = true;
}

void MD_ResetInstalledTables(void)
{
    md_class_table = nullptr;
    md_latency_function = nullptr;
    md_tables_installed = false;
}

const MD_InstrClassInfo* MD_CurrentClassTable(void)
{
    MD_InstallModelTables();
    return md_class_table;
}

const MD_ResourceEntry* MD_ResourceCell(int32_t pattern, int32_t cycle)
{
    MD_InstallModelTables();
    if (pattern < 0 || pattern >= MD_PATTERN_COUNT)
        ModelError("invalid pattern.");
    if (cycle < 0 || cycle >= MD_CYCLE_COUNT)
        ModelError("invalid cycle.");
    return md_resource_table[pattern * MD_CYCLE_COUNT + cycle];
}

MD_StmtClass MD_GetInstructionClass(ILNode* statement)
{
    MD_StmtClass result;
    result.statement = statement;
    result.instr_class = MD_ClassOfLilStatement(statement);
    return result;
}

int32_t MD_GetLatency(ILNode* a, ILNode* b, int32_t kind)
{
    if (!md_latency_function)
        MD_InstallModelTables();
    const int32_t class_b = MD_ClassOfLilStatement(b);
    const int32_t class_a = MD_ClassOfLilStatement(a);
    return md_latency_function(a, class_a, b, class_b, kind);
}

int32_t MD_GetResourceUsage(int32_t resource)
{
    const int32_t model = MD_GetMachineModel();
    for (const MD_ResourceUsageRow* row = MD_ResourceUsageTable; row->first_model; ++row) {
        if (model < row->first_model || model > row->last_model)
            continue;
        for (const int32_t* r = row->doubled; *r; ++r)
            if (*r == resource)
                return 2;
        return 1;
    }
    ModelError("invalid machine.");
}

/* The class asked for, or the statement's own class when the argument is 0. */
static int32_t ClassOf(ILNode* statement, int32_t instr_class)
{
    return instr_class != 0 ? instr_class : MD_ClassOfLilStatement(statement);
}

static const MD_InstrClassInfo& ClassRow(int32_t instr_class)
{
    if (instr_class < 0 || instr_class >= MD_CLASS_COUNT)
        ModelError("invalid instruction class.");
    return md_class_table[instr_class];
}

int32_t MD_GetClassResourceEntries(ILNode* statement, void* /*ignored*/, int32_t instr_class)
{
    MD_InstallModelTables();
    return ClassRow(ClassOf(statement, instr_class)).final_stage;
}

int32_t MD_GetResourceValue(ILNode* statement, int32_t cycle, int32_t resource, int32_t /*unread*/,
                            int32_t instr_class)
{
    MD_InstallModelTables();
    if (cycle < 0)
        ModelError("invalid cycle.");
    const int32_t pattern = ClassRow(ClassOf(statement, instr_class)).pattern;
    const MD_ResourceEntry* cell = MD_ResourceCell(pattern, cycle);
    for (int32_t k = 0; k < MD_CELL_PAIRS && cell[k].resource != 0; ++k)
        if (cell[k].resource == resource)
            return cell[k].value;
    return 0;
}
