// dwarf_abbrev: the abbreviation tables of the .debug_abbrev pieces, their
// merge into one table under compress, the renumbering and the merged piece.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "DW/dw_main.h"
#include "DW/dw_tables.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"

// Reads abbreviation declarations into one list shared by the pieces, where a zero Continue ends a
// piece and an entry with EndMdule 0 stands for the zero code that ends a table. createAbbrev
// fills the list and notes each table's first node in its piece; mergeAll marks duplicates,
// renumber hands out the new codes, and buildMergedPiece writes the kept declarations into the
// first piece and empties the others. That order matters, since the later steps read the marks of
// the earlier ones. Entries hold offsets rather than bytes, so Contents, Size and DWManagerPtr
// must change together with the piece's object.
const uint8_t* DWAbbreviation::body(uint32_t& length) const {
    length = 0;
    const OBObject* o = DWManagerPtr ? DWManagerPtr->object() : nullptr;
    if (!o || EndMdule == 0) return nullptr;
    uint32_t at = Contents;
    dw_readULEB128(o, at);
    uint32_t end = Contents + Size;
    // With the code skipped, what remains is the tag, the children byte and the pairs: the part
    // that two declarations with different codes can share. On null the length stays 0.
    if (at > end || end > o->getSize()) return nullptr;
    length = end - at;
    return o->data() + at;
}

// Walks the (name, form) pairs of the declaration: the form of the first pair
// with that name; false when the declaration has none.
static bool findPair(const DWAbbreviation& a, uint32_t name, uint32_t& form) {
    const OBObject* o = a.DWManagerPtr ? a.DWManagerPtr->object() : nullptr;
    if (!o || !a.EndMdule) return false;
    uint32_t at = a.Contents, end = a.Contents + a.Size;
    // Step over the code, the tag and the one-byte children flag to reach the first pair.
    dw_readULEB128(o, at);
    dw_readULEB128(o, at);
    ++at;
    // Size bounds the walk as well as the (0, 0) pair, because a declaration cut off by the end of
    // its piece may lack that pair.
    while (at < end) {
        cm_pollInterrupt();
        uint32_t n = dw_readULEB128(o, at);
        uint32_t f = dw_readULEB128(o, at);
        if (n == 0 && f == 0) break;
        if (n == name) {
            form = f;
            return true;
        }
    }
    return false;
}

uint16_t DWAbbreviation::hasAttribute(uint32_t name) const {
    uint32_t form = 0;
    return findPair(*this, name, form) ? 1 : 0;
}

// A name the declaration lacks is an internal error and gives form 0, so an optional attribute has
// to be asked for with hasAttribute first.
uint32_t DWAbbreviation::findFormEntryType(uint32_t name) const {
    uint32_t form = 0;
    if (findPair(*this, name, form)) return form;
    CMMessage::instance().internalError("3030", "DW/dw_abrv2", __LINE__, "Illegal attribute name",
                                        "findFormEntryType()");
    return 0;
}

// Bytes 01 11 01 03 08 00 00 00 give two entries: code 1 with tag 0x11, Contents 0, Offset 1 and
// Size 7 (the pair 3, 8 and the closing 0, 0 included), then the terminator with Contents 7 and
// Size 1. Returns 0 when memory or a position list cannot be had.
uint16_t DWAbbreviationList::createAbbrev(CMPosition piecePos) {
    DWManager* piece = dw_managerAt(piecePos);
    if (!piece || !piece->createPositionList()) return 0;
    const OBObject* o = piece->object();
    uint32_t size = o ? o->getSize() : 0;
    // The smaller of the object's and the piece's size bounds the parse.
    if (piece->size() < size) size = piece->size();
    uint32_t offset = 0;
    CMPosition tableFirst = nullptr, last = nullptr;
    while (offset < size) {
        cm_pollInterrupt();
        DWAbbreviation* a = new (std::nothrow) DWAbbreviation;
        if (!a) {
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        uint32_t start = offset;
        a->AbbrevNo_B = dw_readULEB128(o, offset);
        a->Contents = start;
        a->DWManagerPtr = piece;
        a->Continue = 1;
        if (a->AbbrevNo_B == 0) {
            a->Size = 1;
            a->Offset = 0xFFFFFFFFu;
        } else {
            a->Offset = offset;
            a->TagName = dw_readULEB128(o, offset);
            ++offset;  // the children byte
            for (;;) {
                if (offset >= size) break;  // a declaration cut off by the piece's end
                uint32_t name = dw_readULEB128(o, offset);
                uint32_t form = dw_readULEB128(o, offset);
                if (name == 0 && form == 0) break;
            }
            // Reading the last numbers of a cut-off declaration can carry offset past the end;
            // clamping it keeps Size inside the piece, which body() checks.
            if (offset > size) offset = size;
            a->Size = offset - start;
            a->EndMdule = 1;
        }
        CMPosition node = addTail(a);
        if (!node) {
            // The entry has no node yet, so nothing else would free it.
            delete a;
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        if (!tableFirst) tableFirst = node;
        last = node;
        if (a->AbbrevNo_B == 0) {
            // The position list gets one element per table, pointing to the table's first node;
            // mergeAll walks the tables through it.
            if (!piece->addPosition(tableFirst)) return 0;
            tableFirst = nullptr;
        }
    }
    // A table without its terminating code still counts as a table.
    if (tableFirst && !piece->addPosition(tableFirst)) return 0;
    // The list runs on into the next piece, so the last entry is marked to stop walks that belong
    // to this piece.
    if (last) at(last)->Continue = 0;
    if (piece->m_positionList && piece->m_positionList->getHeadPosition())
        piece->m_entryList = static_cast<CMPosition>(piece->m_positionList->getHeadPosition()->m_data);
    return 1;
}

// Compares the code read from the input, not the renumbered one. Codes repeat from table to table,
// so first has to be the head of the table meant.
CMPosition DWAbbreviationList::find(CMPosition first, uint32_t code) {
    for (CMPosition p = first; p; p = p->m_next) {
        cm_pollInterrupt();
        if (at(p)->AbbrevNo_B == code) return p;
    }
    return nullptr;
}

// One step through MergePos is enough: it points to an entry from kept, and those are never marked
// Delete themselves.
uint16_t DWAbbreviationList::sameAbbreviation(CMPosition a, CMPosition b) {
    if (DWAbbreviation* x = at(a))
        if (x->MergePos) a = x->MergePos;
    if (DWAbbreviation* y = at(b))
        if (y->MergePos) b = y->MergePos;
    return a == b ? 1 : 0;
}

// Two declarations are one when their tags and the bytes after their codes are
// equal; the first of them, in table order, is kept.
void DWAbbreviationList::mergeAll(const std::vector<DWManager*>& pieces) {
    std::unordered_map<std::string, CMPosition> kept;
    for (DWManager* piece : pieces) {
        if (!piece->m_positionList) continue;
        for (CMPosition t = piece->m_positionList->getHeadPosition(); t; t = t->m_next) {
            // The declarations of one table are entered when the table is done, so
            // that no table is merged with itself.
            std::vector<std::pair<std::string, CMPosition>> added;
            for (CMPosition p = static_cast<CMPosition>(t->m_data); p; p = p->m_next) {
                cm_pollInterrupt();
                DWAbbreviation* a = at(p);
                if (a->DWManagerPtr != piece) break;
                std::string key;
                if (a->EndMdule) {
                    uint32_t length = 0;
                    const uint8_t* bytes = a->body(length);
                    if (bytes) key.assign(reinterpret_cast<const char*>(bytes), length);
                    // The prefix keeps a declaration whose body is empty apart from a terminator,
                    // whose key is the empty string. Terminators thus merge with each other and
                    // not with a declaration.
                    key.insert(0, 1, '\1');
                }
                auto it = kept.find(key);
                if (it != kept.end()) {
                    // Code 1 in one table and code 5 in a later one, with equal bytes after the
                    // code, meet here: the second is marked and points to the first.
                    a->Delete = 1;
                    a->MergePos = it->second;
                } else {
                    added.emplace_back(key, p);
                }
                // The table ends at its terminator, or at the piece's last entry when it has none.
                if (!a->EndMdule || !a->Continue) break;
            }
            for (auto& k : added) kept.emplace(k.first, k.second);
        }
    }
}

// Codes run through the whole list, and a kept terminator uses one up before it is set to 0. Two
// declarations, a terminator and a further declaration get 1, 2, 0 and 4; the gap does no harm, as
// codes need only be distinct.
void DWAbbreviationList::renumber() {
    uint32_t n = 1;
    DWAbbreviation* lastEnd = nullptr;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWAbbreviation* a = at(p);
        if (a->Delete) continue;
        a->AbbrevNo_A = n++;
        if (!a->EndMdule) lastEnd = a;
    }
    if (lastEnd) lastEnd->AbbrevNo_A = 0;
}

uint16_t DWAbbreviationList::buildMergedPiece(const std::vector<DWManager*>& pieces) {
    if (pieces.empty()) return 1;
    DWManager* first = pieces.front();
    std::vector<uint8_t> bytes;
    try {
        for (DWManager* piece : pieces) {
            for (CMPosition p = piece->m_entryList; p; p = p->m_next) {
                cm_pollInterrupt();
                DWAbbreviation* a = at(p);
                // Read before the entry is changed; it ends the walk at this piece's last entry.
                bool last = a->Continue == 0;
                if (!a->Delete && a->AbbrevNo_A != 0 && a->EndMdule) {
                    uint32_t length = 0;
                    const uint8_t* body = a->body(length);
                    uint8_t code[5];
                    // A 32-bit code takes at most five bytes of seven bits each; 200 becomes C8
                    // 01, so n is 2.
                    uint32_t n = encodeULEB128(a->AbbrevNo_A, code);
                    uint32_t at = static_cast<uint32_t>(bytes.size());
                    bytes.insert(bytes.end(), code, code + n);
                    if (body) bytes.insert(bytes.end(), body, body + length);
                    // From here the entry describes its place in the merged bytes, while the old
                    // object is still in the piece. body() must not be called on it again until
                    // the objects are exchanged below.
                    a->Contents = at;
                    a->Size = n + length;
                    a->DWManagerPtr = first;
                } else if (!a->Delete && a->AbbrevNo_A == 0) {
                    a->DWManagerPtr = first;
                }
                if (last) break;
            }
        }
        // One zero code closes the merged table, in place of the terminators of the single tables.
        bytes.push_back(0);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    // The kept declarations were copied above; the terminating entry now stands
    // at the end of the merged table.
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        DWAbbreviation* a = at(p);
        if (!a->Delete && !a->EndMdule && a->DWManagerPtr == first) {
            a->Contents = static_cast<uint32_t>(bytes.size() - 1);
            a->Size = 1;
        }
    }
    // The mode has to be taken now, as the first piece's old object is deleted further down.
    uint8_t mode = first->object() ? first->object()->getMode() : static_cast<uint8_t>(OBObject::ORDER_DEFAULT);
    // Made before an old object is freed, so that a failed allocation leaves the pieces with their
    // objects.
    OBObject* merged = new (std::nothrow) OBObject(bytes.data(), static_cast<uint32_t>(bytes.size()), mode);
    if (!merged) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    for (DWManager* piece : pieces) {
        if (piece == first) continue;
        // The merged bytes already hold what was kept of these pieces; they stay in place with
        // size 0 and no object.
        delete piece->m_piece->m_object;
        piece->m_piece->m_object = nullptr;
        piece->m_piece->m_size = 0;
    }
    delete first->m_piece->m_object;
    first->m_piece->m_object = merged;
    first->m_piece->m_size = static_cast<uint32_t>(bytes.size());
    return 1;
}

void DWAbbreviationList::dump() const {
    printf("Abbreviation Table Contents\n");
    uint32_t n = 0;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const DWAbbreviation* a = at(p);
        printf("Count = %08d\n", n++);
        printf("  Position   Pointer\n");
        printf("  %s", dw_formatPosition(p));
        printf(" %s\n", dw_formatPosition(a));
        const char* tag = dw_tagName(a->TagName);
        printf("  TagName\n  %#010x %s\n", a->TagName, tag ? tag : "");
        printf("  AbbrevNo_B AbbrevNo_A Size\n  %#010x %#010x %#010x\n", a->AbbrevNo_B, a->AbbrevNo_A, a->Size);
        printf("  Contents   Offset     MergePos   DWManagerPtr\n  %#010x %#010x ", a->Contents, a->Offset);
        printf("%s ", dw_formatPosition(a->MergePos));
        printf("%s\n", dw_formatPosition(a->DWManagerPtr));
        printf("  Delete     Continue   EndMdule\n  %#010x %#010x %#010x\n", a->Delete, a->Continue, a->EndMdule);
    }
}

void DWAbbreviationList::deleteAll() {
    // The entries are freed while the nodes still stand, since the nodes are the way to them.
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) delete at(p);
    removeAll();
}
