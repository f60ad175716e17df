// A stand-in of the object update of whole sections, until it lands: the
// section's own size is all that oc_update_secsct carries.  No pass changes a
// section's size yet.
#include "OB/ob_sect.h"
#include "OT/oc_serch.h"
#include "OT/oc_updat.h"

void oc_update_secsct(CMPosition, CMPosition piecePos, const CODCH* record) {
    OBSectionSub* piece = piecePos && record ? SUB_AT(piecePos) : nullptr;
    if (piece && piece->m_owner) piece->m_owner->m_size = record->chg_new_sz;
}
