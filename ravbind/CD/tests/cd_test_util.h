// Fixture of the command tests: a fresh executor in a scratch directory, with the
// command line run through analyzeCommandLine and getNextProcess.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/tests/rb_test_util.h"

class CDTest : public RBTest {
protected:
    void SetUp() override {
        RBTest::SetUp();
        char tmpl[] = "/tmp/rbcdXXXXXX";
        m_dir = mkdtemp(tmpl);
        char cwd[4096];
        m_oldCwd = getcwd(cwd, sizeof cwd);
        if (chdir(m_dir.c_str()) != 0) ADD_FAILURE();
        g_cdBanner = 0;
        m_exec = new CDCommandExecutor;
    }
    void TearDown() override {
        delete m_exec;
        if (chdir(m_oldCwd.c_str()) != 0) ADD_FAILURE();
        std::string cmd = "rm -rf '" + m_dir + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE();
        RBTest::TearDown();
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
    // A minimal ELF header of the given type (1 relocatable, 2 executable) and machine.
    void writeElf(const std::string& name, int type, int machine = 42) {
        std::string h(52, '\0');
        h[0] = 0x7F; h[1] = 'E'; h[2] = 'L'; h[3] = 'F';
        h[4] = 1; h[5] = 2; h[6] = 1;
        h[16] = 0; h[17] = static_cast<char>(type);
        h[18] = 0; h[19] = static_cast<char>(machine);
        write(name, h);
    }
    // Runs the command line; returns the analysis result and keeps the output.
    int analyze(const std::vector<std::string>& words) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("ravbind"));
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        int r = m_exec->analyzeCommandLine(argv.data());
        m_output = testing::internal::GetCapturedStdout();
        return r;
    }
    // The next process; -2 when the run stopped (the printed text is in m_output).
    int next(uint16_t* lastOut = nullptr) {
        int process = -1;
        uint16_t last = 0;
        testing::internal::CaptureStdout();
        try {
            m_exec->getNextProcess(process, last);
        } catch (const RBExit&) {
            process = -2;
        }
        m_output = testing::internal::GetCapturedStdout();
        if (lastOut) *lastOut = last;
        return process;
    }
    std::string messages() {
        std::string out = flushed();
        return out;
    }
    // Stores one occurrence directly.
    int store(int id, const char* value, uint16_t negated = 0, uint16_t fromSubcommand = 1) {
        CDArgument a;
        a.m_value = value;
        a.m_negated = negated;
        a.m_fromSubcommand = fromSubcommand;
        a.m_commandID = id;
        CMList added;
        return getCommandByID(id)->onStore(a, added);
    }
    template <class T>
    T* command(int id) { return static_cast<T*>(getCommandByID(id)); }

    CDCommandExecutor* m_exec = nullptr;
    std::string m_dir, m_oldCwd, m_output;
};
