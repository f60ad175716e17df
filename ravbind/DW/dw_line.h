// The line-number tables: every program of a parsed .debug_line piece decoded
// into a header record (DWLine, in dwarf_line) and its rows (DWlnOpcode, in
// dwarf_line_sub, one per matrix row and per sequence end).  Code edits move
// and remove rows; when the output is written each program is encoded again
// from its rows, so a size pass gives the pieces their new lengths first.
// Results of 16 bits are 1 for success, 0 after the message that ends the link.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "DW/dw_reloc.h"

class DWManager;
class OBObject;

struct DWLineFile {
    const char* name = nullptr;
    uint32_t directory = 0;
};

struct DWLine {
    uint32_t TotalLen = 0;
    uint16_t Ver = 2;
    uint32_t PrologueLen = 0;
    uint8_t MinInstLen = 0;
    uint8_t DefIsStmt = 0;
    int8_t LineBase = 0;
    uint8_t LineRange = 0;
    uint8_t OpBase = 0;
    uint32_t TopOffset = 0xFFFFFFFFu;
    uint32_t OpcodeLenOffset = 0xFFFFFFFFu;
    uint32_t OpcodeOffset = 0xFFFFFFFFu;
    CMPosition DWlnOpcode_pos = nullptr;
    DWManager* Manager_p = nullptr;
    uint16_t continueFlag = 1;
    uint8_t addressSize = 4;
    // Pointers into the piece's contents, which stay while the tables exist.
    std::vector<const char*> directories;
    std::vector<DWLineFile> files;
    // Where the encoded program starts in the rebuilt piece and its length:
    // set by the size pass.
    uint32_t NewOffset = 0xFFFFFFFFu;
    uint32_t NewSize = 0;
};

enum {
    DWLN_REMOVED = 0x01, DWLN_REMOVED_ALL = 0x04, DWLN_END_SEQUENCE = 0x08, DWLN_LAST = 0x10,
    DWLN_PROLOGUE_END = 0x20, DWLN_EPILOGUE_BEGIN = 0x40
};

struct DWlnOpcode {
    uint32_t Address = 0;
    uint32_t Line = 1;
    uint32_t File = 1;
    CMPosition Line_pos = nullptr;
    uint8_t Status = 0;
    uint16_t SetAddr = 0;
    DWRelPos RelPos = 0;
    uint32_t SetAddrOff = 0xFFFFFFFFu;
    uint32_t EditOffset = 0xFFFFFFFFu;
    uint16_t ShowSorce = 0;
    // The set-address operand as the object stores it: the rows after it count
    // from it.
    uint32_t SetAddrValue = 0;

    DWLine* line() const;
    uint16_t addAddress(uint32_t n);
    // An address below the amount is an error, not an address 0.
    uint16_t subAddress(uint32_t n);
    // The special opcode that moves from the previous row to this one, or -1.
    int getSpecialOpcode(uint32_t previousLine, uint32_t previousAddress) const;
    // The per-row step of an edit: 1 when the row lies in or behind the edit.
    int updateAddress(int kind, int mode, uint32_t base, uint32_t at, uint32_t size, uint32_t size2);
    void dump() const;
};

class DWlnOpcodeList : public CMPoolList {
public:
    DWlnOpcodeList() : CMPoolList(50) {}
    ~DWlnOpcodeList() override { removeAll(); }
    static DWlnOpcode* at(CMPosition p) { return p ? static_cast<DWlnOpcode*>(p->m_data) : nullptr; }
    // Appends a row; null after 3320.
    CMPosition addRow(const DWlnOpcode& row);
    // Rows from the start row follow an edit of kind 0 (delete size bytes at
    // `at`), 1 (insert) or 2 (replace size by size2 bytes) of the code of the
    // symbol; mode 1 deletes the rest of the sequence.
    // With oneSequence only the sequence of the start row changes.
    uint16_t updateLine(int kind, int mode, CMPosition symbol, CMPosition start, uint32_t at, uint32_t size,
                        uint32_t size2, bool oneSequence = false);
    // After the size pass: every live set-address relocation to its operand's
    // new offset.
    void updateRelocationOffset();
    // Puts the runs of rows of each sequence of a program (a row with a
    // set-address and the rows behind it) in the order of the addresses their
    // set-addresses name, where code was rearranged behind them; the end of
    // the sequence is the end of the code its last run names.  A sequence with
    // a run its relocations do not place is left as it is.
    void orderRuns(const DWLine& program);
    void removeAll() override;
};

class DWLineList : public CMPoolList {
public:
    DWLineList() : CMPoolList(50) {}
    ~DWLineList() override { removeAll(); }
    static DWLine* at(CMPosition p) { return p ? static_cast<DWLine*>(p->m_data) : nullptr; }
    // Decodes every program of the .debug_line piece at the position; the units
    // of the .debug_info piece give their address sizes.
    uint16_t createLine(CMPosition piece, DWManager* infoPiece);
    // The row whose set-address carries the relocation, in the program that
    // holds the offset; null when none.
    CMPosition searchLine(CMPosition piece, uint32_t offset, DWRelPos relocation) const;
    static int compareFile(CMPosition a, uint32_t fileA, CMPosition b, uint32_t fileB);
    // The size pass: every parsed piece's programs encoded to learn their new
    // offsets and lengths, the pieces resized.
    uint16_t calculateSize();
    // The programs of one piece, from its first program's node.
    uint16_t outLine(std::vector<uint8_t>& out, CMPosition first) const;
    // The program of a piece that began at the input offset; null when none.
    static const DWLine* programAt(const DWManager* piece, uint32_t offset);
    void dump() const;
    void removeAll() override;

private:
    // Decodes one program; its first row (none for a program without rows).
    uint16_t createlnOpcode(uint32_t& offset, uint32_t end, CMPosition piece, CMPosition program,
                            DWRelPos& cursor, CMPosition& firstRow);
    // Encodes one program: its header copied, its rows written.  running is
    // the program's offset in its rebuilt piece; sizing records the rows'
    // operand offsets.
    uint16_t encodeProgram(DWLine& line, std::vector<uint8_t>& out, uint32_t running, bool sizing) const;
};
