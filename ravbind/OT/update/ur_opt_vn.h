// The unused-symbol deletion pass of the VN, PQ and WZ families.  The choice
// of what goes is the KX pass's, without the KX code records: a deleted
// symbol releases what the relocations of its bytes name.  The update is the
// family's own, over a tree whose deleted nodes keep no bytes.
#pragma once
#include <cstdint>

#include "OT/update/ot_udphase_vn.h"
#include "OT/update/ot_udphase_wz.h"
#include "OT/update/ur_opt.h"

class OBMapManageBinary;

// What the selection asks of a family's tree.
class OTURDeletionTree {
public:
    virtual ~OTURDeletionTree() {}
    // The node of a symbol, made when it has none, flagged deleted with no
    // bytes left; null when no node can be made.
    virtual OTTablePos markDeleted(CMPosition symbol) = 0;
};

// A family tree whose offsets inside a deleted node have no new place and
// whose offsets behind one move back by its old size.
template <class Base>
class OTURUdTreeOf : public Base, public OTURDeletionTree {
public:
    using Base::Base;
    int refineShiftInSymbol(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                            OTTablePos node) override;
    OTTablePos markDeleted(CMPosition symbol) override;
};
using OTURUdTreeVN = OTURUdTreeOf<OTUdTreeVN>;
using OTURUdTreeWZ = OTURUdTreeOf<OTUdTreeWZ>;

// The selection and cascade of the VN, PQ and WZ pass.
class OTUROptVN : public OTOpt {
public:
    // vn: the VN post-run step applies (labels of deleted functions go too).
    OTUROptVN(const OTPassContext& cx, OBMapManageBinary* map, bool vn)
        : m_cx(cx), m_map(map), m_names(cx, map), m_vn(vn) {}
    void optimize(OTUdTree& tree) override;
    // Deletes the symbol when nothing refers to it and nothing protects it,
    // then what only it referred to.
    void checkRemovable(OTURDeletionTree& tree, CMPosition symbol);
    // VN: a local label of a deleted function is deleted with it.
    void afterRun();
    void deleteTemporarySymbols() { m_names.deleteTemporarySymbols(); }
    uint32_t deletedCount() const { return m_deleted; }

private:
    bool removable(CMPosition symbol);
    void releaseReferences(OTURDeletionTree& tree, CMPosition symbol);
    void releaseReference(OTURDeletionTree& tree, CMPosition symbol);
    void addJumpTableInDelFunc(OTURDeletionTree& tree, const PFUNC_OPT* function);
    const OTPassContext m_cx;
    OBMapManageBinary* m_map;
    // The maker of the jump tables' temporary symbols.
    OTUROpt m_names;
    URReferrers m_referrers;
    bool m_vn;
    uint32_t m_deleted = 0;
};

// The VN section phase: a relocation that goes with deleted code takes its
// access back from the counts of the symbol it named.
class OTURUdSecPhaseVN : public OTUdSecPhaseVN {
public:
    OTURUdSecPhaseVN(OTUdSecPhaseUtilityVN* utility, OTUdTreeVN* tree, OBRelocationList* relocations)
        : OTUdSecPhaseVN(utility, tree), m_relocations(relocations) {}
    int updateOBRelocationDepOnOpt3(OTUdTree& tree, OTTablePos& sub, uint32_t index) override;

private:
    OBRelocationList* m_relocations;
};

// The pass's runs per family, called by ur_main.
void ur_mainVN(const OTPassContext& cx);
void ur_mainWZ(const OTPassContext& cx, bool pq);
