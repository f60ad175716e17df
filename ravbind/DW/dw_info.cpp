// dwarf_info and dwarf_unit: the debugging information entries of the parsed
// .debug_info pieces, their units, the layout after the merge and edits, and
// the writer of the pieces.  Null entries are not stored: the layout and the
// writer make them again from the depths of the entries that stay.
#include <cstdio>
#include <cstring>
#include <new>

#include "CD/cd_executor.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "DW/dw_dwarf.h"
#include "DW/dw_main.h"
#include "DW/dw_tables.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"

namespace {
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_info", line, reason, routine);
}

// Ties the start of a producer string to a kind. createInfo turns the kind into two status bits:
// kind 1 sets both DWS_P2 and DWS_P40, kind 2 only DWS_P40, and the fallback 3 of getProducerKind
// only DWS_P2.
struct Producer {
    const char* prefix;
    uint16_t kind;
};
// The closing colon is part of the match: without it a name ending in 3 would also match the one
// ending in 38. With it no prefix starts another, so the order of the rows does not matter.
const Producer kProducers[] = {
    {"Mordask KXC:", 1},   {"Mordask VNC:", 1},   {"Mordask KXASM:", 2}, {"Mordask VNASM:", 2},
    {"Veltran WZC:", 1},   {"Veltran WZASM:", 2}, {"Veltran PTC:", 1},   {"Veltran PTA:", 2},
    {"Veltran QC38:", 1},  {"Veltran QA38:", 2},  {"Veltran QC3:", 1},   {"Veltran QA3:", 2},
};

bool isUnitTag(uint32_t tag) { return tag == DW_TAG_compile_unit || tag == DW_TAG_partial_unit; }
}  // namespace

// Compares the string at the offset with the prefixes, with case and spaces significant. What
// follows the colon, such as a version, does not count.
uint16_t getProducerKind(const OBObject* object, uint32_t offset) {
    uint32_t length = 0;
    const char* text = dw_readString(object, offset, length);
    for (const Producer& p : kProducers)
        if (strncmp(text, p.prefix, strlen(p.prefix)) == 0) return p.kind;
    return 3;
}

// The number of sibling lists to close between two entries: from depth 3 to depth 1 it is 2. An
// equal or deeper entry gives 0, and the test keeps the unsigned subtraction from wrapping.
uint32_t depthDrop(uint32_t previous, uint32_t depth) { return depth < previous ? previous - depth : 0; }

// Moves over one value of a form; false for a form outside the table (3022).
static bool skipValue(const OBObject* o, uint32_t form, uint32_t& offset, uint32_t addressSize,
                      const char* routine) {
    // The reader and the attribute walk both step by this table, so the two agree on where a value
    // starts. A fixed-width count is read in place and its width added by hand, while the LEB128
    // readers move the offset over the number themselves.
    switch (form) {
    case DW_FORM_addr: offset += addressSize == 4 || addressSize == 2 ? addressSize : 0; return true;
    case DW_FORM_block2: offset += 2 + dw_read(o, offset, 2); return true;
    case DW_FORM_block4: offset += 4 + dw_read(o, offset, 4); return true;
    case DW_FORM_data2: case DW_FORM_ref2: offset += 2; return true;
    case DW_FORM_data4: case DW_FORM_strp: case DW_FORM_ref_addr: case DW_FORM_ref4: offset += 4; return true;
    case DW_FORM_data8: offset += 8; return true;
    // The length comes back without the closing zero, so one more byte is passed over; an empty
    // string still takes one byte.
    case DW_FORM_string: {
        uint32_t length = 0;
        dw_readString(o, offset, length);
        offset += length + 1;
        return true;
    }
    // The read has already moved offset past the count, so only the n content bytes are left to
    // add. The count is held in n first because the same call changes offset.
    case DW_FORM_block: {
        uint32_t n = dw_readULEB128(o, offset);
        offset += n;
        return true;
    }
    case DW_FORM_block1: offset += 1 + dw_read(o, offset, 1); return true;
    case DW_FORM_data1: case DW_FORM_flag: case DW_FORM_ref1: offset += 1; return true;
    case DW_FORM_sdata: dw_readSLEB128(o, offset); return true;
    case DW_FORM_udata: case DW_FORM_ref_udata: dw_readULEB128(o, offset); return true;
    default: internal("3022", __LINE__, "Illegal file type", routine); return false;
    }
}

uint32_t getRelocatableOffset(const OBObject* object, uint32_t offset, uint32_t form) {
    // The operand after a block's first operation is relocated; a block of
    // one operation holds none (its end is the next attribute's value).
    switch (form) {
    // The count field and one operation byte lie before the operand. A DW_FORM_block1 at 0x40 with
    // count 5 has its count at 0x40, its operation at 0x41 and its operand at 0x42, hence offset +
    // 2; with count 1 the result stays 0x40. The wider counts shift this to 3 and 5.
    case DW_FORM_block2: return dw_read(object, offset, 2) > 1 ? offset + 3 : offset;
    case DW_FORM_block4: return dw_read(object, offset, 4) > 1 ? offset + 5 : offset;
    case DW_FORM_block: {
        uint32_t at = offset;
        uint32_t n = dw_readULEB128(object, at);
        return n > 1 ? at + 1 : offset;
    }
    case DW_FORM_block1: return dw_read(object, offset, 1) > 1 ? offset + 2 : offset;
    default: return offset;
    }
}

// ---- units ----

uint32_t DWUnit::getAdrSize() const {
    // createInfo refuses other sizes before it makes a unit, so the message stands for a unit that
    // was filled some other way. The size is returned as it is even then.
    if (addressSize != 2 && addressSize != 4)
        internal("3570", __LINE__, "Address size error.", "(DWUnit::getAdrSize)");
    return addressSize;
}

uint32_t DWUnit::getLocBlkSize() const {
    if (!locBlockSize) internal("3570", __LINE__, "Block size error.", "(DWUnit::getLocBlkSize)");
    return locBlockSize;
}

// The list node holds a bare pointer to the unit, which deleteAll frees. When no node can be made
// the unit is freed here, since nothing else would refer to it.
CMPosition DWUnitList::newUnit() {
    DWUnit* u = new (std::nothrow) DWUnit;
    if (!u) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    CMPosition p = addTail(u);
    if (!p) {
        delete u;
        CMMessage::instance().putMessage(3320);
    }
    return p;
}

// The bounds are the lowest and highest .debug_loc offsets that the unit's relocations refer to,
// both inclusive. With references to 0x10 and 0x80 an offset of 0x40 belongs to the unit although
// no attribute names it. The piece is compared too, because offsets of different pieces overlap.
CMPosition DWUnitList::getUnitForLoc(uint32_t offset, const DWManager* piece) const {
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const DWUnit* u = at(p);
        if (u->piece == piece && u->locLow <= offset && offset <= u->locHigh) return p;
    }
    internal("3570", __LINE__, "unit not found.", "(DWUnitList::getUnitForLoc)");
    return nullptr;
}

// Works like getUnitForLoc on the bounds that createInfo gathers from relocations to
// .debug_ranges; the two pairs of bounds are kept apart because the sections have separate
// offsets.
CMPosition DWUnitList::getUnitForRanges(uint32_t offset, const DWManager* piece) const {
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const DWUnit* u = at(p);
        if (u->piece == piece && u->rangesLow <= offset && offset <= u->rangesHigh) return p;
    }
    internal("3571", __LINE__, "unit not found.", "(DWUnitList::getUnitForRanges)");
    return nullptr;
}

// Needs an exact match with the unit's DW_AT_stmt_list value, unlike the range searches above. 0
// means that no unit refers to this line table, which is no error here and gives no message.
uint32_t DWUnitList::getLineAdrSize(uint32_t offset, const DWManager* piece) const {
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const DWUnit* u = at(p);
        if (u->piece == piece && u->stmtList == offset) return u->getAdrSize();
    }
    return 0;
}

// The table goes to the first unit of the piece that names the offset, and the search ends there.
// The result 0 leaves it to the caller to deal with a table that no unit claims.
uint16_t DWUnitList::setLineTable(uint32_t offset, const DWManager* piece, CMPosition table) {
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        DWUnit* u = at(p);
        if (u->piece == piece && u->stmtList == offset) {
            u->lineTable = table;
            return 1;
        }
    }
    return 0;
}

// The units are freed while the nodes still lead to them; the nodes must go last.
void DWUnitList::deleteAll() {
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) delete at(p);
    removeAll();
}

// ---- entries ----

DWInformation::~DWInformation() {
    // The entry owns both vectors. They are made on first use, so many entries hold null here,
    // which delete accepts.
    delete m_relocations;
    delete m_locations;
}

DWManager* DWInformation::manager() const {
    const DWUnit* u = unit();
    return u ? u->piece : nullptr;
}

OBObject* DWInformation::object() const {
    const DWManager* m = manager();
    return m ? m->object() : nullptr;
}

uint16_t DWInformation::createLocationList() {
    if (m_locations) return 1;
    m_locations = new (std::nothrow) std::vector<DWLocationLink>;
    if (!m_locations) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    return 1;
}

// Records where a location is described. A block lies in .debug_info itself, so loc_type is 0 and
// loc_pos is the offset of the value. A DW_FORM_data4 value refers to a list in .debug_loc, so
// loc_type is 1 and loc_pos stays 0 until chainInfo_Loc stores the list's node there. Other forms
// are refused.
uint16_t DWInformation::createLocation(uint32_t attribute, uint32_t form, uint32_t valueOffset) {
    if (!createLocationList()) return 0;
    DWLocationLink link;
    link.loc_attr = static_cast<uint16_t>(attribute);
    link.form = form;
    switch (form) {
    case DW_FORM_block1: case DW_FORM_block2: case DW_FORM_block4: case DW_FORM_block:
        link.loc_type = 0;
        link.loc_pos = valueOffset;
        // Points at the block's count field, not at its first operation; getBlockSize reads the
        // count from here. DW_AT_frame_base and DW_AT_return_addr get a link but leave ATlocation
        // alone.
        if (attribute == DW_AT_location) ATlocation = valueOffset;
        break;
    case DW_FORM_data4:
        link.loc_type = 1;
        link.loc_pos = 0;
        break;
    default: internal("3022", __LINE__, "Illegal attribute form", "createLocation()"); return 0;
    }
    try {
        m_locations->push_back(link);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    return 1;
}

// Both the vector and its growth can throw std::bad_alloc, which the caller must catch, as
// createInfo does. A vector made before a failed push_back stays with the entry and is freed with
// it.
void DWInformation::addRelocationLink(const DWRelocationLink& link) {
    if (!m_relocations) m_relocations = new std::vector<DWRelocationLink>;
    m_relocations->push_back(link);
}

// Matches the relocation's own offset, not the attribute. For a plain value the two are the same,
// but the relocation of a block stands behind its first operation, so the offset of the block
// itself finds nothing.
DWRelocationLink* DWInformation::relocationAt(uint32_t valueOffset) const {
    if (!m_relocations) return nullptr;
    DWRelocationList& r = dw_main().m_relocations;
    for (DWRelocationLink& l : *m_relocations)
        if (r.offsetOf(l.RelPos) == valueOffset) return &l;
    return nullptr;
}

bool DWInformation::skipFormEntry(uint32_t form, uint32_t& offset) const {
    const DWUnit* u = unit();
    return skipValue(object(), form, offset, u ? u->addressSize : 4, "skipFormEntry()");
}

// Wider than the types proper: members, enumerators, inheritance, friends and access declarations
// count as well. createInfo asks this only for entries directly below the unit.
uint16_t DWInformation::isTypeTag() const {
    switch (TAGentry) {
    case DW_TAG_array_type: case DW_TAG_class_type: case DW_TAG_enumeration_type: case DW_TAG_member:
    case DW_TAG_pointer_type: case DW_TAG_reference_type: case DW_TAG_structure_type:
    case DW_TAG_subroutine_type: case DW_TAG_typedef: case DW_TAG_union_type: case DW_TAG_inheritance:
    case DW_TAG_ptr_to_member_type: case DW_TAG_subrange_type: case DW_TAG_access_declaration:
    case DW_TAG_base_type: case DW_TAG_const_type: case DW_TAG_enumerator: case DW_TAG_friend:
    case DW_TAG_volatile_type: case DW_TAG_restrict_type: case DW_TAG_unspecified_type: case 0x4080:
    case 0x4081:
        return 1;
    default: return 0;
    }
}

// Calls f(name, form, value offset) for every attribute of the entry, in the
// order of its abbreviation; false when a value could not be passed over.
template <class F>
static bool forEachAttribute(const DWInformation& e, F f) {
    // Every entry the reader makes names the abbreviation it was read by.
    if (!e.AbbrevPos) {
        internal("3555", __LINE__, "DWAbbreviationList POSITION is null.", "(DWInformation::getDwAttribTop)");
        return false;
    }
    const DWAbbreviation* a = e.abbreviation();
    if (!a) {
        internal("3556", __LINE__, "DWAbbreviation class pointer is null.", "(DWInformation::getDwAttribTop)");
        return false;
    }
    const OBObject* ao = a->DWManagerPtr ? a->DWManagerPtr->object() : nullptr;
    // Without the object's bytes there is nothing to walk; f is not called and the result is still
    // true, so a caller that needs an attribute must note for itself whether it was met.
    if (!ao) return true;
    uint32_t at = a->Contents, end = a->Contents + a->Size;
    // Passes over the abbreviation's code, its tag and the children byte, which leaves the first
    // name and form pair. Contents starts at the code, whereas createInfo starts at Offset, where
    // the tag is the first thing read.
    dw_readULEB128(ao, at);
    dw_readULEB128(ao, at);
    ++at;
    // SecondContents lies behind the entry's own code, where the first value starts. From here
    // names and forms come from one object position and values from another, and both must advance
    // together.
    uint32_t value = e.SecondContents;
    while (at < end) {
        uint32_t name = dw_readULEB128(ao, at);
        uint32_t form = dw_readULEB128(ao, at);
        if (name == 0 && form == 0) break;
        // A false from f means that it has found what it wanted, so the walk stops early and still
        // counts as a success. Only a form that skipValue does not know gives false.
        if (!f(name, form, value)) return true;
        if (!e.skipFormEntry(form, value)) return false;
    }
    return true;
}

// Lets other source files use the walk, since the template above is local to this one.
bool dw_forEachAttribute(const DWInformation& e, const std::function<bool(uint32_t, uint32_t, uint32_t)>& f) {
    return forEachAttribute(e, f);
}

const char* DWInformation::getNameString() const {
    const char* result = nullptr;
    const OBObject* o = object();
    forEachAttribute(*this, [&](uint32_t name, uint32_t form, uint32_t value) {
        // The first DW_AT_name ends the walk whatever its form. The result stays null for another
        // form, for a missing string piece and for an entry without a name, so callers must test
        // it.
        if (name != DW_AT_name) return true;
        uint32_t length = 0;
        if (form == DW_FORM_string) {
            result = dw_readString(o, value, length);
        } else if (form == DW_FORM_strp && unit() && unit()->strPiece) {
            // The name's offset in the module's .debug_str is the addend of its
            // relocation.
            const DWRelocationLink* l = relocationAt(value);
            uint32_t at = l ? static_cast<uint32_t>(dw_main().m_relocations.getAddend(l->RelPos)) : dw_read(o, value, 4);
            // The offset comes from the input, so one at or past the end of .debug_str leaves the
            // name null instead of being read.
            const OBObject* str = unit()->strPiece->object();
            if (str && at < str->getSize()) result = dw_readString(str, at, length);
        }
        return false;
    });
    return result;
}

// The width of the count field, taken from the form of the entry's first location link. A
// DW_FORM_block count is a ULEB128 number without a fixed width, so it ends in the message just as
// an entry without a location block does.
uint32_t DWInformation::getSizeOfBlockSize() const {
    uint32_t form = m_locations && !m_locations->empty() ? (*m_locations)[0].form : 0;
    if (ATlocation != 0xFFFFFFFFu) {
        if (form == DW_FORM_block1) return 1;
        if (form == DW_FORM_block2) return 2;
        if (form == DW_FORM_block4) return 4;
    }
    internal("3570", __LINE__, "Block size error.", "(DWInformation::getSizeOfBlockSize)");
    return 0;
}

// The number of content bytes without the count field. For a DW_FORM_block1 value that starts with
// the byte 5 this gives 5, while getSizeOfBlockSize gives 1; the whole value takes the sum, 6
// bytes.
uint32_t DWInformation::getBlockSize() const {
    uint32_t form = m_locations && !m_locations->empty() ? (*m_locations)[0].form : 0;
    if (ATlocation != 0xFFFFFFFFu) {
        if (form == DW_FORM_block1) return dw_read(object(), ATlocation, 1);
        if (form == DW_FORM_block2) return dw_read(object(), ATlocation, 2);
        if (form == DW_FORM_block4) return dw_read(object(), ATlocation, 4);
    }
    internal("3570", __LINE__, "Block size error.", "(DWInformation::getBlockSize)");
    return 0;
}

// Changes the addend of the first relocation linked to the attribute and leaves the section bytes
// alone. An entry without such a relocation is passed over silently.
void DWInformation::setRelocationValue(uint32_t value, uint32_t attribute) {
    if (!m_relocations) return;
    for (DWRelocationLink& l : *m_relocations)
        if (l.Attribute == attribute) {
            dw_main().m_relocations.setAddend(l.RelPos, static_cast<int32_t>(value));
            return;
        }
}

// Clears the flag in the object's own bytes, so the entry keeps its size and the layout stays
// valid. It must run before the entry's bytes are copied out, which is why writeInfo calls it just
// ahead of the copy.
void DWInformation::changeExternalFlag() {
    OBObject* o = object();
    // The entry was marked for the external flag its walk met (setLocal).
    bool met = false;
    forEachAttribute(*this, [&](uint32_t name, uint32_t form, uint32_t value) {
        if (name != DW_AT_external) return true;
        met = true;
        if (form == DW_FORM_flag || form == DW_FORM_data1) {
            o->set(value, 1, 0);
            return false;
        }
        return true;
    });
    if (!met) internal("3025", __LINE__, "Illegal attribute name", "DWInformation::changeExternalFlag()");
}

// ---- the table ----

uint16_t DWInformationList::setDwarfVersion(uint32_t version) {
    // The two marks add up over all units read, so a link that mixes both versions has both set.
    if (version == 2) m_version2 = 1;
    else if (version == 3) m_version3 = 1;
    else {
        internal("3027", __LINE__, "not support DWARF Version.", "(DWInformationList::setDwarfVersion)");
        return 0;
    }
    return 1;
}

// The two questions are not alike: version 2 holds only while no version 3 unit has been read,
// version 3 as soon as one has. After a mix of both, 2 gives 0 and 3 gives 1.
uint16_t DWInformationList::checkDwarfVersion(uint32_t version) const {
    if (version == 2) return m_version2 == 1 && m_version3 == 0 ? 1 : 0;
    if (version == 3) return m_version3 == 1 ? 1 : 0;
    internal("3027", __LINE__, "not support DWARF Version.", "(DWInformationList::checkDwarfVersion)");
    return 0;
}

uint16_t DWInformationList::createChildrenList() {
    if (m_children) return 1;
    m_children = new (std::nothrow) CMPoolList(50);
    if (!m_children) CMMessage::instance().putMessage(3320);
    return m_children ? 1 : 0;
}

uint16_t DWInformationList::createChildrenManager() {
    if (m_childrenManager) return 1;
    m_childrenManager = new (std::nothrow) CMPoolList(50);
    if (!m_childrenManager) CMMessage::instance().putMessage(3320);
    return m_childrenManager ? 1 : 0;
}

// Stores the entry's node as the data of a new node, so the result is a place in the children list
// and not the entry's own position. The list does not own the entries.
CMPosition DWInformationList::addChild(CMPosition entry) {
    if (!entry || !createChildrenList()) return nullptr;
    CMPosition p = m_children->addTail(entry);
    if (!p) CMMessage::instance().putMessage(3320);
    return p;
}

// Keeps a copy of the record, which this list owns and deleteAll frees. When the copy was made but
// no node could be, the copy is freed here.
CMPosition DWInformationList::addChildrenManager(const DWChildrenRecord& record) {
    if (!createChildrenManager()) return nullptr;
    DWChildrenRecord* r = new (std::nothrow) DWChildrenRecord(record);
    CMPosition p = r ? m_childrenManager->addTail(r) : nullptr;
    if (!p) {
        delete r;
        CMMessage::instance().putMessage(3320);
    }
    return p;
}

namespace {
// A unit that does not fit its piece, or whose entries run past its end.
uint16_t truncatedUnit() {
    internal("3570", __LINE__, "Unit length error.", "createInfo()");
    return 0;
}
}  // namespace

// Reads the units one after another and turns their entries into nodes of this table. Three walks
// run side by side: the bytes of the piece, the abbreviation tables and the relocations, which
// only move forward and so must come in rising offset order. On failure the units and entries made
// so far stay in their lists until deleteAll.
uint16_t DWInformationList::createInfo(CMPosition piecePos, DWManager* abbrevPiece, DWManager* strPiece) {
    DWManager* piece = dw_managerAt(piecePos);
    if (!piece) return 0;
    const OBObject* o = piece->object();
    uint32_t size = o ? o->getSize() : 0;
    // The smaller of both sizes is the limit, so neither the object's data nor the piece's stated
    // extent is overrun.
    if (piece->size() < size) size = piece->size();
    DWRelocationList& relocations = dw_main().m_relocations;
    CMPosition tables = abbrevPiece && abbrevPiece->m_positionList ? abbrevPiece->m_positionList->getHeadPosition()
                                                                  : nullptr;
    DWRelPos rel = relocations.findFirstRelocation(piecePos);
    if (!piece->createPositionList() || !createChildrenList() || !createChildrenManager()) return 0;
    uint16_t machine = dw_model().m_elfHeader.m_machine;
    DWInformation* last = nullptr;
    uint32_t offset = 0;
    while (offset < size) {
        cm_pollInterrupt();
        uint32_t unitStart = offset;
        // A unit header takes 11 bytes: length 4, version 2, abbreviation offset 4, address size
        // 1. The test comes before the reads, so a short tail is refused and not read.
        if (size - offset < 11) return truncatedUnit();
        uint32_t unitLength = dw_read(o, offset, 4);
        uint32_t version = dw_read(o, offset + 4, 2);
        uint32_t addressSize = dw_read(o, offset + 10, 1);
        // The length does not count its own 4 bytes, so 7 is the least that holds the rest of the
        // header. A length of 0x30 at offset 0x100 ends the unit at 0x134. Comparing with the
        // bytes left, known to be at least 11, avoids the overflow that adding a huge length to
        // the offset could cause.
        if (unitLength < 7 || unitLength > size - offset - 4) return truncatedUnit();
        uint32_t unitEnd = offset + 4 + unitLength;
        if (!setDwarfVersion(version)) return 0;
        if (addressSize != 2 && addressSize != 4) {
            internal("3570", __LINE__, "Address size error.", "(DWUnit::getAdrSize)");
            return 0;
        }
        if (!tables) {
            internal("3311", __LINE__, "Cannot find abbreviation table", "cuurentAbbrevPos()");
            return 0;
        }
        // Units take the tables in list order, one each; the header's own debug_abbrev_offset is
        // not consulted. The order of the position list of the .debug_abbrev piece must therefore
        // match the order of the units.
        CMPosition table = static_cast<CMPosition>(tables->m_data);
        tables = tables->m_next;
        offset += 11;
        // The relocation of the header's debug_abbrev_offset is not the value of an
        // attribute.
        while (rel && relocations.offsetOf(rel) < offset) rel = relocations.nextRelocationOfPiece(rel);
        CMPosition unitNode = dw_main().dwarf_unit.newUnit();
        if (!unitNode) return 0;
        DWUnit* unit = DWUnitList::at(unitNode);
        unit->piece = piece;
        unit->version = static_cast<uint16_t>(version);
        unit->addressSize = static_cast<uint8_t>(addressSize);
        // The machine counts only below version 3; from version 3 on the size is 2 on all
        // machines.
        unit->locBlockSize = version < 3 && (machine == 42 || (machine >= 46 && machine <= 49)) ? 1 : 2;
        unit->strPiece = strPiece;
        (void)unitStart;
        // A unit without a producer takes part in no merge.
        uint16_t p2 = 1, p40 = 0;
        uint32_t depth = 0, typeCount = 0;
        CMPosition first = nullptr, firstType = nullptr;
        DWInformation* lastOfUnit = nullptr;
        while (offset < unitEnd) {
            cm_pollInterrupt();
            uint32_t entryOffset = offset;
            uint32_t code = dw_readULEB128(o, offset);
            if (offset > unitEnd) return truncatedUnit();
            // A null entry closes one list of children and makes no node. Zero bytes that pad the
            // end of a unit arrive here at depth 0, and the test keeps them from wrapping the
            // depth.
            if (code == 0) {
                if (depth > 0) --depth;
                continue;
            }
            CMPosition abbrevNode = DWAbbreviationList::find(table, code);
            DWAbbreviation* a = DWAbbreviationList::at(abbrevNode);
            if (!a || !a->EndMdule) {
                internal("3020", __LINE__, "Cannot find abbreviation table", "createInfo()");
                return 0;
            }
            const OBObject* ao = a->DWManagerPtr->object();
            uint32_t at = a->Offset, end = a->Contents + a->Size;
            uint32_t tag = dw_readULEB128(ao, at);
            uint8_t children = static_cast<uint8_t>(dw_read(ao, at, 1));
            ++at;
            DWInformation* e = new (std::nothrow) DWInformation;
            // Once the node exists the table owns the entry, so the later failure returns free
            // nothing.
            CMPosition node = e ? addTail(e) : nullptr;
            if (!node) {
                delete e;
                CMMessage::instance().putMessage(3320);
                return 0;
            }
            e->Unit_pos = unitNode;
            if (!first) first = node;
            uint32_t valueOffset = offset;
            uint16_t declaration = 0;
            while (at < end) {
                uint32_t name = dw_readULEB128(ao, at);
                uint32_t form = dw_readULEB128(ao, at);
                if (name == 0 && form == 0) break;
                // For most forms this is the value itself, for a block of more than one operation
                // byte the operand behind the first operation. The relocation walk is compared
                // with this place and not with offset.
                uint32_t relocatable = getRelocatableOffset(o, offset, form);
                // A relocation at no attribute's value is left unlinked; it does
                // not keep the later ones from their attributes.
                while (rel && relocations.offsetOf(rel) < relocatable) rel = relocations.nextRelocationOfPiece(rel);
                if (rel && relocations.offsetOf(rel) == relocatable) {
                    try {
                        e->addRelocationLink(DWRelocationLink{rel, name, 0});
                    } catch (const std::bad_alloc&) {
                        CMMessage::instance().putMessage(3320);
                        return 0;
                    }
                    uint32_t value = static_cast<uint32_t>(relocations.getAddend(rel));
                    // The addend is the offset within the target section. These values widen the
                    // unit's bounds, by which getUnitForLoc and getUnitForRanges later find it; an
                    // attribute without a relocation adds nothing to them.
                    if (relocations.isDebugLocRelocation(rel)) {
                        if (value < unit->locLow) unit->locLow = value;
                        if (value > unit->locHigh) unit->locHigh = value;
                    } else if (relocations.isDebugRangesRelocation(rel)) {
                        if (value < unit->rangesLow) unit->rangesLow = value;
                        if (value > unit->rangesHigh) unit->rangesHigh = value;
                    } else if (name == DW_AT_stmt_list) {
                        unit->stmtList = value;
                    }
                    rel = relocations.nextRelocationOfPiece(rel);
                }
                // Must come before skipValue, which moves offset off the value that the link
                // records.
                if (name == DW_AT_location || name == DW_AT_frame_base || name == DW_AT_return_addr)
                    if (!e->createLocation(name, form, offset)) return 0;
                if (name == DW_AT_declaration &&
                    (tag == DW_TAG_structure_type || tag == DW_TAG_union_type || tag == DW_TAG_class_type))
                    declaration = 1;
                if (isUnitTag(tag) && name == DW_AT_producer) {
                    uint16_t kind = 3;
                    if (form == DW_FORM_string) {
                        kind = getProducerKind(o, offset);
                    } else if (form == DW_FORM_strp && strPiece) {
                        DWRelocationLink* link = e->relocationAt(offset);
                        uint32_t at2 = link ? static_cast<uint32_t>(relocations.getAddend(link->RelPos))
                                            : dw_read(o, offset, 4);
                        kind = getProducerKind(strPiece->object(), at2);
                    }
                    // The unit's entry is the first to carry a producer, and both marks stay set
                    // for the rest of the unit. Each entry copies them into its Status, so a later
                    // test needs no way back to the unit's entry.
                    p2 = kind == 2 ? 0 : 1;
                    p40 = kind == 3 ? 0 : 1;
                }
                if (!skipValue(o, form, offset, addressSize, "selectFormEntry()")) return 0;
                if (offset > unitEnd) return truncatedUnit();
            }
            e->TAGentry = tag;
            // Child holds the depth, not a link to a child: 0 for the unit's entry, 1 for the
            // entries directly below it. With null entries dropped, this number is what keeps the
            // shape of the tree.
            e->Child = depth;
            e->AbbrevNo = code;
            e->FileOffset = e->Contents = entryOffset;
            // Size covers the code and all values, while SecondContents leaves the code out. An
            // entry at 0x20 with a one-byte code and 9 bytes of values gets Contents 0x20,
            // SecondContents 0x21 and Size 10.
            e->Size = offset - entryOffset;
            e->SecondContents = valueOffset;
            e->AbbrevPos = abbrevNode;
            // A set bit says that more entries follow in the piece or in the unit. Both are set at
            // first and cleared below, once the last entry is known.
            e->Continue = DWC_PIECE | DWC_UNIT;
            e->Status = static_cast<uint8_t>((p2 ? DWS_P2 : 0) | (p40 ? DWS_P40 : 0) | (children ? DWS_CHILDREN : 0));
            if (isUnitTag(tag)) unit->compileUnit = node;
            // Tested before depth is raised for this entry's own children. The types of one unit
            // are added in a row, so the first node and a count are enough to describe them in the
            // children record.
            if (depth == 1 && e->isTypeTag()) {
                CMPosition child = addChild(node);
                if (!child) return 0;
                ++typeCount;
                if (!firstType) firstType = child;
            }
            if (declaration && depth == 1) e->Status |= DWS_DECLARATION;
            if (children) ++depth;
            last = lastOfUnit = e;
        }
        offset = unitEnd;
        if (first && !piece->addPosition(first)) return 0;
        if (lastOfUnit) lastOfUnit->Continue &= static_cast<uint8_t>(~DWC_UNIT);
        if (firstType && unit->compileUnit &&
            !addChildrenManager(DWChildrenRecord{unit->compileUnit, firstType, typeCount}))
            return 0;
    }
    if (last) last->Continue &= static_cast<uint8_t>(~DWC_PIECE);
    // Later walks start at this entry and run until DWC_PIECE is clear. A piece without entries
    // gets no start here.
    if (piece->m_positionList && piece->m_positionList->getHeadPosition())
        piece->m_entryList = static_cast<CMPosition>(piece->m_positionList->getHeadPosition()->m_data);
    return 1;
}

// ---- layout ----

void DWInformationList::buildWriteChain() {
    // The chain of an earlier layout is dropped first, so the layout can be worked out again after
    // further removals.
    while (m_writeChain) {
        DWWriteRecord* next = m_writeChain->next;
        delete m_writeChain;
        m_writeChain = next;
    }
    DWWriteRecord* current = nullptr;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const DWInformation* e = at(p);
        if (!(e->Status & DWS_REMOVED)) {
            DWWriteRecord* r = new DWWriteRecord{p, nullptr, 0};
            if (current) current->next = r;
            else m_writeChain = r;
            current = r;
        }
        // The end marks are taken from removed entries too and move to the last one kept. If A, B
        // and C form a unit and C is removed, B gets 0x01. Entries removed ahead of the first kept
        // one have no record to mark.
        if (!current) continue;
        if (!(e->Continue & DWC_UNIT)) current->flags |= 0x01;
        if (!(e->Continue & DWC_PIECE)) current->flags |= 0x02;
    }
}

static uint32_t outputCode(const DWInformation& e) {
    const DWAbbreviation* a = e.abbreviation();
    if (!a) return 0;
    // An entry whose abbreviation was merged into another takes the number of the one that was
    // kept. 0 means no abbreviation, and both the layout and the writer then leave out the entry's
    // values.
    if (const DWAbbreviation* kept = DWAbbreviationList::at(a->MergePos)) return kept->AbbrevNo_A;
    return a->AbbrevNo_A;
}

// The sum is signed because replacements can shrink an entry: one from 1 to 2 bytes and one from 4
// to 2 give -1.
static int32_t replacementDifference(const DWInformation& e) {
    const DWManager* m = e.manager();
    const DWBlockGroup* g = m ? m->findGroup(&e) : nullptr;
    int32_t d = 0;
    for (const DWBlockRecord* r = g ? g->m_first : nullptr; r; r = r->m_next)
        d += static_cast<int32_t>(r->m_newSize) - static_cast<int32_t>(r->m_oldSize);
    return d;
}

// Works out FileOffset for the kept entries, the length field of each unit and the size of each
// piece. It has to count exactly the bytes that writeInfo produces, including the null entries, so
// a change in one of them needs the same change in the other.
void DWInformationList::calculateInfoSize(bool merged) {
    try {
        buildWriteChain();
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return;
    }
    uint32_t offset = 11, unitSize = 11, header = 0;
    for (DWWriteRecord* r = m_writeChain; r; r = r->next) {
        cm_pollInterrupt();
        DWInformation* e = at(r->entry);
        // The place of the unit's header in the input object, where the new length is stored
        // below; FileOffset on the next line is the place in the output.
        if (isUnitTag(e->TAGentry)) header = e->Contents - 11;
        e->FileOffset = offset;
        uint32_t s = e->Size;
        bool plain = true;
        if (merged) {
            // The new code may take another number of bytes than the old: 0x7F fits in one byte
            // and 0x80 needs two. The size is therefore built up again from the code and the
            // values.
            uint32_t code = outputCode(*e);
            s = sizeOfULEB128(code);
            if (code) s += e->valueBytes();
            else plain = false;
        }
        if (plain) {
            // Only the content of the block goes; its count field stays and is written as zero, so
            // the width is not subtracted.
            if ((e->Status & DWS_NOLOCATION) && e->ATlocation != 0xFFFFFFFFu) s -= e->getBlockSize();
            s = static_cast<uint32_t>(static_cast<int32_t>(s) + replacementDifference(*e));
        }
        if (r->flags & 0x01) {
            // The last entry closes all lists still open. At depth 2 without children that takes 2
            // null entries, and with DWS_CHILDREN set a third for the list it announces.
            uint32_t closing = e->Child + ((e->Status & DWS_CHILDREN) ? 1 : 0);
            uint32_t end = offset + s + closing;
            // The length field leaves out its own 4 bytes. With 40 bytes so far including the
            // header, a last entry of 10 and 2 null entries, it becomes 48. It goes into the
            // object's bytes, from where writeInfo copies the header.
            if (OBObject* o = e->object()) o->set(header, 4, unitSize + s + closing - 4);
            if (r->flags & 0x02) {
                if (DWManager* m = e->manager()) m->m_piece->m_size = end;
                // Offsets start again in every piece, with room for the header of its first unit.
                offset = 11;
            } else {
                offset = end + 11;
            }
            unitSize = 11;
            continue;
        }
        // Null entries are counted to the entry they follow. From depth 3 to 1 there are 2, or 3
        // when this entry has DWS_CHILDREN but no kept child follows. A deeper next entry needs
        // none, since the list it opens stays open.
        uint32_t d = e->Child, n = r->next ? at(r->next->entry)->Child : 0;
        uint32_t own = (e->Status & DWS_CHILDREN) ? 1 : 0;
        if (n < d) s += d - n + own;
        else if (n == d && own) s += 1;
        offset += s;
        unitSize += s;
    }
}

// ---- writer ----

uint16_t DWInformationList::writeInfo(std::vector<uint8_t>& out, CMPosition first, bool mergedCodes) const {
    // The depth of the last entry written and whether it announced children; together they tell
    // how many lists are open. Both return to 0 at the end of a unit.
    uint32_t depth = 0, children = 0;
    auto zeros = [&](uint32_t n) { out.insert(out.end(), n, 0); };
    for (CMPosition p = first; p; p = p->m_next) {
        cm_pollInterrupt();
        DWInformation* e = at(p);
        OBObject* o = e->object();
        const uint8_t* bytes = o ? o->data() : nullptr;
        uint32_t size = o ? o->getSize() : 0;
        if (!bytes) return 0;
        if (e->Status & DWS_REMOVED) {
            // The unit's last entry may be removed while earlier ones were written. The lists they
            // left open are closed here, since no later entry of the unit will do it; a unit
            // removed as a whole gives no bytes.
            if (!(e->Continue & DWC_UNIT)) {
                zeros(depth + children);
                depth = children = 0;
            }
        } else {
            if (isUnitTag(e->TAGentry)) {
                if (e->Contents < 11 || e->Contents > size) return 0;
                // The header is copied from right before the unit's entry, so this entry must be
                // the first of its unit. In the 11 bytes the abbreviation offset takes bytes 6 to
                // 9, which is 5 bytes back from the end of out.
                const uint8_t* h = bytes + e->Contents - 11;
                out.insert(out.end(), h, h + 11);
                // The merged table is the only table.
                if (mergedCodes) memset(out.data() + out.size() - 5, 0, 4);
            }
            uint32_t code = mergedCodes ? outputCode(*e) : e->AbbrevNo;
            // Closes the lists left open by the entry before. From depth 3 with children to depth
            // 1 this gives 2 + 1 null entries. A parent whose children were all removed keeps
            // DWS_CHILDREN, so its empty list still gets its null entry.
            zeros(depthDrop(depth, e->Child) + (e->Child <= depth && children ? 1 : 0));
            depth = e->Child;
            children = (e->Status & DWS_CHILDREN) ? 1 : 0;
            // Five bytes hold any 32-bit number, at 7 bits to a byte.
            uint8_t leb[5];
            uint32_t n = encodeULEB128(code, leb);
            out.insert(out.end(), leb, leb + n);
            if (code) {
                if (e->Status & DWS_NOEXTERNAL) {
                    e->changeExternalFlag();
                    // The flag was changed in the object, so the pointer is fetched again before
                    // the bytes are copied.
                    bytes = o->data();
                }
                uint32_t from = e->SecondContents, to = e->Contents + e->Size;
                if (to > size || from > to) return 0;
                // Copies the values up to the block's count, writes the count as zero and goes on
                // behind the content. A one-byte count of 5 with its 5 bytes becomes a single zero
                // byte, which matches the 5 subtracted in calculateInfoSize.
                if ((e->Status & DWS_NOLOCATION) && e->ATlocation != 0xFFFFFFFFu) {
                    uint32_t width = e->getSizeOfBlockSize();
                    uint32_t skip = e->ATlocation + width + e->getBlockSize();
                    if (skip > to) return 0;
                    out.insert(out.end(), bytes + from, bytes + e->ATlocation);
                    zeros(width);
                    out.insert(out.end(), bytes + skip, bytes + to);
                } else {
                    const DWManager* m = e->manager();
                    const DWBlockGroup* g = m ? m->findGroup(e) : nullptr;
                    uint32_t at = from;
                    for (const DWBlockRecord* r = g ? g->m_first : nullptr; r; r = r->m_next) {
                        // Keys count from the first value, not from the entry's code, so a new
                        // length of the code does not shift them. The records must be in rising
                        // order without overlap and end within the entry; otherwise the piece is
                        // given up with 0.
                        uint32_t place = from + r->m_key;
                        if (place < at || place + r->m_oldSize > to) return 0;
                        out.insert(out.end(), bytes + at, bytes + place);
                        out.insert(out.end(), r->m_bytes, r->m_bytes + r->m_newSize);
                        at = place + r->m_oldSize;
                    }
                    out.insert(out.end(), bytes + at, bytes + to);
                }
            }
            if (!(e->Continue & DWC_UNIT)) {
                // Counterpart of the closing count in calculateInfoSize: one null entry for each
                // level of depth and one more for children announced.
                zeros(e->Child + children);
                depth = children = 0;
            }
        }
        if (!(e->Continue & DWC_PIECE)) return 1;
    }
    return 1;
}

// The location and range lists keep their offsets in the output while their
// tables are not parsed (dwarf_loc and dwarf_ranges stay empty): the
// references then keep their relocation values.
uint16_t chainInfo_Loc(CMPosition first, DWManager* loc) {
    // Pairs each relocation to .debug_loc with the location link of the same attribute and
    // replaces the list's offset by its node. Nodes stay valid while edits move the lists, so
    // reviseLocReferences can ask for the new offset later.
    DWRelocationList& relocations = dw_main().m_relocations;
    DWLocationList& lists = dw_main().dwarf_loc;
    for (CMPosition p = first; p; p = p->m_next) {
        cm_pollInterrupt();
        DWInformation* e = DWInformationList::at(p);
        if (e->m_relocations && e->m_locations) {
            for (const DWRelocationLink& r : *e->m_relocations) {
                if (r.Attribute != DW_AT_location && r.Attribute != DW_AT_frame_base &&
                    r.Attribute != DW_AT_return_addr)
                    continue;
                if (!relocations.isDebugLocRelocation(r.RelPos)) continue;
                for (DWLocationLink& l : *e->m_locations) {
                    if (l.loc_attr != r.Attribute || l.loc_type != 1) continue;
                    uint32_t offset = static_cast<uint32_t>(relocations.getAddend(r.RelPos));
                    CMPosition list = lists.searchLocation(offset, loc->m_entryList);
                    if (!list) {
                        internal("3023", __LINE__, "Cannot find .debug_loc entry", "chainInfo_Loc()");
                        return 0;
                    }
                    l.loc_pos = reinterpret_cast<uintptr_t>(list);
                    break;
                }
            }
        }
        // The entries of all pieces share one list, so the walk has to stop at the mark of the
        // piece's last entry.
        if (!(e->Continue & DWC_PIECE)) break;
    }
    return 1;
}

void DWInformationList::reviseLocReferences() {
    DWLocationList& lists = dw_main().dwarf_loc;
    if (lists.isEmpty()) return;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWInformation* e = at(p);
        if ((e->Status & DWS_REMOVED) || !e->m_locations) continue;
        for (const DWLocationLink& l : *e->m_locations) {
            // Skips blocks, which lie in .debug_info, and lists that were never tied to a node;
            // their relocations keep the old value.
            if (l.loc_type != 1 || !l.loc_pos) continue;
            e->setRelocationValue(lists.getNewAddend(reinterpret_cast<CMPosition>(l.loc_pos)), l.loc_attr);
        }
    }
}

void DWInformationList::reviseRangesReferences() {
    DWRangesList& lists = dw_main().dwarf_ranges;
    if (lists.isEmpty()) return;
    DWRelocationList& relocations = dw_main().m_relocations;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWInformation* e = at(p);
        if ((e->Status & DWS_REMOVED) || !e->m_relocations) continue;
        for (const DWRelocationLink& l : *e->m_relocations) {
            // No node was stored for range lists, so the old offset in the addend serves as the
            // key and is then overwritten with the new one. A second run would look up offsets
            // that are already revised, unlike reviseLocReferences, which goes by nodes.
            if (l.Attribute != DW_AT_ranges || !relocations.isDebugRangesRelocation(l.RelPos)) continue;
            const OBSymbol* s = OBSymbolList::at(relocations.symbolOf(l.RelPos));
            OBSectionSub* piece = s ? OBSectionSubList::at(s->m_piece) : nullptr;
            // A piece whose range lists were not parsed is not laid out anew, so references to it
            // stay as they are.
            if (!piece || !piece->m_dwarf || !piece->m_dwarf->isParsed()) continue;
            bool ok;
            uint32_t offset = lists.getAfterEditOffset(piece->m_dwarf->m_entryList,
                                                       static_cast<uint32_t>(relocations.getAddend(l.RelPos)), ok);
            if (ok) relocations.setAddend(l.RelPos, static_cast<int32_t>(offset));
        }
    }
}

// The children list refers to entries freed in the first loop, so it goes without touching its
// data. The records of the children manager belong to their list and are freed one by one.
void DWInformationList::deleteAll() {
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) delete at(p);
    removeAll();
    delete m_children;
    m_children = nullptr;
    if (m_childrenManager) {
        for (CMPosition p = m_childrenManager->getHeadPosition(); p; p = p->m_next)
            delete static_cast<DWChildrenRecord*>(p->m_data);
        delete m_childrenManager;
        m_childrenManager = nullptr;
    }
    while (m_writeChain) {
        DWWriteRecord* next = m_writeChain->next;
        delete m_writeChain;
        m_writeChain = next;
    }
    // With the version marks cleared, units read later are judged without those of the deleted
    // table.
    m_version2 = m_version3 = 0;
}

// ---- dumps ----

void DWInformation::dump() const {
    const char* tag = dw_tagName(TAGentry);
    printf("  %s\n", tag ? tag : "(unknown tag)");
    printf("  TAGentry Child AbbrevNo Size     FileOffset Contents AbbrevPos\n");
    printf("  %#08x %5d %#08x %#08x %#08x   %#08x ", TAGentry, Child, AbbrevNo, Size, FileOffset, Contents);
    printf("%s\n", dw_formatPosition(AbbrevPos));
    printf("  Unit_pos  Continue Status   2ndContents ATlocation  MergeEntry\n");
    printf("  %s  %#08x %#08x %#08x    %#08x  ", dw_formatPosition(Unit_pos), Continue, Status, SecondContents,
           ATlocation);
    printf("%s\n", dw_formatPosition(MergeEntry));
    printf("  .debug_loc link list\n");
    if (m_locations && !m_locations->empty()) {
        printf("    loc_attr    loc_type                 loc_pos\n");
        for (const DWLocationLink& l : *m_locations) {
            printf("    %#08x", l.loc_attr);
            if (l.loc_type) printf("    %#08x(.debug_loc )", l.loc_type);
            else printf("    %#08x(.debug_info)", l.loc_type);
            // Printed as a position for both types, although for loc_type 0 the number is an
            // offset in .debug_info.
            printf("    %s\n", dw_formatPosition(reinterpret_cast<const void*>(l.loc_pos)));
        }
    } else {
        printf("    no .debug_loc link list.\n");
    }
    printf("  Relocation link list\n");
    if (m_relocations && !m_relocations->empty()) {
        printf("    RelPos   Attribute Revise\n");
        for (const DWRelocationLink& l : *m_relocations)
            printf("    %s %08d  %#08x\n", dw_formatPosition(reinterpret_cast<const void*>(uintptr_t{l.RelPos})),
                   l.Attribute, l.Revise);
    } else {
        printf("    no Relocation link list.\n");
    }
    dumpAttributes();
}

void DWInformation::dumpAttributes() const {
    printf("  debug_info entry ---------\n");
    const OBObject* o = object();
    const DWUnit* u = unit();
    DWRelocationList& relocations = dw_main().m_relocations;
    forEachAttribute(*this, [&](uint32_t name, uint32_t form, uint32_t value) {
        const char* attribute = dw_attributeName(name);
        printf("    At:%2d, Form:%2d  %s ", name, form, attribute ? attribute : "");
        uint32_t at = value;
        switch (form) {
        case DW_FORM_addr: case DW_FORM_ref_addr: case DW_FORM_strp: case DW_FORM_data4: {
            // Where a relocation stands at the value its addend is shown, since that is what the
            // edits change; the bytes in the section may still hold the old number.
            const DWRelocationLink* l = relocationAt(value);
            uint32_t v = l ? static_cast<uint32_t>(relocations.getAddend(l->RelPos))
                           : dw_read(o, value, form == DW_FORM_addr && u ? u->addressSize : 4);
            printf("%#x\n", v);
            break;
        }
        case DW_FORM_string: {
            uint32_t length = 0;
            printf("\"%s\"\n", dw_readString(o, value, length));
            break;
        }
        case DW_FORM_block1: case DW_FORM_block2: case DW_FORM_block4: case DW_FORM_block: {
            uint32_t width = form == DW_FORM_block1 ? 1 : form == DW_FORM_block2 ? 2 : form == DW_FORM_block4 ? 4 : 0;
            // With width 0 the ULEB128 read moves at past the count by itself, and the addition
            // below then does nothing.
            uint32_t length = width ? dw_read(o, at, width) : dw_readULEB128(o, at);
            at += width;
            printf("block %u:", length);
            // Long blocks are cut after 64 bytes; the length printed before them is still the full
            // one.
            for (uint32_t i = 0; i < length && i < 64; ++i) printf(" %02x", dw_read(o, at + i, 1));
            printf("\n");
            break;
        }
        case DW_FORM_sdata: printf("%d\n", dw_readSLEB128(o, at)); break;
        case DW_FORM_udata: case DW_FORM_ref_udata: printf("%u\n", dw_readULEB128(o, at)); break;
        case DW_FORM_data2: case DW_FORM_ref2: printf("%#x\n", dw_read(o, value, 2)); break;
        case DW_FORM_data8: printf("%#x %#x\n", dw_read(o, value, 4), dw_read(o, value + 4, 4)); break;
        default: printf("%#x\n", dw_read(o, value, 1)); break;
        }
        return true;
    });
}

void DWInformationList::dump() const {
    printf("\n//////// .debug_info Table\n\n");
    int n = 0;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        printf("debug_info(%d) : POSITION=%s\n", n++, dw_formatPosition(p));
        at(p)->dump();
    }
}

void DWInformationList::dumpChildren() const {
    printf("Children Manager Table Contents\n");
    int n = 1;
    if (m_childrenManager)
        for (CMPosition p = m_childrenManager->getHeadPosition(); p; p = p->m_next) {
            const DWChildrenRecord* r = static_cast<const DWChildrenRecord*>(p->m_data);
            printf("Count = %08d\n", n++);
            printf("  Count         InfoPosition  ChildPosition\n");
            printf("  %#010x    %s", r->Count, dw_formatPosition(r->InfoPosition));
            printf("    %s\n", dw_formatPosition(r->ChildPosition));
        }
    printf("\nChildren List Contents\n");
    n = 1;
    if (m_children)
        for (CMPosition p = m_children->getHeadPosition(); p; p = p->m_next) {
            printf("Count = %08d\n", n++);
            // The data of a children node is itself the node of an entry, so this prints the same
            // position as the main dump shows for that entry.
            printf("  DebugInfoPos : %s\n", dw_formatPosition(p->m_data));
        }
}
