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

/* The output names of the .cmn, as the run was given them. */
bool names_kept;
char* cmn_object_name;
char* cmn_asm_name;
std::string unit_object_name, unit_asm_name;

CIF_INFO* unit_at(int32_t index)
{
    CIF_INFO* u = FW_COMMON_PART.cif_list;
    for (int32_t i = 1; u && i < index; ++i)
        u = u->next;
    if (!u)
        LogicalError("IP_FRAME/fw_CIF_manage", __LINE__, 1, "ユニットの番号が不正", nullptr);
    return u;
}

/* "dir/name.ext" of the .cmn's file with the unit's base name: every unit of
 * a run of several units writes its own output beside the named one. */
std::string beside(const char* named, const char* unit_path)
{
    const std::string n = named;
    const size_t cut = n.find_last_of("/\\");
    const std::string dir = cut == std::string::npos ? std::string() : n.substr(0, cut + 1);
    const std::string leaf = cut == std::string::npos ? n : n.substr(cut + 1);
    const size_t dot = leaf.find_last_of('.');
    const std::string ext = dot == std::string::npos ? std::string() : leaf.substr(dot);
    std::string base = Plat_FileNamePart(unit_path);
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".cif") == 0)
        base.resize(base.size() - 4);
    return dir + base + ext;
}

void name_outputs(const CIF_INFO* u)
{
    if (!KX_Cominf)
        return;
    if (!names_kept) {
        cmn_object_name = KX_Cominf->object_file_name;
        cmn_asm_name = KX_Cominf->asm_source_file;
        names_kept = true;
    }
    if (FW_UnitFileCount() <= 1)
        return;
    if (cmn_object_name) {
        unit_object_name = beside(cmn_object_name, u->cif_name);
        KX_Cominf->object_file_name = const_cast<char*>(unit_object_name.c_str());
    }
    if (cmn_asm_name) {
        unit_asm_name = beside(cmn_asm_name, u->cif_name);
        KX_Cominf->asm_source_file = const_cast<char*>(unit_asm_name.c_str());
    }
}

void restore_outputs()
{
    if (names_kept && KX_Cominf) {
        KX_Cominf->object_file_name = cmn_object_name;
        KX_Cominf->asm_source_file = cmn_asm_name;
    }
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
    for (CIF_INFO* u = FW_COMMON_PART.cif_list; u; u = u->next) {
        FW_MapCIFInfo(u);
        FW_MakeUp_CIFtable(u);
    }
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
        if (CIF_INFO* cur = FW_COMMON_PART.current_cif_info)
            if (cur != u)
                FW_Unmap_CIFInfo(cur);
        FW_MapCIFInfo(u);
        u->last_phase = pass;
    }
    CmdLine_UnitFileName = u->cif_name;
    name_outputs(u);
}

void FW_EndUnitPass(int32_t index)
{
    CIF_INFO* u = unit_at(index);
    if (!opt_back_reuse_mil)
        FW_Unmap_CIFInfo(u);
    if (index == FW_UnitFileCount())
        restore_outputs();
}
