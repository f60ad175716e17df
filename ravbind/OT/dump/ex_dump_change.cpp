// The trace dumps of the object update: the change requests of one edit, with
// the gap records each change carries on KX, and the object pieces of every
// unit with the piece an update is working on marked.  They change nothing.
#include <cstdio>

#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/dump/ex_dump.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/ot_passctx.h"
#include "OT/update/oc_updat.h"

namespace {
const char kSource[] = "OT/ex_dump";

// Keeps a null string away from %s, for which printf has no defined result.
const char* text(const char* s) { return s ? s : ""; }

// A null file, module or name gives an empty string, so callers can print the result without a
// test.
const char* moduleNameOf(const OBObjectFile* file) {
    const OBModule* m = file ? OBModuleList::at(file->m_module) : nullptr;
    return m && m->m_name ? static_cast<const char*>(m->m_name) : "";
}

// Prefers the name of the owning section and falls back to the piece's own name when it has no
// owner.
const char* sectionNameOf(const OBLinkModel* m, const OBSectionSub* piece) {
    if (!m || !piece) return "";
    return text(m->m_sectionNames.getStringPtr(piece->m_owner ? piece->m_owner->m_name : piece->m_name));
}

// Converts to the type the %lx formats expect, since uintptr_t need not be unsigned long.
unsigned long number(uintptr_t v) { return static_cast<unsigned long>(v); }
}  // namespace

// Prints the request's header, then one block per change in link order. A null first is valid and
// gives the target module with no blocks; piecePos is looked up just when there is a change. The
// early returns on a null file or piece leave out the END line and the flush.
void ex_CodeChangeRequest_Dump(const OTPassContext& cx, const char* caller, CMPosition objFilePos, CMPosition piecePos, CMPosition symbolPos,
                               const CODCH* first) {
    printf("START==================================================\n");
    printf("%s:Request Information\n", text(caller));
    if (!objFilePos) {
        oc_internal("8870", kSource, __LINE__, "Position is NULL", "OBF_AT");
        return;
    }
    printf("Target_MDL : '%s'\n", moduleNameOf(OBObjectFileList::at(objFilePos)));
    if (first) {
        const OBSectionSub* piece = SUB_AT(piecePos);
        if (!piece) return;
        // The base is worked out once, from the first change, and used for the whole list, so the
        // inner offsets are meaningful when all changes lie in the same object piece. With a base
        // of 0x100 a change at 0x124 shows 0x24.
        const uint32_t base = oc_get_OBS_Offset(cx.tables, objFilePos, piece, first->chg_ob_off);
        const bool kx = (cx.globals.m_cpuMode & 0x60) != 0;
        for (const CODCH* c = first; c; c = c->chg_nexttblp) {
            static const struct {
                uint8_t bit;
                const char* name;
            } kFlags[] = {{COD_DEL, "<COD_DEL  >"},   {COD_CHG, "<COD_CHG  >"},   {COD_ADD, "<COD_ADD  >"},
                          {COD_LABEL, "<COD_LABEL>"}, {COD_FUNCL, "<COD_FUNCL>"}, {COD_DELAY, "<COD_DELAY>"},
                          {COD_SUMI, "<COD_SUMI >"}};
            // The flags are independent bits: one change can print several tags, in table order.
            for (const auto& f : kFlags)
                if (c->chg_flg & f.bit) printf("%s", f.name);
            printf("\n");
            printf("\tOBS_TopOffset[%#08lx] : OBS_in_Offset[%#08lx]\n", number(base), number(c->chg_ob_off - base));
            printf("Change_Offset(SubinOffset)[%#08lx] ", number(c->chg_ob_off));
            printf("Old_Size[%#08lx] : New_Size[%#08lx]\n", number(c->chg_old_sz), number(c->chg_new_sz));
            printf("'%s' ", text(symbolPos ? OBSymbolList::nameOf(symbolPos) : nullptr));
            // The name printed before this is that of the caller's symbol, not the change's own;
            // this comparison tells whether both mean the same symbol.
            if (c->sym_pos != symbolPos)
                printf("???? Not Same Symbol Pos???? [%#08lx]", number(reinterpret_cast<uintptr_t>(c->sym_pos)));
            else
                printf("<<< Same Symbol Pos !!!>>>");
            printf("\n");
            // Gap records are not read for other processor modes.
            if (!kx) continue;
            long n = 0;
            for (const GAPINF* g = c->chg_gaptblp; g; g = g->gap_next, ++n) {
                printf("\tGAP[%ld]----------------------------------------\n", n);
                // Two-way choices: a value other than GAP_ADD shows as GAP_DEL, and one other than
                // GAP_CODE as GAP_LITR.
                printf("\tGap_update: %s ", g->Gap_update == GAP_ADD ? "<GAP_ADD>" : "<GAP_DEL>");
                printf("Gap_kind: %s\n", g->Gap_kind == GAP_CODE ? "<GAP_CODE>" : "<GAP_LITR>");
                // Going through uint8_t keeps a negative size to two digits: -2 prints as 0xfe and
                // not sign-extended.
                printf("\tGap_OBSOffset[%#08lx] Gap_Size[%#02x]\n", number(g->Gap_OBSOffset),
                       static_cast<unsigned>(static_cast<uint8_t>(g->Gap_Size)));
                printf("\tSctSubOpt Pointer : %s\n", g->gap_owner ? "[YES]" : "[???NO???]");
            }
            // Closes the list with the number of gaps: two gaps give headings 0 and 1 and then
            // this line with 2, and a lone GAP[0] line means there were none.
            printf("\tGAP[%ld]----------------------------------------\n", n);
        }
    }
    printf("END   ==================================================\n");
    fflush(stdout);
}

// Lists the records of all object files, not just the updated one. A missing piece or model ends
// it without output.
void ex_UpdateList_Dump(const OTPassContext& cx, CMPosition objFileNode, CMPosition piecePos) {
    const OBSectionSub* updated = SUB_AT(piecePos);
    if (!updated) return;
    OBLinkModel* model = cx.tables.m_model;
    if (!model) return;
    for (CMPosition f = model->m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next) {
        const OBObjectFile* file = OBObjectFileList::at(f);
        printf("=========='%s'[%s]==========\n", moduleNameOf(file), f == objFileNode ? "Update" : "------");
        for (CMPosition r = file->m_records.getHeadPosition(); r; r = r->m_next) {
            const auto* obs = static_cast<const OBObjectSectionSub*>(r->m_data);
            const OBSectionSub* piece = OBSectionSubList::at(obs->m_piece);
            // The file is matched by its list position, the piece by its address, so every record
            // that refers to the updated piece is marked. The blank alternative is as wide as the
            // word and keeps the columns in line.
            printf("'%s' [%s] ", sectionNameOf(model, piece), piece == updated ? "Update" : "      ");
            printf("OBS_Off:[%#08lx] Size[%#08lx] ", number(obs->m_offset), number(obs->m_size));
            printf("Sub_Off[%#08lx] Sub_Size[%#08lx]\n", number(piece ? piece->m_address : 0),
                   number(piece ? piece->m_size : 0));
        }
    }
    fflush(stdout);
}
