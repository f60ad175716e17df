// C$BSEC, the start-up clearing table of the VN families: one entry (start
// and end address) per data area.  A new uninitialised-data section of the
// short areas needs an entry too, so the table may grow: the free range
// right behind it is kept out of the maps the passes place sections in.
#include <cstring>

#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_symbl.h"
#include "OT/setup/in_reader_state.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_check.h"
#include "OT/setup/oc_reltbl.h"
#include "OT/setup/oc_inopt.h"
#include "OT/setup/oc_serch.h"
#include "OT/setup/va_records.h"

namespace {
const char kSource[] = "OT/oc_inopt_bss";
// Stays null until the object update registers. oc_make_init_bssdata tests it and reports 8974
// instead of calling through null.
OCAddBssWords g_addWords = nullptr;
}  // namespace

CMPosition& oc_bsecSection(const OCLinkTables& tables) { return tables.m_bsecSection; }

// A later registration replaces the earlier one. The result is constantly true, so a
// namespace-scope initializer can make the call.
bool oc_registerAddBssWords(OCAddBssWords add) {
    g_addWords = add;
    return true;
}

// Takes the first section with the name and stops there. The marks it leaves on the module records
// are what oc_make_init_bssdata reads to find a piece it can extend, so this search has to come
// before the first new entry.
CMPosition oc_findBsecSection(const OTPassContext& cx) {
    const OBLinkModel* model = cx.tables.m_model;
    if (!model) return nullptr;
    for (CMPosition p = model->m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSection* s = OBSectionList::at(p);
        const char* name = s ? model->m_sectionNames.getStringPtr(s->m_name) : nullptr;
        if (!name || std::strcmp(name, "C$BSEC") != 0) continue;
        for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next) {
            oc_poll();
            // One piece can carry several optimizer records, each naming its own object file, so
            // the whole chain is walked to mark every unit behind it.
            for (SCT_SUB_OPT* r = oc_subOptHead(static_cast<const OBSectionSub*>(q->m_data)); r;
                 r = r->sub_opt_nexttblp) {
                oc_poll();
                if (MDL_OPT* m = oc_getMdlOpt(OBF_AT(r->sub_opt_objfil_posp))) m->mdl_bsec_mark |= 0x80;
            }
        }
        return p;
    }
    return nullptr;
}

// Works on the variable areas as they stand, so oc_mkmaptbl must have built them before. The area
// that starts exactly where the table's group ends is taken off the list and noted as the reserved
// range, which later runs of oc_mkmaptbl treat as occupied.
bool oc_getemp_init_bss(const OTPassContext& cx, CMPosition bsec) {
    if (!bsec) return true;
    const OBSection* section = OBSectionList::at(bsec);
    // The end of C$BSEC's start group: its last member's end, rounded up to even.
    bool found = false;
    uint64_t end = 0;
    const OBStartSection* last = nullptr;
    // Only the outer loop stops on a match. The inner one runs on to the group's last member, so
    // that end and last describe the whole group and not just C$BSEC.
    for (CMPosition g = ob_startList().m_groups.getHeadPosition(); g && !found; g = g->m_next) {
        oc_poll();
        const OBStartManage* group = OBStartList::groupAt(g);
        for (CMPosition r = group->m_records.getHeadPosition(); r; r = r->m_next) {
            oc_poll();
            const OBStartSection* member = OBStartManage::at(r);
            // A member at 0x1000 with size 0x0B ends at 0x100B and gives 0x100C; with size 0x0C it
            // gives 0x100C as well. Area entries start at even addresses, so an odd end could
            // never match one. The sum is 64 bits wide so that a member at the top of the space
            // does not wrap to 0.
            end = (uint64_t{member->m_address} + member->m_size + 1) & ~uint64_t{1};
            last = member;
            if (member->m_section == section) found = true;
        }
    }
    if (!found) {
        // The section is in the link's list but in no start group, so there is no end address to
        // compare with.
        oc_internal("8973", kSource, __LINE__, "oc_getemp_init_bss", "find_flg is not ON");
        return false;
    }
    // Start of the upper 16-bit absolute window: a limit of 0xFFFFFF gives 0xFF8000.
    uint32_t upperLow = cx.globals.m_spaceLimit & ~0x7FFFu;
    for (ASSINF2** link = &oc_varAreaList(cx.tables); *link; link = &(*link)->ass2_nxasstp) {
        oc_poll();
        ASSINF2* a = *link;
        // Only an area that begins right at the group's end will do, since the table could not
        // grow across a gap.
        if (a->ass2_stadr != end) continue;
        if (a->ass2_stadr <= 0x7FFF || a->ass2_stadr >= upperLow) {
            OCReservedRange& kept = oc_bssReservedRange(cx.tables);
            kept.set = true;
            // The range starts at the last member, not at the free part, so it overlaps that
            // member's own addresses. oc_cmp_sctadr merges overlapping ranges, while ranges that
            // merely touch stay separate.
            kept.start = last->m_address;
            kept.end = a->ass2_endadr;
            *link = a->ass2_nxasstp;
            // oc_freeMapList frees a whole chain, so the entry is cut from its successors first;
            // otherwise the rest of the variable list would go with it.
            a->ass2_nxasstp = nullptr;
            oc_freeMapList(a);
        }
        break;
    }
    return oc_varAreaList(cx.tables) != nullptr;
}

namespace {
// The relocation operators of the entry words.
constexpr uint8_t kOpAdd = 0x82;
constexpr uint8_t kOpSectionSize = 0x88;
constexpr uint8_t kOpSectionTop = 0x8D;

bool fileHasInformation(CMPosition objFilePos) { return objFilePos && !oc_CheckObfAt(objFilePos, 1); }
}  // namespace

// Words are 4 bytes only when the CPU mode has a bit of 0x500 and the pointer size summary lacks
// 0x04. Mode 0x200, for example, gives 2 whatever the summary says.
uint32_t oc_bssWordSize(const OTPassContext& cx) {
    bool wide = (cx.globals.m_cpuMode & 0x500) != 0;
    return wide && !(in_Pointer_Size_Summary(cx.reader) & 0x04) ? 4 : 2;
}

// The type has to agree with the width from oc_bssWordSize, which is why that function is asked
// here too. With a limit of 0xFFFFFF, a mode bit of 0x500 gives 85 for 2-byte words and 67 for
// 4-byte words.
uint8_t oc_bssStoreType(const OTPassContext& cx) {
    const uint32_t mode = cx.globals.m_cpuMode;
    const uint32_t limit = cx.globals.m_spaceLimit;
    if (!(mode & 0x700)) return 81;  // R_VN3_ABS16
    auto byLimit = [&](uint8_t t20, uint8_t t24, uint8_t t28, uint8_t t32) -> uint8_t {
        switch (limit) {
        case 0xFFFFFu: return t20;
        case 0xFFFFFFu: return t24;
        case 0xFFFFFFFu: return t28;
        default: return t32;
        }
    };
    // R_VN3_ABS16S_20 .. R_VN3_ABS16S, R_VN3_ABS32_20 .. R_VN3_ABS32.
    if (mode & 0x500) return oc_bssWordSize(cx) == 2 ? byLimit(86, 85, 84, 87) : byLimit(68, 67, 66, 65);
    return limit == 0xFFFFFFu ? 85 : 86;
}

// Describes the word as a postfix sequence of terms whose last one stores the result. OC_NOREL
// comes back when the piece, the table symbol or the model is missing.
uint32_t oc_make_init_bssrel(const OTPassContext& cx, int word, CMPosition module, CMPosition piecePos,
                             CMPosition tableSymPos, uint32_t offset) {
    OBLinkModel* model = cx.tables.m_model;
    if (!piecePos || !tableSymPos || !model) {
        oc_internal("8975", kSource, __LINE__, "oc_make_init_bssrel", "invalid parameter");
        return OC_NOREL;
    }
    // Terms without a symbol of their own name the first symbol of the list.
    CMPosition placeholder = model->m_symbols.getList().getHeadPosition();
    auto term = [&](CMPosition symbol, uint8_t type) {
        OBRelocationTerm t;
        t.m_symbol = symbol;
        t.m_type = type;
        t.m_offset = offset;
        return t;
    };
    const uint8_t store = oc_bssStoreType(cx);
    if (word == 0) {
        const OBRelocationTerm start[2] = {term(tableSymPos, kOpSectionTop), term(placeholder, store)};
        return oc_make_reltbl_before(cx, module, piecePos, offset, start, 2);
    }
    // The end word is the section's start plus its size: a section at 0x2000 of size 0x30 yields
    // 0x2030, one past its last byte.
    const OBRelocationTerm end[4] = {term(tableSymPos, kOpSectionTop), term(tableSymPos, kOpSectionSize),
                                     term(placeholder, kOpAdd), term(placeholder, store)};
    return oc_make_reltbl_before(cx, module, piecePos, offset, end, 4);
}

// Finds the table piece of the owner symbol's module, or makes one, and then has the registered
// update append the two words. The relocations refer to the table symbol; the owner symbol only
// decides which module and object file the entry belongs to.
void oc_make_init_bssdata(const OTPassContext& cx, CMPosition bsecPos, CMPosition ownerSymPos, CMPosition tableSymPos) {
    OBLinkModel* model = cx.tables.m_model;
    if (!bsecPos || !model) {
        oc_internal("8974", kSource, __LINE__, "oc_make_init_bssdata", "init_bss_pos is NULL");
        return;
    }
    OBSection* bsec = OBSectionList::at(bsecPos);
    OBSymbol* owner = SYM_AT(ownerSymPos);
    if (!owner) return;
    CMPosition ownerModule = owner->m_module.get();
    SYM_OPT* ownerOpt = oc_getSymOpt_bySymPos(ownerSymPos, 1, "oc_make_init_bssdata");
    if (!ownerOpt) return;
    CMPosition ownerFilePos = ownerOpt->objfil_posp;
    OBObjectFile* ownerFile = OBF_AT(ownerFilePos);
    if (!ownerFile) return;
    // A unit of the owner's module that already has a piece of the table.
    bool host = false;
    for (CMPosition f = model->m_objectFiles.m_files.getHeadPosition(); f && !host; f = f->m_next) {
        oc_poll();
        if (!fileHasInformation(f)) continue;
        const MDL_OPT* m = oc_getMdlOpt(OBF_AT(f));
        // A unit counts only if it is not deleted, belongs to the owner's module, has bit 0x4 of
        // its flags clear and carries the 0x80 mark. The mark comes from oc_findBsecSection or
        // from an earlier call that made a piece.
        host = m && !(m->mdl_inf & MDL_DEL_ON) && m->mdl_module_posp == ownerModule && !(m->mdl_optflg & 0x4) &&
               (m->mdl_bsec_mark & 0x80);
    }
    CMPosition piecePos = nullptr;
    CMPosition filePos = ownerFilePos;
    SCT_SUB_OPT* record = nullptr;
    if (host) {
        for (CMPosition p = bsec->m_pieces.getHeadPosition(); p && !piecePos; p = p->m_next) {
            oc_poll();
            auto* piece = static_cast<OBSectionSub*>(p->m_data);
            SCT_SUB_OPT* first = oc_subOptHead(piece);
            if (piece->m_module != ownerModule || !first || !fileHasInformation(first->sub_opt_objfil_posp)) continue;
            piecePos = oc_search_vsub_pos(cx, bsec, p);
            filePos = first->sub_opt_objfil_posp;
            record = first;
        }
        // The mark promised a piece of this module but none with a usable record was found, so no
        // entry is added.
        if (!piecePos) {
            oc_internal("8976", kSource, __LINE__, "oc_make_init_bssdata", "INIT BSS OBSectionSub Data not Correct");
            return;
        }
    } else {
        // All units of the module are marked, not just the owner's, so that the next call for this
        // module extends the new piece instead of making another.
        for (CMPosition f = model->m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next) {
            oc_poll();
            MDL_OPT* m = oc_getMdlOpt(OBF_AT(f));
            if (m && m->mdl_module_posp == ownerModule) m->mdl_bsec_mark |= 0x80;
        }
        OBSectionInfo info;
        info.m_name = bsec->m_name;
        info.m_type = 1;
        info.m_attribute = 2;
        info.m_align = 2;
        info.m_romLink = 0xFFFFFFFFu;
        info.m_ramLink = 0xFFFFFFFFu;
        piecePos = model->m_pieces.create(info);
        OBSectionSub* piece = SUB_AT(piecePos);
        if (!piece) return;
        bsec->m_pieces.addTail(piece);
        piece->m_owner = bsec;
        piece->m_order = OBSectionSub::kOptimizerPiece;
        CMPosition objectPiece = ownerFile->setSectSub(piecePos, 0, 0);
        CMPosition symPos = oc_make_sym(cx.tables, ownerFilePos, piecePos, "C$BSEC", 3, 2);
        record = oc_make<SCT_SUB_OPT>();
        record->sub_opt_objfil_posp = ownerFilePos;
        record->sub_opt_obobsub_posp = objectPiece;
        record->sub_opt_obsecsub_posp = piecePos;
        record->sub_opt_sctinf = 0x1009;
        record->sub_opt_secsym_posp = symPos;
        record->sub_opt_inf = SUBINF_COMPILER;
        // The record must hang on the piece, because the search above passes over pieces without
        // one.
        oc_setSubOptHead(piece, record);
        // The search for an existing piece compares this field with the owner's module, so without
        // it a later call would not recognise the piece.
        piece->m_module = ownerFile->m_module;
        oc_make_obtbl(cx.tables, ownerFilePos, piecePos);
    }
    OBSectionSub* piece = SUB_AT(piecePos);
    OBObjectFile* file = OBF_AT(filePos);
    if (!piece || !file) return;
    if (!g_addWords) {
        oc_internal("8974", kSource, __LINE__, "oc_make_init_bssdata", "no object update");
        return;
    }
    // Only the forbid bits that were set are remembered. They are off while the words are added
    // and come back afterwards, so a record that had none gains none.
    const uint8_t forbid = record->sub_opt_inf & SUBINF_FORBID;
    record->sub_opt_inf &= static_cast<uint8_t>(~SUBINF_FORBID);
    // The update calls back once for each word; in an empty piece with 4-byte words the offsets
    // are 0 and 4. The lambda captures locals by reference, so it is valid only during this call.
    g_addWords(cx, filePos, piecePos, oc_bssWordSize(cx), [&](int index, uint32_t offset) {
        return oc_make_init_bssrel(cx, index, file->m_module, piecePos, tableSymPos, offset);
    });
    record->sub_opt_inf |= forbid;
}
