// Library members: the file-type detection, the processor kind and flags of a
// member, the name block with the stored-binding rule and its undoing, the symbol
// hash, and the refusal of members whose tables lie outside the image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CM/cm_endian.h"
#include "LB/lb_module.h"

namespace {
struct Sym {
    const char* m_name;
    uint8_t m_info;
    uint16_t m_index;
};

// A relocatable ELF image: null section, .symtab, .strtab; symbols after the null one.
std::vector<uint8_t> makeElf(uint16_t machine, uint32_t flags, const std::vector<Sym>& syms, uint8_t order = 2) {
    std::string strings(1, '\0');
    std::vector<uint32_t> names;
    for (const Sym& s : syms) {
        names.push_back(static_cast<uint32_t>(strings.size()));
        strings += s.m_name;
        strings += '\0';
    }
    uint32_t symOffset = 52, symSize = 16 * static_cast<uint32_t>(syms.size() + 1);
    uint32_t strOffset = symOffset + symSize, strSize = static_cast<uint32_t>(strings.size());
    uint32_t shoff = strOffset + strSize;
    std::vector<uint8_t> image(shoff + 3 * 40, 0);
    image[0] = 0x7F;
    memcpy(image.data() + 1, "ELF", 3);
    image[4] = 1;
    image[5] = order;
    cm_set2(image.data() + 16, 1, order);
    cm_set2(image.data() + 18, machine, order);
    cm_set4(image.data() + 32, shoff, order);
    cm_set4(image.data() + 36, flags, order);
    cm_set2(image.data() + 48, 3, order);
    for (size_t i = 0; i < syms.size(); ++i) {
        uint8_t* e = image.data() + symOffset + 16 * (i + 1);
        cm_set4(e, names[i], order);
        e[12] = syms[i].m_info;
        cm_set2(e + 14, syms[i].m_index, order);
    }
    memcpy(image.data() + strOffset, strings.data(), strSize);
    uint8_t* sym = image.data() + shoff + 40;
    cm_set4(sym + 4, 2, order);
    cm_set4(sym + 16, symOffset, order);
    cm_set4(sym + 20, symSize, order);
    cm_set4(sym + 24, 2, order);
    uint8_t* str = image.data() + shoff + 80;
    cm_set4(str + 4, 3, order);
    cm_set4(str + 16, strOffset, order);
    cm_set4(str + 20, strSize, order);
    return image;
}

uint8_t infoOf(const LBMonoModuleElf& m, size_t symbol) { return m.m_image[52 + 16 * symbol + 12]; }
}  // namespace

TEST(LbModule, FileTypes) {
    std::vector<uint8_t> elf = makeElf(42, 0, {});
    EXPECT_EQ(lb_getFileType(elf.data(), elf.size()), 0);
    cm_set2(elf.data() + 16, 2, 2);
    EXPECT_EQ(lb_getFileType(elf.data(), elf.size()), 1);
    EXPECT_EQ(lb_getFileType(elf.data(), 51), 255);
    uint8_t lib[20] = {'R', 'A', 'V', 'L'};
    EXPECT_EQ(lb_getFileType(lib, 20), 2);
    EXPECT_EQ(lb_getFileType(lib, 19), 255);
    uint8_t rel[36] = {0x7F, 'R', 'E', 'L'};
    EXPECT_EQ(lb_getFileType(rel, 36), 4);
    EXPECT_EQ(lb_getFileType(rel, 35), 255);
}

TEST(LbModule, KindsAndFlags) {
    struct Case {
        uint16_t m_machine;
        uint32_t m_flags;
        int m_result;
        uint8_t m_kind;
        uint32_t m_keptFlags;
    } cases[] = {{42, 0, 0, 1, 0},          {48, 0x12, 0, 5, 0x12}, {48, 0x0F, 0, 4, 0x0F},
                 {117, 2, 0, 9, 2},         {120, 1, 0, 11, 1},     {173, 0x1234, 0, 13, 0x34},
                 {3, 0, LBMonoModule::SET_BAD_CPU, 0, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> image = makeElf(c.m_machine, c.m_flags, {{"f", 0x12, 1}});
        LBMonoModuleElf m;
        m.m_moduleName = "m";
        EXPECT_EQ(m.setModuleData(image.data(), static_cast<uint32_t>(image.size())), c.m_result) << c.m_machine;
        if (c.m_result != 0) continue;
        EXPECT_EQ(m.m_cpuKind, c.m_kind) << c.m_machine;
        EXPECT_EQ(m.m_flags, c.m_keptFlags) << c.m_machine;
    }
}

// f global in a section, c common, a absolute, w weak, u an undefined weak
// reference, l local: the stored image has f and a weak, c global; the block holds
// the module name, then f, c, a, w.
TEST(LbModule, NameBlockAndStoredBindings) {
    std::vector<uint8_t> image = makeElf(42, 0,
                                         {{"f", 0x12, 1}, {"c", 0x11, 0xFFF2}, {"a", 0x10, 0xFFF1},
                                          {"w", 0x21, 1}, {"u", 0x20, 0}, {"l", 0x01, 1}},
                                         1);
    LBMonoModuleElf m;
    m.m_moduleName = "mod";
    ASSERT_EQ(m.setModuleData(image.data(), static_cast<uint32_t>(image.size())), 0);
    EXPECT_EQ(std::string(m.m_nameBlock.data(), m.m_nameBlock.size()), std::string("mod\0f\0c\0a\0w\0", 12));
    EXPECT_EQ(infoOf(m, 1), 0x22);
    EXPECT_EQ(infoOf(m, 2), 0x11);
    EXPECT_EQ(infoOf(m, 3), 0x20);
    EXPECT_EQ(infoOf(m, 4), 0x21);
    EXPECT_TRUE(m.hasSymbol("f"));
    EXPECT_TRUE(m.hasSymbol("w"));
    EXPECT_FALSE(m.hasSymbol("u"));
    EXPECT_FALSE(m.hasSymbol("l"));
    // The module name is the block's first string but not a symbol.
    EXPECT_FALSE(m.hasSymbol("mod"));
    EXPECT_TRUE(m.addDupsymbolList("f"));
    EXPECT_FALSE(m.addDupsymbolList("f"));
    ASSERT_TRUE(m.restoreGlobals());
    EXPECT_EQ(infoOf(m, 1), 0x12);
    EXPECT_EQ(infoOf(m, 3), 0x10);
    EXPECT_EQ(infoOf(m, 4), 0x11);
    EXPECT_EQ(infoOf(m, 5), 0x10);
    EXPECT_EQ(infoOf(m, 6), 0x01);
}

// Tables and names outside the image are refused before any byte outside is read.
TEST(LbModule, RefusesWhatLiesOutsideTheImage) {
    std::vector<uint8_t> good = makeElf(42, 0, {{"f", 0x12, 1}});
    struct Case {
        uint32_t m_offset;
        uint32_t m_value;
        int m_result;
    } cases[] = {
        {32, 0x7FFFFF00, LBMonoModule::SET_BAD_SECTIONS},  // section headers
        {0, 0, LBMonoModule::SET_NO_SYMBOLS},              // no symbol table (type patched below)
    };
    uint32_t shoff = cm_get4(good.data() + 32, 2);
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good;
        if (c.m_result == LBMonoModule::SET_NO_SYMBOLS) cm_set4(image.data() + shoff + 40 + 4, 3, 2);
        else cm_set4(image.data() + c.m_offset, c.m_value, 2);
        LBMonoModuleElf m;
        EXPECT_EQ(m.setModuleData(image.data(), static_cast<uint32_t>(image.size())), c.m_result);
    }
    // Symbol table, string table and a name offset past the end.
    for (uint32_t field : {shoff + 40 + 20, shoff + 80 + 16, 52u + 16u}) {
        std::vector<uint8_t> image = good;
        cm_set4(image.data() + field, 0x7FFF0000, 2);
        LBMonoModuleElf m;
        EXPECT_EQ(m.setModuleData(image.data(), static_cast<uint32_t>(image.size())), LBMonoModule::SET_BAD_SECTIONS)
            << field;
    }
}
