/*
 * The framework's entries for the unit driver.
 */
#include "IP_FRAME/frame_entry.h"

#include <string>

#include "BackMain/back_cominf.h"
#include "BackMain/commandline.h"
#include "BackMain/logical_error.h"
#include "IP_FRAME/fw_common.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"
#include "platform/fs.h"

namespace {

/* The file names of the .cmn record that belong to one compilation unit:
 * the back end's outputs and the front end's side files of the unit.  With
 * several units each unit has its own: the record's name with the unit
 * file's stem in place of its own, in the same directory and with the same
 * extension (u/b.cif and out/ip.src give out/b.src; a.int gives b.int). */
char* COMINF::* const kUnitFiles[] = {
    &COMINF::list_file_name,    &COMINF::object_file_name,  &COMINF::il_file_name_frt, &COMINF::il_file_name_mdl,
    &COMINF::symbol_file_name,  &COMINF::switch_file_name,  &COMINF::initial_file_name, &COMINF::debug_file_name_1,
    &COMINF::debug_file_name_2, &COMINF::register_file_name, &COMINF::pseudo_file_name_1, &COMINF::pseudo_file_name_2,
    &COMINF::pseudo_data_file,  &COMINF::offset_info_file,  &COMINF::offset_code_file,  &COMINF::asm_symbol_file_1,
    &COMINF::asm_symbol_file_2, &COMINF::asm_source_file,   &COMINF::literal_pool_file, &COMINF::object_list_file};
enum { UNIT_FILES = sizeof kUnitFiles / sizeof kUnitFiles[0] };

// True while record_names holds the record's own pointers and the fields of KX_Cominf may point at
// unit names instead. restore_record_names clears it, so the next round of units captures the
// record afresh.
bool names_kept;
char* record_names[UNIT_FILES];
// Owns the text that the fields of KX_Cominf point to while a unit is named, so it has to outlive
// the pass. Naming the next unit overwrites these strings in place.
std::string unit_names[UNIT_FILES];

CIF_INFO* unit_at(int32_t index)
{
    CIF_INFO* u = FW_COMMON_PART.cif_list;
    for (int32_t i = 1; u && i < index; ++i)
        u = u->next;
    if (!u)
        LogicalError("IP_FRAME/fw_CIF_manage", __LINE__, 1, "ユニットの番号が不正", nullptr);
    return u;
}

// Both kinds of slash end the directory part, and the dot is looked for in the leaf alone, so a
// dot in a directory name is not taken for an extension. Only the last extension goes: "x.y.cif"
// gives "x.y".
std::string stem_of(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    std::string leaf = cut == std::string::npos ? path : path.substr(cut + 1);
    const size_t dot = leaf.find_last_of('.');
    return dot == std::string::npos ? leaf : leaf.substr(0, dot);
}

// For "out/ip.src" and "u/b.cif": cut is 3, so dir is "out/" with its slash, leaf is "ip.src", ext
// is ".src" with its dot, and the result is "out/b.src". A name without directory or extension
// gives just the stem.
std::string for_unit(const char* named, const char* unit_path)
{
    const std::string n = named;
    const size_t cut = n.find_last_of("/\\");
    const std::string dir = cut == std::string::npos ? std::string() : n.substr(0, cut + 1);
    const std::string leaf = cut == std::string::npos ? n : n.substr(cut + 1);
    const size_t dot = leaf.find_last_of('.');
    const std::string ext = dot == std::string::npos ? std::string() : leaf.substr(dot);
    return dir + stem_of(unit_path) + ext;
}

void name_unit_files(const CIF_INFO* u)
{
    if (!KX_Cominf)
        return;
    // Captured once per round: after the first unit the fields already hold unit names, and
    // capturing again would lose the record's own. Every unit's names are derived from this copy,
    // not from the previous unit's.
    if (!names_kept) {
        for (int i = 0; i < UNIT_FILES; ++i)
            record_names[i] = KX_Cominf->*kUnitFiles[i];
        names_kept = true;
    }
    if (FW_UnitFileCount() <= 1)
        return;
    for (int i = 0; i < UNIT_FILES; ++i) {
        if (!record_names[i] || !*record_names[i])
            continue;
        unit_names[i] = for_unit(record_names[i], u->cif_name);
        /* a side file the front end wrote for the record's unit only */
        const bool input = kUnitFiles[i] == &COMINF::asm_source_file || kUnitFiles[i] == &COMINF::initial_file_name ||
                           kUnitFiles[i] == &COMINF::object_list_file;
        // An input that is missing under the unit's name is set to null, so the unit does not get
        // a name with no file behind it. Outputs are not tested, and neither is a name equal to
        // the record's own.
        if (input && unit_names[i] != record_names[i] && !Plat_FileExists(unit_names[i].c_str()))
            KX_Cominf->*kUnitFiles[i] = nullptr;
        else
            KX_Cominf->*kUnitFiles[i] = const_cast<char*>(unit_names[i].c_str());
    }
}

void restore_record_names()
{
    if (names_kept && KX_Cominf)
        for (int i = 0; i < UNIT_FILES; ++i)
            KX_Cominf->*kUnitFiles[i] = record_names[i];
    names_kept = false;
}

} // namespace

void FW_AddUnitFile(const char* path) { FW_CreateCIFInfo(path); }

int32_t FW_UnitFileCount(void)
{
    int32_t n = 0;
    for (CIF_INFO* u = FW_COMMON_PART.cif_list; u; u = u->next)
        ++n;
    return n;
}

void FW_MakeCallGraph(void)
{
    // Mapping a unit makes the previous one dormant rather than flushing it, so the units are in
    // memory together when the graph is built. The table entry is made after mapping because it
    // reads the counters in the unit's saved context.
    for (CIF_INFO* u = FW_COMMON_PART.cif_list; u; u = u->next) {
        FW_MapCIFInfo(u);
        FW_MakeUp_CIFtable(u);
    }
    // Needs the highest serial number of the run, hence after the loop over the units.
    FW_FinishUp_CIFtable();
    FW_Build_CallGraph();
    for (CIF_INFO* u = FW_COMMON_PART.cif_list; u; u = u->next)
        FW_Unmap_CIFInfo(u);
    FW_Resolve_FuncPointers();
}

void FW_MapUnitForPass(int32_t index, int32_t pass)
{
    CIF_INFO* u = unit_at(index);
    if (FW_COMMON_PART.current_cif_info != u || u->last_phase != pass) {
        // The outgoing unit is unmapped here first. FW_MapCIFInfo on its own would only make it
        // dormant, which would keep it in memory even without reuse_mil. When u is already current
        // and just the pass differs, nothing is unmapped and the mapping call returns at once.
        if (CIF_INFO* cur = FW_COMMON_PART.current_cif_info)
            if (cur != u)
                FW_Unmap_CIFInfo(cur);
        FW_MapCIFInfo(u);
        u->last_phase = pass;
    }
    CmdLine_UnitFileName = u->cif_name;
    name_unit_files(u);
}

void FW_EndUnitPass(int32_t index)
{
    CIF_INFO* u = unit_at(index);
    if (!opt_back_reuse_mil)
        FW_Unmap_CIFInfo(u);
    // The end of the last unit closes the round, so a pass has to reach the last index for the
    // record's names to come back.
    if (index == FW_UnitFileCount())
        restore_record_names();
}

int32_t FW_UnitIndex(const CIF_INFO* unit)
{
    int32_t i = 1;
    for (CIF_INFO* u = FW_COMMON_PART.cif_list; u; u = u->next, ++i)
        if (u == unit)
            return i;
    return 0;
}

void FW_UnmapCurrentUnit(void)
{
    if (CIF_INFO* cur = FW_COMMON_PART.current_cif_info)
        FW_Unmap_CIFInfo(cur);
    // Set here as well because FW_Unmap_CIFInfo leaves the current unit in place when that unit
    // has not been read.
    FW_COMMON_PART.current_cif_info = nullptr;
}
