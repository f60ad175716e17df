// dwarf_pubnames and dwarf_pubtypes: the sets of (entry offset, name) pairs of
// the .debug_pubnames and .debug_pubtypes pieces, kept in step with the entries
// of .debug_info that the merge removes, laid out again and written.
#include <cstdio>
#include <cstring>
#include <new>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "DW/dw_dwarf.h"
#include "DW/dw_main.h"
#include "DW/dw_tables.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"

namespace {
// Adds this module's name to an internal error report; callers pass __LINE__ themselves so that
// the report shows the failing check and not this wrapper.
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_pbnam", line, reason, routine);
}

// Gives null both for a null piece and for one with no linked info piece, so callers test a single
// result.
DWManager* infoPieceOf(const DWManager* piece) {
    return piece && piece->m_infoPiece ? piece->m_infoPiece->m_dwarf : nullptr;
}
}  // namespace

// Reads one piece set by set, appending a DWNameSet per set to this list and a DWNamePair per pair
// to m_pairs. Returns 1 on success and 0 on the first error; sets and pairs added before the error
// stay in the lists until deleteAll.
uint16_t DWPubnameList::createPubname(CMPosition piecePos) {
    DWManager* piece = dw_managerAt(piecePos);
    if (!piece || !piece->createPositionList()) return 0;
    DWManager* info = infoPieceOf(piece);
    const OBObject* o = piece->object();
    uint32_t size = o ? o->getSize() : 0;
    // The smaller of the object size and the piece size bounds the reads. Without an object the
    // size is 0, so the loop is skipped and the result is 1 with no sets.
    if (piece->size() < size) size = piece->size();
    DWRelocationList& relocations = dw_main().m_relocations;
    DWRelPos firstRelocation = relocations.findFirstRelocation(piecePos);
    const char* setRoutine = m_types ? "(DWPubtypesList::createPubtypes)" : "createPubname()";
    const char* dataRoutine = m_types ? "createPubtypesSub()" : "createPubnameSub()";
    DWNameSet* last = nullptr;
    uint32_t setStart = 0;
    while (setStart < size) {
        cm_pollInterrupt();
        // A set header takes 14 bytes: length 4, version 2, .debug_info offset 4 and .debug_info
        // length 4.
        if (size - setStart < 14) {
            internal(m_types ? "3120" : "3051", __LINE__,
                     m_types ? "Cannot find .debug_pubtypes data" : "Cannot find .debug_pubnames data", dataRoutine);
            return 0;
        }
        uint32_t length = dw_read(o, setStart, 4);
        // The length word does not count itself, and the rest of the header needs 10 bytes. At
        // least 14 bytes remain here, so the subtraction cannot wrap. A length of 30 puts setEnd
        // 34 bytes after setStart.
        if (length > size - setStart - 4 || length < 10) {
            internal(m_types ? "3660" : "3051", __LINE__,
                     m_types ? ".debug_pubtypes length error." : "Cannot find .debug_pubnames data",
                     m_types ? setRoutine : dataRoutine);
            return 0;
        }
        uint32_t setEnd = setStart + 4 + length;
        // The .debug_info offset field lies 6 bytes into the set, after length and version. Its
        // value is taken from the relocation's addend, so a set without a relocation there cannot
        // be tied to a unit.
        DWRelPos rel = relocations.findRelocationAt(setStart + 6, firstRelocation);
        if (!rel) {
            internal("3090", __LINE__, "Cannot find relocation table", "sizeofDebugInfo(POSITION, POSITION&)");
            return 0;
        }
        uint32_t infoOffset = static_cast<uint32_t>(relocations.getAddend(rel));
        // A missing info piece ends in the same error as an unknown unit, which is why info can be
        // used without a test further down.
        CMPosition unit = info ? info->findUnit(infoOffset) : nullptr;
        if (!unit) {
            internal("3060", __LINE__, "Cannot find .debug_info entry", setRoutine);
            return 0;
        }
        DWNameSet* set = new (std::nothrow) DWNameSet;
        CMPosition setNode = set ? addTail(set) : nullptr;
        // Until addTail succeeds the set belongs to this method and is deleted here; afterwards
        // deleteAll frees it.
        if (!setNode) {
            delete set;
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        set->Length = length;
        set->Version = static_cast<uint16_t>(dw_read(o, setStart + 4, 2));
        set->Offset = infoOffset;
        set->InfoSize = dw_read(o, setStart + 10, 4);
        set->Manager_p = piece;
        set->Info_pos = unit;
        set->relocation = rel;
        set->inputOffset = setStart;
        uint32_t offset = setStart + 14;
        // A length of exactly 10 leaves no room for pairs. That is an error for pubtypes, while
        // pubnames accepts it as an empty set.
        if (m_types && offset >= setEnd) {
            internal("3660", __LINE__, ".debug_pubtypes length error.", setRoutine);
            return 0;
        }
        DWNamePair* lastPair = nullptr;
        while (offset + 4 <= setEnd) {
            cm_pollInterrupt();
            uint32_t pairStart = offset;
            uint32_t die = dw_read(o, offset, 4);
            offset += 4;
            // The zero word ends the pairs. Bytes between it and setEnd are skipped, since the
            // next set starts at setEnd.
            if (die == 0) {
                set->hasTerminator = 1;
                break;
            }
            uint32_t nameLength = 0;
            const char* name = dw_readString(o, offset, nameLength);
            offset += nameLength + 1;
            if (offset > setEnd) {
                internal(m_types ? "3120" : "3051", __LINE__,
                         m_types ? "Cannot find .debug_pubtypes data" : "Cannot find .debug_pubnames data",
                         dataRoutine);
                return 0;
            }
            // A pair names an entry of its unit; one that names none is an error,
            // not the silent end of the set.
            CMPosition entry = info->searchBlockEntry(infoOffset + die, false);
            if (!entry) {
                internal("3060", __LINE__, "Cannot find .debug_info entry", dataRoutine);
                return 0;
            }
            DWNamePair* pair = new (std::nothrow) DWNamePair;
            CMPosition pairNode = pair ? m_pairs.addTail(pair) : nullptr;
            if (!pairNode) {
                delete pair;
                CMMessage::instance().putMessage(3320);
                return 0;
            }
            pair->Offset = die;
            if (!m_types) pair->Name = name;
            // Offset word, name and closing NUL: a pair named "main" takes 4 + 4 + 1 = 9 bytes.
            pair->Size = 4 + nameLength + 1;
            pair->Pubname_pos = setNode;
            pair->Info_pos = entry;
            // Where the pair starts in the input. calculateAfterSize patches the offset at this
            // place and writePubnames copies the pair from it.
            pair->Contents = pairStart;
            if (!set->firstEntry) set->firstEntry = pairNode;
            if (!m_types) {
                auto& pairs = m_hash[pair->Name];
                // m_names records each name once, in order of first appearance, which gives
                // removeDeclarations its order of work.
                if (pairs.empty()) m_names.push_back(pair->Name);
                pairs.push_back(pairNode);
            }
            lastPair = pair;
        }
        // The pairs of all sets share m_pairs, so a cleared Continue is what stops a walk from
        // running into the next set's pairs.
        if (lastPair) lastPair->Continue = 0;
        if (!piece->addPosition(setNode)) return 0;
        last = set;
        setStart = setEnd;
    }
    // Does for sets what Continue does for pairs: the list may go on with the sets of another
    // piece.
    if (last) last->continueFlag = 0;
    if (piece->m_positionList && piece->m_positionList->getHeadPosition())
        piece->m_entryList = static_cast<CMPosition>(piece->m_positionList->getHeadPosition()->m_data);
    return 1;
}

// Marks an entry and the entries below it removed, pointing them at the
// entry that stands for them.
static void removeSubtree(CMPosition entry, CMPosition representative) {
    DWInformation* e = DWInformationList::at(entry);
    // The entries form a flat list in which Child serves as the depth. From an entry of depth 1,
    // followers of depth 2, 3 and 2 are marked and the next one of depth 1 ends the walk.
    uint32_t depth = e->Child;
    for (CMPosition p = entry; p; p = p->m_next) {
        DWInformation* x = DWInformationList::at(p);
        if (p != entry && x->Child <= depth) break;
        x->Status |= DWS_REMOVED;
        // Only the top entry gets the representative, and one that is already set is kept.
        if (p == entry && !x->MergeEntry) x->MergeEntry = representative;
        // Tested after marking, so the entry that lacks the flag is still removed before the walk
        // stops.
        if (!(x->Continue & DWC_UNIT)) break;
    }
}

// Drops declarations of names that also have a definition. Call it before calculateAfterSize,
// which leaves out the pairs marked here. A pubtypes list collects no names, so nothing happens
// for it.
void DWPubnameList::removeDeclarations() {
    for (const std::string& name : m_names) {
        cm_pollInterrupt();
        const std::vector<CMPosition>& pairs = m_hash[name];
        const DWInformation* defining = nullptr;
        CMPosition definingNode = nullptr;
        for (CMPosition p : pairs) {
            const DWNamePair* pair = pairAt(p);
            const DWInformation* e = DWInformationList::at(pair->Info_pos);
            const DWAbbreviation* a = e ? e->abbreviation() : nullptr;
            if (!e || !a || a->hasAttribute(DW_AT_declaration)) continue;
            if (e->Status & (DWS_REMOVED | DWS_NOLOCATION)) continue;
            defining = e;
            definingNode = pair->Info_pos;
            break;
        }
        // Only the first usable definition counts; if it lacks DWS_P2, the name's declarations are
        // all kept.
        if (!defining || !(defining->Status & DWS_P2)) continue;
        for (CMPosition p : pairs) {
            DWNamePair* pair = pairAt(p);
            DWInformation* e = DWInformationList::at(pair->Info_pos);
            const DWAbbreviation* a = e ? e->abbreviation() : nullptr;
            if (!e || e->Child != 1 || !a || !a->hasAttribute(DW_AT_declaration)) continue;
            // The pair must be marked along with its entry, because calculateAfterSize reports an
            // error for a pubnames pair that is unmarked while its entry is removed.
            pair->Status |= 1;
            removeSubtree(pair->Info_pos, definingNode);
        }
    }
}

// Lays out the sets of one piece again and stores its new size. The FileOffset values of the
// entries must be up to date before the call.
uint16_t DWPubnameList::calculateAfterSize(DWManager* piece) {
    OBObject* o = piece->object();
    uint32_t output = 0;
    for (CMPosition s = piece->m_entryList; s; s = s->m_next) {
        cm_pollInterrupt();
        DWNameSet* set = at(s);
        if (set->Manager_p != piece) break;
        const DWInformation* cu = DWInformationList::at(set->Info_pos);
        // FileOffset of the unit entry lies behind the 11-byte unit header (4 + 2 + 4 + 1). With a
        // unit entry at 0x10B the unit starts at 0x100, and an entry at 0x140 gets pair offset
        // 0x40.
        uint32_t unitStart = cu->FileOffset - 11;
        uint32_t bytes = 0;
        for (CMPosition p = set->firstEntry; p; p = p->m_next) {
            cm_pollInterrupt();
            DWNamePair* pair = pairAt(p);
            if (!(pair->Status & 1)) {
                const DWInformation* e = DWInformationList::at(pair->Info_pos);
                if (e->Status & DWS_REMOVED) {
                    if (!m_types) {
                        internal("3050", __LINE__, "Different symbol (.debug_info - .debug_pubnames)",
                                 "calculateAfterSize()");
                        return 0;
                    }
                    pair->Status |= 1;
                } else {
                    pair->Offset = e->FileOffset - unitStart;
                    // Written into the object's bytes, so writePubnames can copy the pair
                    // unchanged.
                    o->set(pair->Contents, 4, pair->Offset);
                    bytes += pair->Size;
                }
            }
            if (!pair->Continue) break;
        }
        // A set keeps the zero word that ended its pairs in the input, also when
        // it had no pair or lost them all.
        if (set->firstEntry || set->hasTerminator) bytes += 4;
        // Pairs of 9 and 12 bytes plus the zero word make 25 bytes, hence a length of 35 and 39
        // bytes of output.
        set->Length = bytes + 10;
        const DWManager* info = cu->manager();
        set->InfoSize = dw_read(info ? info->object() : nullptr, cu->Contents - 11, 4) + 4;
        set->newOffset = output;
        output += bytes + 14;
        if (!set->continueFlag) break;
    }
    piece->m_piece->m_size = output;
    return 1;
}

// Appends the sets of one piece to out, from firstSet to the set with a cleared continueFlag. Run
// calculateAfterSize first, as lengths and pair offsets come from it. On a 0 result, out may
// already hold part of the data.
uint16_t DWPubnameList::writePubnames(std::vector<uint8_t>& out, CMPosition firstSet) const {
    for (CMPosition s = firstSet; s; s = s->m_next) {
        cm_pollInterrupt();
        const DWNameSet* set = at(s);
        const OBObject* o = set->Manager_p->object();
        if (!o) return 0;
        uint8_t zero[14] = {};
        OBObject header(zero, 14, o->getMode());
        header.set(0, 4, set->Length);
        header.set(4, 2, set->Version);
        // The offset field keeps its input value; reviseRelocation adjusts the relocation's addend
        // instead.
        header.set(6, 4, dw_read(o, set->inputOffset + 6, 4));
        header.set(10, 4, set->InfoSize);
        out.insert(out.end(), header.data(), header.data() + 14);
        // Must match the condition in calculateAfterSize, or the bytes written would differ from
        // the size and set offsets computed there.
        if (set->firstEntry || set->hasTerminator) {
            for (CMPosition p = set->firstEntry; p; p = p->m_next) {
                const DWNamePair* pair = pairAt(p);
                if (!(pair->Status & 1)) {
                    if (pair->Contents + pair->Size > o->getSize()) return 0;
                    out.insert(out.end(), o->data() + pair->Contents, o->data() + pair->Contents + pair->Size);
                }
                if (!pair->Continue) break;
            }
            out.insert(out.end(), 4, 0);
        }
        if (!set->continueFlag) break;
    }
    return 1;
}

// Subtracts the shift from the addends in place, so a second run would subtract again. It needs
// newOffset from calculateAfterSize.
void DWPubnameList::reviseRelocation(int flag) {
    DWRelocationList& relocations = dw_main().m_relocations;
    // Decides only whether the relocation offsets move; the addends are adjusted for any flag.
    bool relocatable = m_types ? flag == 1 : flag != 0;
    for (CMPosition s = getHeadPosition(); s; s = s->m_next) {
        cm_pollInterrupt();
        const DWNameSet* set = at(s);
        if (!set->relocation) continue;
        if (relocatable) relocations.setOffset(set->relocation, set->newOffset + 6);
        const DWManager* info = infoPieceOf(set->Manager_p);
        uint32_t addend = static_cast<uint32_t>(relocations.getAddend(set->relocation));
        // The shift is looked up with the old addend: 0x200 with a shift of 0x40 becomes 0x1C0.
        if (info) relocations.setAddend(set->relocation, static_cast<int32_t>(addend - info->getShift(addend)));
    }
}

// The Name column stays blank for pubtypes, because createPubname stores no names for them.
void DWPubnameList::dump() const {
    printf(m_types ? "\n//////// .debug_pubtypes Table\n\n" : "\n//////// .debug_pubnames Table\n\n");
    int n = 0;
    for (CMPosition s = getHeadPosition(); s; s = s->m_next) {
        cm_pollInterrupt();
        const DWNameSet* set = at(s);
        printf(m_types ? "debug_pubtypes(%d) : POSITION=%s\n" : "debug_pubnames(%d) : POSITION=%s\n", n++,
               dw_formatPosition(s));
        printf("  Length   Version Offset   InfoSize Manager_p Info_pos\n");
        printf("  %#08x %#04x    %#08x %#08x %s", set->Length, set->Version, set->Offset, set->InfoSize,
               dw_formatPosition(set->Manager_p));
        printf("  %s\n\n", dw_formatPosition(set->Info_pos));
        printf("  Offset   Size     Pubname_pos Continue Status Info_pos Contents Name\n");
        for (CMPosition p = set->firstEntry; p; p = p->m_next) {
            const DWNamePair* pair = pairAt(p);
            printf("  %#08x %#08x %s", pair->Offset, pair->Size, dw_formatPosition(pair->Pubname_pos));
            printf("    %#03x      %#04x   %s", pair->Continue, pair->Status, dw_formatPosition(pair->Info_pos));
            printf(" %#08x %s\n", pair->Contents, pair->Name.c_str());
            if (!pair->Continue) break;
        }
    }
}

// The lists hold plain pointers, so the objects are deleted before removeAll drops the nodes that
// lead to them. m_hash holds pair nodes and must be emptied too.
void DWPubnameList::deleteAll() {
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) delete at(p);
    removeAll();
    for (CMPosition p = m_pairs.getHeadPosition(); p; p = p->m_next) delete pairAt(p);
    m_pairs.removeAll();
    m_hash.clear();
    m_names.clear();
}
