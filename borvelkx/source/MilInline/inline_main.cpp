/*
 * The unit driver's step that turns unit files into MIL: the unit named by -f
 * is lowered.  Inlining across units (option exec of group inline) is not
 * built yet; with it on, the unit is compiled as it stands, without inlining.
 */
#include <cstring>
#include <string>

#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "BackMain/phase_entries.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilGen/mil_gen.h"

/* Sets the current source name (kept in "&BackMainMemSection"). */
void Inline_SetSourceName(const char* name)
{
    const size_t n = std::strlen(name);
    char* copy = static_cast<char*>(AllocSectionMemZero(BackMainMemSection, (int32_t)n + 1));
    std::memcpy(copy, name, n);
    MilGen_SourceName = copy;
}

void InlineMain(void)
{
    MilGenMain();
    /* a unit that names no source takes the cif name with ".c" for ".cif" */
    if (!*MilGen_SourceName && CmdLine_UnitFileName) {
        std::string name = CmdLine_UnitFileName;
        if (name.size() >= 4)
            name.replace(name.size() - 4, 4, ".c");
        Inline_SetSourceName(name.c_str());
    }
}
