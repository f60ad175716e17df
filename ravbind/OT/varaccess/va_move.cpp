// Moving the placed variables: every area that received candidates becomes a
// new section; each variable is reported, its bytes and symbol move into the
// section, and its accesses are rewritten to the short form.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CM/cm_demangle.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_obfil.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"
#include "OT/update/oc_updat.h"
#include "OT/varaccess/va_acopt.h"
#include "OT/varaccess/va_rewrite.h"

namespace {

const char kSource[] = "OT/va_acopt";
// The number of bytes one change record carries. They are split over chg_code and chg_code_fill,
// so the two fields together must not be larger than this.
const uint32_t kRecordBytes = 14;

// The position in the section list of the section that holds a piece.
CMPosition sectionPosOf(const OTPassContext& cx, const OBSectionSub* piece) {
    const OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model ? model->m_sections.m_sections.getHeadPosition() : nullptr; p; p = p->m_next) {
        oc_poll();
        if (piece && OBSectionList::at(p) == piece->m_owner) return p;
    }
    return nullptr;
}

}  // namespace

void va_sym_msg(const REFCNT* e, const char* sectionName) {
    OBSymbol* s = OBSymbolList::at(e->ref_symtbl_posp);
    if (!s) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    const char* name = OBSymbolList::nameOf(e->ref_symtbl_posp);
    SYM_OPT* o = oc_getSymOpt_bySymbol(s, 1, "va_sym_msg-1");
    if (!o) return;
    if (!o->objfil_posp) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    const OBObjectFile* file = OBObjectFileList::at(o->objfil_posp);
    const char* fileName = file ? OBSymbolList::nameOfOffset(file->m_name) : nullptr;
    // These marks are set before the message and record that the variable moved and which address
    // width it got.
    o->sym_opt_showinf |= SYM_MOVED_VARIABLE;
    o->sym_opt_showinf |= (e->ref_sctinf & REF_ABS8) ? ABS8_INF : ABS16_INF;
    // The plain name is shown unless the demangler puts another one in its place; a symbol without
    // a name is shown as an empty text.
    const char* shown = name ? name : "";
    if (name) demangleSymbolName(name, &shown);
    CMMessage::instance().putMessage(3, fileName ? fileName : "", shown, sectionName);
}

// Moves one variable to the end of the piece that oc_make_sct provides. Whatever describes the old
// place (piece, offset and bytes) is read before oc_DelSymbol, because afterwards the symbol is
// pointed at the new piece.
void va_sec_chg(const OTPassContext& cx, const REFCNT* e, const char* sectionName) {
    OBSymbol* s = OBSymbolList::at(e->ref_symtbl_posp);
    if (!s) {
        oc_internal("8878", kSource, __LINE__, "Position is NULL", "SYM_AT");
        return;
    }
    const SYM_OPT* o = oc_getSymOpt_bySymbol(s, 1, "va_sec_chg-1");
    if (!o) return;
    const CMPosition oldPos = s->m_piece.get();
    if (!oldPos) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    OBSectionSub* oldPiece = OBSectionSubList::at(oldPos);
    if (!(e->ref_sctinf & (REF_CSECT | REF_BSECT))) {
        oc_internal("8305", kSource, __LINE__, "Section Attribute is not Correct", "va_sec_chg");
        return;
    }
    const uint32_t size = s->m_size;
    uint16_t gap = 0;
    // The new piece's size is taken to include this variable already, as its last bytes, with any
    // alignment gap in front of it. The offsets below are derived from that.
    const CMPosition newPos = oc_make_sct(cx, o->objfil_posp, e->ref_symtbl_posp, sectionName, e->ref_stadr, size,
                                          e->ref_st_flag, e->ref_sctinf, &gap, 1);
    OBSectionSub* newPiece = OBSectionSubList::at(newPos);
    if (!newPiece) {
        oc_internal("8874", kSource, __LINE__, "Position is NULL", "SUB_AT");
        return;
    }
    // A 16-bit candidate of even size must not start at an odd offset: with a piece of 7 bytes and
    // a variable of 4, it would start at 3.
    if ((newPiece->m_size & 1) && !(size & 1) && (e->ref_sctinf & REF_ABS16)) {
        oc_internal("8305", kSource, __LINE__, "Gap Size is not Correct", "va_sec_chg");
        return;
    }
    std::vector<uint8_t> data;
    const bool initialised = (e->ref_sctinf & REF_CSECT) != 0;
    // Only initialised variables have bytes to carry over, and they are copied out before the old
    // place is cleaned. A size of 0 reads nothing.
    if (initialised) {
        if (!oldPiece || !oldPiece->m_object) {
            oc_internal("8321", kSource, __LINE__, "OBObject Class is not Exist", "va_sec_chg");
            return;
        }
        data.resize(size);
        if (size && !oldPiece->m_object->getAt(s->m_value, data.data(), size)) {
            oc_internal("8320", kSource, __LINE__, "OBObject Data or Symbol Size not Correct", "va_sec_chg");
            return;
        }
    }
    SYMMOVE_INF move{};
    move.p_SymPos = e->ref_symtbl_posp;
    move.p_BeforeSecPos = sectionPosOf(cx, oldPiece);
    if (!move.p_BeforeSecPos) {
        oc_internal("8323", kSource, __LINE__, "Section for p_BeforeSecPos not Found", "va_sec_chg");
        return;
    }
    move.p_BeforeSecSubPos = oldPos;
    move.p_BeforeAddr = s->m_value;
    move.p_BeforeSize = size;
    move.p_AfterSecPos = sectionPosOf(cx, newPiece);
    if (!move.p_AfterSecPos) {
        oc_internal("8324", kSource, __LINE__, "Section for p_AfterSecPos not Found", "va_sec_chg");
        return;
    }
    move.p_AfterSecSubPos = newPos;
    // The variable ends where the piece ends: in a piece of 8 bytes, a variable of 4 starts at
    // offset 4.
    move.p_AfterAddr = newPiece->m_size - size;
    move.p_AfterSize = size;
    // The old place is cleaned while the symbol still describes it.
    oc_DelSymbol(cx, s, &move, 0);
    // The size comes from the copy taken at the start, and the offset is the same one that the
    // move record was given.
    s->m_size = size;
    s->m_piece = newPos;
    s->m_value = newPiece->m_size - size;
    // An uninitialised variable is finished once its symbol points to the new place.
    if (!initialised) return;
    // The first initialised variable of a piece creates the object, and later ones are appended to
    // it. The relocation index is dropped only when an object is created.
    if (!newPiece->m_object) {
        newPiece->m_object = new OBObject(nullptr, 0);
        oc_forgetRelocationIndex(cx.tables);
    }
    uint32_t done = 0;
    bool first = true;
    // Appends the gap zeros and then the data in records of up to 14 bytes. With a gap of 1 and a
    // size of 20, the first record holds one zero and 13 data bytes, the second the other 7. The
    // second half of the condition writes the gap even when the size is 0.
    while (done < size || (first && gap)) {
        oc_poll();
        CODCH c{};
        uint8_t bytes[kRecordBytes] = {};
        uint32_t n = 0;
        if (first) {
            for (uint16_t g = 0; g < gap && n < kRecordBytes; ++g) bytes[n++] = 0;
            first = false;
        }
        while (n < kRecordBytes && done < size) bytes[n++] = data[done++];
        std::memcpy(c.chg_code, bytes, sizeof c.chg_code);
        std::memcpy(c.chg_code_fill, bytes + sizeof c.chg_code, sizeof c.chg_code_fill);
        c.chg_flg = COD_ADD;
        c.chg_new_sz = n;
        c.chg_old_sz = 0;
        // Read anew for each record, since the record before it has made the object longer.
        c.chg_ob_off = newPiece->m_object->getSize();
        c.obf_pos = o->objfil_posp;
        oc_codechg_obj(cx, newPos, newPiece->m_object, &c);
    }
}

// Section names are numbered separately for the two address widths, but oc_mksctname works with
// one shared counter. The count of the width in question is therefore loaded before the name is
// made and stored back after each entry. Both counts start at 0 in each call.
void va_mk_area_sct(const OTPassContext& cx, ASSINF2* areas) {
    uint32_t c8 = 0, c16 = 0;
    for (ASSINF2* a = areas; a; a = a->ass2_nxasstp) {
        oc_poll();
        REFCNT* first = a->ass2_reftblp;
        // An area without entries gets no section and stays free memory.
        if (!first) continue;
        oc_sctNameCounter(cx.tables) = (first->ref_sctinf & REF_ABS8) ? c8 : c16;
        const char* made = oc_mksctname(cx, first->ref_sctinf);
        if (!made) return;
        // The name is used across many later calls, so it is copied rather than kept as a pointer
        // to storage owned elsewhere.
        const std::string name = made;
        CMMessage::instance().putMessage(1, name.c_str(), "variable_access");
        // The accesses are rewritten last, when the symbol already has its new piece and offset.
        // The link to the next entry is read after that, so none of these calls may free the
        // entry.
        for (REFCNT* e = first; e; e = e->ref_nexttblp) {
            oc_poll();
            va_sym_msg(e, name.c_str());
            va_sec_chg(cx, e, name.c_str());
            va_prg_chg(cx, e);
            ((e->ref_sctinf & REF_ABS8) ? c8 : c16) = oc_sctNameCounter(cx.tables);
        }
    }
}
