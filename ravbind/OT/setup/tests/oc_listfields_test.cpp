// What the linkage list reads of a symbol's optimizer record: the first kind
// that holds (deleted, then 8-bit accesses of a char variable, then 16-bit
// accesses, then counted calls), the marks that go with the kind, and the
// counts and size that only their kind gives.  The record is read as the
// optimizer leaves it; the expected fields are written from the list's rules,
// not from the code.
#include <gtest/gtest.h>

#include <cstdint>

#include "OB/ob_map.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_records.h"

namespace {
using F = OBMapOptimizerFields;

struct Case {
    const char* what;
    uint16_t attr;  // SYM_VARIABLE / SYM_FUNCTION
    bool record;    // whether persymp points at the per-symbol record
    uint16_t sizeinf;
    uint8_t showinf;
    uint32_t abs8, sabs, calls;
    // Expected.
    uint8_t kind;
    uint8_t marks;
    uint32_t deletedSize, accessCount, callCount;
};

const uint16_t V = SYM_VARIABLE, FN = SYM_FUNCTION;

const Case kCases[] = {
    // The first kind that holds.
    {"deleted wins over 8-bit access", V, true, SYM_CHAR, DEL_SYM, 3, 2, 0, F::KIND_DELETED, 0, 0x40, 0, 0},
    {"deleted wins over calls, the calls still counted", FN, true, 0, DEL_SYM, 0, 0, 2, F::KIND_DELETED, 0, 0x40, 0, 2},
    {"8-bit access of a char", V, true, SYM_CHAR, 0, 3, 0, 0, F::KIND_ABS8, 0, 0, 3, 0},
    {"8-bit access wins over 16-bit", V, true, SYM_CHAR, 0, 2, 5, 0, F::KIND_ABS8, 0, 0, 2, 0},
    {"8-bit access needs a char", V, true, SYM_SHORT, 0, 2, 0, 0, F::KIND_NONE, 0, 0, 0, 0},
    {"a short with both falls to 16-bit", V, true, SYM_SHORT, 0, 2, 1, 0, F::KIND_ABS16, 0, 0, 1, 0},
    {"16-bit access", V, true, 0, 0, 0, 4, 0, F::KIND_ABS16, 0, 0, 4, 0},
    {"counted calls", FN, true, 0, 0, 0, 0, 3, F::KIND_CALL, 0, 0, 0, 3},
    {"a function without calls", FN, true, 0, IND_INF, 0, 0, 0, F::KIND_NONE, 0, 0, 0, 0},
    {"a record of both kinds is a function's", V | FN, true, SYM_CHAR, 0, 0, 0, 1, F::KIND_CALL, 0, 0, 0, 1},
    {"a variable without its record", V, false, SYM_CHAR, 0, 0, 0, 0, F::KIND_NONE, 0, 0, 0, 0},
    {"a function without its record", FN, false, 0, IND_INF, 0, 0, 0, F::KIND_NONE, 0, 0, 0, 0},
    // The marks: created, changed and moved whatever the kind; a form
    // applied only for its own kind.
    {"created", 0, false, 0, CRT_SYM, 0, 0, 0, F::KIND_NONE, F::MARK_CREATED, 0, 0, 0},
    {"changed", FN, true, 0, CHG_SYM, 0, 0, 0, F::KIND_NONE, F::MARK_CHANGED, 0, 0, 0},
    {"moved code", FN, true, 0, MOV_SYM_KX, 0, 0, 0, F::KIND_NONE, F::MARK_MOVED, 0, 0, 0},
    {"moved variable", V, true, SYM_CHAR, SYM_MOVED_VARIABLE | ABS8_INF, 1, 0, 0, F::KIND_ABS8,
     F::MARK_MOVED | F::MARK_ABS8, 0, 1, 0},
    {"both forms on a 16-bit access: its own", V, true, 0, ABS8_INF | ABS16_INF, 0, 2, 0, F::KIND_ABS16, F::MARK_ABS16,
     0, 2, 0},
    {"16-bit form on an 8-bit access", V, true, SYM_CHAR, ABS16_INF, 1, 0, 0, F::KIND_ABS8, 0, 0, 1, 0},
    {"call form applied", FN, true, 0, IND_INF | CRT_SYM, 0, 0, 2, F::KIND_CALL, F::MARK_CALL | F::MARK_CREATED, 0, 0,
     2},
    {"call form on a deleted function", FN, true, 0, IND_INF | DEL_SYM, 0, 0, 2, F::KIND_DELETED, 0, 0x40, 0, 2},
    {"access forms on a deleted variable", V, true, SYM_CHAR, ABS8_INF | ABS16_INF | DEL_SYM, 1, 1, 0, F::KIND_DELETED,
     0, 0x40, 0, 0},
};

TEST(OCListFieldsTest, KindMarksAndCountsFollowTheFirstKindThatHolds) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        PVARI_OPT variable = {};
        PFUNC_OPT function = {};
        variable.abs8_cnt = c.abs8;
        variable.sabs_cnt = c.sabs;
        function.call_cnt = c.calls;
        SYM_OPT o = {};
        o.sym_opt_attr = c.attr;
        o.sym_opt_sizeinf = c.sizeinf;
        o.sym_opt_showinf = c.showinf;
        o.ref_cnt = 7;
        o.orgsize = 0x40;
        if (c.record) o.persymp = (c.attr & SYM_FUNCTION) ? static_cast<void*>(&function) : &variable;
        const F f = oc_listFieldsOf(o);
        EXPECT_EQ(f.m_kind, c.kind);
        EXPECT_EQ(f.m_marks, c.marks);
        EXPECT_EQ(f.m_count, 7u);
        EXPECT_EQ(f.m_deletedSize, c.deletedSize);
        EXPECT_EQ(f.m_accessCount, c.accessCount);
        EXPECT_EQ(f.m_callCount, c.callCount);
    }
}
}  // namespace
