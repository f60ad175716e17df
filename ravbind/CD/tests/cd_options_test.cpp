// The options of the message, form, output, input, optimize, memory and
// investigate groups, stored directly and through a whole process.
#include <gtest/gtest.h>

#include "CD/tests/cd_test_util.h"
#include "CD/cd_access.h"
#include "CD/cd_binary.h"
#include "CD/cd_commands.h"
#include "CD/cd_export.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_rename.h"
#include "CD/cd_start.h"
#include "CD/cd_strip.h"
#include "OB/ob_link.h"
#include "CD/cd_table.h"

// Options are stored directly through their IDs, or given as words and carried through the choice
// of a process and, for some, the checks made with a loaded link model. The same command object is
// used across several stores, so a test calls initialize where earlier values would disturb the
// next ones. Changes to message levels live in a single shared message object and are reset
// separately. A new executor replaces all commands at once, after which a pointer to an old
// command must not be used. The last test ties each typed accessor to its ID and class.
class CDOptionsTest : public CDTest {};

TEST_F(CDOptionsTest, NomessageSuppressesNumbersAndRanges) {
    CMMessage& m = CMMessage::instance();
    EXPECT_EQ(store(13, "1320", 1), 0);
    EXPECT_EQ(m.getLevel(1320), 0u);
    // Suppressing a number also lowers its level to 0, the level of information.
    EXPECT_EQ(m.isSuppressed(1320), 1u);
    // The bounds may come in either order: 1330-1300 covers 1310 just as 1300-1330 would.
    EXPECT_EQ(store(13, "1330-1300", 1), 0);
    EXPECT_EQ(m.isSuppressed(1310), 1u);
    // The numbers are compared by value, so 01320 is a duplicate of 1320. It is only a warning,
    // and the store succeeds.
    EXPECT_EQ(store(13, "1320,01320", 1), 0);
    EXPECT_EQ(messages(), "\n** L1013 (W) Duplicate number specified in option \"nomessage\" : \"1320\"\n");
    // 3000 and x are refused as numbers, but -5 as a parameter, because nothing stands before its
    // dash.
    EXPECT_EQ(store(13, "3000", 1), -1);
    EXPECT_EQ(store(13, "x", 1), -1);
    EXPECT_EQ(store(13, "-5", 1), -1);
    EXPECT_EQ(messages(),
              "\n** L2012 (E) Invalid number specified in option \"nomessage\" : \"3000\"\n"
              "** L2012 (E) Invalid number specified in option \"nomessage\" : \"x\"\n"
              "** L2011 (E) Invalid parameter specified in option \"nomessage\" : \"-5\"\n");
    // message after nomessage: 1007, information shown again, 1320 stays information
    EXPECT_EQ(store(13, "", 0), 0);
    EXPECT_EQ(m.isSuppressed(1320), 0u);
    EXPECT_NE(messages().find("** L1007 (W) Duplicate option : \"message\""), std::string::npos);
    // The positive form takes no numbers, so any value makes it fail.
    EXPECT_EQ(store(13, "1", 0), -1);
}

TEST_F(CDOptionsTest, InformationMessagesAreHiddenByDefault) {
    writeElf("rel.obj", 1);
    ASSERT_EQ(analyze({"rel.obj"}), 0);
    EXPECT_EQ(next(), 0);
    // The option was not given at all; running the checks is what hides the information messages.
    EXPECT_EQ(CMMessage::instance().isSuppressed(400), 1u);
    delete m_exec;
    m_exec = new CDCommandExecutor;
    // The message object outlives the executor. Without the reset, the suppression from the first
    // run would carry over into the second.
    CMMessage::instance().reset();
    CMMessage::instance().setErrorStop(0);
    ASSERT_EQ(analyze({"rel.obj", "-message"}), 0);
    EXPECT_EQ(next(), 0);
    EXPECT_EQ(CMMessage::instance().isSuppressed(400), 0u);
}

TEST_F(CDOptionsTest, ChangeMessage) {
    CMMessage& m = CMMessage::instance();
    // A level without numbers applies to all messages below the fatal level: 2000 goes down to 1
    // and 400 goes up to 1, while 3000 stays at 3.
    EXPECT_EQ(store(14, "warning"), 0);
    EXPECT_EQ(m.getLevel(2000), 1u);
    EXPECT_EQ(m.getLevel(400), 1u);
    EXPECT_EQ(m.getLevel(3000), 3u);
    // The levels just changed would otherwise be the starting point of the next store.
    m.reset();
    m.setErrorStop(0);
    EXPECT_EQ(store(14, "w=1100,1101-1120"), 0);
    EXPECT_EQ(m.getLevel(1100), 1u);
    m.reset();
    m.setErrorStop(0);
    EXPECT_EQ(store(14, "i=1100,1101-1120"), 0);
    EXPECT_EQ(m.getLevel(1110), 0u);
    // 1121 lies one past the end of the range and keeps its warning level.
    EXPECT_EQ(m.getLevel(1121), 1u);
    m.reset();
    m.setErrorStop(0);
    // A comma separates numbers and also levels. The word error ends the list of warning and,
    // having no numbers itself, raises the others: 1000 goes from 1 to 2.
    EXPECT_EQ(store(14, "warning=2000,error"), 0);
    EXPECT_EQ(m.getLevel(1000), 2u);
    m.reset();
    m.setErrorStop(0);
    // A number needs a level in front of it.
    EXPECT_EQ(store(14, "2000"), -1);
    // Fatal messages are protected in both directions: 3000 cannot be given another level here,
    // and fatal is not accepted as a level further down.
    EXPECT_EQ(store(14, "error=3000"), -1);
    getCommandByID(CD_CMD_CHANGE_MESSAGE)->initialize();  // forget the numbers given so far
    EXPECT_EQ(store(14, "info=1100,1100"), 0);
    EXPECT_EQ(store(14, "fatal"), -1);
    EXPECT_EQ(store(14, ""), -1);
    EXPECT_EQ(messages(),
              "\n** L2011 (E) Invalid parameter specified in option \"change_message\" : \"2000\"\n"
              "** L1004 (W) Fatal level message cannot be changed to other level : \"change_message\"\n"
              "** L1013 (W) Duplicate number specified in option \"change_message\" : \"1100\"\n"
              "** L1004 (W) Fatal level message cannot be changed to other level : \"change_message\"\n"
              "** L2010 (E) Option \"change_message\" requires parameter\n");
    m.reset();
    m.setErrorStop(0);
    // Information has to be hidden first, so that the next store can show a message becoming
    // hidden by its new level alone.
    EXPECT_EQ(store(13, "", 1), 0);  // nomessage without numbers
    EXPECT_EQ(store(14, "information=2300"), 0);
    EXPECT_EQ(m.getLevel(2300), 0u);
    // 2300 was never named in nomessage. It is suppressed because it now counts as information.
    EXPECT_EQ(m.isSuppressed(2300), 1u);
    m.reset();
    m.setErrorStop(0);
    EXPECT_EQ(store(14, "e=1000"), 0);
    // The dump writes to standard output, which is captured to find the line. The level name is
    // filled up with blanks to eleven characters, the length of INFORMATION.
    testing::internal::CaptureStdout();
    getCommandByID(CD_CMD_CHANGE_MESSAGE)->dump();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("\t<1000> : [ERROR      ]\n"), std::string::npos);
}

TEST_F(CDOptionsTest, LogoAndNoprelink) {
    // The message names the option nologo in both forms, whether or not the word was negated.
    EXPECT_EQ(store(40, "x", 0), -1);
    EXPECT_EQ(store(40, "x", 1), -1);
    EXPECT_EQ(store(46, "1"), -1);
    EXPECT_EQ(messages(),
              "\n** L2011 (E) Invalid parameter specified in option \"nologo\" : \"x\"\n"
              "** L2011 (E) Invalid parameter specified in option \"nologo\" : \"x\"\n"
              "** L2011 (E) Invalid parameter specified in option \"noprelink\" : \"1\"\n");
    writeElf("rel.obj", 1);
    ASSERT_EQ(analyze({"rel.obj"}), 0);
    EXPECT_EQ(next(), 0);
    // The checks mark the option as stored although no word gave it, so this flag alone does not
    // say that prelinking was turned off; m_suppress does.
    EXPECT_EQ(command<CDNoprelinkCommand>(46)->m_stored, 1);
    EXPECT_EQ(command<CDNoprelinkCommand>(46)->m_suppress, 0);
}

TEST_F(CDOptionsTest, OptimizeItems) {
    CDOptimizeCommand* o = command<CDOptimizeCommand>(24);
    EXPECT_EQ(store(24, ""), 0);
    // Without a value all eight item bits are set.
    EXPECT_EQ(o->m_items, 0xFF);
    // Items would otherwise add up with those of the store before, and the repeated option would
    // be reported.
    o->initialize();
    EXPECT_EQ(store(24, "sp"), 0);
    // The speed choice is the full set without bits 4 and 6: FF less 50 gives AF.
    EXPECT_EQ(o->m_items, 0xAF);
    EXPECT_EQ(o->m_speedNamed, 1);
    o->initialize();
    EXPECT_EQ(store(24, "sam,saf"), 0);
    // Two names in one value are combined into one set of bits.
    EXPECT_EQ(o->m_items, 0xE3);
    o->initialize();
    // An abbreviation must fit one item only. The letters sa begin both sam and saf, and s begins
    // sp as well.
    EXPECT_EQ(store(24, "s"), -1);
    EXPECT_EQ(store(24, "sa"), -1);
    EXPECT_EQ(store(24, "x", 1), -1);
    EXPECT_EQ(messages(),
              "\n** L2011 (E) Invalid parameter specified in option \"optimize\" : \"s\"\n"
              "** L2011 (E) Invalid parameter specified in option \"optimize\" : \"sa\"\n"
              "** L2011 (E) Invalid parameter specified in option \"nooptimize\" : \"x\"\n");
    EXPECT_EQ(store(24, "", 1), 0);
    // The name follows the form given last, so that later messages quote the option as the user
    // wrote it.
    EXPECT_STREQ(o->getName(), "nooptimize");
    EXPECT_EQ(store(24, "register"), 0);
    EXPECT_NE(messages().find("** L1007 (W) Duplicate option : \"optimize\""), std::string::npos);
    EXPECT_EQ(o->m_items, 0x20);
    // Register is bit 5, the value 20 in hexadecimal, and the only item left. Once it is switched
    // off the set is empty, and the command no longer counts as given.
    o->toggleItem(5, 1);
    EXPECT_EQ(o->m_stored, 0);
}

TEST_F(CDOptionsTest, OptimizeDefaultsAndDrops) {
    writeElf("rel.obj", 1);
    ASSERT_EQ(analyze({"rel.obj"}), 0);
    EXPECT_EQ(next(), 0);
    // With no optimize option on the line, the checks fill in the full set.
    EXPECT_EQ(command<CDOptimizeCommand>(24)->m_items, 0xFF);
    delete m_exec;
    m_exec = new CDCommandExecutor;
    ASSERT_EQ(analyze({"rel.obj", "-form=relocate", "-optimize"}), 0);
    // A relocatable output leads to process 1, where optimize is dropped without a message.
    EXPECT_EQ(next(), 1);
    EXPECT_EQ(command<CDOptimizeCommand>(24)->m_stored, 0);
    EXPECT_EQ(messages(), "");
}

TEST_F(CDOptionsTest, FunctionForbidNeedsFunctionCall) {
    writeElf("rel.obj", 1);
    ASSERT_EQ(analyze({"rel.obj", "-function_forbid=f", "-optimize=register"}), 0);
    EXPECT_EQ(next(), 0);
    EXPECT_EQ(messages(),
              "\n** L1001 (W) Option \"function_forbid\" is ineffective without option \"optimize=function_call\"\n");
    // The warning goes with a reset of the option, so the store below starts fresh and brings no
    // duplicate warning for the option itself.
    EXPECT_EQ(getCommandByID(CD_CMD_FUNCTION_FORBID)->m_stored, 0);
    // The second f and the illegal 1x are reported, but the first f is good and the store
    // succeeds.
    EXPECT_EQ(store(28, "f,f,1x"), 0);
    EXPECT_EQ(messages(),
              "\n** L1012 (W) Duplicate symbol/section specified in option \"function_forbid\" : \"f\"\n"
              "** L2014 (E) Illegal symbol/section name specified in \"function_forbid\" : \"1x\"\n");
}

TEST_F(CDOptionsTest, MemoryLevels) {
    CDMemoryCommand* mem = command<CDMemoryCommand>(48);
    EXPECT_EQ(store(48, "l"), 0);
    EXPECT_EQ(mem->m_level, 1);
    mem->initialize();
    EXPECT_EQ(store(48, "lo"), 0);
    EXPECT_EQ(mem->m_level, 1);
    mem->initialize();
    // An unknown level is reported as an error, yet the store returns 0 and the level stays 0.
    EXPECT_EQ(store(48, "x"), 0);
    EXPECT_EQ(mem->m_level, 0);
    EXPECT_EQ(messages(), "\n** L2011 (E) Invalid parameter specified in option \"memory\" : \"x\"\n");
    writeElf("rel.obj", 1);
    ASSERT_EQ(analyze({"rel.obj", "-form=object", "-library=l.lib", "-extract=m", "-memory=low"}), 0);
    next();
    EXPECT_NE(messages().find("** L1002 (W) Option \"memory=low\" cannot be combined with option \"form=object\""),
              std::string::npos);
    // The conflict does more than warn: the low level, 1, is taken back to 0 for the run.
    EXPECT_EQ(mem->m_level, 0);
}

TEST_F(CDOptionsTest, Investigate) {
    CDInvestigateCommand* inv = command<CDInvestigateCommand>(45);
    EXPECT_EQ(store(45, "OB=1,OB_SY=1"), 0);
    EXPECT_EQ(inv->checkRegistrationItem("OB", 1), 1);
    // Name and number must both match. The entry OB=1 does not answer for 2, and the lower-case
    // name on the next line does not match either.
    EXPECT_EQ(inv->checkRegistrationItem("OB", 2), 0);
    EXPECT_EQ(inv->checkRegistrationItem("ob", 1), 0);
    // Blanks around the name and the number are ignored.
    EXPECT_EQ(store(45, " OB = 3 "), 0);
    EXPECT_EQ(inv->checkRegistrationItem("OB", 3), 1);
    // One bad number does not fail the store when the value has a further item.
    EXPECT_EQ(store(45, "OB=x,CD=1"), 0);
    EXPECT_EQ(store(45, "OB"), -1);
    // The number has to fit in 32 bits: 4294967295 is the largest accepted, and one more is
    // refused.
    EXPECT_EQ(store(45, "OB=4294967296"), -1);
    EXPECT_EQ(store(45, "OB=4294967295"), 0);
    EXPECT_EQ(store(45, ""), -1);
    EXPECT_EQ(messages(),
              "\n** L2012 (E) Invalid number specified in option \"investigate\" : \"x\"\n"
              "** L2011 (E) Invalid parameter specified in option \"investigate\" : \"OB\"\n"
              "** L2012 (E) Invalid number specified in option \"investigate\" : \"4294967296\"\n"
              "** L2010 (E) Option \"investigate\" requires parameter\n");
    testing::internal::CaptureStdout();
    inv->dump();
    // The dump prints the number as signed and eight characters wide, so 4294967295 appears as
    // -0000001.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("\t<OB>=<-0000001>\n"), std::string::npos);
}

TEST_F(CDOptionsTest, FormValues) {
    CDFormCommand* f = command<CDFormCommand>(21);
    // A form of -1 marks a value that must be refused. The kind has a meaning for library only,
    // where library=s gives 1 and plain library 0.
    struct Case { const char* value; int form; uint32_t kind; };
    const Case cases[] = {{"a", 0, 0}, {"s", 5, 0}, {"h", 4, 0}, {"d", 8, 0}, {"ABS", 0, 0},
                          {"library=s", 3, 1}, {"library", 3, 0}, {"absolutex", -1, 0}, {"sectrel", -1, 0},
                          {"se", -1, 0}, {"library=x", -1, 0}, {"absolute=u", -1, 0}};
    for (const Case& c : cases) {
        // Each value starts from the unset form, so the form of an earlier row cannot pass for the
        // result of this one.
        f->initialize();
        int r = store(21, c.value);
        // The return value and the stored form have to agree: 0 comes with a form, and a failure
        // leaves -1.
        EXPECT_EQ(r == 0, c.form >= 0) << c.value;
        EXPECT_EQ(f->m_form, c.form) << c.value;
        if (c.form == 3) {
            EXPECT_EQ(f->m_libraryKind, c.kind) << c.value;
        }
    }
}

TEST_F(CDOptionsTest, OutputItems) {
    CDOutputCommand* o = command<CDOutputCommand>(20);
    EXPECT_EQ(store(20, "a.abs,b.abs"), 0);
    EXPECT_EQ(o->m_values.getCount(), 2u);
    o->initialize();
    // A file named twice is a warning only.
    EXPECT_EQ(store(20, "a.abs,a.abs"), 0);
    EXPECT_EQ(messages(), "\n** L1010 (W) Duplicate file specified in option \"output\" : \"a.abs\"\n");
    o->initialize();
    // The ranges share 800 to FFF. The second file is dropped with an error and the first is kept,
    // which is why one item remains although the store returns 0.
    EXPECT_EQ(store(20, "p1.mot=0-FFF,p2.mot=800-1FFF"), 0);
    EXPECT_EQ(o->m_values.getCount(), 1u);
    o->initialize();
    // The second range encloses the first, with both of its ends outside it. Comparing only the
    // ends of the new range with the old one would miss this overlap.
    EXPECT_EQ(store(20, "p1=100-200,p2=0-FFFF"), 0);
    o->initialize();
    // An output range must run upwards; unlike the number ranges of nomessage, it is not turned
    // round.
    EXPECT_EQ(store(20, "a=F000-1000"), -1);
    EXPECT_EQ(messages(),
              "\n** L2022 (E) Address ranges overlap in option \"output\" : \"800-1fff\"\n"
              "** L2022 (E) Address ranges overlap in option \"output\" : \"0-ffff\"\n"
              "** L2013 (E) Invalid address value specified in option \"output\" : \"F000-1000\"\n");
    o->initialize();
    EXPECT_EQ(store(20, "a=P:C:P"), 0);
    CDOutputItem* item = static_cast<CDOutputItem*>(o->m_values.getAtIndex(0));
    // Names separated by colons make an item of kind 2. The second P is reported and not stored,
    // which leaves P and C.
    EXPECT_EQ(item->m_kind, 2);
    EXPECT_EQ(item->m_sections.getCount(), 2u);
    o->initialize();
    EXPECT_EQ(store(20, "a=9P"), 0);
    // The file stays in the list when its only section name is illegal, but with kind 1 and not as
    // a section list.
    EXPECT_EQ(static_cast<CDOutputItem*>(o->m_values.getAtIndex(0))->m_kind, 1);
    o->initialize();
    // An empty name between two colons fails the whole store. The item can still be read from the
    // list afterwards.
    EXPECT_EQ(store(20, "a=P::C"), -1);
    EXPECT_EQ(static_cast<CDOutputItem*>(o->m_values.getAtIndex(0))->m_kind, 1);
    EXPECT_EQ(messages(),
              "\n** L1012 (W) Duplicate symbol/section specified in option \"output\" : \"P\"\n"
              "** L2014 (E) Illegal symbol/section name specified in \"output\" : \"9P\"\n"
              "** L2011 (E) Invalid parameter specified in option \"output\" : \"P::C\"\n");
}

TEST_F(CDOptionsTest, ListAndMapNames) {
    writeElf("rel.obj", 1);
    ASSERT_EQ(analyze({"rel.obj", "-output=prog.abs", "-list"}), 0);
    EXPECT_EQ(next(), 0);
    // A list without a name takes that of the output file and changes the extension to .map; for a
    // library it becomes .lbp, as the next run shows.
    EXPECT_STREQ(command<CDListCommand>(34)->m_fileName.c_str(), "prog.map");
    delete m_exec;
    m_exec = new CDCommandExecutor;
    ASSERT_EQ(analyze({"rel.obj", "-output=prog.lib", "-form=library", "-list"}), 0);
    EXPECT_EQ(next(), 8);
    EXPECT_STREQ(command<CDListCommand>(34)->m_fileName.c_str(), "prog.lbp");
    delete m_exec;
    m_exec = new CDCommandExecutor;
    write("a.mot", "S00600004844521B\n");
    write("b.mot", "S00600004844521B\n");
    ASSERT_EQ(analyze({"a.mot", "b.mot", "-form=stype", "-list"}), 0);
    EXPECT_EQ(next(), 14);
    // With no output given, the name comes from the first input, and _combine is added to it.
    EXPECT_STREQ(command<CDListCommand>(34)->m_fileName.c_str(), "a_combine.map");
    EXPECT_EQ(store(47, "prog"), 0);
    EXPECT_STREQ(command<CDMapCommand>(47)->m_fileName.c_str(), "prog.bls");
    delete m_exec;
    m_exec = new CDCommandExecutor;
    ASSERT_EQ(analyze({"rel.obj"}), 0);
    EXPECT_EQ(next(), 0);
    // The default output is also formed from the first input, with the extension of the absolute
    // form.
    EXPECT_STREQ(command<CDOutputCommand>(20)->getFirstFileName(), "rel.abs");
}

TEST_F(CDOptionsTest, InputLibraryExtract) {
    CDInputCommand* in = command<CDInputCommand>(0);
    // Both a comma and a blank separate names, so the value holds three files. A name without an
    // extension gets .obj.
    EXPECT_EQ(store(0, "a,b c"), 0);
    ASSERT_EQ(in->m_values.getCount(), 3u);
    EXPECT_STREQ(static_cast<CDInputItem*>(in->m_values.getAtIndex(2))->m_name.c_str(), "c.obj");
    in->initialize();
    EXPECT_EQ(store(0, "lib1(m1,m1)"), 0);
    CDInputLib* lib = static_cast<CDInputLib*>(static_cast<CDInputItem*>(in->m_values.getAtIndex(0)));
    // A name followed by modules makes an item of kind 2, with .lib as the default extension. The
    // repeated module is stored once.
    EXPECT_EQ(lib->m_kind, 2);
    EXPECT_STREQ(lib->m_name.c_str(), "lib1.lib");
    EXPECT_EQ(lib->m_values.getCount(), 1u);
    EXPECT_EQ(messages(), "\n** L1011 (W) Duplicate module specified in option \"input\" : \"lib1.lib(m1)\"\n");
    in->initialize();
    // None of these three failures leaves an item behind: the next successful store begins at
    // index 0 without a call of initialize.
    EXPECT_EQ(store(0, "lib1()"), -1);
    EXPECT_EQ(store(0, "lib1(m1"), -1);
    EXPECT_EQ(store(0, "*.none"), -1);
    EXPECT_EQ(messages(),
              "\n** L2011 (E) Invalid parameter specified in option \"input\" : \"lib1()\"\n"
              "** L2011 (E) Invalid parameter specified in option \"input\" : \"lib1(m1\"\n"
              "** L2130 (E) Cannot find file specified in option \"input\" : \"*.none\"\n");
    EXPECT_EQ(store(0, "x.o,\"my file\""), 0);
    EXPECT_STREQ(static_cast<CDInputItem*>(in->m_values.getAtIndex(0))->m_name.c_str(), "x.o");
    // A quoted name is taken as it is, with its blank and without an added extension.
    EXPECT_STREQ(static_cast<CDInputItem*>(in->m_values.getAtIndex(1))->m_name.c_str(), "my file");
    in->initialize();
    // A pattern is matched against the files on disk, so the files must exist before the store.
    // Empty files are enough, as only their names are used.
    write("k1.obj", "");
    write("k2.obj", "");
    write("k3.obj", "");
    EXPECT_EQ(store(0, "k*.obj"), 0);
    EXPECT_EQ(in->m_fileCount, 3u);
    in->initialize();
    EXPECT_EQ(store(0, "x", 0, 0), 0);  // a command-line operand is taken as given
    EXPECT_STREQ(in->getFirstFileName(), "x");
    in->initialize();
    EXPECT_EQ(in->m_fileCount, 0u);
    EXPECT_EQ(store(1, "a,b"), 0);
    EXPECT_EQ(store(1, "a"), 0);
    // The library list keeps a name given twice, so a, b and a make three. The extract list below
    // drops a repeated module.
    EXPECT_EQ(command<CDLibraryCommand>(1)->m_values.getCount(), 3u);
    EXPECT_EQ(store(7, "m1,m1"), 0);
    EXPECT_EQ(command<CDExtractCommand>(7)->m_values.getCount(), 1u);
    EXPECT_EQ(messages(), "\n** L1011 (W) Duplicate module specified in option \"extract\" : \"m1\"\n");
}

namespace {
// A link model that answers without any loaded file: _main is the only symbol it knows, so any
// other entry name counts as missing.
class Model : public OBLinkModel {
public:
    bool findSymbol(const char* name) const override { return std::string(name) == "_main"; }
    bool hasIopObjectFile() const override { return m_iop; }
    bool m_iop = false;
};
}  // namespace

TEST_F(CDOptionsTest, ChecksAfterLoading) {
    writeElf("rel.obj", 1);
    ASSERT_EQ(analyze({"rel.obj", "-optimize=function_call,register,branch", "-map", "-profile=p.pro",
                       "-symbol_forbid=f", "-entry=nosuch", "-utl", "-sbr=100"}),
              0);
    // The process has to be chosen before the checks for a loaded link can run.
    EXPECT_EQ(next(), 0);
    // Messages from the first checks are thrown away, so the comparison below sees only those made
    // after loading.
    messages();
    Model model;
    model.m_elfHeader.m_machine = 42;
    EXPECT_EQ(m_exec->checkCommandsAfterLoad(model), 1);
    CDOptimizeCommand* o = command<CDOptimizeCommand>(24);
    EXPECT_EQ(o->m_items, CD_OPT_REGISTER | CD_OPT_BRANCH);  // named register is kept on KX
    // Profile was accepted before loading and is dropped now, because it conflicts with map.
    EXPECT_EQ(getCommandByID(CD_CMD_PROFILE)->m_stored, 0);
    EXPECT_EQ(getCommandByID(CD_CMD_UTL)->m_stored, 0);
    EXPECT_EQ(getCommandByID(CD_CMD_SBR)->m_stored, 0);
    EXPECT_EQ(m_exec->restoreSymbolForbid(model), 1);
    EXPECT_EQ(getCommandByID(CD_CMD_SYMBOL_FORBID)->m_stored, 0);  // entry symbol missing: reset without a message
    EXPECT_EQ(messages(),
              "\n** L1000 (W) Option \"optimize=function_call\" ignored\n"
              "** L1002 (W) Option \"profile\" cannot be combined with option \"map\"\n"
              "** L1008 (W) Option \"sbr\" is effective only in cpu type \"VNQ\"\n"
              "** L1000 (W) Option \"utl\" ignored\n");
    Model vnq;
    vnq.m_elfHeader.m_machine = 48;
    vnq.m_elfHeader.m_flags = 0x12;
    m_exec->checkSbrCommand(vnq);
    // The sbr option was already dropped by the checks with the first model. This model is of the
    // type that has the register, so a default address is set in its place.
    EXPECT_EQ(m_exec->m_sbrDefault, 0xFFFF00u);
}

// Every typed accessor gives the command object the tree holds under its ID, and
// that object is of the accessor's class: a wrong pairing would let a link step
// read members that the object does not have.
#define CD_ACCESS_CASE(accessor, id, type)                                                   \
    {#accessor, id, [] { return static_cast<CDCommand*>(accessor()); },                    \
     [](CDCommand* c) { return dynamic_cast<type*>(c) != nullptr; }},
TEST_F(CDOptionsTest, ShortAreaAndCallTableItemsNeedAVnLinkWithCpu) {
    struct Case {
        const char* name;
        uint16_t machine;
        bool cpu;
        uint16_t items;
        const char* messages;
    } cases[] = {
        {"KX drops both by name", 42, false, CD_OPT_BRANCH,
         "\n** L1000 (W) Option \"optimize=function_call\" ignored\n"
         "** L1000 (W) Option \"optimize=variable_access\" ignored\n"},
        {"KX drops both with cpu as well", 42, true, CD_OPT_BRANCH,
         "\n** L1000 (W) Option \"optimize=function_call\" ignored\n"
         "** L1000 (W) Option \"optimize=variable_access\" ignored\n"},
        {"VN keeps both with cpu", 46, true, CD_OPT_BRANCH | CD_OPT_FUNCTION_CALL | CD_OPT_VARIABLE_ACCESS, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is taken down and set up by hand, so each row gets its own executor and
        // message state within one test. The framework's own TearDown still follows the last row.
        TearDown();
        SetUp();
        // The object file and the model below have to name the same machine, since the checks
        // before and after loading each look at one of them.
        writeElf("rel.obj", 1, c.machine);
        std::vector<std::string> words = {"rel.obj", "-optimize=variable_access,function_call,branch"};
        if (c.cpu) words.push_back("-cpu=ROM=0-FFFF");
        ASSERT_EQ(analyze(words), 0) << m_output;
        EXPECT_EQ(next(), 0);
        messages();
        Model model;
        model.m_elfHeader.m_machine = c.machine;
        m_exec->checkCommandsAfterLoad(model);
        // The command is looked up anew here, because SetUp has replaced the executor and its
        // commands.
        EXPECT_EQ(command<CDOptimizeCommand>(24)->m_items, c.items);
        // The warnings come in a fixed order, function_call first, although the option named
        // variable_access before it.
        EXPECT_EQ(messages(), c.messages);
    }
}

TEST_F(CDOptionsTest, EachCommandIsReachedThroughItsOwnClass) {
    struct Case {
        const char* m_accessor;
        uint32_t m_id;
        CDCommand* (*m_get)();
        bool (*m_isOwnClass)(CDCommand*);
    };
    // The list of command classes is expanded with the macro above, giving one row per accessor.
    // The lambdas capture nothing, which lets them be stored as plain function pointers.
    const Case cases[] = {CD_COMMAND_CLASSES(CD_ACCESS_CASE)};
    // The loop below runs to the same number, so both have to change when a command is added.
    ASSERT_EQ(sizeof cases / sizeof cases[0], 64u);
    for (uint32_t i = 0; i < 64; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.m_accessor);
        // Each row must stand at the position of its ID. Together with the count, this shows that
        // the IDs 0 to 63 are each covered exactly once.
        EXPECT_EQ(c.m_id, i);
        EXPECT_EQ(c.m_get(), getCommandByID(static_cast<int>(c.m_id)));
        // The accessor's own cast cannot reveal a wrong class, so the type is checked at run time
        // on the object taken from the tree.
        EXPECT_TRUE(c.m_isOwnClass(getCommandByID(static_cast<int>(c.m_id))));
    }
}
#undef CD_ACCESS_CASE
