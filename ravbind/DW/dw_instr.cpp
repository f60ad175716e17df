/*
 * Turns one line-number or call-frame instruction at a time into bytes and appends them to the
 * output vector. The out methods fill the same buffer from index 0: the first byte, then the
 * operands through set1, set2, set4 or the LEB128 writers, then m_length is set to the bytes used
 * and flush appends that many. The line-table methods with a single opcode byte work out their
 * operand and hand over to the generic outOp forms. m_length must be set before flush, since the
 * buffer still holds bytes of earlier instructions.
 */
#include "DW/dw_instr.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "CM/cm_message.h"
#include "DW/dw_main.h"
#include "cmn/leb128.h"

namespace {
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_instr", line, reason, routine);
}

// The LNE numbers may repeat LNS ones: they stand behind a 0 byte and a length, which mark an
// extended opcode.
enum : uint8_t {
    LNS_copy = 0x01, LNS_advance_pc = 0x02, LNS_advance_line = 0x03, LNS_set_file = 0x04,
    LNS_set_prologue_end = 0x0A, LNS_set_epilogue_begin = 0x0B, LNE_end_sequence = 0x01, LNE_set_address = 0x02
};
}  // namespace

DWInstruction::DWInstruction(uint32_t capacity, bool bigEndian, std::vector<uint8_t>& out)
    : m_big(bigEndian), m_out(out) {
    // A constructor gives no result: after a failed grow the buffer stays null with capacity 0,
    // and the next setData tries to grow it again.
    if (capacity && !grow(capacity)) return;
}

DWInstruction::~DWInstruction() { free(m_buffer); }

// The buffer is reallocated to exactly size bytes, the added ones zeroed.
uint16_t DWInstruction::grow(uint32_t size) {
    // The result goes to a second pointer first: when realloc fails, the old block is still valid
    // and m_buffer keeps owning it.
    uint8_t* bigger = static_cast<uint8_t*>(realloc(m_buffer, size));
    if (!bigger) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    // size must not be below m_capacity, because the difference is unsigned.
    memset(bigger + m_capacity, 0, size - m_capacity);
    m_buffer = bigger;
    m_capacity = size;
    return 1;
}

uint16_t DWInstruction::setData(const uint8_t* data, uint32_t offset, uint32_t size) {
    if (!data) {
        internal("5001", __LINE__, "Null Pointer", "(DWInstruction::setData(BYTE*, ULONG, ULONG))");
        return 0;
    }
    if (static_cast<uint64_t>(offset) + size > m_capacity && !grow(offset + size)) return 0;
    // This serves a zero-size write at the end of the buffer: the capacity grows by half plus 1
    // until it exceeds offset + 1, so capacity 32 and offset 32 give 49. The added 1 lets a
    // capacity of 1 grow at all.
    if (offset >= m_capacity) {
        uint64_t capacity = m_capacity ? m_capacity : 1;
        while (capacity <= static_cast<uint64_t>(offset) + 1) capacity = capacity + capacity / 2 + 1;
        if (capacity > 0xFFFFFFFFu || !grow(static_cast<uint32_t>(capacity))) return 0;
    }
    if (size) memcpy(m_buffer + offset, data, size);
    return 1;
}

uint32_t DWInstruction::writeULEB128(uint32_t index, uint32_t value) {
    // 32 bits in groups of 7 need at most 5 bytes. A result of 0 can stand for failure, since even
    // the value 0 takes one byte.
    uint8_t bytes[5];
    int32_t n = EncodeULEB128(bytes, value);
    return setData(bytes, index, static_cast<uint32_t>(n)) ? static_cast<uint32_t>(n) : 0;
}

uint32_t DWInstruction::writeSLEB128(uint32_t index, int32_t value) {
    uint8_t bytes[5];
    int32_t n = EncodeSLEB128(bytes, value);
    return setData(bytes, index, static_cast<uint32_t>(n)) ? static_cast<uint32_t>(n) : 0;
}

// The three setters give no result: a failed growth shows up in flush, where m_length then exceeds
// m_capacity.
void DWInstruction::set1(uint32_t index, uint32_t value) {
    uint8_t b = static_cast<uint8_t>(value);
    setData(&b, index, 1);
}

void DWInstruction::set2(uint32_t index, uint32_t value) {
    uint8_t b[2];
    b[m_big ? 0 : 1] = static_cast<uint8_t>(value >> 8);
    b[m_big ? 1 : 0] = static_cast<uint8_t>(value);
    setData(b, index, 2);
}

void DWInstruction::set4(uint32_t index, uint32_t value) {
    uint8_t b[4];
    // Byte i counts from the low end: 0x11223344 is stored as 11 22 33 44 in big order and as 44
    // 33 22 11 in little order.
    for (int i = 0; i < 4; ++i) b[m_big ? 3 - i : i] = static_cast<uint8_t>(value >> (8 * i));
    setData(b, index, 4);
}

uint16_t DWInstruction::flush() {
    if (!m_buffer || m_length > m_capacity) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    try {
        m_out.insert(m_out.end(), m_buffer, m_buffer + m_length);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    return 1;
}

uint16_t DWInstruction::outSetAddress4Value(uint32_t address) {
    // The length byte counts the sub-opcode and the 4 address bytes, hence 5; the 0 byte and the
    // length byte itself make 7. The operand starts at byte 3, which
    // DWlnOpcodeList::updateRelocationOffset relies on.
    set1(0, 0);
    set1(1, 5);
    set1(2, LNE_set_address);
    set4(3, address);
    m_length = 7;
    return flush();
}

uint16_t DWInstruction::outSetAddress2Value(uint32_t address) {
    set1(0, 0);
    set1(1, 3);
    set1(2, LNE_set_address);
    set2(3, address);
    m_length = 5;
    return flush();
}

uint16_t DWInstruction::outAdvanceLine(uint32_t oldLine, uint32_t newLine) {
    return outOpSleb(LNS_advance_line, static_cast<int32_t>(newLine - oldLine));
}

uint16_t DWInstruction::outAdvancePc(uint32_t oldAddress, uint32_t newAddress, uint32_t minimumLength) {
    // The operand counts units of the minimum instruction length: 12 bytes at length 4 give 3. A
    // length of 0 leaves the byte count as it is.
    uint32_t step = minimumLength ? (newAddress - oldAddress) / minimumLength : newAddress - oldAddress;
    return outOpUleb(LNS_advance_pc, step);
}

uint16_t DWInstruction::outSetFile(uint32_t file) { return outOpUleb(LNS_set_file, file); }

uint16_t DWInstruction::outEndSequence() {
    set1(0, 0);
    set1(1, 1);
    set1(2, LNE_end_sequence);
    m_length = 3;
    return flush();
}

uint16_t DWInstruction::outCopy() { return outOp(LNS_copy); }
uint16_t DWInstruction::outPrologueEnd() { return outOp(LNS_set_prologue_end); }
uint16_t DWInstruction::outEpilogueBegin() { return outOp(LNS_set_epilogue_begin); }

uint16_t DWInstruction::outOp(uint8_t opcode) {
    set1(0, opcode);
    m_length = 1;
    return flush();
}

uint16_t DWInstruction::outOpData1(uint8_t opcode, uint8_t value) {
    set1(0, opcode);
    set1(1, value);
    m_length = 2;
    return flush();
}

uint16_t DWInstruction::outOpData2(uint8_t opcode, uint16_t value) {
    set1(0, opcode);
    set2(1, value);
    m_length = 3;
    return flush();
}

uint16_t DWInstruction::outOpData4(uint8_t opcode, uint32_t value) {
    set1(0, opcode);
    set4(1, value);
    m_length = 5;
    return flush();
}

uint16_t DWInstruction::outOpUleb(uint8_t opcode, uint32_t value) {
    set1(0, opcode);
    uint32_t n = writeULEB128(1, value);
    if (!n) return 0;
    m_length = 1 + n;
    return flush();
}

uint16_t DWInstruction::outOpSleb(uint8_t opcode, int32_t value) {
    set1(0, opcode);
    uint32_t n = writeSLEB128(1, value);
    if (!n) return 0;
    m_length = 1 + n;
    return flush();
}

uint16_t DWInstruction::outOpUlebUleb(uint8_t opcode, uint32_t first, uint32_t second) {
    set1(0, opcode);
    uint32_t n = writeULEB128(1, first);
    // The second operand starts where the first one ended: 200 takes 2 bytes and 5 takes 1, so the
    // instruction has 1 + 2 + 1 = 4 bytes.
    uint32_t k = n ? writeULEB128(1 + n, second) : 0;
    if (!k) return 0;
    m_length = 1 + n + k;
    return flush();
}

uint16_t DWInstruction::outOpUlebSleb(uint8_t opcode, uint32_t first, int32_t second) {
    set1(0, opcode);
    uint32_t n = writeULEB128(1, first);
    uint32_t k = n ? writeSLEB128(1 + n, second) : 0;
    if (!k) return 0;
    m_length = 1 + n + k;
    return flush();
}
