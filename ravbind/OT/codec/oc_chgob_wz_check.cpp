// The code-dump self-check of the WZ codec: every instruction of the linked
// code sections is decoded into its record, written as text, looked up in the
// pattern table again and encoded back; the bytes encoded must be the bytes
// linked.  A mismatch, or code the table does not know, is shown and ends the
// piece (its next instruction would start at an unknown place).  The check
// only prints: the code is left as it is.
#include <cstdio>
#include <cstring>
#include <vector>

#include "CM/cm_interrupt.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OT/codec/oc_chgob_wz.h"

namespace {
// SHF_EXECINSTR of the section flags.
const uint32_t kExecutable = 0x4;

void checkPiece(const OBSectionSub& piece) {
    const OBObject* object = piece.m_object;
    const uint32_t size = object ? object->getSize() : 0;
    if (!size) return;
    const uint8_t* code = object->data();
    OTOCChangeObjWZ codec;
    for (uint32_t at = 0; at < size;) {
        cm_pollInterrupt();
        PSDTBL_WZ_EA ea[3]{};
        PSDTBL_WZ record{};
        for (int k = 0; k < 3; ++k) record.wz_ea[k] = &ea[k];
        const uint32_t address = piece.m_address + at;
        const uint16_t length = codec.lookupPattern(code + at, size - at);
        if (length == 0xFFFF || length == 0) {
            printf("%08x  [NG] (0x%02x)\n", address, code[at]);
            return;
        }
        codec.objectToPsdtbl(code + at, &record);
        char text[128] = {};
        codec.makeText(&record, text);
        codec.searchPattbl(&record);
        std::vector<uint8_t> again(length, 0);
        codec.psdtblToObject(&record, again.data());
        if (std::memcmp(again.data(), code + at, length) != 0) {
            printf("%08x  %-40s [NG] (0x", address, text);
            for (uint16_t k = 0; k < length; ++k) printf("%02x", again[k]);
            printf(")\n");
            return;
        }
        printf("%08x  %-40s [OK]\n", address, text);
        at += length;
    }
}
}  // namespace

void oc_wz_checkObjectCode(const OBLinkModel& model) {
    printf("********** searchPattbl Reslt Dump (from OBJECT_CODE)\n");
    for (CMPosition sp = model.m_sections.m_sections.getHeadPosition(); sp; sp = sp->m_next) {
        const OBSection* section = OBSectionList::at(sp);
        if (!section || !(section->m_attribute & kExecutable)) continue;
        for (CMPosition p = section->m_pieces.getHeadPosition(); p; p = p->m_next)
            checkPiece(*static_cast<const OBSectionSub*>(p->m_data));
    }
}
