// Fuzz target: the unit reader on arbitrary file contents.  A damaged unit is
// reported through the reader's error routine, which here unwinds back to the
// target instead of ending the process.
#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilGen/map_mgr.h"

#include <cstdint>
#include <cstddef>

extern MemSection* MapMemSection;

namespace {
struct Damaged {};
void unwind(const char*, int, const char*) { throw Damaged{}; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MilGen_ReaderError = unwind;
    CreateMemSection(&BackMainMemSection, "&BackMainMemSection");
    CreateMemSection(&DictMemSection, "&DictMemSection");
    CreateMemSection(&CIL_TreeMemSection, "&CIL_TreeMemSection");
    CreateMemSection(&CIL_StaticInitTreeMemSection, "&CIL_StaticInitTreeMemSection");
    CreateMemSection(&MapMemSection, "&MapMemSection");
    Dict_InitCsymHash();
    CIL_ClearNodeFreeLists();
    try {
        CIF_ReadBuffer(data, size);
    } catch (const Damaged&) {
    }
    MilGen_ResetMapState();
    Dict_TermCsymHash();
    CIL_ClearNodeFreeLists();
    DeleteMemSection(MapMemSection);
    DeleteMemSection(CIL_TreeMemSection);
    DeleteMemSection(CIL_StaticInitTreeMemSection);
    DeleteMemSection(DictMemSection);
    DeleteMemSection(BackMainMemSection);
    MapMemSection = CIL_TreeMemSection = CIL_StaticInitTreeMemSection = DictMemSection = BackMainMemSection = nullptr;
    Dict_ResetState();
    MilGen_ResetUnitLists();
    unit_root = nullptr;
    return 0;
}
