/*
 * The blocks of the $iop section that describe the unit as a whole: the
 * module block (compile time, options, processor), one section record per
 * output section, the map-information block and the string block that holds
 * every name the other blocks refer to by index.
 */
#include "KXfinal/IOP/iop_writer.h"

#include "BackMain/back_cominf.h"
#include "KXfinal/elf_writer.h"
#include "KXfinal/final_sections.h"
#include "MD/md_cpu.h"
#include "cmn/cominf.h"

#include <cstring>

namespace {

/* The high nibble of a section's class by its kind; empty sections are 0x10. */
uint8_t class_by_kind(uint32_t kind, uint32_t size)
{
    if (size == 0)
        return 0x10;
    switch (kind) {
    case 0: return 0x80;
    case 1: case 9: case 10: return 0x40;
    case 2: case 4: case 6: case 11: case 12: case 15: return 0x20;
    case 3: case 13: case 14: return 0x10;
    default: return 0;
    }
}

/* A section of that kind and name whose relocations use a section operator. */
bool operator_section(uint32_t kind, const std::string& name)
{
    if (kind >= SECTION_KIND_COUNT)
        return false;
    for (const SectionTableEntry* e = SectionTable[SECTION_TABLE_REAL][kind]; e; e = e->next)
        if (name == e->name && (e->operators & 1))
            return true;
    return false;
}

uint8_t class_by_name(const ObjectSection& s)
{
    const std::string& n = s.name;
    if (n == "$G0")
        return 4;
    if (n == "$G1")
        return 5;
    if (n == "C$DSEC")
        return operator_section(s.kind, n) ? 7 : 0;
    if (n == "C$BSEC")
        return operator_section(s.kind, n) ? 8 : 0;
    if (n == "C$INIT")
        return 9;
    if (n == "C$VTBL")
        return 0xb;
    if (n.compare(0, 9, "$ADDRESS$") == 0)
        return 0xf;
    if (s.kind == 6)
        return 6;
    if (s.kind >= 9 && s.kind <= 14)
        return 0xd;
    if (s.kind == 15)
        return 1;
    return 0;
}

} // namespace

uint8_t Iop_ProcessorCode(void)
{
    const COMINF* c = KX_Cominf;
    switch (MD_CpuLineOfRecord()) {
    case MD_CPU_LINE_KXA: return 1;
    case MD_CPU_LINE_KXB:
        if (!MD_CpuRecordIsKxm())
            return 2;
        return MD_CpuRecordHasFpu() ? 0x16 : 0x15;
    case MD_CPU_LINE_KXD:
        if (!MD_CpuRecordIsKxgLine())
            return 3;
        return (c->dsp_option & 1) ? 0x13 : 0x12;
    case MD_CPU_LINE_KXE: return MD_CpuRecordIsKxgLine() ? 0x14 : 4;
    default:
        /* kxdf has no code of its own: it is the kxd with its FPU */
        return 3;
    }
}

uint8_t Iop_ArithmeticFlags(void)
{
    const COMINF* c = KX_Cominf;
    uint8_t flags = 0;
    if (((MD_CpuRecordLineIs(MD_CPU_LINE_KXB) || MD_CpuRecordLineIs(MD_CPU_LINE_KXD)) && MD_CpuRecordHasFpu()) ||
        MD_CpuRecordLineIs(MD_CPU_LINE_KXE))
        flags |= 0x08;
    if (c->dsp_option)
        flags |= 0x04;
    if (c->fpu == 1 || c->double_float)
        flags |= 0x01;
    else if (c->fpu == 2)
        flags |= 0x02;
    return flags;
}

void Iop_WriteModuleBlock(void)
{
    const COMINF* c = KX_Cominf;
    const uint32_t start = Iop_Position();
    const std::string digits = Iop_TimeDigits();
    Iop_PutBytes(digits.data(), 14);
    uint8_t options = 0;
    if (c->goptimize)
        options |= 0x80;
    if (c->pic)
        options |= 0x04;
    if (c->speed)
        options |= 0x02;
    if (c->optimize)
        options |= 0x01;
    Iop_Put8(options);
    Iop_Put8(Iop_ProcessorCode());
    Iop_Put8(Iop_ArithmeticFlags());
    Iop_Put8(0);
    Iop_Put16(0);
    Iop_PutName(Cominf_MapPath(c, c->object_file_name ? c->object_file_name : "").c_str());
    Iop_Put32(0);
    Iop_PutName(Iop_FullPath(c->filename ? c->filename : "").c_str());
    Iop_AddBlockHeader(0x00, start, Iop_Position() - start);
}

void Iop_WriteSectionBlocks(void)
{
    for (const ObjectSection& s : Elf_UnitSections()) {
        const uint32_t index = Iop_StringIndex(s.name.c_str());
        if (!KX_Cominf->goptimize)
            continue;
        const uint32_t start = Iop_Position();
        Iop_Put32(index);
        Iop_Put8((uint8_t)(class_by_kind(s.kind, s.size) | class_by_name(s)));
        Iop_Put8(0);
        Iop_AddBlockHeader(0x30, start, Iop_Position() - start);
    }
}

void Iop_WriteMapInfoBlock(void)
{
    const uint32_t start = Iop_Position();
    Iop_PutName(Iop_FullPath(KX_Cominf->map_file).c_str());
    const std::string digits = Iop_TimeDigits();
    Iop_PutBytes(digits.data(), 14);
    Iop_AddBlockHeader(0xd0, start, Iop_Position() - start);
}

void Iop_WriteStringBlock(void)
{
    const uint32_t start = Iop_Position();
    Iop_Put8(0);
    for (const std::string& s : Iop_PooledStrings())
        Iop_PutBytes(s.c_str(), (uint32_t)s.size() + 1);
    Iop_AddBlockHeader(0x01, start, Iop_Position() - start);
}
