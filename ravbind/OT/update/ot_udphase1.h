// The first update phase: the new size of every edited symbol, the gaps and
// alignment inside functions, the placement of pieces and sections, and the
// object code of every section piece rebuilt from the old code, the edits
// and the family's fill bytes.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/update/ot_udphase.h"
#include "OT/update/ot_udtree.h"

class OBObject;
class OTUtility;
struct CODCH;
struct OFFINF_KX;
struct OR_A_GAP_INF;
struct SCT_SUB_OPT;

// The family's part of the first phase: its fill bytes, how a deleted
// function's offset records are marked, and how gaps follow the code in
// front of them.  Sizes the totals of the functions processed so far.
class OTUdPhase1Utility {
public:
    virtual ~OTUdPhase1Utility() {}
    virtual void deleteOffinf(OTURUdTreeSymNode* node) = 0;
    // The fill bytes of the link whose tables are handed.
    virtual void initFillPattern(const OCLinkTables& tables) = 0;
    // The new size of a gap whose code in front moved by delta bytes.
    virtual uint32_t calcGapSize(OTUtility* u, void* record, uint32_t delta);
    // Every gap of one function made again; the generated changes go into the
    // change list.  Gives the function's new size.
    virtual uint32_t updateGapsOfFunction(OTTablePos symNode, CMPoolList* changes);
    virtual uint32_t calcInstAlignGapSize(OR_A_GAP_INF* /*info*/, uint32_t /*delta*/) { return 0; }
    virtual CODCH* makeInstAlignChange(OTUtility* /*u*/, void* /*record*/, CMPosition /*objFilePos*/,
                                       uint32_t /*newSize*/) {
        return nullptr;
    }
    virtual const uint8_t* getFillPattern(uint32_t /*size*/, uint8_t /*kind*/) { return m_fill; }
    virtual bool isGapBeforeCode(OTUtility* /*u*/, void* /*record*/, uint32_t /*offset*/) { return false; }
    virtual uint8_t getNextCodeSizeOfInstAlign(CMPosition /*change*/, SCT_SUB_OPT* /*record*/,
                                               CMPoolList* /*changes*/) {
        return 0;
    }
    virtual void UpNodeOfFollowingFuncHeadGap(OTUdTree& /*tree*/, OTTablePos /*sub*/) {}
    virtual void UpNodeOfNextFuncHeadGapSizeChg(OTUdTree& /*tree*/, OTTablePos /*sub*/) {}
    virtual CMPosition getChangeAfterFunctionHead(OTTablePos /*symNode*/) { return nullptr; }
    virtual void deleteHeadGapOfDeletedFunction(OTUtility* /*u*/, void* /*record*/) {}
    // How far the offsets of a node's change records lie beyond the offsets
    // of its gap records (0: both count from one place).
    virtual uint32_t changeOffsetBase(OTURUdTreeSymNode* /*node*/) { return 0; }

    // Writes count fill bytes at offset of an object, repeating the pattern
    // for fills longer than it.
    void writeFill(OBObject* object, uint32_t offset, uint32_t count);
    const uint8_t* fillPattern() const { return m_fill; }
    uint32_t m_added = 0;
    uint32_t m_removed = 0;

protected:
    uint8_t m_fill[128] = {};
    uint32_t m_fillLength = 128;  // the bytes of the pattern that are set
};

class OTUdPhase1UtilityKX : public OTUdPhase1Utility {
public:
    void deleteOffinf(OTURUdTreeSymNode* node) override;
    // 32 no-operation words in the object's byte order.
    void initFillPattern(const OCLinkTables& tables) override;

    // Keeps the 4-byte literals of the symbols behind a node aligned.
    void keepLiteralAlignment(OTUdTree& tree, OTTablePos node);
    void padSymbolEnd(OTUdTree& tree, OTTablePos node);
    void fixLiteralAlignment(OTUdTree& tree, OTURUdTreeSymNode* current, OTURUdTreeSymNode* next,
                             OFFINF_KX* before, uint32_t newPosition, uint32_t oldPosition);
    // The end of a function whose tail was cut, placed for the literal the
    // pass keeps behind it; gives the new end.
    uint32_t alignFunctionEnd(OTUdTree& tree, OTTablePos node, OFFINF_KX* kept);
    uint32_t alignEndToPieceAlignment(OTUdTree& tree, OFFINF_KX* last, OFFINF_KX* before, OTTablePos node,
                                      OFFINF_KX* kept);
    uint32_t alignEndToWord(OTUdTree& tree, OFFINF_KX* last, OTTablePos node, OFFINF_KX* kept);

    // A node's new code from its old code and its edit items, at out.
    void writeNodeCode(OTUdTree& tree, OTTablePos node, uint32_t& out, OBObject* oldCode, OBObject* newCode);
    void writeEditedRange(OTURUdTreeSymNode* node, OTUdEditItem*& previous, OBObject* oldCode, OBObject* newCode,
                          uint32_t& out);
    static OTUdEditItem* nextEditItem(CMPosition& insertCursor, CMPosition& deleteCursor);
};

class OTUdPhase1UtilityVN : public OTUdPhase1Utility {
public:
    void deleteOffinf(OTURUdTreeSymNode* node) override;
    void initFillPattern(const OCLinkTables& tables) override;
};

class OTUdPhase1UtilityPQ : public OTUdPhase1Utility {
public:
    void deleteOffinf(OTURUdTreeSymNode* node) override;
    void initFillPattern(const OCLinkTables& tables) override;
};

class OTUdPhase1UtilityWZ : public OTUdPhase1Utility {
public:
    void deleteOffinf(OTURUdTreeSymNode* node) override;
    void initFillPattern(const OCLinkTables& tables) override;
    uint32_t calcInstAlignGapSize(OR_A_GAP_INF* info, uint32_t delta) override;
    CODCH* makeInstAlignChange(OTUtility* u, void* record, CMPosition objFilePos, uint32_t newSize) override;
    const uint8_t* getFillPattern(uint32_t size, uint8_t kind) override;
    bool isGapBeforeCode(OTUtility* u, void* record, uint32_t offset) override;
    uint8_t getNextCodeSizeOfInstAlign(CMPosition change, SCT_SUB_OPT* record, CMPoolList* changes) override;
    CMPosition getChangeAfterFunctionHead(OTTablePos symNode) override;
    void deleteHeadGapOfDeletedFunction(OTUtility* u, void* record) override;
    // The functions of a compiled code piece whose head gap must be made
    // again get nodes (flagged UDSYM_HEAD_ALIGN): every later function
    // without a node that has an instruction-alignment gap, and the function
    // in front of the first node's when that node changes its head.
    void UpNodeOfFollowingFuncHeadGap(OTUdTree& tree, OTTablePos sub) override;
    void UpNodeOfNextFuncHeadGapSizeChg(OTUdTree& tree, OTTablePos sub) override;
    // The passes' own: the head symbol of a node and the change at it.
    virtual CMPosition getHeadSymbol(OTURUdTreeSymNode* /*node*/) { return nullptr; }
    virtual CMPosition* getHeadChange(OTURUdTreeSymNode* /*node*/) { return nullptr; }
};

// The first phase.  The passes derive one class per family and supply the
// per-symbol hook and the node writer.
class OTUdPhase1 : public OTUdPhase {
public:
    OTUdPhase1(const OCLinkTables& tables, OTUdPhase1Utility* utility);
    void run(OTUdTree& tree) override;
    virtual void onSymbolNode(OTUdTree& tree, OTTablePos symNode) = 0;
    virtual void updateObjDepOnOpt(OTTablePos /*symNode*/, uint32_t& /*out*/, OBObject* /*oldCode*/,
                                   OBObject* /*newCode*/, OTUdTree& /*tree*/) {}
    virtual void onPiece(OTUdTree& /*tree*/, OTTablePos /*sub*/) {}
    virtual void deleteNodeRun(OTUdTree& tree, OTTablePos first, OTTablePos last);

    // A deleted node not handled yet, with the deleted nodes that follow it
    // without a hole, goes as one run.
    void deleteDeletedRun(OTUdTree& tree, OTTablePos symNode);
    // The optimizer records of a deleted function.
    void freeSymOpt(OTTablePos symNode);
    OTUdPhase1Utility* utility() const { return m_utility; }

protected:
    void updateSectionNode(OTUdTree& tree, OTTablePos secNode);
    void updateSection(OTUdTree& tree, OTTablePos secNode);
    void updateMirrorSection(OTUdTree& tree, OTTablePos secNode);
    void removeCoveredBlocks(OTTablePos sub);
    void rebuildPieceCode(OTTablePos sub, OTUdTree& tree);
    OTUdPhase1Utility* m_utility;
};
