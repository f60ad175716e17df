// The decoder of the literal-reference tracer: how it splits linked KX code into
// items, and which loads and branches it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OB/ob_tracer.h"

namespace {
struct Recorder : OBTraceSink {
    void branch(uint32_t offset, uint32_t target) override { m_seen += "b" + hex(offset) + ">" + hex(target) + " "; }
    void literal(uint32_t offset, uint32_t target) override { m_seen += "l" + hex(offset) + ">" + hex(target) + " "; }
    static std::string hex(uint32_t v) {
        char t[16];
        snprintf(t, sizeof t, "%x", v);
        return t;
    }
    std::string m_seen;
};

struct Case {
    const char* m_what;
    std::vector<uint8_t> m_bytes;  // big-endian unless little
    std::vector<OBTraceGroup> m_groups;
    bool m_little, m_dsp;
    std::vector<uint32_t> m_sizes;
    std::string m_seen;
};

OBTraceGroup group(uint32_t offset, uint8_t size, uint8_t width) {
    OBTraceGroup g;
    g.m_offset = offset;
    g.m_size = size;
    g.m_width = width;
    return g;
}
}  // namespace

TEST(OBTracerTest, ItemsAndReferences) {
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
        std::vector<OBTraceGroup> groups = c.m_groups;
        Recorder recorder;
        std::vector<uint32_t> sizes = ob_traceCode16(c.m_bytes, 0x1000, c.m_little, c.m_dsp, groups, recorder);
        EXPECT_EQ(sizes, c.m_sizes) << c.m_what;
        EXPECT_EQ(recorder.m_seen, c.m_seen) << c.m_what;
    }
}
