// The VN family's part of the constant-data merge: which pieces' constants
// may take part.  The merge itself is written once (srs_opt.cpp).
#include "OT/string/srs_opt_vn.h"

#include "OT/setup/oc_records.h"

uint16_t OTSRSOptVN::checkSection(const SCT_SUB_OPT* record) {
    const uint16_t kind = record->sub_opt_sctinf & SCTINF_KIND_MASK;
    return kind == 2 || kind == SCTINF_KIND_ABS8 || kind == SCTINF_KIND_ABS16 ? 0 : 1;
}
