/*
 * Unit records and unit mapping.  Every unit file of an interprocedural run
 * has a record; at most one unit is mapped (its dictionary, MIL and sections
 * are the back end's current ones).  Switching to another unit saves the
 * outgoing unit's state into its record (the unit goes dormant); unmapping a
 * unit without reuse_mil flushes it, and its next mapping reads its file again.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <unistd.h>

#include "BBlock/bblock_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/commandline.h"
#include "BackMain/logical_error.h"
#include "CIL_Tree/cil_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "IP_FRAME/fw_cfs.h"
#include "IP_FRAME/fw_common.h"
#include "IP_FRAME/frame_entry.h"
#include "MilGen/cif_unit.h"
#include "MilGen/map_mgr.h"
#include "MilGen/mil_gen.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"

FW_COMMON_PART_T FW_COMMON_PART;
// Identifies the run by process id and start time, with the first word 0. FW_InitCommonSection
// fills it, and the CIF table and its entries carry copies.
uint32_t FW_RunStamp[3];

namespace {

const char* const kFile = "IP_FRAME/fw_CIF_manage";

void (*unit_switch_hook)(void);
void (*unit_load_hook)(void);

// One unit's line in the CIF table. entry_bits has two meanings in turn: FW_MakeUp_CIFtable stores
// the bits the unit's own counters need, and FW_FinishUp_CIFtable replaces that with the width
// common to the run.
struct CIF_TABLE_ENTRY {
    CIF_TABLE_ENTRY* next;
    CIF_INFO* unit;
    uint32_t stamp[3];
    int32_t serial_no;
    int32_t max_serial_no;
    int32_t entry_bits;
    int32_t serial_bits;
};

// The header is allocated inside the section it names, so deleting that section frees the header
// too.
struct CIF_TABLE_HEADER {
    MemSection* section;
    uint32_t stamp[3];
    int32_t max_serial_no;
    CIF_TABLE_ENTRY* entries;
};

MemSection* common_section;
// Doubles as the mark that the common section is set up: null before FW_InitCommonSection and
// again after FW_TermCommonSection.
CIF_TABLE_HEADER* cif_table;

void print_unit(FILE* stream, const void* record) { FW_Print_CIFInfo(stream, static_cast<const CIF_INFO*>(record)); }

void trace_entry(const char* text, const CIF_INFO* unit)
{
    if (FW_COMMON_PART.cif_verbose_level >= 2) {
        std::printf("%s", text);
        FW_Print_CIFInfo(stdout, unit);
    }
}

char* copy_text(MemSection* section, const char* text)
{
    const size_t n = std::strlen(text);
    // The section hands out zeroed memory, so the extra byte is already the terminator. The copy
    // lives as long as the section does.
    char* c = static_cast<char*>(AllocSectionMemZero(section, (int32_t)n + 1));
    std::memcpy(c, text, n);
    return c;
}

/* The per-unit state of the back end, into or out of a record. */
void save_state(FW_UnitContext& s)
{
    UnitGlobals_Save(s);
    s.temp_counter = IL_TempCounter;
    s.dict_section = DictMemSection;
    s.static_init_section = IL_StaticInitTreeMemSection;
    Dict_GetCsymTables(s.csym_tables);
    // Tells restore_state that temp_counter holds a real value; an empty context leaves this
    // false.
    s.saved = true;
}

void restore_state(const FW_UnitContext& s)
{
    UnitGlobals_Restore(s);
    // An empty context must not overwrite the live counter. FW_LoadCIFInfo resets it itself when a
    // unit is read.
    if (s.saved)
        IL_TempCounter = s.temp_counter;
    DictMemSection = s.dict_section;
    IL_StaticInitTreeMemSection = s.static_init_section;
    Dict_SetCsymTables(s.csym_tables);
    // Last, so that the hook sees the incoming unit's dictionary and sections already in place.
    if (unit_switch_hook)
        unit_switch_hook();
}

/* FW_ClearUnitGlobals: an empty unit state before a load. */
void clear_unit_globals()
{
    // Restoring an empty context sets the live section pointers to null without deleting anything;
    // the sections must already be saved in a record or deleted. The switch hook runs here too.
    const FW_UnitContext empty{};
    restore_state(empty);
    current_function = nullptr;
    current_function_name = nullptr;
}

} // namespace

void FW_SetUnitSwitchHook(void (*hook)(void)) { unit_switch_hook = hook; }
void FW_SetUnitLoadHook(void (*hook)(void)) { unit_load_hook = hook; }

/* ---- the common record and the CIF table ----------------------------- */

void FW_InitCommonSection(void)
{
    // A repeated call is harmless. FW_Finalize does not end the common section, so a second
    // FW_Initialize finds the table and keeps it together with the run stamp.
    if (cif_table)
        return;
    CreateMemSection(&common_section, "&common_section");
    cif_table = static_cast<CIF_TABLE_HEADER*>(AllocSectionMemZero(common_section, (int32_t)sizeof(CIF_TABLE_HEADER)));
    cif_table->section = common_section;
    FW_LM_Init();
    FW_Dump_Init();
    FW_InitSwitches();
    FW_RunStamp[0] = 0;
    FW_RunStamp[1] = (uint32_t)getpid();
    FW_RunStamp[2] = (uint32_t)std::time(nullptr);
    std::memcpy(cif_table->stamp, FW_RunStamp, sizeof FW_RunStamp);
}

void FW_TermCommonSection(void)
{
    if (!cif_table)
        return;
    // The parts end in the reverse of the order in which FW_InitCommonSection started them, and
    // the section goes last.
    FW_Epilog_IPAnalyzeInfo();
    FW_TermSwitches();
    FW_Dump_Term();
    FW_LM_Term();
    DeleteMemSection(common_section);
    common_section = nullptr;
    cif_table = nullptr;
}

// Sets up the framework for a run. The memory sections come first because the unit records are
// allocated in them. The option values are copied once here, so an option changed later has no
// effect on these fields.
void FW_Initialize(void)
{
    FW_COMMON_PART = FW_COMMON_PART_T{};
    CreateMemSection(&FW_COMMON_PART.list_mem_section, "&FW_COMMON_PART->list_mem_section");
    CreateMemSection(&FW_COMMON_PART.callgraph_mem_section, "&FW_COMMON_PART->callgraph_mem_section");
    CreateMemSection(&FW_COMMON_PART.hashtable_mem_section, "&FW_COMMON_PART->hashtable_mem_section");
    FW_InitCommonSection();
    FW_InitHashTables();
    FW_COMMON_PART.dump_cg = opt_ip_frame_dump_cg;
    FW_COMMON_PART.dump_mil = opt_ip_frame_dump_mil;
    FW_COMMON_PART.dump_cfs = opt_ip_frame_dump_cfs;
    FW_COMMON_PART.analyze_io_verbose = opt_ip_frame_analyze_io_verbose;
    FW_COMMON_PART.analyze_info_compress = opt_ip_frame_analyze_info_compress;
    FW_COMMON_PART.analyze_info_serialize_on_close = opt_ip_frame_analyze_info_serialize_on_close;
    FW_COMMON_PART.analyze_info_flush_on_close = opt_ip_frame_analyze_info_flush_on_close;
    FW_COMMON_PART.analyze_info_not_overwrite = opt_ip_frame_analyze_info_not_overwrite;
    FW_COMMON_PART.debug_on_xdb = opt_ip_frame_debug_on_xdb;
    FW_COMMON_PART.build_partial_cg = opt_ip_frame_build_partial_cg;
    FW_COMMON_PART.assume_library_call = opt_ip_frame_assume_library_call;
    FW_COMMON_PART.library_function_list = opt_ip_frame_library_function_list;
    FW_COMMON_PART.do_clone = opt_ip_frame_do_clone;
    FW_COMMON_PART.print_cfs = opt_ip_frame_print_cfs;
    FW_COMMON_PART.ipo_preserve = opt_ip_frame_ipo_preserve;
    FW_COMMON_PART.create_callsite_if_not_exist = opt_ip_frame_create_callsite_if_not_exist;
    FW_COMMON_PART.cif_verbose_level = opt_ip_frame_cif_verbose_level;
    // The two pseudo units take serial numbers before any unit file. With the count starting at 0,
    // temp gets 1 and global gets 2, so the first unit file has serial_no 3 but scan_index 1.
    FW_COMMON_PART.temp_cif_info = FW_CreateCIFInfo("temp");
    FW_COMMON_PART.global_cif_info = FW_CreateCIFInfo("global");
    CIF_INFO* g = FW_COMMON_PART.global_cif_info;
    FW_COMMON_PART.temp_cif_info->flags |= CIF_PSEUDO;
    g->flags |= CIF_PSEUDO;
    // The global unit is not loaded from a file, so its two sections are made here.
    // FW_FlushCIFInfo deletes them when FW_Finalize flushes the record.
    CreateMemSection(&g->context.dict_section, "&FW_COMMON_PART(global_cif_info)->DictMemSection");
    CreateMemSection(&g->context.static_init_section, "&FW_COMMON_PART(global_cif_info)->IL_StaticInitTreeMemSection");
    FW_COMMON_PART.cif_list = nullptr;
    FW_COMMON_PART.current_cif_info = nullptr;
}

void FW_Finalize(void)
{
    // The section pointer shows whether the framework is set up. The reset at the end clears it,
    // so a second call returns here.
    if (!FW_COMMON_PART.callgraph_mem_section)
        return;
    if (FW_COMMON_PART.dump_cg && FW_COMMON_PART.cg_root)
        CG_Dump_CallGraph("CallGraph.out");
    for (CIF_INFO* u = FW_COMMON_PART.cif_list; u; u = u->next) {
        FW_COMMON_PART.current_cif_info = u;
        FW_FlushCIFInfo(u);
    }
    FW_FlushCIFInfo(FW_COMMON_PART.global_cif_info);
    FW_COMMON_PART.current_cif_info = nullptr;
    // The unit records and their names lie in callgraph_mem_section, so the sections can go only
    // after the units are flushed.
    DeleteMemSection(FW_COMMON_PART.list_mem_section);
    DeleteMemSection(FW_COMMON_PART.hashtable_mem_section);
    DeleteMemSection(FW_COMMON_PART.callgraph_mem_section);
    FW_Reset_CFS();
    FW_COMMON_PART = FW_COMMON_PART_T{};
}

CIF_INFO* FW_CreateCIFInfo(const char* name)
{
    auto* u = static_cast<CIF_INFO*>(AllocSectionMemZero(FW_COMMON_PART.callgraph_mem_section, (int32_t)sizeof(CIF_INFO)));
    u->print = print_unit;
    u->serial_no = ++FW_COMMON_PART.cif_count;
    u->cif_name = copy_text(FW_COMMON_PART.callgraph_mem_section, name);
    // The reuse option is taken into the record at creation, and FW_Unmap_CIFInfo decides by this
    // flag between keeping the unit and flushing it.
    if (opt_back_reuse_mil)
        u->flags |= CIF_REUSE;
    // These two names are reserved for the pseudo units, which stay off cif_list and so are not
    // met by the loops over the unit files.
    if (std::strcmp(name, "temp") != 0 && std::strcmp(name, "global") != 0) {
        /* a unit file: chained in scan order */
        CIF_INFO** tail = &FW_COMMON_PART.cif_list;
        int32_t index = 1;
        // Walks to the null link at the end while counting. With two units in the list, index goes
        // from 1 to 3, and the new record is chained third with scan_index 3.
        while (*tail) {
            tail = &(*tail)->next;
            ++index;
        }
        *tail = u;
        u->scan_index = index;
    }
    return u;
}

// Searches the unit files alone; the serial numbers of the two pseudo units give null, as does an
// unknown one.
CIF_INFO* FW_Find_CIFInfo_By_Serial(int32_t serial_no)
{
    CIF_INFO* u = FW_COMMON_PART.cif_list;
    while (u && u->serial_no != serial_no)
        u = u->next;
    return u;
}

// Takes the static section and the link free list as a pair, and FW_Activate_IL_Context puts the
// same pair back. Nothing else of the unit's state is touched.
void FW_Save_IL_Context(FW_IL_Context* context)
{
    context->static_section = IL_StaticInitTreeMemSection;
    context->link_free_list = IL_LinkNodeFreeList;
}

void FW_Activate_IL_Context(const FW_IL_Context* context)
{
    IL_StaticInitTreeMemSection = context->static_section;
    IL_LinkNodeFreeList = context->link_free_list;
}

void FW_SaveCIFContext(CIF_INFO* unit)
{
    // A pseudo unit has just the two sections to keep; writing the full back end state into it
    // would store another unit's counters and tables there.
    if (!(unit->flags & CIF_PSEUDO)) {
        unit->MaxFncdfNo = MaxFncdfNo;
        save_state(unit->context);
    } else {
        unit->context.dict_section = DictMemSection;
        unit->context.static_init_section = IL_StaticInitTreeMemSection;
    }
    // The free lists are shared by the units and are not part of the saved context. Emptying them
    // keeps nodes released by this unit from being handed to the next one.
    IL_ClearNodeFreeLists();
}

void FW_RestoreCIFContext(CIF_INFO* unit)
{
    if (!(unit->flags & CIF_PSEUDO)) {
        restore_state(unit->context);
        // The function count is kept in the record beside the context, so it has to be moved
        // separately in both directions.
        MaxFncdfNo = unit->MaxFncdfNo;
    } else {
        DictMemSection = unit->context.dict_section;
        IL_StaticInitTreeMemSection = unit->context.static_init_section;
        IL_ClearNodeFreeLists();
    }
    CmdLine_UnitFileName = unit->cif_name;
}

void FW_ResetDormantCIFInfo(CIF_INFO* unit)
{
    CIF_INFO* cur = FW_COMMON_PART.current_cif_info;
    if (cur == unit) {
        // When the current unit has been read, its live state is newer than the saved copy, and
        // restoring would throw away what changed since the save.
        if (unit->is_already_read != 1)
            FW_RestoreCIFContext(unit);
    } else {
        if (cur) {
            // Must come before the restore below: both units use the same globals, and restoring
            // first would overwrite the outgoing state before it is saved.
            FW_SaveCIFContext(cur);
            cur->flags |= CIF_DORMANT;
            if (FW_COMMON_PART.cif_verbose_level >= 2)
                std::printf("cif(%s) start DORMANT...\n", cur->cif_name);
        }
        FW_RestoreCIFContext(unit);
    }
    FW_COMMON_PART.current_cif_info = unit;
}

namespace {
/* A unit mapped after its pointer calls were resolved gets them expanded
 * (once per reading: an expanded call has no call site through the pointer
 * any more). */
void expand_pointer_calls(CIF_INFO* unit)
{
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all)
        if (n->cif == unit && !n->clone_info && n->func)
            FW_Expand_PointerCalls(n);
}
} // namespace

// Makes the unit the current one by the cheapest of three ways: nothing to do, return to a dormant
// unit still in memory, or read the file. Returns 0 in the first case and 1 in the other two.
int FW_MapCIFInfo(CIF_INFO* unit)
{
    const int32_t level = FW_COMMON_PART.cif_verbose_level;
    trace_entry(">>FW_MapCIFInfo...", unit);
    if (unit == FW_COMMON_PART.current_cif_info) {
        if (level >= 1) {
            std::printf("#Already mapped %s...\n", unit->cif_name);
            std::fflush(stdout);
        }
        trace_entry("<<FW_MapCIFInfo...", unit);
        return 0;
    }
    if (unit->flags & CIF_DORMANT) {
        FW_ResetDormantCIFInfo(unit);
        unit->flags &= ~CIF_DORMANT;
        if (level >= 1)
            std::printf("cif(%s) reset dormant...\n", unit->cif_name);
        FW_COMMON_PART.current_cif_info = unit;
        // Pointer calls may have been resolved while the unit was dormant, so they are expanded on
        // this path as well as after a reading.
        expand_pointer_calls(unit);
        trace_entry("<<FW_MapCIFInfo...", unit);
        return 1;
    }
    if (CIF_INFO* cur = FW_COMMON_PART.current_cif_info) {
        // The outgoing unit becomes dormant whether or not it has CIF_REUSE. Dropping it from
        // memory is left to FW_Unmap_CIFInfo.
        FW_SaveCIFContext(cur);
        cur->flags |= CIF_DORMANT;
        if (level >= 1)
            std::printf("cif(%s)start dormant...\n", cur->cif_name);
    }
    if (level >= 1)
        std::printf("Start loading cif(%s)\n", unit->cif_name);
    std::fflush(stdout);
    FW_COMMON_PART.current_cif_info = unit;
    // Only after the outgoing unit is saved: this clears the live section pointers, and the record
    // is then what still refers to them.
    clear_unit_globals();
    FW_LoadCIFInfo(unit);
    FW_CreateCGNodesOfUnit(unit);
    /* the nodes of the unit get their links into its MIL again */
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all)
        if (n->cif == unit && !n->clone_info && n->func) {
            FW_ScanCallSites(n);
            // Undoes the state left by unmapping: the node has links into the newly read MIL
            // again.
            n->unmapped = 0;
        }
    FW_Materialize_Clones_Of_Unit(unit);
    expand_pointer_calls(unit);
    unit->flags &= ~CIF_FLUSHED;
    unit->flags |= CIF_LOADED;
    // The unit stays current, but its record is brought up to date at once. FW_MakeUp_CIFtable,
    // for one, reads the counters from the context and not from the live globals.
    FW_SaveCIFContext(unit);
    trace_entry("<<FW_MapCIFInfo...", unit);
    return 1;
}

// Ends the mapping in one of three ways. An unread unit only forgets its last pass; a reusable one
// is saved and kept dormant; any other is flushed. Returns 1 when the state changed, and 0 for an
// unread or already dormant unit.
int FW_Unmap_CIFInfo(CIF_INFO* unit)
{
    trace_entry(">>FW_Unmap_CIFInfo...", unit);
    int result = 0;
    if (!unit->is_already_read) {
        unit->last_phase = 0;
    } else if (unit->flags & CIF_REUSE) {
        if (!(unit->flags & CIF_DORMANT)) {
            // Only the current unit's state is in the globals; saving for another would store the
            // wrong unit's state in its record.
            if (unit == FW_COMMON_PART.current_cif_info)
                FW_SaveCIFContext(unit);
            FW_COMMON_PART.current_cif_info = nullptr;
            unit->flags |= CIF_DORMANT;
            result = 1;
        }
    } else {
        if (FW_COMMON_PART.cif_verbose_level >= 1)
            std::printf("Start unmap job...\n");
        // The call graph outlives the unit, so its nodes and their clones have to let go of the
        // MIL before the sections holding it are deleted.
        for (CG_Node* n = unit->first_cg_node; n; n = n->next_in_cif) {
            FW_UnmapCGNode(n);
            FW_Unmap_Clones_Of_Node(n);
        }
        unit->is_already_read = 0;
        // While the unit is still marked current, so that the flush takes the live tables and
        // clears the globals afterwards. The mark is removed below.
        FW_FlushCIFInfo(unit);
        if (FW_COMMON_PART.current_cif_info == unit)
            FW_COMMON_PART.current_cif_info = nullptr;
        // With the flag left on, the next FW_MapCIFInfo would restore the emptied context instead
        // of reading the file.
        unit->flags &= ~CIF_DORMANT;
        result = 1;
    }
    std::fflush(stdout);
    trace_entry("<<FW_Unmap_CIFInfo...", unit);
    return result;
}

void FW_FlushCIFInfo(CIF_INFO* unit)
{
    // A unit is flushed once per reading. The flag stays on until FW_MapCIFInfo has loaded the
    // unit again, so a later flush does not delete the sections twice.
    if (unit->flags & CIF_FLUSHED)
        return;
    const int32_t level = FW_COMMON_PART.cif_verbose_level;
    if (level >= 1)
        std::printf("cif(%s) flush...\n", unit->cif_name);
    unit->flags |= CIF_FLUSHED;
    FW_UnitContext& s = unit->context;
    const bool current = FW_COMMON_PART.current_cif_info == unit;
    /* the unit in memory may have grown its function tables since they were
     * saved (a parallel function made while compiling): the live tables
     * say which sections are still there */
    if (current)
        save_state(s);
    if (unit->FuncTableMemSection) {
        for (int32_t i = 0; i < unit->MaxFncdfNo; ++i) {
            // A slot may be empty, and a deleted one is set to null. These per-function sections
            // go before the function table section itself.
            if (s.tree_sections && s.tree_sections[i]) {
                DeleteMemSection(s.tree_sections[i]);
                s.tree_sections[i] = nullptr;
            }
            if (s.block_sections && s.block_sections[i]) {
                DeleteMemSection(s.block_sections[i]);
                s.block_sections[i] = nullptr;
            }
        }
        DeleteMemSection(unit->FuncTableMemSection);
        unit->FuncTableMemSection = nullptr;
    }
    if (s.dict_section) {
        // The live pointer may name the same section; it is cleared so that it does not point at
        // freed memory. The static section below is handled in the same way.
        if (DictMemSection == s.dict_section)
            DictMemSection = nullptr;
        DeleteMemSection(s.dict_section);
    }
    if (s.static_init_section) {
        if (IL_StaticInitTreeMemSection == s.static_init_section)
            IL_StaticInitTreeMemSection = nullptr;
        DeleteMemSection(s.static_init_section);
    }
    unit->context = FW_UnitContext{};
    // When another unit is current, the globals belong to it and must stay as they are.
    if (current)
        clear_unit_globals();
    unit->is_already_read = 0;
    if (level >= 1)
        std::printf("cif(%s) flush...done\n", unit->cif_name);
    std::fflush(stdout);
}

// Reads the unit file and builds its dictionary and MIL in new sections held by the live globals.
// The caller must have saved the outgoing unit and cleared the globals, since the section pointers
// are overwritten here. The unit's context receives them only with the later FW_SaveCIFContext.
void FW_LoadCIFInfo(CIF_INFO* unit)
{
    if (unit->is_already_read)
        return;
    // Free nodes left from another unit must not be built into this one.
    CIL_ClearNodeFreeLists();
    IL_ClearNodeFreeLists();
    MilGen_ResetMapState();
    if (unit_load_hook)
        unit_load_hook();
    MilGen_ResetSfuncState();
    /* a unit's temporaries are numbered from the start, as in a run of its own */
    IL_ResetTempCounter();
    MilGen_HighestTemp = 0;
    BBlock_NumberCounter = 0;
    CreateMemSection(&DictMemSection, "&DictMemSection");
    CreateMemSection(&IL_StaticInitTreeMemSection, "&IL_StaticInitTreeMemSection");
    // Needs the new dictionary section created just above.
    Dict_NewCsymTables(DictMemSection);
    CreateMemSection(&unit->FuncTableMemSection, "&cif_info->FuncTableMemSection");
    CmdLine_UnitFileName = unit->cif_name;
    /* each function's own option text is applied when it is compiled */
    const bool saved_other = MilGen_LoweringOtherUnit;
    MilGen_LoweringOtherUnit = true;
    MilGenMain();
    // Put back to the earlier value rather than to false, so a load started while the flag was
    // already on does not turn it off.
    MilGen_LoweringOtherUnit = saved_other;
    unit->language = MilGen_LanguageCode;
    if (unit->cloneFuncNo) {
        /* the slots reserved for clones exist in the tables */
        FW_Grow_FuncTables(unit->cloneFuncNo);
        // The reservation is used up; leaving the count would grow the tables again at the next
        // reading.
        unit->cloneFuncNo = 0;
    }
    // Copied after the tables are grown, so that the record holds the count as it stands at the
    // end of the load.
    unit->MaxFncdfNo = MaxFncdfNo;
    unit->is_already_read = 1;
    // Reading leaves no function selected: whoever works on one next has to set its sections and
    // the current function.
    IL_TreeMemSection = nullptr;
    BBlockMemSection = nullptr;
    current_function = nullptr;
    current_function_name = nullptr;
    // The walk starts behind unit_root, so the root record itself is not dumped, and a unit
    // without a root dumps nothing.
    if (FW_COMMON_PART.dump_mil)
        for (FunctionRecord* f = unit_root ? unit_root->NextDecl : nullptr; f; f = f->NextDecl)
            FW_DumpMilOfFunction(f, "_at_MilGen");
}

// Counts the shifts until the value is gone, which gives the position of the highest set bit: 0
// gives 0, 1 gives 1, 5 gives 3 and 8 gives 4.
int32_t FW_SignificantBits(uint32_t value)
{
    int32_t bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// Adds the unit to the CIF table and notes how many bits its dictionary numbers need. Call it
// after the unit's context has been saved, and for the units of the run before
// FW_FinishUp_CIFtable. New entries go to the front, so the table is in reverse order of the
// calls.
void FW_MakeUp_CIFtable(CIF_INFO* unit)
{
    if (!unit || !cif_table)
        return;
    auto* e = static_cast<CIF_TABLE_ENTRY*>(FW_LM_Alloc((int32_t)sizeof(CIF_TABLE_ENTRY)));
    std::memset(e, 0, sizeof *e);
    e->next = cif_table->entries;
    cif_table->entries = e;
    e->unit = unit;
    std::memcpy(e->stamp, cif_table->stamp, sizeof e->stamp);
    e->serial_no = unit->serial_no;
    const FW_UnitContext& s = unit->context;
    // Finds the largest counter, with one added to the symbol counter alone. With symbol_counter
    // 1000 and csym_counter 1023 as the largest of the others, m goes from 1001 to 1023, and the
    // width is taken of 1024, giving 11 bits.
    uint32_t m = (uint32_t)s.symbol_counter + 1;
    for (uint32_t c : {(uint32_t)s.csym_counter, (uint32_t)s.function_counter, (uint32_t)s.entry_counter,
                       (uint32_t)s.name_counter, (uint32_t)s.array_counter})
        if (c > m)
            m = c;
    e->entry_bits = FW_SignificantBits(m + 1);
    if (cif_table->max_serial_no < unit->serial_no)
        cif_table->max_serial_no = unit->serial_no;
}

void FW_CheckCIFtableEntry(int32_t entry_bits, int32_t max_serial_no)
{
    // A unit's serial number and an entry number share 32 bits. With a highest serial number of 5,
    // k is 3 and 29 bits remain for the entries; a unit needing 30 is reported.
    const int32_t k = FW_SignificantBits((uint32_t)max_serial_no);
    if (entry_bits > 32 - k)
        LogicalError(kFile, __LINE__, 1, "FW_FinishUp_CIFtable:定義関数と変数などの辞書エントリの数が多過ぎる", nullptr);
}

void FW_FinishUp_CIFtable(void)
{
    if (!cif_table)
        return;
    const int32_t k = FW_SignificantBits((uint32_t)cif_table->max_serial_no);
    for (CIF_TABLE_ENTRY* e = cif_table->entries; e; e = e->next) {
        // Checked before the next line replaces entry_bits, the unit's own need, with the common
        // width. For a highest serial number of 5, each entry ends with 29 entry bits and 3 serial
        // bits.
        FW_CheckCIFtableEntry(e->entry_bits, cif_table->max_serial_no);
        e->entry_bits = 32 - k;
        e->serial_bits = k;
        e->max_serial_no = cif_table->max_serial_no;
    }
}

void FW_Write_IPO_Option(const char* text)
{
    const char* path = std::getenv("IPO_OPTION_FILE");
    if (!path || !text)
        return;
    // Opening for writing empties an existing file, and the binary mode keeps the text byte for
    // byte.
    FILE* out = std::fopen(path, "wb");
    if (!out)
        LogicalError("IP_FRAME/fw_util", __LINE__, 1, "IPO_OPTION_FILEがライトオープンできない", nullptr);
    const size_t n = std::strlen(text) + 1;
    const bool ok = std::fwrite(text, 1, n, out) == n;
    // The close comes first in the condition, so the file is closed even after a short write. Its
    // result counts because buffered data may fail to reach the file only at that point.
    if (std::fclose(out) != 0 || !ok)
        LogicalError("IP_FRAME/fw_util", __LINE__, 1, "IPO_OPTION_FILEの書き込みで失敗した", nullptr);
}
