// Division of start groups across the gaps between memory spaces (cpu=STRIDE).
//
// The start option places sections back to back from one address; when the cpu
// option lists several spaces of one memory type and carries STRIDE, the addresses
// between two such spaces are a hole that nothing may occupy.  After placement
// every continue group is given the memory type of the space it starts in, and a
// group that grows into a hole is cut at the first piece that reaches into it:
// between two continue records, between two sections of a start group, or inside
// a section, whose remaining pieces then go to a new division part
// "$<name>_partNN".  The cut-off rest becomes a continue group of its own, placed
// from the first address after the hole, and is divided again while it still
// reaches into a later hole.
//
// Objects compiled against the previous link's binary map rely on where that
// link divided: with such a map, a cut moves back to a piece the previous link
// cut at, and a cut between sections moves back over the sections that the
// previous link placed contiguously.  Every cut is recorded in this link's map.
#include <cstdio>
#include <cstring>
#include <new>

#include "CD/cd_executor.h"
#include "CD/cd_access.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_bmap.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_padding.h"
#include "OB/ob_rename.h"
#include "OB/ob_sect.h"
#include "OB/ob_start.h"
#include "OB/ob_reloc_topsize.h"
#include "OB/ob_sect_bss.h"
#include "OB/ob_start_ul.h"
#include "OB/ob_str.h"

namespace {
void internal(const char* code, unsigned long line, const char* reason, const char* function) {
    CMMessage::instance().internalError(code, "OB/ob_start_divide", line, reason, function);
}

// The kinds are ordered by how deep the cut goes, and the handlers chain the same way: a section
// cut runs on into a group cut, that into a continue cut, and that into the address change. The
// values also index the label table in divideStartGroup, so a new kind must keep both in step.
enum DivideKind : int {
    DIVIDE_IMPOSSIBLE = 0,
    DIVIDE_ADJUST_ADDRESS = 1,
    DIVIDE_CONTINUEGROUP = 2,
    DIVIDE_MANAGE = 3,
    DIVIDE_SECTION = 4,
};

// The working record of one division.
struct DividePoint {
    // Placement order decides which piece this is at first; decideDividePoint may move it back.
    // divideStart clears it once the pieces have changed lists, so later steps must rely on the
    // continue record and group alone.
    CMPosition m_piece = nullptr;        // in the piece list of the section of m_section
    CMPosition m_section = nullptr;      // in the record list of m_continue's start group
    OBStartContinue* m_continue = nullptr;
    CMPosition m_group = nullptr;        // in the continue list
    // Filled by createDivideSctName while the cut is being decided. divideStart refuses to work
    // with an empty name.
    CMString m_name;
    // 1 when an empty section already carries m_name and is to take the pieces, 0 when a section
    // has to be created.
    uint16_t m_nameExists = 0;
};

OBSectionSub* pieceAt(CMPosition p) { return p ? static_cast<OBSectionSub*>(p->m_data) : nullptr; }

// Last address of a range of a size (a size of 0 is the one address).
uint32_t lastOf(uint32_t address, uint32_t size) { return size ? address + size - 1 : address; }

// The end is inclusive and is read from the last record alone, so the records must stand in
// address order. A last record at 0x1000 with size 0x10 gives 0x100F; a group without records ends
// at its own address.
uint32_t startGroupEnd(const OBStartManage& g) {
    CMPosition last = g.m_records.getTailPosition();
    if (!last) return g.m_address;
    const OBStartSection* r = OBStartManage::at(last);
    return lastOf(r->m_address, r->m_size);
}

// Returns the padding up to the next multiple, not the rounded address: 0x1006 with alignment 4
// leaves a rest of 2 and gives 2. An alignment of 0 or 1 needs none. The address is 64 bits wide
// because the one after a hole may be 0x100000000.
uint32_t roundUp(uint64_t n, uint32_t align) {
    if (align <= 1) return 0;
    uint64_t rest = n % align;
    return rest ? static_cast<uint32_t>(align - rest) : 0;
}

// Carries out the cuts of one avoidReservedArea run on the list and model it refers to, owning
// neither. setCpuTypeWithStartAddr must run first, since divideStartGroup picks its holes by the
// type stored there. For each cut, findDividePoint locates the piece, decideDividePoint settles
// the kind and may move the point back, and one of the four handlers changes the lists.
class OBStartDivider {
public:
    OBStartDivider(OBStartList& list, OBLinkModel& model, int form, CDCpuCommand& cpu, bool mapGiven)
        : m_list(list), m_model(model), m_sections(model.m_sections), m_form(form), m_cpu(cpu),
          m_map(model.binaryMap()), m_mapGiven(mapGiven) {}
    void setCpuTypeWithStartAddr();
    // Returns 1 when the group needs no further cut, 0 when it has to stay as it is. `retry` is 0
    // for a group at its original address and 1 for what a cut has left over; `nextStart` counts
    // only while `nextFlag` is 1.
    uint16_t divideStartGroup(CMPosition group, uint16_t retry, uint32_t nextStart, uint16_t nextFlag,
                              uint16_t mapFlag);

private:
    bool findDividePoint(CMPosition group, const CDCpuSpace& hole, DividePoint& point);
    int decideDividePoint(DividePoint& point, const CDCpuSpace& hole, uint16_t mapFlag);
    uint16_t divideStart(DividePoint& point, const CDCpuSpace& hole);
    uint16_t divideManage(DividePoint& point, const CDCpuSpace& hole);
    uint16_t divideContinueGroup(DividePoint& point, const CDCpuSpace& hole);
    uint16_t adjustGroupAddress(DividePoint& point, const CDCpuSpace& hole);
    bool createDivideSctName(const OBSection& section, CMString& name, uint16_t& reuse);
    bool divideSection(const char* name, OBSection& source, CMPosition piece, OBSection*& made);
    void movePieces(OBSection& source, CMPosition piece, OBSection& target);
    const char* nameOf(const OBSection& s) const { return m_sections.m_names->getStringPtr(s.m_name); }
    const char* baseNameOf(const OBSection& s) const {
        return s.m_baseName ? m_sections.m_names->getStringPtr(s.m_baseName) : nameOf(s);
    }

    OBStartList& m_list;
    OBLinkModel& m_model;
    OBSectionList& m_sections;
    int m_form;
    CDCpuCommand& m_cpu;
    OBMapManageBinary& m_map;
    // Cuts are registered in the binary map only when this is set; reading the previous link's
    // cuts depends on mapFlag instead.
    bool m_mapGiven;
};

void OBStartDivider::setCpuTypeWithStartAddr() {
    for (CMPosition p = m_list.m_continues.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBStartContinue* head = OBStartList::continueAt(p);
        // The start address alone decides the type, even when the group runs on into another
        // space. A start outside every space gives 0xFFFF, and avoidReservedArea then leaves the
        // group alone.
        const CDCpuArea* space = m_cpu.findSpace(OBStartList::getGroupStart(head));
        head->m_cpuType = space ? space->m_kind : 0xFFFF;
    }
}

// The first piece, in placement order, that does not lie wholly before the hole.
bool OBStartDivider::findDividePoint(CMPosition group, const CDCpuSpace& hole, DividePoint& point) {
    // Levels are walked in chain order and alternatives within a level, so the first hit is the
    // earliest level that reaches the hole. The tests on the group and on the record only save
    // looking through pieces that end before it.
    for (OBStartContinue* level = OBStartList::continueAt(group); level; level = level->m_next) {
        for (OBStartContinue* alt = level; alt; alt = alt->m_overlay) {
            cm_pollInterrupt();
            const OBStartManage& g = *alt->m_group;
            if (startGroupEnd(g) < hole.m_start) continue;
            for (CMPosition rp = g.m_records.getHeadPosition(); rp; rp = rp->m_next) {
                cm_pollInterrupt();
                const OBStartSection* r = OBStartManage::at(rp);
                if (!r->m_section || lastOf(r->m_address, r->m_size) < hole.m_start) continue;
                for (CMPosition q = r->m_section->m_pieces.getHeadPosition(); q; q = q->m_next) {
                    const OBSectionSub* piece = pieceAt(q);
                    // The end is inclusive: with a hole from 0x2000, a piece at 0x1FF0 of size
                    // 0x10 ends at 0x1FFF and stays, while one of size 0x11 ends at 0x2000 and
                    // becomes the cut.
                    if (lastOf(piece->m_address, piece->m_size) < hole.m_start) continue;
                    point.m_piece = q;
                    point.m_section = rp;
                    point.m_continue = alt;
                    point.m_group = group;
                    point.m_name = "";
                    point.m_nameExists = 0;
                    return true;
                }
            }
        }
    }
    // Reached when no placed piece touches the hole, for instance when the records there have no
    // section or the section has no pieces. The caller goes on to the next hole.
    return false;
}

// Finds the next free part name for a section. An undivided section P starts at "$P_part01"; a
// section that is itself a part continues behind its own number, so "$P_part03" tries "$P_part04"
// first and the names never nest. False means that no name can be given, and the caller then moves
// the section whole.
bool OBStartDivider::createDivideSctName(const OBSection& section, CMString& name, uint16_t& reuse) {
    reuse = 0;
    name = "";
    CMString base;
    int first = 1;
    if (section.m_baseName == 0) {
        base = nameOf(section);
        // The 8 added characters are the leading `$` and the seven of `_partNN`.
        if (base.getLength() + 8 > 8192) return false;
    } else {
        const char* own = nameOf(section);
        if (!own || !isDivideSctName(own)) {
            internal("7544", __LINE__, "Illegal section name ", "createDivideSctName()");
            return false;
        }
        base = baseNameOf(section);
        size_t length = strlen(own);
        // Reads the two closing digits as the part number: "07" gives 7, so the search begins at
        // 08. A part numbered 99 has no successor, because the name has room for two digits only.
        int current = (own[length - 2] - '0') * 10 + (own[length - 1] - '0');
        if (current >= 99) return false;
        first = current + 1;
    }
    for (int n = first; n <= 99; ++n) {
        cm_pollInterrupt();
        CMString candidate = CMString::format("$%s_part%02d", base.c_str(), n);
        const OBSection* found = OBSectionList::at(m_sections.findListNoAster(candidate.c_str()));
        if (!found) {
            name = candidate;
            return true;
        }
        // Only a section that is empty and not itself a division part may be taken over. A name
        // used by anything else is skipped and the next number tried.
        if (found->m_size == 0 && found->m_baseName == 0) {
            name = candidate;
            reuse = 1;
            return true;
        }
    }
    return false;
}

// A section's attributes from the pieces it holds now.  A section whose own
// alignment is above every piece's keeps it: it was forced (aligned_section).
void adjustAttribute(OBSection& s) {
    uint32_t attribute = 0, align = 0, size = 0, objectSize = 0;
    bool progbits = false;
    uint32_t type = s.m_type;
    for (CMPosition p = s.m_pieces.getHeadPosition(); p; p = p->m_next) {
        const OBSectionSub* piece = pieceAt(p);
        attribute |= piece->m_attribute;
        if (piece->m_align > align) align = piece->m_align;
        size += piece->m_size;
        // One piece of type 1 makes the whole section type 1, and only such pieces count towards
        // the object size. A type 1 piece of 0x20 bytes with a type 8 piece of 0x10 gives size
        // 0x30, object size 0x20 and type 1.
        if (piece->m_type == 1) {
            progbits = true;
            objectSize += piece->m_size;
        } else {
            type = piece->m_type;
        }
    }
    s.m_attribute = attribute;
    // This is the largest piece alignment, even where the section had a larger one of its own. The
    // callers therefore work out a forced alignment before they move pieces and write it back
    // after this call.
    s.m_align = align;
    s.m_type = progbits ? 1 : type;
    s.m_size = size;
    s.m_objectSize = objectSize;
}

// Gives 0 for a section without pieces. Comparing it with the section's own alignment shows
// whether that was forced, which only works while the section still holds all its pieces.
uint32_t pieceAlignOf(const OBSection& s) {
    uint32_t align = 0;
    for (CMPosition p = s.m_pieces.getHeadPosition(); p; p = p->m_next)
        if (pieceAt(p)->m_align > align) align = pieceAt(p)->m_align;
    return align;
}

// Moves the pieces from the given one to the end into the target, under its name;
// each piece's module renames its section symbol too.
void OBStartDivider::movePieces(OBSection& source, CMPosition piece, OBSection& target) {
    CMString oldName = nameOf(source);
    CMString newName = nameOf(target);
    while (piece) {
        cm_pollInterrupt();
        // The successor is read first, because removeAt takes the node out of the list. The piece
        // object itself survives and is appended to the target, so the pieces keep their order.
        CMPosition next = piece->m_next;
        OBSectionSub* p = pieceAt(piece);
        source.m_pieces.removeAt(piece);
        target.m_pieces.addTail(p);
        p->m_name = target.m_name;
        p->m_owner = &target;
        if (!ob_renameSectionSymbolOneModule(m_model, oldName.c_str(), newName.c_str(), p->m_module))
            CMMessage::instance().putMessage(3320);
        piece = next;
    }
}

// Creates the section `name` and gives it the source's pieces from `piece` to the end. `made` is
// set only on success. The new section belongs to no start group yet; divideStart adds its record.
bool OBStartDivider::divideSection(const char* name, OBSection& source, CMPosition piece, OBSection*& made) {
    if (!piece) {
        internal("7543", __LINE__, "Illegal position", "OBSectionList::divideSection()");
        return false;
    }
    int64_t offset = m_sections.m_names->addString(name);
    if (offset < 0) {
        CMMessage::instance().putMessage(3320);
        return false;
    }
    // A new part starts empty and takes none of the source's ROM/RAM links.
    OBSectionInfo info = source.headInfo();
    info.m_name = static_cast<uint32_t>(offset);
    info.m_size = 0;
    info.m_romLink = OBSectionInfo{}.m_romLink;
    info.m_ramLink = OBSectionInfo{}.m_ramLink;
    CMPosition position = m_sections.create(info, nullptr);
    if (!position) return false;
    OBSection* n = OBSectionList::at(position);
    n->m_size = 0;
    n->m_objectSize = 0;
    // The base is the section first divided, not the direct source: a part cut from "$P_part01"
    // also gets P as its base. Messages and the numbering of further parts rely on this.
    n->m_baseName = source.m_baseName ? source.m_baseName : source.m_name;
    n->m_dataKind = source.m_dataKind;
    // Must be worked out before movePieces. With a section alignment of 16 and pieces of at most 4
    // it is 16 and goes to both halves; with pieces of up to 16 it is 0 and each half takes its
    // own maximum.
    uint32_t forced = source.m_align > pieceAlignOf(source) ? source.m_align : 0;
    movePieces(source, piece, *n);
    n->m_placed = 0;
    adjustAttribute(source);
    adjustAttribute(*n);
    if (forced) {
        n->m_align = forced;
        source.m_align = forced;
    }
    // Taken after the forced alignment is back in place, because divideContinueGroup later copies
    // this unit over the alignment.
    if (ob_paddingGiven()) n->m_paddingUnit = n->m_align;
    made = n;
    return true;
}

// Turns the raw point into a cut that is allowed, and returns its kind. The point is only ever
// moved towards lower placement: to the first piece of its section, to an earlier piece, or to an
// earlier section of the group.
int OBStartDivider::decideDividePoint(DividePoint& point, const CDCpuSpace& hole, uint16_t mapFlag) {
    (void)hole;
    const OBStartSection* record = OBStartManage::at(point.m_section);
    if (!point.m_piece || !record || !record->m_section || !point.m_continue || !point.m_group) {
        internal("7575", __LINE__, "DIVIDE_POINT table is not correct", "decideDividePoint()");
        return DIVIDE_IMPOSSIBLE;
    }
    OBStartContinue* head = OBStartList::continueAt(point.m_group);
    OBStartManage* g = point.m_continue->m_group;
    OBSection* s = record->m_section;
    // A section with an absolute address can be neither moved nor split. The point is reset and
    // the caller leaves the group as it is.
    if (s->m_absolute == 1) {
        point = DividePoint();
        return DIVIDE_IMPOSSIBLE;
    }
    // An overlay member moves with its whole overlay set.
    if (g->m_overlayNumber != 0) {
        // Looks for the level whose alternatives include the member and restarts the point at the
        // first group of that level. All alternatives share one address, so cutting within one of
        // them would pull the set apart.
        for (OBStartContinue* level = head; level; level = level->m_next) {
            for (OBStartContinue* alt = level; alt; alt = alt->m_overlay) {
                if (alt != point.m_continue) continue;
                point.m_continue = level;
                point.m_section = level->m_group->m_records.getHeadPosition();
                const OBStartSection* first = OBStartManage::at(point.m_section);
                point.m_piece = first && first->m_section ? first->m_section->m_pieces.getHeadPosition() : nullptr;
                if (!point.m_piece) break;
                return level == head ? DIVIDE_ADJUST_ADDRESS : DIVIDE_CONTINUEGROUP;
            }
        }
        internal("7575", __LINE__, "OBStart Table is not correct", "decideDividePoint()");
        return DIVIDE_IMPOSSIBLE;
    }
    // On a section boundary: at its first piece, or moved there when the section
    // may not be split.
    CMPosition firstPiece = s->m_pieces.getHeadPosition();
    bool boundary = point.m_piece == firstPiece;
    if (!boundary) {
        // The name is made last in this chain, so it is only looked for when nothing else forbids
        // the split. Failing to get one, as after part 99, has the same effect as a contiguous
        // section or one with a ROM link.
        bool whole = s->m_contiguous || s->m_romLink != 0xFFFFFFFFu ||
                     (m_model.m_elfHeader.m_machine == EM_PQ && s->m_type == 8) ||
                     !createDivideSctName(*s, point.m_name, point.m_nameExists);
        if (whole) {
            point.m_piece = firstPiece;
            boundary = true;
        } else if (mapFlag == 1) {
            // Back to the piece the previous link cut at; without one the section
            // moves whole.
            CMPosition q = point.m_piece;
            // The search begins with the piece that reaches the hole, so a cut at the same place
            // as before is kept. It only goes backwards, since any later piece would leave this
            // one in the hole.
            while (q && !m_map.checkDividePointOneBefore(pieceAt(q))) {
                cm_pollInterrupt();
                q = q->m_prev;
            }
            if (!q || q == firstPiece) {
                point.m_piece = firstPiece;
                boundary = true;
            } else {
                point.m_piece = q;
            }
        }
    }
    CMPosition groupFirst = g->m_records.getHeadPosition();
    bool atStart = point.m_section == groupFirst;
    if (!atStart && boundary && mapFlag == 1) {
        // A section the previous link placed contiguously with its successor stays
        // with it: the cut moves in front of it.
        CMPosition r = point.m_section;
        // Example: the group holds A, B, C and the cut is at C. If the map marks B as continuous
        // but not A, the cut moves in front of B. If it marks A as well, the walk ends at the
        // first record and the whole start group moves.
        while (r != groupFirst && r->m_prev) {
            cm_pollInterrupt();
            const OBStartSection* before = OBStartManage::at(r->m_prev);
            const char* name = before && before->m_section ? nameOf(*before->m_section) : nullptr;
            if (!name || m_map.checkSectionContinuous(name) != 1) break;
            r = r->m_prev;
        }
        if (r != point.m_section) {
            point.m_section = r;
            const OBStartSection* moved = OBStartManage::at(r);
            point.m_piece = moved->m_section ? moved->m_section->m_pieces.getHeadPosition() : nullptr;
            if (!point.m_piece) {
                internal("7575", __LINE__, "DIVIDE_POINT table is not correct", "decideDividePoint()");
                return DIVIDE_IMPOSSIBLE;
            }
        }
        atStart = r == groupFirst;
    }
    if (!boundary) return DIVIDE_SECTION;
    if (!atStart) return DIVIDE_MANAGE;
    // Nothing of this start group stays behind. If its record heads the chain, the continue group
    // just gets a new address; otherwise the chain is parted in front of the record.
    return point.m_continue == head ? DIVIDE_ADJUST_ADDRESS : DIVIDE_CONTINUEGROUP;
}

uint16_t OBStartDivider::divideStartGroup(CMPosition group, uint16_t retry, uint32_t nextStart, uint16_t nextFlag,
                                          uint16_t mapFlag) {
    cm_pollInterrupt();
    if (m_cpu.m_stored != 1 || m_cpu.m_stride != 1) return 1;
    OBStartContinue* head = OBStartList::continueAt(group);
    if (!head) {
        internal("7571", __LINE__, "Pointer is NULL", "divideStartGroup()");
        return 0;
    }
    const CDCpuSpace* holes = nullptr;
    // The bound check protects the lookup by type. With 0xFFFF no hole list is set, the loop does
    // not run and the result is 1.
    if (head->m_cpuType < CD_CPU_KINDS) holes = m_cpu.getCpuSpace(head->m_cpuType);
    else internal("7571", __LINE__, "Illegal Parameter ", "divideStartGroup()");
    // Both ends are inclusive and are read again on each recursive call, because the previous cut
    // changed the addresses.
    uint32_t start = OBStartList::getGroupStart(head);
    uint32_t end = OBStartList::getGroupEnd(head);
    for (const CDCpuSpace* hole = holes; hole; hole = hole->m_next) {
        cm_pollInterrupt();
        // Returning at the first hole beyond the end relies on the holes being listed by ascending
        // address. A hole wholly below the start is passed over, which is how the recursion gets
        // past the one just handled.
        if (end < hole->m_start) return 1;
        if (start > hole->m_end) continue;
        DividePoint point;
        if (!findDividePoint(group, *hole, point)) continue;
        int kind = decideDividePoint(point, *hole, mapFlag);
        if (cd_checkItem("CPU_STRIDE", 2)) {
            static const char* const labels[] = {"DIVIDE_IMPOSSIBLE", "DIVIDE_ADJUST_ADDRESS", "DIVIDE_CONTINUEGROUP",
                                                  "DIVIDE_MANAGE", "DIVIDE_SECTION"};
            printf("-- AFTER DIVIDE POINT FIX --- %s\n", labels[kind]);
        }
        // A group still at its original address is never shifted as a whole, so when even its
        // first piece reaches the hole it stays. What a cut has left over has no such fixed
        // address and may move on behind a later hole.
        if (kind == DIVIDE_IMPOSSIBLE || (kind == DIVIDE_ADJUST_ADDRESS && retry == 0)) return 0;
        const OBStartSection* record = OBStartManage::at(point.m_section);
        OBSection* s = record->m_section;
        // The rest must begin before the next group of the same type. With a hole ending at 0x1FFF
        // and alignment 16 it would begin at 0x2000; a next group at 0x2000 therefore refuses the
        // cut, before any list is changed.
        if (nextFlag == 1) {
            uint32_t align = s->m_align;
            if (kind == DIVIDE_SECTION) {
                // Only the pieces that move count for the alignment here, unless the section's own
                // was forced, since the new part gets its alignment by the same rule.
                align = s->m_align > pieceAlignOf(*s) ? s->m_align : 0;
                for (CMPosition q = point.m_piece; q; q = q->m_next)
                    if (pieceAt(q)->m_align > align) align = pieceAt(q)->m_align;
            }
            // Widened before the addition: a hole ending at 0xFFFFFFFF gives 0x100000000 instead
            // of wrapping to 0, and so always fails the comparison below.
            uint64_t n = static_cast<uint64_t>(hole->m_end) + 1;
            if (n + roundUp(n, align) >= nextStart) return 0;
        }
        // The last address in front of the hole: 0x1FFF for a hole from 0x2000. The cut has to be
        // registered before the switch, while the point still names its first piece.
        const uint32_t position = hole->m_start - 1;
        if (m_mapGiven) m_map.registerDivideNode(pieceAt(point.m_piece), position);
        // A cut in front of the one the previous link made moves what objects
        // compiled against its map placed: a warning.
        CMString option = CMString::format("%s=%s", m_cpu.getName(), m_cpu.m_kindNames[hole->m_kind]);
        // At most one of these two messages appears. A section cut reports itself with 511 in
        // divideStart, and a plain address change has no message of its own here.
        if (mapFlag == 1 && m_map.checkDivideAddressOneBefore(pieceAt(point.m_piece), position) == 1)
            CMMessage::instance().putMessage(1190, baseNameOf(*s), option.c_str());
        else if (kind == DIVIDE_CONTINUEGROUP || kind == DIVIDE_MANAGE)
            CMMessage::instance().putMessage(510, baseNameOf(*s), option.c_str());
        switch (kind) {
            case DIVIDE_SECTION: divideStart(point, *hole); break;
            case DIVIDE_MANAGE: divideManage(point, *hole); break;
            case DIVIDE_CONTINUEGROUP: divideContinueGroup(point, *hole); break;
            default: adjustGroupAddress(point, *hole); break;
        }
        // The handlers leave m_group at the continue group holding the cut-off rest, so the
        // recursion goes on with that one and not with the part in front of the hole. The limit of
        // the next group stays the same.
        return divideStartGroup(point.m_group, 1, nextStart, nextFlag, mapFlag);
    }
    return 1;
}

// Splits the section, puts the new part directly behind it in the start group and lets
// divideManage cut between the two. For A, B, C cut inside B the records become A, B, $B_part01,
// C; then A and B stay while $B_part01 and C leave.
uint16_t OBStartDivider::divideStart(DividePoint& point, const CDCpuSpace& hole) {
    OBStartSection* record = OBStartManage::at(point.m_section);
    OBSection* s = record->m_section;
    OBStartManage* g = point.m_continue->m_group;
    if (point.m_name.isEmpty()) {
        internal("7575", __LINE__, "DIVIDE_POINT table is not correct", "OBStartList::divideStart()");
        return 0;
    }
    if (s->m_romLink != 0xFFFFFFFFu || s->m_contiguous) {
        internal("7575", __LINE__, "Undividable section", "OBStartList::divideStart()");
        return 0;
    }
    // Relocations that meant the start or size of the whole section see only its
    // first part now.
    CMMainFrame* frame = CMMainFrame::instance();
    // Needed only at the first division, while the section is still whole. It comes before any
    // piece moves, so giving up here leaves the section as it was.
    if (s->m_baseName == 0 && frame && frame->m_programRelocations)
        for (CMPosition q = point.m_piece; q; q = q->m_next)
            if (!ob_isContainSecTopEnd(m_model, *frame->m_programRelocations, *pieceAt(q))) return 0;
    OBSection* n = nullptr;
    if (point.m_nameExists == 1) {
        // An empty, undivided section of the part's name takes the pieces; it
        // leaves the start group that held it.
        n = OBSectionList::at(m_sections.findListNoAster(point.m_name.c_str()));
        // The reused section already has a record somewhere in the start list. That record has to
        // go, or the section would be placed both there and behind the one being split.
        CMPosition gp = nullptr, rp = nullptr;
        if (!n || !m_list.findEntry(n, gp, rp)) {
            internal("7575", __LINE__, "OBStart Table is not correct", "OBStartList::divideStart()");
            return 0;
        }
        uint32_t forced = s->m_align > pieceAlignOf(*s) ? s->m_align : 0;
        movePieces(*s, point.m_piece, *n);
        n->m_baseName = s->m_baseName ? s->m_baseName : s->m_name;
        adjustAttribute(*s);
        adjustAttribute(*n);
        if (forced) s->m_align = n->m_align = forced;
        n->m_status = s->m_status;
        if (ob_paddingGiven()) n->m_paddingUnit = n->m_align;
        OBStartManage* holder = OBStartList::groupAt(gp);
        holder->removeRecord(rp);
        // A group left without records is taken out of the continue list first, as the records
        // there point to it, and only then out of the start list.
        if (holder->m_records.isEmpty()) {
            m_list.removeContinue(holder);
            m_list.deleteAt(gp);
        } else {
            // The group that lost the record still has others, so the one continue group that
            // holds it is given its addresses again.
            for (CMPosition c = m_list.m_continues.getHeadPosition(); c; c = c->m_next) {
                bool holds = false;
                for (OBStartContinue* level = OBStartList::continueAt(c); level && !holds; level = level->m_next)
                    for (OBStartContinue* alt = level; alt && !holds; alt = alt->m_overlay) holds = alt->m_group == holder;
                if (!holds) continue;
                uint8_t wrap = 0;
                solveStartGrpAddr(m_list, m_sections, m_form, OBStartList::continueAt(c), 0, wrap);
                break;
            }
        }
    } else if (!divideSection(point.m_name.c_str(), *s, point.m_piece, n)) {
        return 0;
    }
    OBStartSection* made = new (std::nothrow) OBStartSection;
    if (!made) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    made->m_name = point.m_name;
    made->m_section = n;
    n->m_placed = 1;
    // From here the point names the new record, which is exactly where divideManage cuts.
    point.m_section = g->m_records.insertAfter(point.m_section, made);
    point.m_piece = nullptr;
    CMMessage::instance().putMessage(511, baseNameOf(*n), nameOf(*n));
    return divideManage(point, hole);
}

// Moves the records from the point to the end into a new start group, linked right behind the old
// one in both the start list and the continue chain. That makes the cut a boundary between
// continue records, which divideContinueGroup then parts.
uint16_t OBStartDivider::divideManage(DividePoint& point, const CDCpuSpace& hole) {
    OBStartManage* g = point.m_continue->m_group;
    if (g->m_overlayNumber != 0) {
        internal("7575", __LINE__, "Cannot divide overlay_Group", "OBStartList::divideManage()");
        return 0;
    }
    CMPosition gp = m_list.m_groups.find(g);
    OBStartManage* e = new (std::nothrow) OBStartManage;
    CMPosition ep = e && gp ? m_list.m_groups.insertAfter(gp, e) : nullptr;
    if (!ep) {
        delete e;
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    e->m_continueGroup = g->m_continueGroup;
    // A provisional address: the new group will head its own continue group, and
    // adjustGroupAddress sets it to the first address after the hole.
    e->m_address = OBStartManage::at(point.m_section)->m_address;
    for (CMPosition rp = point.m_section; rp;) {
        cm_pollInterrupt();
        CMPosition next = rp->m_next;
        void* data = rp->m_data;
        g->m_records.removeAt(rp);
        e->m_records.addTail(data);
        rp = next;
    }
    uint8_t wrap = 0;
    // The old group has lost its tail, so its placement is worked out again from what remains.
    solveStartMngAddr(m_list, m_sections, m_form, *g, wrap, 0);
    OBStartContinue* c = new (std::nothrow) OBStartContinue(e);
    if (!c) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    // The new record takes over everything that followed the cut group. A chain G1, G2 cut inside
    // G1 becomes G1, new, G2, and after the parting G1 stands alone with new and G2 behind the
    // hole.
    c->m_next = point.m_continue->m_next;
    point.m_continue->m_next = c;
    point.m_continue = c;
    return divideContinueGroup(point, hole);
}

uint16_t OBStartDivider::divideContinueGroup(DividePoint& point, const CDCpuSpace& hole) {
    OBStartContinue* head = OBStartList::continueAt(point.m_group);
    OBStartContinue* before = head;
    while (before && before->m_next != point.m_continue) before = before->m_next;
    // The head has no predecessor and ends up here. A cut at the head is decided as an address
    // change and must not come this way.
    if (!before) {
        internal("7575", __LINE__, "Illegal Data OBStartContinue", "OBStartList::divideContinueGroup()");
        return 0;
    }
    // Ending the chain here hands the cut record and all its successors to the new continue group;
    // without it two groups would hold, and own, the same records.
    before->m_next = nullptr;
    CMPosition made = m_list.m_continues.insertAfter(point.m_group, point.m_continue);
    if (!made) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    point.m_group = made;
    // Marks the group as made by a division and names the head it was cut from.
    // checkMapDisableWithBase looks at this mark when it judges whether a base can move.
    point.m_continue->m_origin = head;
    // The type is inherited, not looked up again, so the recursive call checks the rest against
    // the same list of holes.
    point.m_continue->m_cpuType = head->m_cpuType;
    if (ob_paddingGiven()) {
        for (OBStartContinue* level = point.m_continue; level; level = level->m_next)
            for (OBStartContinue* alt = level; alt; alt = alt->m_overlay)
                for (CMPosition rp = alt->m_group->m_records.getHeadPosition(); rp; rp = rp->m_next)
                    if (OBSection* s = OBStartManage::at(rp)->m_section) s->m_align = s->m_paddingUnit;
    }
    return adjustGroupAddress(point, hole);
}

uint16_t OBStartDivider::adjustGroupAddress(DividePoint& point, const CDCpuSpace& hole) {
    // A hole that reaches the top of the address space has nothing behind it; adding 1 would wrap
    // to address 0.
    if (hole.m_end == 0xFFFFFFFFu) {
        internal("7575", __LINE__, "CPU_SPACE table is not correct", "OBStartList::adjustGroupAddress()");
        return 0;
    }
    OBStartContinue* head = OBStartList::continueAt(point.m_group);
    head->m_group->m_address = hole.m_end + 1;
    uint8_t wrap = 0;
    return solveStartGrpAddr(m_list, m_sections, m_form, head, 0, wrap) ? 1 : 0;
}
}  // namespace

// Only the head's overlay alternatives are compared, as later levels follow them. Alternatives at
// 0x1000 and 0x1200 give 0x1000; without any group the result is 0xFFFFFFFF.
uint32_t OBStartList::getGroupStart(const OBStartContinue* head) {
    uint32_t lowest = 0xFFFFFFFFu;
    for (const OBStartContinue* alt = head; alt; alt = alt->m_overlay)
        if (alt->m_group && alt->m_group->m_address < lowest) lowest = alt->m_group->m_address;
    return lowest;
}

// The last level decides, and within it the alternative that reaches furthest: ends of 0x20FF and
// 0x21FF give 0x21FF. The address is inclusive, which the comparison with a hole's first address
// relies on.
uint32_t OBStartList::getGroupEnd(const OBStartContinue* head) {
    const OBStartContinue* last = head;
    while (last && last->m_next) last = last->m_next;
    uint32_t highest = 0;
    for (const OBStartContinue* alt = last; alt; alt = alt->m_overlay)
        if (alt->m_group && startGroupEnd(*alt->m_group) > highest) highest = startGroupEnd(*alt->m_group);
    return highest;
}

// Selection by lowest start through a temporary list. Only the pointers change lists, so the
// continue records stay valid for whoever holds them. The strict comparison keeps groups with
// equal starts in their present order. The start groups are sorted at the end to match.
bool OBStartList::sortContinue() {
    if (m_continues.getCount() < 2) return true;
    CMPoolList ordered{50};
    while (!m_continues.isEmpty()) {
        CMPosition best = m_continues.getHeadPosition();
        for (CMPosition p = best->m_next; p; p = p->m_next) {
            cm_pollInterrupt();
            if (getGroupStart(continueAt(p)) < getGroupStart(continueAt(best))) best = p;
        }
        if (!ordered.addTail(best->m_data)) {
            CMMessage::instance().putMessage(3320);
            return false;
        }
        m_continues.removeAt(best);
    }
    for (CMPosition p = ordered.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        if (!m_continues.addTail(p->m_data)) {
            CMMessage::instance().putMessage(3320);
            return false;
        }
    }
    return addrSort();
}

// Without STRIDE this returns true and changes nothing. False stands for a missing command record,
// a failed sort or a failure in followOtherCommand; a group that could not be divided does not
// make it false.
bool OBStartList::avoidReservedArea(OBLinkModel& model, int form) {
    CDCpuCommand* cpu = cd_cpuCommand();
    CDContiguousSectionCommand* contiguous =
        cd_contiguousSectionCommand();
    if (!cpu || !contiguous) {
        CMMessage::instance().internalError("7571", "OB/ob_start_divide", __LINE__, "Pointer is NULL",
                                            "OBStartList::avoidReservedArea()");
        return false;
    }
    if (cpu->m_stored != 1 || cpu->m_stride != 1) return true;
    if (cd_checkItem("CPU_STRIDE", 1)) {
        printf("--after Divide Sections  -----\n");
        dumpContinueList();
    }
    CMMainFrame* frame = CMMainFrame::instance();
    OBRelocationList* relocations = frame ? frame->m_programRelocations : nullptr;
    if (relocations) ob_followInitialBss(model, *relocations);
    CDMapCommand* map = cd_mapCommand();
    if (!map) {
        CMMessage::instance().internalError("7571", "OB/ob_start_divide", __LINE__, "Pointer is NULL",
                                            "OBStartList::avoidReservedArea()");
        return false;
    }
    OBStartDivider divider(*this, model, form, *cpu, map->m_stored == 1);
    // Has to come before the loop, which reads the type both to select groups and to find the next
    // one of the same kind.
    divider.setCpuTypeWithStartAddr();
    contiguous->checkSpecSection(model.m_sections);
    // The previous map is read here when the objects name one.
    const uint16_t mapFlag = model.binaryMap().placementMapFlag();
    for (CMPosition p = m_continues.getHeadPosition(); p;) {
        cm_pollInterrupt();
        // Read before dividing, because a cut inserts its rest right behind this group. The
        // recursion has already dealt with that rest, so the loop must not visit it again.
        CMPosition next = p->m_next;
        uint16_t type = continueAt(p)->m_cpuType;
        if (type == 0 || type == 1 || type == 2 || type == 4) {
            uint32_t nextStart = 0xFFFFFFFFu;
            uint16_t nextFlag = 0;
            // The first later group of the same type limits how far the rest may move; groups of
            // other types in between are passed over. With none, the flag stays 0 and no limit is
            // checked.
            for (CMPosition q = p->m_next; q; q = q->m_next) {
                cm_pollInterrupt();
                if (continueAt(q)->m_cpuType != type) continue;
                nextStart = getGroupStart(continueAt(q));
                nextFlag = 1;
                break;
            }
            divider.divideStartGroup(p, 0, nextStart, nextFlag, mapFlag);
        }
        p = next;
    }
    // A rest stands right behind its source in the list, but its address may lie above groups that
    // come later. With groups at 0x1000 and 0x2000, a rest at 0x3000 sits between them until this
    // sort. The numbers are adjusted afterwards, on the final order.
    if (!sortContinue()) return false;
    adjustContGrpNo();
    if (!cpu->followOtherCommand(model)) return false;
    if (cd_checkItem("CPU_STRIDE", 1)) {
        printf("--after Divide Sections  -----\n");
        dumpContinueList();
    }
    // The division parts of the sections that the start-up clears get their table
    // entries now, before the symbols take their values from the placement (the
    // link-time optimizer, which would otherwise do it after its passes, is not
    // part of this link).
    if (relocations) ob_followDivideBssInitial_Phase2(model, *relocations, form, 0, 0);
    return true;
}
