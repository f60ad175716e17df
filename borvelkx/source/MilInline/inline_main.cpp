/*
 * The unit driver's step that turns unit files into MIL.  Without inlining
 * (option exec of group inline off) it lowers the unit named by -f and gives
 * the unit a source name when it carries none.  With exec on, the units that
 * take part are listed (the -f unit first, then those named by inline,cif and
 * found through inline,cif_dir), the -f unit is lowered and its calls are
 * inlined (MilInline/inline_graph), the changed units are written back as
 * cif_gen_mode says, and the run either goes on compiling the -f unit
 * (object_gen_mode 1 and 2) or ends with the written units as its result.
 * Every listed unit is lowered into memory with a unit state of its own
 * (MilInline/inline_unit_state); the -f unit is current again for the
 * inlining, which copies bodies of other units into its functions, and for
 * the rest of the compilation, whose output is the -f unit's alone.  Option
 * dump_when_no_inlining writes the unit dump (dictionary and MIL) into
 * dump3.inline.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BackMain/commandline.h"
#include "BackMain/unit_listing.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "CIL_Tree/cil_mgr.h"
#include "Debugger/mil_to_cil.h"
#include "IL_Tree/node_mgr.h"
#include "MDUMP/inline_dump.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilGen/map_mgr.h"
#include "MilGen/mil_gen.h"
#include "MilGen/mil_walk.h"
#include "MilInline/inline_graph.h"
#include "MilInline/inline_main.h"
#include "MilInline/inline_unit_state.h"
#include "Option/kx_option.h"
#include "Profile/profile.h"

MemSection* Inline_MemSection;

namespace {

[[noreturn]] void inline_error(int line, const char* text) { LogicalError("MilInline/inline_main", line, 1, text, nullptr); }

bool ends_in_cif(const std::string& name) { return name.size() >= 5 && name.compare(name.size() - 4, 4, ".cif") == 0; }

std::string source_name_of(const std::string& cif)
{
    std::string name = cif;
    if (name.size() >= 4)
        name.replace(name.size() - 4, 4, ".c");
    return name;
}

/* The compiler driver writes each unit name with ';', ' ', '@', ',' and '^'
 * replaced by the bytes 3 to 7. */
std::string decode_entry(const std::string& entry)
{
    static const char decoded[] = {';', ' ', '@', ',', '^'};
    std::string name;
    for (char c : entry)
        name += c >= 3 && c <= 7 ? decoded[c - 3] : c;
    return name;
}

void add_cif_option_units(InlineUnitList& list)
{
    const std::string text = opt_inline_cif;
    size_t start = 0;
    for (int entry = 1;; ++entry) {
        const size_t end = text.find(';', start);
        if (end == std::string::npos)
            break;
        if (end == start) {
            char message[96];
            std::snprintf(message, sizeof message, "<inline>オプションの%d番目の右辺値が不正です", entry);
            LogicalError("MilInline/inline_main", 1069, 1, message, nullptr);
        }
        /* an entry is decoded in a buffer of 1088 bytes with room for ".cif":
         * a longer one is refused rather than cut to another unit's name */
        if (end - start > INLINE_NAME_BYTES - 5)
            LogicalErrorf("MilInline/inline_main", 1115, 1, "entry %d of inline,cif is longer than %d characters",
                          entry, INLINE_NAME_BYTES - 5);
        const std::string name = decode_entry(text.substr(start, end - start)) + ".cif";
        if (!ends_in_cif(name))
            inline_error(1115, ".cifという名前でない");
        FILE* f = std::fopen(name.c_str(), "rb");
        if (!f)
            inline_error(1129, "cifファイルをオープンできない");
        std::fclose(f);
        Inline_AddUnit(name.c_str(), list);
        start = end + 1;
    }
}

void add_directory_units(InlineUnitList& list)
{
    for (char** d = opt_inline_cif_dir; d && *d; ++d) {
        const std::string directory = *d;
        if (!CIF_FindFirstFile(directory.c_str()))
            inline_error(1157, "指定ディレクトリがみつからない");
        while (CifDirEntry* e = CIF_FindNextFile()) {
            const std::string entry = e->name ? e->name : "";
            if (!ends_in_cif(entry))
                continue;
            const std::string name = directory == "." || directory == "./" ? entry : directory + "/" + entry;
            Inline_AddUnit(name.c_str(), list);
        }
        CIF_FindClose();
    }
}

/* Writes a unit under its own name, made current for the writing.  The
 * target is current when the writing starts: its state is saved first. */
void write_unit(InlineUnit* u)
{
    Inline_SwitchToUnit(u);
    MilToCil_WriteUnit(u->cif_name);
    Inline_SaveUnitState(u);
}

bool has_static_variables()
{
    for (DictSymbol* list : {unit_root ? unit_root->StaticSymbolList : nullptr,
                             unit_root ? unit_root->StaticInitSymbolList : nullptr})
        for (DictSymbol* s = list; s; s = s->Next)
            if (Sym_Kind(s) == KIND_OBJECT && Sym_Class(s) == CLASS_STATIC)
                return true;
    return false;
}

/* Lowering another unit left its functions' options in force: the target's
 * are those of its function lowered last. */
void restore_function_options(FunctionRecord* f)
{
    CmdLine_ResetInnerOptions();
    CmdLine_SetRetryOptions(CmdLine_CommandLineBuffer(), 0);
    if (!opt_back_only_commandline && f && f->Options && f->Options->text)
        CmdLine_SetRetryOptions(f->Options->text, 0);
}

} // namespace

/* Writes the units back by cif_gen_mode; true when a unit file was written. */
bool Inline_WriteBackUnits(const InlineUnitList& list, InlineUnit* target)
{
    Inline_SaveUnitState(target);
    switch (opt_inline_cif_gen_mode) {
    case 0:
        return false;
    case 1:
        if (opt_inline_print_message)
            std::printf("%s is modified\n", target->cif_name);
        write_unit(target);
        return true;
    case 2: {
        bool any = false;
        for (InlineUnit* u = list.first; u; u = u->next)
            if (u->flags & 1u) {
                if (opt_inline_print_message)
                    std::printf("%s is modified\n", u->cif_name);
                write_unit(u);
                any = true;
            }
        return any;
    }
    default:
        inline_error(923, "cif_gen_modeがおかしい");
    }
}

bool Inline_MemoryLimitExceeded(void)
{
    return opt_inline_memory_size_limit > 0 &&
           (int64_t)TotalMemSectionSize() > (int64_t)opt_inline_memory_size_limit * 1048576;
}

void Inline_FreeUnitSections(const InlineUnitList& list, const InlineUnit* target)
{
    for (InlineUnit* u = list.first; u; u = u->next) {
        if (u == target || !u->state)
            continue;
        InlineUnitState* s = u->state;
        for (int32_t i = 0; i < s->function_slots; ++i) {
            if (s->tree_sections && s->tree_sections[i])
                DeleteMemSection(s->tree_sections[i]);
            if (s->block_sections && s->block_sections[i])
                DeleteMemSection(s->block_sections[i]);
        }
    }
}

void Inline_SetSourceName(const char* name)
{
    const size_t n = std::strlen(name);
    /* an empty old name may be a constant text: never written into */
    if (UnitSourceName && *UnitSourceName && std::strlen(UnitSourceName) >= n) {
        std::memcpy(const_cast<char*>(UnitSourceName), name, n + 1);
        return;
    }
    char* copy = static_cast<char*>(AllocSectionMemZero(BackMainMemSection, (int32_t)n + 1));
    std::memcpy(copy, name, n);
    UnitSourceName = copy;
}

InlineUnit* Inline_FindUnit(const InlineUnitList& list, const char* name)
{
    for (InlineUnit* u = list.first; u; u = u->next)
        if (std::strcmp(u->cif_name, name) == 0)
            return u;
    return nullptr;
}

void Inline_AddUnit(const char* name, InlineUnitList& list)
{
    if (Inline_FindUnit(list, name))
        return;
    auto* u = static_cast<InlineUnit*>(AllocSectionMemZero(Inline_MemSection, (int32_t)sizeof(InlineUnit)));
    std::snprintf(u->cif_name, sizeof u->cif_name, "%s", name);
    std::snprintf(u->source_name, sizeof u->source_name, "%s", source_name_of(name).c_str());
    u->prev = list.last;
    if (list.last)
        list.last->next = u;
    else
        list.first = u;
    list.last = u;
    ++list.count;
}

InlineUnitList Inline_BuildUnitList(const char* current)
{
    InlineUnitList list{};
    Inline_AddUnit(current, list);
    if (opt_inline_cif)
        add_cif_option_units(list);
    if (opt_inline_cif_dir)
        add_directory_units(list);
    return list;
}

void InlineMain(void)
{
    if (!opt_inline_exec) {
        MilGenMain();
        if (opt_inline_delete_non_referenced_function_always) {
            const std::string current = CmdLine_UnitFileName ? CmdLine_UnitFileName : "";
            CreateMemSection(&Inline_MemSection, "&Inline_MemSection");
            InlineUnitList list = Inline_BuildUnitList(current.c_str());
            InlineUnit* target = Inline_FindUnit(list, current.c_str());
            if (!target)
                inline_error(4622, "target cifがない");
            FunctionRecord* const lowered = current_function;
            /* the target is current, its saved state the same: deletions
             * change the state of the function's own unit */
            Inline_SaveUnitState(target);
            Inline_SaveConstHashes(target);
            Inline_CurrentUnit = target;
            Inline_DeleteUnreferencedOnly(list, target);
            Inline_CurrentUnit = nullptr;
            current_function = lowered;
            Inline_CloseDumpFiles();
        }
        if (!*UnitSourceName && CmdLine_UnitFileName)
            Inline_SetSourceName(source_name_of(CmdLine_UnitFileName).c_str());
        if (opt_inline_dump_when_no_inlining)
            Inline_DumpUnit(Inline_DumpFile(3));
        return;
    }
    char* const current_name = CmdLine_UnitFileName;
    const std::string current = current_name ? current_name : "";
    if (opt_inline_verbose)
        std::fputs("*** Inlining Start ***\n", stdout);
    CreateMemSection(&Inline_MemSection, "&Inline_MemSection");
    InlineUnitList list = Inline_BuildUnitList(current.c_str());
    InlineUnit* target = Inline_FindUnit(list, current.c_str());
    if (!target)
        inline_error(482, "target cifがない");
    /* the target keeps the constant tables it has */
    Inline_SaveConstHashes(target);
    Inline_CurrentUnit = target;
    FunctionRecord* lowered = nullptr;
    const char* lowered_name = nullptr;
    for (InlineUnit* u = list.first; u; u = u->next) {
        if (u != target) {
            /* a unit never lowered: an empty state, its numbers from 0 */
            Inline_SwitchToUnit(u);
            Inline_NewConstHashes(u, target);
        }
        if (opt_inline_verbose) {
            std::printf("MilGen of %s\n", u->cif_name);
            std::fflush(stdout);
        }
        MilGen_LoweringOtherUnit = u != target;
        MilGenMain();
        MilGen_LoweringOtherUnit = false;
        if (u == target) {
            lowered = current_function;
            lowered_name = current_function_name;
            /* the blocks take the measured trip counts before the calls are chosen */
            if (opt_inline_use_profile)
                Profile_Apply_To_Unit();
        }
        if (!*UnitSourceName)
            Inline_SetSourceName(u->source_name);
        std::snprintf(u->source_name, sizeof u->source_name, "%s", UnitSourceName);
        if (has_static_variables())
            u->flags |= 2u;
        CIL_ClearNodeFreeLists();
        MilGen_ResetMapState();
        MilGen_ResetSfuncState();
        Inline_SaveUnitState(u);
        if (Inline_MemoryLimitExceeded()) {
            if (opt_inline_print_message)
                std::fputs("メモリ使用量が制限を超えたので読込み打ち切り\n", stdout);
            u->next = nullptr;
            list.last = u;
            list.count = 0;
            for (InlineUnit* x = list.first; x; x = x->next)
                ++list.count;
            break;
        }
    }
    Inline_SwitchToUnit(target);
    /* the run's own name, not the record's copy that goes with the inliner's section */
    CmdLine_UnitFileName = current_name;
    if (list.count > 1)
        restore_function_options(lowered);
    if (opt_inline_predump)
        Inline_DumpUnit(Inline_DumpFile(0));
    Inline_InlineCalls(list, target);
    if (opt_inline_postdump)
        Inline_DumpUnit(Inline_DumpFile(2));
    Inline_WriteBackUnits(list, target);
    Inline_KeepGivenRecords(list, target);
    Inline_SwitchToUnit(target);
    Inline_SetSourceName(target->source_name);
    IL_ClearNodeFreeLists();
    Inline_FreeUnitSections(list, target);
    CmdLine_UnitFileName = current_name;
    current_function = lowered;
    current_function_name = lowered_name;
    IL_TreeMemSection = nullptr;
    BBlockMemSection = nullptr;
    Inline_CloseDumpFiles();
    Inline_CurrentUnit = nullptr;
    DeleteMemSection(Inline_MemSection);
    Inline_MemSection = nullptr;
    if (opt_inline_verbose)
        std::fputs("*** Inlining End   ***\n", stdout);
    if (opt_inline_object_gen_mode == 0) {
        /* the unit files are the result of such a run, and a run that had
         * nothing to change rightly writes none: it ends as clean as one that
         * did (a driver that waits for an object reports the missing stage) */
        std::fflush(stdout);
        std::exit(0);
    }
}
