// What a linked reference knows of its symbol reaches the definition's record:
// the stack size it assumes (with message 103 on a conflict, once per
// definition and only with the stack option), its address-taking, its
// register-parameter mode (2402 and the mix mark on a conflict) and its near
// and even-address access; an unlinked reference gives nothing.
#include <cstdlib>
#include <string>

#include "CM/tests/rb_test_util.h"
#include "OB/ob_obfil.h"
#include "OB/ob_symbl.h"
#include "OT/iop/in_devtb_refinfo.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/iop/in_cainf_state.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_frtbl.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
// Runs a table of reference and definition pairs through in_RefInfo_to_DefInfo_Sub and compares
// the definition's record and the printed messages with the row. Each row builds its own files,
// module block, symbol list and two symbols named "_f", joined by the reference's m_link. The
// optimizer records hang on the symbols, so the call is given just the reference's position and
// the effect is read back from the definition's record. Output is collected after both calls, and
// the hand-made records are released before the next row.
class OTRefInfoTest : public RBTest {};

// Each search resumes one character past the last hit, so overlapping matches would count too.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(OTRefInfoTest, ReferenceInformationReachesTheDefinition) {
    // Stands for an unknown stack size on either side: in the first row a definition holding it
    // takes the reference's 48 without message 103.
    const uint32_t none = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        int stack;
        uint16_t linkStatus;
        bool defIsC;
        uint16_t refAttr, defAttr;  // SYM_FUNCTION or SYM_VARIABLE and further bits
        uint16_t refAttr2;
        uint32_t refSize;           // none: the reference gives no size
        // With this bit the definition's size stands even against a larger one: 32 against 40
        // stays 32 and gives one message, while without it 16 against 24 becomes 24.
        uint16_t defFlags;          // 0x0001 the definition's own size
        uint32_t defSize;
        uint32_t wantSize;
        uint16_t wantAttr, wantAttr2, wantForbid;
        size_t messages103, messages2402;
    } cases[] = {
        {"unknown size takes the reference's", 1, 1, false, SYM_FUNCTION, SYM_FUNCTION, 0, 48, 0, none, 48,
         SYM_FUNCTION, 0, 0, 0, 0},
        {"own size kept, conflict reported", 1, 1, false, SYM_FUNCTION, SYM_FUNCTION, 0, 40, 0x0001, 32, 32,
         SYM_FUNCTION, 0, 0, 1, 0},
        {"larger size wins outside compiled modules", 1, 1, false, SYM_FUNCTION, SYM_FUNCTION, 0, 24, 0, 16, 24,
         SYM_FUNCTION, 0, 0, 1, 0},
        {"no message without the stack option", 0, 1, false, SYM_FUNCTION, SYM_FUNCTION, 0, 24, 0, 16, 24,
         SYM_FUNCTION, 0, 0, 0, 0},
        {"a compiled definition keeps its size", 1, 1, true, SYM_FUNCTION, SYM_FUNCTION, 0, 24, 0, 16, 16,
         SYM_FUNCTION, 0, 0, 1, 0},
        {"unlinked reference gives nothing", 1, 0, false, SYM_FUNCTION | SYM_ADR_REF, SYM_FUNCTION, SYM_EVENACCESS, 24,
         0, 16, 16, SYM_FUNCTION, 0, 0, 0, 0},
        {"address taken", 1, 1, false, SYM_FUNCTION | SYM_ADR_REF, SYM_FUNCTION, 0, none, 0, 16, 16,
         SYM_FUNCTION | SYM_ADR_REF, 0, 0, 0, 0},
        {"even and near access", 1, 1, false, SYM_VARIABLE, SYM_VARIABLE, SYM_EVENACCESS | SYM_NEARKEY_8, none, 0, 0,
         0, SYM_VARIABLE, SYM_EVENACCESS | SYM_NEARKEY_8, SYM_VAR_FORBID, 0, 0},
        {"three-register mode taken by a plain definition", 1, 1, false, SYM_FUNCTION | SYM_OWN_RGPAR3, SYM_FUNCTION,
         0, none, 0, 16, 16, SYM_FUNCTION | SYM_OWN_RGPAR3, 0, 0, 0, 0},
        {"three-register mode against a compiled function", 1, 1, true, SYM_FUNCTION | SYM_OWN_RGPAR3, SYM_FUNCTION,
         0, none, 0, 16, 16, SYM_FUNCTION, 0, SYM_RGPARMIX, 0, 1},
        {"three-register mode against a compiled variable", 1, 1, true, SYM_VARIABLE | SYM_OWN_RGPAR3, SYM_VARIABLE,
         0, none, 0, 0, 0, SYM_VARIABLE, 0, SYM_RGPARMIX, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OBObjectFileList files;
        CMPosition refFile = files.add(0), defFile = files.add(0);
        MDL_OPT* module = oc_make<MDL_OPT>();
        // OBJ_C on the definition's module is what makes a row "compiled"; the reference's file
        // gets no module block.
        module->mdl_inf = c.defIsC ? OBJ_C : 0;
        oc_setMdlOpt(OBObjectFileList::at(defFile), module);
        OBSymbolList list;
        // Both symbols are STT_FUNC even in the variable rows, so there the kind is told by the
        // attribute bits of the optimizer record alone.
        const uint8_t info = STB_GLOBAL << 4 | STT_FUNC;
        CMPosition refPos = list.insertBeforeSymbol(nullptr, "_f", info, nullptr, nullptr, false);
        CMPosition defPos = list.insertBeforeSymbol(nullptr, "_f", info, nullptr, nullptr, false);
        ASSERT_TRUE(refPos && defPos);
        OBSymbol* reference = OBSymbolList::at(refPos);
        OBSymbol* definition = OBSymbolList::at(defPos);
        reference->m_sectionIndex = SHN_UNDEF;
        // The link itself is set in every row, so the unlinked row differs by this status alone:
        // its size 24, address-taking and even-access bits must all stay behind.
        reference->m_linkStatus = c.linkStatus;
        definition->m_sectionIndex = 1;
        reference->m_link = defPos;
        // The attribute decides the type of the record behind persymp. The two must agree, because
        // persymp is later cast by the same SYM_FUNCTION bit.
        auto make = [](OBSymbol* s, CMPosition file, uint16_t attr, uint16_t attr2) {
            SYM_OPT* r = oc_make<SYM_OPT>();
            r->objfil_posp = file;
            r->sym_opt_attr = attr;
            r->sym_opt_attr2 = attr2;
            if (attr & SYM_FUNCTION) r->persymp = oc_make<PFUNC_OPT>();
            else r->persymp = oc_make<PVARI_OPT>();
            oc_symOptOf(s) = r;
            return r;
        };
        SYM_OPT* ro = make(reference, refFile, c.refAttr, c.refAttr2);
        SYM_OPT* dopt = make(definition, defFile, c.defAttr, 0);
        // Testing the reference's attribute is enough for both casts, since every row gives its
        // two symbols the same kind.
        if (c.refAttr & SYM_FUNCTION) {
            auto* rp = static_cast<PFUNC_OPT*>(ro->persymp);
            rp->stacksize = c.refSize;
            // The reference's flag is set only when the row gives a size, so an absent size
            // differs from a given one in both fields.
            rp->stack_flags = c.refSize == none ? 0 : 0x0002;
            auto* dp = static_cast<PFUNC_OPT*>(dopt->persymp);
            dp->stacksize = c.defSize;
            dp->stack_flags = c.defFlags;
        }
        // A second reference of the same size: one message per definition.
        OCLinkTables tables;
        // Tables and reader are new for each row, so nothing they gather carries over to the next.
        INReaderState reader;
        in_RefInfo_to_DefInfo_Sub(tables, reader, refPos, c.stack);
        // This matters most where the definition keeps its size: 16 against 24 in a compiled
        // module still differs on the second call, yet one message is expected. Where 24 was taken
        // over, the sizes already agree.
        in_RefInfo_to_DefInfo_Sub(tables, reader, refPos, c.stack);
        in_Free_Unmatched_References(tables);
        in_Free_SNI_OWN_List(reader);
        std::string printed = flushed();
        // A variable's persymp is a PVARI_OPT, so the stack size may be read for functions only.
        if (c.defAttr & SYM_FUNCTION) {
            EXPECT_EQ(static_cast<PFUNC_OPT*>(dopt->persymp)->stacksize, c.wantSize);
        }
        EXPECT_EQ(dopt->sym_opt_attr, c.wantAttr);
        EXPECT_EQ(dopt->sym_opt_attr2, c.wantAttr2);
        EXPECT_EQ(dopt->sym_opt_forbid, c.wantForbid);
        EXPECT_EQ(count(printed, "L0103"), c.messages103) << printed;
        EXPECT_EQ(count(printed, "L2402"), c.messages2402) << printed;
        for (OBSymbol* s : {reference, definition}) {
            oc_freeSymOptRecord(oc_findSymOpt(s));
            // Cleared so that the symbol does not go on naming a freed record while the list is
            // still alive.
            oc_symOptOf(s) = nullptr;
        }
        std::free(module);
        oc_setMdlOpt(OBObjectFileList::at(defFile), nullptr);
    }
}
}  // namespace
