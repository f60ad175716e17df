/*
 * The frame of the $iop section: the 16-byte header, the blocks in their
 * fixed order, the table of block headers that ends the section and the late
 * patch of the header's table offset and count.  Block writers put their
 * bytes through the number writers here and close each record with
 * Iop_AddBlockHeader; records of one kind written back to back share one
 * table entry.  Offsets in the blocks and the table count from the first byte
 * of the header.  Names are pooled: a name's index is its offset in the
 * string block, whose first byte is 0 so that index 0 means no name.
 */
#include "KXfinal/IOP/iop_writer.h"

#include "BackMain/back_cominf.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_io.h"
#include "KXfinal/final_main.h"
#include "KXfinal/final_pending.h"
#include "KXfinal/orv_data.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"
#include "platform/fs.h"

#include <cstring>
#include <unordered_map>

namespace {

struct BlockHeader {
    uint8_t kind;
    uint32_t offset, size;
};

struct IopWriterState {
    std::vector<BlockHeader> blocks;
    uint8_t last_kind = 0x10;     /* a kind never written: the first block opens an entry */
    uint32_t end_offset = 0;      /* end of the most recent block */
    uint32_t header_position = 0;
    std::vector<std::string> strings;
    std::unordered_map<std::string, uint32_t> string_index; /* of each pooled string */
    uint32_t string_offset = 1;
};
IopWriterState IW;

bool goptimize() { return KX_Cominf && KX_Cominf->goptimize != 0; }
bool optimize() { return KX_Cominf && KX_Cominf->optimize != 0; }

void put_raw(const uint8_t* bytes, uint32_t count) { Elf_PutItem(bytes, (int32_t)count, 1, 1, 0); }

} // namespace

uint32_t Iop_Position(void) { return ObjFileOffset; }

void Iop_Put8(uint32_t value)
{
    const uint8_t b = (uint8_t)value;
    put_raw(&b, 1);
}

void Iop_Put16(uint32_t value)
{
    const uint8_t b[2] = {(uint8_t)(value >> 8), (uint8_t)value};
    put_raw(b, 2);
}

void Iop_Put32(uint32_t value)
{
    const uint8_t b[4] = {(uint8_t)(value >> 24), (uint8_t)(value >> 16), (uint8_t)(value >> 8), (uint8_t)value};
    put_raw(b, 4);
}

void Iop_PutBytes(const void* bytes, uint32_t count) { put_raw(static_cast<const uint8_t*>(bytes), count); }

uint32_t Iop_StringIndex(const char* text)
{
    auto [it, added] = IW.string_index.try_emplace(text, IW.string_offset);
    if (!added)
        return it->second;
    IW.strings.emplace_back(text);
    IW.string_offset += (uint32_t)std::strlen(text) + 1;
    return it->second;
}

void Iop_PutName(const char* text) { Iop_Put32(text ? Iop_StringIndex(text) : 0); }

const std::vector<std::string>& Iop_PooledStrings(void) { return IW.strings; }

void Iop_AddBlockHeader(uint8_t kind, uint32_t start, uint32_t size)
{
    const uint32_t offset = start - IW.header_position;
    if (!IW.blocks.empty() && kind == IW.last_kind) {
        BlockHeader& last = IW.blocks.back();
        last.size += size;
        IW.end_offset = last.offset + last.size;
        return;
    }
    IW.blocks.push_back({kind, offset, size});
    IW.last_kind = kind;
    IW.end_offset = offset + size;
}

bool Iop_AdvancedKx(void) { return MD_CpuRecordIsKxm(); }

std::string Iop_FullPath(const char* name)
{
    if (!name)
        return "";
    /* -prefix_map gives the path of another folder (the same in every
       checkout, for reproducible objects) */
    std::string full = Plat_AbsolutePath(name);
    if (full.empty())
        return name;
    full = Cominf_MapPath(KX_Cominf, full);
    if (full.size() > 252)
        return name;
    return full;
}

std::string Iop_TimeDigits(void)
{
    /* "dd-Mon-yyyy hh:mm:ss" as YYYYMMDDhhmmss; a day of one digit is
       stored with a leading blank and written with a leading 0 */
    char t[32] = "01-Jan-1970 00:00:00";
    if (KX_Cominf && std::strlen(KX_Cominf->compile_start_time) >= 20)
        std::memcpy(t, KX_Cominf->compile_start_time, 20);
    return orv_date_digits(t);
}

void Iop_InitWriter(void)
{
    IW = IopWriterState{};
    Iop_ResetRecords();
    Iop_ResetLayout();
    Iop_InitRecords();
}

void Iop_PrepareSectionInfo(void)
{
    /* The prefix of the section (the goptimize flag, the object's name and
     * one entry per output section) is laid out by the ELF writer from its
     * section list; nothing more is needed before the sections are written. */
}

void Iop_WriteHeader(void)
{
    IW.header_position = Iop_Position();
    static const uint8_t magic[4] = {0x7F, 'O', 'P', 'T'};
    Iop_PutBytes(magic, 4);
    Iop_Put8(opt_final_Is_Output_IOP_Align_Gap || opt_final_Is_Output_IOP_Literal2 ? 5 : 4);
    Iop_Put8(KX_Cominf && KX_Cominf->compiler == 1 ? 2 : 1);
    Iop_Put16(10);
    Iop_Put32(0); /* the table's offset, patched */
    Iop_Put32(0); /* the number of table entries, patched */
}

void Iop_WriteBlockTable(void)
{
    for (const BlockHeader& b : IW.blocks) {
        Iop_Put8(0xFF);
        Iop_Put8(b.kind);
        Iop_Put32(b.offset);
        Iop_Put32(b.size);
    }
}

void Iop_WriteSection(void)
{
    const bool advanced = Iop_AdvancedKx();
    Iop_WriteHeader();
    Iop_WriteModuleBlock();
    Iop_WriteSectionBlocks();
    Iop_WriteSymbolBlocks();
    Iop_WriteCallBlock();
    if (opt_final_is_iop_align_protect_inf_output)
        Iop_WriteAlignProtectBlock();
    if (opt_final_Is_Output_Func_RTS)
        Iop_WriteReturnBlock();
    if ((opt_final_is_iop_fcall_del_info_for_nogopt || goptimize()) && optimize())
        Iop_WriteCallDeleteBlock();
    if (goptimize()) {
        Iop_WriteRecursiveCallBlock();
        Iop_WriteLiteralBlock();
        Iop_WriteBlockBlock(advanced ? 0xc2 : 0xc1);
        Iop_WriteJsrGroupBlock(advanced ? 0xa4 : 0xa2);
        Iop_WriteLiteralMovBlock();
    }
    if (KX_Cominf && KX_Cominf->map_file)
        Iop_WriteMapInfoBlock();
    if (goptimize() && advanced)
        Iop_WriteAbsAccessBlock();
    if (opt_final_Is_Output_IOP_Align_Gap)
        Iop_WriteAlignGapBlock();
    if (opt_final_Is_Output_IOP_Literal2)
        Iop_WriteLiteral2Block();
    Iop_WriteStringBlock();
    Iop_WriteBlockTable();
}

void Iop_PatchHeader(void)
{
    const uint32_t table = IW.end_offset, count = (uint32_t)IW.blocks.size();
    const uint8_t b[8] = {(uint8_t)(table >> 24), (uint8_t)(table >> 16), (uint8_t)(table >> 8), (uint8_t)table,
                          (uint8_t)(count >> 24), (uint8_t)(count >> 16), (uint8_t)(count >> 8), (uint8_t)count};
    ObjFile_PatchAt((long)IW.header_position + 8, b, 8);
    IW.blocks.clear();
}

/* The entries of the ELF writer and the final-phase driver. */

void Iop_Reset(void) { Iop_InitWriter(); }

void Iop_WriteBlocks(void)
{
    Iop_NoteUnitGlobalRegisters();
    Iop_PrepareSectionInfo();
    Iop_WriteSection();
}
