/*
 * The frame program.  The recognizer keeps the CFA's distance from R15 while
 * a function's instructions pass by: a push lowers it, a pop or an addition
 * to R15 raises it, and each change is queued as def_cfa_offset; a push of a
 * register with the frame-related mark queues offset(column, CfaOffset), a
 * pop restore(column).  Queued instructions are written when the address
 * moves, so that several changes at one address give one def_cfa_offset.
 */
#include "KXfinal/DWARF/dwf_frame.h"

#include "BackMain/back_cominf.h"
#include "KXfinal/byte_encode.h"
#include "KXfinal/insn_table.h"
#include "MD/md_cpu.h"
#include "cmn/cominf.h"

#include <cstring>

namespace {

// Builds the .debug_frame bytes of a unit in one growing buffer, writing each length as zero and
// patching it once its entry is complete. DwfBeginFunction closes the previous function, writes
// the common entry for its style if there is none yet, and opens a new description.
// DwfFrameInstruction then turns the changes of R15 into queued instructions, and DwfFinishFrames
// closes the last function and fills in the address ranges. The queue, the running CFA offset and
// the last address are shared by these calls, so functions must be described one at a time, in
// address order.
struct Pending {
    int32_t opcode, operand, operand2;
};

std::vector<uint8_t> frame;
// Where each style's common entry starts in frame, indexed by style. 0xFFFFFFFF means not written
// yet, because 0 is a valid position.
uint32_t cie_offset[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
std::vector<Pending> pending;
std::vector<DwfOffsetEvent> offset_events;
std::vector<DwfFrameDescription> descriptions;
// R15 equals the CFA plus this value, so two 4-byte pushes from the entry leave it at -8. DwfCfaOp
// negates it where the format wants an unsigned distance.
int32_t cfa_offset;
// The offset in force in the program as written so far; flush compares with it to drop a
// def_cfa_offset that changes nothing.
int32_t last_cfa;
uint32_t last_address;
bool in_function;
int32_t style;

void put_byte(std::vector<uint8_t>& b, uint8_t v) { b.push_back(v); }
void put_uleb(std::vector<uint8_t>& b, uint32_t v)
{
    uint8_t t[8];
    b.insert(b.end(), t, t + EncodeULEB128(t, v));
}
void put_sleb(std::vector<uint8_t>& b, int32_t v)
{
    uint8_t t[8];
    b.insert(b.end(), t, t + EncodeSLEB128(t, v));
}
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    uint8_t t[4];
    PutTarget32(t, v);
    b.insert(b.end(), t, t + 4);
}
void patch32(size_t at, uint32_t v)
{
    uint8_t t[4];
    PutTarget32(t, v);
    std::memcpy(&frame[at], t, 4);
}
// The filler is a no-op instruction, so it does not alter the entry. It must be added before the
// length is patched, because the length covers it.
void pad4(size_t start)
{
    while ((frame.size() - start) % 4)
        put_byte(frame, CFA_NOP);
}

bool fpu() { return MD_CpuRecordHasFpu(); }
bool dsp_extension() { return KX_Cominf && (KX_Cominf->dsp_option & 2); }

// Writes the state from which every function of style s starts. DwfBeginFunction depends on the
// rule "CFA is R15 plus 0" given here when it sets cfa_offset and last_cfa to 0.
void write_cie(int32_t s)
{
    const size_t start = frame.size();
    cie_offset[s] = (uint32_t)start;
    put32(frame, 0);
    // All ones in this word marks a common entry; a function description has its CIE pointer here.
    put32(frame, 0xFFFFFFFFu);
    put_byte(frame, 1);
    put_byte(frame, 0);
    // Code alignment 2 and data alignment -4. Address distances are therefore halved in advance,
    // and save offsets are divided by -4 in DwfCfaOp: a slot at CFA-8 is stored as 2.
    put_byte(frame, 2);
    put_sleb(frame, -4);
    put_byte(frame, CFA_COLUMN_RETURN);
    DwfCfaOp(frame, CFA_DEF_CFA, 15, 0);
    // An ordinary function may overwrite R0 to R7, so the caller's values count as lost; the other
    // registers keep them. An interrupt function has to leave every register as it found it.
    for (int32_t r = 0; r < 16; ++r)
        DwfCfaOp(frame, s == 0 && r < 8 ? CFA_UNDEFINED : CFA_SAME_VALUE, r, 0);
    if (fpu())
        for (int32_t r = 0; r < 16; ++r)
            DwfCfaOp(frame, s == 0 && r < 12 ? CFA_UNDEFINED : CFA_SAME_VALUE, 67 + r, 0);
    // These columns, like the base 67 above, must agree with the ones DwfFrameColumn returns.
    if (dsp_extension())
        for (int32_t c = 131; c <= 140; ++c)
            DwfCfaOp(frame, s == 0 ? CFA_UNDEFINED : CFA_SAME_VALUE, c, 0);
    if (s == 1 && (MD_CpuRecordLineIs(MD_CPU_LINE_KXA) || MD_CpuRecordLineIs(MD_CPU_LINE_KXB)))
        DwfCfaOp(frame, CFA_OFFSET, CFA_COLUMN_RETURN, 0); /* saved at the CFA */
    else
        DwfCfaOp(frame, CFA_REGISTER, CFA_COLUMN_RETURN, s == 0 ? CFA_COLUMN_PR : CFA_COLUMN_SPC);
    pad4(start);
    patch32(start, (uint32_t)(frame.size() - start - 4));
}

// Two passes, because only the last def_cfa_offset of the queue may be written and its position
// has to be known first. Everything else goes out in queue order.
void flush()
{
    int32_t last_def = -1;
    for (size_t i = 0; i < pending.size(); ++i)
        if (pending[i].opcode == CFA_DEF_CFA_OFFSET)
            last_def = (int32_t)i;
    for (size_t i = 0; i < pending.size(); ++i) {
        const Pending& p = pending[i];
        if (p.opcode == CFA_DEF_CFA_OFFSET) {
            // With last_cfa at -4 and offsets -8 and -4 queued, the first is not the last one and
            // the second equals last_cfa, so neither is written.
            if ((int32_t)i != last_def || p.operand == last_cfa)
                continue;
            last_cfa = p.operand;
        }
        DwfCfaOp(frame, p.opcode, p.operand, p.operand2);
    }
    pending.clear();
}

// The move is queued behind the changes already waiting, so those are written for the old address
// first. Callers must call this before they queue anything that takes effect at a.
void advance(uint32_t a)
{
    if (a != last_address) {
        // Going from 0x100 to 0x106 is an advance of 3 two-byte units. An advance is unsigned, so
        // a step back needs set_loc with the whole address.
        if (a > last_address)
            pending.push_back(Pending{CFA_ADVANCE, (int32_t)((a - last_address) / 2), 0});
        else
            pending.push_back(Pending{CFA_SET_LOC, (int32_t)a, 0});
        flush();
        last_address = a;
    }
}

// Keeps one event per address and drops changes that cancel out: after {0x10, -4} and {0x14, -8},
// offset -4 at 0x14 removes the second event again.
void record_offset(uint32_t address, int32_t offset)
{
    if (!offset_events.empty() && offset_events.back().address == address) {
        if (offset_events.size() >= 2 && offset_events[offset_events.size() - 2].offset == offset)
            offset_events.pop_back();
        else
            offset_events.back().offset = offset;
        return;
    }
    if (!offset_events.empty() && offset_events.back().offset == offset)
        return;
    if (offset_events.empty() && offset == 0)
        return;
    offset_events.push_back({address, offset});
}

// A repeat of the last value and kind moves that event to the new address instead of adding
// another. A description must exist, since the events go to the newest one.
void record_return(uint32_t address, int32_t value, int32_t kind)
{
    std::vector<DwfReturnEvent>& r = descriptions.back().returns;
    if (!r.empty() && r.back().value == value && r.back().kind == kind) {
        r.back().address = address;
        return;
    }
    r.push_back({address, value, kind});
}

// Does nothing when no function is open, so its callers need not check. The flush comes first
// because the padding and the length must cover the instructions still queued.
void end_function()
{
    if (!in_function)
        return;
    flush();
    descriptions.back().offsets = offset_events;
    const size_t start = descriptions.back().position;
    pad4(start);
    patch32(start, (uint32_t)(frame.size() - start - 4));
    in_function = false;
}

/* The stack-pointer change of a push or pop through R15, 0 for other instructions. */
int32_t stack_change(const PseudoCode& r, uint16_t code, bool* push, uint32_t* reg)
{
    *push = false;
    *reg = PS_NO_REG;
    const bool on_r15 = r.Reg2 == PSR_R15;
    switch (code) {
    case 90: case 91: case 92: case 53: case 54: /* MOV.B/W/L, FMOV.S, FMOV Rm,@-R15 */
        if (!on_r15)
            return 0;
        *push = true;
        *reg = r.Reg1;
        // The change is negative by the operand's size, since a push moves R15 down.
        return code == 90 ? -1 : code == 91 ? -2 : code == 54 ? -8 : -4;
    case 150: case 151: case 152: case 153: case 154: case 144: case 183: case 184: /* STS.L, STC.L to @-R15 */
        if (!on_r15)
            return 0;
        *push = true;
        *reg = r.Reg1;
        return -4;
    case 93: case 94: case 95: case 51: case 52: /* pops into a register */
        if (!on_r15)
            return 0;
        *reg = r.Reg1;
        return code == 93 ? 1 : code == 94 ? 2 : code == 52 ? 8 : 4;
    case 78: case 79: case 80: case 81: case 82: case 181: case 182: /* LDS.L, LDC.L from @R15+ */
        if (!on_r15)
            return 0;
        *reg = r.Reg1;
        return 4;
    case 2: /* ADD #imm,R15 */
        // No register is reported for an addition, so ADD #-16,R15 moves the CFA by -16 but yields
        // no save or restore.
        return r.Reg1 == PSR_R15 ? r.Imm : 0;
    default: return 0;
    }
}

} // namespace

// A register without a column still moves the CFA when it is pushed or popped; the caller just
// queues no save or restore for it.
int32_t DwfFrameColumn(uint32_t reg)
{
    if (reg <= 15)
        return (int32_t)reg;
    if (reg >= PSR_FR0 && reg <= PSR_FR15)
        return 67 + (int32_t)(reg - PSR_FR0);
    if (reg == PSR_PR)
        return CFA_COLUMN_PR;
    if (reg == PSR_SPC)
        return CFA_COLUMN_SPC;
    static const struct { uint32_t reg; int32_t column; } dsp[] = {
        {PSR_A0, 131}, {PSR_A0G, 132}, {PSR_A1, 133}, {PSR_A1G, 134}, {PSR_M0, 135},
        {PSR_M1, 136}, {PSR_X0, 137}, {PSR_X1, 138}, {PSR_Y0, 139}, {PSR_Y1, 140}};
    for (const auto& d : dsp)
        if (d.reg == reg)
            return d.column;
    return CFA_COLUMN_NONE;
}

// Picks the shortest form that holds the operands. An opcode the switch does not know appends
// nothing, which shows only in the unchanged size.
size_t DwfCfaOp(std::vector<uint8_t>& b, int32_t opcode, int32_t operand, int32_t operand2)
{
    switch (opcode) {
    case CFA_NOP: case CFA_REMEMBER_STATE: case CFA_RESTORE_STATE: put_byte(b, (uint8_t)opcode); break;
    case CFA_SET_LOC:
        put_byte(b, 1);
        put32(b, (uint32_t)operand);
        break;
    case 2: case 3: case 4: case CFA_ADVANCE: {
        const uint32_t d = (uint32_t)operand;
        uint8_t t[4];
        // The distance is already in two-byte units: 63 fits in the single byte 0x7F, 64 takes
        // opcode 2 and one byte, 300 takes opcode 3 and two bytes.
        if (d <= 63) {
            put_byte(b, (uint8_t)(0x40 + d));
        } else if (d < 256) {
            put_byte(b, 2);
            put_byte(b, (uint8_t)d);
        } else if (d <= 65535) {
            put_byte(b, 3);
            b.insert(b.end(), t, PutTarget16(t, d));
        } else {
            put_byte(b, 4);
            b.insert(b.end(), t, PutTarget32(t, d));
        }
        break;
    }
    case 5: case CFA_OFFSET:
        /* the save slot lies below the CFA: an unsigned number of data-alignment units */
        if (operand < 64) {
            // The column occupies the low six bits, so this form ends at 63. R14 saved at CFA-8
            // becomes 0x8E 0x02, while PR, column 65, needs opcode 5.
            put_byte(b, (uint8_t)(0x80 + operand));
        } else {
            put_byte(b, 5);
            put_uleb(b, (uint32_t)operand);
        }
        put_uleb(b, (uint32_t)(-(operand2 / 4)));
        break;
    case 6: case CFA_RESTORE:
        if (operand < 64) {
            put_byte(b, (uint8_t)(0xC0 + operand));
        } else {
            put_byte(b, 6);
            put_uleb(b, (uint32_t)operand);
        }
        break;
    case CFA_UNDEFINED: case CFA_SAME_VALUE: case CFA_DEF_CFA_REGISTER:
        put_byte(b, (uint8_t)opcode);
        put_uleb(b, (uint32_t)operand);
        break;
    case CFA_REGISTER:
        put_byte(b, 9);
        put_uleb(b, (uint32_t)operand);
        put_uleb(b, (uint32_t)operand2);
        break;
    case CFA_DEF_CFA:
        /* the CFA lies CfaOffset bytes above the register: an unsigned, unfactored offset */
        put_byte(b, 12);
        put_uleb(b, (uint32_t)operand);
        put_uleb(b, (uint32_t)-operand2);
        break;
    case CFA_DEF_CFA_OFFSET:
        put_byte(b, 14);
        // The operand must be zero or negative: -12 is written as 12, but a positive value would
        // wrap to a huge unsigned number.
        put_uleb(b, (uint32_t)-operand);
        break;
    default: break;
    }
    return b.size();
}

void DwfFrame_Reset(void)
{
    frame.clear();
    // These positions must be forgotten along with frame, or the next unit would refer to common
    // entries that are gone.
    cie_offset[0] = cie_offset[1] = 0xFFFFFFFFu;
    pending.clear();
    offset_events.clear();
    descriptions.clear();
    in_function = false;
}

void DwfBeginFunction(uint32_t start, int32_t frame_style)
{
    // The old entry must be finished before anything is appended, because its padding and length
    // reach to the end of the buffer.
    end_function();
    style = frame_style ? 1 : 0;
    if (cie_offset[style] == 0xFFFFFFFFu)
        write_cie(style);
    DwfFrameDescription d{};
    // Taken after write_cie, which may just have grown the buffer.
    d.position = frame.size();
    d.cie = cie_offset[style];
    d.start = start;
    d.style = style;
    descriptions.push_back(d);
    // Header words: length, CIE pointer, initial location, address range. end_function patches the
    // first, DwfFinishFrames the last, at position + 12.
    put32(frame, 0);
    put32(frame, 0);  /* the CIE pointer and the initial location are relocated */
    put32(frame, 0);
    put32(frame, 0);
    cfa_offset = 0;
    last_cfa = 0;
    last_address = start;
    offset_events.clear();
    in_function = true;
}

void DwfFrameInstruction(const PseudoCode& r, const InsnTableEntry& row, uint32_t address, bool frame_related)
{
    if (!in_function)
        return;
    DwfFrameDescription& d = descriptions.back();
    // The first real instruction outside prologue and epilogue fixes the body's offset. It is read
    // before this instruction's own change is applied, so it reflects the finished prologue.
    if (!d.body_seen && !(r.GenFlags & GENFLAG_PROLOG_EPILOG) && r.Code != PS_PSEUDO_OP) {
        d.body_seen = true;
        d.body_offset = cfa_offset;
    }
    /* the returns */
    if ((row.code == 130 && style == 0) || (row.code == 194 && style == 1))
        record_return(address, 0, 2);
    else if (row.code == 447 || row.code == 448)
        record_return(address - 2, 0, 2);
    bool push = false;
    uint32_t reg = PS_NO_REG;
    const int32_t change = stack_change(r, row.code, &push, &reg);
    const int32_t column = reg != PS_NO_REG ? DwfFrameColumn(reg) : CFA_COLUMN_NONE;
    /* the multiple-register moves through R15 */
    if ((row.code == 438 || row.code == 440 || row.code == 439 || row.code == 441) && r.Reg2 == PSR_R15) {
        const bool up = row.code == 440 || row.code == 441;
        const uint32_t named = (row.code == 438 || row.code == 440) ? r.Reg1 : r.Reg1;
        // The named register is one end of the run; the other end is 15 for the upward forms and 0
        // for the others.
        const uint32_t low = up ? named : 0, high = up ? 15 : named;
        const int32_t count = (int32_t)(high - low + 1);
        const bool pushing = row.code == 438 || row.code == 440;
        if (pushing) {
            const int32_t before = cfa_offset;
            cfa_offset -= 4 * count;
            record_offset(address, cfa_offset);
            advance(address);
            if (frame_related)
                for (int32_t k = 0; k < count; ++k) {
                    // Registers are stored from the highest down, with PR in the place of R15.
                    // Starting at offset 0 with R8 named in the upward form, count is 8: PR lies
                    // at -4, R14 at -8, R8 at -32, and cfa_offset becomes -32.
                    const uint32_t x = high - (uint32_t)k;
                    const int32_t col = up && x == 15 ? CFA_COLUMN_PR : (int32_t)x;
                    pending.push_back({CFA_OFFSET, col, before - 4 - 4 * k});
                }
            if (frame_related && up && style == 0)
                record_return(address, before - 4, 0);
        } else {
            cfa_offset += 4 * count;
            record_offset(address, cfa_offset);
            advance(address);
            if (frame_related)
                for (uint32_t x = low; x <= high; ++x)
                    pending.push_back({CFA_RESTORE, up && x == 15 ? CFA_COLUMN_PR : (int32_t)x, 0});
            if (frame_related && up && style == 0)
                record_return(address, 0, 1);
        }
        pending.push_back({CFA_DEF_CFA_OFFSET, cfa_offset, 0});
        return;
    }
    // last_address stays put as well, so the next advance spans all instructions that left R15
    // alone.
    if (change == 0)
        return;
    cfa_offset += change;
    record_offset(address, cfa_offset);
    advance(address);
    if (frame_related && column != CFA_COLUMN_NONE) {
        // The offset after the push is the slot itself: the first 4-byte push from 0 saves its
        // register at CFA-4.
        pending.push_back(push ? Pending{CFA_OFFSET, column, cfa_offset} : Pending{CFA_RESTORE, column, 0});
        // Only the register that holds this style's return address, PR or SPC, gives a return
        // event.
        if (column == (style == 0 ? CFA_COLUMN_PR : CFA_COLUMN_SPC))
            record_return(address, push ? cfa_offset : 0, push ? 0 : 1);
    }
    pending.push_back({CFA_DEF_CFA_OFFSET, cfa_offset, 0});
}

void DwfFinishFrames(uint32_t unit_end)
{
    end_function();
    for (size_t i = 0; i < descriptions.size(); ++i) {
        // A function's range runs to the start of the next one, so bytes between two functions
        // count with the earlier. Starts must ascend, or the unsigned difference wraps.
        const uint32_t end = i + 1 < descriptions.size() ? descriptions[i + 1].start : unit_end;
        patch32(descriptions[i].position + 12, end - descriptions[i].start);
    }
}

const std::vector<DwfFrameDescription>& DwfFrame_Descriptions(void) { return descriptions; }

const std::vector<uint8_t>& DwfFrame_Contents(void) { return frame; }
// Keeps the last function's events after it has ended, until the next one begins or the program is
// reset.
const std::vector<DwfOffsetEvent>& DwfFrame_OffsetEvents(void) { return offset_events; }

void DwfFrame_Patch32(size_t at, uint32_t value)
{
    // A field that would reach past the end is ignored without notice.
    if (at + 4 <= frame.size())
        patch32(at, value);
}
