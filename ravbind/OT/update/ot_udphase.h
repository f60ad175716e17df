// The frame every code-editing optimizer pass runs in: a run object holds the
// pass's optimizers, its update phases and one update tree.  The run builds
// the tree, lets the optimizers record their edits in it and, only when an
// edit was recorded, runs the phases in their fixed order: the first phase
// (sizes, gaps, alignment and the code itself), debugging information,
// symbols, sections.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "CM/cm_list.h"
#include "OT/update/ot_udtree.h"

class OBStartList;

// The root of the passes' optimizers: decides and records edits in the tree.
class OTOpt {
public:
    virtual ~OTOpt() {}
    virtual void optimize(OTUdTree& /*tree*/) {}
};

// The root of the update phases.
class OTUdPhase {
public:
    virtual ~OTUdPhase() {}
    virtual void run(OTUdTree& /*tree*/) {}
};

class OTOptRunner {
public:
    // The start list the tree is built from; the link's when null.
    explicit OTOptRunner(const OBStartList* starts = nullptr);
    ~OTOptRunner();
    OTOptRunner(const OTOptRunner&) = delete;
    OTOptRunner& operator=(const OTOptRunner&) = delete;
    void addOptimizer(OTOpt* optimizer) { m_optimizers.addTail(optimizer); }
    void addPhase(OTUdPhase* phase) { m_phases.addTail(phase); }
    void setTree(OTUdTree* tree) { m_tree = tree; }
    // A run over the tree of one optimizer and its phases, in their order.
    void prepare(OTUdTree* tree, OTOpt* optimizer, std::initializer_list<OTUdPhase*> phases) {
        setTree(tree);
        addOptimizer(optimizer);
        for (OTUdPhase* phase : phases) addPhase(phase);
    }
    OTUdTree* tree() const { return m_tree; }
    // Builds the tree, runs the optimizers and, when they recorded an edit,
    // frees the gap chains and runs every phase in list order.
    void run();

private:
    CMPoolList m_optimizers{50};
    CMPoolList m_phases{50};
    OTUdTree* m_tree = nullptr;
    const OBStartList* m_starts;
};
