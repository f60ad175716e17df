// The optimization information ($iop) of a unit as the linker core sees it:
// the block kinds, the checked view of an image's blocks, and the hooks
// through which the core reads those blocks and frees and renames the
// optimizer's records.  The optimizer installs the hooks when the main frame
// starts (ot_InstallLinkCoreHooks); the core names nothing of the optimizer,
// and without them it finds no information and has no records to free.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "CM/cm_list.h"

class OBLinkModel;
class OBObjectFile;
class OBRomRamTable;
class OBSection;
class OBSectionSub;
struct OBSymbol;

// The block kinds.
enum : uint8_t {
    IOP_MODULE = 0x00,
    IOP_STRING = 0x01,
    IOP_CONTROL_REGISTER = 0x02,
    IOP_SUPPORT_OPT_KIND = 0x03,
    IOP_ORG_ALIGN = 0x20,
    IOP_SECTION = 0x30,
    IOP_SUB_OPT_FORBID = 0x31,
    IOP_ENDIAN_AREA = 0x32,
    IOP_JUMP_TABLE = 0x33,
    IOP_RESERVE_AREA = 0x34,
    IOP_INIT_DATA = 0x35,
    IOP_SYMBOL_REFERENCE = 0x40,
    IOP_GLOBAL_REGISTER = 0x41,
    IOP_VARIABLE = 0x42,
    IOP_FUNCTION = 0x43,
    IOP_SYMBOL_FORBID = 0x44,
    IOP_VARIABLE_DEFINITION = 0x45,
    IOP_SYMBOL_ARRANGEMENT = 0x46,
    IOP_SYMBOL_ALIGN_KEEP = 0x47,
    IOP_FORBID_RANGE = 0x48,
    IOP_REGISTER_PAIR = 0x49,
    IOP_FIXED_REGISTER = 0x4A,
    IOP_FUNCTION_CALL = 0x50,
    IOP_RECURSIVE_CALL = 0x51,
    IOP_CALL_DELETE = 0x52,
    IOP_STACK_SIZE = 0x53,
    IOP_FUNCTION_CALL2 = 0x55,
    IOP_FUNCTION_RTS = 0x54,
    IOP_STACK_ACCESS = 0x60,
    IOP_STACK_ACCESS2 = 0x61,
    IOP_REGISTER_PARAMETER = 0x70,
    IOP_REGSAVE = 0x71,
    IOP_REGSAVE2 = 0x74,
    IOP_BASE_REGISTERS = 0x75,
    IOP_FIXED_REGISTERS = 0x76,
    IOP_PIC_PID = 0x78,
    IOP_DATA_IN_CODE = 0xA0,
    IOP_REL_ACCESS = 0xB0,
    IOP_ABS_ACCESS = 0xB1,
    IOP_LITERAL = 0xA1,
    IOP_JSR_GROUP = 0xA2,
    IOP_LITERAL_MOV = 0xA3,
    IOP_JSR_GROUP2 = 0xA4,
    IOP_LITERAL2 = 0xA5,
    IOP_BRANCH_SRC_DEST = 0xC0,
    IOP_KX_BLOCK = 0xC1,
    IOP_KX_BLOCK2 = 0xC2,
    IOP_MAP_INFORMATION = 0xD0,
    IOP_ALIGN_GAP = 0xE0,
    IOP_POINTER_SIZE = 0xE1,
};
// The map-information block is one record: the map file's name (a string
// offset, 4 bytes) and the map's 14-character stamp.
constexpr uint32_t IOP_MAP_BLOCK_SIZE = 18;
// One block header of an image.
struct INBlockEntry {
    uint8_t m_kind;
    uint32_t m_offset;
    uint32_t m_size;
};
// A unit's image as the linker core's readers of single blocks see it: its
// blocks checked as in_listIopBlocks checks them, and its string block.
struct INIopView {
    const uint8_t* m_start = nullptr;
    uint64_t m_size = 0;
    std::vector<INBlockEntry> m_blocks;
    const uint8_t* m_strings = nullptr;
    uint32_t m_stringSize = 0;
    // The first block of a kind in table order, or null.
    const INBlockEntry* first(uint8_t kind) const {
        for (const INBlockEntry& e : m_blocks)
            if (e.m_kind == kind) return &e;
        return nullptr;
    }
    const uint8_t* at(const INBlockEntry& block) const { return m_start + block.m_offset; }
    // The string at index of the string block, or null when it does not lie
    // whole inside the block.
    const char* stringAt(uint32_t index) const {
        if (!m_strings || index >= m_stringSize) return nullptr;
        const void* nul = std::memchr(m_strings + index, 0, m_stringSize - index);
        return nul ? reinterpret_cast<const char*>(m_strings + index) : nullptr;
    }
};
// What a rename changes: a section or a symbol.
enum : uint32_t { IOP_REN_SECTION = 0, IOP_REN_SYMBOL = 1 };

struct OBOptimizerHooks {
    // The readers of single blocks: the checked block table of an image, and
    // the view of a unit's image (false without one or for a damaged one).
    bool (*listBlocks)(const uint8_t* start, uint64_t size, std::vector<INBlockEntry>& blocks);
    bool (*viewUnit)(const OBObjectFile* unit, INIopView& view);
    // The map-file name the unit was compiled against, or null.
    const char* (*mapFileName)(const OBObjectFile* unit);
    // The ROM/RAM pairs of every unit's initialized-data table: 1, or 0.
    int (*initDataSections)(OBLinkModel& model, OBRomRamTable& table);
    // Whether the load pass has read the units' reserved areas already.
    bool (*loadPassReads)(const OBLinkModel& model);
    // The reserved areas of one block of a unit's image: 0 or -1.
    int (*reserveAreas)(const OBObjectFile* unit, uint32_t offset, uint32_t size, const uint8_t* strings);
    // The optimizer's records of the link model's objects, freed with them.
    void (*freeAllSymbols)();
    void (*freeObjectFile)(OBObjectFile* file);
    void (*freeSection)(OBSection* section);
    void (*freePieceChain)(OBSectionSub* piece);
    // A reference the core adds (a vector slot) counted on the symbol's record.
    void (*countReference)(const OBSymbol* symbol);
    // The module's information follows a rename of a section or symbol.
    void (*rename)(CMPosition module, const char* oldName, const char* newName, uint32_t nameKind);
};
void ob_installOptimizerHooks(const OBOptimizerHooks& hooks);
const OBOptimizerHooks& ob_optimizerHooks();
