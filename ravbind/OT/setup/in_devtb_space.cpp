// The set-up checks that depend on the target's address space rather than on
// code: the address-space limit, the SBR address of the VN family's extended
// models, and, after the passes, stacks and __near8/__near16 objects that
// cross the boundary of their area.  None of them changes code.
#include <cstdio>

#include "CD/cd_access.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_optcmds.h"
#include "CD/cd_table.h"
#include "CM/cm_message.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"
#include "OT/setup/in_reader_state.h"
#include "OT/setup/in_devtb.h"
#include "OT/setup/in_devtb_branch.h"
#include "OT/setup/in_devtb_space.h"
#include "OT/setup/oc_records.h"
#include "OT/setup/oc_serch.h"

namespace {
// Works out how far addresses reach for the chosen CPU, and holds addresses and objects against
// that reach or against 256-byte and 64 KB areas. in_Max_Space_Entry stores the limit in
// cx.globals.m_spaceLimit; in_SBR_Normalize and in_SBR_Check take the top 256 bytes from it, so it
// must be set before they run. The SBR check merges the option with what the object files record
// and writes one answer back into the option. The stack and near checks compare the first and last
// byte of an object and put a message when the two lie in different areas.
constexpr uint32_t kSbr[5] = {0xFF00u, 0xFFF00u, 0xFFFF00u, 0xFFFFF00u, 0xFFFFFF00u};
}  // namespace

uint32_t in_Space_Limit(uint32_t cpuMode, uint32_t elfFlags, bool cpuGiven, uint32_t highestEnd) {
    if (cpuMode & 0x60) return 0xFFFFFFFFu;
    uint32_t code = (elfFlags & 0xF0) ? (elfFlags & 0x0F) : elfFlags;
    // With a bit of 0xF0 set, the low nibble is renumbered to the codes the limit is chosen by:
    // flags 0x24 give 4, then 3, so 0xFFFFFFF; flags 0x28 give 8, then 4, so 0xFFFFFFFF. A code
    // outside 1 to 4 ends at 0xFFFF.
    if (elfFlags & 0xF0) {
        if (code == 4) code = 3;
        else if (code == 8) code = 4;
    }
    uint32_t limit = code == 1 ? 0xFFFFFu : code == 2 ? 0xFFFFFFu : code == 3 ? 0xFFFFFFFu : code == 4 ? 0xFFFFFFFFu : 0xFFFFu;
    if (!cpuGiven || highestEnd == 0) return limit;
    if ((!(cpuMode & 0x100) && (cpuMode & 0x1E)) || (!(cpuMode & 0x700) && (cpuMode & 0x800))) return 0xFFFFu;
    // Bit 0x4 gets this far only together with 0x100, as the test above returns otherwise.
    if (cpuMode & 0x4) return highestEnd <= 0xFFFFFu ? 0xFFFFFu : 0xFFFFFFu;
    // The smallest limit that holds the highest end: 0x123456 is above 0xFFFFF, so the answer is
    // 0xFFFFFF. Even a tiny end gives 0xFFFFF here.
    for (uint32_t l : {0xFFFFFu, 0xFFFFFFu, 0xFFFFFFFu})
        if (highestEnd <= l) return l;
    return 0xFFFFFFFFu;
}

void in_Max_Space_Entry(const OTPassContext& cx) {
    INOptGlobals& g = cx.globals;
    CDCpuCommand* cpu = cd_cpuCommand();
    bool given = cpu && cpu->m_stored == 1;
    uint32_t highest = 0;
    if (given) {
        CMPosition p = cpu->getTopSpace();
        // getNextSpace moves p on; the loop has no other step. Areas of kind 0xFFFF do not count,
        // and if no other area is left, highest stays 0 and the ELF flags decide.
        while (p) {
            oc_poll();
            CDCpuArea* a = cpu->getNextSpace(p);
            if (a && a->m_kind != 0xFFFF && a->end() > highest) highest = a->end();
        }
    }
    g.m_spaceLimit = in_Space_Limit(g.m_cpuMode, g.m_elfFlags, given, highest);
}

uint32_t in_SBR_Normalize(const OTPassContext& cx, uint32_t& address) {
    const uint32_t top = cx.globals.m_spaceLimit - 0xFF;
    uint32_t index = 5;
    for (uint32_t i = 0; i < 5; ++i)
        if (kSbr[i] == address) index = i;
    // An address outside the table is left as it was, so the caller can still compare it exactly.
    if (index == 5) return 5;
    if (address == top) return index;
    // Every valid address stands for the top 256 bytes of the present space.
    address = top;
    // The index is looked up again because the address has changed: with limit 0xFFFFFF, 0xFF00
    // enters as index 0 and leaves as 0xFFFF00, index 2.
    for (uint32_t i = 0; i < 5; ++i)
        if (kSbr[i] == address) return i;
    return 5;
}

void in_SBR_Check(const OTPassContext& cx, int withInformation) {
    const INOptGlobals& g = cx.globals;
    if (g.m_machine != EM_VNS || !(g.m_elfFlags & 0xF0)) return;
    CDSbrCommand* sbr = cd_sbrCommand();
    if (!sbr) return;
    bool given = sbr->m_stored == 1;
    if (given && sbr->m_user) return;
    uint32_t v = 0xFFFFFFFFu, index = 5;
    if (given) {
        v = sbr->m_address.m_low;
        index = in_SBR_Normalize(cx, v);
    }
    OBLinkModel* model = cx.tables.m_model;
    if (!model->m_objectFiles.m_files.getHeadPosition() || withInformation == 0) return;
    // Mode 1 means no address from the option, 2 a fixed address outside the table, 3 one of the
    // table, which follows the space. Without an option, the first file that gives an address
    // turns 1 into 2 or 3.
    int mode = given ? (index != 5 ? 3 : 2) : 1;
    bool set = mode != 1, conflict = false, user = false;
    const uint32_t top = g.m_spaceLimit - 0xFF;
    for (CMPosition f = model->m_objectFiles.m_files.getHeadPosition(); f; f = f->m_next) {
        oc_poll();
        const OBObjectFile* file = OBF_AT(f);
        const MDL_OPT* m = oc_getMdlOpt(file);
        if (!m || !(m->mdl_sbr_state & 0x20)) continue;
        // Files of these CPU kinds need the top of the space. They fit mode 3, contradict mode 2,
        // and in mode 1 supply the top address while leaving the mode at 1.
        if (file->m_cpuKind >= 10 && file->m_cpuKind <= 13) {
            if (mode == 1) {
                if (!set) {
                    v = top;
                    index = in_SBR_Normalize(cx, v);
                    set = true;
                } else if (index == 5) {
                    conflict = true;
                }
            } else if (mode == 2) {
                conflict = true;
            }
            continue;
        }
        uint8_t state = m->mdl_sbr_state & 0x03;
        if (state == 1) {
            user = true;
            continue;
        }
        if (state != 0) continue;
        uint32_t a = m->mdl_sbr_address;
        uint32_t j = in_SBR_Normalize(cx, a);
        // Without bit 0x40 an address outside the table is not binding, and the top of the space
        // takes its place.
        if (j == 5 && !(m->mdl_sbr_state & 0x40)) {
            a = top;
            j = in_SBR_Normalize(cx, a);
        }
        if (!set) {
            v = a;
            index = j;
            set = true;
            mode = j == 5 ? 2 : 3;
        } else if (mode == 1) {
            // Only files of kinds 10 to 13 have set v so far, so the mode is still open.
            conflict = conflict || (a != v && (j == 5 || index == 5));
        } else if (mode == 2) {
            // A fixed address agrees only with the very same fixed address.
            conflict = conflict || j != 5 || a != v;
        } else {
            // Table addresses all normalize to the same top, so only one outside the table can
            // disagree.
            conflict = conflict || j == 5;
        }
    }
    // One user file or one conflict is enough to give up the common address: it becomes 0 and
    // m_user is set, which makes a later call return early if the option was given.
    if (user || conflict) {
        CMMessage::instance().putMessage(1170);
        sbr->m_user = 1;
        sbr->m_address.assignUnsigned(0);
    } else {
        sbr->m_user = 0;
        sbr->m_address.assignUnsigned(v);
    }
}

void in_Stack_Size_Check(const OTPassContext& cx) {
    const INOptGlobals& g = cx.globals;
    if (g.m_cpuMode & 0x60) return;
    STKSCT_ENTRY* records = in_Stack_Sections(cx.reader);
    int32_t mode = g.m_stackKind;
    if (!records) {
        if ((mode == 1 || mode == 2) && in_optionGiven(CD_CMD_STACK)) CMMessage::instance().putMessage(1500);
        return;
    }
    // Mode 3 has no boundary to cross, and the loop below does not run for it.
    if (mode == -1 || mode == 0) mode = 3;
    uint32_t mask = mode == 1 ? 0xFFFFFF00u : mode == 2 ? 0xFFFF0000u : 0xFFFFFFFFu;
    for (STKSCT_ENTRY* r = records; r && mode != 3; r = r->next) {
        oc_poll();
        if ((r->flags & 1) || !r->section) continue;
        uint32_t first = r->section->m_address;
        // The last byte, not the end, is compared, so a stack that ends exactly on a boundary
        // passes. From 0x1F0 with size 0x20 it is 0x20F, which crosses in mode 1. Size 0 must not
        // subtract 1.
        uint32_t last = r->section->m_size ? first + r->section->m_size - 1 : first;
        if ((first & mask) == (last & mask)) continue;
        char size[16];
        std::snprintf(size, sizeof size, "0x%x", r->section->m_size);
        CMMessage::instance().putMessage(1501, size);
        // Several records can share a section; marking them all gives one message per section.
        for (STKSCT_ENTRY* same = records; same; same = same->next)
            if (same->section == r->section) same->flags |= 1;
    }
}

uint16_t in_near_Check_Symbol(uint32_t value, uint32_t size, int mode, const OBSymbol* symbol) {
    uint32_t last = size ? value + size - 1 : value;
    uint32_t shift = mode == 1 ? 8 : 16;
    // Equal upper bits mean one area: 0x12FF0 with size 0x20 ends at 0x1300F, which crosses for
    // mode 1 (0x12F against 0x130) but not for mode 2 (1 and 1).
    if ((value >> shift) == (last >> shift)) return 0;
    CMMessage::instance().putMessage(2401, in_Decode_Symbol(in_Symbol_Name(symbol), nullptr));
    return 1;
}

void in_near_Check_Hash(const OTPassContext& cx, int hashKind) {
    OBSymbolHash* hash = cx.tables.m_model->m_symbols.getHash(hashKind == 2 ? 1 : 2);
    if (!hash) return;
    hash->forEachGroup([&](OBSymbolHashSub head) {
        for (OBSymbolHashSub e = head; e; e = e.next()) {
            oc_poll();
            const OBSymbol* s = SYM_AT(e.position());
            uint8_t t = s->type();
            if (t != STT_NOTYPE && t != STT_OBJECT && t != STT_FUNC && t != STT_ENTRY_POINT) continue;
            // These section indexes give the symbol no place in a section, so its value is not
            // tested as an address range.
            if (s->m_sectionIndex == SHN_UNDEF || s->m_sectionIndex == SHN_COMMON || s->m_sectionIndex == SHN_ABS) continue;
            if (s->m_status & 0x09) continue;
            const SYM_OPT* o = oc_findSymOpt(s);
            if (!o || !(o->sym_opt_attr2 & (SYM_NEARKEY_8 | SYM_NEARKEY_16))) continue;
            // A symbol with both keywords is held to the narrower 256-byte area.
            in_near_Check_Symbol(s->m_value, s->m_size, (o->sym_opt_attr2 & SYM_NEARKEY_8) ? 1 : 2, s);
        }
    });
}

void in_near8_near16_Check(const OTPassContext& cx) {
    uint32_t cpu = cx.globals.m_cpuMode;
    if (cpu == 0 || (cpu & 0x60)) return;
    in_near_Check_Hash(cx, 2);
    in_near_Check_Hash(cx, 1);
}
