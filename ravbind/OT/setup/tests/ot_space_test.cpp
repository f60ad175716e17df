// The address-space checks: the limit each CPU mode word, ELF flags word and
// cpu option give, the five SBR addresses standing for the top of the
// present space, and a __near8/__near16 object that crosses its area.
#include <string>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_symbl.h"
#include "OT/driver/in_driver.h"
#include "OT/driver/tests/ot_test_context.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_devtb_space.h"

// A cpu option overrides the flags word: flags code 1 alone gives 0xFFFFF, yet the normal-mode row
// with the same code expects 0xFFFF. In the wider modes the highest address is widened to a 20, 24
// or 28 bit space, so 0x1FFFFF gives 0xFFFFFF. A highest address of 0 falls back to the flags
// code, and the KX rows expect the full 32 bits whatever else is given.
TEST(OTSpace, LimitOfTheAddressSpace) {
    struct Case {
        const char* name;
        uint32_t cpu, flags;
        bool cpuGiven;
        uint32_t highest, limit;
    } cases[] = {
        {"KX", 0x20, 0, false, 0, 0xFFFFFFFFu},
        {"KX with a cpu option", 0x40, 0, true, 0xFFFF, 0xFFFFFFFFu},
        {"flags code 1", 0x02, 1, false, 0, 0xFFFFF},
        {"flags code 2", 0x02, 2, false, 0, 0xFFFFFF},
        {"model bits with 4 read as 3", 0x02, 0x14, false, 0, 0xFFFFFFF},
        {"model bits with 8 read as 4", 0x02, 0x18, false, 0, 0xFFFFFFFFu},
        {"any other code", 0x02, 7, false, 0, 0xFFFF},
        {"VNS/6 normal mode, space to 0x3FFFF", 0x08, 1, true, 0x3FFFF, 0xFFFF},
        {"VNS/6 advanced mode, space to 0x3FFFF", 0x108, 1, true, 0x3FFFF, 0xFFFFF},
        {"VN/3H advanced, small space", 0x104, 2, true, 0x3FFFF, 0xFFFFF},
        {"VN/3H advanced, large space", 0x104, 2, true, 0x1FFFFF, 0xFFFFFF},
        {"VNQ without mode", 0x800, 3, true, 0x1FFFFF, 0xFFFF},
        {"VNQ maximum mode", 0xC00, 3, true, 0x1FFFFFF, 0xFFFFFFF},
        {"a cpu option without spaces", 0x108, 1, true, 0, 0xFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(in_Space_Limit(c.cpu, c.flags, c.cpuGiven, c.highest), c.limit);
    }
}

// With the limit at 0xFFFFFF the present top is 0xFFFF00. The tops of the 16, 20 and 32 bit spaces
// are rewritten to it and share its index 2, so the index tells the present space and not the one
// the address came from. Other addresses keep their value and give 5.
TEST(OTSpace, SbrAddressesStandForTheTopOfTheSpace) {
    INOptGlobals saved = ot_testGlobals();
    ot_testGlobals().m_spaceLimit = 0xFFFFFF;
    struct Case {
        uint32_t address, after, index;
    } cases[] = {{0xFFFF00, 0xFFFF00, 2}, {0xFFF00, 0xFFFF00, 2}, {0xFF00, 0xFFFF00, 2},
                 {0xFFFFFF00u, 0xFFFF00, 2}, {0xFFFE00, 0xFFFE00, 5}, {0, 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The call rewrites its argument, so it gets a copy of the table's address.
        uint32_t a = c.address;
        EXPECT_EQ(in_SBR_Normalize(ot_testPassContext(), a), c.index);
        EXPECT_EQ(a, c.after);
    }
    ot_testGlobals() = saved;
}

class OTNearTest : public RBTest {};

// The end is exclusive: 0xFFFFF0 + 0x10 ends exactly at the boundary and passes, while 0x11 bytes
// cross it. In mode 2, 0x12FFFE + 4 crosses 0x130000. An object of size 0 is not reported.
TEST_F(OTNearTest, ANearObjectMustStayInItsArea) {
    OBSymbol s;
    s.m_links.m_data = &s;
    struct Case {
        uint32_t value, size;
        int mode;
        uint16_t reported;
    } cases[] = {{0xFFFFFE, 4, 1, 1}, {0xFFFFF0, 4, 1, 0}, {0xFFFFF0, 0x10, 1, 0}, {0xFFFFF0, 0x11, 1, 1},
                 {0x12FFFE, 4, 2, 1},  {0x12FFF0, 4, 2, 0}, {0x12FF00, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value << "+" << c.size << " mode " << c.mode);
        EXPECT_EQ(in_near_Check_Symbol(c.value, c.size, c.mode, &s), c.reported);
        std::string printed = flushed();
        // The message must appear exactly when the return value reports the crossing.
        EXPECT_EQ(printed.find("L2401") != std::string::npos, c.reported == 1) << printed;
    }
}
