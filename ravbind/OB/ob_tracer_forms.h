// The instruction forms of the tracer's 16-bit decoder and the pieces of a listing
// line that the 16-bit and the 32-bit listings share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "OB/ob_tracer.h"

// One form: the first halfword's mask and pattern, for the 4-byte forms the second
// halfword's too, the mnemonic and the operand formats.
struct OBForm16 {
    uint16_t m_mask, m_match;
    uint16_t m_mask2, m_match2;
    const char* m_name;
    uint8_t m_format1, m_format2;
    bool m_threeOperands;  // fmac: fr0 before the two formats
};
// The form of an instruction of size bytes (null when none fits).
const OBForm16* ob_findForm16(uint32_t h1, uint32_t h2, uint32_t size);
// The immediate field of a 2-byte form other than a PC-relative one: its byte
// offset in the item and its width; false when the form has none.
bool ob_traceImmediate16(uint32_t h1, uint32_t& offset, uint32_t& width, bool little);

// "  " address, the item's bytes and two blanks for each byte short of unit.
std::string ob_traceBytes(const std::vector<uint8_t>& bytes, const OBTraceItem& item, uint32_t unit);
// size bytes at at, in the output's byte order (0 past the end).
uint32_t ob_traceRead(const std::vector<uint8_t>& bytes, uint32_t at, uint32_t size, bool little);
// The operand of a data item (mode as the listing's); mnemonic gets its directive.
std::string ob_traceData(const std::vector<uint8_t>& bytes, const OBTraceItem& item, bool little, uint32_t mode,
                         std::string& mnemonic);
