// The location and range lists after code edits: ranges shrink, grow or move
// through the addends of their relocations, entries inside deleted code
// leave, expressions name a renamed register or new stack offsets, and where a
// stack slot moves for part of a variable's range an entry is added for that
// part.  A rewritten expression of another length is appended to the piece's
// contents; the entry's addresses stay where they are.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CD/cd_executor.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "DW/dw_arng.h"
#include "DW/dw_dwarf.h"
#include "DW/dw_locexpr.h"
#include "DW/dw_main.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
// Failures here go out under the same "DW/dw_loc" name that the parsing half uses, so the line
// number in the message is what tells the two sources apart.
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_loc", line, reason, routine);
}

DWRelocationList& relocations() { return dw_main().m_relocations; }

// A missing object counts as big-endian, as does any mode other than ORDER_LITTLE.
bool bigEndianObject(const OBObject* o) { return !o || o->getMode() != OBObject::ORDER_LITTLE; }

// The entry's block: its length field and its expression bytes.
bool entryBlock(const DWLocation& l, std::vector<uint8_t>& block) {
    // The length field is built from OpcodeSize instead of being read from the piece:
    // updateExpression appends only expression bytes, so a rewritten expression need not have its
    // length in front of it. An OpcodeSize of 0x0103 with BlockSize 2 gives 01 03 in big-endian
    // order and 03 01 in little-endian.
    if (l.BlockSize != 1 && l.BlockSize != 2) {
        internal("3627", __LINE__, "Block size error.", "(DWLocation::getBlockSize)");
        return false;
    }
    const OBObject* o = l.Manager_p ? l.Manager_p->object() : nullptr;
    if (!o) return false;
    block.assign(l.BlockSize + l.OpcodeSize, 0);
    if (l.BlockSize == 1) block[0] = static_cast<uint8_t>(l.OpcodeSize);
    else if (bigEndianObject(o)) {
        block[0] = static_cast<uint8_t>(l.OpcodeSize >> 8);
        block[1] = static_cast<uint8_t>(l.OpcodeSize);
    } else {
        block[0] = static_cast<uint8_t>(l.OpcodeSize);
        block[1] = static_cast<uint8_t>(l.OpcodeSize >> 8);
    }
    // An empty expression is complete with its length field alone, so the object is not read for
    // it.
    return !l.OpcodeSize || o->getAt(l.OpcodeOffset, block.data() + l.BlockSize, l.OpcodeSize);
}

// Appends bytes to a piece's contents: their offset, or 0xFFFFFFFF after 3320.
uint32_t appendBytes(DWManager* piece, const uint8_t* bytes, uint32_t count) {
    // Bytes go in only at the very end, so the Contents and OpcodeOffset values that other entries
    // already hold stay valid. A piece without an object gives the same failure value, but no
    // message.
    OBObject* o = piece ? piece->object() : nullptr;
    if (!o) return 0xFFFFFFFFu;
    uint32_t end = o->getSize();
    if (!o->insert(end, bytes, count)) {
        CMMessage::instance().putMessage(3320);
        return 0xFFFFFFFFu;
    }
    return end;
}

}  // namespace

// Both this and getBeginBase expect a relocated entry; updateObjectSize and insertStack stop at a
// missing Relocation[0] before they get that far.
int32_t DWLocation::getEndAddend() const { return relocations().getAddend(Relocation[1]); }

// The address of the symbol itself, without the addend: subtracting it from a target address gives
// the addend for a new relocation against that symbol.
uint32_t DWLocation::getBeginBase() const { return dw_symbolAddress(relocations().symbolOf(Relocation[0])); }

const char* DWLocation::expressionText() const {
    // The text lives in one static string, so the pointer holds only until the next call; a caller
    // that needs two texts has to print or copy the first one before asking again.
    static std::string text;
    std::vector<uint8_t> block;
    if (!OpcodeSize || !entryBlock(*this, block)) return "";
    DWLocationExpression x(dw_model().m_elfHeader.m_machine, block.data(), static_cast<uint32_t>(block.size()),
                           AddressSize, BlockSize);
    text = x.toText();
    return text.c_str();
}

uint16_t DWLocation::expressionForm() const {
    std::vector<uint8_t> block;
    // An expression that cannot be read is reported as form 0, the same as one based on neither
    // the stack pointer nor the frame base.
    if (!OpcodeSize || !entryBlock(*this, block)) return 0;
    DWLocationExpression x(dw_model().m_elfHeader.m_machine, block.data(), static_cast<uint32_t>(block.size()),
                           AddressSize, BlockSize);
    return x.checkUpdateExpression();
}

// Deleted entries, entries without an expression and unknown kinds count as success with nothing
// to do. EntrySize is not adjusted here; calculateSize works it out again from OpcodeSize.
uint16_t DWLocation::updateExpression(int kind, int32_t p2, int32_t p3, uint32_t p4, uint32_t p5) {
    if ((Status & DWLOC_DELETED) || !OpcodeSize || (kind != 1 && kind != 2)) return 1;
    std::vector<uint8_t> block;
    if (!entryBlock(*this, block)) return 0;
    DWLocationExpression x(dw_model().m_elfHeader.m_machine, block.data(), static_cast<uint32_t>(block.size()),
                           AddressSize, BlockSize);
    uint32_t newSize = 0;
    if (kind == 1) x.changeRegister(static_cast<uint32_t>(p2), static_cast<uint32_t>(p3), newSize);
    else x.updateStackOffset(p4, p5, p2, p3, newSize);
    if (!x.hasOutput()) return 1;
    // The length field has to be brought up to date before the output is taken, since the output
    // holds that field in its first BlockSize bytes.
    x.setBlockSize();
    const std::vector<uint8_t>& out = x.output();
    uint32_t length = static_cast<uint32_t>(out.size()) - BlockSize;
    // With an equal length the new bytes replace the old in place. Otherwise the old bytes remain
    // in the object unreferenced, and OpcodeOffset and OpcodeSize point to the appended copy, from
    // which outLocation writes the expression.
    if (length == OpcodeSize) {
        Manager_p->object()->setAt(OpcodeOffset, out.data() + BlockSize, length);
        return 1;
    }
    uint32_t offset = appendBytes(Manager_p, out.data() + BlockSize, length);
    if (offset == 0xFFFFFFFFu) return 0;
    OpcodeOffset = offset;
    OpcodeSize = length;
    return 1;
}

// Both addresses are read before any addend is edited, so each test below compares the old range
// with the edit. Entries lacking a relocation are left alone; updateUnrelocated handles the ones
// that count from a unit's base address.
int DWLocation::updateRange(int insert, uint32_t e, uint32_t s, int32_t stackOffset, uint32_t stackSize,
                            uint32_t rtsOffset, uint16_t stackMode) {
    if ((Status & DWLOC_DELETED) || !Relocation[0] || !Relocation[1]) return 0;
    DWRelocationList& r = relocations();
    // A stackSize of 0 turns the stack() calls below into no-ops, so without a stack change only
    // the range is edited.
    if (stackMode == DW_STACK_NONE) stackSize = 0;
    uint32_t b = r.getTargetAddress(Relocation[0]), f = r.getTargetAddress(Relocation[1]);
    auto stack = [&](uint32_t a, uint32_t flag) {
        if (stackSize) updateExpression(2, stackOffset, static_cast<int32_t>(stackSize), a, flag);
    };
    // For a pop, a range that begins at or after rtsOffset from its symbol keeps its stack
    // offsets; only its addresses move.
    bool pushedBefore = stackMode == DW_STACK_POP && getBeginBase() + rtsOffset <= b;
    if (!insert) {
        // The case names tell where the removed bytes lie relative to the range. The end of the
        // removal is summed in 64 bits so that it cannot wrap at the top of the address space.
        switch (dw_classifyRange(b, f, e, static_cast<uint64_t>(e) + s)) {
        case DWRANGE_COVERS_START:
            // The start falls back to the removal address and the end by the full size: removing 8
            // bytes at 0x100 turns 0x104-0x120 into 0x100-0x118.
            r.editAddend(0, Relocation[0], b - e);
            r.editAddend(0, Relocation[1], s);
            if (stackMode == DW_STACK_PUSH) stack(0, 0);
            break;
        case DWRANGE_COVERS_ALL:
            Status |= DWLOC_DELETED;
            r.markDeleted(Relocation[0]);
            r.markDeleted(Relocation[1]);
            break;
        case DWRANGE_BEFORE:
            r.editAddend(0, Relocation[0], s);
            r.editAddend(0, Relocation[1], s);
            if (!pushedBefore) stack(0, stackMode);
            break;
        case DWRANGE_INSIDE:
            r.editAddend(0, Relocation[1], s);
            if (stackMode == DW_STACK_PUSH) stack(0, 0);
            break;
        case DWRANGE_COVERS_END:
            // Only the part of the range that is removed comes off its end: with 0x100-0x110 and a
            // removal from 0x10c on, the end drops by 4 to 0x10c.
            r.editAddend(0, Relocation[1], f - e);
            if (stackMode == DW_STACK_PUSH) stack(0, 0);
            break;
        default: break;
        }
        return 0;
    }
    // From here on bytes are inserted. A stack-pointer expression is treated apart because its
    // offset can differ while the inserted code runs, which may call for an entry of its own.
    uint16_t form = expressionForm();
    if (stackMode < DW_STACK_NONE && form == 1) {
        // A range that stops exactly at the insertion might have to be continued over the new
        // bytes. That depends on the entries after it, so 4 leaves the decision to
        // updateObjectSize.
        if (b < e && f <= e) return f == e ? 4 : 0;
        if (b < e && e < f) {
            // The entry is cut to end right after the inserted bytes, and the caller adds one for
            // the rest. With 0x100-0x120 and 4 bytes inserted at 0x108, the end drops by 0x14 to
            // 0x10c, and the new entry runs from 0x10c to 0x124.
            r.editAddend(0, Relocation[1], f - e - s);
            return 2;
        }
        // The range begins at or after the insertion and moves up whole; 1 asks for an entry over
        // the inserted bytes in front of it.
        r.editAddend(1, Relocation[0], s);
        r.editAddend(1, Relocation[1], s);
        if (!pushedBefore) stack(1, stackMode);
        return 1;
    }
    if (b > e) {
        r.editAddend(1, Relocation[0], s);
        r.editAddend(1, Relocation[1], s);
    } else if (f > e) {
        // A range that starts exactly at the insertion keeps its start and grows over the new
        // bytes.
        r.editAddend(1, Relocation[1], s);
    } else if (f == e) {
        // A range ending at the insertion is extended only when it reached the end of its symbol.
        // The symbol's m_size is taken to include the insertion already: with base 0x100, m_size
        // 0x24 and 4 bytes inserted, the old end is 0x120. Form 1 comes here only when stackMode
        // is not below DW_STACK_NONE.
        const OBSymbol* target = OBSymbolList::at(r.symbolOf(Relocation[0]));
        uint32_t targetEnd = getBeginBase() + (target ? target->m_size : 0);
        if (f == targetEnd - s) {
            if (form == 1) return 4;
            r.editAddend(1, Relocation[1], s);
        }
    }
    if (form == 2 && stackMode == DW_STACK_PUSH) stack(1, 0);
    return 3;
}

// Returns 1 when insertStack has to add a copy of the entry, 0 otherwise. An entry that starts
// right after the s bytes and is exactly amount long gets its stack offsets changed here and needs
// no copy.
int DWLocation::updateRangeForStack(uint32_t e, uint32_t s, uint32_t amount) {
    if ((Status & DWLOC_DELETED) || !Relocation[0] || !Relocation[1]) return 0;
    DWRelocationList& r = relocations();
    uint32_t b = r.getTargetAddress(Relocation[0]), f = r.getTargetAddress(Relocation[1]);
    uint16_t form = expressionForm();
    if (b > e) {
        if (b == e + s && f == b + amount && form == 1) updateExpression(2, 0, 4, 1, 1);
        return 0;
    }
    if (f > e + s && form == 1) {
        r.editAddend(0, Relocation[1], amount);
        return 1;
    }
    return 0;
}

uint16_t DWLocationList::changeRegister(DWLocationLink& link, uint32_t oldReg, uint32_t newReg) {
    for (CMPosition p = reinterpret_cast<CMPosition>(link.loc_pos); p; p = p->m_next) {
        cm_pollInterrupt();
        DWLocation* l = at(p);
        // A list's terminator carries no relocation, and that is what stops the walk before the
        // next list: Continue is cleared only on the last entry of the whole piece.
        if (!l->Relocation[0]) break;
        // A failure leaves the entries before this one already renamed.
        if (!l->changeRegister(oldReg, newReg)) return 0;
        if (!l->Continue) break;
    }
    return 1;
}

// Edits each range of the list and adds at most one stack entry per call. Once inserted is set,
// later entries still have their ranges edited, but their requests are ignored.
uint16_t DWLocationList::updateObjectSize(DWLocationLink& link, int insert, uint32_t address, uint32_t size,
                                          int32_t stackOffset, uint32_t stackSize, uint32_t rtsOffset,
                                          uint16_t stackMode) {
    bool dump = cd_checkItem("DW_LOC", 1) != 0;
    if (dump) this->dump();
    bool inserted = false;
    int pending = 0;
    CMPosition remembered = nullptr;
    for (CMPosition p = reinterpret_cast<CMPosition>(link.loc_pos); p; p = p->m_next) {
        cm_pollInterrupt();
        DWLocation* l = at(p);
        if (!l->Relocation[0]) break;
        // Both values must be taken before the edit: updateRange may cut the end that mode 2
        // needs, and insertLocation sets Continue on the entry it inserts after.
        bool last = !l->Continue;
        int32_t oldEnd = l->getEndAddend();
        int r = l->updateRange(insert, address, size, stackOffset, stackSize, rtsOffset, stackMode);
        // A following entry that asks for an insertion itself covers the new bytes. With ranges
        // 0x100-0x108 and 0x108-0x120 and an insertion at 0x108, the first answers 4 and the
        // second 1, so nothing is added after the first.
        if (pending == 4 && (r == 1 || r == 2)) pending = r;
        if (r == 4) {
            pending = 4;
            remembered = p;
            r = 0;
        }
        if (!inserted && r != 0 && stackMode < DW_STACK_NONE) {
            if (r == 1 || r == 2) {
                CMPosition made = insertLocation(r, p, link, address, size, stackOffset, stackSize, oldEnd, stackMode);
                // In mode 1 a null result is also what comes back when the entry went in without
                // becoming the first of the link, so it does not end the update.
                if (!made && r != 1) return 0;
                // The walk steps onto the new entry so that the loop passes over it; its addends
                // already include the insertion and would otherwise be shifted again.
                if (r == 2 && made) p = made;
            }
            inserted = true;
        }
        if (last) break;
    }
    if (!inserted && pending == 4 && remembered &&
        !insertLocation(4, remembered, link, address, size, stackOffset, stackSize, 0, stackMode))
        return 0;
    if (dump) this->dump();
    return 1;
}

// Adds an entry for a changed stack offset: mode 1 before node for the inserted bytes, mode 2
// after node for the rest of a cut range, mode 4 after node for inserted bytes at its end. Modes 2
// and 4 return the new node, mode 1 only when the link now starts with it.
CMPosition DWLocationList::insertLocation(int mode, CMPosition node, DWLocationLink& link, uint32_t address,
                                          uint32_t size, int32_t stackOffset, uint32_t stackSize, int32_t oldEnd,
                                          uint16_t stackMode) {
    if (!node) {
        internal("3672", __LINE__, "Insert POSITION error.", "DWLocationList::insertLocation");
        return nullptr;
    }
    if (mode != 1 && mode != 2 && mode != 4) {
        internal("3672", __LINE__, "Insert mode error.", "DWLocationList::insertLocation");
        return nullptr;
    }
    DWLocation* entry = at(node);
    int32_t base = static_cast<int32_t>(entry->getBeginBase());
    int32_t begin, end;
    // Addends count from the symbol of the entry's start. With base 0x100 and 4 bytes inserted at
    // 0x120, mode 1 gives 0x20-0x24; mode 2 with an old end addend of 0x40 gives 0x24-0x44; mode 4
    // with an end addend of 0x20 gives 0x20-0x24.
    if (mode == 1) {
        begin = static_cast<int32_t>(address) - base;
        end = begin + static_cast<int32_t>(size);
    } else if (mode == 2) {
        begin = static_cast<int32_t>(address + size) - base;
        end = oldEnd + static_cast<int32_t>(size);
    } else {
        begin = static_cast<int32_t>(address) - base;
        end = entry->getEndAddend() + static_cast<int32_t>(size);
    }
    // With stackOffset 8 and stackSize 4 the new expression uses -12 for a push, or for the rest
    // of a range after a pop, and -8 in the other cases.
    int32_t offset = (stackMode == DW_STACK_PUSH || (stackMode == DW_STACK_POP && mode == 2))
                         ? -(stackOffset + static_cast<int32_t>(stackSize))
                         : -stackOffset;
    DWLocation* made = createStackLocation(3, *entry, offset, begin, end);
    if (!made) return nullptr;
    CMPosition p = mode == 1 ? insertBefore(node, made) : insertAfter(node, made);
    if (!p) {
        delete made;
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    if (mode == 1) {
        made->Continue = 1;
        // The new entry may now be the first of the piece, of the link, or of both. Each head is
        // moved on its own, or a walk starting from it would miss the entry.
        if (entry->Manager_p && entry->Manager_p->m_entryList == node) entry->Manager_p->m_entryList = p;
        if (link.loc_pos == reinterpret_cast<uintptr_t>(node)) {
            link.loc_pos = reinterpret_cast<uintptr_t>(p);
            return p;
        }
        return nullptr;
    }
    // The new entry takes over the end mark before node loses it. In the other order the piece
    // would have no entry with Continue 0, and calculateSize would run its total on into the next
    // piece.
    made->Continue = entry->Continue;
    entry->Continue = 1;
    return p;
}

DWLocation* DWLocationList::createStackLocation(int form, const DWLocation& entry, int32_t offset, int32_t beginAddend,
                                                int32_t endAddend) {
    if (form != 2 && form != 3) return nullptr;
    if (entry.BlockSize != 1 && entry.BlockSize != 2) {
        internal("3627", __LINE__, "Block size error.", "(DWLocation::getBlockSize)");
        return nullptr;
    }
    DWLocationExpression x(dw_model().m_elfHeader.m_machine, entry.AddressSize, entry.BlockSize);
    // Form 2 takes the offset with its sign turned, form 3 as it stands.
    if (form == 2) x.createFbreg(-offset);
    else x.createBRegn(offset);
    x.setBlockSize();
    // The address fields are written as zeros; the two duplicated relocations below are placed on
    // them and carry the range.
    std::vector<uint8_t> bytes(2u * entry.AddressSize, 0);
    const std::vector<uint8_t>& block = x.output();
    bytes.insert(bytes.end(), block.begin(), block.end());
    // The local at hides the list's static at() for the rest of the method.
    uint32_t at = appendBytes(entry.Manager_p, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (at == 0xFFFFFFFFu) return nullptr;
    DWRelocationList& r = relocations();
    DWRelPos begin = r.duplicate(entry.Relocation[0], at, beginAddend);
    DWRelPos end = begin ? r.duplicate(entry.Relocation[1], at + entry.AddressSize, endAddend) : 0;
    DWLocation* made = end ? new (std::nothrow) DWLocation(entry) : nullptr;
    if (!made) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    made->Contents = at;
    made->EntrySize = static_cast<uint32_t>(bytes.size());
    // Addresses, length and expression lie in a row: with 4-byte addresses, a 2-byte length and 2
    // bytes of expression, 12 bytes are appended and the expression starts at offset 10 of them.
    made->OpcodeOffset = at + 2u * entry.AddressSize + entry.BlockSize;
    made->OpcodeSize = static_cast<uint32_t>(block.size()) - entry.BlockSize;
    made->Status = static_cast<uint8_t>((entry.Status & ~DWLOC_DELETED) | DWLOC_INSERTED);
    made->Relocation[0] = begin;
    made->Relocation[1] = end;
    return made;
}

// Unlike createStackLocation, this keeps the entry's expression, read through entryBlock from
// wherever it stands now. The copy is not yet in the list, and the caller has to insert or delete
// it.
DWLocation* DWLocationList::copyLocation(const DWLocation& entry, int32_t beginAddend, int32_t endAddend) {
    std::vector<uint8_t> block;
    if (!entryBlock(entry, block)) return nullptr;
    std::vector<uint8_t> bytes(2u * entry.AddressSize, 0);
    bytes.insert(bytes.end(), block.begin(), block.end());
    uint32_t at = appendBytes(entry.Manager_p, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (at == 0xFFFFFFFFu) return nullptr;
    DWRelocationList& r = relocations();
    DWRelPos begin = r.duplicate(entry.Relocation[0], at, beginAddend);
    DWRelPos end = begin ? r.duplicate(entry.Relocation[1], at + entry.AddressSize, endAddend) : 0;
    DWLocation* made = end ? new (std::nothrow) DWLocation(entry) : nullptr;
    if (!made) {
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    made->Contents = at;
    made->OpcodeOffset = at + 2u * entry.AddressSize + entry.BlockSize;
    made->Status = static_cast<uint8_t>(entry.Status | DWLOC_INSERTED);
    made->Relocation[0] = begin;
    made->Relocation[1] = end;
    return made;
}

uint16_t DWLocationList::insertStack(DWLocationLink& link, CMPosition piece, CMPosition target, uint32_t offset,
                                     uint32_t size, uint32_t amount) {
    bool dump = cd_checkItem("DW_LOC", 1) != 0;
    if (dump) this->dump();
    const OBSectionSub* sub = OBSectionSubList::at(piece);
    // The edit address is the piece's address plus offset; a piece without a section counts from
    // 0.
    uint32_t e = (sub ? sub->m_address : 0) + offset;
    for (CMPosition p = reinterpret_cast<CMPosition>(link.loc_pos); p; p = p->m_next) {
        cm_pollInterrupt();
        DWLocation* l = at(p);
        if (!l->Relocation[0]) break;
        if (l->updateRangeForStack(e, size, amount) == 1) {
            // The addend counts from target's address: with target at 0x100, e at 0x120, amount 4
            // and size 8, the copy covers addends 0x24 to 0x2c.
            int32_t begin = static_cast<int32_t>(e - dw_symbolAddress(target) + amount);
            DWLocation* copy = copyLocation(*l, begin, begin + static_cast<int32_t>(size));
            if (!copy) return 0;
            // The same expression change that updateRangeForStack makes to an entry lying right
            // after the bytes, here applied to the copy alone.
            copy->updateExpression(2, 0, 4, 1, 1);
            CMPosition made = insertAfter(p, copy);
            if (!made) {
                delete copy;
                CMMessage::instance().putMessage(3320);
                return 0;
            }
            copy->Continue = l->Continue;
            l->Continue = 1;
            // One copy per call: the entries after it are not looked at.
            break;
        }
        if (!l->Continue) break;
    }
    if (dump) this->dump();
    return 1;
}

void DWLocationList::updateUnrelocated(int mode, CMPosition piece, uint32_t start, uint32_t e, uint32_t s) {
    if (!s) return;
    DWRelocationList& r = relocations();
    DWMain& dw = dw_main();
    const DWManager* lastPiece = nullptr;
    uint32_t listStart = 0, base = 0;
    bool newList = true, inPiece = false;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWLocation* l = at(p);
        // A list begins at the head, at a change of piece and after an end of list. Its unit is
        // looked up once, by the offset of its first entry, and serves the entries that follow.
        if (l->Manager_p != lastPiece) newList = true;
        lastPiece = l->Manager_p;
        if (newList) {
            // The unit that refers to the list gives the base address.
            listStart = l->Contents;
            newList = false;
            inPiece = false;
            const DWManager* info = l->Manager_p && l->Manager_p->m_infoPiece ? l->Manager_p->m_infoPiece->m_dwarf : nullptr;
            for (CMPosition u = dw.dwarf_unit.getHeadPosition(); u; u = u->m_next) {
                const DWUnit* unit = DWUnitList::at(u);
                if (unit->piece != info || listStart < unit->locLow || listStart > unit->locHigh) continue;
                const DWInformation* cu = DWInformationList::at(unit->compileUnit);
                DWRelPos low = cu ? cu->relocationOf(DW_AT_low_pc) : 0;
                const OBSymbol* sym = low ? OBSymbolList::at(r.symbolOf(low)) : nullptr;
                // The list is touched only if the unit's low_pc names a symbol lying in the edited
                // piece. With no matching unit or no low_pc, inPiece stays false and the list is
                // skipped.
                inPiece = sym && sym->m_piece.get() == piece;
                base = low ? r.getTargetAddress(low) : 0;
                break;
            }
        }
        // The end is noted before the skips below, so that a deleted or relocated last entry still
        // closes its list.
        bool last = l->isEndOfList() || !l->Continue;
        if (last) newList = true;
        if ((l->Status & DWLOC_DELETED) || l->Relocation[0] || l->isEndOfList() || !inPiece) continue;
        uint32_t top = l->AddressSize == 2 ? 0xFFFFu : 0xFFFFFFFFu;
        if (l->BeginAddress == top) continue;  // a base address selection
        uint64_t b = static_cast<uint64_t>(base) + l->BeginAddress, f = static_cast<uint64_t>(base) + l->EndAddress;
        uint64_t end = static_cast<uint64_t>(e) + s;
        // Maps an old address to its place after the edit. An insertion moves an address equal to
        // e only when e lies past the object's start. Removing 8 bytes at 0x110 leaves 0x10c,
        // pulls 0x114 back to 0x110 and turns 0x120 into 0x118.
        auto moved = [&](uint64_t v) -> uint64_t {
            if (mode == 1) return v > e || (v == e && start < e) ? v + s : v;
            if (v <= e) return v;
            return v >= end ? v - s : e;
        };
        uint64_t nb = moved(b), nf = moved(f);
        // A range whose two ends fall together lay wholly inside the removed bytes, as 0x112-0x116
        // in that example. The test f > b keeps a range that was already empty from being deleted.
        if (mode == 0 && nb == nf && f > b) {
            l->Status |= DWLOC_DELETED;
            continue;
        }
        l->BeginAddress = static_cast<uint32_t>(nb - base);
        l->EndAddress = static_cast<uint32_t>(nf - base);
        // The piece's bytes must change along with the fields, because outLocation copies the
        // addresses from the bytes.
        if (OBObject* o = l->Manager_p ? l->Manager_p->object() : nullptr) {
            o->set(l->Contents, l->AddressSize, l->BeginAddress);
            o->set(l->Contents + l->AddressSize, l->AddressSize, l->EndAddress);
        }
    }
}

// ---- range lists ----

void DWRangesList::updateRangeList(CMPosition symbol, int mode, uint32_t address, uint32_t size, CMPosition first,
                                   uint32_t offset) {
    DWRelocationList& r = relocations();
    CMPosition section = nullptr;
    if (const OBSymbol* s = OBSymbolList::at(symbol))
        if (s->m_piece) section = dw_model().m_symbols.findSectionSubName(s->m_piece);
    for (CMPosition p = first; p; p = p->m_next) {
        cm_pollInterrupt();
        DWRanges* x = at(p);
        if (x->inputOffset < offset) {
            if (!x->Continue) break;
            continue;
        }
        // An entry without both relocations ends the list.
        if (!x->begin || !x->end) break;
        // A range of this function: against its symbol, or against the section
        // symbol of its piece.
        CMPosition named = r.symbolOf(x->begin);
        if (!(x->Status & 1) && (named == symbol || (section && named == section))) {
            if (cd_checkItem("DW_RANGES_EDIT", 1)) {
                printf("DWRanges::updateRanges\n");
                printf("  Mode=%d, Addr=%x, Size=%x\n", mode, address, size);
                printf("  bef : %s+%x,%x\n", OBSymbolList::nameOf(named), static_cast<uint32_t>(r.getAddend(x->begin)),
                       static_cast<uint32_t>(r.getAddend(x->end)));
            }
            // Unlike the location entries, no expression is involved here, so the edit comes down
            // to moving addends. A removal that swallows the range marks the entry and both its
            // relocations deleted.
            uint32_t b = r.getTargetAddress(x->begin), e = r.getTargetAddress(x->end);
            if (mode == 0) {
                switch (dw_classifyRange(b, e, address, static_cast<uint64_t>(address) + size)) {
                case DWRANGE_COVERS_START:
                    r.editAddend(0, x->begin, b - address);
                    r.editAddend(0, x->end, size);
                    break;
                case DWRANGE_COVERS_ALL:
                    x->Status |= 1;
                    r.markDeleted(x->begin);
                    r.markDeleted(x->end);
                    break;
                case DWRANGE_BEFORE:
                    r.editAddend(0, x->begin, size);
                    r.editAddend(0, x->end, size);
                    break;
                case DWRANGE_INSIDE: r.editAddend(0, x->end, size); break;
                case DWRANGE_COVERS_END: r.editAddend(0, x->end, e - address); break;
                default: break;
                }
            } else if (b > address) {
                r.editAddend(1, x->begin, size);
                r.editAddend(1, x->end, size);
            } else if (e > address) {
                r.editAddend(1, x->end, size);
            }
        }
        if (!x->Continue) break;
    }
}
