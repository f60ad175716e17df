// The VN update of a pass that edits code.  A VN pass files each edit as a
// code-change record (CODCH, chg_ob_off an offset of its section piece) in
// the change list of the symbol node that holds it: a replaced instruction
// (old and new size), a deleted one (new size 0) or an inserted one (old
// size 0).  The tree answers how far an old offset moves and what becomes of
// a relocation in edited code; the first phase sizes every node from its
// records and writes its code; the section phase places the records a pass
// made for inserted instructions and binds the relocations made for them.
//
// A shift is a direction (+1, -1 or 0) and a magnitude, as everywhere in the
// update frame.
#pragma once
#include <cstdint>
#include <vector>

#include "OT/update/ot_udphase.h"
#include "OT/update/ot_udphase1.h"
#include "OT/update/ot_udsecphase.h"
#include "OT/update/ot_udsymphase.h"
#include "OT/update/ot_udtree.h"
#include "OT/update/ot_udtree_util.h"

class OBObject;
class OTUdDwarfPhase;
class OBSectionSub;
struct CODCH;

// Flag of a symbol node that holds edit records of a VN pass.
enum : uint32_t { VNUD_EDITS = 0x2000 };

class OTUdTreeVN : public OTUdTree {
public:
    using OTUdTree::OTUdTree;

    // Files a record in the node of the symbol whose range holds the edited
    // bytes (made when missing) and marks the node.  The list stays in
    // ascending chg_ob_off; records of one offset keep their filing order.
    // Null, and nothing filed, when no symbol of the piece covers the edit.
    OTTablePos addEdit(OTUdTreeSubNode* sub, CODCH* record);
    OTTablePos addEdit(const OBSectionSub* piece, CODCH* record);
    // Files a record in a given node.
    void fileEdit(OTTablePos node, CODCH* record);

    // The shift inside a node: the growth of the records in front of the
    // offset.  An insertion at the offset counts in front of it (what stood
    // there now follows the inserted code); an offset inside a deleted
    // instruction has no new place (-1); one inside a replaced instruction
    // keeps its distance from the instruction's start, up to the new end.
    int refineShiftInSymbol(OTTablePos& sub, int32_t& direction, uint32_t& magnitude, uint32_t offset,
                            OTTablePos node) override;
    // The new offset of an old offset of a piece, -1 when it has none.
    int newOffsetOf(OTTablePos sub, uint32_t offset, uint32_t& newOffset);
    // The new offset of the code a record inserted or replaced; false when
    // the record is not in the piece's tree.
    bool newOffsetOfRecord(OTTablePos sub, const CODCH* record, uint32_t& newOffset);

    // What becomes of a relocation (its place in the link's list) at an old
    // offset of a piece: -1 it lies in edited code and no record carries it;
    // 1 it moves to newOffset.  A relocation a record carries keeps its
    // distance from the start of the record's code; one whose offset is
    // unknown (made for an inserted instruction, offset -1) takes the
    // record's new place plus the operand's place in it.
    int relocationFate(OTTablePos sub, uint32_t offset, uint32_t relPos, uint32_t& newOffset);
    // The record of a piece's edits that carries a relocation, null when none.
    const CODCH* recordCarrying(OTTablePos sub, uint32_t relPos) const;
    // True when a relocation lies in edited code: in the span of the record
    // that carries it (old bytes or new form, whichever is longer), or inside
    // the old bytes of a replaced instruction.  Its new place is then
    // relocationFate's, not the shift of its offset.
    bool insideEdit(OTTablePos sub, uint32_t offset, uint32_t relPos) const;

    // A node's new code: its old code with every record applied.
    static std::vector<uint8_t> rebuildCode(const OTURUdTreeSymNode* node, const uint8_t* oldCode);
    // Writes a node's new code at out (when there is a new object) and moves
    // out past it; false, and nothing written, when the code does not come
    // to the node's new size.
    static bool writeNodeCode(const OTURUdTreeSymNode* node, uint32_t& out, OBObject* oldCode, OBObject* newCode);
};

// Where an inserted instruction's address operand lies in its code: the
// byte behind the operation byte of an @aa:24 jump or call, two bytes in for
// @aa:32 (its code is 6 bytes long).
uint32_t ot_vnOperandPlace(const CODCH* record);

// The first phase: a node's new size is its old size plus the growth of its
// records; its code is its old code with the records applied.
class OTUdPhase1VN : public OTUdPhase1 {
public:
    OTUdPhase1VN(const OCLinkTables& tables, OTUdPhase1UtilityVN* utility) : OTUdPhase1(tables, utility) {}
    void onSymbolNode(OTUdTree& tree, OTTablePos node) override;
    void updateObjDepOnOpt(OTTablePos node, uint32_t& out, OBObject* oldCode, OBObject* newCode,
                           OTUdTree& tree) override;
};

// The section phase: a record a pass made for an inserted instruction takes
// the new place of the insertion at its old offset; relocations in edited
// code go unless a record carries them.
class OTUdSecPhaseVN : public OTUdSecPhase {
public:
    explicit OTUdSecPhaseVN(OTUdSecPhaseUtilityVN* utility, OTUdTreeVN* tree, const OBStartList* starts = nullptr)
        : OTUdSecPhase(utility, starts), m_tree(tree) {}
    void updateLabelRecord(OTTablePos node, void* record, uint32_t base) override;
    int updateOBRelocationDepOnOpt3(OTUdTree& tree, OTTablePos& sub, uint32_t index) override;
    bool editDecides(OTUdTree& tree, OTTablePos sub, uint32_t index) override;

protected:
    OTUdTreeVN* m_tree;
};

// The VN update of a pass: the utilities its tree and phases share, and the
// four phases in their order (code, debugging information, symbols,
// sections).  `prepare` hands the runner the pass's tree (made over
// `treeUtility`), its optimizer and the phases, and makes the tree ready; a
// pass with a first, section or symbol phase of its own gives it (made over
// `phase1Utility`, `secUtility` or `symUtility`), the others get the ones
// above.
struct OTVNUpdate {
    OTUdTreeUtilityVN treeUtility;
    OTUdPhase1UtilityVN phase1Utility;
    OTUdSymPhaseUtilityVN symUtility;
    OTUdSecPhaseUtilityVN secUtility;
    void prepare(OTOptRunner& runner, OTUdTreeVN* tree, OTOpt* optimizer, OTUdPhase1* phase1 = nullptr,
                 OTUdSecPhase* sections = nullptr, OTUdDwarfPhase* dwarf = nullptr, OTUdSymPhase* symbols = nullptr);
};
