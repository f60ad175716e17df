// The symbol update phase: every linker symbol takes its new value and size
// from the tree, the functions an optimization deleted are reported, and the
// records counted from a function (jump tables, forbidden ranges, register
// save and restore offsets, stack accesses, call sites, literal constants)
// follow their code.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/update/ot_udphase.h"
#include "OT/update/ot_udtree.h"

struct OBSymbol;
struct PFUNC_OPT;
struct SYM_OPT;
struct LCONST;

class OTUdSymPhaseUtility {
public:
    virtual ~OTUdSymPhaseUtility() {}
    virtual void updateFunctionRecord(OTUdTree& tree, OTTablePos sub, OBSymbol* symbol, PFUNC_OPT* function) = 0;
};

class OTUdSymPhaseUtilityKX : public OTUdSymPhaseUtility {
public:
    void updateFunctionRecord(OTUdTree& tree, OTTablePos sub, OBSymbol* symbol, PFUNC_OPT* function) override;
};
class OTUdSymPhaseUtilityVN : public OTUdSymPhaseUtility {
public:
    void updateFunctionRecord(OTUdTree& tree, OTTablePos sub, OBSymbol* symbol, PFUNC_OPT* function) override;
};
class OTUdSymPhaseUtilityWZ : public OTUdSymPhaseUtility {
public:
    void updateFunctionRecord(OTUdTree& tree, OTTablePos sub, OBSymbol* symbol, PFUNC_OPT* function) override;
};
class OTUdSymPhaseUtilityPQ : public OTUdSymPhaseUtility {
public:
    void updateFunctionRecord(OTUdTree& tree, OTTablePos sub, OBSymbol* symbol, PFUNC_OPT* function) override;
};

// A translated offset of a piece: 1 and the new offset, else the tree's answer
// with the out word left as it was.
int translateOffset(OTUdTree& tree, OTTablePos sub, uint32_t oldOffset, uint32_t& newOffset);
// An offset counted from a function's start, translated with the function.
void translateRelative(OTUdTree& tree, OTTablePos sub, uint32_t base, uint32_t newBase, uint32_t& offset);
void updateForbidRange(OTUdTree& tree, OTTablePos sub, PFUNC_OPT* function, OBSymbol* symbol);
void updateJump_Table(OTUdTree& tree, OTTablePos& sub, PFUNC_OPT* function, OBSymbol* symbol);

class OTUdSymPhase : public OTUdPhase {
public:
    explicit OTUdSymPhase(OTUdSymPhaseUtility* utility) : m_utility(utility) {}
    void run(OTUdTree& tree) override;
    virtual void updateUndefinedSymbol(OTUdTree& tree, OBSymbol* symbol);
    virtual bool updateDeletedFunctionSymbol(OTUdTree& tree, OTTablePos symNode, SYM_OPT* record);
    virtual void setLconstValue(OTUdTree& tree, OTTablePos sub, OBSymbol* symbol, LCONST* lconst, uint32_t newSymbol,
                                uint32_t newTarget, int result);
    virtual bool skipLconstUpdate(OTUdTree&, OTTablePos, CMPosition, OBSymbol*, SYM_OPT*, OTTablePos) {
        return false;
    }

    void updateDefinedSymbol(OTUdTree& tree, OBSymbol* symbol, CMPosition listNode);
    void updateStackAccess(OTUdTree& tree, OBSymbol* symbol, PFUNC_OPT* function, OTTablePos sub);
    void updateCallSites(OTUdTree& tree, OTTablePos sub, OBSymbol* symbol, PFUNC_OPT* function);
    // The call offsets of a function of the call graph, unless its record
    // says it has none to update.
    void updateChildFunctionOffsets(SYM_OPT* record, OTTablePos sub, OTUdTree& tree);
    void updateLCONST(OTUdTree& tree, OTTablePos secNode, CMPosition listNode, OBSymbol* symbol, SYM_OPT* record,
                      OTTablePos sub);
    OTUdSymPhaseUtility* utility() const { return m_utility; }

protected:
    OTUdSymPhaseUtility* m_utility;
};
