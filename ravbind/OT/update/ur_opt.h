// The unused-symbol deletion pass: functions and variables nothing refers to
// go, with whatever only they referred to, and the update frame removes their
// bytes, relocations and symbols from the output.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "OB/ob_symbl.h"
#include "OT/iop/in_cainf_function.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"
#include "OT/update/ot_udphase1.h"
#include "OT/update/ot_udsecphase.h"
#include "OT/update/ot_udsymphase.h"
#include "OT/update/ot_udtree_util.h"

class OBMapManageBinary;
class OTUdDwarfPhase;
struct OBRelocationTerm;
struct OBSymbol;
struct SCT_SUB_OPT;
struct JMPTBL_INF;
struct PFUNC_OPT;

// The relocations of the link that name each symbol (a term naming an
// external reference names its definition), and the symbols whose bytes hold
// them.  The reference counts come from the units' information; the
// relocations are what the output will hold: a symbol that a relocation names
// from outside its own bytes and outside every symbol deleted so far is still
// referred to, whatever the counts say (information that misses a reference
// must not leave a relocation naming a symbol that is gone).
class URReferrers {
public:
    void build(const OTPassContext& cx);
    bool referred(CMPosition symbol) const;

private:
    struct Place {
        CMPosition piece;
        uint32_t offset;
    };
    struct Holder {
        uint32_t value;
        uint32_t size;
        const OBSymbol* symbol;
    };
    bool dropped(const Place& place) const;
    std::unordered_map<CMPosition, std::vector<Place>> m_places;
    // Per piece, its defined symbols with bytes, by value.
    std::unordered_map<CMPosition, std::vector<Holder>> m_holders;
};

// Whether a symbol may go: nothing refers to it and nothing protects it (its
// unit's information, its piece, the entry, the map, a jump table of the
// function whose bytes are not known, a relocation that stays).  With the KX
// rules a function also stays when its piece's 16- or 32-byte alignment rests
// on its size, or when code elsewhere loads a literal of its pools.
bool ur_removable(const OTPassContext& cx, OBMapManageBinary* map, CMPosition symbol, bool kxRules,
                  const URReferrers* referrers = nullptr);

// What every family's deletion does once the tree has marked a symbol: the
// symbol is flagged unreferenced, counted, and named with its size for the
// list's "Delete Symbols" part.
void ur_recordDeletion(const OBSymbol* symbol, SYM_OPT* record, uint32_t& deleted);

// The calls a deleted function made that the compiler recorded as deletable:
// each callee loses the reference, and one left without any is offered to
// `cascade`, the family's own removal check.
template <class Cascade>
void ur_releaseCallees(const PFUNC_OPT* function, Cascade&& cascade) {
    for (const CALLDEL* d = static_cast<const CALLDEL*>(function->calldeltopp); d; d = d->next) {
        oc_poll();
        const OBSymbol* callee = OBSymbolList::at(d->callee);
        SYM_OPT* co = callee ? oc_findSymOpt(callee) : nullptr;
        if (!co) continue;
        if (co->ref_cnt) --co->ref_cnt;
        if (!co->ref_cnt) cascade(d->callee);
    }
}

// The pass's tree: a node's offset from the one before and, unless deleted,
// its size from its edits; an offset inside a deleted node has no new place.
class OTURUdTree : public OTUdTree {
public:
    OTURUdTree(const OTPassContext& cx, OTUdTreeUtilityKX* utility) : OTUdTree(cx, utility), m_kx(utility) {}
    void recalcSymbolNode(OTTablePos node) override;
    int refineShiftInSymbol(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                            OTTablePos node) override;
    // Within the node the offset's floor finds, when no other node shares
    // its key (the floor of equal keys need not be the same node for every
    // offset), from the KX utility's stretch.  A stretch holds no deletion
    // point, where a tree of this one may answer otherwise than -3.
    bool shiftStretch(OTTablePos sub, uint32_t offset, uint32_t& from, uint32_t& to) override;
    // The node of a symbol, made when it has none, flagged deleted with no
    // bytes left.
    OTTablePos markDeleted(CMPosition symbol);

private:
    OTUdTreeUtilityKX* m_kx;
};

class OTUROpt : public OTOpt {
public:
    OTUROpt(const OTPassContext& cx, OBMapManageBinary* map) : m_cx(cx), m_map(map) {}
    void optimize(OTUdTree& tree) override;
    void afterRun() {}
    // Deletes the symbol when nothing refers to it and nothing protects it,
    // then what only it referred to.
    void checkRemovable(OTURUdTree& tree, CMPosition symbol);
    // The symbols made to cover the jump tables of deleted functions get the
    // delete mark once the update has removed their bytes.
    void deleteTemporarySymbols();
    static const char* namePrefix() { return "___$$_UROpt_$$___"; }
    // The bytes of a jump table that lies outside its function: the run of
    // 4-byte relocated entries from the table's offset in its section piece,
    // up to the next symbol there; 0 when no entry is relocated there or the
    // table starts inside another symbol.
    static uint32_t jumpTableSize(const OTPassContext& cx, const JMPTBL_INF* table);
    // The jump tables outside a deleted function go with it, each under a
    // symbol made to cover it.
    void addJumpTableInDelFunc(OTURUdTree& tree, const PFUNC_OPT* function);
    // A symbol of the unit at a section offset of the piece, with a size,
    // marked made by the optimizer; null when no name is left.
    CMPosition makeSymbolForEdit(const SCT_SUB_OPT* record, CMPosition objFilePos, uint32_t offset, uint32_t size);
    uint32_t deletedCount() const { return m_deleted; }

private:
    bool removable(CMPosition symbol);
    void releaseReferencesKX(OTURUdTree& tree, CMPosition symbol);
    void releaseReference(OTURUdTree& tree, CMPosition symbol);
    void releaseRelocationTerms(OTURUdTree& tree, uint32_t index);
    const OTPassContext m_cx;
    OBMapManageBinary* m_map;
    URReferrers m_referrers;
    uint32_t m_counter = 0;
    uint32_t m_deleted = 0;
};

class OTURUdPhase1KX : public OTUdPhase1 {
public:
    OTURUdPhase1KX(const OCLinkTables& tables, OTUdPhase1UtilityKX* utility, OTUdTreeUtilityKX* treeUtility)
        : OTUdPhase1(tables, utility), m_kx(utility), m_tree(treeUtility) {}
    void onSymbolNode(OTUdTree& tree, OTTablePos node) override;
    void updateObjDepOnOpt(OTTablePos node, uint32_t& out, OBObject* oldCode, OBObject* newCode,
                           OTUdTree& tree) override {
        m_kx->writeNodeCode(tree, node, out, oldCode, newCode);
    }

private:
    // The records of a deleted function's code, and the literal counts of
    // the loads in it.
    void releaseCode(OTURUdTreeSymNode* node);
    OTUdPhase1UtilityKX* m_kx;
    OTUdTreeUtilityKX* m_tree;
};

// The deletion's symbol phase: a literal constant whose place went with the
// deleted code (the tree answers -1 or -3 for it) names its symbol itself
// from then on, its offset 0 and its reset mark set, so that no later update
// moves it again; the phase has reported its old offset.  Every family's
// deletion runs it.
class OTURUdSymPhase : public OTUdSymPhase {
public:
    using OTUdSymPhase::OTUdSymPhase;
    void setLconstValue(OTUdTree& tree, OTTablePos sub, OBSymbol* symbol, LCONST* lconst, uint32_t newSymbol,
                        uint32_t newTarget, int result) override;
};

class OTURUdSecPhase : public OTUdSecPhase {
public:
    using OTUdSecPhase::OTUdSecPhase;
    void updateLabelRecord(OTTablePos node, void* record, uint32_t base) override;
    OTUdTree* m_treeForLabels = nullptr;
};

// The KX update of a pass that edits code: the utilities its tree and phases
// share, and the four phases in their order (code, debugging information,
// symbols, sections).  `prepare` hands the runner the pass's tree (made over
// `treeUtility`), its optimizer and the phases, and makes the tree ready; a
// pass with a first phase of its own (made over `phase1Utility` and
// `treeUtility`) gives it, the others get the deletion's; so with a section
// phase of its own (made over `secUtility`) and a symbol phase of its own
// (made over `symUtility`).
struct OTURKXUpdate {
    OTUdTreeUtilityKX treeUtility;
    OTUdPhase1UtilityKX phase1Utility;
    OTUdSymPhaseUtilityKX symUtility;
    OTUdSecPhaseUtilityKX secUtility;
    void prepare(OTOptRunner& runner, OTUdTree* tree, OTOpt* optimizer, OTUdPhase1* phase1 = nullptr,
                 OTUdSecPhase* sections = nullptr, OTUdDwarfPhase* dwarf = nullptr, OTUdSymPhase* symbols = nullptr);
};

// The pass's entry (optimize item symbol_delete), called by the optimizer's
// driver when the output has an entry point.
void ur_main(const OTPassContext& cx);
