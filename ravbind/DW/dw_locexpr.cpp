/*
 * Rewrites, builds and prints DWARF location expressions. A rewriting call walks the block with
 * readPosition, which starts after the length field, and writes the new operations through put at
 * outPosition into m_output. That buffer holds operations alone until setBlockSize puts the length
 * in front, so setBlockSize comes after the last create or rewrite call. Callers pass the linker's
 * internal register numbers; dwarfRegister turns them into DWARF numbers, and the operation form
 * tells apart internal registers that share one. A wrong machine or register is reported through
 * internal, after which the method returns without finishing.
 */
#include "DW/dw_locexpr.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "DW/dw_dwarf.h"
#include "DW/dw_main.h"
#include "OB/ob_link.h"

namespace {
// Gives the errors raised here one common source name. The call may come back to its caller, so
// each method that reports an error also decides itself how to go on.
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_locexpr", line, reason, routine);
}

// The DWARF operation codes that need operands or a rendering of their own. OP_lit0, OP_reg0 and
// OP_breg0 are the first of 32 consecutive codes each, with the number or register added to the
// base: 0x70 + 15 = 0x7F is a base on register 15.
enum : uint8_t {
    OP_addr = 0x03, OP_const1u = 0x08, OP_const1s = 0x09, OP_const2u = 0x0a, OP_const2s = 0x0b, OP_const4u = 0x0c,
    OP_const4s = 0x0d, OP_const8u = 0x0e, OP_const8s = 0x0f, OP_constu = 0x10, OP_consts = 0x11, OP_pick = 0x15,
    OP_plus_uconst = 0x23, OP_bra = 0x28, OP_skip = 0x2f, OP_lit0 = 0x30, OP_reg0 = 0x50, OP_breg0 = 0x70,
    OP_regx = 0x90, OP_fbreg = 0x91, OP_bregx = 0x92, OP_piece = 0x93, OP_deref_size = 0x94, OP_xderef_size = 0x95,
    OP_nop = 0x96
};

bool isVN(uint32_t machine) { return machine == 46 || machine == 47 || machine == 48; }

// The registers below which a register location takes one byte.
int32_t registerLimit(uint32_t machine) {
    // The limits are inclusive, as createRegn tests r <= limit: on KX internal 31 still takes one
    // byte and 32 does not. The result -1 makes createRegn reject the machine.
    switch (machine) {
    case 42: return 31;
    case 46: case 47: case 48: return 7;
    case 173: return 15;
    default: return -1;
    }
}

// The internal register of a DWARF number that DW_OP_regx names on KX.
int32_t reverseKX(uint32_t r) {
    // Undoes dwarfRegister for internal numbers from 32 up, 64 excepted, and must change together
    // with it. DWARF 0 gives 32, DWARF 32 gives 67, DWARF 96 gives 65 and DWARF 98 gives 131.
    if (r <= 31) return static_cast<int32_t>(r + 32);
    if (r <= 95) return static_cast<int32_t>(r + 35);
    if (r <= 97) return static_cast<int32_t>(r - 31);
    if (r <= 221) return static_cast<int32_t>(r + 33);
    return -1;
}

// The registers that overlap an internal register of the VN families, in
// their fixed column order; empty for one without.
std::vector<uint32_t> aliasesOf(uint32_t machine, uint32_t r) {
    // The place in the list matters as much as the number, since alias pairs the lists of two
    // registers place by place. For register 1 this gives 17 and 9.
    if (machine == 46) {
        if (r <= 7) return {16 + r, 8 + r};
        return {};
    }
    // A register of 0 to 7 has four overlapping parts, one of 24 to 31 has two. Register 1 gives
    // 33, 25, 17 and 9; register 25 gives 17 and 9.
    if (machine == 47 || machine == 48) {
        if (r <= 7) return {32 + r, 24 + r, 16 + r, 8 + r};
        if (r >= 24 && r <= 31) return {16 + (r - 24), 8 + (r - 24)};
    }
    return {};
}

// The index is the opcode less 0x06, so an entry cannot be dropped without shifting those after
// it: 0x12 is entry 12, "dup". Both right shifts, 0x25 and 0x26, print as ">>".
const char* const kOperatorNames[] = {
    // 0x06 to 0x2f, by opcode; null where the opcode has its own rendering.
    "deref", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "dup",
    "drop", "over", nullptr, "swap", "rot", "xderef", "abs", "&", "/", "-", "%", "*", "~", "!", "|", "+", nullptr,
    "<<", ">>", ">>", "^", nullptr, "==", ">=", ">", "<=", "<", "!=", nullptr};

// Takes a DWARF number, not an internal one. Wide registers are named by their first single
// register, so the number is scaled: 99 is DR2, 131 is FP2 and 163 is FV4. Numbers past 221 keep
// the raw regx form.
std::string kxRegisterName(uint32_t r) {
    char b[24];
    if (r <= 31) snprintf(b, sizeof b, "R%u", r + 32);
    else if (r <= 95) snprintf(b, sizeof b, "FR%u", r - 32);
    else if (r == 96) return "PR";
    else if (r == 97) return "SPC";
    else if (r <= 129) snprintf(b, sizeof b, "DR%u", (r - 98) * 2);
    else if (r <= 161) snprintf(b, sizeof b, "FP%u", (r - 130) * 2);
    else if (r <= 177) snprintf(b, sizeof b, "FV%u", (r - 162) * 4);
    else if (r <= 193) snprintf(b, sizeof b, "XF%u", r - 178);
    else if (r <= 201) snprintf(b, sizeof b, "XD%u", (r - 194) * 2);
    else if (r <= 205) snprintf(b, sizeof b, "XMTR%u", (r - 202) * 16);
    else if (r <= 213) {
        static const char* const dsp[] = {"A0", "A1", "M0", "M1", "X0", "X1", "Y0", "Y1"};
        return dsp[r - 206];
    } else if (r <= 221) snprintf(b, sizeof b, "TR%u", r - 214);
    else snprintf(b, sizeof b, "regx(%u)", r);
    return b;
}

// Takes a DWARF number, which is 8 less than the internal one: internal 25 is DWARF 17 and prints
// as R1, internal 33 is DWARF 25 and prints as E1.
std::string vnRegisterName(uint32_t r) {
    char b[24];
    if (r <= 7) snprintf(b, sizeof b, "R%uL", r);
    else if (r <= 15) snprintf(b, sizeof b, "R%uH", r - 8);
    else if (r <= 23) snprintf(b, sizeof b, "R%u", r - 16);
    else if (r <= 31) snprintf(b, sizeof b, "E%u", r - 24);
    else snprintf(b, sizeof b, "regx(%u)", r);
    return b;
}
}  // namespace

// The mapping is not one to one. On KX internal 8 and 40 both give 8; createRegn keeps them apart
// by writing the first as a single-byte register operation and the second as OP_regx. The result
// is -1 for a register or machine without a number, and callers must test it before adding it to
// an opcode.
int32_t DWLocationExpression::dwarfRegister(uint32_t machine, uint32_t r) {
    switch (machine) {
    case 42:
        if (r <= 31) return static_cast<int32_t>(r);
        if (r <= 63) return static_cast<int32_t>(r - 32);
        if (r == 64) return 0;
        if (r <= 66) return static_cast<int32_t>(r + 31);
        if (r <= 130) return static_cast<int32_t>(r - 35);
        if (r <= 254) return static_cast<int32_t>(r - 33);
        return -1;
    case 46:
        if (r <= 7) return static_cast<int32_t>(r);
        if (r <= 23) return static_cast<int32_t>(r - 8);
        return -1;
    // Registers 0 to 7 and 8 to 15 both give 0 to 7, the second group being meant for OP_regx.
    // From 8 up the number is the internal one less 8, so 39 gives 31.
    case 47: case 48:
        if (r <= 7) return static_cast<int32_t>(r);
        if (r <= 39) return static_cast<int32_t>(r - 8);
        return -1;
    case 173: return r <= 15 ? static_cast<int32_t>(r) : -1;
    default: return -1;
    }
}

// An internal number; -1 stands for an unknown machine. updateStackOffset holds the matching
// opcodes 0x7F, 0x77 and 0x70 as constants, so a change here has to be made there too.
int32_t DWLocationExpression::stackPointer(uint32_t machine) {
    switch (machine) {
    case 42: return 15;
    case 46: case 47: case 48: return 7;
    case 173: return 0;
    default: return -1;
    }
}

// Reads the length field in the target's byte order and keeps the length without the field itself.
// With 10 bytes given, width 1 and a length byte of 12, blockLength becomes 9. A width other than
// 1 or 2 is reported and leaves blockLength at 0, which the other methods treat as an empty
// expression.
DWLocationExpression::DWLocationExpression(uint32_t machine_, const uint8_t* block, uint32_t blockSize,
                                           uint8_t addressSize_, uint8_t width)
    : OBObject(block, blockSize), machine(machine_), blockSizeWidth(width), addressSize(addressSize_) {
    if (width == 1) {
        blockLength = byteAt(0);
    } else if (width == 2) {
        blockLength = bigEndian() ? (byteAt(0) << 8 | byteAt(1)) : (byteAt(1) << 8 | byteAt(0));
    } else {
        internal("3624", __LINE__, "block_size error.", "DWLocationExpression::DWLocationExpression");
        return;
    }
    // A length past the bytes given is read as far as the bytes go.
    if (blockLength + width > getSize()) blockLength = getSize() > width ? getSize() - width : 0;
}

// There is no input block here, so blockLength stays 0 and the rewriting methods return at once.
// The create methods fill the output, and width is what setBlockSize later uses for the length
// field.
DWLocationExpression::DWLocationExpression(uint32_t machine_, uint8_t addressSize_, uint8_t width)
    : OBObject(nullptr, 0), machine(machine_), blockSizeWidth(width), addressSize(addressSize_) {}

DWLocationExpression::~DWLocationExpression() { releaseOutput(); }

// Clears the finished mark as well, which resetOutput does not do. After setBlockSize has run,
// this call is needed before the object can produce another finished block.
void DWLocationExpression::releaseOutput() {
    m_output.clear();
    m_hasOutput = false;
    finished = 0;
    outPosition = 0;
}

// Big-endian unless the model's ELF header says data encoding 1, which is little-endian. Without a
// frame or a model the answer is big-endian too.
bool DWLocationExpression::bigEndian() const {
    CMMainFrame* frame = CMMainFrame::instance();
    return !frame || !frame->m_model || frame->m_model->m_elfHeader.m_dataEncoding != 1;
}

// An offset that cannot be read gives 0 instead of an error, so readers have to bound their own
// walks.
uint32_t DWLocationExpression::byteAt(uint32_t offset) const {
    uint8_t b = 0;
    return getAt(offset, &b, 1) ? b : 0;
}

// Decodes seven bits per byte, lowest group first, and leaves offset behind the last byte read.
// The bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300. The walk ends at the block end even when the
// last byte asks for another.
uint32_t DWLocationExpression::readULEB(uint32_t& offset) const {
    uint32_t value = 0, shift = 0, end = blockSizeWidth + blockLength;
    while (offset < end) {
        uint32_t b = byteAt(offset++);
        // Groups from bit 32 on are skipped but still consumed: shifting by 32 or more is
        // undefined, and the offset must still reach the next operation.
        if (shift < 32) value |= (b & 0x7F) << shift;
        shift += 7;
        if (!(b & 0x80)) break;
    }
    return value;
}

// Works as readULEB does, then extends the sign from bit 0x40 of the last byte. The single byte
// 0x7C has that bit set, so the bits from 7 up are filled and the result is -4.
int32_t DWLocationExpression::readSLEB(uint32_t& offset) const {
    uint32_t value = 0, shift = 0, b = 0, end = blockSizeWidth + blockLength;
    while (offset < end) {
        b = byteAt(offset++);
        if (shift < 32) value |= (b & 0x7F) << shift;
        shift += 7;
        if (!(b & 0x80)) break;
    }
    if (shift < 32 && (b & 0x40)) value |= ~0u << shift;
    return static_cast<int32_t>(value);
}

// Overwrites bytes from an earlier pass after resetOutput and appends once past them. The vector
// may thus be longer than outPosition, which alone marks the end of the new expression.
void DWLocationExpression::put(uint8_t byte) {
    m_hasOutput = true;
    if (outPosition < m_output.size()) m_output[outPosition] = byte;
    else m_output.push_back(byte);
    ++outPosition;
}

// The loop tests at its end so that 0 still produces one byte. 300 becomes 0xAC 0x02.
void DWLocationExpression::putULEB(uint32_t value) {
    do {
        uint8_t b = value & 0x7F;
        value >>= 7;
        if (value) b |= 0x80;
        put(b);
    } while (value);
}

// Writes the shortest form whose last byte shows the right sign to readSLEB; it relies on the
// right shift of a negative value keeping the sign.
void DWLocationExpression::putSLEB(int32_t value) {
    bool more = true;
    while (more) {
        uint8_t b = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
        // The rest must be pure sign and agree with bit 0x40 of this byte. 64 leaves 0 but has the
        // bit set, so a second byte follows and the result is 0xC0 0x00; -4 ends after 0x7C.
        more = !((value == 0 && !(b & 0x40)) || (value == -1 && (b & 0x40)));
        if (more) b |= 0x80;
        put(b);
    }
}

// Finds where the operands end without interpreting them. The fixed-size cases can point past the
// block, so the caller has to clamp the result. An opcode not listed counts as having no operands.
uint32_t DWLocationExpression::operandEnd(uint8_t op, uint32_t from) const {
    uint32_t at = from;
    switch (op) {
    case OP_addr: return from + addressSize;
    case OP_const1u: case OP_const1s: case OP_pick: case OP_deref_size: case OP_xderef_size: return from + 1;
    case OP_const2u: case OP_const2s: case OP_bra: case OP_skip: return from + 2;
    case OP_const4u: case OP_const4s: return from + 4;
    case OP_const8u: case OP_const8s: return from + 8;
    case OP_constu: case OP_plus_uconst: case OP_regx: case OP_piece: readULEB(at); return at;
    case OP_consts: case OP_fbreg: readSLEB(at); return at;
    case OP_bregx:
        readULEB(at);
        readSLEB(at);
        return at;
    default:
        if (op >= OP_breg0 && op < OP_breg0 + 32) {
            readSLEB(at);
            return at;
        }
        return from;
    }
}

// Expects readPosition on the first operand, with the opcode already consumed, and leaves it on
// the next opcode. A caller that has looked at the operands must not have moved readPosition.
void DWLocationExpression::copyOperation(uint8_t op) {
    put(op);
    uint32_t end = operandEnd(op, readPosition), last = blockSizeWidth + blockLength;
    // An operation cut off by the block end is copied as far as its bytes go.
    if (end > last) end = last;
    for (; readPosition < end; ++readPosition) put(static_cast<uint8_t>(byteAt(readPosition)));
}

// Emits a location in a register. Nothing is written when the machine or the register is rejected,
// so the output then lacks this operation.
void DWLocationExpression::createRegn(uint32_t r) {
    int32_t limit = registerLimit(machine);
    if (limit < 0) {
        internal("3625", __LINE__, "CPU kind error.", "DWLocationExpression::createRegn");
        return;
    }
    int32_t m = dwarfRegister(machine, r);
    if (m < 0) {
        internal("3625", __LINE__, "register number error.", "DWLocationExpression::createRegn");
        return;
    }
    // The test uses the internal number, the emitted code the DWARF one. On KX, register 15 gives
    // 0x5F, while register 32 has DWARF number 0 and gives 0x90 0x00.
    if (static_cast<int32_t>(r) <= limit) {
        put(static_cast<uint8_t>(OP_reg0 + m));
    } else {
        put(OP_regx);
        putULEB(static_cast<uint32_t>(m));
    }
}

// Emits a register plus a signed offset. KX falls back to OP_bregx for registers beyond the
// single-byte range: register 40 with offset 4 becomes 0x92 0x08 0x04. The VN families have no
// such fallback here.
void DWLocationExpression::createBRegn(uint32_t r, int32_t offset) {
    if (machine != 42 && !isVN(machine) && machine != 173) {
        internal("3625", __LINE__, "CPU kind error.", "DWLocationExpression::createBRegn");
        return;
    }
    int32_t m = dwarfRegister(machine, r);
    // These limits differ from registerLimit: machines 47 and 48 allow a one-byte base up to
    // internal 31, though a plain register location stops at 7.
    uint32_t single = machine == 42 || machine == 47 || machine == 48 ? 31 : machine == 46 ? 7 : 15;
    if (r <= single && m >= 0) {
        put(static_cast<uint8_t>(OP_breg0 + m));
        putSLEB(offset);
        return;
    }
    if (machine == 173) {
        internal("3625", __LINE__, "DW_OP_bregn regster number error.", "DWLocationExpression::createBRegn");
        return;
    }
    if (machine == 42 && m >= 0) {
        put(OP_bregx);
        putULEB(static_cast<uint32_t>(m));
        putSLEB(offset);
        return;
    }
    // A base register the VN families cannot name: a location that says
    // nothing is better than one on a wrong register.
    if (m < 0) internal("3625", __LINE__, "register number error.", "DWLocationExpression::createBRegn");
}

// On an unknown machine stackPointer gives -1, but the other overload rejects the machine before
// it looks at the register number.
void DWLocationExpression::createBRegn(int32_t offset) {
    createBRegn(static_cast<uint32_t>(stackPointer(machine)), offset);
}

// The pointer leads into m_output and holds only until the next byte is put, since growing the
// vector can move its storage. Callers have to use or copy the bytes before then.
const uint8_t* DWLocationExpression::createFbreg(int32_t offset) {
    uint32_t start = outPosition;
    put(OP_fbreg);
    putSLEB(offset);
    return m_output.data() + start;
}

// Finds the part of newReg that corresponds to r, a part of oldReg. On machine 47 with 1 changed
// to 2, r = 25 is the second part of 1 and gives 26. The result is -1 when r does not overlap
// oldReg or newReg has no part in that place.
int32_t DWLocationExpression::alias(uint32_t oldReg, uint32_t newReg, uint32_t r) const {
    if (!((machine == 46 && oldReg < 24) || ((machine == 47 || machine == 48) && oldReg < 40))) return -1;
    std::vector<uint32_t> from = aliasesOf(machine, oldReg), to = aliasesOf(machine, newReg);
    for (size_t k = 0; k < from.size(); ++k)
        if (from[k] == r) return k < to.size() ? static_cast<int32_t>(to[k]) : -1;
    return -1;
}

// Rewrites each operation that names oldReg or an overlapping part of it. The result tells only
// whether the length changed: a same-length rewrite returns 0 as well, so the new bytes have to be
// taken from output. An empty block produces no output. Positions count from outPosition, which is
// not reset here; a second pass needs resetOutput first.
uint16_t DWLocationExpression::changeRegister(uint32_t oldReg, uint32_t newReg, uint32_t& newBlockSize) {
    readPosition = blockSizeWidth;
    newBlockSize = blockSizeWidth + blockLength;
    if (blockLength == 0) return 0;
    uint32_t end = blockSizeWidth + blockLength;
    while (readPosition < end) {
        cm_pollInterrupt();
        uint8_t op = static_cast<uint8_t>(byteAt(readPosition++));
        if (op < OP_reg0) {
            copyOperation(op);
        } else if (op < OP_breg0) {
            uint32_t n = op - OP_reg0;
            int32_t x;
            if (n == oldReg) createRegn(newReg);
            else if ((x = alias(oldReg, newReg, n)) >= 0) createRegn(static_cast<uint32_t>(x));
            else copyOperation(op);
        } else if (op < OP_regx) {
            // The operands are read through at, not readPosition, because copyOperation must still
            // find them unread when the register does not match.
            uint32_t n = op - OP_breg0, at = readPosition;
            int32_t offset = readSLEB(at), x;
            if (n == oldReg) {
                readPosition = at;
                createBRegn(newReg, offset);
            } else if ((x = alias(oldReg, newReg, n)) >= 0) {
                readPosition = at;
                createBRegn(static_cast<uint32_t>(x), offset);
            } else {
                copyOperation(op);
            }
        } else if (op == OP_regx) {
            uint32_t at = readPosition;
            uint32_t r = readULEB(at);
            int32_t x;
            if (machine == 42) {
                // OP_regx carries a DWARF number, so it is turned back into an internal one before
                // the comparison: 98 is compared as 131.
                if (r <= 221 && reverseKX(r) == static_cast<int32_t>(oldReg)) {
                    readPosition = at;
                    createRegn(newReg);
                } else {
                    copyOperation(op);
                }
            } else if (isVN(machine)) {
                // Adding 8 gives the internal number. On machine 47 with 1 changed to 2, OP_regx
                // 17 stands for 25, a part of 1; alias gives 26, which createRegn writes as
                // OP_regx 18.
                if (r <= 31 && r + 8 == oldReg) {
                    readPosition = at;
                    createRegn(newReg);
                } else if ((x = alias(oldReg, newReg, r + 8)) >= 0) {
                    readPosition = at;
                    createRegn(static_cast<uint32_t>(x));
                } else {
                    copyOperation(op);
                }
            } else if (machine == 173) {
                copyOperation(op);
            } else {
                internal("3625", __LINE__, "CPU kind error.", "DWLocationExpression::changeRegister");
                return 0;
            }
        } else if (op == OP_bregx) {
            uint32_t at = readPosition;
            uint32_t r = readULEB(at);
            int32_t offset = readSLEB(at);
            if (machine == 42) {
                if (r <= 31 && static_cast<int32_t>(r) == dwarfRegister(machine, oldReg)) {
                    readPosition = at;
                    createBRegn(newReg, offset);
                } else {
                    copyOperation(op);
                }
            } else if (machine == 173) {
                copyOperation(op);
            } else {
                internal("3625", __LINE__, "CPU kind error.", "DWLocationExpression::changeRegister");
                return 0;
            }
        } else {
            copyOperation(op);
        }
    }
    // The output holds no length field yet, so its width is added to make the size comparable with
    // the old block's.
    newBlockSize = blockSizeWidth + outPosition;
    return newBlockSize != blockSizeWidth + blockLength ? 1 : 0;
}

// Adjusts the offsets after a change of the stack frame by delta. With a and b both 0, limit -8
// and delta 4, a stack-pointer offset of 20 becomes 16 and a frame-base offset of -12 becomes -8,
// while -2 stays. An offset can change its encoded length: 64 takes two bytes and 60 one, so the
// block shrinks and the result is 1.
uint16_t DWLocationExpression::updateStackOffset(uint32_t a, uint32_t b, int32_t limit, int32_t delta,
                                                 uint32_t& newBlockSize) {
    const char* routine = "DWLocationExpression::updateStackOffset";
    readPosition = 0;
    newBlockSize = blockSizeWidth + blockLength;
    if (blockSizeWidth != 1 && blockSizeWidth != 2) {
        internal("3625", __LINE__, "block_size error.", routine);
        return 0;
    }
    readPosition = blockSizeWidth;
    if (blockLength == 0) return 0;
    // The two flags cancel each other: both set gives the same direction as none set.
    bool swapped = (a != 0) != (b != 0);
    uint8_t spForm;
    if (machine == 42) spForm = 0x7F;
    else if (isVN(machine)) spForm = 0x77;
    else if (machine == 173) spForm = 0x70;
    else {
        internal("3625", __LINE__, "CPU kind error.", routine);
        return 0;
    }
    uint32_t end = blockSizeWidth + blockLength;
    while (readPosition < end) {
        cm_pollInterrupt();
        uint8_t op = static_cast<uint8_t>(byteAt(readPosition++));
        if (op != spForm && op != OP_fbreg) {
            copyOperation(op);
            continue;
        }
        put(op);
        // An operation that needs an offset but ends the block is an error; newBlockSize still
        // holds the old size then.
        if (readPosition >= end) {
            internal("3625", __LINE__, "opecode size error.", routine);
            return 0;
        }
        int32_t offset = readSLEB(readPosition);
        if (op == spForm) {
            putSLEB(offset + (swapped ? delta : -delta));
        } else {
            int32_t adjustment = swapped ? -delta : delta;
            // The sum is taken in 64 bits so that an extreme limit and delta cannot overflow.
            // Frame-base offsets of 0 and above do not move.
            bool moves = offset < 0 && static_cast<int64_t>(offset) <= static_cast<int64_t>(limit) + delta;
            putSLEB(moves ? offset + adjustment : offset);
        }
    }
    // The length field has to hold the new length: at most 255 in one byte and 65535 in two.
    if ((blockSizeWidth == 1 && outPosition > 255) || (blockSizeWidth == 2 && outPosition > 65535)) {
        internal("3625", __LINE__, "Block size overflow.", routine);
        return 0;
    }
    newBlockSize = blockSizeWidth + outPosition;
    return newBlockSize != end ? 1 : 0;
}

// Looks at the first operation alone, so a stack-pointer use later in the expression is not seen.
uint16_t DWLocationExpression::checkUpdateExpression() const {
    if (blockLength == 0) return 0;
    uint32_t op = byteAt(blockSizeWidth);
    int32_t sp = stackPointer(machine);
    if (sp >= 0 && op == 0x70u + static_cast<uint32_t>(dwarfRegister(machine, static_cast<uint32_t>(sp)))) return 1;
    return op == OP_fbreg ? 2 : 0;
}

// Ends the expression by inserting its length in front. The finished mark stops a second call from
// adding another length field. In two bytes, 300 is stored as 0x01 0x2C on a big-endian target and
// 0x2C 0x01 on a little-endian one.
void DWLocationExpression::setBlockSize() {
    if (finished || !m_hasOutput) return;
    // After resetOutput a shorter expression leaves bytes of the longer one behind it; they are
    // cut off here.
    m_output.resize(outPosition);
    if (blockSizeWidth == 1) {
        m_output.insert(m_output.begin(), static_cast<uint8_t>(outPosition));
    } else if (blockSizeWidth == 2) {
        uint8_t hi = static_cast<uint8_t>(outPosition >> 8), lo = static_cast<uint8_t>(outPosition);
        if (bigEndian()) m_output.insert(m_output.begin(), {hi, lo});
        else m_output.insert(m_output.begin(), {lo, hi});
    } else {
        internal("3626", __LINE__, "Block size overflow.", "DWLocationExpression::setBlockSize");
    }
    finished = 1;
}

// The text lives in one static string shared by all expressions, so the pointer is good until the
// next call on any of them. Operations follow each other without a separator: 0x91 0x7C 0x23 0x08
// prints as "@(-4,FB)+8".
const char* DWLocationExpression::toText() const {
    static std::string text;
    text.clear();
    char b[64];
    uint32_t at = blockSizeWidth, end = blockSizeWidth + blockLength;
    // Reads n bytes in the target's order and moves at behind them, so each call consumes its
    // operand.
    auto value = [&](uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i)
            v = bigEndian() ? (v << 8 | byteAt(at + i)) : (v | byteAt(at + i) << (8 * i));
        at += n;
        return v;
    };
    while (at < end) {
        uint8_t op = static_cast<uint8_t>(byteAt(at++));
        b[0] = 0;
        if (op == OP_addr) snprintf(b, sizeof b, "0x%08lx", static_cast<unsigned long>(value(addressSize)));
        else if (op == OP_const1u || op == OP_const1s) snprintf(b, sizeof b, "0x%02x", value(1));
        else if (op == OP_const2u || op == OP_const2s) snprintf(b, sizeof b, "0x%04x", value(2));
        else if (op == OP_const4u || op == OP_const4s) snprintf(b, sizeof b, "0x%08lx", static_cast<unsigned long>(value(4)));
        else if (op == OP_const8u || op == OP_const8s) {
            // An 8-byte constant does not fit the 32-bit reader and is taken as two halves. The
            // declaration reads them in order; the byte order then decides which is the high one.
            uint32_t first = value(4), second = value(4);
            uint32_t high = bigEndian() ? first : second, low = bigEndian() ? second : first;
            snprintf(b, sizeof b, "0x%08lx%08lx", static_cast<unsigned long>(high), static_cast<unsigned long>(low));
        } else if (op == OP_constu) snprintf(b, sizeof b, "0x%08lx", static_cast<unsigned long>(readULEB(at)));
        else if (op == OP_consts) snprintf(b, sizeof b, "0x%08lx", static_cast<unsigned long>(static_cast<uint32_t>(readSLEB(at))));
        else if (op == OP_pick) snprintf(b, sizeof b, "pick(%u)", value(1));
        else if (op == OP_plus_uconst) snprintf(b, sizeof b, "+%lu", static_cast<unsigned long>(readULEB(at)));
        else if (op == OP_bra) snprintf(b, sizeof b, "bra(%d)", static_cast<int16_t>(value(2)));
        else if (op == OP_skip) snprintf(b, sizeof b, "skip(%d)", static_cast<int16_t>(value(2)));
        else if (op >= 0x06 && op < OP_lit0) {
            const char* name = kOperatorNames[op - 0x06];
            if (name) snprintf(b, sizeof b, "%s", name);
            else snprintf(b, sizeof b, "0x%x", op);
        } else if (op >= OP_lit0 && op < OP_reg0) snprintf(b, sizeof b, "%u", op - OP_lit0);
        else if (op >= OP_reg0 && op < OP_breg0)
            snprintf(b, sizeof b, "%s%u", machine == 47 || machine == 48 ? "ER" : "R", op - OP_reg0);
        else if (op >= OP_breg0 && op < OP_regx) {
            long offset = readSLEB(at);
            snprintf(b, sizeof b, "@(%ld,%s%u)", offset, machine == 47 || machine == 48 ? "ER" : "R", op - OP_breg0);
        } else if (op == OP_regx) {
            uint32_t r = readULEB(at);
            std::string name = machine == 42 ? kxRegisterName(r) : isVN(machine) ? vnRegisterName(r) : "";
            if (name.empty()) snprintf(b, sizeof b, "regx(%u)", r);
            else snprintf(b, sizeof b, "%s", name.c_str());
        } else if (op == OP_fbreg) snprintf(b, sizeof b, "@(%ld,FB)", static_cast<long>(readSLEB(at)));
        else if (op == OP_bregx) {
            uint32_t r = readULEB(at);
            long offset = readSLEB(at);
            snprintf(b, sizeof b, "@(%ld,R%u)", offset, r + 32);
        } else if (op == OP_piece) snprintf(b, sizeof b, "piece(%u)", readULEB(at));
        else if (op == OP_deref_size) snprintf(b, sizeof b, "deref(%u)", value(1));
        else if (op == OP_xderef_size) snprintf(b, sizeof b, "xderef(%u)", value(1));
        else if (op == OP_nop) snprintf(b, sizeof b, "nop");
        else snprintf(b, sizeof b, "0x%x", op);
        text += b;
    }
    return text.c_str();
}
