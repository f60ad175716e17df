// The state each pass of the link-time optimizer keeps over its run.  The
// link owns one record and the optimizer's context refers to it, so that no
// pass state outlives its link: a second link in one process (the
// librarian's relink, the tests) starts from a record of its own.  Every
// pass clears its part at its entry as well.
#pragma once
#include "OT/branch/cf_main.h"
#include "OT/cache/ca_main.h"
#include "OT/register/rg_main.h"
#include "OT/samecode/cc_kx_state.h"
#include "OT/samecode/cc_main.h"
#include "OT/samecode/cc_vn_state.h"
#include "OT/samecode/cc_wz_state.h"
#include "OT/update/ot_util.h"
#include "OT/varaccess/va_acopt.h"

struct OTPassStates {
    RGState registers{};
    CCState sameCode{};
    CCVNState sameCodeVN{};
    CCWZState sameCodeWZ{};
    CFState branch{};
    CAState cache{};
    // Records whose life is not one pass's run, or which a pass's wholesale
    // clearing of its state would lose.
    CCKXState sameCodeKX{};
    CFDescriptions descriptions{};
    VACandidateLists varAccess{};
    std::unique_ptr<OTUtility> utility;
};
