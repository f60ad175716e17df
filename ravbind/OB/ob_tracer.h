// The decoders of the literal-reference tracer.  The 16-bit decoder splits a piece's
// linked KX code into items (instructions and data) and reports the PC-relative
// loads and the delayed branches that carry no relocation; the 32-bit decoder,
// for code of the 64-bit mode, only splits and names items.  Either can hand each
// item to a listing that prints it as assembly text (the developer listing).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One record of a relocation group, as the listing prints it: the record's type,
// its addend and the text of its symbol (empty when the record names none).
struct OBTraceTerm {
    uint8_t m_type = 0;
    int32_t m_addend = 0;
    std::string m_symbol;
    std::string m_section;  // for the section terms: the section's name
};

// A relocation group of the piece: the offset of its field and the field's size in
// bytes and width in bits; decoding marks the groups it takes.
struct OBTraceGroup {
    uint32_t m_offset = 0;
    uint8_t m_size = 4;
    uint8_t m_width = 0;
    bool m_used = false;
    std::vector<OBTraceTerm> m_terms;  // in postfix order; only the listing reads them
    // A field as wide as its bytes holds a data value; narrower fields belong to
    // instructions.
    bool isData() const { return m_width != 0 && m_width == m_size * 8; }
    // The type of the record that writes the field (0 without records).
    uint8_t type() const { return m_terms.empty() ? 0 : m_terms.back().m_type; }
};

// One decoded item as the listing needs it.
struct OBTraceItem {
    uint32_t m_offset = 0;   // in the piece
    uint32_t m_address = 0;  // of its first byte
    uint32_t m_size = 0;
    bool m_data = false;
    // The relocation the item took: the data item's own, or the instruction's
    // immediate field's; null when none.
    const OBTraceGroup* m_group = nullptr;
    // Set when the item stands in a delay slot: its PC counts from this target.
    bool m_delaySlot = false;
    uint32_t m_branchTarget = 0;
};

class OBTraceSink {
public:
    virtual ~OBTraceSink() {}
    // A delayed branch or call at offset to the address target.
    virtual void branch(uint32_t offset, uint32_t target) = 0;
    // A PC-relative load at offset of the literal at the address target.
    virtual void literal(uint32_t offset, uint32_t target) = 0;
    // Every decoded item, in order (the listing's hook).
    virtual void item(const OBTraceItem&) {}
};

// Decodes the bytes of a piece placed at base (little-endian code when little; the
// DSP forms when dsp); the sizes of the items in order.
std::vector<uint32_t> ob_traceCode16(const std::vector<uint8_t>& bytes, uint32_t base, bool little, bool dsp,
                                     std::vector<OBTraceGroup>& groups, OBTraceSink& sink);
// The same for code of the 64-bit mode, 4-byte instructions; records no references.
std::vector<uint32_t> ob_traceCode32(const std::vector<uint8_t>& bytes, uint32_t base, bool little,
                                     std::vector<OBTraceGroup>& groups, OBTraceSink& sink);

// The listing (ob_tracer_list.cpp).  mode is 2 for the CPU kind 3, else 1.
struct OBTraceListing {
    bool m_little = false;
    bool m_dsp = false;
    uint32_t m_mode = 1;
};
// A relocation expression as text (word marks the 32-bit decoder's Word0/Word1).
std::string ob_traceExpression(const std::vector<OBTraceTerm>& terms, uint32_t mode, bool word);
// The line of one item of the 16-bit or of the 32-bit decoder; bytes are the
// piece's.
std::string ob_traceLine16(const OBTraceListing& how, const std::vector<uint8_t>& bytes, const OBTraceItem& item);
std::string ob_traceLine32(const OBTraceListing& how, const std::vector<uint8_t>& bytes, const OBTraceItem& item);
