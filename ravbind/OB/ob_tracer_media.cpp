// The tracer's second decoder, for code of the 64-bit mode (sections with the flag
// 0x40000000): 4-byte instructions at multiples of 4, named by a main table of
// 28 major codes by 16 minor codes and a table for the major codes 32 to 63.  It
// records no references; it only feeds the developer listing.  Words that no row
// names are data, like the bytes around them that no instruction fills.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CM/cm_interrupt.h"
#include "OB/ob_tracer.h"
#include "OB/ob_tracer_forms.h"

namespace {

const char* const kMnemonics[229] = {
    "", ".data.b", ".data.w", ".data.l", "add", "add.l", "addi", "addi.l",
    "addz.l", "alloco", "and", "andc", "andi", "beq", "beq/u", "beqi",
    "beqi/u", "bge", "bge/u", "bgeu", "bgeu/u", "bgt", "bgt/u", "bgtu",
    "bgtu/u", "blink", "bne", "bne/u", "bnei", "bnei/u", "brk", "byterev",
    "cmpeq", "cmpgt", "cmpgtu", "cmveq", "cmvne", "fabs.d", "fabs.s", "fadd.d",
    "fadd.s", "fcmpeq.d", "fcmpeq.s", "fcmpge.d", "fcmpge.s", "fcmpgt.d", "fcmpgt.s", "fcmpun.d",
    "fcmpun.s", "fcnv.ds", "fcnv.sd", "fcosa.s", "fdiv.d", "fdiv.s", "fgetscr", "fipr.s",
    "fld.d", "fld.p", "fld.s", "fldx.d", "fldx.p", "fldx.s", "float.ld", "float.ls",
    "float.qd", "float.qs", "fmac.s", "fmov.d", "fmov.dq", "fmov.ls", "fmov.qd", "fmov.s",
    "fmov.sl", "fmul.d", "fmul.s", "fneg.d", "fneg.s", "fputscr", "fsina.s", "fsqrt.d",
    "fsqrt.s", "fsrra.s", "fst.d", "fst.p", "fst.s", "fstx.d", "fstx.p", "fstx.s",
    "fsub.d", "fsub.s", "ftrc.dl", "ftrc.sl", "ftrc.dq", "ftrc.sq", "ftrv.s", "getcfg",
    "getcon", "gettr", "icbi", "ld.b", "ld.l", "ld.q", "ld.ub", "ld.uw",
    "ld.w", "ldhi.l", "ldhi.q", "ldlo.l", "ldlo.q", "ldx.b", "ldx.l", "ldx.q",
    "ldx.ub", "ldx.uw", "ldx.w", "mabs.l", "mabs.w", "madd.l", "madd.w", "madds.l",
    "madds.ub", "madds.w", "mcmpeq.b", "mcmpeq.l", "mcmpeq.w", "mcmpgt.l", "mcmpgt.ub", "mcmpgt.w",
    "mcmv", "mcnvs.lw", "mcnvs.wb", "mcnvs.wub", "mextr1", "mextr2", "mextr3", "mextr4",
    "mextr5", "mextr6", "mextr7", "mmacfx.wl", "mmacnfx.wl", "mmul.l", "mmul.w", "mmulfx.l",
    "mmulfx.w", "mmulfxrp.w", "mmulhi.wl", "mmullo.wl", "mmulsum.wq", "movi", "mperm.w", "msad.ubq",
    "mshalds.l", "mshalds.w", "mshard.l", "mshard.w", "mshards.q", "mshfhi.b", "mshfhi.l", "mshfhi.w",
    "mshflo.b", "mshflo.l", "mshflo.w", "mshlld.l", "mshlld.w", "mshlrd.l", "mshlrd.w", "msub.l",
    "msub.w", "msubs.l", "msubs.ub", "msubs.w", "muls.l", "mulu.l", "nop", "nsb",
    "ocbi", "ocbp", "ocbwb", "or", "ori", "prefi", "pta", "pta/u",
    "pt", "pt/u", "ptabs", "ptabs/u", "ptb", "ptb/u", "ptrel", "ptrel/u",
    "putcfg", "putcon", "rte", "shard", "shard.l", "shari", "shari.l", "shlld",
    "shlld.l", "shlli", "shlli.l", "shlrd", "shlrd.l", "shlri", "shlri.l", "shori",
    "sleep", "st.b", "st.l", "st.q", "st.w", "sthi.l", "sthi.q", "stlo.l",
    "stlo.q", "stx.b", "stx.l", "stx.q", "stx.w", "sub", "sub.l", "swap.q",
    "synci", "synco", "trapa", "xor", "xori",
};

// Operand formats: shift, field width, flags (bit 0 immediate, bit 1 signed,
// bits 2-7 the scale) and kind (1 r, 2 tr, 3 cr, 4 fr, 5 dr, 6 fp, 7 fv, 8 mtrx,
// 9 PC-relative label, 10 number).
struct Format {
    uint8_t m_shift, m_width, m_flags, m_kind;
};
const uint8_t IMM = 1, SIGNED = 2;
constexpr uint8_t scale(uint8_t n) { return static_cast<uint8_t>(n << 2); }
const Format kFormats[38] = {
    {0, 0, 0, 0},
    {20, 6, 0, 1},                      // 1 m: first source register
    {10, 6, 0, 1},                      // 2 n: second source register
    {4, 6, 0, 1},                       // 3 d: destination register
    {10, 10, IMM | SIGNED, 10},         // 4 10-bit signed immediate
    {4, 3, 0, 2},                       // 5 branch target register (bit 9 picks the mnemonic)
    {10, 6, IMM | SIGNED, 10},          // 6 6-bit signed immediate
    {10, 16, IMM | SIGNED, 10},         // 7 16-bit signed immediate
    {10, 16, IMM, 10},                  // 8 16-bit unsigned immediate
    {10, 16, IMM | SIGNED | scale(2), 9},  // 9 PC-relative target
    {4, 3, 0, 2},                       // 10 destination target register
    {20, 3, 0, 2},                      // 11 source target register
    {10, 10, IMM | SIGNED | scale(2), 10},  // 12 displacement of a longword
    {10, 10, IMM | SIGNED | scale(1), 10},  // 13 displacement of a word
    {10, 10, IMM | SIGNED | scale(3), 10},  // 14 displacement of a quadword
    {20, 6, 0, 4},                      // 15 fr m
    {10, 6, 0, 4},                      // 16 fr n
    {4, 6, 0, 4},                       // 17 fr d
    {20, 6, 0, 5},                      // 18 dr m
    {10, 6, 0, 5},                      // 19 dr n
    {4, 6, 0, 5},                       // 20 dr d
    {20, 6, 0, 3},                      // 21 control register m
    {4, 6, 0, 3},                       // 22 control register d
    {10, 6, IMM, 10},                   // 23 6-bit unsigned immediate (shift counts)
    {20, 6, 0, 7},                      // 24 fv m
    {10, 6, 0, 7},                      // 25 fv n
    {4, 6, 0, 7},                       // 26 fv d
    {20, 6, 0, 8},                      // 27 mtrx m
    {20, 6, 0, 6},                      // 28 fp m
    {4, 6, 0, 6},                       // 29 fp d
    {10, 10, IMM | SIGNED | scale(2), 10},  // 30 displacement of a single
    {10, 10, IMM | SIGNED | scale(3), 10},  // 31 displacement of a double
    {10, 6, IMM | SIGNED | scale(5), 10},   // 32 6-bit displacement of a cache line
    {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
};

struct Row {
    uint8_t m_mnemonic, m_format1, m_format2, m_format3;
};
struct Named {
    uint8_t m_major, m_minor;
    const char* m_name;
    uint8_t m_format1, m_format2, m_format3;
};
// The named forms: major code (32 to 63 for the second table), minor code,
// mnemonic and formats; the tables are built from them on first use.
const Named kNamed[] = {
    {0, 1, "cmpeq", 1, 2, 3}, {0, 3, "cmpgt", 1, 2, 3}, {0, 7, "cmpgtu", 1, 2, 3}, {0, 8, "add.l", 1, 2, 3},
    {0, 9, "add", 1, 2, 3}, {0, 10, "sub.l", 1, 2, 3}, {0, 11, "sub", 1, 2, 3}, {0, 12, "addz.l", 1, 2, 3},
    {0, 13, "nsb", 1, 3, 0}, {0, 14, "mulu.l", 1, 2, 3}, {0, 15, "byterev", 1, 3, 0},
    {1, 0, "shlld.l", 1, 2, 3}, {1, 1, "shlld", 1, 2, 3}, {1, 2, "shlrd.l", 1, 2, 3}, {1, 3, "shlrd", 1, 2, 3},
    {1, 6, "shard.l", 1, 2, 3}, {1, 7, "shard", 1, 2, 3}, {1, 9, "or", 1, 2, 3}, {1, 11, "and", 1, 2, 3},
    {1, 13, "xor", 1, 2, 3}, {1, 14, "muls.l", 1, 2, 3}, {1, 15, "andc", 1, 2, 3},
    {17, 1, "blink", 11, 3, 0}, {17, 5, "gettr", 11, 3, 0},
    {25, 1, "beq", 1, 2, 5}, {25, 3, "bge", 1, 2, 5}, {25, 5, "bne", 1, 2, 5}, {25, 7, "bgt", 1, 2, 5},
    {25, 11, "bgeu", 1, 2, 5}, {25, 15, "bgtu", 1, 2, 5},
    {26, 1, "ptabs", 2, 10, 0}, {26, 5, "ptrel", 2, 10, 0},
    {27, 0, "nop", 0, 0, 0}, {27, 1, "trapa", 1, 0, 0}, {27, 2, "synci", 0, 0, 0}, {27, 3, "rte", 0, 0, 0},
    {27, 5, "brk", 0, 0, 0}, {27, 6, "synco", 0, 0, 0}, {27, 7, "sleep", 0, 0, 0},
    {49, 0, "shlli.l", 1, 23, 3}, {49, 1, "shlli", 1, 23, 3}, {49, 2, "shlri.l", 1, 23, 3}, {49, 3, "shlri", 1, 23, 3},
    {49, 6, "shari.l", 1, 23, 3}, {49, 7, "shari", 1, 23, 3}, {49, 13, "xori", 1, 6, 3},
    {57, 1, "beqi", 1, 6, 5}, {57, 5, "bnei", 1, 6, 5},
    {32, 0, "ld.b", 1, 4, 3}, {33, 0, "ld.w", 1, 13, 3}, {34, 0, "ld.l", 1, 12, 3}, {35, 0, "ld.q", 1, 14, 3},
    {36, 0, "ld.ub", 1, 4, 3}, {37, 0, "fld.s", 1, 30, 17}, {38, 0, "fld.p", 1, 31, 29}, {39, 0, "fld.d", 1, 31, 20},
    {40, 0, "st.b", 1, 4, 3}, {41, 0, "st.w", 1, 13, 3}, {42, 0, "st.l", 1, 12, 3}, {43, 0, "st.q", 1, 14, 3},
    {44, 0, "ld.uw", 1, 13, 3}, {45, 0, "fst.s", 1, 30, 17}, {46, 0, "fst.p", 1, 31, 29}, {47, 0, "fst.d", 1, 31, 20},
    {50, 0, "shori", 8, 3, 0}, {51, 0, "movi", 7, 3, 0}, {52, 0, "addi", 1, 4, 3}, {53, 0, "addi.l", 1, 4, 3},
    {54, 0, "andi", 1, 4, 3}, {55, 0, "ori", 1, 4, 3}, {58, 0, "pta", 9, 10, 0}, {59, 0, "ptb", 9, 10, 0},
};

struct Tables {
    Row m_main[28][16] = {};
    Row m_high[32] = {};
    Tables() {
        for (const Named& n : kNamed) {
            uint8_t index = 0;
            for (uint8_t i = 1; i < 229; ++i)
                if (strcmp(kMnemonics[i], n.m_name) == 0) index = i;
            Row row{index, n.m_format1, n.m_format2, n.m_format3};
            uint8_t major = fold(n.m_major);
            if (major < 28) m_main[major][n.m_minor] = row;
            else if (major >= 32) m_high[major & 31] = row;
        }
    }
    static uint8_t fold(uint8_t major) {
        if (major == 48 || major == 49) return static_cast<uint8_t>(major - 28);
        if (major == 56 || major == 57) return static_cast<uint8_t>(major - 34);
        return major;
    }
    const Row& at(uint32_t word) const {
        uint8_t major = fold(static_cast<uint8_t>(word >> 26));
        if (major < 28) return m_main[major][(word >> 16) & 15];
        return m_high[major & 31];
    }
};
const Tables& tables() {
    static const Tables t;
    return t;
}

const char* const kControl[64] = {
    "sr", "ssr", "pssr", "cr3", "intevt", "expevt", "pexpevt", "tra", "spc", "pspc", "resvec", "vbr", "cr12", "tea",
    "cr14", "cr15", "dcr", "kcr0", "kcr1", "cr19", "cr20", "cr21", "cr22", "cr23", "cr24", "cr25", "cr26", "cr27",
    "cr28", "cr29", "cr30", "cr31", "cr32", "cr33", "cr34", "cr35", "cr36", "cr37", "cr38", "cr39", "cr40", "cr41",
    "cr42", "cr43", "cr44", "cr45", "cr46", "cr47", "cr48", "cr49", "cr50", "cr51", "cr52", "cr53", "cr54", "cr55",
    "cr56", "cr57", "cr58", "cr59", "cr60", "cr61", "ctc", "usr"};

std::string registerName(uint8_t kind, uint32_t value) {
    char text[16];
    switch (kind) {
    case 1: snprintf(text, sizeof text, "r%u", value); break;
    case 2: snprintf(text, sizeof text, "tr%u", value & 7); break;
    case 3: return kControl[value & 63];
    case 4: snprintf(text, sizeof text, "fr%u", value); break;
    case 5: snprintf(text, sizeof text, "dr%u", value & ~1u); break;
    case 6: snprintf(text, sizeof text, "fp%u", value & ~1u); break;
    case 7: snprintf(text, sizeof text, "fv%u", value & ~3u); break;
    default: snprintf(text, sizeof text, "mtrx%u", value & 48u); break;
    }
    return text;
}

class Decoder32 {
public:
    Decoder32(OBTraceSink& sink, uint32_t base, const std::vector<uint8_t>& bytes, bool little,
              std::vector<OBTraceGroup>& groups)
        : m_sink(sink), m_base(base), m_bytes(bytes), m_little(little), m_groups(groups) {}

    std::vector<uint32_t> run() {
        std::vector<uint32_t> sizes;
        uint32_t size = static_cast<uint32_t>(m_bytes.size());
        for (uint32_t pos = 0; pos < size;) {
            cm_pollInterrupt();
            OBTraceItem item;
            item.m_offset = pos;
            item.m_address = m_base + pos;
            item.m_data = true;
            item.m_size = decode(pos, item);
            m_sink.item(item);
            sizes.push_back(item.m_size);
            pos += item.m_size;
        }
        return sizes;
    }

private:
    OBTraceGroup* groupAt(uint32_t at) {
        for (OBTraceGroup& g : m_groups)
            if (!g.m_used && g.m_offset == at) return &g;
        return nullptr;
    }
    uint32_t nextGroup(uint32_t at) const {
        uint32_t next = static_cast<uint32_t>(m_bytes.size());
        for (const OBTraceGroup& g : m_groups)
            if (!g.m_used && g.m_offset > at && g.m_offset < next) next = g.m_offset;
        return next;
    }
    uint32_t dataItem(uint32_t pos, uint32_t largest) const {
        uint32_t address = m_base + pos;
        uint32_t available = std::min<uint32_t>(largest, static_cast<uint32_t>(m_bytes.size()) - pos);
        if (available > 1) available = std::min(available, nextGroup(pos) - pos);
        if ((address & 1) || available <= 1) return 1;
        if (available < 4) return 2;
        return (address & 3) == 0 ? 4 : 2;
    }

    uint32_t decode(uint32_t pos, OBTraceItem& item) {
        uint32_t address = m_base + pos;
        uint32_t left = static_cast<uint32_t>(m_bytes.size()) - pos;
        if (OBTraceGroup* g = groupAt(pos)) {
            if (g->isData()) {
                g->m_used = true;
                item.m_group = g;
                return std::min<uint32_t>(g->m_size ? g->m_size : 4, left);
            }
        }
        if ((address & 1) || left == 1) return dataItem(pos, 1);
        if ((address & 3) || left < 4) return dataItem(pos, 2);
        uint32_t word = ob_traceRead(m_bytes, pos, 4, m_little);
        const Row& row = tables().at(word);
        if ((word & 15) || ((word >> 26) >= 28 && (word >> 26) <= 31) || row.m_mnemonic == 0) return dataItem(pos, 4);
        // An immediate field's relocation sits at the item's address.
        for (uint8_t f : {row.m_format1, row.m_format2, row.m_format3}) {
            const Format& format = kFormats[f];
            if (!(format.m_flags & IMM)) continue;
            OBTraceGroup* g = groupAt(pos);
            if (g && g->m_width == format.m_width) {
                g->m_used = true;
                item.m_group = g;
            }
            break;
        }
        if (nextGroup(pos) - pos < 4) {
            item.m_group = nullptr;
            return dataItem(pos, 2);
        }
        item.m_data = false;
        return 4;
    }

    OBTraceSink& m_sink;
    uint32_t m_base;
    const std::vector<uint8_t>& m_bytes;
    bool m_little;
    std::vector<OBTraceGroup>& m_groups;
};

std::string number(int32_t value) {
    char text[24];
    if (value >= -9 && value <= 9) return std::to_string(value);
    if (value < 0) snprintf(text, sizeof text, "-h'%02x", 0u - static_cast<uint32_t>(value));
    else snprintf(text, sizeof text, "h'%02x", static_cast<uint32_t>(value));
    return text;
}

}  // namespace

std::vector<uint32_t> ob_traceCode32(const std::vector<uint8_t>& bytes, uint32_t base, bool little,
                                     std::vector<OBTraceGroup>& groups, OBTraceSink& sink) {
    return Decoder32(sink, base, bytes, little, groups).run();
}

std::string ob_traceLine32(const OBTraceListing& how, const std::vector<uint8_t>& bytes, const OBTraceItem& item) {
    std::string line = ob_traceBytes(bytes, item, 4) + std::string(10, ' ');
    std::vector<std::string> operands;
    std::string mnemonic;
    if (item.m_data) {
        operands.push_back(ob_traceData(bytes, item, how.m_little, how.m_mode, mnemonic));
    } else {
        uint32_t word = ob_traceRead(bytes, item.m_offset, 4, how.m_little);
        const Row& row = tables().at(word);
        uint32_t index = row.m_mnemonic;
        if (row.m_format3 == 5 && !(word & 0x200)) ++index;
        const OBTraceGroup* g = item.m_group;
        uint8_t type = g ? g->type() : 0;
        if ((index == 182 || index == 183) && row.m_format1 == 9 && g && (type == 57 || type == 121)) index += 2;
        mnemonic = kMnemonics[index];
        for (uint8_t f : {row.m_format1, row.m_format2, row.m_format3}) {
            const Format& format = kFormats[f];
            if (format.m_kind == 0) continue;
            uint32_t field = (word >> format.m_shift) & ((1u << format.m_width) - 1);
            if (format.m_kind <= 8) {
                operands.push_back(registerName(format.m_kind, field));
                continue;
            }
            if (g && g->m_width == format.m_width) {
                operands.push_back(ob_traceExpression(g->m_terms, how.m_mode, true));
                continue;
            }
            int32_t value = static_cast<int32_t>(field);
            if (format.m_flags & SIGNED) value = static_cast<int32_t>((field ^ (1u << (format.m_width - 1))) - (1u << (format.m_width - 1)));
            value = static_cast<int32_t>(static_cast<uint32_t>(value) << (format.m_flags >> 2));
            if (format.m_kind == 9) {
                char text[16];
                snprintf(text, sizeof text, "L_%08x", item.m_address + static_cast<uint32_t>(value));
                operands.push_back(text);
            } else {
                operands.push_back(number(value));
            }
        }
    }
    if (!operands.empty() && mnemonic.size() < 12) mnemonic += std::string(12 - mnemonic.size(), ' ');
    else if (!operands.empty()) mnemonic += " ";
    line += mnemonic;
    for (size_t i = 0; i < operands.size(); ++i) line += (i ? "," : "") + operands[i];
    return line + "\n";
}
