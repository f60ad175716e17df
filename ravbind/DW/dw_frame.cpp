// The call-frame tables: CIE and FDE records, their instructions, the
// interpreter and builders, the size step, the revisions and the output.
#include "DW/dw_frame.h"

#include <cstdio>
#include <new>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "DW/dw_instr.h"
#include "DW/dw_main.h"
#include "DW/dw_tables.h"
#include "OB/ob_link.h"
#include "OB/ob_obj.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_frame", line, reason, routine);
}

enum : uint8_t {
    CFA_advance_loc = 0x40, CFA_offset = 0x80, CFA_restore = 0xC0, CFA_nop = 0x00, CFA_set_loc = 0x01,
    CFA_advance_loc1 = 0x02, CFA_advance_loc2 = 0x03, CFA_advance_loc4 = 0x04, CFA_offset_extended = 0x05,
    CFA_restore_extended = 0x06, CFA_undefined = 0x07, CFA_same_value = 0x08, CFA_register = 0x09,
    CFA_remember_state = 0x0A, CFA_restore_state = 0x0B, CFA_def_cfa = 0x0C, CFA_def_cfa_register = 0x0D,
    CFA_def_cfa_offset = 0x0E
};

const char* opcodeError = "Call Frame Information : opecode error.";

DWFrameInstrList& cieInstructions() { return dw_main().dwarf_cie_sub; }
DWFrameInstrList& fdeInstructions() { return dw_main().dwarf_fde_sub; }

// The width of the relocated field at the offset: by the output's family and
// the relocation's type; 4 when no relocation lies there.
uint8_t targetAddressSize(CMPosition piece, uint32_t offset) {
    DWRelocationList& relocations = dw_main().m_relocations;
    DWRelPos r = relocations.findRelocationAt(offset, relocations.findFirstRelocation(piece));
    if (!r) return 4;
    uint16_t machine = dw_model().m_elfHeader.m_machine;
    if (machine == 46 || machine == 47 || machine == 48) {
        uint8_t type = relocations.list()->get(r - 1).term(0).m_type;
        return type == 0x11 ? 2 : 4;
    }
    return 4;
}

uint32_t primary(uint8_t op) { return op & 0xC0; }
}  // namespace

DWFrameCie* DWFrameFde::cie() const { return DWFrameCieList::at(DWFrameCie_pos); }

// ---- instruction lists ----

CMPosition DWFrameInstrList::append(uint8_t op, uint32_t operand1, uint32_t operand2, CMPosition owner) {
    DWFrameInstr* i = new (std::nothrow) DWFrameInstr;
    CMPosition p = i ? addTail(i) : nullptr;
    if (!p) {
        delete i;
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    i->OpType = op;
    i->Operand1 = operand1;
    i->Operand2 = operand2;
    i->owner = owner;
    return p;
}

uint16_t DWFrameInstrList::decode(uint32_t offset, uint32_t end, DWManager* piece, CMPosition owner,
                                  uint8_t addressSize, CMPosition& first, uint32_t& count) {
    first = nullptr;
    count = 0;
    const OBObject* o = piece->object();
    CMPosition last = nullptr;
    while (offset < end) {
        cm_pollInterrupt();
        uint8_t op = static_cast<uint8_t>(dw_read(o, offset++, 1));
        uint32_t a = 0, b = 0;
        if (primary(op) == CFA_offset) {
            a = dw_readULEB128(o, offset);
        } else if (!primary(op)) {
            switch (op) {
            case CFA_set_loc:
                a = dw_read(o, offset, addressSize);
                offset += addressSize;
                break;
            case CFA_advance_loc1: a = dw_read(o, offset++, 1); break;
            case CFA_advance_loc2:
                a = dw_read(o, offset, 2);
                offset += 2;
                break;
            case CFA_advance_loc4:
                a = dw_read(o, offset, 4);
                offset += 4;
                break;
            case CFA_offset_extended:
            case CFA_register:
            case CFA_def_cfa:
                a = dw_readULEB128(o, offset);
                b = dw_readULEB128(o, offset);
                break;
            case CFA_restore_extended:
            case CFA_undefined:
            case CFA_same_value:
            case CFA_def_cfa_register:
            case CFA_def_cfa_offset: a = dw_readULEB128(o, offset); break;
            default: break;
            }
        }
        if (offset > end) {
            internal("3072", __LINE__, "Illegal opcode", "decode()");
            return 0;
        }
        last = append(op, a, b, owner);
        if (!last) return 0;
        if (!first) first = last;
        ++count;
    }
    if (last) at(last)->Continue = 0;
    return 1;
}

const DWFrameCie* DWFrameInstrList::cieOf(const DWFrameInstr& i) const {
    if (m_cie) return DWFrameCieList::at(i.owner);
    const DWFrameFde* f = DWFrameFdeList::at(i.owner);
    return f ? f->cie() : nullptr;
}

uint32_t DWFrameInstrList::getInstructionSize(const DWFrameInstr& i) const {
    if (i.Status & DWFI_DELETED) return 0;
    uint8_t op = i.OpType;
    if (primary(op) == CFA_offset) return 1 + sizeOfULEB128(i.Operand1);
    if (primary(op)) return 1;
    switch (op) {
    case CFA_nop:
    case CFA_remember_state:
    case CFA_restore_state: return 1;
    case CFA_set_loc: {
        const DWFrameCie* c = cieOf(i);
        return 1 + (c ? c->addressSize : 4);
    }
    case CFA_advance_loc1: return 2;
    case CFA_advance_loc2: return 3;
    case CFA_advance_loc4: return 5;
    case CFA_offset_extended:
    case CFA_register:
    case CFA_def_cfa: return 1 + sizeOfULEB128(i.Operand1) + sizeOfULEB128(i.Operand2);
    case CFA_restore_extended:
    case CFA_undefined:
    case CFA_same_value:
    case CFA_def_cfa_register:
    case CFA_def_cfa_offset: return 1 + sizeOfULEB128(i.Operand1);
    default:
        internal("3072", __LINE__, "Illegal opcode", "getInstructionSize()");
        return 0;
    }
}

uint16_t DWFrameInstrList::outInstruction(const DWFrameInstr& i, DWInstruction& w) const {
    if (i.Status & DWFI_DELETED) return 1;
    uint8_t op = i.OpType;
    if (primary(op) == CFA_offset) return w.outOpUleb(op, i.Operand1);
    if (primary(op)) return w.outOp(op);
    switch (op) {
    case CFA_nop:
    case CFA_remember_state:
    case CFA_restore_state: return w.outOp(op);
    case CFA_set_loc: {
        const DWFrameCie* c = cieOf(i);
        return c && c->addressSize == 2 ? w.outOpData2(op, static_cast<uint16_t>(i.Operand1))
                                        : w.outOpData4(op, i.Operand1);
    }
    case CFA_advance_loc1: return w.outOpData1(op, static_cast<uint8_t>(i.Operand1));
    case CFA_advance_loc2: return w.outOpData2(op, static_cast<uint16_t>(i.Operand1));
    case CFA_advance_loc4: return w.outOpData4(op, i.Operand1);
    case CFA_offset_extended:
    case CFA_register:
    case CFA_def_cfa: return w.outOpUlebUleb(op, i.Operand1, i.Operand2);
    case CFA_restore_extended:
    case CFA_undefined:
    case CFA_same_value:
    case CFA_def_cfa_register:
    case CFA_def_cfa_offset: return w.outOpUleb(op, i.Operand1);
    default:
        internal("3072", __LINE__, "Illegal opcode", "outInstruction()");
        return 0;
    }
}

void DWFrameInstrList::removeAll() {
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) delete at(p);
    CMPoolList::removeAll();
}

// ---- records ----

CMPosition DWFrameFdeList::createFde(uint32_t& offset, CMPosition piecePos, CMPosition ciePos, bool& ok) {
    ok = true;
    DWManager* piece = dw_managerAt(piecePos);
    const OBObject* o = piece->object();
    uint32_t size = piece->size();
    DWFrameCie* cie = DWFrameCieList::at(ciePos);
    uint8_t w = cie->addressSize;
    DWRelocationList& relocations = dw_main().m_relocations;
    DWRelPos firstRelocation = relocations.findFirstRelocation(piecePos);
    CMPosition first = nullptr, last = nullptr;
    while (offset < size) {
        cm_pollInterrupt();
        if (size - offset < 8 || dw_read(o, offset + 4, 4) == 0xFFFFFFFFu) break;
        DWFrameFde* f = new (std::nothrow) DWFrameFde;
        if (!f) {
            CMMessage::instance().putMessage(3320);
            ok = false;
            return nullptr;
        }
        f->Contents = offset;
        f->Length = dw_read(o, offset, 4);
        uint64_t end = static_cast<uint64_t>(offset) + 4 + f->Length;
        if (end > size || f->Length < 4u + 2u * w) {
            delete f;
            internal("3071", __LINE__, "Illegal format (FDE)", "createFde()");
            ok = false;
            return nullptr;
        }
        f->CiePointer = dw_read(o, offset + 4, 4);
        f->InitLocation = dw_read(o, offset + 8, w);
        f->AddrRange = dw_read(o, offset + 8 + w, w);
        f->DWFrameCie_pos = ciePos;
        CMPosition node = addTail(f);
        if (!node) {
            delete f;
            CMMessage::instance().putMessage(3320);
            ok = false;
            return nullptr;
        }
        if (!first) first = node;
        last = node;
        if (!fdeInstructions().decode(offset + 8 + 2u * w, static_cast<uint32_t>(end), piece, node, w,
                                      f->firstInstruction, f->count)) {
            ok = false;
            return nullptr;
        }
        f->Relo_pos[0] = relocations.findRelocationAt(offset + 4, firstRelocation);
        f->Relo_pos[1] = relocations.findRelocationAt(offset + 8, firstRelocation);
        if (!f->Relo_pos[0] || !f->Relo_pos[1]) {
            internal("3070", __LINE__, "Cannot find relocation table", "createFde()");
            ok = false;
            return nullptr;
        }
        offset = static_cast<uint32_t>(end);
    }
    if (last) at(last)->Continue = 0;
    return first;
}

CMPosition DWFrameFdeList::searchFde(CMPosition fde, DWRelPos relocation) const {
    if (!fde || !relocation) {
        internal("3700", __LINE__, "POSITION parameter is null.", "(DWFrameFdeList::searchFde)");
        return nullptr;
    }
    for (CMPosition p = fde; p; p = p->m_next) {
        cm_pollInterrupt();
        if (at(p)->Relo_pos[1] == relocation) return p;
    }
    return nullptr;
}

CMPosition DWFrameCieList::createCie(CMPosition piecePos, bool& ok) {
    ok = true;
    DWManager* piece = dw_managerAt(piecePos);
    if (!piece) {
        ok = false;
        internal("3700", __LINE__, "POSITION parameter is null.", "createCie()");
        return nullptr;
    }
    if (piece->isParsed()) return piece->m_entryList;
    if (!piece->createPositionList()) {
        ok = false;
        return nullptr;
    }
    const OBObject* o = piece->object();
    uint32_t size = piece->size();
    CMPosition first = nullptr, last = nullptr;
    uint32_t offset = 0;
    auto refuse = [&](unsigned long line, const char* reason) -> CMPosition {
        internal("3071", line, reason, "createCie()");
        ok = false;
        return nullptr;
    };
    while (offset < size) {
        cm_pollInterrupt();
        if (size - offset < 8) return refuse(__LINE__, "Illegal format (CIE)");
        DWFrameCie* c = new (std::nothrow) DWFrameCie;
        if (!c) {
            CMMessage::instance().putMessage(3320);
            ok = false;
            return nullptr;
        }
        c->Manager_p = piece;
        c->Contents = offset;
        c->Length = dw_read(o, offset, 4);
        c->CieID = dw_read(o, offset + 4, 4);
        uint64_t end = static_cast<uint64_t>(offset) + 4 + c->Length;
        if (c->CieID != 0xFFFFFFFFu || end > size || c->Length < 8) {
            delete c;
            return refuse(__LINE__, "Illegal format (CIE)");
        }
        // The header by its fields: the augmentation string is as long as it
        // is, the factors are numbers of any length.
        uint32_t at = offset + 8;
        c->Version = static_cast<uint8_t>(dw_read(o, at++, 1));
        uint32_t length;
        dw_readString(o, at, length);
        c->Augment = static_cast<uint8_t>(dw_read(o, at, 1));
        at += length + 1;
        c->CodeAlign = dw_readULEB128(o, at);
        c->DataAlign = dw_readSLEB128(o, at);
        c->ReturnAddrReg = static_cast<uint8_t>(c->Version >= 3 ? dw_readULEB128(o, at) : dw_read(o, at++, 1));
        if (at > end || c->Augment != 0) {
            delete c;
            return refuse(__LINE__, "Illegal format (CIE)");
        }
        // Every factored number would be 0 or a division by 0.
        if (c->CodeAlign == 0 || c->DataAlign == 0) {
            delete c;
            return refuse(__LINE__, "Illegal alignment factor (CIE)");
        }
        c->HeaderSize = at - offset;
        c->addressSize = targetAddressSize(piecePos, static_cast<uint32_t>(end) + 8);
        CMPosition node = addTail(c);
        if (!node) {
            delete c;
            CMMessage::instance().putMessage(3320);
            ok = false;
            return nullptr;
        }
        if (!first) first = node;
        last = node;
        uint32_t count;
        if (!cieInstructions().decode(at, static_cast<uint32_t>(end), piece, node, c->addressSize,
                                      c->firstInstruction, count)) {
            ok = false;
            return nullptr;
        }
        offset = static_cast<uint32_t>(end);
        c->firstFde = dw_main().dwarf_fde.createFde(offset, piecePos, node, ok);
        if (!ok) return nullptr;
        if (!piece->addPosition(node)) {
            ok = false;
            return nullptr;
        }
    }
    if (last) at(last)->Continue = 0;
    piece->m_entryList = first;
    return first;
}

CMPosition DWFrameCieList::searchCie(CMPosition cie, DWRelPos relocation) const {
    for (CMPosition p = cie; p; p = p->m_next) {
        cm_pollInterrupt();
        const DWFrameCie* c = at(p);
        if (!c->firstFde) continue;
        if (CMPosition f = dw_main().dwarf_fde.searchFde(c->firstFde, relocation)) return f;
    }
    return nullptr;
}

// ---- size, revision, output ----

uint16_t DWFrameCieList::calculateSize() {
    const DWFrameInstrList& cieSub = cieInstructions();
    const DWFrameInstrList& fdeSub = fdeInstructions();
    uint32_t total = 0;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWFrameCie* c = at(p);
        OBObject* o = c->Manager_p->object();
        uint32_t w = c->addressSize;
        uint32_t cieSize = 0;
        if (!(c->Status & DWFI_DELETED)) {
            cieSize = c->HeaderSize;
            for (CMPosition q = c->firstInstruction; q; q = q->m_next) {
                const DWFrameInstr* i = DWFrameInstrList::at(q);
                cieSize += cieSub.getInstructionSize(*i);
                if (!i->Continue) break;
            }
            c->padding = (w - (cieSize - 4) % w) % w;
        } else {
            c->padding = 0;
        }
        uint32_t fdes = 0;
        for (CMPosition f = c->firstFde; f; f = f->m_next) {
            cm_pollInterrupt();
            DWFrameFde* fde = DWFrameFdeList::at(f);
            if (!(fde->Status & DWFI_DELETED)) {
                fde->EditContents = total + cieSize + c->padding + fdes;
                uint32_t size = 8 + 2 * w;
                for (CMPosition q = fde->firstInstruction; q; q = q->m_next) {
                    const DWFrameInstr* i = DWFrameInstrList::at(q);
                    size += fdeSub.getInstructionSize(*i);
                    if (!i->Continue) break;
                }
                fde->padding = (w - (size - 4) % w) % w;
                size += fde->padding;
                if (o) {
                    o->set(fde->Contents, 4, size - 4);
                    o->set(fde->Contents + 8 + w, w, fde->AddrRange);
                }
                fdes += size;
            }
            if (!fde->Continue) break;
        }
        c->newOffset = total;
        if (!(c->Status & DWFI_DELETED) && o) o->set(c->Contents, 4, cieSize + c->padding - 4);
        total += cieSize + c->padding + fdes;
        if (!c->Continue) {
            c->Manager_p->m_piece->m_size = total;
            total = 0;
        }
    }
    return 1;
}

void DWFrameFdeList::reviseRelocation(bool relocatable) {
    DWRelocationList& relocations = dw_main().m_relocations;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWFrameFde* f = at(p);
        if ((f->Status & DWFI_DELETED) || !f->Relo_pos[0] || !f->Relo_pos[1]) continue;
        if (relocatable) {
            relocations.setOffset(f->Relo_pos[0], f->EditContents + 4);
            relocations.setOffset(f->Relo_pos[1], f->EditContents + 8);
        }
        const DWFrameCie* c = f->cie();
        if (c) relocations.setAddend(f->Relo_pos[0], static_cast<int32_t>(c->newOffset));
    }
}

uint16_t DWFrameCieList::writeFrame(std::vector<uint8_t>& out, CMPosition first, uint32_t extra) const {
    const DWFrameInstrList& cieSub = cieInstructions();
    const DWFrameInstrList& fdeSub = fdeInstructions();
    for (CMPosition p = first; p; p = p->m_next) {
        cm_pollInterrupt();
        const DWFrameCie* c = at(p);
        OBObject* o = c->Manager_p->object();
        const uint8_t* bytes = o ? o->data() : nullptr;
        if (!bytes) {
            internal("3071", __LINE__, "Illegal format (CIE)", "writeFrame()");
            return 0;
        }
        bool big = o->getMode() != OBObject::ORDER_LITTLE;
        DWInstruction w(20, big, out);
        if (!c->Continue && extra) {
            // The room after the piece joins its last live record.
            uint32_t at = c->Status & DWFI_DELETED ? 0xFFFFFFFFu : c->Contents;
            for (CMPosition f = c->firstFde; f; f = f->m_next) {
                const DWFrameFde* fde = DWFrameFdeList::at(f);
                if (!(fde->Status & DWFI_DELETED)) at = fde->Contents;
                if (!fde->Continue) break;
            }
            if (at != 0xFFFFFFFFu) o->set(at, 4, dw_read(o, at, 4) + extra);
        }
        try {
            if (!(c->Status & DWFI_DELETED)) {
                out.insert(out.end(), bytes + c->Contents, bytes + c->Contents + c->HeaderSize);
                for (CMPosition q = c->firstInstruction; q; q = q->m_next) {
                    const DWFrameInstr* i = DWFrameInstrList::at(q);
                    if (!cieSub.outInstruction(*i, w)) return 0;
                    if (!i->Continue) break;
                }
                out.insert(out.end(), c->padding, CFA_nop);
            }
            for (CMPosition f = c->firstFde; f; f = f->m_next) {
                cm_pollInterrupt();
                const DWFrameFde* fde = DWFrameFdeList::at(f);
                if (!(fde->Status & DWFI_DELETED)) {
                    uint32_t header = 8 + 2u * c->addressSize;
                    out.insert(out.end(), bytes + fde->Contents, bytes + fde->Contents + header);
                    for (CMPosition q = fde->firstInstruction; q; q = q->m_next) {
                        const DWFrameInstr* i = DWFrameInstrList::at(q);
                        if (!fdeSub.outInstruction(*i, w)) return 0;
                        if (!i->Continue) break;
                    }
                    out.insert(out.end(), fde->padding, CFA_nop);
                }
                if (!fde->Continue) break;
            }
        } catch (const std::bad_alloc&) {
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        if (!c->Continue) break;
    }
    return 1;
}

void DWFrameCieList::dump() const {
    printf("\n//////// .debug_frame(CIE) Table\n\n");
    int number = 0;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        const DWFrameCie* c = at(p);
        printf("debug_frame:CIE(%d) : POSITION=%s\n", number++, dw_formatPosition(p));
        printf("  Length   CieID      Version Augment CodeAlign DataAlign\n");
        printf("  %#08x %#010x %7d %7d %9u %9d\n", c->Length, c->CieID, c->Version, c->Augment, c->CodeAlign,
               c->DataAlign);
        printf("  ReturnAddrReg Manager_p Status Continue Contents\n");
        printf("  %13d %s %6d %8d %#08x\n", c->ReturnAddrReg, dw_formatPosition(c->Manager_p), c->Status, c->Continue,
               c->Contents);
        printf("  OpType Operand1 Operand2 CiePos Status Continue\n");
        for (CMPosition q = c->firstInstruction; q; q = q->m_next) {
            const DWFrameInstr* i = DWFrameInstrList::at(q);
            printf("  %#04x %#08x %#08x %s %d %d\n", i->OpType, i->Operand1, i->Operand2, dw_formatPosition(i->owner),
                   i->Status, i->Continue);
            if (!i->Continue) break;
        }
    }
}

void DWFrameFdeList::dump() const {
    printf("\n//////// .debug_frame(FDE) Table\n\n");
    DWRelocationList& relocations = dw_main().m_relocations;
    int number = 0;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        const DWFrameFde* f = at(p);
        printf("debug_frame:FDE(%d) : POSITION=%s\n", number++, dw_formatPosition(p));
        printf("  Length   CiePointer InitLocation AddrRange DWFrameCie_pos\n");
        printf("  %#08x %#010x %#012x %#09x %s\n", f->Length, f->CiePointer, f->InitLocation, f->AddrRange,
               dw_formatPosition(f->DWFrameCie_pos));
        printf("  Continue Status Relo_pos[0] Relo_pos[1] Contents EditContents\n");
        printf("  %8d %6d %11u %11u %#08x %#08x\n", f->Continue, f->Status, f->Relo_pos[0], f->Relo_pos[1],
               f->Contents, f->EditContents);
        const char* name = OBSymbolList::nameOf(relocations.symbolOf(f->Relo_pos[1]));
        printf("  Function = %s\n", name ? name : "");
        const DWFrameCie* c = f->cie();
        uint32_t location = f->InitLocation;
        for (CMPosition q = f->firstInstruction; q; q = q->m_next) {
            const DWFrameInstr* i = DWFrameInstrList::at(q);
            if (primary(i->OpType) == CFA_advance_loc) {
                location += (i->OpType & 0x3F) * (c ? c->CodeAlign : 1);
                printf("    DW_CFA_advance_loc(%u : PC=%#x)\n", i->OpType & 0x3F, location);
            } else if (primary(i->OpType) == CFA_offset) {
                printf("    DW_CFA_offset(r%u -> CFA%+d)\n", i->OpType & 0x3F,
                       static_cast<int>(i->Operand1) * (c ? c->DataAlign : 1));
            } else if (primary(i->OpType) == CFA_restore) {
                printf("    DW_CFA_restore(r%u)\n", i->OpType & 0x3F);
            } else {
                printf("    DW_CFA_%#04x(%#x, %#x)\n", i->OpType, i->Operand1, i->Operand2);
            }
            if (!i->Continue) break;
        }
    }
}

void DWFrameCieList::removeAll() {
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) delete at(p);
    CMPoolList::removeAll();
}

void DWFrameFdeList::removeAll() {
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) delete at(p);
    CMPoolList::removeAll();
}

// ---- the interpreter ----

uint32_t DWFdeInstruction::registerSize(uint32_t reg) const {
    switch (m_machine) {
    case 42: return reg <= 130 ? 4 : 0;
    case 46:
        // Registers 24 to 31 are two bytes wide, as on the extended models.
        if (reg <= 7) return 2;
        if (reg <= 23) return 1;
        if (reg <= 31) return 2;
        return reg == 32 ? 2 : 0;
    case 47:
    case 48:
        if (reg <= 7) return 4;
        if (reg <= 23) return 1;
        if (reg <= 31) return 2;
        return reg == 32 ? 4 : 0;
    case 173: return reg <= 16 ? 4 : 0;
    default: return 0;
    }
}

uint16_t DWFdeInstruction::setInstruction(uint8_t op, uint32_t a, uint32_t b) {
    m_kind = primary(op) ? primary(op) : op;
    switch (m_kind) {
    case CFA_advance_loc:
        m_lastAdvance = op & 0x3F;
        m_location += m_codeAlign * m_lastAdvance;
        return 1;
    case CFA_offset: m_saveOffset = m_dataAlign * static_cast<int32_t>(a); return 1;
    case CFA_restore: m_saveOffset -= static_cast<int32_t>(registerSize(op & 0x3F)); return 1;
    case CFA_nop:
    case CFA_same_value:
    case CFA_register:
    case CFA_remember_state:
    case CFA_restore_state: return 1;
    case CFA_set_loc: m_location = a; return 1;
    case CFA_advance_loc1:
    case CFA_advance_loc2:
    case CFA_advance_loc4:
        m_lastAdvance = a;
        m_location += m_codeAlign * a;
        return 1;
    case CFA_offset_extended: m_saveOffset = m_dataAlign * static_cast<int32_t>(b); return 1;
    case CFA_restore_extended: m_saveOffset -= static_cast<int32_t>(registerSize(a)); return 1;
    case CFA_undefined: {
        uint32_t limit = m_machine == EM_KX                              ? 64
                         : m_machine == EM_VN3                           ? 32
                         : (m_machine == EM_VN3H || m_machine == EM_VNS) ? 40
                         : m_machine == EM_WZ                            ? 15
                                                                         : 0;
        if (limit && a <= limit) m_saveOffset = 0;
        return 1;
    }
    // The CFA offsets of DW_CFA_def_cfa and DW_CFA_def_cfa_offset are bytes.
    case CFA_def_cfa:
        m_cfaOffset = static_cast<int32_t>(b);
        m_cfaRegister = a;
        return 1;
    case CFA_def_cfa_register: m_cfaRegister = a; return 1;
    case CFA_def_cfa_offset: m_cfaOffset = static_cast<int32_t>(a); return 1;
    default: internal("3720", __LINE__, opcodeError, "(DWFdeInstruction::setInstruction)"); return 0;
    }
}

uint16_t DWFdeInstruction::checkSeparateInstruction() const {
    switch (m_kind) {
    case CFA_advance_loc:
    case CFA_advance_loc1:
    case CFA_advance_loc2:
    case CFA_advance_loc4: return 1;
    case CFA_offset:
    case CFA_restore:
    case CFA_nop:
    case CFA_offset_extended:
    case CFA_restore_extended:
    case CFA_undefined:
    case CFA_same_value:
    case CFA_register:
    case CFA_remember_state:
    case CFA_restore_state:
    case CFA_def_cfa:
    case CFA_def_cfa_register:
    case CFA_def_cfa_offset: return 0;
    default: internal("3726", __LINE__, opcodeError, "(DWFdeInstruction::checkSeparateInstruction)"); return 0;
    }
}

uint16_t DWFdeInstruction::buildAdvance(uint32_t bytes, DWFrameInstr& out) {
    uint32_t n = bytes / m_codeAlign;
    out.Operand1 = out.Operand2 = 0;
    if (n <= 63) {
        out.OpType = static_cast<uint8_t>(CFA_advance_loc | n);
    } else {
        out.OpType = n <= 255 ? CFA_advance_loc1 : n <= 65535 ? CFA_advance_loc2 : CFA_advance_loc4;
        out.Operand1 = n;
    }
    return setInstruction(out);
}

// The factored offset of the save offset: DW_CFA_offset holds it unsigned.
uint16_t DWFdeInstruction::buildOffset(uint32_t reg, DWFrameInstr& out) {
    int32_t factored = m_saveOffset ? m_saveOffset / m_dataAlign : 0;
    if (factored < 0 || factored * m_dataAlign != m_saveOffset) {
        internal("3725", __LINE__, "Call Frame Information : offset error.", "(DWFdeInstruction::buildOffset)");
        return 0;
    }
    if (reg < 64) {
        out.OpType = static_cast<uint8_t>(CFA_offset | reg);
        out.Operand1 = static_cast<uint32_t>(factored);
        out.Operand2 = 0;
    } else {
        out.OpType = CFA_offset_extended;
        out.Operand1 = reg;
        out.Operand2 = static_cast<uint32_t>(factored);
    }
    return setInstruction(out);
}

uint16_t DWFdeInstruction::buildSaved(uint32_t reg, DWFrameInstr& out) {
    m_saveOffset -= static_cast<int32_t>(registerSize(reg));
    return buildOffset(reg, out);
}

uint16_t DWFdeInstruction::buildRestore(uint32_t reg, DWFrameInstr& out) {
    if (reg < 64) {
        out.OpType = static_cast<uint8_t>(CFA_restore | reg);
        out.Operand1 = 0;
    } else {
        out.OpType = CFA_restore_extended;
        out.Operand1 = reg;
    }
    out.Operand2 = 0;
    return setInstruction(out);
}

uint16_t DWFdeInstruction::buildRestored(uint32_t reg, DWFrameInstr& out) {
    m_saveOffset += static_cast<int32_t>(registerSize(reg));
    return buildRestore(reg, out);
}

uint16_t DWFdeInstruction::buildCfaOffset(uint32_t amount, bool subtract, DWFrameInstr& out) {
    int32_t offset = subtract ? m_cfaOffset - static_cast<int32_t>(amount) : m_cfaOffset + static_cast<int32_t>(amount);
    if (offset < 0) {
        internal("3725", __LINE__, "Call Frame Information : offset error.", "(DWFdeInstruction::buildCfaOffset)");
        return 0;
    }
    out.OpType = CFA_def_cfa_offset;
    out.Operand1 = static_cast<uint32_t>(offset);
    out.Operand2 = 0;
    return setInstruction(out);
}

uint16_t DWFdeInstruction::buildCfa(uint32_t reg, uint32_t amount, bool subtract, DWFrameInstr& out) {
    int32_t offset = subtract ? m_cfaOffset - static_cast<int32_t>(amount) : m_cfaOffset + static_cast<int32_t>(amount);
    if (offset < 0) {
        internal("3725", __LINE__, "Call Frame Information : offset error.", "(DWFdeInstruction::buildCfa)");
        return 0;
    }
    out.OpType = CFA_def_cfa;
    out.Operand1 = reg;
    out.Operand2 = static_cast<uint32_t>(offset);
    return setInstruction(out);
}

uint16_t DWFdeInstruction::buildNop(DWFrameInstr& out) {
    out.OpType = CFA_nop;
    out.Operand1 = out.Operand2 = 0;
    return setInstruction(out);
}

uint16_t DWFdeInstruction::deleteLoc(DWFrameInstr* i, uint32_t bytes) {
    if (!i) {
        internal("3722", __LINE__, "p_FdeSub is NULL.", "(DWFdeInstruction::deleteLoc)");
        return 0;
    }
    if (!checkSeparateInstruction()) {
        internal("3721", __LINE__, opcodeError, "(DWFdeInstruction::deleteLoc)");
        return 0;
    }
    // The advance just applied is taken back and built anew.
    m_location -= m_codeAlign * m_lastAdvance;
    return buildAdvance(bytes, *i);
}

uint16_t DWFdeInstruction::deleteOffset(DWFrameInstr* i, int32_t bytes) {
    if (!i) {
        internal("3723", __LINE__, "p_FdeSub is NULL.", "(DWFdeInstruction::deleteOffset)");
        return 0;
    }
    if (!bytes) return 1;
    int32_t factored = bytes / m_dataAlign;
    switch (primary(i->OpType) ? primary(i->OpType) : i->OpType) {
    case CFA_offset: i->Operand1 = static_cast<uint32_t>(static_cast<int32_t>(i->Operand1) + factored); break;
    case CFA_offset_extended: i->Operand2 = static_cast<uint32_t>(static_cast<int32_t>(i->Operand2) + factored); break;
    case CFA_def_cfa: i->Operand2 = static_cast<uint32_t>(static_cast<int32_t>(i->Operand2) - bytes); break;
    case CFA_def_cfa_offset: i->Operand1 = static_cast<uint32_t>(static_cast<int32_t>(i->Operand1) - bytes); break;
    default: break;
    }
    return 1;
}

uint16_t DWFdeInstruction::changeRegister(DWFrameInstr* i, uint32_t oldReg, uint32_t newReg) {
    if (!i) return 0;
    uint8_t op = i->OpType;
    m_kind = primary(op) ? primary(op) : op;
    switch (m_kind) {
    case CFA_advance_loc:
    case CFA_nop:
    case CFA_set_loc:
    case CFA_advance_loc1:
    case CFA_advance_loc2:
    case CFA_advance_loc4:
    case CFA_remember_state:
    case CFA_restore_state:
    case CFA_def_cfa_offset: return 0;
    case CFA_offset:
        if ((op & 0x3F) != oldReg) return 0;
        m_saveOffset = static_cast<int32_t>(i->Operand1) * m_dataAlign;
        return buildOffset(newReg, *i);
    case CFA_offset_extended:
        if (i->Operand1 != oldReg) return 0;
        m_saveOffset = static_cast<int32_t>(i->Operand2) * m_dataAlign;
        return buildOffset(newReg, *i);
    case CFA_restore:
        if ((op & 0x3F) != oldReg) return 0;
        return buildRestore(newReg, *i);
    case CFA_restore_extended:
        if (i->Operand1 != oldReg) return 0;
        return buildRestore(newReg, *i);
    case CFA_undefined:
    case CFA_same_value:
    case CFA_def_cfa:
    case CFA_def_cfa_register:
        if (i->Operand1 != oldReg) return 0;
        i->Operand1 = newReg;
        return 1;
    case CFA_register: {
        uint16_t changed = 0;
        if (i->Operand1 == oldReg) {
            i->Operand1 = newReg;
            changed = 1;
        }
        if (i->Operand2 == oldReg) {
            i->Operand2 = newReg;
            changed = 1;
        }
        return changed;
    }
    default: internal("3724", __LINE__, opcodeError, "(DWFdeInstruction::changeRegister)"); return 0;
    }
}

uint16_t DWFdeInstruction::updateFdeOffset(DWFrameInstr* i, int32_t amount) {
    if (!i || amount == 0) return 1;
    uint8_t op = i->OpType;
    switch (primary(op) ? primary(op) : op) {
    case CFA_offset:
        m_saveOffset = static_cast<int32_t>(i->Operand1) * m_dataAlign - amount;
        return buildOffset(op & 0x3F, *i);
    case CFA_offset_extended:
        m_saveOffset = static_cast<int32_t>(i->Operand2) * m_dataAlign - amount;
        return buildOffset(i->Operand1, *i);
    case CFA_def_cfa:
        m_cfaOffset = static_cast<int32_t>(i->Operand2) + amount;
        return buildCfa(i->Operand1, 0, false, *i);
    case CFA_def_cfa_offset:
        m_cfaOffset = static_cast<int32_t>(i->Operand1) + amount;
        return buildCfaOffset(0, false, *i);
    case CFA_advance_loc:
    case CFA_restore:
    case CFA_nop:
    case CFA_set_loc:
    case CFA_advance_loc1:
    case CFA_advance_loc2:
    case CFA_advance_loc4:
    case CFA_restore_extended:
    case CFA_undefined:
    case CFA_same_value:
    case CFA_register:
    case CFA_remember_state:
    case CFA_restore_state:
    case CFA_def_cfa_register: return 1;
    default: internal("3727", __LINE__, opcodeError, "(updateFdeOffset)"); return 0;
    }
}
