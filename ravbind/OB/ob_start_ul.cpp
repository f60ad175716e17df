// Address placement.  For the loadable forms the start option's groups are checked,
// placed level by level along their continue groups (overlay partners all start at
// their level's address, and a level starts where the longest group of the level
// before it ends), then the absolute sections and all remaining sections are
// placed behind them.  For the relocatable forms every section is laid out from 0
// and the start list only records the sections.  Afterwards every program section
// lies in exactly one start group.
#include "OB/ob_padding.h"
#include "OB/ob_start_ul.h"

#include <cstdio>
#include <cstring>

#include "CD/cd_executor.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_head.h"
#include "OB/ob_sect.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_start.h"
#include "OB/ob_str.h"

namespace {
// Reports an inconsistency inside the program rather than a user error. It only reports, so the
// caller returns false itself afterwards.
void internal(const char* code, unsigned long line, const char* reason, const char* function) {
    CMMessage::instance().internalError(code, "OB/ob_start_ul", line, reason, function);
}

// Records the section in a start record once it is placed.
void record(OBStartSection& r, OBSection& s) {
    // A section with pieces takes the address of its first piece, and one without pieces keeps the
    // address it already has. The section is updated first because the record copies its address
    // and size. The back pointer matters later: the range and limit checks skip a record whose
    // m_section is null.
    CMPosition head = s.m_pieces.getHeadPosition();
    s.m_address = head ? static_cast<OBSectionSub*>(head->m_data)->m_address : s.m_address;
    s.m_size = OBSectionLayout::getSubSpan(s, 2);
    r.m_address = s.m_address;
    r.m_size = s.m_size;
    r.m_section = &s;
}

// Does one placement run over a start list and a section table that it refers to but does not own.
// Its steps share state through OBSection::m_placed: checkExistSection sets it for sections named
// in the list, and setAbsSection and setRelSection then pick up only sections where it is still 0.
// The form is read only in solve().
class Placement {
public:
    Placement(OBStartList& list, OBSectionList& sections, int form) : m_list(list), m_sections(sections), m_form(form) {}
    bool solve();
    bool checkExistSection();
    bool checkAbsSection();
    bool solveStartAddr(uint8_t& wrap);
    bool solveStartGrpAddr(OBStartContinue* head, uint16_t firstLevel, uint8_t& wrap);
    bool solveStartMngAddr(OBStartManage& group, uint8_t& wrap, uint16_t firstLevel, uint32_t unit = 0);
    bool setAbsSection();
    uint32_t getStartListEnd();
    bool setRelSection();

private:
    // The lookup goes by name each time, so it also works before record() has filled in m_section.
    // Callers treat a null result as "no such section".
    OBSection* sectionOf(const OBStartSection& r) const {
        return OBSectionList::at(m_sections.findListNoAster(r.m_name.c_str()));
    }
    void dropEmptyGroup(CMPosition gp) {
        OBStartManage* g = OBStartList::groupAt(gp);
        if (!g->m_records.isEmpty()) return;
        // The continue entry goes first because removeContinue needs the group that deleteAt is
        // about to take off the list. Callers must fetch the next position before calling this.
        m_list.removeContinue(g);
        m_list.deleteAt(gp);
    }
    OBStartList& m_list;
    OBSectionList& m_sections;
    int m_form;
};

// Keeps the first mention of each section and removes the others. If a section is named in two
// groups, the first mention sets m_placed to 1 and the second gets message 1012 and loses its
// record. Unknown names get 1100. Problems are reported by message only; the result is always
// true.
bool Placement::checkExistSection() {
    for (CMPosition gp = m_list.m_groups.getHeadPosition(); gp;) {
        CMPosition nextGroup = gp->m_next;
        OBStartManage* g = OBStartList::groupAt(gp);
        for (CMPosition rp = g->m_records.getHeadPosition(); rp;) {
            cm_pollInterrupt();
            // Taken before the record can be removed, since rp must not be followed after
            // removeRecord.
            CMPosition next = rp->m_next;
            OBStartSection* r = OBStartManage::at(rp);
            OBSection* s = sectionOf(*r);
            if (!s) {
                CMMessage::instance().putMessage(1100, r->m_name.c_str(), "start");
                g->removeRecord(rp);
            } else if (s->m_placed == 1) {
                CMMessage::instance().putMessage(1012, "start", r->m_name.c_str());
                g->removeRecord(rp);
            } else {
                s->m_placed = 1;
            }
            rp = next;
        }
        dropEmptyGroup(gp);
        gp = nextGroup;
    }
    return true;
}

// An absolute section may stay in a group only as its first record and only if its lowest absolute
// piece lies on the group's start address. Otherwise it is moved to an entry of its own at that
// lowest address. With pieces at 0x2000 and 0x1800 in a group starting at 0x1000, lowest becomes
// 0x1800, message 1121 is given and the section is re-added at 0x1800.
bool Placement::checkAbsSection() {
    // The count is fixed before the walk because the loop itself adds entries to the tail of the
    // list, and those already carry the right address.
    uint32_t count = m_list.m_groups.getCount();
    CMPosition gp = m_list.m_groups.getHeadPosition();
    for (uint32_t i = 0; i < count && gp; ++i) {
        CMPosition nextGroup = gp->m_next;
        OBStartManage* g = OBStartList::groupAt(gp);
        bool first = true;
        for (CMPosition rp = g->m_records.getHeadPosition(); rp;) {
            cm_pollInterrupt();
            CMPosition next = rp->m_next;
            OBStartSection* r = OBStartManage::at(rp);
            OBSection* s = sectionOf(*r);
            if (s && s->m_absolute == 1) {
                uint32_t lowest = 0xFFFFFFFFu;
                for (CMPosition q = s->m_pieces.getHeadPosition(); q; q = q->m_next) {
                    const OBSectionSub* p = static_cast<OBSectionSub*>(q->m_data);
                    if (p->m_absolute == 1 && p->m_address < lowest) lowest = p->m_address;
                }
                if (!first || lowest != g->m_address) {
                    CMMessage::instance().putMessage(1121, r->m_name.c_str());
                    // The name is copied because it is needed after removeRecord has taken the
                    // record away.
                    CMString name = r->m_name;
                    g->removeRecord(rp);
                    m_list.addTailData(name.c_str(), lowest, 0, 0);
                }
            }
            // Cleared even when the record was just moved out, so a later absolute section in the
            // same group does not count as its first.
            first = false;
            rp = next;
        }
        dropEmptyGroup(gp);
        gp = nextGroup;
    }
    return true;
}

// Places the records of one group in order, with c as the running address. A nonzero firstLevel
// asks for the alignment warning on the group's first section. All alignment changes must come
// before allocSubAddress, which uses them to lay out the pieces.
bool Placement::solveStartMngAddr(OBStartManage& g, uint8_t& wrap, uint16_t firstLevel, uint32_t unit) {
    uint32_t c = g.m_address;
    // Under the padding option a section after an initialized one starts on that
    // one's padding unit (the unit given starts the group).
    bool padding = ob_paddingGiven();
    uint32_t pending = unit;
    // In WZ word mode a section starts on a word where code meets data, and a group
    // that starts with code starts on a word.
    bool wordMode = ob_isWzWordMode();
    bool previousEndsInCode = false;
    for (CMPosition rp = g.m_records.getHeadPosition(); rp; rp = rp->m_next) {
        cm_pollInterrupt();
        OBStartSection* r = OBStartManage::at(rp);
        OBSection* s = r ? sectionOf(*r) : nullptr;
        if (!s) {
            internal("7571", __LINE__, "Illegal pointer", "solveStartMngAddr()");
            return false;
        }
        bool isFirst = rp == g.m_records.getHeadPosition();
        if (wordMode) {
            bool code = s->m_type == 1 && (s->m_attribute & 0xFF) == 6;
            CMPosition lastPiece = s->m_pieces.getTailPosition();
            bool endsInCode = lastPiece && ob_isCodePiece(*static_cast<OBSectionSub*>(lastPiece->m_data));
            // The alignment is only ever raised, and only for relocatable sections. For example, a
            // data section with alignment 2 behind a section whose last piece is code gets 4,
            // while one behind data keeps 2 unless it has m_mixedCode set.
            if (s->m_absolute == 0 && s->m_align < 4 &&
                (s->m_mixedCode || (isFirst && code) || previousEndsInCode != code))
                s->m_align = 4;
            previousEndsInCode = endsInCode;
        }
        if (s->m_absolute == 1) {
            uint32_t end = 0;
            if (!OBSectionLayout::solveAbsSub(*s, end, wrap)) return false;
            // An absolute section sets the running address instead of following it, so the next
            // section continues from its end.
            c = s->m_address + s->m_size;
        } else if (s->m_absolute == 0) {
            if (padding) {
                if (pending && s->m_align < pending) s->m_align = pending;
                // Worked out after the alignment is settled and kept for the next relocatable
                // section of the group.
                pending = ob_paddingUnitAfter(*s);
            }
            // Tests the start address as it was given, before placement can move it. A start of
            // 0x1002 with alignment 4 leaves 2 and gives message 1122. The test for 0 avoids a
            // division by zero.
            if (isFirst && firstLevel && s->m_align != 0 && g.m_address % s->m_align != 0)
                CMMessage::instance().putMessage(1122, r->m_name.c_str());
            if (!OBSectionLayout::allocSubAddress(*s, c, wrap)) return false;
        } else {
            internal("7571", __LINE__, "Illegal section type", "solveStartMngAddr()");
            return false;
        }
        record(*r, *s);
        // The group takes over the real address of its first section, so a gap in front of it is
        // not counted in the size. If a group given 0x1002 has its first section at 0x1004 and c
        // ends at 0x1104, its size is 0x100.
        if (isFirst) g.m_address = s->m_address;
    }
    g.m_size = g.m_records.isEmpty() ? 0 : c - g.m_address;
    return true;
}

// Walks the chain level by level through m_next and the partners of a level through m_overlay. If
// two partners start at 0x1000 and end at 0x1080 and 0x1200, the next level starts at 0x1200. The
// caller's wrap is set to 1 when any group wrapped and is otherwise left alone.
bool Placement::solveStartGrpAddr(OBStartContinue* head, uint16_t firstLevel, uint8_t& wrap) {
    if (!head || !head->m_group) {
        internal("7571", __LINE__, "Illegal pointer", "solveStartGrpAddr()");
        return false;
    }
    uint32_t c = head->m_group->m_address;
    bool wrapped = false;
    uint8_t levelWrap = 0;
    // Under the padding option the largest padding unit of the initialized sections
    // that end the groups of a level starts the next level.
    uint32_t levelUnit = 0;
    for (OBStartContinue* level = head; level; level = level->m_next) {
        uint32_t e = 0;
        uint32_t nextUnit = 0;
        for (OBStartContinue* o = level; o; o = o->m_overlay) {
            cm_pollInterrupt();
            OBStartManage& g = *o->m_group;
            g.m_address = c;
            // Only the first group of a level carries the wrap state on from the level before. The
            // other partners begin with 0, and a wrap in any of them is remembered in wrapped.
            uint8_t w = o == level ? levelWrap : 0;
            if (!solveStartMngAddr(g, w, level == head ? firstLevel : 0, levelUnit)) return false;
            if (const OBSection* last = g.getLastSection()) {
                uint32_t u = ob_paddingUnitAfter(*last);
                if (u > nextUnit) nextUnit = u;
            }
            if (o == level) levelWrap = w;
            if (w) wrapped = true;
            uint32_t end = g.m_address + g.m_size;
            if (end > e) e = end;
        }
        c = e;
        levelUnit = nextUnit;
    }
    if (wrapped) wrap = 1;
    return true;
}

// Each continue chain is solved on its own from its head group's address, with a fresh wrap flag.
// A wrap in any chain is passed on to the caller.
bool Placement::solveStartAddr(uint8_t& wrap) {
    for (CMPosition p = m_list.m_continues.getHeadPosition(); p; p = p->m_next) {
        uint8_t w = 0;
        if (!solveStartGrpAddr(OBStartList::continueAt(p), 1, w)) return false;
        if (w) wrap = 1;
    }
    return true;
}

// Gives every absolute section that the start list did not name a group of its own with one
// record. solveAbsSection must have run before, because the new group takes its address and size
// from the section.
bool Placement::setAbsSection() {
    for (CMPosition p = m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSection* s = OBSectionList::at(p);
        if (s->m_placed != 0 || s->m_absolute != 1) continue;
        s->m_placed = 1;
        CMPosition gp = m_list.addTail(OBSectionLayout::nameOf(*s), s->m_address, 0,
                                       static_cast<uint16_t>(m_list.m_continueCounter != 0));
        OBStartManage* g = OBStartList::groupAt(gp);
        if (!g) return false;
        g->m_size = s->m_size;
        record(*OBStartManage::at(g->m_records.getHeadPosition()), *s);
    }
    return true;
}

// Returns the highest end of all groups, or 0 for an empty list, which is where the remaining
// relocatable sections begin. It must run after setAbsSection so that the absolute groups count
// too.
uint32_t Placement::getStartListEnd() {
    uint32_t m = 0;
    for (CMPosition p = m_list.m_groups.getHeadPosition(); p; p = p->m_next) {
        const OBStartManage* g = OBStartList::groupAt(p);
        uint32_t end = g->m_size ? g->m_address + g->m_size : g->m_address;
        if (end > m) m = end;
        // The padding that will fill the group's last initialized section.
        const OBSection* last = g->getLastSection();
        uint32_t extra = last ? ob_paddingTo(end, ob_paddingUnitAfter(*last)) : 0;
        // The sum is compared as 32 bits, so padding that runs past the top of the address space
        // and wraps to a small value does not replace the maximum.
        if (extra && static_cast<uint32_t>(end + extra) > m) m = end + extra;
    }
    return m;
}

// Collects all relocatable sections still unplaced into a single group, created when the first one
// is found. If none is left, no group is added.
bool Placement::setRelSection() {
    OBStartManage* group = nullptr;
    for (CMPosition p = m_sections.m_sections.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSection* s = OBSectionList::at(p);
        if (s->m_placed != 0 || s->m_absolute != 0) continue;
        s->m_placed = 1;
        if (!group) {
            CMPosition gp = m_list.addTail(OBSectionLayout::nameOf(*s), s->m_address, 0,
                                           static_cast<uint16_t>(m_list.m_continueCounter != 0));
            group = OBStartList::groupAt(gp);
            if (!group) return false;
            group->m_size = s->m_size;
            record(*OBStartManage::at(group->m_records.getHeadPosition()), *s);
            continue;
        }
        CMPosition rp = group->addTailData(OBSectionLayout::nameOf(*s), s->m_address, s->m_size);
        if (!rp) return false;
        // record() is not used here, as address and size were already handed to addTailData, so
        // the back pointer has to be set separately.
        OBStartManage::at(rp)->m_section = s;
        // Measured from the group's start to the end of the newest section, so gaps between
        // sections are included. A group at 0x2000 with its newest section at 0x2100 and size 0x40
        // has size 0x140.
        group->m_size = s->m_address + s->m_size - group->m_address;
    }
    return true;
}

bool Placement::solve() {
    uint8_t wrap = 0;
    if (ob_isLoadableForm(m_form)) {
        // The order matters: names are expanded before they are looked up, and checkAbsSection may
        // remove or add groups, so the overlay check and makeContinueList must see the list after
        // it. The first step that fails ends the run.
        if (!m_list.expandAstriskSection(m_sections) || !checkExistSection() || !checkAbsSection() ||
            !m_list.checkOverlayGroup())
            return false;
        m_list.makeContinueList();
        if (!solveStartAddr(wrap) || !solveAbsSection(m_sections, wrap) || !setAbsSection()) return false;
        uint32_t end = getStartListEnd();
        if (!solveRelSection(m_sections, end, wrap, m_form) || !setRelSection() || !m_list.addrSort() ||
            !m_list.setOverLaySection(m_sections))
            return false;
        if (cd_checkItem("START", 1)) {
            m_list.dumpStartList();
            m_list.dumpContinueList();
        }
        m_list.adjustContGrpNo();
        return true;
    }
    if (ob_isRelocatableForm(m_form)) {
        if (!solveAbsSection(m_sections, wrap) || !setAbsSection()) return false;
        // A wrap among the absolute sections must not carry over into the layout of the
        // relocatable ones, which starts again from 0.
        wrap = 0;
        if (!solveRelSection(m_sections, 0, wrap, m_form) || !setRelSection()) return false;
        return m_list.addrSort();
    }
    internal("7570", __LINE__, "Illegal FORM", "solveAddress()");
    return false;
}
}  // namespace

// Builds a temporary Placement, so nothing is kept between calls except what is written to the
// list and the sections.
bool solveAddress(OBStartList& list, OBSectionList& sections, int form) {
    return Placement(list, sections, form).solve();
}

bool solveStartGrpAddr(OBStartList& list, OBSectionList& sections, int form, OBStartContinue* head,
                       uint16_t firstLevel, uint8_t& wrap) {
    return Placement(list, sections, form).solveStartGrpAddr(head, firstLevel, wrap);
}

bool solveStartMngAddr(OBStartList& list, OBSectionList& sections, int form, OBStartManage& group, uint8_t& wrap,
                       uint16_t firstLevel) {
    // Unit 0 means that no padding unit is carried in from an earlier group.
    return Placement(list, sections, form).solveStartMngAddr(group, wrap, firstLevel, 0);
}

// Checks that each recorded section fits the address mask obtained for the header, and stops at
// the first one that does not. With mask 0xFFFF, a section at 0xFF00 of size 0x100 ends at 0xFFFF
// and passes; size 0x101 reaches 0x10000 and gives message 3100.
bool checkSectionRange(const OBStartList& list, const OBElfHeader& header, int form) {
    if (form == 1 || form == 7 || form == 8) return true;
    uint32_t mask = 0;
    if (!ob_getFieldSize(header, mask)) return false;
    for (CMPosition gp = list.m_groups.getHeadPosition(); gp; gp = gp->m_next) {
        const OBStartManage* g = OBStartList::groupAt(gp);
        for (CMPosition rp = g->m_records.getHeadPosition(); rp; rp = rp->m_next) {
            cm_pollInterrupt();
            const OBStartSection* r = OBStartManage::at(rp);
            const OBSection* s = r->m_section;
            if (!s) continue;
            // The sum is 64 bits wide so that an end above 0xFFFFFFFF is seen instead of wrapping.
            // For size 0 the value is meaningless, hence the size test before it is used.
            uint64_t last = static_cast<uint64_t>(s->m_address) + s->m_size - 1;
            if ((s->m_address & ~mask) != 0 ||
                (s->m_size != 0 && (last > 0xFFFFFFFFull || (static_cast<uint32_t>(last) & ~mask) != 0))) {
                CMMessage::instance().putMessage(3100, r->m_name.c_str());
                return false;
            }
        }
    }
    return true;
}

// Reports every section that breaks a limit instead of stopping at the first. Only message 2322
// makes the result false; 2320 leaves it as it is.
bool ob_checkSectionLimits(const OBStartList& list, const OBElfHeader& header, int form) {
    if (form == 1 || form == 7 || form == 8) return true;
    CMMessage& msg = CMMessage::instance();
    uint8_t mode = static_cast<uint8_t>(header.m_flags & 0xFF);
    bool shortAbs = header.m_machine == EM_VNS && (mode == 0x21 || mode == 0x22);
    bool ok = true;
    // Paired with setErrorStopWithList(1) at the end, so a return added between the two would skip
    // the closing call.
    msg.setErrorStop(0);
    for (CMPosition gp = list.m_groups.getHeadPosition(); gp; gp = gp->m_next) {
        const OBStartManage* g = OBStartList::groupAt(gp);
        for (CMPosition rp = g->m_records.getHeadPosition(); rp; rp = rp->m_next) {
            cm_pollInterrupt();
            const OBStartSection* r = OBStartManage::at(rp);
            const OBSection* s = r->m_section;
            if (!s) continue;
            const char* name = r->m_name.c_str();
            bool code = s->m_type == 1 && (s->m_attribute == 6 || s->m_attribute == 0x80000006u);
            if (shortAbs && !code && s->m_size != 0) {
                uint64_t end = static_cast<uint64_t>(s->m_address) + s->m_size - 1;
                uint32_t low = mode == 0x21 ? 0xF8000u : 0xFF8000u, high = mode == 0x21 ? 0xFFFFFu : 0xFFFFFFu;
                // A section must lie wholly in 0 to 0x7FFF or wholly in the window from low to
                // high. At 0x7FF0 with size 0x20 it ends at 0x800F and is reported.
                if (end > 0x7FFF && !(s->m_address >= low && end <= high)) msg.putMessage(2320, name);
            }
            // The comparison covers four characters, so any name beginning with $TBR is meant. A
            // size of exactly 0x400 still passes.
            if (header.m_machine == EM_KX && strncmp(name, "$TBR", 4) == 0 && s->m_size > 0x400) {
                msg.putMessage(2322, name);
                ok = false;
            }
        }
    }
    msg.setErrorStopWithList(1);
    return ok;
}

// Compares each record with those before it in the list, so a pair is tested once. Overlaps are
// reported by message 2321 only, and the result is true either way.
bool checkSectionOverlap(const OBStartList& list, int form) {
    if (form == 1 || form == 3 || form == 7 || form == 8) return true;
    CMMessage& msg = CMMessage::instance();
    msg.setErrorStop(0);
    for (CMPosition g1 = list.m_groups.getHeadPosition(); g1; g1 = g1->m_next) {
        const OBStartManage* G1 = OBStartList::groupAt(g1);
        for (CMPosition r1 = G1->m_records.getHeadPosition(); r1; r1 = r1->m_next) {
            const OBStartSection* R1 = OBStartManage::at(r1);
            if (R1->m_size == 0) continue;
            bool done = false;
            for (CMPosition g2 = list.m_groups.getHeadPosition(); g2 && !done; g2 = g2->m_next) {
                const OBStartManage* G2 = OBStartList::groupAt(g2);
                for (CMPosition r2 = G2->m_records.getHeadPosition(); r2; r2 = r2->m_next) {
                    cm_pollInterrupt();
                    // Positions are compared, not names. Reaching the record itself ends both
                    // inner loops, since the pairs behind it come up when the later record is R1.
                    if (r2 == r1) {
                        done = true;
                        break;
                    }
                    const OBStartSection* R2 = OBStartManage::at(r2);
                    // Groups with the same nonzero overlay number may share addresses. Number 0
                    // means no overlay, so two groups with 0 are still compared. Empty records are
                    // skipped because they have no last address.
                    if ((G1->m_overlayGroup != 0 && G1->m_overlayGroup == G2->m_overlayGroup) || R2->m_size == 0)
                        continue;
                    uint64_t end1 = static_cast<uint64_t>(R1->m_address) + R1->m_size - 1;
                    uint64_t end2 = static_cast<uint64_t>(R2->m_address) + R2->m_size - 1;
                    // Both ends are inclusive. A section at 0x1000 of size 0x100 ends at 0x10FF,
                    // so a neighbour at 0x1100 is accepted and one at 0x10FF overlaps. After a hit
                    // R1 is finished, which limits it to one message.
                    if (R1->m_address <= end2 && R2->m_address <= end1) {
                        msg.putMessage(2321, R1->m_name.c_str(), R2->m_name.c_str());
                        done = true;
                        break;
                    }
                }
            }
        }
    }
    msg.setErrorStopWithList(1);
    return true;
}
