// The branch optimizer of the PQ family (its code kind QC): which jump or
// call gets a shorter or longer form, which jump to the code that follows it
// goes (conditional jumps too), and which conditional jump over an
// unconditional one folds with it.  Ids 3 to 16 are conditional (k and k + 7
// test opposite conditions; 3-6 and 10-13 two bytes long, 7-9 and 14-16
// three), 17 the unconditional jump, 20 the subroutine call.  A jump
// record's attribute byte is its size code: 1 the one-byte form, 2 an 8-bit,
// 3 a 16-bit displacement, 4 an absolute address.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "OT/branch/cf_main.h"
#include "OT/branch/cf_main_wz.h"
#include "OT/iop/in_cainf_wz.h"

struct CODCH;

class OTCFOptQC : public OTCFOpt {
public:
    struct Template {
        uint8_t id;
        uint8_t bytes[4];
        uint8_t size;
        uint8_t code;
    };
    enum : uint16_t {
        CHANGE_NONE = CF_CHANGE_NONE,
        CHANGE_SHORTEN = CF_CHANGE_SHORTEN,
        CHANGE_EXPAND = CF_CHANGE_EXPAND,
        CHANGE_DELETE = CF_CHANGE_DELETE
    };

    // The family's description (see the WZ optimizer).
    static constexpr bool kHasMoves = false;
    static constexpr bool kKnowsTarget = false;
    using Jump = JSRINF_QC;
    static constexpr uint8_t JSRINF_QC::*kSizeCode = &JSRINF_QC::jsr_attribute;
    static constexpr int kSlots = 20;
    explicit OTCFOptQC(const OTPassContext& cx);
    // Every candidate of one section sub, as the WZ optimizer walks it.
    void optimizeDepOnCpu_inOBS(OTUdTree& tree, SCT_SUB_OPT* record) override;
    void finish() override { markGeneratedLabels(); }
    void initTemplates();
    void resetCandidate();

    OFFINF_QC* findCandidate();
    int getInstID(const OFFINF_QC* r) const;
    bool checkForbid(const OFFINF_QC* r);
    OFFINF_QC* getSkippedBranch(OFFINF_QC* p);
    bool checkBranchLength(const OFFINF_QC* p, uint16_t* direction, uint32_t* distance);
    uint32_t getTargetRelocation(const JSRINF_QC* j) const;
    uint8_t getSizeClass(uint16_t direction, uint32_t distance, const OFFINF_QC* p);
    bool checkOpSize_S(uint32_t distance, const OFFINF_QC* p);
    bool chk_Next_S(CMPosition sub, uint32_t offset);
    bool reachesWithoutCode(const OFFINF_QC* p, uint16_t direction, uint32_t target, CMPosition targetSub);
    uint16_t decideChgControl(const OFFINF_QC* p, uint16_t direction, uint32_t distance, uint8_t* newSlot,
                              const OFFINF_QC* folded);
    bool decideDeletable(const OFFINF_QC* p, uint16_t direction, uint32_t distance);
    bool decideChgCodeExp(const OFFINF_QC* p, uint32_t distance, uint8_t* newSlot);
    bool decideChgCodePrs(const OFFINF_QC* p, uint16_t direction, uint32_t distance, uint8_t* newSlot,
                          const OFFINF_QC* folded);
    // The displacement field's place in the instruction.
    static uint32_t fieldOffset(const JSRINF_QC* j);

    uint16_t makeCodeEditInfo(CODCH* change);
    uint16_t makeCodeDeleteInfo(OFFINF_QC* r, CODCH* change);
    virtual void chgBranchRel(OFFINF_QC* r, uint32_t relocation);
    // The labels of assembler pieces, as the WZ optimizer makes and marks them.
    CMPosition makeSymbolInAsmObj(const OFFINF_QC* r);
    void markGeneratedLabels();
    uint32_t m_labelCount = 0;

    // What the decisions ask of the link (see the WZ optimizer): the target
    // of a jump, a record's offset in its sub, addresses, alignments between
    // points, the gaps between two points of a sub, the jump lists of a sub,
    // whether a sub is compiler output, and whether a unit asks for its
    // jumps to keep their long forms.
    virtual bool getTarget(const OFFINF_QC* p, CMPosition* sub, uint32_t* offset, CMPosition* symbol);
    virtual uint32_t subOffsetOf(const OFFINF_QC* r);
    virtual uint32_t addressOf(CMPosition sub, uint32_t offset);
    virtual uint32_t getBetweenAlign(uint32_t offset1, uint32_t offset2, CMPosition sub1, CMPosition sub2);
    virtual bool getGapSizeBetweenTwoPoints(CMPosition sub, uint32_t from, uint32_t to, uint32_t* gap);
    virtual std::vector<JSRINF_QC*> jumpListsOf(CMPosition sub);
    virtual bool compiledSub(const OFFINF_QC* r);
    virtual bool keepsLongForms(const OFFINF_QC* r);
    virtual uint32_t subAlign(CMPosition sub);

    const OTPassContext m_cx;
    Template m_templates[kSlots];
    uint32_t m_largestAlign = 4;
    uint16_t m_speedSelected = 0;
    OFFINF_QC* m_cursor = nullptr;
    OFFINF_QC* m_candidate = nullptr;
    OFFINF_QC* m_toDelete = nullptr;
    OFFINF_QC* m_folded = nullptr;
    int32_t m_newSlot = -1;
    uint16_t m_direction = 0;
    uint16_t m_changeKind = CHANGE_NONE;
};

// The PQ relocation types of the jump forms.
enum : uint8_t { R_PY_DIR_PCREL8 = 4, R_PY_DIR_PCREL16 = 5, R_PY_DIR_PCREL3U = 27 };
