// The message store: storing, printing, suppression, re-levelling and the stop rule.
#include <gtest/gtest.h>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "CM/tests/rb_test_util.h"

// Drives the single message store through storing, printing, suppression, level changes and the
// stop rule, then through the interrupt poll, which reports by way of the same store. Messages
// wait in the store until a flush or a stop prints them, and a stop ends in a thrown RBExit after
// the output. The levels seen are 0 information, 1 warning, 2 error and 3 fatal. Store and
// interrupt flag are shared instances, so state set by one step lasts until it is reset.
class CMMessageTest : public RBTest {};

TEST_F(CMMessageTest, PrintsNumberLevelAndArguments) {
    CMMessage& m = CMMessage::instance();
    m.putMessage(2000, "foo");
    m.putMessage(1007, "form");
    EXPECT_EQ(flushed(), "\n** L2000 (E) Invalid option : \"foo\"\n** L1007 (W) Duplicate option : \"form\"\n");
    // Printing empties the store, so a second flush gives nothing, not even the leading newline.
    EXPECT_EQ(flushed(), "");
}

TEST_F(CMMessageTest, SuppressionOfInformationMessages) {
    CMMessage& m = CMMessage::instance();
    EXPECT_EQ(m.setState(400, 1, 0), 1);
    m.putMessage(400, "a", "b");  // suppressed: never stored
    EXPECT_EQ(m.getStoredCount(), 0u);
    EXPECT_EQ(m.setState(400, 0, 0), 1);
    m.putMessage(400, "a", "b");
    EXPECT_EQ(m.getStoredCount(), 1u);
    m.setState(400, 1, 0);  // suppressed after storing: hidden at printing
    // The hidden message still counts as stored, so the flush prints its leading newline but no
    // text.
    EXPECT_EQ(flushed(), "\n");
    // A suppressed warning becomes a suppressed information message.
    EXPECT_EQ(m.setState(1320, 1, 0), 1);
    EXPECT_EQ(m.getLevel(1320), 0u);
    EXPECT_EQ(m.isSuppressed(1320), 1u);
    EXPECT_EQ(m.setState(3000, 1, 0), 0);
    EXPECT_EQ(m.setState(12, 1, 0), 0);
    // The answer is not a plain yes or no: the suppressed 1320 gives 1, while the error 2000 gives
    // 2.
    EXPECT_EQ(m.isSuppressed(2000), 2u);
}

TEST_F(CMMessageTest, LevelChanges) {
    CMMessage& m = CMMessage::instance();
    EXPECT_EQ(m.changeLevel(3000, 1), 0);
    // Level 3 cannot be assigned, just as the fatal 3000 above cannot be lowered; both attempts
    // return 0.
    EXPECT_EQ(m.changeLevel(1000, 3), 0);
    EXPECT_EQ(m.changeLevel(1000, 2), 1);
    EXPECT_EQ(m.getLevel(1000), 2u);
    m.reset();
    // The bounds come in descending order and are still taken as a range. A result of 0 does not
    // mean that nothing changed: 2000 drops to 1, while the fatal 3000 keeps its 3.
    EXPECT_EQ(m.changeLevelRange(9999, 1000, 1), 0);  // reaches the end of the table
    EXPECT_EQ(m.getLevel(2000), 1u);                   // still changed
    EXPECT_EQ(m.getLevel(3000), 3u);
    EXPECT_EQ(m.changeLevelRange(1000, 1100, 0), 1);
    // 12 is not a known message number, and level 5 is the answer for it.
    EXPECT_EQ(m.getLevel(12), 5u);
    EXPECT_EQ(m.changeLevelAll(2), 1);
    EXPECT_EQ(m.getLevel(1), 2u);
}

TEST_F(CMMessageTest, ErrorStopEndsTheRunWithStoredErrors) {
    CMMessage& m = CMMessage::instance();
    m.putMessage(2310, "a", "x.obj");
    m.putMessage(2310, "b", "x.obj");
    m.putMessage(2310, "c", "x.obj");
    testing::internal::CaptureStdout();
    int code = -1;
    try {
        // The three errors were stored while the stop was off, so switching it on is what prints
        // them and throws.
        m.setErrorStop(1);
    } catch (const RBExit& e) {
        code = e.m_code;
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out,
              "\n** L2310 (E) Undefined external symbol \"a\" referenced in \"x.obj\"\n"
              "** L2310 (E) Undefined external symbol \"b\" referenced in \"x.obj\"\n"
              "** L2310 (E) Undefined external symbol \"c\" referenced in \"x.obj\"\n"
              "\nDedoveridu Vuridav Ededov Abort\n");
}

TEST_F(CMMessageTest, RelevelledWarningStopsDuringAProcess) {
    CMMessage& m = CMMessage::instance();
    // Here the stop is on before the error exists, so putMessage itself must throw. The level
    // counts as changed, not as built in: 1007 is a warning until the next line.
    m.setErrorStop(1);
    m.changeLevel(1007, 2);
    testing::internal::CaptureStdout();
    EXPECT_THROW(m.putMessage(1007, "form"), RBExit);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("** L1007 (E) Duplicate option : \"form\""), std::string::npos) << out;
}

TEST_F(CMMessageTest, UnknownNumberIsInternalError1020) {
    testing::internal::CaptureStdout();
    EXPECT_THROW(CMMessage::instance().putMessage(12), RBExit);
    std::string out = testing::internal::GetCapturedStdout();
    // The match ends before the line number, so edits that move the reporting line do not break
    // the test.
    EXPECT_NE(out.find("** L4000 (-) Internal error : (1020) \"File:cm_message.cpp Line:"), std::string::npos) << out;
    EXPECT_NE(out.find("Error number abnormal.\" / \"CMMessage::putMessage\""), std::string::npos) << out;
}

TEST_F(CMMessageTest, ErrorPositionAndTotalSizeReports) {
    CMMessage& m = CMMessage::instance();
    EXPECT_STREQ(m.makeErrorPosition("plain", 7, "why"), "File:plain Line:7 / why");
    // Backslash, colon and slash all end a directory part, and only the text after the last one
    // stays. A null reason leaves nothing after the " / ".
    EXPECT_STREQ(m.makeErrorPosition("a\\b:c/d.cpp", 1, nullptr), "File:d.cpp Line:1 / ");
    // The sizes go in as RAM data, ROM data and program, and come out as eight hexadecimal digits.
    m.addTotalSizeReport(0x10, 0x20, 0x30);
    testing::internal::CaptureStdout();
    m.printTotalSizeReports();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\nRAMDATA SECTION:  00000010 Byte(s)\nROMDATA SECTION:  00000020 Byte(s)\n"
              "PROGRAM SECTION:  00000030 Byte(s)\n");
}

TEST_F(CMMessageTest, OutputErrorFlag) {
    CMMessage& m = CMMessage::instance();
    EXPECT_EQ(m.getOutputError(), 0);
    m.putMessage(2321, "A", "B");
    // Storing the message is enough to raise the flag; nothing has been printed yet.
    EXPECT_EQ(m.getOutputError(), 1);
    m.reset();
    EXPECT_EQ(m.getOutputError(), 0);
}

// The poll, and the inline one of the optimizer's hot loops, alike.
TEST_F(CMMessageTest, InterruptPollReportsOnce) {
    for (void (*poll)() : {&cm_pollInterrupt, &cm_pollInterruptInline}) {
        SCOPED_TRACE(poll == &cm_pollInterrupt ? "the poll" : "the inline poll");
        // The flag runs from 0 (none) over 1 (pending) to 2 (being handled). It is shared by both
        // rounds of the loop, so each round must leave it at 0 for the next.
        CMInterruptFlag& flag = CMInterruptFlag::instance();
        poll();  // no interrupt: nothing
        flag.set(1);
        flag.set(1);  // a second interrupt before handling changes nothing
        EXPECT_EQ(flag.get(), 1);
        CMMessage::instance().reset();
        // A waiting warning shows that the poll prints the stored messages ahead of its own
        // report.
        CMMessage::instance().putMessage(1007, "stack");
        testing::internal::CaptureStdout();
        EXPECT_THROW(poll(), RBExit);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out,
                  "\n** L1007 (W) Duplicate option : \"stack\"\n** L3410 (F) Interrupt by user\n"
                  "\nDedoveridu Vuridav Ededov Abort\n");
        EXPECT_EQ(flag.get(), 2);
        poll();  // being handled: no second report
        flag.set(0);
        EXPECT_EQ(flag.get(), 0);
    }
}
