/*
 * The resource entries of the instruction classes as the modulo scheduler
 * reads them: a class's total cycles, the value of a resource in one cycle of
 * its reservation row, and the entries of a cycle one slot at a time.  Once
 * the registers are allocated, an instruction that writes a register preserved
 * across calls also takes resource 57 in its first cycle.  Beside them the
 * accessors of the stage-based description, which nothing in this system
 * provides, and the always-true predicate of the back end's decision tables.
 */
#include <cstdarg>

#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "MD/md_neighbours.h"
#include "MD/md_tables.h"

#define MD_RESENTRY_SOURCE "MD/mdresentry_kx"

static const MD_ResourceEntry kPreservedWriteEntry = {57, 1};
static const MD_ResourceEntry kEndOfList = {0, 0};

static const MD_InstrClassInfo& ClassInfo(ILNode* instruction, int32_t instr_class)
{
    const MD_InstrClassInfo* table = MD_CurrentClassTable();
    const int32_t c = instr_class != 0 ? instr_class : MD_ClassOfLilStatement(instruction);
    if (c < 0 || c >= MD_CLASS_COUNT)
        LogicalError(MD_RESENTRY_SOURCE, __LINE__, 1, "invalid instruction class.", nullptr);
    return table[c];
}

static const MD_ResourceEntry* CycleList(const MD_InstrClassInfo& info, int32_t cycle)
{
    if (cycle < 0 || cycle >= MD_CYCLE_COUNT)
        LogicalError(MD_RESENTRY_SOURCE, __LINE__, 1, "invalid cycle.", nullptr);
    return MD_ResourceCell(info.pattern, cycle);
}

int32_t MD_GetClassTotalCycles(ILNode* instruction, int32_t /*unread*/, int32_t instr_class)
{
    MD_InstallModelTables();
    return ClassInfo(instruction, instr_class).final_stage;
}

int32_t MD_GetClassResourceValue(ILNode* instruction, int32_t cycle, int32_t resource, int32_t /*unread*/,
                                 int32_t instr_class)
{
    MD_InstallModelTables();
    const MD_ResourceEntry* list = CycleList(ClassInfo(instruction, instr_class), cycle);
    for (int32_t i = 0; i < MD_CELL_PAIRS && list[i].resource != 0; ++i)
        if (list[i].resource == resource && list[i].value != 0)
            return list[i].value;
    return 0;
}

/* The instruction writes, through an allocated variable, a register that is
 * allocatable and preserved across calls: R8-R14, DR12, DR14, FR12-FR15. */
static bool WritesPreservedRegister(ILNode* instruction)
{
    if (!instruction || IL_Kind(instruction) != IL_LIL_ASSIGN)
        return false;
    ILNode* destination = IL_Op(instruction, 1);
    if (destination && IL_Kind(destination) == IL_PAIR)
        destination = MD_GetNthOperand(destination, 1);
    if (!destination || IL_Kind(destination) != IL_OPT_REG)
        return false;
    const int32_t n = Lil_OptRegNo(destination);
    return (n >= 9 && n <= 15) || (n >= 66 && n <= 67) || (n >= 80 && n <= 83);
}

MD_ResourceEntry MD_GetClassResourceEntry(ILNode* instruction, int32_t cycle, int32_t slot)
{
    MD_InstallModelTables();
    const MD_ResourceEntry* list = CycleList(ClassInfo(instruction, 0), cycle);
    if (slot < 0 || slot >= MD_CELL_PAIRS)
        return kEndOfList;
    if (Lopt_AfterGRA && cycle == 0 && slot != 0 && list[slot - 1].resource != 0 && list[slot].resource == 0 &&
        WritesPreservedRegister(instruction))
        return kPreservedWriteEntry;
    return list[slot];
}

int32_t MD_AlwaysTrue(...) { return 1; }

int32_t MD_GetStageCount(MD_StageRecord* const* handle)
{
    return handle && *handle ? (*handle)->count : 0;
}

int32_t MD_GetStageEntryStatus(MD_StageRecord* const* handle, int32_t n, int32_t key_a, int32_t key_b)
{
    const MD_StageRecord* record = handle ? *handle : nullptr;
    if (!record || n < 1 || n > record->count)
        return 0;
    const MD_Stage& stage = record->stages[n - 1];
    for (int32_t i = 0; i < stage.count; ++i) {
        const MD_StageEntry* e = stage.entries[i];
        if (e && e->key_a == key_a && e->key_b == key_b)
            return (int32_t)e->status | 0x10000;
    }
    return 0;
}

int32_t MD_GetClassResourceUse(ILNode* instruction, int32_t row, int32_t resource, int32_t instr_class)
{
    const int32_t value = MD_GetClassResourceValue(instruction, row, resource, 0, instr_class);
    return value ? (1 << 16) | (value & 0xFFFF) : 0;
}

MD_ResourceEntry MD_GetResourceEntryAt(ILNode* instruction, int32_t cycle, int32_t j)
{
    return MD_GetClassResourceEntry(instruction, cycle, j);
}

/* The KX models describe their instructions by reservation rows only: the
 * stage description is never filled, and callers read the rows instead. */
int32_t MD_GetStageInfo(ILNode* /*instruction*/, MD_StageRecord** /*handle*/) { return 1; }

int32_t MD_GetStageTotalCycles(MD_StageRecord* const* handle) { return MD_GetStageCount(handle); }

int32_t MD_GetStageResourceUsage(MD_StageRecord* const* handle, int32_t stage, int32_t resource, int32_t unread)
{
    return MD_GetStageEntryStatus(handle, stage, resource, unread);
}
