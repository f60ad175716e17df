// The tracer's developer listing of 16-bit KX code: every item the tracer decodes
// is printed as a line of assembly text, the address, the item's bytes, the
// mnemonic and the operands, with relocated fields shown as the relocation
// expressions the link evaluated.  The instruction forms are a table of
// (mask, pattern, mnemonic, operand formats) rows; an operand format says where
// the operand's register or immediate sits in the instruction and how it prints.
// The listing only reads what the decoder found; it never changes an item's size
// or a reference.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OB/ob_tracer.h"
#include "OB/ob_tracer_forms.h"

namespace {

// Register names by number: r0-r15, the control and bank registers from 16, the
// system registers from 32, fr0 from 48, dr0/xd0 from 64, fv0 from 80, xmtrx at 84
// and the DSP registers in the last sixteen places.
const char* const kRegisters[112] = {
    "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "sp",
    "sr", "gbr", "vbr", "ssr", "spc", "mod", "rs", "re",
    "r0_bank", "r1_bank", "r2_bank", "r3_bank", "r4_bank", "r5_bank", "r6_bank", "r7_bank",
    "mach", "macl", "pr", "sgr", "tbr", "fpul", "fpscr", "a0", "x0", "x1", "y0", "y1", "?", "?", "?", "dbr",
    "fr0", "fr1", "fr2", "fr3", "fr4", "fr5", "fr6", "fr7", "fr8", "fr9", "fr10", "fr11", "fr12", "fr13", "fr14", "fr15",
    "dr0", "xd0", "dr2", "xd2", "dr4", "xd4", "dr6", "xd6", "dr8", "xd8", "dr10", "xd10", "dr12", "xd12", "dr14", "xd14",
    "fv0", "fv4", "fv8", "fv12", "xmtrx",
    "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?",
    "a1", "?", "a0", "x0", "x1", "y0", "y1", "m0", "a1g", "m1", "a0g"};
const uint32_t kDspRow = 96;  // the DSP register row: the last sixteen places
const uint32_t kFpscr = 38;

// Operand formats: register field shift and mask, register base, immediate kind,
// scale and operand kind.
struct Format {
    // m_immediate is both the index into kImmediates and the case in Line16::immediate, m_scale is
    // a left shift, and m_kind is the case in Line16::operand. Row 15, {8, 15, 0, 3, 2, 5}, takes
    // the register from bits 8-11 and the low four bits shifted left by 2, so 0x1123 lists as
    // mov.l r2,@(12,r1).
    uint8_t m_shift, m_mask, m_base, m_immediate, m_scale, m_kind;
};
// The position in this table is the format number the rows of kForms use, so an entry can be added
// only at the end without renumbering them. A mask of 0 makes the base the register itself: format
// 22 is gbr (17) and format 40 is fpul (37), whatever the instruction holds.
const Format kFormats[51] = {
    {0, 0, 0, 0, 0, 0},    {0, 0, 0, 0, 0, 0},    {0, 0, 0, 0, 0, 1},    {4, 15, 0, 0, 0, 1},   {8, 15, 0, 0, 0, 1},
    {4, 15, 0, 0, 0, 2},   {8, 15, 0, 0, 0, 2},   {4, 15, 0, 0, 0, 3},   {8, 15, 0, 0, 0, 3},   {0, 0, 15, 0, 0, 3},
    {8, 15, 0, 0, 0, 4},   {0, 0, 15, 0, 0, 4},   {4, 15, 0, 3, 0, 5},   {4, 15, 0, 3, 1, 5},   {4, 15, 0, 3, 2, 5},
    {8, 15, 0, 3, 2, 5},   {4, 15, 0, 0, 0, 6},   {8, 15, 0, 0, 0, 6},   {0, 0, 17, 4, 0, 7},   {0, 0, 17, 4, 1, 7},
    {0, 0, 17, 4, 2, 7},   {0, 0, 36, 4, 2, 11},  {0, 0, 17, 0, 0, 8},   {0, 0, 0, 4, 1, 9},    {0, 0, 0, 4, 2, 9},
    {0, 0, 0, 5, 1, 10},   {0, 0, 0, 7, 1, 10},   {0, 0, 0, 1, 0, 12},   {0, 0, 0, 2, 0, 12},   {0, 0, 0, 4, 0, 12},
    {0, 0, 0, 4, 0, 12},   {0, 0, 0, 5, 0, 12},   {4, 15, 16, 0, 0, 1},  {4, 15, 32, 0, 0, 1},  {4, 15, 48, 0, 0, 1},
    {8, 15, 48, 0, 0, 1},  {8, 15, 64, 0, 0, 1},  {8, 3, 80, 0, 0, 1},   {10, 3, 80, 0, 0, 1},  {0, 0, 84, 0, 0, 1},
    {0, 0, 37, 0, 0, 1},   {0, 0, 0, 8, 0, 12},   {0, 0, 0, 8, 8, 12},   {4, 15, 0, 6, 0, 5},   {4, 15, 0, 6, 1, 5},
    {4, 15, 0, 6, 2, 5},   {4, 15, 0, 6, 3, 5},   {8, 15, 0, 6, 0, 5},   {8, 15, 0, 6, 1, 5},   {8, 15, 0, 6, 2, 5},
    {8, 15, 0, 6, 3, 5}};

// Immediate kinds: width, byte offset of the field in big-endian code.
struct Immediate {
    // Line16::relocation compares m_width with the width of the group, and ob_traceImmediate16
    // hands out m_offset, so these numbers must agree with the bits that Line16::immediate
    // extracts for the same kind.
    uint8_t m_width, m_offset;
};
const Immediate kImmediates[9] = {{0, 0}, {3, 1}, {3, 1}, {4, 1}, {8, 1}, {8, 1}, {12, 2}, {12, 0}, {20, 0}};

std::string hexNumber(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "h'%02x", value);
    return text;
}
// Decimal below 10, else "h'" and at least two hex digits.
std::string smallNumber(uint32_t value) { return value < 10 ? std::to_string(value) : hexNumber(value); }
std::string label(uint32_t address) {
    char text[16];
    snprintf(text, sizeof text, "L_%08x", address);
    return text;
}
// The one name that depends on the mode is number 38. Numbers past the table give "?" instead of
// reading beyond it.
std::string register16(uint32_t number, bool dsp) {
    if (dsp && number == kFpscr) return "dsr";
    return number < 112 ? kRegisters[number] : "?";
}

// The text of one term of an expression tree, with its precedence.
struct Node {
    // A higher precedence binds tighter: 5 is a single name that needs no parentheses, and 0 is a
    // text that gets them under any operator.
    std::string m_text;
    int m_precedence;
};

// ob_traceExpression asks this only for the binary operators, 130 to 135, and writes 5 and 4
// itself for the names and the unary operators. A change to the scale has to be made in both
// places.
int operatorPrecedence(uint8_t type) {
    switch (type) {
    case 128: case 142: case 143: case 136: case 141: return 5;
    case 129: case 137: case 138: case 139: case 140: return 4;
    case 132: case 133: return 3;
    case 130: case 131: return 2;
    case 134: case 135: return 1;
    default: return 0;
    }
}
const char* operatorText(uint8_t type) {
    switch (type) {
    case 129: return "-";
    case 130: return "+";
    case 131: return "-";
    case 132: return "*";
    case 133: return "/";
    case 134: return "<<";
    case 135: return ">>";
    case 137: return "HWord";
    case 138: return "LWord";
    case 139: return "High";
    case 140: return "Low";
    default: return "?";
    }
}

// A value term: the symbol (or a plain number), then the addend.
Node valueTerm(const OBTraceTerm& term, bool dataLabel) {
    Node node;
    int32_t addend = term.m_addend;
    // The negation is done unsigned because the most negative int32_t has no positive counterpart;
    // negating it as a signed value would overflow.
    uint32_t magnitude = addend < 0 ? 0u - static_cast<uint32_t>(addend) : static_cast<uint32_t>(addend);
    if (term.m_symbol.empty()) {
        // Without a symbol the number is printed even when it is 0, so the text is not left empty.
        node.m_text = (addend < 0 ? "-" : "") + smallNumber(magnitude);
    } else {
        node.m_text = (dataLabel ? "DataLabel " : "") + term.m_symbol;
        // An addend of -16 on _tab gives _tab-h'10, and an addend of 0 adds nothing.
        if (addend != 0) node.m_text += (addend < 0 ? "-" : "+") + smallNumber(magnitude);
    }
    bool both = !term.m_symbol.empty() && addend != 0;
    // A symbol with an addend is already a sum, so it gets 0 and a surrounding operator encloses
    // it, as in (_tab+4)*2. Types below 128 get 0 in any case.
    node.m_precedence = both || term.m_type < 128 ? 0 : 5;
    return node;
}

}  // namespace

// Runs the records as a postfix program over a stack of texts: value records push, operators pop
// their operands and push the combined text, and the top at the end is the result. The records _a,
// _b, 131 and then 119 give _a-_b, which becomes Word0(_a-_b) when word is set. Malformed or empty
// input gives "?" in place of what is absent, so this does not fail.
std::string ob_traceExpression(const std::vector<OBTraceTerm>& terms, uint32_t mode, bool word) {
    std::vector<Node> stack;
    for (const OBTraceTerm& term : terms) {
        uint8_t type = term.m_type;
        if (type < 64 || type == 128 || type == 142 || type == 143) {
            // Direct types name their symbol themselves; 142 reads the symbol with its
            // other bits, the data label of the 64-bit mode.
            if (type == 143) {
                // Type 143 modifies the value already on the stack and pushes nothing, hence the
                // continue. The prefix test keeps the words from being added twice, for instance
                // after a record of type 142.
                if (!stack.empty() && mode == 2 && stack.back().m_text.rfind("DataLabel ", 0) != 0)
                    stack.back().m_text = "DataLabel " + stack.back().m_text;
                continue;
            }
            stack.push_back(valueTerm(term, type == 142 && mode == 2));
        } else if (type == 136 || type == 141) {
            stack.push_back({std::string(type == 136 ? "SizeOf " : "StartOf ") + term.m_section, 5});
        } else if (type >= 130 && type <= 135) {
            int precedence = operatorPrecedence(type);
            // The right operand was pushed last, so it comes off first; swapping the two pops
            // would turn _a-_b into _b-_a.
            Node right = stack.empty() ? Node{"?", 5} : stack.back();
            if (!stack.empty()) stack.pop_back();
            Node left = stack.empty() ? Node{"?", 5} : stack.back();
            if (!stack.empty()) stack.pop_back();
            std::string l = precedence > left.m_precedence ? "(" + left.m_text + ")" : left.m_text;
            // The right side is enclosed at equal precedence too, the left side only when it binds
            // more loosely. This keeps the grouping: _a-(_b-_c) retains its parentheses, while
            // (_a-_b)-_c prints as _a-_b-_c.
            std::string r = precedence >= right.m_precedence ? "(" + right.m_text + ")" : right.m_text;
            stack.push_back({l + operatorText(type) + r, precedence});
        } else if (type == 129 || (type >= 137 && type <= 140)) {
            Node operand = stack.empty() ? Node{"?", 5} : stack.back();
            if (!stack.empty()) stack.pop_back();
            // Anything but a single name is enclosed, another unary operator included: HWord _x,
            // but HWord(_x+4) and -(-_x).
            bool enclosed = 4 >= operand.m_precedence;
            std::string text = operatorText(type);
            if (enclosed) text += "(" + operand.m_text + ")";
            else text += (type == 129 ? "" : " ") + operand.m_text;
            stack.push_back({text, 4});
        } else if (type >= 128) {
            stack.push_back({"?", 5});
        }
        // The other types below 128 write the field from the top of the stack.
    }
    std::string text = stack.empty() ? "?" : stack.back().m_text;
    if (word && !terms.empty()) {
        // The last record is the one that writes the field, so its type decides which word is
        // named.
        uint8_t type = terms.back().m_type;
        if (type == 55 || type == 119) text = "Word0(" + text + ")";
        else if (type == 54 || type == 118) text = "Word1(" + text + ")";
    }
    return text;
}

// The bytes are shown in the order they are stored, whatever the byte order of the code. A 2-byte
// item with unit 4 gets four digits and four blanks, so the mnemonics after it line up with those
// of 4-byte items.
std::string ob_traceBytes(const std::vector<uint8_t>& bytes, const OBTraceItem& item, uint32_t unit) {
    static const char kDigits[] = "0123456789abcdef";
    char text[24];
    snprintf(text, sizeof text, "  %08x ", item.m_address);
    std::string line = text;
    // The second condition stops at the end of the piece when an item claims more bytes than
    // remain.
    for (uint32_t i = 0; i < item.m_size && item.m_offset + i < bytes.size(); ++i) {
        uint8_t b = bytes[item.m_offset + i];
        line += kDigits[b >> 4];
        line += kDigits[b & 15];
    }
    for (uint32_t i = item.m_size; i < unit; ++i) line += "  ";
    return line;
}

// Size may be at most 4, as the shifts must stay below the 32 bits of the result. The bytes 12 34
// read as 0x1234 in big-endian order and as 0x3412 in little-endian order.
uint32_t ob_traceRead(const std::vector<uint8_t>& bytes, uint32_t at, uint32_t size, bool little) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < size; ++i) {
        uint32_t b = at + i < bytes.size() ? bytes[at + i] : 0;
        value |= little ? b << (8 * i) : b << (8 * (size - 1 - i));
    }
    return value;
}

std::string ob_traceData(const std::vector<uint8_t>& bytes, const OBTraceItem& item, bool little, uint32_t mode,
                         std::string& mnemonic) {
    uint32_t size = item.m_size;
    mnemonic = size == 1 ? ".data.b" : size == 2 ? ".data.w" : ".data.l";
    // A relocated item shows its expression, not the bytes the field holds.
    if (item.m_group) {
        std::string text = ob_traceExpression(item.m_group->m_terms, mode, false);
        uint8_t type = item.m_group->type();
        if (type == 2 || type == 66) text += "-$";
        return text;
    }
    char text[24];
    // The width is two digits for each byte, so a halfword of 9 prints as h'0009.
    snprintf(text, sizeof text, "h'%0*x", static_cast<int>(size * 2), ob_traceRead(bytes, item.m_offset, size, little));
    return text;
}

namespace {

// The operands of one 16-bit instruction, decoded from the formats of its row.
class Line16 {
public:
    // The references are kept, not copied, so the arguments must outlive the object;
    // ob_traceLine16 uses it within one expression.
    Line16(const OBTraceListing& how, const std::vector<uint8_t>& bytes, const OBTraceItem& item)
        : m_how(how), m_bytes(bytes), m_item(item) {
        m_h1 = ob_traceRead(bytes, item.m_offset, 2, how.m_little);
        m_h2 = item.m_size >= 4 ? ob_traceRead(bytes, item.m_offset + 2, 2, how.m_little) : 0;
        // The first halfword is always the low half, in either byte order. Shifts below 16 in
        // kFormats thus read the first halfword, and the 12-bit displacement of a 4-byte form
        // starts at bit 16.
        m_word = m_h1 | (m_h2 << 16);
    }

    std::string text() {
        std::string mnemonic, prefix(10, ' ');
        std::vector<std::string> operands;
        if (m_item.m_data) {
            operands.push_back(ob_traceData(m_bytes, m_item, m_how.m_little, m_how.m_mode, mnemonic));
        } else if (m_how.m_dsp && (m_h1 >> 12) == 0xF) {
            // This test comes before the table search because the floating-point rows cover the
            // same halfwords from 0xF000 up; with the DSP forms on, those rows must not be
            // reached.
            return dsp();
        } else {
            const OBForm16* row = ob_findForm16(m_h1, m_h2, m_item.m_size);
            if (!row) {
                // A form the table does not name lists as the halfwords it holds.
                OBTraceItem data = m_item;
                // The group is cleared on a copy so that ob_traceData prints the halfwords
                // themselves; with it the line would show an expression that belongs to an
                // instruction's field.
                data.m_group = nullptr;
                operands.push_back(ob_traceData(m_bytes, data, m_how.m_little, m_how.m_mode, mnemonic));
            } else {
                mnemonic = row->m_name;
                uint8_t f1 = row->m_format1, f2 = row->m_format2;
                if (row->m_threeOperands) {
                    // fmac: operand 1 is always fr0.
                    operands.push_back(kRegisters[48]);
                }
                if (mnemonic == "fmov.s" && m_item.m_group && (f1 == 45 || f2 == 49)) {
                    uint8_t type = m_item.m_group->type();
                    if (type == 56 || type == 120) {
                        mnemonic = "fmov.d";
                        if (f1 == 34) f1 = 36;
                        if (f2 == 35) f2 = 36;
                    }
                }
                if (f1) operands.push_back(operand(f1, mnemonic));
                // Operands print in the order of the formats, after the fr0 of fmac if there is
                // one. Format 0 adds none, so a form with a single operand gets no trailing comma.
                if (f2 > 1) operands.push_back(operand(f2, mnemonic));
            }
        }
        return finish(prefix, mnemonic, operands);
    }

private:
    // The mnemonic is taken by value because it is padded here: add gets five blanks and
    // bandnot.b, longer than the column, gets one. A form without operands gets no padding, so its
    // line has no trailing blanks.
    std::string finish(const std::string& prefix, std::string mnemonic, const std::vector<std::string>& operands) {
        std::string line = ob_traceBytes(m_bytes, m_item, 4) + prefix;
        if (!operands.empty()) {
            mnemonic += mnemonic.size() < 8 ? std::string(8 - mnemonic.size(), ' ') : " ";
            if (m_how.m_mode == 2) mnemonic += "    ";
        }
        line += mnemonic;
        for (size_t i = 0; i < operands.size(); ++i) line += (i ? "," : "") + operands[i];
        return line + "\n";
    }

    // The value of an immediate field, sign-extended and scaled.
    int32_t immediate(uint8_t kind, uint8_t scale) const {
        int32_t v = 0;
        switch (kind) {
        case 1: v = m_word & 7; break;
        case 2: v = (m_word >> 4) & 7; break;
        case 3: v = m_word & 15; break;
        case 4: v = m_word & 0xFF; break;
        case 5: v = static_cast<int8_t>(m_word & 0xFF); break;
        case 6: v = (m_word >> 16) & 0xFFF; break;
        // Flipping the top bit of the field and subtracting its weight extends the sign: 0xFFE
        // becomes 0x7FE, less 0x800 is -2, and a scale of 1 makes it -4.
        case 7: v = static_cast<int32_t>((m_word & 0xFFF) ^ 0x800) - 0x800; break;
        // The top four bits sit in bits 4-7 of the first halfword and the low sixteen are the
        // second one. 0x01F0 with 0xFFFF gives 0xFFFFF, which is -1, and lists as movi20 #-1,r1.
        case 8: v = static_cast<int32_t>(((((m_h1 >> 4) & 15) << 16 | m_h2) ^ 0x80000) - 0x80000); break;
        default: break;
        }
        // The shift is done unsigned, as shifting a negative int left is undefined before C++20.
        return static_cast<int32_t>(static_cast<uint32_t>(v) << scale);
    }

    // The relocation of an immediate field of width bits, when the decoder took one.
    const OBTraceGroup* relocation(uint8_t kind) const {
        const OBTraceGroup* g = m_item.m_group;
        // A group of another width is ignored and the field prints as a plain number, so an
        // expression appears only where it fills the whole field.
        if (!g || g->m_width != kImmediates[kind].m_width) return nullptr;
        return g;
    }

    std::string operand(uint8_t number, const std::string& mnemonic) {
        const Format& f = kFormats[number];
        // A format without a register still computes one from its mask and base; the kinds that
        // print no register leave the name unused.
        uint32_t reg = ((m_word >> f.m_shift) & f.m_mask) + f.m_base;
        std::string name = register16(reg, m_how.m_dsp);
        // Only a format with an immediate looks at the group, so a register operand of the same
        // instruction is not replaced by the expression.
        const OBTraceGroup* g = f.m_immediate ? relocation(f.m_immediate) : nullptr;
        std::string expression = g ? ob_traceExpression(g->m_terms, m_how.m_mode, false) : std::string();
        int32_t value = f.m_immediate ? immediate(f.m_immediate, f.m_scale) : 0;
        uint8_t width = kImmediates[f.m_immediate].m_width;
        switch (f.m_kind) {
        case 1: return name;
        case 2: return "@" + name;
        case 3: return "@" + name + "+";
        case 4: return "@-" + name;
        case 5:
        case 7: {
            std::string disp;
            if (g) {
                disp = expression;
                uint8_t type = g->type();
                if (type == 7 || type == 8 || type == 9 || type == 71 || type == 72 || type == 73) disp += "-StartOf $G0";
            } else {
                uint32_t v = static_cast<uint32_t>(value);
                disp = width < 12 || v < 10 ? std::to_string(v) : hexNumber(v);
            }
            // The suffix sets the 4-byte form apart from the short displacement forms of the same
            // name, which exist in the table for these three mnemonics.
            if (width == 12 && (mnemonic == "mov.b" || mnemonic == "mov.w" || mnemonic == "mov.l")) disp += ":12";
            return "@(" + disp + "," + name + ")";
        }
        case 6:
        case 8: return "@(r0," + name + ")";
        case 9:
        case 10: {
            if (g) {
                uint8_t type = g->type();
                bool pc = (type >= 35 && type <= 38) || (type >= 99 && type <= 102);
                // The record's type decides between a load written relative to pc and a bare
                // target such as a branch takes.
                return pc ? "@(" + expression + ",pc)" : expression;
            }
            // The distance counts from the item's address plus 4, but in a delay slot from the
            // branch target plus 2. For 0xD103 at 0x1002 the field is 3 << 2 = 12, the sum is
            // 0x1012, and the rounding below makes it L_00001010. In the slot of a branch to
            // 0x2000 the same halfword gives 0x200E, rounded to L_0000200c.
            uint32_t target = m_item.m_delaySlot ? static_cast<uint32_t>(value) + 2 + m_item.m_branchTarget
                                                 : static_cast<uint32_t>(value) + 4 + m_item.m_address;
            // Longword references count from an aligned address. Halfword loads and branches have
            // a scale of 1 and keep the sum as it is.
            if (f.m_scale == 2) target &= ~3u;
            return label(target);
        }
        case 11: return "@@(" + (g ? expression : hexNumber(static_cast<uint32_t>(value))) + ",tbr)";
        case 12: {
            if (g) return "#" + expression;
            if ((value >= -9 && value <= 9) || width == 7) return "#" + std::to_string(value);
            // Signed 8-bit fields show a minus sign, so 0xE1F0 lists as #-h'10. The unsigned
            // format of and gives #h'f0 for the same byte, and a negative 20-bit value such as -16
            // falls through to #h'fffffff0.
            if (width == 8 && value < 0) return "#-" + hexNumber(0u - static_cast<uint32_t>(value));
            return "#" + hexNumber(static_cast<uint32_t>(value));
        }
        default: return "?";
        }
    }

    // DSP items: the ALU operation with its parallel multiply, and the X and Y
    // transfers, on the line or on a continuation line.
    std::string dsp() {
        // Bits 10-11 choose the layout: 1 is a single transfer, 0 the X and Y transfers alone, and
        // the rest an ALU operation whose fields are in the second halfword. The item's relocation
        // is not consulted on any of these paths.
        uint32_t h = m_h1, form = (h >> 10) & 3;
        std::string line = ob_traceBytes(m_bytes, m_item, 4);
        if (form == 1) {
            // movs.w, movs.l: a single transfer.
            static const char* const kPointer[4] = {"r4", "r5", "r2", "r3"};
            std::string mnemonic = h & 2 ? "movs.l" : "movs.w";
            uint32_t mode = (h >> 2) & 3;
            std::string ptr = kPointer[(h >> 8) & 3];
            std::string address = mode == 0 ? "@-" + ptr : mode == 1 ? "@" + ptr : mode == 2 ? "@" + ptr + "+" : "@" + ptr + "+r8";
            std::string data = register16(kDspRow + ((h >> 4) & 15), true);
            // Bit 0 marks a store and puts the register first. 0xF489 has mode 2, pointer r4 and
            // data number 8, so it lists as movs.w x0,@r4+.
            std::string ops = h & 1 ? data + "," + address : address + "," + data;
            return finish(std::string(10, ' '), mnemonic, {ops});
        }
        std::string transfers = transferText(h);
        if (form == 0) {
            std::string mnemonic = transfers.empty() ? "nopx" : "";
            return line + std::string(10, ' ') + mnemonic + transfers + "\n";
        }
        uint32_t a = m_h2;
        uint32_t cc = (a >> 8) & 3;
        // Bits 8-9 are a condition only when bit 15 is set; otherwise they select an operand of
        // pmuls. The prefixes are all ten characters long, which keeps the mnemonic in its column.
        std::string prefix = (a & 0x8000) && cc == 2 ? "      dct " : (a & 0x8000) && cc == 3 ? "      dcf " : std::string(10, ' ');
        std::string mnemonic;
        std::vector<std::string> ops;
        alu(a, mnemonic, ops);
        std::string text = line + prefix + mnemonic;
        if (!ops.empty()) {
            text += mnemonic.size() < 8 ? std::string(8 - mnemonic.size(), ' ') : " ";
            for (size_t i = 0; i < ops.size(); ++i) text += (i ? "," : "") + ops[i];
        }
        // These two operations, psub and padd, carry a multiply in the same halfword, and it goes
        // on the same line.
        if (!(a & 0x8000) && (((a >> 12) & 7) == 6 || ((a >> 12) & 7) == 7)) text += "  pmuls   " + pmuls(a);
        if (!transfers.empty()) text += "\n                     +       " + transfers;
        return text + "\n";
    }

    // Returns the three operands already joined by commas, so that alu can pass them as one
    // operand and dsp can append them behind another operation.
    static std::string pmuls(uint32_t a) {
        static const char* const kSe[4] = {"x0", "x1", "y0", "a1"};
        static const char* const kSf[4] = {"y0", "y1", "x0", "a1"};
        static const char* const kDg[4] = {"m0", "m1", "a0", "a1"};
        return std::string(kSe[(a >> 10) & 3]) + "," + kSf[(a >> 8) & 3] + "," + kDg[(a >> 2) & 3];
    }

    static void alu(uint32_t a, std::string& mnemonic, std::vector<std::string>& ops) {
        static const char* const kSx[4] = {"x0", "x1", "a0", "a1"};
        static const char* const kSy[4] = {"y0", "y1", "m0", "m1"};
        static const char* const kDu[4] = {"x0", "y0", "a0", "a1"};
        uint32_t g = (a >> 12) & 7, k = (a >> 10) & 3, cc = (a >> 8) & 3;
        std::string sx = kSx[(a >> 6) & 3], sy = kSy[(a >> 4) & 3], z = register16(kDspRow + (a & 15), true);
        if (!(a & 0x8000)) {
            if (g == 0 || g == 1) {
                mnemonic = g == 0 ? "pshl" : "psha";
                // A signed 7-bit count in bits 4-10: 0x07F8 holds 0x7F there, which becomes -1,
                // and lists as pshl #-1,x0.
                int32_t v = static_cast<int32_t>(((a >> 4) & 0x7F) ^ 0x40) - 0x40;
                ops = {"#" + std::to_string(v), z};
            } else if (g == 4) {
                mnemonic = "pmuls";
                ops = {pmuls(a)};
            } else {
                mnemonic = g == 6 ? "psub" : "padd";
                // The result has only bits 0-1 here, because bits 2-3 name the result of the
                // parallel multiply.
                ops = {sx, sy, kDu[a & 3]};
            }
            return;
        }
        static const char* const k0[4] = {"pshl", "psha", "psub", "padd"};
        static const char* const k1[4] = {"pcmp", "pand", "pxor", "por"};
        static const char* const k2[8] = {"pdec", "pinc", "pdec", "pinc", "pneg", "pcopy", "pneg", "pcopy"};
        static const char* const k2c0[4] = {"pabs", "prnd", "pabs", "prnd"};
        switch (k) {
        case 0:
            // A condition field of 0 selects the carry forms, so it must be tested before the name
            // is taken from k0.
            mnemonic = cc == 0 ? (g == 2 ? "psubc" : "paddc") : k0[g & 3];
            ops = {sx, sy, z};
            break;
        case 1:
            mnemonic = k1[g & 3];
            // pcmp has no result register, so its line ends after the two sources.
            ops = g == 0 ? std::vector<std::string>{sx, sy} : std::vector<std::string>{sx, sy, z};
            break;
        case 2: {
            bool onSx = g == 0 || g == 1 || g == 4 || g == 5;
            mnemonic = cc == 0 ? k2c0[g & 3] : k2[g];
            // The source depends on the condition field as well as on g. 0x8808 has the field 0
            // and is pabs x0,x0; 0x8908 has 1 and is pdec x0,x0.
            ops = {cc == 0 ? (g < 2 ? sx : sy) : (onSx ? sx : sy), z};
            break;
        }
        default:
            if (g == 1 || g == 3) {
                mnemonic = "pdmsb";
                ops = {g == 1 ? sx : sy, z};
            } else if (g == 0) {
                mnemonic = "pclr";
                ops = {z};
            } else if (g == 4 || g == 5) {
                mnemonic = "psts";
                ops = {g == 4 ? "mach" : "macl", z};
            } else {
                mnemonic = "plds";
                // plds reverses the order of psts, as z is the source here.
                ops = {z, g == 6 ? "mach" : "macl"};
            }
            break;
        }
    }

    // The X and Y transfers of a DSP instruction's first halfword.
    static std::string transferText(uint32_t h) {
        std::string text;
        // A form of 0 means that the half has no transfer; when both are 0 the text is empty, and
        // dsp then writes nopx or leaves out the continuation line.
        uint32_t xForm = (h >> 2) & 3, yForm = h & 3;
        if (xForm) {
            std::string ptr = h & 0x200 ? "r5" : "r4";
            bool store = h & 0x20;
            std::string data = store ? (h & 0x80 ? "a1" : "a0") : (h & 0x80 ? "x1" : "x0");
            text += transfer("movx.w", store, xForm, ptr, data, "+r8");
            // The blanks make up for the address suffix of none, one or three characters, so that
            // movy.w starts in the same column. The loop at the end drops them when no Y transfer
            // follows.
            text += xForm == 1 ? "    " : xForm == 2 ? "   " : " ";
        }
        if (yForm) {
            std::string ptr = h & 0x100 ? "r7" : "r6";
            bool store = h & 0x10;
            std::string data = store ? (h & 0x40 ? "a1" : "a0") : (h & 0x40 ? "y1" : "y0");
            text += transfer("movy.w", store, yForm, ptr, data, "+r9");
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    static std::string transfer(const char* mnemonic, bool store, uint32_t form, const std::string& ptr,
                                const std::string& data, const char* indexed) {
        // Form 1 leaves the pointer as it is, form 2 adds "+", and form 3 adds the index register,
        // which differs between X and Y and so comes from the caller.
        std::string address = "@" + ptr + (form == 2 ? "+" : form == 3 ? indexed : "");
        std::string text = std::string(mnemonic) + " ";
        return store ? text + data + "," + address : text + address + "," + data;
    }

    const OBTraceListing& m_how;
    const std::vector<uint8_t>& m_bytes;
    const OBTraceItem& m_item;
    uint32_t m_h1 = 0, m_h2 = 0, m_word = 0;
};

}  // namespace

std::string ob_traceLine16(const OBTraceListing& how, const std::vector<uint8_t>& bytes, const OBTraceItem& item) {
    return Line16(how, bytes, item).text();
}

bool ob_traceImmediate16(uint32_t h1, uint32_t& offset, uint32_t& width, bool little) {
    // Size 2 keeps the 4-byte rows out of the search, which is why a second halfword of 0 will do.
    // On a false return offset and width are left as they were.
    const OBForm16* row = ob_findForm16(h1, 0, 2);
    if (!row) return false;
    for (uint8_t f : {row->m_format1, row->m_format2}) {
        uint8_t kind = kFormats[f].m_immediate;
        // Kinds above 5 are the 12-bit and 20-bit fields, which do not fit in the low byte.
        if (kind == 0 || kind > 5) continue;
        if (kFormats[f].m_kind == 9 || kFormats[f].m_kind == 10) continue;  // the decoder's own
        width = kImmediates[kind].m_width;
        // These fields lie in the low byte of the halfword, which is stored second in big-endian
        // code and first in little-endian code. For add with an immediate the width is 8 and the
        // offset 1 or 0.
        offset = little ? 0 : kImmediates[kind].m_offset;
        return true;
    }
    return false;
}
