// Section and piece records and their lists.
#include "OB/ob_sect.h"

#include <new>
#include <cstdio>
#include <cstring>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "DW/dw_tables.h"
#include "OB/ob_modul.h"
#include "OB/ob_obj.h"
#include "OB/ob_start.h"
#include "OB/ob_str.h"
#include "OB/ob_iop.h"

// Builds, searches, shrinks, destroys and prints the section and piece records of the link. A
// piece is held by the piece list, which destroys it, and is also referred to by its section's
// m_pieces, with m_owner pointing back. OBSectionList destroys the sections, either all together
// or singly when removeSectionSub takes out the last piece. Sizes are kept by hand: whoever links
// or unlinks a piece must also adjust the section's m_size. Both kinds of record start from an
// OBSectionInfo, whose head fields are copied here.
OBSectionBase::OBSectionBase(const OBSectionInfo& i)
    : m_name(i.m_name), m_type(i.m_type), m_attribute(i.m_attribute), m_address(i.m_address), m_size(i.m_size),
      m_align(i.m_align), m_romLink(i.m_romLink), m_ramLink(i.m_ramLink), m_status(i.m_status),
      m_absolute(i.m_absolute), m_overlayGroup(i.m_overlayGroup), m_overlayNumber(i.m_overlayNumber) {}

// m_pieceKind stays 0, and the pair and excluded marks are not carried over, so a record made from
// this starts unpaired. OBSectionSubList::create sets the piece kind itself.
OBSectionInfo OBSectionBase::headInfo() const {
    OBSectionInfo i;
    i.m_name = m_name;
    i.m_type = m_type;
    i.m_attribute = m_attribute;
    i.m_address = m_address;
    i.m_size = m_size;
    i.m_align = m_align;
    i.m_romLink = m_romLink;
    i.m_ramLink = m_ramLink;
    i.m_status = m_status;
    i.m_absolute = m_absolute;
    i.m_overlayGroup = m_overlayGroup;
    i.m_overlayNumber = m_overlayNumber;
    return i;
}

OBSectionSub::~OBSectionSub() {
    // The hook runs first, while the piece and its object code are still whole.
    if (ob_optimizerHooks().freePieceChain) ob_optimizerHooks().freePieceChain(this);
    dw_freeManager(m_dwarf);
    delete m_object;
}

// The pieces are not destroyed here, since they belong to the piece list.
OBSection::~OBSection() {
    if (ob_optimizerHooks().freeSection) ob_optimizerHooks().freeSection(this);
}

OBSection::OBSection(const OBSectionInfo& info) : OBSectionBase(info) {
    // Only type 1 counts as object bytes: a type 8 section of 0x100 bytes starts with m_size 0x100
    // and m_objectSize 0.
    m_objectSize = info.m_type == 1 ? info.m_size : 0;
}

bool OBSection::addSize(uint32_t n) {
    // The sum is formed in 64 bits, so it cannot wrap before the test. From 0xFFFFFFF0, adding 0xE
    // gives 0xFFFFFFFE and is accepted; adding 0xF is refused and leaves the size as it was.
    if (static_cast<uint64_t>(m_size) + n >= 0xFFFFFFFFull) return false;
    m_size += n;
    return true;
}

bool OBSection::subSize(uint32_t n) {
    // Refuses rather than wrapping below zero; the size is then unchanged.
    if (m_size < n) return false;
    m_size -= n;
    return true;
}

CMPosition OBSectionList::create(const OBSectionInfo& info, OBSectionSub* first) {
    OBSection* s = new (std::nothrow) OBSection(info);
    if (!s) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    // Linking the first piece adds nothing to m_size, so info.m_size must already count it.
    if (first) {
        s->m_pieces.addTail(first);
        first->m_owner = s;
    }
    return m_sections.addTail(s);
}

// Compares whole names, so an asterisk has no special meaning here; the first match in list order
// wins.
CMPosition OBSectionList::findListNoAster(const char* name) const {
    for (CMPosition p = m_sections.getHeadPosition(); p; p = p->m_next)
        if (m_names->compare(at(p)->m_name, name) == 0) return p;
    return nullptr;
}

CMPosition OBSectionList::findList(const char* pattern) const {
    for (CMPosition p = m_sections.getHeadPosition(); p; p = p->m_next)
        if (ob_matchSectionPattern(pattern, m_names->getStringPtr(at(p)->m_name))) return p;
    return nullptr;
}

// The piece itself survives and is left without an owner; destroying it is up to the caller.
// Pointers and positions of the section must not be used afterwards, because the section goes with
// its last piece. A null piece or one without an owner changes nothing.
void OBSectionList::removeSectionSub(OBSectionSub* piece) {
    OBSection* s = piece ? piece->m_owner : nullptr;
    if (!s) return;
    CMPosition at = s->m_pieces.find(piece);
    if (at) s->m_pieces.removeAt(at);
    s->subSize(piece->m_size);
    // The comparison keeps the unsigned count from wrapping when it is smaller than the piece.
    if (piece->m_type == 1 && s->m_objectSize >= piece->m_size) s->m_objectSize -= piece->m_size;
    piece->m_owner = nullptr;
    if (!s->m_pieces.isEmpty()) return;
    CMPosition p = m_sections.find(s);
    if (p) m_sections.removeAt(p);
    delete s;
}

void OBSectionList::deleteAll() {
    for (CMPosition p = m_sections.getHeadPosition(); p; p = p->m_next) delete at(p);
    m_sections.removeAll();
    // These are plain pointers to the sections just destroyed, so they have to go too.
    m_initialBss.clear();
}

void OBSectionList::dump(const char* heading) const {
    printf("%s", heading);
    printf("SECTION LIST : count = %d\n", m_sections.getCount());
    for (CMPosition p = m_sections.getHeadPosition(); p; p = p->m_next) {
        const OBSection* s = at(p);
        const char* name = m_names->getStringPtr(s->m_name);
        printf("  Section name = %#x : %s\n", s->m_name, name ? name : "");
        printf("    Type = %#x, Attribute = %#x, Address = %#x, Size = %#x, Align = %#x, ObjectSize = %#x\n",
               s->m_type, s->m_attribute, s->m_address, s->m_size, s->m_align, s->m_objectSize);
        // The mask undoes sign extension of the 8-bit status: -1 prints as 0xff, not 0xffffffff.
        printf("    ROM Section Address = %#x, RAM Section Address = %#x, Status = %#x, AbsFlg = %d\n",
               s->m_romLink, s->m_ramLink, static_cast<unsigned>(s->m_status & 0xFF), s->m_absolute);
        printf("    OverLay Gr = %#x, OverLay No = %#x, pieces = %d\n", s->m_overlayGroup, s->m_overlayNumber,
               s->m_pieces.getCount());
    }
}

CMPosition OBSectionSubList::create(const OBSectionInfo& info) {
    OBSectionInfo i = info;
    // The list decides the kind, whatever the caller's record says: all pieces of a debug list are
    // debug pieces.
    i.m_pieceKind = m_debug ? 1 : 0;
    OBSectionSub* s = new (std::nothrow) OBSectionSub(i);
    if (!s) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    return m_pieces.addTail(s);
}

// Works backwards from the tail: with A, B, C, D and last at B, first D and then C go. The
// position must belong to this list, otherwise the loop empties it.
void OBSectionSubList::removeAfter(CMPosition last, OBSectionList& sections) {
    for (;;) {
        CMPosition tail = m_pieces.getTailPosition();
        if (!tail || tail == last) break;
        OBSectionSub* piece = at(tail);
        // Must come before the delete, as it reads the piece's owner, size and type.
        sections.removeSectionSub(piece);
        delete piece;
        m_pieces.removeTail();
    }
}

// Unlike removeAfter, this leaves the sections' piece lists and sizes as they are, so m_pieces of
// a remaining section must not be followed afterwards.
void OBSectionSubList::deleteAll() {
    for (CMPosition p = m_pieces.getHeadPosition(); p; p = p->m_next) delete at(p);
    m_pieces.removeAll();
}

void OBSectionSubList::prepareSectionSubsForRel() {
    for (CMPosition p = m_pieces.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSectionSub* piece = at(p);
        // Only the piece's address is reset; the owning section keeps its own.
        if (!piece->m_absolute) piece->m_address = 0;
    }
}

void OBSectionList::dumpSize() const {
    // Counts the records by sizeof alone, without what their lists and vectors hold elsewhere.
    printf("SECTION LIST : count = %d, size = %d\n", m_sections.getCount(),
           static_cast<int>(m_sections.getCount() * sizeof(OBSection)));
}

uint32_t OBSectionSubList::objectSize() const {
    uint32_t size = 0;
    // A piece without object code counts as 0, whatever its m_size says.
    for (CMPosition p = m_pieces.getHeadPosition(); p; p = p->m_next)
        size += at(p)->m_object ? at(p)->m_object->getSize() : 0;
    return size;
}

void OBSectionSubList::dumpSize() const {
    printf("SECTION SUB LIST : count = %d, size = %d, object size = %d\n", m_pieces.getCount(),
           static_cast<int>(m_pieces.getCount() * sizeof(OBSectionSub)), objectSize());
}

void OBSectionSubList::dump(const char* heading) const {
    printf("%s", heading);
    printf("SECTION SUB LIST : count = %d, object size = %d\n", m_pieces.getCount(), objectSize());
    for (CMPosition p = m_pieces.getHeadPosition(); p; p = p->m_next) {
        const OBSectionSub* s = at(p);
        const char* name = m_names->getStringPtr(s->m_name);
        const OBModule* m = OBModuleList::at(s->m_module);
        printf("  Section name = %#x : %s\n", s->m_name, name ? name : "");
        printf("    Type = %#x, Flags = %#x, Address = %#x, Size = %#x, Align = %#x, AbsFlg = %d\n", s->m_type,
               s->m_attribute, s->m_address, s->m_size, s->m_align, s->m_absolute);
        // A piece whose module is not found prints number 0 and an empty name.
        printf("    Object size = %#x, Module Number = %#x(%s)\n", s->m_object ? s->m_object->getSize() : 0,
               m ? m->m_moduleNumber : 0, m ? m->getDisplayName().c_str() : "");
        if (m_debug) printf("    dwf_info = 0, dwf_Align = 0\n");
    }
}
