// The frame of the DWARF table tests: a link of one module whose debug pieces
// are made from bytes (big-endian), with the relocations of each piece, and a
// run that must end the link, caught with what it printed.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CM/cm_mainframe.h"
#include "CM/tests/rb_test_util.h"
#include "DW/dw_main.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"

// The bytes of a hand-made piece, big-endian.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Bytes& str(const char* s) {
        for (; *s; ++s) u8(static_cast<uint8_t>(*s));
        return u8(0);
    }
    Bytes& add(const std::vector<uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    uint32_t size() const { return static_cast<uint32_t>(b.size()); }
};

class DWPieceTest : public RBFrameTest {
protected:
    void SetUp() override {
        RBFrameTest::SetUp();
        m_model = m_frame->m_model;
        dw_main().reset();
        dw_main().m_relocations.attach(m_frame->m_debugRelocations);
        m_module = m_model->m_modules.addLinkModule("unit", false);
    }
    void TearDown() override {
        dw_main().reset();
        RBFrameTest::TearDown();
    }
    CMPosition piece(const char* name, const std::vector<uint8_t>& bytes) {
        OBSectionInfo info;
        info.m_name = static_cast<uint32_t>(m_model->m_sectionNames.addString(name));
        info.m_type = 1;
        info.m_pieceKind = 1;
        info.m_size = static_cast<uint32_t>(bytes.size());
        CMPosition p = m_model->m_debugPieces.create(info);
        OBSectionSub* s = OBSectionSubList::at(p);
        s->m_object = new OBObject(bytes.data(), static_cast<uint32_t>(bytes.size()), OBObject::ORDER_BIG);
        s->m_module = m_module;
        return p;
    }
    void relocation(CMPosition at, uint32_t offset, int32_t addend) {
        OBRelocationTerm t;
        t.m_type = 1;
        t.m_addend = addend;
        t.m_offset = offset;
        ASSERT_EQ(m_frame->m_debugRelocations->add(at, &t, 1), 0u);
    }
    // Runs f, which must end the link; the printed messages.
    template <class F>
    std::string refused(F f) {
        testing::internal::CaptureStdout();
        int code = 0;
        try {
            f();
        } catch (const RBExit& exit) {
            code = exit.m_code;
        }
        std::string printed = testing::internal::GetCapturedStdout();
        printed += flushed();
        EXPECT_EQ(code, 1) << printed;
        return printed;
    }
    OBLinkModel* m_model = nullptr;
    CMPosition m_module = nullptr;
};
