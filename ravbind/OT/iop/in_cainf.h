// The $iop reader: the checks of an information image (header, block-header
// table, string block), the checked table walk that the linker core's readers
// of single blocks use, and the information pass over every unit that builds
// the optimizer's records.  Every number inside an image is big-endian; every block, every
// record and every string offset is checked against the image before it is read.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "CM/cm_string.h"

class OBObjectFile;

// The block kinds, and where the last block of each lies in the current image.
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
struct INBlockLocation {
    uint32_t m_offset = 0;
    uint32_t m_size = 0;
};
INBlockLocation in_blockLocation(uint8_t kind);

// Whether an internal code of the unit reader is a check of what the unit's
// information says (reported as the damaged-object message).
bool in_isDamageCode(const char* code);
// The code and reason of the last such check that refused a unit: what the
// message does not say, for the tests of the reader.
CMString& in_damageReason();
// Resets the pass state of the reader (in_main, before the pass).
// The readers' internal error: its code, the source line, the reason and the
// name of the unit being read.
void in_internal(const char* code, unsigned long line, const char* reason, const char* name);
void in_internal(const char* code, unsigned long line, const CMString& reason, const char* name);
void in_resetReaderState();

// One block header: 0 for a valid kind, -1 after 3004.
int in_getBlockHeaderInfo(const uint8_t* entry, const OBObjectFile* unit, uint8_t* kind, uint32_t* offset,
                          uint32_t* size);
// The image header: 0, or -1 after the internal error.
int in_Check_IOP_Header(OBObjectFile* unit, const char* name, const uint8_t* start, const uint8_t* end);
// The block-header table, each block's location stored for its kind: 0 or -1.
int in_Make_Block_Table(OBObjectFile* unit, const char* name, const uint8_t* start, const uint8_t* end);
int in_Cmplinfv3_StringDev(OBObjectFile* unit, const char* name, const uint8_t* start, const uint8_t* end);
// A copy of the string at index of the string block, or null (the caller owns it).
char* in_Name_Allocate(const uint8_t* base, uint32_t index, uint32_t size);
// The string at index of the current unit's string block, or null after the
// internal error (an index past the block or a string that runs off it).
const char* in_stringAt(uint32_t index, const char* reason);

// The block headers of an image, checked as the information pass checks them
// (the magic, a table and blocks inside the image) but without a message: the
// linker core's readers of single blocks walk these; false for a damaged
// image, which the information pass reports.
struct INBlockEntry {
    uint8_t m_kind;
    uint32_t m_offset;
    uint32_t m_size;
};
bool in_listIopBlocks(const uint8_t* start, uint64_t size, std::vector<INBlockEntry>& blocks);
int in_Cmplinf_Control();
int in_Cmplinf_Map_Exist_Control();
int in_Cmplinfv3_ObjectDev(CMPosition position, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t* end);

// The module, map-file and section blocks.
int in_Cmplinfv3_ModuleDev(CMPosition position, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t* end);
int in_Cmplinfv3_MapInfDev(OBObjectFile* unit, const char* name, const uint8_t* start, const uint8_t* end);
int in_Cmplinfv3_SectionDev(OBObjectFile* unit, CMPosition position, const char* name, const uint8_t* start,
                            const uint8_t* end, bool compiled);
int in_Cmplinfv3_SubOptForbidDev(OBObjectFile* unit, CMPosition position, const char* name, const uint8_t* start,
                                 const uint8_t* end, bool compiled);
CMPosition in_Search_OBJECTSecSub_Pos(const OBObjectFile* unit, const char* sectionName);
// The linker section sub of that piece, or null (never the name).
class OBSectionSub;
OBSectionSub* in_Search_OBJECTSecSub(const OBObjectFile* unit, const char* sectionName);
void in_Free_Stack_Section_List();
// A stack section met by the section reader (flags bit 0: reported).
class OBSection;
class OBSectionSub;
struct STKSCT_ENTRY {
    STKSCT_ENTRY* next;
    OBSection* section;
    OBSectionSub* piece;
    CMPosition piecePos;
    CMPosition objFilePos;
    uint8_t flags;
};
STKSCT_ENTRY* in_Stack_Sections();

// A unit's image as the linker core's readers of single blocks see it: its
// blocks checked as in_listIopBlocks checks them, and its string block.
struct INIopView {
    const uint8_t* m_start = nullptr;
    uint64_t m_size = 0;
    std::vector<INBlockEntry> m_blocks;
    const uint8_t* m_strings = nullptr;
    uint32_t m_stringSize = 0;
    // The first block of a kind in table order, or null.
    const INBlockEntry* first(uint8_t kind) const;
    const uint8_t* at(const INBlockEntry& block) const { return m_start + block.m_offset; }
    // The string at index of the string block, or null when it does not lie
    // whole inside the block.
    const char* stringAt(uint32_t index) const;
};
// False for a unit without an image or with a damaged one (the information
// pass reports it).
bool in_viewIop(const OBObjectFile* unit, INIopView& view);

// The reader's services.
class OBLinkModel;
class OBRomRamTable;
struct OBSymbol;
// Writes the .utl file of PQ and PY links given utl: the first utl block of
// every unit, in the order of the object files.  0 (written, or nothing to
// write) or -1 after the message; the file is written whole or not at all.
int in_outputUtlFile();
// The map-file name the unit was compiled against (in its string block), or null.
const char* in_getMapFileName(const OBObjectFile* unit);
// Hands the ROM/RAM pairs of every unit's initialized-data table to the table:
// 1, or 0 after a refusal or internal error 8009.
int in_setInitDataSection(OBLinkModel& model, OBRomRamTable& table);
// What the linker core needs of a unit's information while its object loads,
// on WZ and PQ links: the byte-order areas, the jump-table marks and the
// reserved areas.  0, or -1 after the message.
int in_setIopAtLoadObject(OBLinkModel& model, OBObjectFile* unit);
// Whether the load pass reads the units of this link (machine and form): the
// linker core asks the other links' units for their reserved areas itself.
bool in_Load_Pass_Reads(const OBLinkModel& model);
// Marks the pieces that one block (kind 0x33) at offset of the unit's image
// names, and their sections, as holding a jump table: 0 or -1.
int in_Set_Jump_Table_Info(const OBObjectFile* unit, uint32_t offset, uint32_t size, const uint8_t* strings);
// The byte-order areas of one block (kind 0x32) at offset of the unit's image,
// registered with the pieces' object code and summed up per section: 0 or -1.
int in_Set_Endian_Info(const OBObjectFile* unit, uint32_t offset, uint32_t size, const uint8_t* strings);
// Program data, allocated and executable, not writable.
int in_Is_Code_Section(const OBSection* section);
// The reserved areas of one block (kind 0x34) at offset of the unit's image: 0 or -1.
int in_Set_Reserve_Area_Info(const OBObjectFile* unit, uint32_t offset, uint32_t size, const uint8_t* strings);
// Carries an external reference's counts to its definition.
void in_Set_Ref_Counts(OBSymbol* reference, OBSymbol* definition);
// Takes a module and its symbols out of the link.
void in_Remove_Module(CMPosition module);
// A call's attribute bits for the stack information: the function attribute
// moved from bit 11 to bit 10, and the non-definition bit kept only for a
// callee that is an undefined symbol not linked to a definition.
uint16_t in_Sym_Call_Attr(uint16_t attribute, CMPosition symbolPos);
void in_Duplicate_Sym_to_SUB_FORBID(CMPosition objFilePos);
struct SCT_SUB_OPT;
SCT_SUB_OPT* in_Get_SCT_SUB_OPT_p(CMPosition objPiecePos);
// The name that messages use for a unit: the library and the module in
// parentheses, or the object file's name.
const char* in_unitName(const OBObjectFile* unit);
