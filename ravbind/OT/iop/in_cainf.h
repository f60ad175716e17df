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
#include "OB/ob_iop.h"
#include "OT/setup/in_error.h"
#include "OT/setup/in_reader_state.h"
#include "OT/setup/ot_passctx.h"

class OBObjectFile;

INBlockLocation in_blockLocation(const INReaderState& reader, uint8_t kind);

// Resets the pass state of the reader (in_main, before the pass).
void in_resetReaderState(const OTPassContext& cx);
// The reader's link-wide lists, once the optimizer's records have gone: the
// stack information's variables, functions, call graph and names, the
// reference chains of stack sizes, the global registers and the
// register-save records.
void in_Free_Reader_Lists(const OTPassContext& cx);

// One block header: 0 for a valid kind, -1 after 3004.
int in_getBlockHeaderInfo(const uint8_t* entry, const OBObjectFile* unit, uint8_t* kind, uint32_t* offset,
                          uint32_t* size);
// The image header: 0, or -1 after the internal error.
int in_Check_IOP_Header(INReaderState& st, OBObjectFile* unit, const char* name, const uint8_t* start,
                        const uint8_t* end);
// The block-header table, each block's location stored for its kind: 0 or -1.
int in_Make_Block_Table(INReaderState& st, OBObjectFile* unit, const char* name, const uint8_t* start,
                        const uint8_t* end);
int in_Cmplinfv3_StringDev(INReaderState& st, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t* end);
// A copy of the string at index of the string block, or null (the caller owns it).
char* in_Name_Allocate(const INReaderState& reader, const uint8_t* base, uint32_t index, uint32_t size);
// The string at index of the current unit's string block, or null after the
// internal error (an index past the block or a string that runs off it).
const char* in_stringAt(const INReaderState& reader, uint32_t index, const char* reason);

// The block headers of an image, checked as the information pass checks them
// (the magic, a table and blocks inside the image) but without a message: the
// linker core's readers of single blocks walk these; false for a damaged
// image, which the information pass reports.
bool in_listIopBlocks(const uint8_t* start, uint64_t size, std::vector<INBlockEntry>& blocks);
int in_Cmplinf_Control(const OTPassContext& cx);
int in_Cmplinf_Map_Exist_Control(const OTPassContext& cx);
int in_Cmplinfv3_ObjectDev(const OTPassContext& cx, CMPosition position, OBObjectFile* unit, const char* name,
                           const uint8_t* start, const uint8_t* end);

// The module, map-file and section blocks.
int in_Cmplinfv3_ModuleDev(const OTPassContext& cx, CMPosition position, OBObjectFile* unit, const char* name,
                           const uint8_t* start, const uint8_t* end);
int in_Cmplinfv3_MapInfDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t* end);
int in_Cmplinfv3_SectionDev(const OTPassContext& cx, OBObjectFile* unit, CMPosition position, const char* name,
                            const uint8_t* start, const uint8_t* end, bool compiled);
int in_Cmplinfv3_SubOptForbidDev(const OTPassContext& cx, OBObjectFile* unit, CMPosition position, const char* name,
                                 const uint8_t* start, const uint8_t* end, bool compiled);
void in_Free_Stack_Section_List(const OTPassContext& cx);

// False for a unit without an image or with a damaged one (the information
// pass reports it).
bool in_viewIop(const OBObjectFile* unit, INIopView& view);

class OBLinkModel;
// Takes out of the unit's information the blocks that only the set-up's
// reader reads (the per-instruction blocks of literals, literal loads,
// branch groups and base blocks: most of a large function's information),
// once it has read them: they leave the block table, and the whole pages
// that hold nothing else go back to the host.  Every other block, the
// header and the string block stay at their places, so whatever points into
// them holds.  For a link whose output carries no information on; the
// number of blocks taken out (0 for a damaged image, which is left alone).
uint32_t in_Release_Reader_Blocks(OBObjectFile& unit);
void in_Release_Reader_Blocks_All(OBLinkModel& model);

// Installs the hooks through which the linker core reads single blocks of a
// unit's information and frees and renames the optimizer's records.
void ot_InstallLinkCoreHooks();

// The reader's services.
class OBLinkModel;
class OBRomRamTable;
struct OBSymbol;
// Writes the .utl file of PQ and PY links given utl: the first utl block of
// every unit, in the order of the object files.  0 (written, or nothing to
// write) or -1 after the message; the file is written whole or not at all.
// A link to a relocatable form writes none.
int in_outputUtlFile(const OTPassContext& cx, const OBLinkModel& model);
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
int in_Set_Jump_Table_Info(const OBLinkModel& model, const OBObjectFile* unit, uint32_t offset, uint32_t size,
                           const uint8_t* strings);
// The byte-order areas of one block (kind 0x32) at offset of the unit's image,
// registered with the pieces' object code and summed up per section: 0 or -1.
int in_Set_Endian_Info(const OBLinkModel& model, const OBObjectFile* unit, uint32_t offset, uint32_t size,
                       const uint8_t* strings);
// Program data, allocated and executable, not writable.
int in_Is_Code_Section(const OBSection* section);
// The reserved areas of one block (kind 0x34) at offset of the unit's image: 0 or -1.
int in_Set_Reserve_Area_Info(const OBObjectFile* unit, uint32_t offset, uint32_t size, const uint8_t* strings);
// Carries an external reference's counts to its definition.
void in_Set_Ref_Counts(OBSymbol* reference, OBSymbol* definition);
// Takes a module and its symbols out of the link.
void in_Remove_Module(const OTPassContext& cx, CMPosition module);
// A call's attribute bits for the stack information: the function attribute
// moved from bit 11 to bit 10, and the non-definition bit kept only for a
// callee that is an undefined symbol not linked to a definition.
uint16_t in_Sym_Call_Attr(uint16_t attribute, CMPosition symbolPos);
void in_Duplicate_Sym_to_SUB_FORBID(CMPosition objFilePos);
struct SCT_SUB_OPT;
SCT_SUB_OPT* in_Get_SCT_SUB_OPT_p(CMPosition objPiecePos);
// 1 when the unit's information has the stack blocks the stack option needs
// (a compiled unit has them).
uint16_t in_Has_Stack_Info(const OBObjectFile* unit);
// The modules that lack the information the requested work needs.
void in_Cmplinf_Inf_Check(const OTPassContext& cx);
