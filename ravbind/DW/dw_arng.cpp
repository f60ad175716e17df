// The address-range tables: parsing, size updates after code edits and moves,
// the size step, the revisions and the output.
#include "DW/dw_arng.h"

#include <cstdio>
#include <new>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "DW/dw_main.h"
#include "DW/dw_tables.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
// Keeps two linked lists: the sets, one per header, and one shared list of tuples in which a set's
// own tuples stand in a row from firstTuple to the one with Continue 0. createArange builds both
// and ties each tuple to a code piece through the relocation of its address. Edits and moves
// change only Size, Status and the links, apart from a tuple added at the object's end.
// calculateSize then puts the sizes into the object's bytes, the reviseRelocation methods adjust
// addends and offsets to the new layout, and writeAranges copies the live parts out, so it has to
// come after calculateSize.
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_arng", line, reason, routine);
}

// The one list that holds the tuples of the sets of all pieces.
DWArangeSubList& tuples() { return dw_main().dwarf_aranges_sub; }

// A size that would pass 32 bits: the range cannot be described.
bool grow(uint32_t& size, uint32_t by) {
    // The sum is formed in 64 bits: 0xFFFFFFF0 and 0x0F still fit, 0xFFFFFFF0 and 0x10 are
    // refused. A refused size stays as it was.
    if (static_cast<uint64_t>(size) + by > 0xFFFFFFFFu) {
        internal("3608", __LINE__, "Address range size overflow.", "(DWArangeSubList::updateObjectSize3)");
        return false;
    }
    size += by;
    return true;
}

// The piece comes from the relocation's present symbol, so a tuple follows its relocation when
// setSymbol gives it another one.
CMPosition pieceOfRelocation(DWRelPos r) {
    const OBSymbol* s = OBSymbolList::at(dw_main().m_relocations.symbolOf(r));
    return s ? static_cast<CMPosition>(s->m_piece) : nullptr;
}

// The amount of a range [s, s + size) that the stretch [o, o + n) takes.
uint32_t removedPart(uint32_t s, uint32_t size, uint32_t o, uint32_t n) {
    // The ends are 64-bit so that a range reaching the last address does not wrap to 0. For s
    // 0x100 and size 0x40, a stretch of 0x20 at 0xF0 takes 0x10 from the start, and one of 0x20 at
    // 0x130 takes 0x10 from the end.
    uint64_t e = static_cast<uint64_t>(s) + size, ee = static_cast<uint64_t>(o) + n;
    switch (dw_classifyRange(s, e, o, ee)) {
    case DWRANGE_COVERS_START: return static_cast<uint32_t>(ee - s);
    case DWRANGE_COVERS_ALL: return size;
    case DWRANGE_INSIDE: return n;
    case DWRANGE_COVERS_END: return static_cast<uint32_t>(e - o);
    default: return 0;
    }
}
}  // namespace

// Places the edited stretch [es, ee) against the range [s, e). Both are half open, so a stretch
// that merely touches the range counts as before or after it. The first two tests must stay first:
// the others assume an overlap. With s 0x100 and e 0x140, a stretch 0x100 to 0x110 covers the
// start, 0x110 to 0x140 lies inside.
int dw_classifyRange(uint64_t s, uint64_t e, uint64_t es, uint64_t ee) {
    if (ee <= s) return DWRANGE_BEFORE;
    if (es >= e) return DWRANGE_AFTER;
    if (es <= s) return ee >= e ? DWRANGE_COVERS_ALL : DWRANGE_COVERS_START;
    return ee <= e ? DWRANGE_INSIDE : DWRANGE_COVERS_END;
}

DWArangeSet* DWArangeTuple::set() const { return DWArangeList::at(Arange_pos); }

// False when the tuple has no relocation or its symbol no piece; start is then left untouched.
bool dw_tupleStart(const DWArangeTuple& t, CMPosition& piece, uint32_t& start) {
    piece = t.Relo_pos ? pieceOfRelocation(t.Relo_pos) : nullptr;
    if (!piece) return false;
    start = static_cast<uint32_t>(dw_main().m_relocations.getAddend(t.Relo_pos));
    // In the forms other than absolute the start is counted from the section, not from the piece:
    // addend 0x10 in a piece at 0x1200 of a section at 0x1000 gives 0x210. Offsets compared with
    // it must be counted the same way.
    if (cd_formCommand()->m_form != CD_FORM_ABSOLUTE) {
        const OBSectionSub* sub = OBSectionSubList::at(piece);
        const OBSection* owner = sub ? sub->m_owner : nullptr;
        if (sub) start += sub->m_address - (owner ? owner->m_address : 0);
    }
    return true;
}

// ---- parsing ----

uint16_t DWArangeList::createArange(CMPosition piecePos) {
    DWManager* piece = dw_managerAt(piecePos);
    // A piece already parsed is success, so a second call adds no sets twice.
    if (!piece || piece->isParsed()) return 1;
    if (!piece->createPositionList()) return 0;
    const OBObject* o = piece->object();
    uint32_t size = piece->size();
    DWRelocationList& relocations = dw_main().m_relocations;
    DWManager* info = piece->m_infoPiece ? piece->m_infoPiece->m_dwarf : nullptr;
    DWRelPos cursor = 0;
    // The next relocation of the piece at exactly the offset, taken; 0 when
    // the next one lies elsewhere.
    auto take = [&](uint32_t at) -> DWRelPos {
        // The cursor only moves forward, so fields have to be asked for in ascending offset: the
        // header's offset field, then the tuples' addresses in order.
        DWRelPos next = cursor ? relocations.nextRelocationOfPiece(cursor) : relocations.findFirstRelocation(piecePos);
        if (!next || relocations.offsetOf(next) != at) return 0;
        cursor = next;
        return next;
    };
    CMPosition first = nullptr, last = nullptr;
    uint32_t offset = 0;
    while (offset < size) {
        cm_pollInterrupt();
        // A header takes 12 bytes: length 4, version 2, offset 4, and one byte each for the
        // address and segment sizes.
        if (size - offset < 12) {
            internal("3062", __LINE__, "Illegal format (.debug_aranges)", "DWArangeList::createArange()");
            return 0;
        }
        DWArangeSet* s = new (std::nothrow) DWArangeSet;
        if (!s) {
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        s->Contents = offset;
        s->Manager_p = piece;
        s->Length = dw_read(o, offset, 4);
        s->Version = static_cast<uint16_t>(dw_read(o, offset + 4, 2));
        s->relocation = take(offset + 6);
        // When the field is relocated the addend holds the unit's offset, and the bytes in the
        // object are not used.
        s->Offset = s->relocation ? static_cast<uint32_t>(relocations.getAddend(s->relocation)) : dw_read(o, offset + 6, 4);
        s->AddrSize = static_cast<uint8_t>(dw_read(o, offset + 10, 1));
        s->SegSize = static_cast<uint8_t>(dw_read(o, offset + 11, 1));
        // Computed in 64 bits so that a huge Length fails the test against size instead of
        // wrapping.
        uint64_t end = static_cast<uint64_t>(offset) + 4 + s->Length;
        uint32_t tuple = 2u * s->AddrSize;
        // This test also keeps tuple from being 0 in the divisions below. Length 8 is the least
        // possible, being the rest of the header after the length field.
        if ((s->AddrSize != 2 && s->AddrSize != 4) || end > size || s->Length < 8) {
            delete s;
            internal("3062", __LINE__, "Illegal format (.debug_aranges)", "DWArangeList::createArange()");
            return 0;
        }
        // Tuples stand at a multiple of their size from the set's start; a set
        // whose length does not fit that has them right after its header.
        uint32_t aligned = (12 + tuple - 1) / tuple * tuple;
        // With 4-byte addresses a tuple takes 8 bytes and the aligned start is 16. Length 0x1C
        // makes a set of 32 bytes, 16 from there fit, and Pad is 4; Length 0x18 makes 28 bytes, 12
        // do not fit, and Pad is 0 with tuples from 12. With 2-byte addresses the start is 12 and
        // Pad is 0 either way.
        s->Pad = (end - offset - aligned) % tuple == 0 ? aligned - 12 : 0;
        if ((end - offset - 12 - s->Pad) % tuple != 0) {
            delete s;
            internal("3062", __LINE__, "Illegal format (.debug_aranges)", "DWArangeList::createArange()");
            return 0;
        }
        // Every set kept has its unit; updates report it and DWArangeList::moveObject finds the
        // set by it.
        s->Info_pos = info ? info->findUnit(s->Offset) : nullptr;
        if (!s->Info_pos) {
            delete s;
            internal("3060", __LINE__, "Cannot find .debug_info entry", "createArange()");
            return 0;
        }
        CMPosition node = addTail(s);
        if (!node) {
            delete s;
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        if (!first) first = node;
        last = node;
        CMPosition lastTuple = nullptr;
        for (uint32_t at = offset + 12 + s->Pad; at < end; at += tuple) {
            cm_pollInterrupt();
            DWArangeTuple t;
            t.Arange_pos = node;
            t.Contents = at;
            t.Address = dw_read(o, at, s->AddrSize);
            t.Size = dw_read(o, at + s->AddrSize, s->AddrSize);
            t.Relo_pos = take(at);
            // A relocated tuple whose address and size are 0 is still a range, so the relocation
            // has to be taken before this test. What follows the terminator in the set is skipped.
            if (!t.Address && !t.Size && !t.Relo_pos) break;
            DWArangeTuple* made = new (std::nothrow) DWArangeTuple(t);
            CMPosition p = made ? tuples().addTail(made) : nullptr;
            if (!p) {
                delete made;
                CMMessage::instance().putMessage(3320);
                return 0;
            }
            // Stays null for a set with no tuples, which later walks take as an empty set.
            if (!s->firstTuple) s->firstTuple = p;
            lastTuple = p;
        }
        if (lastTuple) DWArangeSubList::at(lastTuple)->Continue = 0;
        offset = static_cast<uint32_t>(end);
        // A relocation inside the set that is no field of it would be lost.
        DWRelPos next = cursor ? relocations.nextRelocationOfPiece(cursor) : relocations.findFirstRelocation(piecePos);
        // A relocation at 20, on the size field of a tuple at 16, is not taken by the tuple at 24
        // and is still next when the set ends at 32; that gives error 3061.
        if (next && relocations.offsetOf(next) < offset) {
            internal("3061", __LINE__, "Cannot find relocation table", "DWArangeList::createArange()");
            return 0;
        }
        if (!piece->addPosition(node)) return 0;
    }
    // Ends the piece's row of sets; calculateSize and writeAranges stop or start anew here.
    if (last) at(last)->Continue = 0;
    piece->m_entryList = first;
    if (cd_checkItem("DW_ARA", 1)) dump();
    return 1;
}

// ---- updates ----

CMPosition DWArangeSubList::updateObjectSize3(int kind, CMPosition start, CMPosition piece, uint32_t subOffset,
                                              uint32_t offset, uint32_t size, uint32_t newSize) {
    // Kind 0 removes size bytes at offset, kind 1 inserts size bytes, and kind 2 replaces size
    // bytes with newSize. The search covers one set when start is its first tuple, the whole list
    // when start is null. It stops at the first tuple changed and returns that set's unit; null
    // means that nothing changed or an error was reported.
    if (!piece) {
        internal("3607", __LINE__, "parameter error.", "(DWArangeSubList::updateObjectSize3)");
        return nullptr;
    }
    // Replacing with nothing is a removal, so that a range used up by it is marked deleted and not
    // kept with size 0.
    if (kind == 2 && newSize == 0) kind = 0;
    for (CMPosition p = start ? start : getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWArangeTuple* t = at(p);
        CMPosition tuplePiece;
        uint32_t x;
        bool changed = false;
        if (!(t->Status & DWAR_DELETED) && dw_tupleStart(*t, tuplePiece, x) && tuplePiece == piece) {
            if (kind == 0) {
                uint32_t d = removedPart(x, t->Size, offset, size);
                if (d) {
                    // Nothing is left of the range: its tuple stays in the list but is passed over
                    // by the size step and the output.
                    if (d >= t->Size) {
                        t->Status |= DWAR_DELETED;
                        t->Size = 0;
                    } else {
                        t->Size -= d;
                    }
                    changed = true;
                }
            } else if (kind == 1) {
                // Code is added only to the range that begins at subOffset. The upper bound is
                // inclusive, so code put right behind the range's last byte extends it: from 0x100
                // with size 0x20, offset 0x120 is taken and 0x121 is not.
                if (x == subOffset && x <= offset && static_cast<uint64_t>(offset) <= static_cast<uint64_t>(x) + t->Size) {
                    if (!grow(t->Size, size)) return nullptr;
                    changed = true;
                }
            } else {
                uint32_t d = removedPart(x, t->Size, offset, size);
                if (d) {
                    if (d > t->Size) d = t->Size;
                    // Only the difference counts: 4 bytes replaced by 6 add 2, and 6 replaced by 2
                    // take 4 away.
                    if (newSize > d) {
                        if (!grow(t->Size, newSize - d)) return nullptr;
                    } else {
                        t->Size = t->Size > d - newSize ? t->Size - (d - newSize) : 0;
                    }
                    changed = true;
                }
            }
        }
        if (changed) return t->set() ? t->set()->Info_pos : nullptr;
        // With a start given the search must not run on into the next set's tuples.
        if (start && !t->Continue) break;
    }
    return nullptr;
}

uint16_t DWArangeSubList::moveObject(CMPosition first, CMPosition from, uint32_t size, CMPosition to,
                                     uint32_t added) {
    // Takes size bytes from the set's ranges in from and gives added bytes to those in to. Both
    // tests are made on each tuple, as the two pieces may be the same.
    if (!first || !from || !to) {
        internal("3604", __LINE__, "parameter error.", "(DWArangeSubList::moveObject)");
        return 0;
    }
    DWRelocationList& relocations = dw_main().m_relocations;
    bool found = false;
    for (CMPosition p = first; p; p = p->m_next) {
        cm_pollInterrupt();
        DWArangeTuple* t = at(p);
        CMPosition piece = t->Relo_pos ? pieceOfRelocation(t->Relo_pos) : nullptr;
        if (piece && piece == from) {
            t->Size = t->Size > size ? t->Size - size : 0;
            // Within one piece a range emptied here is grown again just below, so it must not be
            // marked deleted.
            if (!t->Size && from != to) t->Status |= DWAR_DELETED;
        }
        if (piece && piece == to) {
            if (!grow(t->Size, added)) return 0;
            found = true;
        }
        if (t->Continue) continue;
        // Decided at the set's last tuple, when all its ranges have been looked at.
        if (found) return 1;
        // The set covers no range in the target piece yet: a tuple for it.
        DWArangeSet* s = t->set();
        DWManager* m = s ? s->Manager_p : nullptr;
        OBObject* o = m ? m->object() : nullptr;
        CMPosition symbol = dw_model().m_symbols.findSectionSubName(to);
        if (!o || !t->Relo_pos || !symbol) {
            internal("3604", __LINE__, "parameter error.", "(DWArangeSubList::moveObject)");
            return 0;
        }
        uint32_t width = 2u * s->AddrSize;
        uint32_t end = o->getSize();
        std::vector<uint8_t> zeros(width, 0);
        // The new tuple's bytes go to the end of the object, so that the Contents of the existing
        // sets and tuples stay valid. writeAranges finds them through Contents and puts them out
        // within their set.
        if (!o->insert(end, zeros.data(), width)) {
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        DWArangeTuple* made = new (std::nothrow) DWArangeTuple(*t);
        CMPosition node = made ? insertAfter(p, made) : nullptr;
        DWRelPos r = node ? relocations.duplicate(t->Relo_pos, end, 0) : 0;
        if (!node || !r) {
            // Without a node the list does not hold the tuple; once inserted, removeAll frees it.
            if (!node) delete made;
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        relocations.setSymbol(r, symbol);
        // The copy may carry the deleted mark that t has just received, so Status is set anew and
        // not added to.
        made->Status = DWAR_MOVED;
        made->Size = added;
        made->Contents = end;
        made->Relo_pos = r;
        // The new tuple becomes the set's last, and t, the last until now, leads on to it.
        made->Continue = 0;
        t->Continue = 1;
        m->m_piece->m_size += width;
        s->Length += width;
        return 1;
    }
    return 1;
}

uint16_t DWArangeList::moveObject(CMPosition unit, CMPosition from, uint32_t size, CMPosition to, uint32_t added) {
    if (!unit || !from || !to) {
        internal("3605", __LINE__, "parameter error.", "(DWArangeList::moveObject)");
        return 0;
    }
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWArangeSet* s = at(p);
        // A set without tuples is passed over, because a new tuple copies an existing one and its
        // relocation. A unit with no such set counts as success.
        if (s->Info_pos == unit && s->firstTuple) return tuples().moveObject(s->firstTuple, from, size, to, added);
    }
    return 1;
}

// ---- size, revisions, output ----

uint16_t DWArangeList::calculateSize() {
    uint32_t running = 0;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWArangeSet* s = at(p);
        OBObject* o = s->Manager_p->object();
        uint32_t count = 0;
        for (CMPosition q = s->firstTuple; q; q = q->m_next) {
            cm_pollInterrupt();
            DWArangeTuple* t = DWArangeSubList::at(q);
            if (!(t->Status & DWAR_DELETED)) {
                // The updates changed only the tuple's own Size; this puts it into the bytes that
                // writeAranges copies.
                if (o) o->set(t->Contents + s->AddrSize, s->AddrSize, t->Size);
                count += 2u * s->AddrSize;
            }
            if (!t->Continue) break;
        }
        // Every set ends with its terminator, one without tuples too.
        count += 2u * s->AddrSize;
        // Length does not count its own 4 bytes. With 4-byte addresses, Pad 4 and two live tuples,
        // count is 24 with the terminator, Length is 36 and the set takes 40 bytes.
        s->Length = 8 + s->Pad + count;
        if (o) o->set(s->Contents, 4, s->Length);
        running += s->Length + 4;
        // The piece's size is the sum of its sets as they will be written, not the size of its
        // object.
        if (!s->Continue) {
            s->Manager_p->m_piece->m_size = running;
            running = 0;
        }
    }
    return 1;
}

void DWArangeList::reviseRelocation() {
    DWRelocationList& relocations = dw_main().m_relocations;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWArangeSet* s = at(p);
        if (!s->relocation) continue;
        OBSectionSub* infoPiece = s->Manager_p->m_infoPiece;
        DWManager* info = infoPiece ? infoPiece->m_dwarf : nullptr;
        if (!info || !info->isParsed()) continue;
        // A unit at 0x200 with 0x30 bytes gone before it is then referred to at 0x1D0. The addend
        // is rewritten in place, so a second run would start from the shifted offset.
        uint32_t offset = static_cast<uint32_t>(relocations.getAddend(s->relocation));
        relocations.setAddend(s->relocation, static_cast<int32_t>(offset - info->getShift(offset)));
    }
}

// Gives the tuples' address relocations their offsets in the written piece. The running offset
// starts again at 0 for each piece and relies on the tuples standing in the order of their sets.
void DWArangeSubList::reviseRelocation() {
    DWRelocationList& relocations = dw_main().m_relocations;
    uint32_t running = 0;
    const DWArangeSet* current = nullptr;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWArangeTuple* t = at(p);
        const DWArangeSet* s = t->set();
        if (s != current) {
            // A set's tuples follow its header and the pad before them.
            if (!current || current->Manager_p != s->Manager_p) running = 0;
            // With Pad 4 and 4-byte addresses the first tuple lands at 16 and the second at 24; if
            // the first is deleted, the second moves up to 16.
            running = running + 12 + s->Pad;
            current = s;
        }
        if (!(t->Status & DWAR_DELETED)) {
            if (t->Relo_pos) relocations.setOffset(t->Relo_pos, running);
            running += 2u * s->AddrSize;
        } else if (t->Relo_pos) {
            // The field is no longer written: neither is its relocation.
            relocations.markDeleted(t->Relo_pos);
        }
        // The terminator follows the set's last tuple even when that one is deleted, so this
        // stands outside the branches above.
        if (!t->Continue) running += 2u * s->AddrSize;
    }
}

// Appends the sets from first up to the one with Continue 0. After a failure out still holds what
// was added before it.
uint16_t DWArangeList::writeAranges(std::vector<uint8_t>& out, CMPosition first) const {
    try {
        for (CMPosition p = first; p; p = p->m_next) {
            cm_pollInterrupt();
            const DWArangeSet* s = at(p);
            const OBObject* o = s->Manager_p->object();
            const uint8_t* bytes = o ? o->data() : nullptr;
            if (!bytes || s->Contents + 12 + s->Pad > o->getSize()) {
                internal("3062", __LINE__, "Illegal format (.debug_aranges)", "writeAranges()");
                return 0;
            }
            // Header and pad are copied as they stand, with the Length that calculateSize stored.
            out.insert(out.end(), bytes + s->Contents, bytes + s->Contents + 12 + s->Pad);
            for (CMPosition q = s->firstTuple; q; q = q->m_next) {
                cm_pollInterrupt();
                const DWArangeTuple* t = DWArangeSubList::at(q);
                if (!(t->Status & DWAR_DELETED)) {
                    // The address as the debug relocations left it, the size
                    // as the size step wrote it.
                    if (t->Contents + 2u * s->AddrSize > o->getSize()) {
                        internal("3062", __LINE__, "Illegal format (.debug_aranges)", "writeAranges()");
                        return 0;
                    }
                    out.insert(out.end(), bytes + t->Contents, bytes + t->Contents + 2u * s->AddrSize);
                }
                if (!t->Continue) break;
            }
            // The terminator is made here and not copied, since the input's own may be followed by
            // unused bytes or stand before a tuple added later.
            out.insert(out.end(), 2u * s->AddrSize, 0);
            if (!s->Continue) break;
        }
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    return 1;
}

void DWArangeList::dump() const {
    DWRelocationList& relocations = dw_main().m_relocations;
    printf("\n//////// .debug_aranges Table\n\n");
    int number = 0;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        const DWArangeSet* s = at(p);
        printf("debug_aranges(%d) : POSITION=%s\n", number++, dw_formatPosition(p));
        printf("  Length   Version Offset   AddrSize SegSize Manager_p Info_pos Contents\n");
        printf("  %#08x %7d %#08x %8d %7d %s ", s->Length, s->Version, s->Offset, s->AddrSize, s->SegSize,
               dw_formatPosition(s->Manager_p));
        printf("%s %#08x\n", dw_formatPosition(s->Info_pos), s->Contents);
        printf("  Address  Size     Arange_pos Status Continue Relo_pos Contents\n");
        for (CMPosition q = s->firstTuple; q; q = q->m_next) {
            const DWArangeTuple* t = DWArangeSubList::at(q);
            printf("  %#08x %#08x %s %6d %8d ", t->Address, t->Size, dw_formatPosition(t->Arange_pos), t->Status,
                   t->Continue);
            // A relocation position is a number, not a pointer; the cast lets it print in the same
            // form as the others.
            printf("%s %#08x", dw_formatPosition(reinterpret_cast<void*>(static_cast<uintptr_t>(t->Relo_pos))),
                   t->Contents);
            if (t->Relo_pos) {
                const OBSectionSub* piece = OBSectionSubList::at(pieceOfRelocation(t->Relo_pos));
                printf(" %#08x : %s", static_cast<uint32_t>(relocations.getAddend(t->Relo_pos)),
                       piece ? dw_pieceName(piece) : "");
            }
            printf("\n");
            if (!t->Continue) break;
        }
    }
}

// Goes through the shared list without regard to Continue, so it shows the tuples of all sets,
// deleted ones too.
void DWArangeSubList::dump() const {
    printf("\n//////// .debug_aranges Sub Table\n\n");
    int number = 0;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        const DWArangeTuple* t = at(p);
        printf("debug_aranges sub(%d) : POSITION=%s\n", number++, dw_formatPosition(p));
        printf("  %#08x %#08x %6d %8d %#08x\n", t->Address, t->Size, t->Status, t->Continue, t->Contents);
    }
}

void DWArangeList::removeAll() {
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) delete at(p);
    // The qualified call removes the nodes; without the qualifier this method would call itself.
    CMPoolList::removeAll();
}

// The sets' firstTuple positions are not reset, so the sets' tuples must not be walked after this.
void DWArangeSubList::removeAll() {
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) delete at(p);
    CMPoolList::removeAll();
}
