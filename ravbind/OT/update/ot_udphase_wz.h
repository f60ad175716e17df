// The WZ and PQ update of a pass that edits code.  As in the VN update, each
// edit is a code-change record (CODCH, chg_ob_off an offset of its section
// piece) filed in the change list of the symbol node that holds it; the tree
// answers how far an old offset moves.  The first phase sizes every node from
// its records and the alignment and origin gaps of its function, whose
// changes it files beside the pass's, and writes the node's code; the symbol
// and section phases move symbols, function records, offset records and
// relocations.
#pragma once
#include <cstdint>
#include <vector>

#include "OT/update/ot_udphase.h"
#include "OT/update/ot_udphase1.h"
#include "OT/update/ot_udphase_vn.h"
#include "OT/update/ot_udsecphase.h"
#include "OT/update/ot_udsymphase.h"
#include "OT/update/ot_udtree_util.h"

struct CODCH;

// The tree: the VN tree's filing and shifts; it owns the records filed
// through it.
class OTUdTreeWZ : public OTUdTreeVN {
public:
    using OTUdTreeVN::OTUdTreeVN;
    ~OTUdTreeWZ() override;
    // Files a record made with std::calloc; the tree frees it.  Null, and the
    // record freed, when no symbol of the piece covers the edit.
    OTTablePos fileOwned(const OBSectionSub* piece, CODCH* record);

protected:
    std::vector<CODCH*> m_owned;
};

// The families' first-phase utilities of these passes: the gap records of a
// function count from its object piece, its edits from its section piece.
class OTCFUdPhase1UtilityWZ : public OTUdPhase1UtilityWZ {
public:
    uint32_t changeOffsetBase(OTURUdTreeSymNode* node) override { return node->getObjectOffset(); }
    // A node's head is its symbol; the change at its head is the first of
    // the pass's changes at the symbol's start (null when none).
    CMPosition getHeadSymbol(OTURUdTreeSymNode* node) override { return node->symbol; }
    CMPosition* getHeadChange(OTURUdTreeSymNode* node) override;

private:
    CMPosition m_headChange = nullptr;
};
class OTCFUdPhase1UtilityPQ : public OTUdPhase1UtilityPQ {
public:
    uint32_t changeOffsetBase(OTURUdTreeSymNode* node) override { return node->getObjectOffset(); }
};

// The first phase: a node's gaps follow its edits, its new size is what the
// gap update gives, its code is its old code with every record applied.
class OTUdPhase1WZ : public OTUdPhase1 {
public:
    OTUdPhase1WZ(const OCLinkTables& tables, OTUdPhase1Utility* utility) : OTUdPhase1(tables, utility) {}
    void onSymbolNode(OTUdTree& tree, OTTablePos node) override;
    void updateObjDepOnOpt(OTTablePos node, uint32_t& out, OBObject* oldCode, OBObject* newCode,
                           OTUdTree& tree) override;
};

// The addends of the link's relocations that name a symbol of an edited
// piece plus an addend: the place the two name together keeps being named,
// wherever the edits between the symbol and that place move it.  Runs
// before the symbols take their new values.  A section symbol's place
// follows its section's records instead.
class OTUdAddendPhaseWZ : public OTUdPhase {
public:
    void run(OTUdTree& tree) override;
};

// The update of a WZ or PQ pass: the utilities its tree and phases share, and
// the four phases in their order.  `prepare` hands the runner the tree (made
// over `treeUtility`), the optimizer and the phases, and makes the tree ready.
struct OTWZUpdate {
    explicit OTWZUpdate(bool pq) : m_pq(pq) {}
    OTUdTreeUtilityWZ treeUtilityWZ;
    OTUdTreeUtilityPQ treeUtilityPQ;
    OTCFUdPhase1UtilityWZ phase1WZ;
    OTCFUdPhase1UtilityPQ phase1PQ;
    OTUdSymPhaseUtilityWZ symWZ;
    OTUdSymPhaseUtilityPQ symPQ;
    OTUdSecPhaseUtilityWZ secWZ;
    OTUdSecPhaseUtilityPQ secPQ;
    OTUdTreeUtility* treeUtility() { return m_pq ? static_cast<OTUdTreeUtility*>(&treeUtilityPQ) : &treeUtilityWZ; }
    OTUdSymPhaseUtility* symUtility() { return m_pq ? static_cast<OTUdSymPhaseUtility*>(&symPQ) : &symWZ; }
    // A pass with a first, section or symbol phase of its own hands them in.
    void prepare(OTOptRunner& runner, OTUdTreeWZ* tree, OTOpt* optimizer, OTUdPhase1* phase1 = nullptr,
                 OTUdSecPhase* sections = nullptr, OTUdDwarfPhase* dwarf = nullptr, OTUdSymPhase* symbols = nullptr);

private:
    bool m_pq;
};
