// The literal-reference tracer.  KX code reaches addresses and constants through
// literal words in the code section that it loads PC-relatively, and it calls and
// branches PC-relatively; the relocation that names a symbol therefore often sits
// in the literal word, not in the instruction that uses the symbol.  Before the
// cross-reference list is written the tracer decodes the linked code of every code
// section item by item and records, for the list:
//  - every PC-relative load of a literal word that holds a relocation: the loading
//    instruction refers to the relocation's symbol;
//  - every delayed PC-relative branch or call without a relocation: the branch
//    refers to the symbol at its target.
// Only the lengths of the items matter for finding the instructions: besides the
// PC-relative forms it knows the 32-bit forms of the instruction set and of the DSP
// extension, every other halfword is one 2-byte item.  Code of the 64-bit mode
// (sections with the flag 0x40000000) records no references; it is decoded only
// for the developer listing (investigate item "DA" at level 2), which prints
// every item on standard output.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_calc.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_map.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"
#include "OB/ob_tracer.h"
#include "OB/ob_tracer_forms.h"

namespace {

const uint32_t kSectionNobits = 8;
const uint32_t kFlagExecute = 4;
const uint32_t kFlagCode = 0x20000000u;
const uint32_t kFlagMode64 = 0x40000000u;

using Group = OBTraceGroup;

// The accepted ALU halfwords of a 4-byte DSP instruction.
bool acceptedDspAlu(uint32_t h) {
    uint32_t g = (h >> 12) & 7, k = (h >> 10) & 3, cc = (h >> 8) & 3, sx = (h >> 6) & 3, sy = (h >> 4) & 3, z = h & 15;
    if (!(h & 0x8000)) {
        if ((g == 0 || g == 1) && !(h & 0x800)) return true;                  // pshl, psha #imm
        if (g == 4 && (h & 0x3) == 0 && (h & 0xF0) == 0) return true;         // pmuls
        return g == 6 || g == 7;                                              // psub, padd with pmuls
    }
    switch (k) {
    case 0:
        if (g > 3) return false;
        return cc != 0 || g == 2 || g == 3;  // psubc, paddc with cc 0
    case 1:
        if (g == 0) return cc == 0 && z == 0;  // pcmp
        return g <= 3 && cc != 0;
    case 2: {
        if (cc == 0 && g > 3) return false;
        bool onSx = g == 0 || g == 1 || g == 4 || g == 5;
        return onSx ? sy == 0 : sx == 0;
    }
    default:
        if (cc == 0) return false;
        if (g == 1) return sy == 0;
        if (g == 3) return sx == 0;
        if (g == 2) return false;
        return sx == 0 && sy == 0;
    }
}

class Decoder16 {
public:
    Decoder16(OBTraceSink& sink, uint32_t base, const std::vector<uint8_t>& bytes, bool little, bool dsp,
              std::vector<Group>& groups)
        : m_sink(sink), m_base(base), m_bytes(bytes), m_little(little), m_dsp(dsp), m_groups(groups) {}

    std::vector<uint32_t> run() {
        std::vector<uint32_t> sizes;
        uint32_t size = static_cast<uint32_t>(m_bytes.size());
        uint32_t pos = 0;
        while (pos < size) {
            cm_pollInterrupt();
            OBTraceItem item;
            item.m_offset = pos;
            item.m_address = m_base + pos;
            item.m_delaySlot = m_delayed;
            item.m_branchTarget = m_target;
            m_itemGroup = nullptr;
            m_itemData = true;
            uint32_t n = decode(pos);
            item.m_size = n;
            item.m_data = m_itemData;
            item.m_group = m_itemGroup;
            m_sink.item(item);
            sizes.push_back(n);
            pos += n;
        }
        return sizes;
    }

private:
    uint32_t halfword(uint32_t at) const {
        if (at + 2 > m_bytes.size()) return 0;
        return m_little ? m_bytes[at] | (m_bytes[at + 1] << 8) : (m_bytes[at] << 8) | m_bytes[at + 1];
    }
    Group* groupAt(uint32_t at) {
        for (Group& g : m_groups)
            if (!g.m_used && g.m_offset == at) return &g;
        return nullptr;
    }
    // The offset of the first relocation group after at, or the piece's end.
    uint32_t nextGroup(uint32_t at) const {
        uint32_t next = static_cast<uint32_t>(m_bytes.size());
        for (const Group& g : m_groups)
            if (!g.m_used && g.m_offset > at && g.m_offset < next) next = g.m_offset;
        return next;
    }
    // A data item without a relocation: as wide as the address, the bytes left,
    // the next relocation and the largest size allow.
    uint32_t dataItem(uint32_t pos, uint32_t largest) {
        uint32_t address = m_base + pos;
        uint32_t available = std::min<uint32_t>(largest, static_cast<uint32_t>(m_bytes.size()) - pos);
        if (available > 1) available = std::min(available, nextGroup(pos) - pos);
        m_delayed = false;
        if ((address & 1) || available <= 1) return 1;
        if (available < 4) return 2;
        return (address & 3) == 0 ? 4 : 2;
    }
    // Little-endian code holds the 8-bit immediate of a 16-bit instruction in the
    // instruction's first byte, where a big-endian one has the opcode: a 1-byte
    // relocation at an even address is that field when the halfword there is an
    // instruction with an 8-bit immediate, as the same relocation one byte further
    // on is in big-endian code.
    bool instructionField(uint32_t pos, const Group& g) const {
        uint32_t address = m_base + pos;
        if (!m_little || g.m_size != 1 || (address & 1) || pos + 2 > m_bytes.size()) return false;
        uint32_t h1 = halfword(pos), top = h1 >> 12, high8 = h1 >> 8;
        if (m_dsp && top == 0xF) return false;
        // mov.w, mov.l @(disp,pc), mova; bt, bf, bt/s, bf/s, ldrs, ldre.
        if (top == 9 || top == 0xD || high8 == 0xC7 || high8 == 0x89 || high8 == 0x8B || high8 == 0x8C ||
            high8 == 0x8D || high8 == 0x8E || high8 == 0x8F)
            return g.m_width == 8;
        uint32_t offset = 0, width = 0;
        return ob_traceImmediate16(h1, offset, width, true) && offset == 0 && width == g.m_width;
    }
    // Takes the relocation of an instruction's immediate field of width bits at
    // the field's byte; true when there is one.
    bool relocatedField(uint32_t at, uint32_t width) {
        Group* g = groupAt(at);
        if (!g || g->m_width != width) return false;
        g->m_used = true;
        m_fieldGroup = g;
        return true;
    }

    uint32_t decode(uint32_t pos) {
        uint32_t address = m_base + pos;
        uint32_t left = static_cast<uint32_t>(m_bytes.size()) - pos;
        // A data relocation at the item makes it a data item of the field's size,
        // unless it is the immediate field of the instruction there.
        if (Group* g = groupAt(pos)) {
            if (g->isData() && !instructionField(pos, *g)) {
                g->m_used = true;
                m_delayed = false;
                m_itemGroup = g;
                return std::min<uint32_t>(g->m_size ? g->m_size : 4, left);
            }
        }
        if ((address & 1) || left == 1) return dataItem(pos, 1);
        uint32_t h1 = halfword(pos), h2 = halfword(pos + 2);
        uint32_t length = 2;
        m_fieldGroup = nullptr;
        // The PC-relative operand: immediate kind 4 (8 bits unsigned), 5 (8 bits
        // signed) or 7 (12 bits signed), its scale, the access size of a load.
        int kind = 0;
        uint32_t scale = 0, access = 0;
        bool load = false, delayed = false, relocated = false;
        uint32_t top = h1 >> 12, low = h1 & 15, high8 = h1 >> 8;
        if (m_dsp && top == 0xF) {
            uint32_t form = (h1 >> 10) & 3;
            if (form == 3) return dataItem(pos, 2);
            if (form == 2) {
                if (left < 4) return dataItem(pos, 1);
                if (!acceptedDspAlu(h2)) return dataItem(pos, 2);
                length = 4;
            }
        } else if (top == 0 && (low == 0 || low == 1)) {
            length = 4;  // movi20, movi20s
            relocated = relocatedField(pos, 20);
        } else if (top == 3 && (low == 1 || low == 9)) {
            uint32_t op = h2 >> 12;
            bool ok = low == 1 ? op <= 9 : (op <= 6 || (op >= 11 && op <= 13));
            if (!ok) return dataItem(pos, 2);
            length = 4;  // 12-bit displacement moves and bit operations
            relocated = relocatedField(pos + 2, 12);
        } else if (top == 9 || top == 0xD) {
            kind = 4, scale = top == 9 ? 1 : 2, access = top == 9 ? 2 : 4, load = true;  // mov.w, mov.l @(disp,pc)
        } else if (high8 == 0xC7) {
            kind = 4, scale = 2, load = true;  // mova: no memory access
        } else if (top == 0xA || top == 0xB) {
            kind = 7, scale = 1, delayed = true;  // bra, bsr
        } else if (high8 == 0x8D || high8 == 0x8F) {
            kind = 5, scale = 1, delayed = true;  // bt/s, bf/s
        } else if (high8 == 0x89 || high8 == 0x8B || high8 == 0x8C || high8 == 0x8E) {
            kind = 5, scale = 1;  // bt, bf, ldrs, ldre
        } else if (!(m_dsp && top == 0xF)) {
            // Another immediate field (mov #imm, gbr displacements, ...) takes a
            // relocation of its width at its byte.
            uint32_t offset = 0, width = 0;
            if (ob_traceImmediate16(h1, offset, width, m_little)) relocated = relocatedField(pos + offset, width);
        }
        if (length == 4 && left < 4) return dataItem(pos, 2);
        uint32_t target = 0;
        if (kind != 0) {
            uint32_t width = kind == 7 ? 12 : 8;
            uint32_t field = m_little || kind == 7 ? 0 : 1;
            relocated = relocatedField(pos + field, width);
            if (!relocated) {
                int32_t value = kind == 4 ? static_cast<int32_t>(h1 & 0xFF)
                                : kind == 5 ? static_cast<int8_t>(h1 & 0xFF)
                                            : static_cast<int32_t>((h1 & 0xFFF) ^ 0x800) - 0x800;
                value = static_cast<int32_t>(static_cast<uint32_t>(value) << scale);
                // In a delay slot the PC counts from the branch target.
                target = m_delayed ? static_cast<uint32_t>(value) + 2 + m_target : static_cast<uint32_t>(value) + 4 + address;
                if (scale == 2) target &= ~3u;
            }
        }
        // An instruction that a relocation after its first byte cuts is data.
        if (nextGroup(pos) - pos < length) return dataItem(pos, 2);
        m_delayed = delayed;
        m_itemData = false;
        if (relocated) m_itemGroup = m_fieldGroup;
        if (kind != 0 && !relocated) m_target = target;
        if (delayed && !relocated) m_sink.branch(pos, target);
        if (load && access != 0 && !relocated && target >= m_base)
            m_sink.literal(pos, target);
        return length;
    }

    OBTraceSink& m_sink;
    uint32_t m_base;
    const std::vector<uint8_t>& m_bytes;
    bool m_little;
    bool m_dsp;
    std::vector<Group>& m_groups;
    bool m_delayed = false;
    uint32_t m_target = 0;
    // The item being decoded: data or an instruction, and the relocation it took.
    bool m_itemData = true;
    const Group* m_itemGroup = nullptr;
    const Group* m_fieldGroup = nullptr;
};

// The references of one piece go to the list's model; with the developer listing
// on, every item is printed too.
class PieceSink : public OBTraceSink {
public:
    PieceSink(OBMapManage& map, const OBSectionSub& piece, const std::vector<uint8_t>& bytes,
              const OBTraceListing* listing, bool wide)
        : m_map(map), m_piece(piece), m_bytes(bytes), m_listing(listing), m_wide(wide) {}
    void branch(uint32_t offset, uint32_t target) override { m_map.addBranchReference(&m_piece, offset, target); }
    void literal(uint32_t offset, uint32_t target) override { m_map.addTracedReference(&m_piece, offset, target); }
    void item(const OBTraceItem& item) override {
        if (!m_listing) return;
        std::string line = m_wide ? ob_traceLine32(*m_listing, m_bytes, item) : ob_traceLine16(*m_listing, m_bytes, item);
        fputs(line.c_str(), stdout);
    }

private:
    OBMapManage& m_map;
    const OBSectionSub& m_piece;
    const std::vector<uint8_t>& m_bytes;
    const OBTraceListing* m_listing;
    bool m_wide;
};

std::string labelText(uint32_t address) {
    char text[16];
    snprintf(text, sizeof text, "L_%08x", address);
    return text;
}

// A record of a relocation group as the listing prints it: a section symbol, or a
// global symbol defined in a section, as the label of its address, another symbol
// by its name; the section terms name their section.
OBTraceTerm traceTerm(const OBMapManage::XrefGroup::Term& t, const OBLinkModel& model) {
    OBTraceTerm term;
    term.m_type = t.m_type;
    term.m_addend = t.m_addend;
    const OBSymbol* s = t.m_symbol;
    if (!s) {
        if (t.m_type != 128 && t.m_type != 142 && t.m_type != 136 && t.m_type != 141) {
            term.m_symbol = labelText(static_cast<uint32_t>(t.m_addend));
            term.m_addend = 0;
        }
        return term;
    }
    if (t.m_type == 136 || t.m_type == 141) {
        const OBSection* section = OBSymbolList::getSection(*s);
        const char* name = section && model.m_sections.m_names ? model.m_sections.m_names->getStringPtr(section->m_name) : nullptr;
        term.m_section = name ? name : "?";
        return term;
    }
    bool inSection = s->m_sectionIndex != SHN_UNDEF && s->m_sectionIndex != SHN_ABS && s->m_sectionIndex != SHN_COMMON;
    if (s->type() == STT_SECTION) {
        const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
        term.m_symbol = labelText(piece ? piece->m_address : 0);
    } else if (s->binding() == STB_GLOBAL && inSection) {
        term.m_symbol = labelText(OBSymbolList::getValue(*s));
    } else {
        const char* name = OBSymbolList::nameOfOffset(s->m_name);
        term.m_symbol = name ? name : "?";
    }
    return term;
}

}  // namespace

std::vector<uint32_t> ob_traceCode16(const std::vector<uint8_t>& bytes, uint32_t base, bool little, bool dsp,
                                     std::vector<OBTraceGroup>& groups, OBTraceSink& sink) {
    return Decoder16(sink, base, bytes, little, dsp, groups).run();
}

void OBMapManage::runTracer() {
    const OBElfHeader& header = m_model.m_elfHeader;
    if (header.m_machine != EM_KX) return;
    uint32_t cpu = header.m_flags > 5 ? 0 : header.m_flags;
    bool little = header.m_dataEncoding == 1;
    // The developer listing: investigate item "DA" at level 2.
    OBTraceListing listing;
    listing.m_little = little;
    listing.m_dsp = cpu == 2;
    listing.m_mode = cpu == 3 ? 2 : 1;
    const OBTraceListing* list = cd_checkItem("DA", 2) ? &listing : nullptr;
    const std::vector<XrefGroup>& captured = capturedGroups();
    for (CMPosition p = m_model.m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        const OBSection* section = OBSectionList::at(p);
        if (!section) {
            CMMessage::instance().internalError("8873", "OB/ob_tracer", __LINE__, "Position is NULL", "SCT_NEXT");
            return;
        }
        if (section->m_type == kSectionNobits) continue;
        if (!(section->m_attribute & (kFlagExecute | kFlagCode))) continue;
        // Code of the 64-bit mode records no references: only the listing decodes it.
        bool wide = section->m_attribute & kFlagMode64;
        if (wide && !list) continue;
        for (CMPosition q = section->m_pieces.getHeadPosition(); q; q = q->m_next) {
            const OBSectionSub* piece = static_cast<const OBSectionSub*>(q->m_data);
            if (!piece || piece->m_size == 0 || !piece->m_object) continue;
            std::vector<uint8_t> bytes(std::min(piece->m_size, piece->m_object->getSize()));
            if (bytes.empty() || !piece->m_object->getAt(0, bytes.data(), static_cast<uint32_t>(bytes.size()))) continue;
            std::vector<Group> groups;
            for (const XrefGroup& g : captured) {
                if (g.m_piece != piece) continue;
                Group group;
                group.m_offset = g.m_offset;
                if (const OBRelocRecipe* recipe = ob_findRecipe(g_obKxFamily, g.m_type, header.m_flags)) {
                    group.m_size = recipe->m_size ? recipe->m_size : 4;
                    group.m_width = recipe->m_width;
                }
                if (list)
                    for (const XrefGroup::Term& t : g.m_terms) group.m_terms.push_back(traceTerm(t, m_model));
                groups.push_back(group);
            }
            PieceSink sink(*this, *piece, bytes, list, wide);
            if (wide) ob_traceCode32(bytes, piece->m_address, little, groups, sink);
            else ob_traceCode16(bytes, piece->m_address, little, cpu == 2, groups, sink);
        }
    }
    if (list) fflush(stdout);
}
