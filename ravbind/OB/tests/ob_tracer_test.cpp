// The decoder of the literal-reference tracer: how it splits linked KX code into
// items, and which loads and branches it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OB/ob_tracer.h"

namespace {
// Turns the callbacks of one decoding pass into a single string, so one comparison checks the
// kind, order, offset and target of every reference. "b0>1008 l2>100c " is a branch at offset 0 to
// 0x1008, then a literal load at offset 2 from 0x100c. Each entry ends with a blank, which
// expected strings must include.
struct Recorder : OBTraceSink {
    void branch(uint32_t offset, uint32_t target) override { m_seen += "b" + hex(offset) + ">" + hex(target) + " "; }
    void literal(uint32_t offset, uint32_t target) override { m_seen += "l" + hex(offset) + ">" + hex(target) + " "; }
    static std::string hex(uint32_t v) {
        // Eight hex digits and the terminator need nine bytes, so no 32-bit value is cut.
        char t[16];
        snprintf(t, sizeof t, "%x", v);
        return t;
    }
    std::string m_seen;
};

struct Case {
    const char* m_what;
    std::vector<uint8_t> m_bytes;  // big-endian unless little
    // Offsets count from the start of m_bytes, not from the load address.
    std::vector<OBTraceGroup> m_groups;
    bool m_little, m_dsp;
    // The expected item sizes in code order. They add up to the length of m_bytes, because
    // undecodable halfwords and a leftover byte become items too.
    std::vector<uint32_t> m_sizes;
    std::string m_seen;
};

// Builds a relocation without terms, enough where only its place matters. Size is in bytes and
// width in bits: group(0, 2, 12) covers the 12-bit field of a two-byte bsr, group(2, 4, 32) a
// whole longword of data.
OBTraceGroup group(uint32_t offset, uint8_t size, uint8_t width) {
    OBTraceGroup g;
    g.m_offset = offset;
    g.m_size = size;
    g.m_width = width;
    return g;
}
}  // namespace

TEST(OBTracerTest, ItemsAndReferences) {
    // Targets can be worked out by hand. For D103 at 0x1000 the PC is 0x1004, and 3 * 4 more gives
    // 0x1010. In the delay slot case bra goes to 0x1004 + 2 * 2 = 0x1008, and the load behind it
    // adds its 1 * 4 to that, giving 0x100c; counted from its own address it would give 0x1008. In
    // the undecodable case the second halfword, A004, is decoded afresh as a bra at offset 2:
    // 0x1006 + 4 * 2 = 0x100e.
    const std::vector<Case> cases = {
        {"mov.l and mov.w load literals; the longword target is rounded down",
         {0xD1, 0x03, 0x92, 0x03, 0x00, 0x09}, {}, false, false, {2, 2, 2}, "l0>1010 l2>100c "},
        {"little-endian code", {0x03, 0xD1, 0x09, 0x00}, {}, true, false, {2, 2}, "l0>1010 "},
        {"mova has no memory access", {0xC7, 0x01}, {}, false, false, {2}, ""},
        {"a delay slot counts its PC from the branch target",
         {0xA0, 0x02, 0xD1, 0x01}, {}, false, false, {2, 2}, "b0>1008 l2>100c "},
        {"bsr and bt/s refer to their targets, bt does not",
         {0xB0, 0x01, 0x00, 0x09, 0x8D, 0xFE, 0x00, 0x09, 0x89, 0x00}, {}, false, false, {2, 2, 2, 2, 2},
         "b0>1006 b4>1004 "},
        {"a relocated call is no branch reference", {0xB0, 0x00, 0x00, 0x09}, {group(0, 2, 12)}, false, false, {2, 2},
         ""},
        {"a data relocation makes a data item of its size", {0xD1, 0x00, 0, 0, 0, 0}, {group(2, 4, 32)}, false, false,
         {2, 4}, "l0>1004 "},
        {"movi20 and the 12-bit displacement forms are 4 bytes",
         {0x00, 0x10, 0x12, 0x34, 0x31, 0x21, 0x20, 0x04, 0x00, 0x09}, {}, false, false, {4, 4, 2}, ""},
        {"a 12-bit displacement form with another operation is undecodable; its second halfword is an item",
         {0x31, 0x21, 0xA0, 0x04, 0x00, 0x09}, {}, false, false, {2, 2, 2}, "b2>100e "},
        {"a relocation two bytes into a 32-bit form cuts it", {0x31, 0x21, 0, 0, 0, 0}, {group(2, 4, 32)}, false,
         false, {2, 4}, ""},
        {"a 32-bit form without its second halfword", {0x00, 0x10, 0x12}, {}, false, false, {2, 1}, ""},
        {"an odd-sized piece ends with one byte", {0x00, 0x09, 0x00}, {}, false, false, {2, 1}, ""},
        {"a DSP instruction with an ALU halfword", {0xF8, 0x00, 0x00, 0x00}, {}, false, true, {4}, ""},
        {"the same halfwords outside DSP mode", {0xF8, 0x00, 0x00, 0x00}, {}, false, false, {2, 2}, ""},
        {"a DSP ALU halfword that is not accepted", {0xF8, 0x00, 0x80, 0x00}, {}, false, true, {2, 2}, ""},
        {"DSP form 3 is data", {0xFC, 0x00, 0x00, 0x09}, {}, false, true, {2, 2}, ""},
    };
    for (const Case& c : cases) {
        // The table is const, so the decoder works on a copy of the case's groups.
        std::vector<OBTraceGroup> groups = c.m_groups;
        // A new recorder for each case keeps references of earlier cases out of m_seen.
        Recorder recorder;
        // 0x1000 is the address of the first byte. Reported targets include it, reported offsets
        // do not. Being a multiple of four, it leaves the longword alignment of an offset
        // unchanged.
        std::vector<uint32_t> sizes = ob_traceCode16(c.m_bytes, 0x1000, c.m_little, c.m_dsp, groups, recorder);
        EXPECT_EQ(sizes, c.m_sizes) << c.m_what;
        EXPECT_EQ(recorder.m_seen, c.m_seen) << c.m_what;
    }
}

namespace {
// One element of an expression in postfix order. Operands carry a symbol, an addend or both, while
// operators such as 130 are given by type alone. The section name serves types like 141 and 136,
// printed as "StartOf P" and "SizeOf D".
OBTraceTerm term(uint8_t type, const char* symbol = "", int32_t addend = 0, const char* section = "") {
    OBTraceTerm t;
    t.m_type = type;
    t.m_symbol = symbol;
    t.m_addend = addend;
    t.m_section = section;
    return t;
}

// Collects the listing of every item.
struct Lister : OBTraceSink {
    // Keeps references, not copies, so the listing options and the bytes must outlive the lister.
    // The bytes must also be the ones handed to the tracer, since each item is printed from them.
    Lister(const OBTraceListing& how, const std::vector<uint8_t>& bytes, bool wide)
        : m_how(how), m_bytes(bytes), m_wide(wide) {}
    // References are dropped here; in a listing they show up as labels in the operands.
    void branch(uint32_t, uint32_t) override {}
    void literal(uint32_t, uint32_t) override {}
    void item(const OBTraceItem& item) override {
        // One call may add more than one line: a DSP operation with a parallel transfer puts the
        // transfer on a second line beginning with "+".
        m_text += m_wide ? ob_traceLine32(m_how, m_bytes, item) : ob_traceLine16(m_how, m_bytes, item);
    }
    const OBTraceListing& m_how;
    const std::vector<uint8_t>& m_bytes;
    bool m_wide;
    std::string m_text;
};
}  // namespace

TEST(OBTracerTest, Expressions) {
    struct ExprCase {
        std::vector<OBTraceTerm> m_terms;
        uint32_t m_mode;
        // With this set in mode 2, types 119 and 118 print as Word0(a) and Word1(a); without it,
        // 119 leaves the operand bare.
        bool m_word;
        const char* m_text;
    };
    // Terms are evaluated with a stack. For a b c 130 131, the sum b+c is formed first and then
    // subtracted from a, so it needs parentheses: a-(b+c). With a b 130 c 131 the sum is the left
    // operand and prints as a+b-c. A symbol with an addend counts as a sum too, hence -(a+4)
    // beside -a. Small numbers print in decimal, larger ones in hex with at least two digits, so
    // -12 becomes -h'0c. An operator that cannot be printed turns the result into "?".
    const std::vector<ExprCase> cases = {
        {{term(128, "a"), term(128, "b"), term(128, "c"), term(130), term(131), term(65)}, 1, false, "a-(b+c)"},
        {{term(128, "a"), term(128, "b"), term(130), term(128, "c"), term(131), term(65)}, 1, false, "a+b-c"},
        {{term(128, "a"), term(128, "b"), term(132), term(128, "c"), term(130)}, 1, false, "a*b+c"},
        {{term(128, "a"), term(128, "b"), term(130), term(128, "c"), term(132)}, 1, false, "(a+b)*c"},
        {{term(128, "", 5)}, 1, false, "5"},
        {{term(128, "", 0x20)}, 1, false, "h'20"},
        {{term(128, "", -12)}, 1, false, "-h'0c"},
        {{term(1, "sym", 4)}, 1, false, "sym+4"},
        {{term(1, "sym", -16)}, 1, false, "sym-h'10"},
        {{term(141, "", 0, "P"), term(128, "a"), term(131), term(65)}, 1, false, "StartOf P-a"},
        {{term(136, "", 0, "D"), term(128, "", 4), term(132)}, 1, false, "SizeOf D*4"},
        {{term(128, "a"), term(137), term(65)}, 1, false, "HWord a"},
        {{term(128, "a"), term(128, "b"), term(130), term(140)}, 1, false, "Low(a+b)"},
        {{term(128, "a", 8), term(138)}, 1, false, "LWord(a+8)"},
        {{term(128, "a"), term(129)}, 1, false, "-a"},
        {{term(128, "a", 4), term(129)}, 1, false, "-(a+4)"},
        {{term(128, "a"), term(128, "", 2), term(134)}, 1, false, "a<<2"},
        {{term(128, "a"), term(144)}, 1, false, "?"},
        {{term(142, "f")}, 2, false, "DataLabel f"},
        {{term(142, "f")}, 1, false, "f"},
        {{term(128, "a"), term(119)}, 2, true, "Word0(a)"},
        {{term(128, "a"), term(118)}, 2, true, "Word1(a)"},
        {{term(128, "a"), term(119)}, 2, false, "a"},
    };
    for (const ExprCase& c : cases) EXPECT_EQ(ob_traceExpression(c.m_terms, c.m_mode, c.m_word), c.m_text);
}

TEST(OBTracerTest, Listing16) {
    struct ListCase {
        const char* m_what;
        std::vector<uint8_t> m_bytes;
        std::vector<OBTraceGroup> m_groups;
        bool m_dsp;
        uint32_t m_mode;
        const char* m_text;
    };
    // Adds the terms to a copy of the group, so a relocation with its expression can be written
    // inline in the table.
    auto with = [](OBTraceGroup g, std::vector<OBTraceTerm> terms) {
        g.m_terms = std::move(terms);
        return g;
    };
    // Operands are printed decoded and scaled. 71F6 holds F6, which is -10 as a signed byte, so it
    // prints #-h'0a; 851F holds 15, times 2 for a word, so 30; 3121 6040 holds h'040, times 4 for
    // a longword, so h'100. Where a group covers a field, its expression replaces the number
    // although the raw bytes are still shown: the bytes at 0x1004 stay 00000000 while the operand
    // reads data. Columns are part of the expected text, so every blank counts.
    const std::vector<ListCase> cases = {
        {"a PC-relative load prints its literal's label; a 2-byte item is padded to four bytes",
         {0xD1, 0x03, 0x60, 0x13},
         {},
         false,
         1,
         "  00001000 d103              mov.l   L_00001010,r1\n"
         "  00001002 6013              mov     r1,r0\n"},
        {"a delay slot counts from the branch target",
         {0xA0, 0x02, 0xD1, 0x01},
         {},
         false,
         1,
         "  00001000 a002              bra     L_00001008\n"
         "  00001002 d101              mov.l   L_0000100c,r1\n"},
        {"data items: a relocated word prints its expression, the others their value",
         {0x00, 0x0B, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAB},
         {with(group(4, 4, 32), {term(1, "data")}), with(group(8, 4, 32), {term(2, "here", 4)})},
         false,
         1,
         "  00001000 000b              rts\n"
         "  00001002 0009              nop\n"
         "  00001004 00000000          .data.l data\n"
         "  00001008 00000000          .data.l here+4-$\n"
         "  0000100c ab                .data.b h'ab\n"},
        {"relocated fields print their expressions",
         {0xB0, 0x00, 0xE1, 0x00, 0xC4, 0x00, 0x00, 0x10, 0x00, 0x00},
         {with(group(0, 2, 12), {term(4, "L_00002000")}), with(group(3, 1, 8), {term(34, "k", 1)}),
          with(group(5, 1, 8), {term(7, "v")}), with(group(6, 4, 20), {term(1, "far")})},
         false,
         1,
         "  00001000 b000              bsr     L_00002000\n"
         "  00001002 e100              mov     #k+1,r1\n"
         "  00001004 c400              mov.b   @(v-StartOf $G0,gbr),r0\n"
         "  00001006 00100000          movi20  #far,r0\n"},
        {"numbers, displacements and registers",
         {0x71, 0xF6, 0x71, 0x05, 0xE2, 0x40, 0x85, 0x1F, 0x31, 0x21, 0x60, 0x40, 0x40, 0x1E, 0xF1, 0x8D, 0x00, 0x00},
         {},
         false,
         1,
         "  00001000 71f6              add     #-h'0a,r1\n"
         "  00001002 7105              add     #5,r1\n"
         "  00001004 e240              mov     #h'40,r2\n"
         "  00001006 851f              mov.w   @(30,r1),r0\n"
         "  00001008 31216040          mov.l   @(h'100:12,r2),r1\n"
         "  0000100c 401e              ldc     r0,gbr\n"
         "  0000100e f18d              fldi0   fr1\n"
         "  00001010 0000              .data.w h'0000\n"},
        {"the CPU kind 3 adds four blanks before the operands",
         {0x60, 0x13, 0x00, 0x09},
         {},
         false,
         2,
         "  00001000 6013              mov         r1,r0\n"
         "  00001002 0009              nop\n"},
        {"DSP forms: an ALU operation with a transfer, a conditional one, a bare transfer, none",
         {0xF8, 0x08, 0xB1, 0x07, 0xF8, 0x00, 0xB2, 0x07, 0xF0, 0x16, 0xF0, 0x00, 0xF4, 0x82},
         {},
         true,
         1,
         "  00001000 f808b107          padd    x0,y0,a0\n"
         "                     +       movx.w @r4+,x0\n"
         "  00001004 f800b207      dct padd    x0,y0,a0\n"
         "  00001008 f016              movx.w @r4,x0    movy.w a0,@r6+\n"
         "  0000100a f000              nopx\n"
         "  0000100c f482              movs.l  @-r4,x0\n"},
    };
    for (const ListCase& c : cases) {
        std::vector<OBTraceGroup> groups = c.m_groups;
        OBTraceListing how;
        how.m_dsp = c.m_dsp;
        how.m_mode = c.m_mode;
        Lister lister(how, c.m_bytes, false);
        // The returned sizes are ignored because the text already shows where each item starts.
        // The lister is filled during this call, so it must come before the comparison.
        ob_traceCode16(c.m_bytes, 0x1000, false, c.m_dsp, groups, lister);
        EXPECT_EQ(lister.m_text, c.m_text) << c.m_what;
    }
}

TEST(OBTracerTest, Listing32) {
    // movi h'1234,r2; add r1,r2,r3; pta L_00001010,tr1 (relocated: pt); nop; a
    // word with its low bits set; a half word at the end.
    std::vector<uint8_t> bytes = {0xCC, 0x48, 0xD0, 0x20, 0x00, 0x19, 0x08, 0x30, 0xE8, 0x00, 0x10, 0x10,
                                  0x6F, 0xF0, 0xFF, 0xF0, 0x00, 0x00, 0x00, 0x01, 0x12, 0x34};
    // Covers the third instruction, at offset 8, with a 16-bit field. This is why the listing
    // shows pt and the symbol far rather than pta and a label.
    std::vector<OBTraceGroup> groups(1, group(8, 4, 16));
    groups[0].m_terms = {term(57, "far")};
    OBTraceListing how;
    // Mode 2 gives the wider operand column, as in the 16-bit listing.
    how.m_mode = 2;
    Lister lister(how, bytes, true);
    std::vector<uint32_t> sizes = ob_traceCode32(bytes, 0x1000, false, groups, lister);
    // 22 bytes make five words and a two-byte rest. The outer parentheses are needed because the
    // preprocessor would otherwise split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{4, 4, 4, 4, 4, 2}));
    EXPECT_EQ(lister.m_text,
              "  00001000 cc48d020          movi        h'1234,r2\n"
              "  00001004 00190830          add         r1,r2,r3\n"
              "  00001008 e8001010          pt          far,tr1\n"
              "  0000100c 6ff0fff0          nop\n"
              "  00001010 00000001          .data.l     h'00000001\n"
              "  00001014 1234              .data.w     h'1234\n");
}
