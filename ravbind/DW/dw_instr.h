// DWInstruction: the encoder of single line-number and call-frame instructions
// for the rebuilt .debug_line and .debug_frame pieces.  Each instruction is
// assembled whole in a private buffer and then handed to the output, so that
// no half instruction is ever written.  Multi-byte operands take the output's
// byte order; variable-length operands are LEB128.  The writers give 1, or 0
// after the message that ends the link.
#pragma once
#include <cstdint>
#include <vector>

class DWInstruction {
public:
    DWInstruction(uint32_t capacity, bool bigEndian, std::vector<uint8_t>& out);
    ~DWInstruction();
    DWInstruction(const DWInstruction&) = delete;
    DWInstruction& operator=(const DWInstruction&) = delete;

    // Copies size bytes to the buffer at offset, growing it as needed.
    uint16_t setData(const uint8_t* data, uint32_t offset, uint32_t size);
    // The number of bytes written at index, 0 when the buffer could not grow.
    uint32_t writeULEB128(uint32_t index, uint32_t value);
    uint32_t writeSLEB128(uint32_t index, int32_t value);

    uint16_t outSetAddress4Value(uint32_t address);
    uint16_t outSetAddress2Value(uint32_t address);
    uint16_t outAdvanceLine(uint32_t oldLine, uint32_t newLine);
    uint16_t outAdvancePc(uint32_t oldAddress, uint32_t newAddress, uint32_t minimumLength);
    uint16_t outSetFile(uint32_t file);
    uint16_t outEndSequence();
    uint16_t outCopy();
    uint16_t outPrologueEnd();
    uint16_t outEpilogueBegin();

    uint16_t outOp(uint8_t opcode);
    uint16_t outOpData1(uint8_t opcode, uint8_t value);
    uint16_t outOpData2(uint8_t opcode, uint16_t value);
    uint16_t outOpData4(uint8_t opcode, uint32_t value);
    uint16_t outOpUleb(uint8_t opcode, uint32_t value);
    uint16_t outOpSleb(uint8_t opcode, int32_t value);
    uint16_t outOpUlebUleb(uint8_t opcode, uint32_t first, uint32_t second);
    uint16_t outOpUlebSleb(uint8_t opcode, uint32_t first, int32_t second);

    uint32_t capacity() const { return m_capacity; }

private:
    void set1(uint32_t index, uint32_t value);
    void set2(uint32_t index, uint32_t value);
    void set4(uint32_t index, uint32_t value);
    uint16_t grow(uint32_t size);
    uint16_t flush();

    uint8_t* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
    bool m_big;
    std::vector<uint8_t>& m_out;
};
