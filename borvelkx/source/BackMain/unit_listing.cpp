/*
 * The listing of a directory of unit files (see unit_listing.h): the
 * directory's entries in byte order, so that the units of a directory are
 * taken in the same order on every file system.
 */
#include "BackMain/unit_listing.h"

#include <cstring>
#include <string>
#include <vector>

#include "BackMain/function_record.h"
#include "MEM/mem_mgr.h"
#include "platform/fs.h"

namespace {
std::vector<std::string> cif_listing;
size_t cif_next;

CifDirEntry* entry_of(const std::string& path)
{
    auto* e = static_cast<CifDirEntry*>(AllocSectionMemZero(BackMainMemSection, (int32_t)sizeof(CifDirEntry)));
    const std::string name = Plat_BaseName(path);
    e->name = static_cast<char*>(AllocSectionMemZero(BackMainMemSection, (int32_t)(name.size() + 1)));
    std::memcpy(e->name, name.c_str(), name.size() + 1);
    return e;
}
} // namespace

int CIF_FindFirstFile(const char* directory)
{
    cif_listing.clear();
    cif_next = 0;
    if (!directory || !Plat_IsDirectory(directory))
        return 0;
    cif_listing = Plat_ListFiles(std::string(directory) + "/*");
    return 1;
}

CifDirEntry* CIF_FindNextFile(void)
{
    if (cif_next >= cif_listing.size())
        return nullptr;
    return entry_of(cif_listing[cif_next++]);
}

void CIF_FindClose(void)
{
    cif_listing.clear();
    cif_next = 0;
}
