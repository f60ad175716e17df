// DWLocationExpression: one DWARF 2 location expression block (its length
// field and its operations), decoded operation by operation into a rewritten
// copy in which register operations name a new register and stack-pointer and
// frame-base offsets move; every other operation is copied as it is.  It also
// builds expressions from nothing and renders them as text for the dumps.  The
// registers are those of the link target's machine (ELF machine number): 42
// the KX family, 46, 47 and 48 the VN families, 173 WZ.
#pragma once
#include <cstdint>
#include <vector>

#include "OB/ob_obj.h"

class DWLocationExpression : public OBObject {
public:
    // A block: its bytes with the length field (width 1 or 2) first.
    DWLocationExpression(uint32_t machine, const uint8_t* block, uint32_t blockSize, uint8_t addressSize,
                         uint8_t width);
    // An empty expression to build.
    DWLocationExpression(uint32_t machine, uint8_t addressSize, uint8_t width);
    ~DWLocationExpression() override;

    void createRegn(uint32_t reg);
    void createBRegn(uint32_t reg, int32_t offset);
    // On the stack-pointer register.
    void createBRegn(int32_t offset);
    const uint8_t* createFbreg(int32_t offset);
    // 1 when the rewritten expression has another length than the old one.
    uint16_t changeRegister(uint32_t oldReg, uint32_t newReg, uint32_t& newBlockSize);
    // Moves the stack-pointer offsets by -delta and the negative frame-base
    // offsets not above limit + delta by +delta (the other way when exactly one
    // of a and b is set).  1 when the length changed; 0 also after an error.
    uint16_t updateStackOffset(uint32_t a, uint32_t b, int32_t limit, int32_t delta, uint32_t& newBlockSize);
    // 1: starts with a stack-pointer based operation, 2: with DW_OP_fbreg.
    uint16_t checkUpdateExpression() const;
    void setBlockSize();
    void resetOutput() { outPosition = 0; }
    void releaseOutput();
    const char* toText() const;

    // The rewritten expression (with its length field once setBlockSize ran).
    const std::vector<uint8_t>& output() const { return m_output; }
    bool hasOutput() const { return m_hasOutput; }
    uint32_t blockLength = 0;

    // The DWARF number of an internal register and the single-byte limits.
    static int32_t dwarfRegister(uint32_t machine, uint32_t reg);
    static int32_t stackPointer(uint32_t machine);

private:
    uint32_t byteAt(uint32_t offset) const;
    uint32_t readULEB(uint32_t& offset) const;
    int32_t readSLEB(uint32_t& offset) const;
    void put(uint8_t byte);
    void putULEB(uint32_t value);
    void putSLEB(int32_t value);
    // Copies the operation whose opcode was read at the offset before
    // readPosition, with its operands.
    void copyOperation(uint8_t opcode);
    uint32_t operandEnd(uint8_t opcode, uint32_t from) const;
    int32_t alias(uint32_t oldReg, uint32_t newReg, uint32_t reg) const;
    bool bigEndian() const;

    uint32_t readPosition = 0;
    uint32_t outPosition = 0;
    uint32_t machine;
    std::vector<uint8_t> m_output;
    bool m_hasOutput = false;
    uint8_t blockSizeWidth;
    uint8_t addressSize;
    uint8_t finished = 0;
};
