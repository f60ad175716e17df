// The debugging-information phase: the DWARF tables the linker keeps for the
// output follow the moved, shortened and deleted code.
#pragma once
#include "OT/update/ot_udphase.h"

class DWMain;
class OBSectionSub;

class OTUdDwarfPhase : public OTUdPhase {
public:
    // Nothing to do for a link without debugging information.  Otherwise the
    // first phase has fixed every symbol node's new offset and size while the
    // symbols and pieces still stand where they were linked: each piece with
    // symbol nodes tells the DWARF manager its edits from its end to its
    // start, so that every edit is told at offsets that the edits told before
    // it have not moved.  A deleted symbol is told as a whole deletion (its
    // entries, public name, frame and line rows go); the items a pass edited
    // inside a function, a function's other change of size and the change of
    // the bytes between two nodes are told as edits inside the function or
    // outside any.
    void run(OTUdTree& tree) override;
    // Whether a node's bytes left the output: deleted, or keeping only its
    // room as fill.
    static bool isGone(const OTURUdTreeSymNode* n);

protected:
    // The piece's position in the link's piece list; null when it has none.
    static CMPosition piecePosition(const OTUdTree& tree, const OBSectionSub* piece);
    // One section piece's nodes, last first.
    virtual void updatePiece(DWMain& dwarf, OTUdTree& tree, OTTablePos sub);
};
