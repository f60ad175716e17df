// The sections and tables the unit reader needs when it runs on its own, outside
// the back end's driver: the tests, the record tool and the fuzz target set them
// up the same way and release them the same way afterwards.
#pragma once

#include "BackMain/function_record.h"
#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilGen/map_mgr.h"

extern MemSection* MapMemSection;

// `with_map`: the caller reads through CIF_ReadBuffer and needs the map section
// that CIF_Read would otherwise make for itself.
inline void ReaderSession_Open(bool with_map)
{
    CreateMemSection(&BackMainMemSection, "&BackMainMemSection");
    CreateMemSection(&DictMemSection, "&DictMemSection");
    CreateMemSection(&CIL_TreeMemSection, "&CIL_TreeMemSection");
    CreateMemSection(&CIL_StaticInitTreeMemSection, "&CIL_StaticInitTreeMemSection");
    if (with_map)
        CreateMemSection(&MapMemSection, "&MapMemSection");
    Dict_InitCsymHash();
    CIL_ClearNodeFreeLists();
}

// Releases everything ReaderSession_Open made and what the reader built in it.
inline void ReaderSession_Close()
{
    if (MapMemSection)
        DeleteMemSection(MapMemSection);
    MilGen_ResetMapState();
    Dict_TermCsymHash();
    CIL_ClearNodeFreeLists();
    DeleteMemSection(CIL_TreeMemSection);
    DeleteMemSection(CIL_StaticInitTreeMemSection);
    DeleteMemSection(DictMemSection);
    DeleteMemSection(BackMainMemSection);
    MapMemSection = CIL_TreeMemSection = CIL_StaticInitTreeMemSection = DictMemSection = BackMainMemSection =
        nullptr;
    Dict_ResetState();
    MilGen_ResetUnitLists();
    unit_root = nullptr;
}
