// The constant-data merge of the string unification pass: defined constants
// of 1, 2 or 4 bytes with equal values are kept once.  Per group of equal
// constants one member survives (the first global member with the group's
// alignment); every other member is deleted from the update tree and what
// referred to it refers to the survivor: the relocations that name it or an
// external reference bound to it, its reference count and its literal
// constants.  A group without such a member gets a copy of its first
// member's bytes behind the end of that member's piece, and every member
// goes.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <functional>
#include <vector>

#include "OT/setup/ot_passctx.h"
#include "OT/update/ur_opt.h"

class OBRelocationList;
struct SCT_SUB_OPT;
struct SYM_OPT;

// A copy of a member's bytes that stands for a group without a survivor.
struct OTSRCopy {
    CMPosition member;  // whose bytes the copy holds
    uint32_t align;
    uint32_t fill;  // the bytes in front of the copy
};

// The pass's tree over a family's deletion tree: the marks of the merge, the
// same for every family.
template <class Base>
class OTSRMergeTreeOf : public Base {
public:
    using Base::Base;
    using Base::markDeleted;
    using Copy = OTSRCopy;
    // The mark of a group's survivor on its node.
    static constexpr uint32_t kSurvivorMark = 0x200;
    // A copy node's place follows the nodes before it, rounded up to its
    // alignment; its size is the constant's.
    void recalcSymbolNode(OTTablePos node) override;
    // The survivor's node, made when it has none.
    OTTablePos markKept(CMPosition symbol);
    // A copy of a member's bytes behind the end of its piece, aligned, under
    // a new global symbol of the member's unit (copySymbol); the copy stands
    // for every member.  Null when the piece's alignment does not give the
    // copy its own.
    OTTablePos addAlignedCopy(CMPosition member, uint32_t align, CMPosition& copySymbol);
    // The copy a node holds; null for any other node.
    const Copy* copyOf(const OTURUdTreeSymNode* node) const;
    // The member's node, deleted, its references to go to the survivor.
    OTTablePos markDeleted(CMPosition symbol, CMPosition survivor);
    // The survivor of a deleted member; null for any other symbol.
    CMPosition redirectOf(CMPosition symbol) const;
    // Every relocation term that names a deleted member, itself or through
    // an external reference bound to it, names its survivor.  Answers the
    // number of terms changed.
    uint32_t redirectRelocations(OBRelocationList* list) const;
    uint32_t redirectRelocations() const { return redirectRelocations(this->m_cx.tables.m_relocations); }

private:
    std::unordered_map<CMPosition, CMPosition> m_redirects;
    std::unordered_map<CMPosition, Copy> m_copies;  // by the copy's symbol
};

// The KX pass's tree.
using OTSRUdTree = OTSRMergeTreeOf<OTURUdTree>;

// The first phase of the merge over a family's deletion phase (Base) and the
// pass's tree of that family: the deletion's, with the copies written behind
// the code of their pieces.
template <class Base, class Tree>
class OTSRUdPhase1Of : public Base {
public:
    using Base::Base;
    void onSymbolNode(OTUdTree& tree, OTTablePos node) override;
    void updateObjDepOnOpt(OTTablePos node, uint32_t& out, OBObject* oldCode, OBObject* newCode,
                           OTUdTree& tree) override;
};
using OTSRUdPhase1 = OTSRUdPhase1Of<OTURUdPhase1KX, OTSRUdTree>;

// The first relocation of every piece of constant data: the piece and the
// relocation's index in the link's list.
struct OTSRConstRelocation {
    CMPosition piece;
    uint32_t index;
};

// Whether the bytes of a symbol hold a relocation: 1 or 0.  The cursor
// remembers the piece last found; a run starts it afresh (reset), since the
// relocation list of one run is not that of the next.
class OTSRRelocationCursor {
public:
    void reset() { m_piece = nullptr; m_index = 0; }
    uint16_t isConstDataInRelocation(OBRelocationList* list, CMPosition symbol,
                                     const std::vector<OTSRConstRelocation>& firsts);

private:
    CMPosition m_piece = nullptr;
    uint32_t m_index = 0;
};

// Points every relocation term that names a deleted member (or an external
// reference bound to one) at the member's survivor; gives the terms changed.
uint32_t sr_redirectRelocations(OBRelocationList* list, const std::unordered_map<CMPosition, CMPosition>& redirects);

// Equal constants of one value, in the order the pass met them.
struct OTSRConstEntry {
    uint32_t value;
    CMPosition symbol;
};
using OTSRConstGroup = std::vector<OTSRConstEntry>;

// Enters a constant into the groups, kept in ascending value; constants of
// pieces that may overlay one another never meet.
void sr_enterConstant(std::vector<OTSRConstGroup>& list, uint32_t value, CMPosition symbol);

// How a family's update tree keeps a survivor, makes the aligned copy that
// stands for a group without one, and deletes a member in favour of the
// survivor (each false when the tree refuses); the family utility of the
// tree's pass answers the alignments.
struct OTSRMergeTree {
    std::function<bool(CMPosition)> keep;
    std::function<bool(CMPosition first, uint32_t align, CMPosition& copy)> copy;
    std::function<bool(CMPosition member, CMPosition survivor)> remove;
    OTUtility* utility;
};

// Keeps each group of two or more once, the same for every family: the
// survivor is the first global member of the group's alignment, else an
// aligned copy of the first member; the others go, and their references,
// counters and literal constants pass to it.  `protectedCounters` moves the
// 8-bit and short protected-area counts too.  Gives the members deleted.
uint32_t sr_mergeGroups(const OTSRMergeTree& tree, const std::vector<OTSRConstGroup>& list, bool protectedCounters);

// The merge's optimizer over the pass's tree of a family: the selection of
// the constants, their groups and the merge, the same for every family.  A
// family's file gives what differs: which pieces' constants may take part
// (checkFamily) and whether the protected-area counts pass to a survivor.
template <class Tree>
class OTSRSOptOf : public OTOpt {
public:
    explicit OTSRSOptOf(const OTPassContext& cx) : m_cx(cx) {}
    void optimize(OTUdTree& tree) override;
    // Whether the family lets the symbol of a piece take part: 1 or 0.
    virtual uint16_t checkFamily(const SCT_SUB_OPT* record, const SYM_OPT* symbol, uint8_t cpuKind) = 0;
    // Whether the 8-bit and short protected-area counts of a member pass to
    // its survivor with the other counts.
    virtual bool protectedCounters() const = 0;
    static const char* namePrefix() { return "___$$_SRSOpt_$$___"; }
    uint32_t mergedCount() const { return m_merged; }

protected:
    const OTPassContext m_cx;

private:
    using Entry = OTSRConstEntry;
    using Group = OTSRConstGroup;
    bool candidate(CMPosition symbol, uint32_t& value);
    void resolve(Tree& tree, std::vector<Group>& list);
    std::vector<OTSRConstRelocation> m_firsts;
    OTSRRelocationCursor m_cursor;
    uint32_t m_merged = 0;
};
using OTSRSOpt = OTSRSOptOf<OTSRUdTree>;

class OTSRSOptKX : public OTSRSOpt {
public:
    using OTSRSOpt::OTSRSOpt;
    uint16_t checkFamily(const SCT_SUB_OPT* record, const SYM_OPT* symbol, uint8_t cpuKind) override;
    bool protectedCounters() const override { return true; }
};

// The merge's run in the KX update (the family utility made by the caller):
// the tree, the optimizer and the phases.  Answers the number of members
// deleted.
uint32_t srs_run(const OTPassContext& cx, OTURKXUpdate& kx);
