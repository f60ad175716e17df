// The call-frame tables: the CIEs (dwarf_cie) and FDEs (dwarf_fde) of a parsed
// .debug_frame piece with their instructions (dwarf_cie_sub, dwarf_fde_sub),
// the interpreter that follows one FDE's instructions and builds new ones,
// and the size and encoding of the records when the piece is written again.
// A piece is parsed when a frame of one of its functions is looked for.
// Results of 16 bits are 1 for success, 0 after the message that ends the link.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "DW/dw_reloc.h"

class DWManager;
class DWInstruction;
class DWFdeInstruction;
struct DWRegisterEntry;

// The registers of the machine that one register number of the object stands
// for: up to five (-1 for an empty slot); whole when the register has a number
// of its own.
struct DWRegisterComponents {
    uint32_t count = 0;
    int32_t reg[5] = {-1, -1, -1, -1, -1};
    uint16_t whole = 0;
};

enum { DWFI_DELETED = 0x01, DWFI_MADE = 0x02 };

struct DWFrameInstr {
    uint8_t OpType = 0;
    uint32_t Operand1 = 0;
    uint32_t Operand2 = 0;
    CMPosition owner = nullptr;
    uint16_t Status = 0;
    uint16_t Continue = 1;
};

struct DWFrameCie {
    uint32_t Length = 0;
    uint32_t CieID = 0;
    uint32_t CodeAlign = 0;
    int32_t DataAlign = 0;
    uint8_t Version = 0;
    uint8_t Augment = 0;
    uint8_t ReturnAddrReg = 0;
    uint8_t Status = 0;
    CMPosition firstInstruction = nullptr;
    DWManager* Manager_p = nullptr;
    uint32_t Contents = 0xFFFFFFFFu;
    CMPosition firstFde = nullptr;
    uint32_t newOffset = 0xFFFFFFFFu;
    uint32_t padding = 0;
    uint16_t Continue = 1;
    uint8_t addressSize = 4;
    // The header's bytes as they stand, read by its fields: the length, the
    // identifier, the version, the augmentation string, both factors and the
    // return address register.
    uint32_t HeaderSize = 0;
};

struct DWFrameFde {
    uint32_t Length = 0;
    uint32_t CiePointer = 0;
    uint32_t InitLocation = 0;
    uint32_t AddrRange = 0;
    CMPosition firstInstruction = nullptr;
    CMPosition DWFrameCie_pos = nullptr;
    uint16_t Continue = 1;
    uint8_t Status = 0;
    DWRelPos Relo_pos[2] = {0, 0};
    uint32_t Contents = 0xFFFFFFFFu;
    uint32_t EditContents = 0xFFFFFFFFu;
    uint32_t count = 0;
    uint32_t padding = 0;
    DWFrameCie* cie() const;
};

// The instructions of the CIEs (cie true) or of the FDEs.
class DWFrameInstrList : public CMPoolList {
public:
    explicit DWFrameInstrList(bool cie) : CMPoolList(50), m_cie(cie) {}
    ~DWFrameInstrList() override { removeAll(); }
    static DWFrameInstr* at(CMPosition p) { return p ? static_cast<DWFrameInstr*>(p->m_data) : nullptr; }
    CMPosition append(uint8_t op, uint32_t operand1, uint32_t operand2, CMPosition owner);
    // Decodes the instructions in [offset, end) of the piece; the first one's
    // position (null when there are none) and their number.
    uint16_t decode(uint32_t offset, uint32_t end, DWManager* piece, CMPosition owner, uint8_t addressSize,
                    CMPosition& first, uint32_t& count);
    // The CIE that gives the address size of DW_CFA_set_loc.
    const DWFrameCie* cieOf(const DWFrameInstr& i) const;
    uint32_t getInstructionSize(const DWFrameInstr& i) const;
    // The instruction walk of a deletion of n bytes at a, from an FDE's first
    // instruction: the records it marks deleted are counted.
    uint16_t deleteFde(CMPosition first, DWFdeInstruction& state, uint32_t a, uint32_t n, int32_t stackOffset,
                       uint32_t stackSize, uint16_t stackMode, uint32_t& deleted);
    uint16_t outInstruction(const DWFrameInstr& i, DWInstruction& w) const;
    void removeAll() override;

private:
    bool m_cie;
};

class DWFrameFdeList : public CMPoolList {
public:
    DWFrameFdeList() : CMPoolList(50) {}
    ~DWFrameFdeList() override { removeAll(); }
    static DWFrameFde* at(CMPosition p) { return p ? static_cast<DWFrameFde*>(p->m_data) : nullptr; }
    // The FDEs that follow the CIE from the offset: the first one's node, null
    // when none follows; ok false after a message.
    CMPosition createFde(uint32_t& offset, CMPosition piece, CMPosition cie, bool& ok);
    CMPosition searchFde(CMPosition fde, DWRelPos relocation) const;
    // The updates of a function's frame after code edits.
    uint16_t checkRegNumber(uint32_t reg) const;
    DWRegisterComponents changeRegNumber(uint32_t reg) const;
    // The state after the CIE's initial instructions, at the function's start:
    // the FDE's first instruction.
    CMPosition initialInstructions(CMPosition fde, DWFdeInstruction* state) const;
    uint16_t updateFunctionSize(int grow, CMPosition fde, uint32_t size);
    uint16_t deleteFde(uint8_t mode, CMPosition fde, uint32_t address, uint32_t size, int32_t stackOffset,
                       uint32_t stackSize, uint16_t stackMode);
    uint16_t insertFde(CMPosition fde, uint32_t address, uint32_t size, const DWRegisterEntry* registers,
                       uint32_t registerCount, uint32_t stackSize, uint16_t stackMode);
    uint16_t changeRegister(CMPosition fde, uint32_t oldReg, uint32_t newReg);
    // The relocations of the CIE pointers and, for a relocatable output, of
    // both fields, to the written layout.
    void reviseRelocation(bool relocatable);
    void dump() const;
    void removeAll() override;
};

class DWFrameCieList : public CMPoolList {
public:
    DWFrameCieList() : CMPoolList(50) {}
    ~DWFrameCieList() override { removeAll(); }
    static DWFrameCie* at(CMPosition p) { return p ? static_cast<DWFrameCie*>(p->m_data) : nullptr; }
    // Parses the .debug_frame piece at the position: its first CIE's node, or
    // null after a message (a piece without records gives null too, ok true).
    CMPosition createCie(CMPosition piece, bool& ok);
    // The FDE whose initial location carries the relocation, from a CIE on.
    CMPosition searchCie(CMPosition cie, DWRelPos relocation) const;
    uint16_t calculateSize();
    // Writes a piece's records; extra is the room that follows the piece,
    // which its last record takes as DW_CFA_nop instructions.
    uint16_t writeFrame(std::vector<uint8_t>& out, CMPosition first, uint32_t extra) const;
    void dump() const;
    void removeAll() override;
};

// The interpreter of one FDE's instructions, and the builder of new ones.
class DWFdeInstruction {
public:
    DWFdeInstruction(uint32_t location, uint32_t codeAlign, int32_t dataAlign, uint16_t machine)
        : m_location(location), m_codeAlign(codeAlign), m_dataAlign(dataAlign), m_machine(machine) {}
    uint16_t setInstruction(uint8_t op, uint32_t operand1, uint32_t operand2);
    uint16_t setInstruction(const DWFrameInstr& i) { return setInstruction(i.OpType, i.Operand1, i.Operand2); }
    // 1 after an advance, 0 after another known instruction.
    uint16_t checkSeparateInstruction() const;
    uint16_t buildAdvance(uint32_t bytes, DWFrameInstr& out);
    uint16_t buildOffset(uint32_t reg, DWFrameInstr& out);
    uint16_t buildSaved(uint32_t reg, DWFrameInstr& out);
    uint16_t buildRestore(uint32_t reg, DWFrameInstr& out);
    uint16_t buildRestored(uint32_t reg, DWFrameInstr& out);
    uint16_t buildCfaOffset(uint32_t amount, bool subtract, DWFrameInstr& out);
    uint16_t buildCfa(uint32_t reg, uint32_t amount, bool subtract, DWFrameInstr& out);
    uint16_t buildNop(DWFrameInstr& out);
    uint16_t deleteLoc(DWFrameInstr* i, uint32_t bytes);
    uint16_t deleteOffset(DWFrameInstr* i, int32_t bytes);
    uint16_t changeRegister(DWFrameInstr* i, uint32_t oldReg, uint32_t newReg);
    uint16_t updateFdeOffset(DWFrameInstr* i, int32_t amount);
    uint32_t registerSize(uint32_t reg) const;

    uint32_t m_kind = 0;
    uint32_t m_location;
    uint32_t m_cfaRegister = 0;
    int32_t m_cfaOffset = 0;
    uint32_t m_codeAlign;
    int32_t m_dataAlign;
    uint32_t m_lastAdvance = 0;
    int32_t m_saveOffset = 0;
    uint16_t m_machine;
};
