#include "OT/ot_uddbgphase.h"

#include "OB/ob_link.h"
#include "OT/oc_serch.h"

void OTUdDwarfPhase::run(OTUdTree&) {
    OBLinkModel* model = oc_linkTables().m_model;
    if (!model || !model->hasDebugInformation()) return;
    ob_stageNotBuilt(0, "the debugging-information update of the link-time optimizer is");
}
