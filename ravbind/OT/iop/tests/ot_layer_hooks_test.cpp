// The two places where the set-up reaches a layer built on it through what
// that layer registers as the program starts: the release of what the reader
// hangs on a function's record, and the decode of the KX operation at an
// offset.  Each is in place once the program runs, and each goes through what
// is registered, with its arguments and answer, and through nothing when none
// is.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "OT/driver/tests/ot_test_context.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/setup/in_devtb_baseblk.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
std::vector<PFUNC_OPT*>& released() {
    static std::vector<PFUNC_OPT*> list;
    return list;
}
void countRelease(PFUNC_OPT* function) { released().push_back(function); }

struct Decoded {
    const OBObject* code;
    CMPosition file, piece;
    uint32_t offset;
};
std::vector<Decoded>& decoded() {
    static std::vector<Decoded> list;
    return list;
}
uint16_t countDecode(const OTPassContext&, const OBObject* code, CMPosition file, CMPosition piece, uint32_t offset) {
    decoded().push_back({code, file, piece, offset});
    return 0x1234;
}

TEST(OTLayerHooks, TheReaderAndTheCodecRegisterTheirsAsTheProgramStarts) {
    OCFunctionRecordRelease release = oc_registerFunctionRecordRelease(nullptr);
    EXPECT_EQ(release, &in_Free_Function_Records);
    oc_registerFunctionRecordRelease(release);
    INKxOperationDecoder decode = in_registerKxOperationDecoder(nullptr);
    EXPECT_NE(decode, nullptr);
    in_registerKxOperationDecoder(decode);
}

// A function's record goes through the release, a variable's does not, and
// with none registered the record alone goes.
TEST(OTLayerHooks, AFunctionsRecordsGoThroughTheRegisteredRelease) {
    const OCFunctionRecordRelease saved = oc_registerFunctionRecordRelease(countRelease);
    struct Case {
        const char* name;
        uint8_t attribute;
        bool registered;
        bool released;
    };
    const Case cases[] = {
        {"a function", SYM_FUNCTION, true, true},
        {"a variable", SYM_VARIABLE, true, false},
        {"a function with no release registered", SYM_FUNCTION, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oc_registerFunctionRecordRelease(c.registered ? countRelease : nullptr);
        released().clear();
        SYM_OPT* record = oc_make<SYM_OPT>();
        ASSERT_NE(record, nullptr);
        record->sym_opt_attr = c.attribute;
        auto* function = oc_make<PFUNC_OPT>();
        ASSERT_NE(function, nullptr);
        record->persymp = function;
        oc_freeSymOptRecord(record);
        EXPECT_EQ(released(), c.released ? std::vector<PFUNC_OPT*>{function} : std::vector<PFUNC_OPT*>{});
    }
    oc_registerFunctionRecordRelease(saved);
}

TEST(OTLayerHooks, TheKxOperationIsTheRegisteredDecodersAnswer) {
    const INKxOperationDecoder saved = in_registerKxOperationDecoder(countDecode);
    decoded().clear();
    CMListNode file{}, piece{};
    const auto* code = reinterpret_cast<const OBObject*>(&piece);
    EXPECT_EQ(in_Decode_KX_Op(ot_testPassContext(), code, &file, &piece, 6), 0x1234);
    ASSERT_EQ(decoded().size(), 1u);
    EXPECT_EQ(decoded()[0].code, code);
    EXPECT_EQ(decoded()[0].file, &file);
    EXPECT_EQ(decoded()[0].piece, &piece);
    EXPECT_EQ(decoded()[0].offset, 6u);
    in_registerKxOperationDecoder(nullptr);
    EXPECT_EQ(in_Decode_KX_Op(ot_testPassContext(), code, &file, &piece, 6), 0);
    EXPECT_EQ(decoded().size(), 1u);
    in_registerKxOperationDecoder(saved);
}
}  // namespace
