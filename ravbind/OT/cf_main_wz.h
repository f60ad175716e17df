// The branch optimizer of the WZ family: which branch or call of a piece
// gets a shorter or longer form, which unconditional branch to the next
// instruction goes, and which conditional branch over an unconditional one
// folds with it into one branch of the opposite condition; and the change
// records those decisions make.  Branch ids 1 to 14 are conditional (k and
// k + 7 test opposite conditions), 15 the unconditional branch, 16 the
// relative call, 17 and 18 the jump and the call through a register; ids 19
// and 20 are never changed.  Size codes: 1 one byte with a 3-bit
// displacement, 2, 3, 4 an 8-, 16- or 24-bit displacement, 5 the register
// form.
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"
#include "OT/cf_main.h"
#include "OT/in_cainf_wz.h"

struct CODCH;

class OTCFOptWZ : public OTCFOpt {
public:
    struct Template {
        uint8_t id;
        uint8_t bytes[4];
        uint8_t size;
        uint8_t code;
    };
    enum : uint16_t { CHANGE_NONE = 0, CHANGE_SHORTEN = 1, CHANGE_EXPAND = 2, CHANGE_DELETE = 3 };

    OTCFOptWZ();
    // Edits are made only through the decisions below; the pass over a
    // link's pieces is not part of this optimizer yet.
    void optimizeDepOnCpu_inOBS(OTUdTree&, SCT_SUB_OPT*) override {}
    void initTemplates();
    void resetCandidate();

    OFFINF_WZ* findCandidate();
    int getInstID(const OFFINF_WZ* r) const;
    virtual bool checkForbid(const OFFINF_WZ* r);
    OFFINF_WZ* getSkippedBranch(OFFINF_WZ* p);
    virtual bool checkBranchLength(const OFFINF_WZ* p, uint16_t* direction, uint32_t* distance, uint32_t* target);
    virtual bool getTarget(const OFFINF_WZ* p, CMPosition* sub, uint32_t* offset, CMPosition* symbol);
    uint32_t getTargetRelocation(const JSRINF_WZ* j);
    uint8_t getSizeClass(uint16_t direction, uint32_t distance, const OFFINF_WZ* p, const OFFINF_WZ* folded);
    bool checkOpSize_S(uint32_t distance, const OFFINF_WZ* p, const OFFINF_WZ* folded);
    virtual bool chk_Stride_S(CMPosition sub, uint32_t offset, const OFFINF_WZ* folded);
    uint16_t decideChgControl(const OFFINF_WZ* p, uint16_t direction, uint32_t distance, uint32_t target,
                              uint8_t* newSlot, const OFFINF_WZ* folded);
    bool decideDeletable(const OFFINF_WZ* p, uint16_t direction, uint32_t distance, uint32_t target);
    bool decideChgCodeExp(const OFFINF_WZ* p, uint16_t direction, uint32_t distance, uint32_t target,
                          uint8_t* newSlot, const OFFINF_WZ* folded);
    bool decideChgCodePrs(const OFFINF_WZ* p, uint16_t direction, uint32_t distance, uint32_t target,
                          uint8_t* newSlot, const OFFINF_WZ* folded);
    // The alignment that applies between two points (1 when none).
    virtual uint32_t getBetweenAlign(uint32_t offset1, uint32_t offset2, CMPosition sub1, CMPosition sub2);

    // The change records of the current candidate: 1 when made.
    uint16_t makeCodeEditInfo(CODCH* change);
    uint16_t makeCodeEditInfo_1to1(CODCH* change);
    uint16_t makeCodeDeleteInfo(OFFINF_WZ* r, CODCH* change);
    virtual void chgBranchRel(OFFINF_WZ* r, uint32_t relocation);
    // A label symbol over the whole section sub of the record, so that a
    // candidate of an assembler piece lies in a function symbol; and, after
    // the run, the labels made marked for deletion.
    CMPosition makeSymbolInAsmObj(const OFFINF_WZ* r);
    void markGeneratedLabels();
    uint32_t m_labelCount = 0;

    // What the decisions ask of the link: a record's offset in its linker
    // section sub, whether its unit was assembled from assembly source, an
    // address, whether two subs are placed by one start group, and the
    // offset chains of a sub.
    virtual uint32_t subOffsetOf(const OFFINF_WZ* r);
    virtual bool fromAssemblySource(const OFFINF_WZ* r);
    virtual uint32_t addressOf(CMPosition sub, uint32_t offset);
    virtual bool sameStart(CMPosition sub1, CMPosition sub2);
    virtual std::vector<OFFINF_WZ*> chainsOf(CMPosition sub);

    Template m_templates[28];
    uint32_t m_largestAlign = 4;
    OFFINF_WZ* m_cursor = nullptr;
    OFFINF_WZ* m_candidate = nullptr;
    OFFINF_WZ* m_toDelete = nullptr;
    OFFINF_WZ* m_folded = nullptr;
    int32_t m_newSlot = -1;
    uint32_t m_targetAddress = 0;
    uint16_t m_direction = 0;
    uint16_t m_changeKind = CHANGE_NONE;
};

// The WZ relocation types of the branch forms.
enum : uint8_t { R_WZ_DIR24S_PCREL = 9, R_WZ_DIR16S_PCREL = 10, R_WZ_DIR8S_PCREL = 11, R_WZ_DIR3U_PCREL = 18 };

// The labels of the branch optimizers: the next free name of the prefix and
// the counter, made in the unit and section sub given; the labels up to the
// counter marked for deletion, the counter back at 0.
CMPosition cf_makeLabelSymbol(uint32_t& counter, CMPosition objFile, CMPosition sub);
void cf_markGeneratedLabels(uint32_t& counter);
