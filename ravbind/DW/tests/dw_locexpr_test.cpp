// Location expressions rewritten for a renamed register or a moved stack
// frame, per machine, as tables of blocks before and after.
#include <gtest/gtest.h>

#include <vector>

#include "CM/tests/rb_test_util.h"
#include "DW/dw_locexpr.h"

namespace {
typedef std::vector<uint8_t> Block;

// The rewritten block with its length field, or the block itself when
// nothing was written.
Block rewritten(DWLocationExpression& e, const Block& before) {
    e.setBlockSize();
    return e.hasOutput() ? e.output() : before;
}
}  // namespace

class DWLocationExpressionTest : public RBTest {};

TEST_F(DWLocationExpressionTest, RegisterChange) {
    struct Case {
        const char* name;
        uint32_t machine, oldReg, newReg;
        Block before, after;
        uint16_t lengthChanged;
    } cases[] = {
        // DW_OP_breg5 -8, DW_OP_deref
        {"KX base register", 42, 5, 9, {3, 0x75, 0x78, 0x06}, {3, 0x79, 0x78, 0x06}, 0},
        // DW_OP_reg5 to a register beyond the one-byte forms: DW_OP_regx 8
        {"KX to regx", 42, 5, 40, {1, 0x55}, {2, 0x90, 0x08}, 1},
        // DW_OP_regx 0 names internal register 32
        {"KX regx by its reverse", 42, 32, 3, {2, 0x90, 0x00}, {1, 0x53}, 1},
        {"KX other register copied", 42, 5, 9, {2, 0x56, 0x9c}, {2, 0x56, 0x9c}, 0},
        // DW_OP_reg2 -> reg3; DW_OP_regx 10 (register 18, an alias of 2) -> regx 11; reg0 stays
        {"VN aliases", 46, 2, 3, {5, 0x52, 0x90, 0x0a, 0x50, 0x96}, {5, 0x53, 0x90, 0x0b, 0x50, 0x96}, 0},
        {"VN 47 alias column", 47, 1, 2, {2, 0x90, 0x19}, {2, 0x90, 0x1a}, 0},
        {"WZ regx copied", 173, 3, 4, {2, 0x90, 0x03}, {2, 0x90, 0x03}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWLocationExpression e(c.machine, c.before.data(), static_cast<uint32_t>(c.before.size()), 4, 1);
        uint32_t size = 0;
        EXPECT_EQ(e.changeRegister(c.oldReg, c.newReg, size), c.lengthChanged);
        EXPECT_EQ(size, c.after.size());
        EXPECT_EQ(rewritten(e, c.before), c.after);
    }
}

TEST_F(DWLocationExpressionTest, StackOffsetUpdate) {
    struct Case {
        const char* name;
        uint32_t machine, a, b;
        int32_t limit, delta;
        Block before, after;
        uint16_t lengthChanged;
    } cases[] = {
        {"KX stack pointer", 42, 0, 0, 0, 4, {2, 0x7f, 0x08}, {2, 0x7f, 0x04}, 0},
        {"KX frame base within limit", 42, 0, 0, -8, 4, {2, 0x91, 0x74}, {2, 0x91, 0x78}, 0},
        {"KX frame base beyond limit", 42, 0, 0, -16, 4, {2, 0x91, 0x7c}, {2, 0x91, 0x7c}, 0},
        {"swapped by one flag", 42, 1, 0, 0, 4, {2, 0x7f, 0x08}, {2, 0x7f, 0x0c}, 0},
        {"both flags keep the direction", 42, 1, 1, 0, 4, {2, 0x7f, 0x08}, {2, 0x7f, 0x04}, 0},
        // 60 + 8 = 68 takes two SLEB bytes
        {"offset grows a byte", 42, 1, 0, 0, 8, {3, 0x7f, 0x3c, 0x06}, {4, 0x7f, 0xc4, 0x00, 0x06}, 1},
        {"VN stack pointer", 46, 0, 0, 0, 2, {2, 0x77, 0x06}, {2, 0x77, 0x04}, 0},
        {"WZ stack pointer", 173, 0, 0, 0, 2, {2, 0x70, 0x06}, {2, 0x70, 0x04}, 0},
        {"other operations copied", 42, 0, 0, 0, 4, {4, 0x03, 0, 0, 0x10}, {4, 0x03, 0, 0, 0x10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWLocationExpression e(c.machine, c.before.data(), static_cast<uint32_t>(c.before.size()), 2, 1);
        uint32_t size = 0;
        EXPECT_EQ(e.updateStackOffset(c.a, c.b, c.limit, c.delta, size), c.lengthChanged);
        EXPECT_EQ(size, c.after.size());
        EXPECT_EQ(rewritten(e, c.before), c.after);
    }
}

TEST_F(DWLocationExpressionTest, BuiltExpressionsAndText) {
    DWLocationExpression e(42, 4, 2);
    e.createRegn(3);
    e.createRegn(70);
    e.createBRegn(-4);
    e.createFbreg(-12);
    e.setBlockSize();
    EXPECT_EQ(e.output(), (Block{0, 7, 0x53, 0x90, 0x23, 0x7f, 0x7c, 0x91, 0x74}));
    Block b = e.output();
    DWLocationExpression text(42, b.data(), static_cast<uint32_t>(b.size()), 4, 2);
    EXPECT_STREQ(text.toText(), "R3FR3@(-4,R15)@(-12,FB)");
    EXPECT_EQ(text.checkUpdateExpression(), 0);
    Block sp = {2, 0x7f, 0x04};
    EXPECT_EQ(DWLocationExpression(42, sp.data(), 3, 4, 1).checkUpdateExpression(), 1);
}

TEST_F(DWLocationExpressionTest, RefusedBlocks) {
    struct Case {
        const char* name;
        uint8_t width;
        Block block;
        const char* code;
    } cases[] = {
        {"a length field of three bytes", 3, {0, 0, 1, 0x50}, "3624"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        int code = 0;
        try {
            DWLocationExpression e(42, c.block.data(), static_cast<uint32_t>(c.block.size()), 4, c.width);
        } catch (const RBExit& x) {
            code = x.m_code;
        }
        std::string printed = testing::internal::GetCapturedStdout();
        printed += flushed();
        EXPECT_EQ(code, 1);
        EXPECT_NE(printed.find(c.code), std::string::npos) << printed;
    }
    // A width-1 block that would pass 255 bytes.
    Block big = {255, 0x7f, 0x3c};
    big.resize(256, 0x96);
    testing::internal::CaptureStdout();
    int code = 0;
    try {
        DWLocationExpression e(42, big.data(), static_cast<uint32_t>(big.size()), 4, 1);
        uint32_t size;
        e.updateStackOffset(1, 0, 0, 8, size);
    } catch (const RBExit& x) {
        code = x.m_code;
    }
    std::string printed = testing::internal::GetCapturedStdout();
        printed += flushed();
    EXPECT_EQ(code, 1);
    EXPECT_NE(printed.find("Block size overflow"), std::string::npos) << printed;
}
