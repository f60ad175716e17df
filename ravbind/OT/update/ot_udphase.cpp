/*
 * Drives one pass over one update tree: the tree is built, the optimizers record their edits in
 * it, and the phases then run in list order if the tree has symbol nodes.
 */
#include "OT/update/ot_udphase.h"

#include "OB/ob_start.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/ot_util.h"

OTOptRunner::OTOptRunner(const OBStartList* starts) : m_starts(starts) {}

// The runner owns the tree, the optimizers and the phases it was given, so each must come from new
// and be handed to one runner.
OTOptRunner::~OTOptRunner() {
    delete m_tree;
    m_tree = nullptr;
    for (CMPosition p = m_phases.getHeadPosition(); p; p = p->m_next) {
        delete static_cast<OTUdPhase*>(p->m_data);
        p->m_data = nullptr;
    }
    m_phases.removeAll();
    for (CMPosition p = m_optimizers.getHeadPosition(); p; p = p->m_next) {
        delete static_cast<OTOpt*>(p->m_data);
        p->m_data = nullptr;
    }
    m_optimizers.removeAll();
}

void OTOptRunner::run() {
    if (!m_tree) return;
    m_tree->build(m_starts ? *m_starts : ob_startList());
    for (CMPosition p = m_optimizers.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        static_cast<OTOpt*>(p->m_data)->optimize(*m_tree);
    }
    if (!m_tree->hasSymbolNodes()) return;
    if (OTUtility* u = OTUtility::instance(m_tree->context())) u->freeGapChains();
    for (CMPosition p = m_phases.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        static_cast<OTUdPhase*>(p->m_data)->run(*m_tree);
    }
}
