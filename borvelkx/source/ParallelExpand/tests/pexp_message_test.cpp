/* The parallel expansion's messages: one record per number and section,
 * each symbol once, written with pexp,message and printed with
 * pexp,verbose. */
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "../../BBlock/tests/ir_fixture.h"
#include "BackMain/logical_message.h"
#include "ParallelExpand/pexp_message.h"
#include "ParallelExpand/pexp_tables.h"
#include "platform/mbcs.h"

namespace {

// One region holding one section, with three named symbols and one without a name. The options and
// the message file's name are globals shared with other tests, so SetUp() saves them and
// TearDown() puts them back.
struct PexpMessageTest : IrFixture {
    int32_t saved_verbose = 0, saved_message = 0;
    const char* saved_file = nullptr;
    std::string file;
    DictIdent na{1, {'a'}}, nb{1, {'b'}}, nc{1, {'c'}};
    DictSymbol a{}, b{}, c{}, nameless{};
    ParallelRegion region{};
    ParallelSection section{};

    void SetUp() override
    {
        IrFixture::SetUp();
        saved_verbose = opt_pexp_verbose;
        saved_message = opt_pexp_message;
        saved_file = LogicalMsg_FileName;
        char tmpl[] = "/tmp/pexp_msgXXXXXX";
        // mkstemp() replaces the X's in tmpl with the name it chose, so the path can be copied
        // only after this call. The descriptor is closed at once because records() reads the file
        // by name.
        close(mkstemp(tmpl));
        file = tmpl;
        LogicalMsg_FileName = file.c_str();
        a.Ident = &na;
        b.Ident = &nb;
        c.Ident = &nc;
        Pexp_Initialize();
        region.RegionStartLineNo = 4;
        region.sections = &section;
        section.SectionStartLineNo = 12;
        section.ParallelBBRegion = &region;
        ParallelRegionTable = &region;
    }
    void TearDown() override
    {
        Pexp_Finalize();
        std::remove(file.c_str());
        LogicalMsg_FileName = saved_file;
        opt_pexp_verbose = saved_verbose;
        opt_pexp_message = saved_message;
        IrFixture::TearDown();
    }
    std::string records() const
    {
        std::ifstream f(file);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Number 32 is added for a, b and again a, with c's 34 in between. The expected list is
    // therefore 32 with a and b, then 34 with c.
    void add_all()
    {
        Pexp_AddSectionMessage(&section, &a, 32);
        Pexp_AddSectionMessage(&section, &c, 34);
        Pexp_AddSectionMessage(&section, &b, 32);
        Pexp_AddSectionMessage(&section, &a, 32);
    }
};

TEST_F(PexpMessageTest, OneRecordPerNumberEachSymbolOnce)
{
    opt_pexp_message = 1;
    opt_pexp_verbose = 0;
    add_all();
    ASSERT_NE(section.ParallelMessageList, nullptr);
    EXPECT_EQ(section.ParallelMessageList->MessageNo, 32u);
    EXPECT_EQ(section.ParallelMessageList->MessageCount, 2u);
    ASSERT_NE(section.ParallelMessageList->next, nullptr);
    EXPECT_EQ(section.ParallelMessageList->next->MessageNo, 34u);
    EXPECT_EQ(section.ParallelMessageList->next->MessageCount, 1u);
    Pexp_OutputMessages();
    EXPECT_EQ(records(), "H31 -  -  1 \"4\" \n"
                         "H32 -  -  2 \"a,b\" \"12\" \n"
                         "H34 -  -  2 \"c\" \"12\" \n");
}

TEST_F(PexpMessageTest, VerboseOnlyPrintsAndNeitherStores)
{
    opt_pexp_message = 0;
    opt_pexp_verbose = 0;
    add_all();
    EXPECT_EQ(section.ParallelMessageList, nullptr);
    opt_pexp_verbose = 1;
    add_all();
    // In verbose output a symbol without a name does not stop the rest: it appears after c as its
    // address.
    Pexp_AddSectionMessage(&section, &nameless, 34);
    ::testing::internal::CaptureStdout();
    Pexp_OutputMessages();
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    char id[32];
    // The cast keeps the low 32 bits of the address, which fill the eight hexadecimal digits.
    std::snprintf(id, sizeof id, "id(0x%08x) ", (unsigned)(uintptr_t)&nameless);
    EXPECT_EQ(out, Plat_ToShiftJis(std::string("☆☆☆ PARALLEL_SECTION指示により並列実行が指定されています。 line = 4 ☆☆☆\n"
                                               "☆☆☆ TLOCAL化を行ないました name = a ,b line = 12 ☆☆☆\n"
                                               "☆☆☆ 別名を持つので、TLOCAL化しません name = c ,") +
                                   id + "line = 12 ☆☆☆\n"));
    EXPECT_EQ(records(), "");
}

TEST_F(PexpMessageTest, ANamelessSymbolStopsTheSectionsRecords)
{
    opt_pexp_message = 1;
    opt_pexp_verbose = 0;
    Pexp_AddSectionMessage(&section, &a, 32);
    // The nameless symbol comes between two named ones. The record for 32 is written before it;
    // the one for 34 is missing, although c has a name.
    Pexp_AddSectionMessage(&section, &nameless, 33);
    Pexp_AddSectionMessage(&section, &c, 34);
    Pexp_OutputMessages();
    EXPECT_EQ(records(), "H31 -  -  1 \"4\" \n"
                         "H32 -  -  2 \"a\" \"12\" \n");
}

} // namespace
