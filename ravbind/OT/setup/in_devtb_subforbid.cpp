// The forbid rules on whole pieces: the code and data placed at or below an
// address that define fixes, the sections that section_forbid names, the
// section subs whose pieces do not tile them exactly (a gap the compiler did
// not describe), and section subs aligned to more than 8 bytes, whose layout
// the passes cannot keep.
#include "CD/cd_access.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "CM/cm_endian.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_symbl_edit.h"
#include "OB/ob_symbl.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
// Marks object-file pieces that must be left as they are by setting SUBINF_FORBID on their
// SCT_SUB_OPT records. The records hang on the section subs, so in_make_sct_sub_opt must have
// chained them first; a sub without records passes through unmarked. Each rule finds its subs in
// its own way: by address through the start list, by section symbol and module name, or by walking
// every sub for tiling and alignment. The bit is shared by all the rules, and
// in_Check_SubOpt_Tiling also reads it, so marks set before that step spread to the pieces in
// front, while later ones do not.
bool typeWordOne(const SCT_SUB_OPT* r) {
    const OBObjectFile* f = r->sub_opt_objfil_posp ? OBF_AT(r->sub_opt_objfil_posp) : nullptr;
    return f && f->m_optimizeKind == OB_GOPTIMIZE;
}

const OBObjectSectionSub* pieceOf(const SCT_SUB_OPT* r) {
    return r->sub_opt_obobsub_posp ? static_cast<const OBObjectSectionSub*>(r->sub_opt_obobsub_posp->m_data) : nullptr;
}

// The bit is only added, and nothing here clears it, so rules may overlap and mark a record twice.
void forbid(SCT_SUB_OPT* r) { r->sub_opt_inf |= SUBINF_FORBID; }

// Takes every record of the sub, whatever typeWordOne says of its object file.
void forbidSectionSub(const OBSectionSub* sub) {
    for (SCT_SUB_OPT* r = oc_subOptHead(sub); r; r = r->sub_opt_nexttblp) {
        oc_poll();
        forbid(r);
    }
}

bool absoluteKind(const SCT_SUB_OPT* r) { return (r->sub_opt_sctinf & SCTINF_KIND_MASK) == SCTINF_KIND_ABSOLUTE; }

// The section that a ROM section's RAM copy stands for, by the same 1-based
// place that pieces use.
const OBSection* romSectionOf(const OTPassContext& cx, const OBSection* section) {
    // Zero and the two top values mean no link. Zero must be caught before the subtraction below,
    // which would wrap; a link of 3 reads index 2.
    if (!section || section->m_romLink == 0xFFFFFFFFu || section->m_romLink == 0xFFFFFFFEu || !section->m_romLink)
        return section;
    const OBLinkModel* model = cx.tables.m_model;
    auto* linked = static_cast<const OBSection*>(model->m_sections.m_sections.getAtIndex(section->m_romLink - 1));
    return linked ? linked : section;
}

// Module names are the input paths; an option may write either separator.
bool sameModuleName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        // Only the two separators stand for each other, so src/a.obj equals src\a.obj; letter case
        // still counts.
        bool separators = (*a == '/' || *a == '\\') && (*b == '/' || *b == '\\');
        if (*a != *b && !separators) return false;
    }
    // The loop ends when either name does, and the names are equal only if both end together: a
    // prefix does not match.
    return *a == *b;
}

bool moduleNamed(CMPosition module, const char* name) {
    const OBModule* m = module ? OBModuleList::at(module) : nullptr;
    // A sub without a module compares as the empty name, so it cannot match a module that an
    // option names.
    return sameModuleName(m ? m->m_name.c_str() : "", name);
}
}  // namespace

void in_Define_Forbid(const OTPassContext& cx) {
    CDDefineCommand* define = cd_defineCommand();
    if (!define || define->m_stored != 1) return;
    const OBSymbolList& symbols = cx.tables.m_model->m_symbols;
    for (CMPosition p = define->m_values.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const auto* d = static_cast<const CDDefine*>(p->m_data);
        if (!d) continue;
        // Kind 1 carries the address itself; any other kind names a symbol whose value is the
        // address. A symbol that is not found is passed over without a message.
        if (d->m_kind == 1) {
            in_Define_Forbid_Address(cx, static_cast<uint32_t>(d->m_value.toLong()));
            continue;
        }
        OBSymbolHashSub e = ob_findDecodeSymbol(symbols, d->m_symbol.c_str());
        if (e) in_Define_Forbid_Address(cx, SYM_AT(e.position())->m_value);
    }
}

void in_Define_Forbid_Address(const OTPassContext& cx, uint32_t address) {
    for (CMPosition g = ob_startList().m_groups.getHeadPosition(); g; g = g->m_next) {
        oc_poll();
        const OBStartManage* group = OBStartList::groupAt(g);
        // Subtracting after the lower bound is checked avoids the overflow that address plus size
        // could have. The group's end is exclusive.
        if (!group || address < group->m_address || address - group->m_address >= group->m_size) continue;
        for (CMPosition q = group->m_records.getHeadPosition(); q; q = q->m_next) {
            oc_poll();
            const OBStartSection* placed = OBStartManage::at(q);
            const OBSection* section = placed ? placed->m_section : nullptr;
            if (!section) continue;
            // 64 bits keep the end of a section that reaches the top of the 32-bit space from
            // wrapping to 0 and counting as below the address.
            uint64_t end = static_cast<uint64_t>(placed->m_address) + placed->m_size;
            bool before = end <= address;
            bool holds = placed->m_address <= address && address < end;
            // Sections that start above the address stay free: a change of their length does not
            // move what lies at it.
            if (!before && !holds) continue;
            for (CMPosition s = section->m_pieces.getHeadPosition(); s; s = s->m_next) {
                oc_poll();
                const auto* own = static_cast<const OBSectionSub*>(s->m_data);
                // Placement comes from own, but the records are taken from the sub that
                // in_romTargetOf answers, so the two must not be swapped in the sums below.
                const OBSectionSub* sub = in_romTargetOf(cx, own);
                if (!sub) continue;
                if (before) {
                    forbidSectionSub(sub);
                    continue;
                }
                for (SCT_SUB_OPT* r = oc_subOptHead(sub); r; r = r->sub_opt_nexttblp) {
                    oc_poll();
                    const OBObjectSectionSub* piece = pieceOf(r);
                    if (!typeWordOne(r) || !piece) continue;
                    // Three offsets add up to the piece's place: with the section at 0x1000, the
                    // sub at 0x100 and the piece at 0x20, it starts at 0x1120. For address 0x1130
                    // that piece is forbidden, while one at offset 0x40 (0x1140) stays free.
                    uint64_t start = static_cast<uint64_t>(section->m_address) + own->m_address + piece->m_offset;
                    if (start + piece->m_size <= address || start <= address) forbid(r);
                }
            }
        }
    }
}

uint16_t in_Module_Exists(const OTPassContext& cx, const char* name) {
    const OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model->m_modules.m_modules.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBModule* m = OBModuleList::at(p);
        if (m && sameModuleName(m->m_name.c_str(), name)) return 1;
    }
    return 0;
}

uint16_t in_Section_Forbid_Subs(const OBSection* section, const char* module) {
    uint16_t matched = 0;
    for (CMPosition s = section->m_pieces.getHeadPosition(); s; s = s->m_next) {
        oc_poll();
        const auto* sub = static_cast<const OBSectionSub*>(s->m_data);
        if (!sub || (*module && !moduleNamed(sub->m_module, module))) continue;
        // Set once a sub of the module is found, even if no record is then forbidden: the answer
        // tells whether the option named something real, not whether a piece was marked. An empty
        // module name takes every sub.
        matched = 1;
        for (SCT_SUB_OPT* r = oc_subOptHead(sub); r; r = r->sub_opt_nexttblp) {
            oc_poll();
            if (typeWordOne(r)) forbid(r);
        }
    }
    return matched;
}

void in_Section_Forbid(const OTPassContext& cx) {
    CDSectionForbidCommand* option = cd_sectionForbidCommand();
    if (!option || option->m_stored != 1) return;
    const OBSymbolList& symbols = cx.tables.m_model->m_symbols;
    CMMessage& messages = CMMessage::instance();
    for (CMPosition p = option->m_values.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const auto* item = static_cast<const CDSectionForbidItem*>(p->m_data);
        if (!item) continue;
        const char* module = item->m_file.c_str();
        // Tested before the section, so that an unknown module gets its own message (2130) and not
        // the one for a section that is not found (2132).
        if (*module && !in_Module_Exists(cx, module)) {
            messages.putMessage(2130, option->getName(), module);
            continue;
        }
        // The first symbol of the name is enough: its piece leads to the owning section, whose
        // subs are then all searched. An item that fails is reported and the next one is still
        // handled.
        OBSymbolHashSub e = symbols.findSymbol(3, item->m_section.c_str());
        const OBSymbol* s = e ? SYM_AT(e.position()) : nullptr;
        const OBSectionSub* sub = s ? OBSectionSubList::at(s->m_piece.get()) : nullptr;
        if (!sub || !sub->m_owner) {
            messages.putMessage(2132, item->m_section.c_str(), option->getName());
            continue;
        }
        const OBSection* section = romSectionOf(cx, sub->m_owner);
        if (!in_Section_Forbid_Subs(section, module)) {
            // This names the section after the ROM link was followed, which may differ from the
            // name the option gave.
            const char* name = cx.tables.m_model->m_sectionNames.getStringPtr(section->m_name);
            messages.putMessage(2132, name ? name : "", option->getName());
        }
    }
}

void in_Check_SubOpt_Tiling(const OTPassContext& cx) {
    const OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSectionSub* sub = OBSectionSubList::at(p);
        SCT_SUB_OPT* first = oc_subOptHead(sub);
        if (!first) continue;
        const OBObjectSectionSub* firstPiece = pieceOf(first);
        if (!firstPiece) continue;
        // A single piece must cover the whole sub by itself: offset 0 and the same size.
        if (!first->sub_opt_nexttblp) {
            if (firstPiece->m_offset != 0 || !typeWordOne(first) || firstPiece->m_size != sub->m_size ||
                absoluteKind(first))
                forbid(first);
            continue;
        }
        if (absoluteKind(first)) forbid(first);
        SCT_SUB_OPT* x;
        uint32_t expected;
        // A first piece at offset 0 needs no comparison and the walk starts at the second;
        // otherwise the first goes through the loop too, with its own offset as the starting
        // point.
        if (firstPiece->m_offset == 0) {
            if (!typeWordOne(first)) forbid(first);
            x = first->sub_opt_nexttblp;
            expected = firstPiece->m_size;
        } else {
            x = first;
            expected = firstPiece->m_offset;
        }
        const OBObjectSectionSub* lastPiece = firstPiece;
        for (; x; x = x->sub_opt_nexttblp) {
            oc_poll();
            const OBObjectSectionSub* piece = pieceOf(x);
            if (!piece) continue;
            // Padding up to the sub's alignment is no gap: with alignment 4, an end of 0x12
            // expects the next piece at 0x14. Alignment 0 skips the division.
            if (sub->m_align && expected % sub->m_align) expected += sub->m_align - expected % sub->m_align;
            bool bad = false;
            if (!typeWordOne(x)) {
                forbid(x);
                bad = true;
            }
            // Picks up marks that other rules set earlier, so that they spread like those found
            // here.
            if (x->sub_opt_inf & SUBINF_FORBID) bad = true;
            if (absoluteKind(x)) {
                forbid(x);
                bad = true;
            }
            // Everything in front of x is forbidden, but a gap alone leaves x free. With alignment
            // 4 and pieces at 0 (size 0x12), 0x14 (size 0xC) and 0x28 (size 8), the third is
            // expected at 0x20, so the first two are forbidden and the third is not.
            if (bad || piece->m_offset != expected)
                for (SCT_SUB_OPT* b = first; b != x; b = b->sub_opt_nexttblp) forbid(b);
            // Restarts from the real offset, so one gap does not make the following pieces look
            // misplaced.
            expected = piece->m_offset + piece->m_size;
            lastPiece = piece;
        }
        // Bytes left over after the last piece, or a piece that runs past the sub, forbid the
        // whole chain; no alignment padding is allowed for here.
        if (lastPiece->m_offset + lastPiece->m_size != sub->m_size)
            for (SCT_SUB_OPT* b = first; b; b = b->sub_opt_nexttblp) forbid(b);
    }
}

void in_Align_Forbid(const OTPassContext& cx) {
    const OBLinkModel* model = cx.tables.m_model;
    for (CMPosition p = model->m_pieces.m_pieces.getHeadPosition(); p; p = p->m_next) {
        oc_poll();
        const OBSectionSub* sub = OBSectionSubList::at(p);
        // Every record of the sub is marked, so it makes no difference whether this runs before or
        // after the tiling check.
        if (sub && oc_alignBeyondPasses(sub->m_align)) forbidSectionSub(sub);
    }
}
