// The string unification pass on a VN link: one run of the constant-data
// merge through the VN update.  The literal-pool merge is the KX family's.
#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "OB/ob_link.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_relayout.h"
#include "OT/setup/oc_serch.h"
#include "OT/string/srs_opt_vn.h"
#include "OT/update/ot_util.h"

void sr_mainVN(const OTPassContext& cx) {
    if (!cx.tables.m_model) return;
    if (cd_checkItem("OPT_STRING", 9999)) ex_dump_OptTables(cx);
    OTVNUpdate vn;
    OTUtility::getInstanceVN(cx);
    {
        OTOptRunner runner;
        auto* tree = new OTSRUdTreeVN(cx, &vn.treeUtility);
        vn.prepare(runner, tree, new OTSRSOptVN(cx), new OTSRUdPhase1VN(cx.tables, &vn.phase1Utility));
        runner.run();
    }
    if (cd_checkItem("OPT_STRING", 9997)) ex_dump_OptTables(cx);
    OTUtility::release(cx);
}
