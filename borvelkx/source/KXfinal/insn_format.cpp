/*
 * The instruction format records and the general operand encoder.  A record
 * takes its mnemonic, base opcode, size, field positions, operand classes and
 * object operand format from the target instruction table (MD/md_insn.def),
 * so that the assembly writer and the object emitter can never disagree on an
 * encoding.  The encoder is one table of layouts: for
 * each operand format which pseudo-code operand fills field 1 and field 3 and
 * what goes into the low bits (an immediate, a scaled displacement); the
 * formats whose words depend on distances, literals or symbols are encoded by
 * the control-transfer and literal encoders instead.
 */
#include "KXfinal/insn_format.h"

#include "BackMain/logical_error.h"
#include "KXPseudoGen/pseudo_code.h"
#include "KXfinal/final_main.h"
#include "MD/insn_format_imm.h"
#include "KXfinal/IOP/iop_writer.h"
#include "KXfinal/insn_table.h"
#include "KXfinal/orv_objout.h"

#include <cstring>
#include <utility>

namespace {

struct FormatOverlay {
    uint16_t id;
    uint16_t format;
    uint32_t extra;
};

const FormatOverlay kOverlay[INSN_ROW_COUNT] = {
#define MD_INSN(code, name, mn, fmt, k1, k2, k3, op, size, f0, f1, f2, f3, ofmt, extra, ...) {code, ofmt, extra},
#include "MD/md_insn.def"
#undef MD_INSN
};

/* DSP rows whose field positions the encoder reads in its own operand order:
 * the address register of a transfer at field 1, the data register at field
 * 3 (the instruction table lists a store's fields in spelling order), and
 * the destination of PSTS at field 1. */
struct ShiftOverride {
    uint16_t id;
    int8_t shift[4];
};
const ShiftOverride kShiftOverrides[] = {
    {278, {8, -1, 4, -1}}, {279, {8, -1, 4, -1}}, {280, {8, -1, 4, -1}}, {281, {8, -1, 4, -1}},
    {282, {8, -1, 4, -1}}, {283, {8, -1, 4, -1}}, {284, {8, -1, 4, -1}}, {285, {8, -1, 4, -1}},
    {289, {9, -1, 7, -1}}, {290, {9, -1, 7, -1}}, {291, {9, -1, 7, -1}}, {295, {8, -1, 6, -1}},
    {296, {8, -1, 6, -1}}, {297, {8, -1, 6, -1}}, {362, {0, -1, -1, -1}}, {363, {0, -1, -1, -1}},
    {364, {0, -1, -1, -1}}, {365, {0, -1, -1, -1}}, {366, {0, -1, -1, -1}}, {367, {0, -1, -1, -1}},
};

InstrFormatEntry records[FORMAT_RECORD_COUNT];
bool built = false;

int8_t field_shift(uint8_t position) { return position == INSN_NO_FIELD ? (int8_t)-1 : (int8_t)position; }

void build_records()
{
    for (int32_t i = 0; i < FORMAT_RECORD_COUNT; ++i) {
        const InsnTableEntry& row = orv_insn_table[i];
        InstrFormatEntry& r = records[i];
        r.id = row.code;
        std::memcpy(r.mnemonic, row.mnemonic, sizeof r.mnemonic);
        r.format = i < INSN_ROW_COUNT ? kOverlay[i].format : (uint16_t)FORMAT_PSEUDO_OP;
        r.extra = i < INSN_ROW_COUNT ? kOverlay[i].extra : 0;
        if (i < INSN_ROW_COUNT && kOverlay[i].id != row.code)
            LOGICAL_ERROR(1, "instruction format table is out of step with the instruction table");
        r.class1 = row.kinds[0];
        r.class2 = row.kinds[1];
        r.opcode = row.opcode;
        r.size = row.size;
        for (int k = 0; k < 4; ++k)
            r.shift[k] = field_shift(row.fields[k]);
        for (const ShiftOverride& o : kShiftOverrides)
            if (o.id == r.id)
                for (int k = 0; k < 4; ++k)
                    r.shift[k] = o.shift[k];
        if (r.id == 46) {
            /* FMOV DRm,DRn: the row leaves its field positions at 0, which
             * would OR both registers into the low bits */
            r.shift[0] = 4;
            r.shift[2] = 8;
        }
    }
    built = true;
}

/* Where a field's value comes from. */
/* SRC_READ_REG3 and SRC_READ_REG2: the register of an instruction that only
 * reads it, which the generator leaves in register C (B), and which the
 * final phase's walk moves to register A (see orv_operand_view): the field
 * takes C (B) when it is set, else A. */
enum Source : uint8_t { SRC_NONE, SRC_REG1, SRC_REG2, SRC_REG3, SRC_BASE, SRC_READ_REG3, SRC_READ_REG2 };
/* What fills the low bits. */
enum Low : uint8_t {
    LOW_NONE, LOW_IMM, LOW_DISP8, LOW_DISP4, LOW_DISP12, LOW_IMM_DISP12, LOW_IMM20, LOW_LITERAL, LOW_TBR, LOW_PSEUDO
};

struct Layout {
    Source field1, field3;
    Low low;
};

/* The layout of each operand format; formats absent here are not encodable. */
bool layout_of(uint16_t format, Layout* out)
{
    auto in = [&](std::initializer_list<int> list) {
        for (int f : list)
            if (f == format)
                return true;
        return false;
    };
    auto range = [&](int lo, int hi) { return format >= lo && format <= hi; };
    if (format == 0x00)
        *out = {SRC_NONE, SRC_NONE, LOW_NONE};
    else if (in({0x02, 0x1E, 0x29}))
        *out = {SRC_REG1, SRC_NONE, LOW_NONE};
    else if (in({0x03, 0x1F, 0x20, 0x25, 0x27, 0x28, 0x2A, 0x2B, 0x2F, 0x39, 0x3B, 0x3D, 0x99, 0x9B, 0x9D}) ||
             range(0x31, 0x37))
        *out = {SRC_REG2, SRC_REG1, LOW_NONE};
    else if (in({0x04, 0x9F}))
        *out = {SRC_NONE, SRC_REG1, LOW_IMM};
    else if (format == 0x05)
        *out = {SRC_REG2, SRC_NONE, LOW_NONE};
    else if (format == 0x46)
        *out = {SRC_READ_REG2, SRC_NONE, LOW_NONE};
    else if (in({0x06, 0x07, 0x08, 0x9A}))
        *out = {SRC_REG2, SRC_REG1, LOW_NONE};
    else if (in({0x09, 0x21, 0x2C, 0x9C}))
        *out = {SRC_REG1, SRC_REG2, LOW_NONE};
    else if (in({0x0A, 0x22, 0x26, 0x2D, 0x30, 0x38, 0x3A, 0x3C, 0x3E, 0x53, 0x97}) || range(0x4E, 0x51))
        *out = {SRC_REG1, SRC_REG2, LOW_NONE};
    else if (in({0x0B, 0x23, 0x2E}))
        *out = {SRC_REG1, SRC_BASE, LOW_NONE};
    else if (in({0x0C, 0x0D}))
        *out = {SRC_REG1, SRC_BASE, LOW_DISP8};
    else if (in({0x94, 0xA3, 0xA4}))
        *out = {SRC_REG1, SRC_BASE, LOW_DISP12};
    else if (range(0x0E, 0x16) || range(0x4B, 0x4D) || in({0x52, 0x98, 0xA7}))
        *out = {SRC_REG2, SRC_REG1, LOW_NONE};
    else if (range(0x17, 0x19))
        *out = {SRC_BASE, SRC_REG1, LOW_NONE};
    else if (in({0x1A, 0x1B}))
        *out = {SRC_BASE, SRC_REG1, LOW_DISP8};
    else if (in({0x95, 0xA1, 0xA2}))
        *out = {SRC_BASE, SRC_REG1, LOW_DISP12};
    else if (in({0x1C, 0x1D}))
        *out = {SRC_NONE, SRC_NONE, LOW_LITERAL};
    else if (format == 0x24)
        *out = {SRC_REG3, SRC_REG1, LOW_NONE};
    else if (in({0x3F, 0x40, 0x41}))
        *out = {SRC_REG2, SRC_READ_REG3, LOW_NONE};
    else if (format == 0x4A)
        *out = {SRC_REG2, SRC_REG3, LOW_NONE};
    else if (format == 0x44)
        *out = {SRC_BASE, SRC_REG1, LOW_DISP4};
    else if (in({0x47, 0xA0}))
        *out = {SRC_NONE, SRC_REG2, LOW_IMM};
    else if (format == 0x48)
        *out = {SRC_NONE, SRC_NONE, LOW_IMM};
    else if (format == 0x49)
        *out = {SRC_NONE, SRC_BASE, LOW_IMM};
    else if (format == 0x92)
        *out = {SRC_REG1, SRC_REG2, LOW_NONE};
    else if (format == 0x93)
        *out = {SRC_REG2, SRC_REG1, LOW_NONE};
    else if (format == 0x96)
        *out = {SRC_NONE, SRC_REG1, LOW_IMM20};
    else if (format == 0x9E)
        *out = {SRC_NONE, SRC_BASE, LOW_IMM_DISP12};
    else if (format == 0xA5)
        *out = {SRC_NONE, SRC_NONE, LOW_TBR};
    else if (format == FORMAT_PSEUDO_OP)
        *out = {SRC_NONE, SRC_NONE, LOW_PSEUDO};
    else
        return false;
    return true;
}

uint32_t source_reg(Source s, const PseudoCode& p)
{
    switch (s) {
    case SRC_REG1: return p.Reg1;
    case SRC_REG2: return p.Reg2;
    case SRC_REG3: return p.Reg3;
    case SRC_BASE: return p.Addr.AddrBase;
    case SRC_READ_REG3: return p.Reg3 != PS_NO_REG ? p.Reg3 : p.Reg1;
    case SRC_READ_REG2: return p.Reg2 != PS_NO_REG ? p.Reg2 : p.Reg1;
    default: return PS_NO_REG;
    }
}

/* Whether the register of field 3 is one the instruction writes, so that
 * the address it was loaded with no longer names a call target. */
bool writes_field3(uint16_t format)
{
    auto in = [&](std::initializer_list<int> list) {
        for (int f : list)
            if (f == format)
                return true;
        return false;
    };
    auto range = [&](int lo, int hi) { return format >= lo && format <= hi; };
    return in({0x03, 0x1F, 0x20, 0x25, 0x27, 0x28, 0x2A, 0x2B, 0x2F, 0x39, 0x3B, 0x3D, 0x99, 0x9B, 0x9D}) ||
           range(0x31, 0x37) || in({0x04, 0x9F, 0x06, 0x07, 0x08, 0x9A}) || range(0x0E, 0x16) ||
           range(0x4B, 0x4D) || in({0x52, 0x98, 0xA7}) || range(0x17, 0x1B) || in({0x95, 0xA1, 0xA2}) ||
           range(0x3F, 0x41) || in({0x44, 0x47, 0xA0});
}

/* The registers that an instruction names, for the function's register set
 * in the optimization section: the registers of its fields, with R0 beside
 * the indexed forms and FR0 beside FMAC, and the destination of a literal
 * load. */
void note_named_registers(uint16_t format, const Layout& l, const PseudoCode& p)
{
    int32_t named[4] = {-1, -1, -1, -1};
    auto reg = [](uint32_t r) { return r == PS_NO_REG ? -1 : (int32_t)r; };
    if (format == 0x1C || format == 0x1D) {
        named[0] = reg(p.Reg1); /* the register a literal is loaded into */
    } else if (format == 0x0B || format == 0x23 || format == 0x2E) {
        named[0] = reg(p.Reg1);
        named[1] = reg(p.Reg2);
        named[2] = PSR_R0;
    } else {
        int32_t n = 0;
        for (const Source src : {l.field1, l.field3})
            if (src != SRC_NONE)
                named[n++] = reg(source_reg(src, p));
        if (format == 0x24)
            named[n++] = PSR_FR0;
    }
    if (named[0] != -1)
        Iop_NoteSavedRegisters(named);
    if (writes_field3(format) && l.field3 != SRC_NONE && reg(source_reg(l.field3, p)) != -1)
        Iop_DropPendingCall(reg(source_reg(l.field3, p)));
}

[[noreturn]] void unsupported_format(uint16_t format)
{
    LOGICAL_ERROR(1, orv_internal_error_text(2, format));
}

} // namespace

const InstrFormatEntry& orv_format_entry(int32_t index)
{
    if (!built)
        build_records();
    if (index < 0 || index >= FORMAT_RECORD_COUNT)
        LOGICAL_ERROR(1, "instruction format index out of range");
    return records[index];
}

int32_t orv_find_format(uint16_t id)
{
    if (!built)
        build_records();
    int32_t low = 0, high = FORMAT_RECORD_COUNT - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        if (records[mid].id == id)
            return mid;
        if (records[mid].id < id)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

uint32_t obj_reg_field(uint32_t reg, int32_t shift)
{
    if (shift < 0)
        return 0;
    if (reg > PSR_COUNT)
        reg = PSR_COUNT;
    uint32_t value = 0;
    if (reg <= PSR_R15)
        value = reg;
    else if (reg >= PSR_FV0 && reg <= PSR_FV12)
        value = reg - PSR_FV0;
    else if (reg >= PSR_XF0 && reg < PSR_XD0)
        value = reg - PSR_XF0;
    else if (reg >= PSR_XD0 && reg < PSR_XMTRX)
        value = (reg - PSR_XD0) * 2;
    else if (reg >= PSR_DR0 && reg <= PSR_DR14)
        value = (reg - PSR_DR0) * 2;
    else if (reg >= PSR_FR0 && reg <= PSR_FR15)
        value = reg - PSR_FR0;
    return value << shift;
}

uint32_t obj_imm_field(int32_t imm, uint32_t word)
{
    const InstrFormatEntry& e = obj_current_entry();
    switch (e.class1) {
    case CLASS_UNSIGNED_IMM8:
        return word | ((uint32_t)imm & 0xFF);
    case CLASS_IMM3:
        if (imm < 0 || imm > 7)
            LOGICAL_ERROR(1, "#imm3 value out of range");
        return word | (((uint32_t)imm & 0xF) << (e.shift[0] < 0 ? 0 : e.shift[0]));
    case CLASS_SIGNED_IMM8:
    case CLASS_DISPLACEMENT:
        if (e.id != 103 && imm >= -128 && imm <= 127)
            return word | ((uint32_t)imm & 0xFF);
        /* MOVA of a constant and immediates beyond eight bits come from the pool */
        return obj_imm_pool_load(imm, word);
    default:
        LOGICAL_ERROR(1, "unsigned immediate type Operation");
    }
}

uint32_t obj_operand_word(void)
{
    const PseudoCode& p = Final.record;
    const InstrFormatEntry& e = obj_current_entry();
    Layout l;
    if (!layout_of(e.format, &l))
        unsupported_format(e.format);
    uint32_t word = e.opcode;
    if (l.field1 != SRC_NONE)
        word |= obj_reg_field(source_reg(l.field1, p), e.shift[0]);
    if (l.field3 != SRC_NONE)
        word |= obj_reg_field(source_reg(l.field3, p), e.shift[2]);
    const uint32_t disp = (uint32_t)p.Addr.AddrDisp;
    const int32_t scale = e.size < 0 ? 0 : e.size;
    switch (l.low) {
    case LOW_NONE:
    case LOW_PSEUDO:
        break;
    case LOW_IMM:
        word = obj_imm_field(p.Imm, word);
        break;
    case LOW_DISP8: {
        const bool gbr = e.class1 == CLASS_GBR_DISP || e.class2 == CLASS_GBR_DISP;
        word |= (disp >> scale) & (gbr ? 0xFFu : 0xFu);
        break;
    }
    case LOW_DISP4:
        if ((disp >> scale) > 15)
            LOGICAL_ERROR(1, "disp value exceeds the allowed range");
        word |= (disp >> scale) & 0xF;
        break;
    case LOW_IMM_DISP12:
        word = obj_imm_field(p.Imm, word);
        [[fallthrough]];
    case LOW_DISP12:
        if (disp >= (0x1000u << scale))
            LOGICAL_ERROR(1, "disp12 value exceeds the range");
        word |= (disp >> scale) & 0xFFF;
        break;
    case LOW_IMM20:
        word |= obj_imm20_operand_bits();
        break;
    case LOW_LITERAL:
        word = obj_literal_load_word();
        break;
    case LOW_TBR:
        word = obj_emit_tbr_call();
        break;
    }
    if (e.format == 0xA7 && p.Reg1 != PS_NO_REG && p.Reg1 > 7)
        LOGICAL_ERROR(1, "Rn_BANK register number is wrong");
    return word;
}

/* The general registers that a KX-M instruction names must be general
 * registers; a control register in such a field would encode as R0. */
static void check_general_operands(const InstrFormatEntry& e)
{
    const PseudoCode& p = Final.record;
    Layout l;
    if (!layout_of(e.format, &l))
        return;
    if (e.format >= 0xA1 && e.format <= 0xA4)
        return; /* the floating-point register of FMOV.S/FMOV.D @(disp12) */
    const std::pair<Source, int8_t> fields[2] = {{l.field1, e.shift[0]}, {l.field3, e.shift[2]}};
    for (const auto& [s, shift] : fields) {
        if (s == SRC_NONE || shift < 0)
            continue;
        const uint32_t reg = source_reg(s, p);
        if (reg != PS_NO_REG && reg > PSR_R15)
            LogicalErrorf(__FILE__, __LINE__, 1, "%s: operand %s is not a general register", e.mnemonic,
                          PS_RegisterName(reg));
    }
}

/* A push to or a pop from the stack register in a function's entry or exit
 * code: a save or restore point of the function.  The code generator and the
 * refiner mark the register saves and restores of the prologue and epilogue
 * with GENFLAG_SAVE_RESTORE (the mark the frame information reads too). */
static void obj_note_stack_point(const InstrFormatEntry& e)
{
    const PseudoCode& p = Final.record;
    if (!(p.GenFlags & GENFLAG_SAVE_RESTORE) || p.Reg2 != PSR_R15)
        return;
    if (e.format == 0x0A || e.format == 0x38 || e.format == 0x97)
        Iop_NoteSavePoint(e.format);
    else if ((e.format == 0x0E || e.format == 0x12 || e.format == 0x98) && p.Reg1 != PSR_R15)
        Iop_NoteRestorePoint(e.format);
}

void obj_emit_operands(void)
{
    const InstrFormatEntry& e = obj_current_entry();
    const uint32_t word = obj_operand_word();
    if (e.format == FORMAT_PSEUDO_OP)
        return;
    if (e.id >= 384 && e.id <= 448)
        check_general_operands(e);
    /* Before the word goes out, so that the point is the instruction's own
     * offset, as for calls and returns (a restore in the delay slot of the
     * RTS would otherwise point past the function). */
    obj_note_stack_point(e);
    if (word != 0 || (e.id >= 384 && e.id <= 448))
        obj_emit_word(word);
    Layout l;
    if (layout_of(e.format, &l))
        note_named_registers(e.format, l, Final.record);
}
