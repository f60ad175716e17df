// The decoder of the literal-reference tracer for the 16-bit KX instruction set:
// it splits a piece's linked bytes into items (instructions and data) and reports
// the PC-relative loads and the delayed branches that carry no relocation.
#pragma once
#include <cstdint>
#include <vector>

// A relocation group of the piece: the offset of its field and the field's size in
// bytes and width in bits; decoding marks the groups it takes.
struct OBTraceGroup {
    uint32_t m_offset = 0;
    uint8_t m_size = 4;
    uint8_t m_width = 0;
    bool m_used = false;
    // A field as wide as its bytes holds a data value; narrower fields belong to
    // instructions.
    bool isData() const { return m_width != 0 && m_width == m_size * 8; }
};

class OBTraceSink {
public:
    virtual ~OBTraceSink() {}
    // A delayed branch or call at offset to the address target.
    virtual void branch(uint32_t offset, uint32_t target) = 0;
    // A PC-relative load at offset of the literal at the address target.
    virtual void literal(uint32_t offset, uint32_t target) = 0;
};

// Decodes the bytes of a piece placed at base (little-endian code when little; the
// DSP forms when dsp); the sizes of the items in order.
std::vector<uint32_t> ob_traceCode16(const std::vector<uint8_t>& bytes, uint32_t base, bool little, bool dsp,
                                     std::vector<OBTraceGroup>& groups, OBTraceSink& sink);
