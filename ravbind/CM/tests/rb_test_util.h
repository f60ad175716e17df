// Shared helpers of the linker's unit tests: the run-ending exit becomes an
// exception, and the message store starts clean for every test.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "CM/cm_endian.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"

struct RBExit {
    int m_code;
};

inline void rbThrowExit(int code) { throw RBExit{code}; }

class RBTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_cmExitHook = rbThrowExit;
        CMMessage::instance().reset();
        CMMessage::instance().setErrorStop(0);
    }
    void TearDown() override {
        CMMessage::instance().reset();
        g_cmExitHook = nullptr;
        cm_setDefaultEndian(CM_BIG_ENDIAN);  // the linker's default order, for the tests after this one
    }
    // Runs f; what it printed, with the stored messages after it, and whether
    // it ended the run.
    template <class F> static std::pair<std::string, bool> runCaptured(F f) {
        testing::internal::CaptureStdout();
        bool ended = false;
        try {
            f();
        } catch (const RBExit&) {
            ended = true;
        }
        CMMessage::instance().flushMessage();
        return {testing::internal::GetCapturedStdout(), ended};
    }
    // Runs f with the internal errors (level 4) silenced: a routine goes on past
    // its internal error, which would end the run, so that a test sees what the
    // routine gives its caller after it.
    template <class F> static void runPastInternalErrors(F f) {
        CMMessage& msg = CMMessage::instance();
        msg.setStateByLevel(1, 4);
        f();
        msg.setStateByLevel(0, 4);
    }
    // The stored messages as printed, emptying the store.
    static std::string flushed() {
        testing::internal::CaptureStdout();
        CMMessage::instance().flushMessage();
        return testing::internal::GetCapturedStdout();
    }
};

// A test with a main frame of its own, made for each test (and made anew by
// renewFrame for each case of a table that needs a fresh link model).
class RBFrameTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        m_frame = new CMMainFrame;
    }
    void TearDown() override {
        delete m_frame;
        m_frame = nullptr;
        RBTest::TearDown();
    }
    void renewFrame() {
        delete m_frame;
        m_frame = new CMMainFrame;
    }
    CMMainFrame* m_frame = nullptr;
};
