// The line-number tables: decoding of the programs, their updates after code
// edits, the size pass and the encoding of the rebuilt programs.
#include "DW/dw_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "CD/cd_access.h"
#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "DW/dw_instr.h"
#include "DW/dw_main.h"
#include "DW/dw_tables.h"
#include "OB/ob_modul.h"
#include "OB/ob_obj.h"
#include "OB/ob_sect.h"
#include "OB/ob_symbl.h"

namespace {
void internal(const char* code, unsigned long line, const char* reason, const char* routine) {
    dw_internal(code, "DW/dw_line", line, reason, routine);
}

enum {
    LNS_copy = 1, LNS_advance_pc = 2, LNS_advance_line = 3, LNS_set_file = 4, LNS_set_column = 5,
    LNS_negate_stmt = 6, LNS_set_basic_block = 7, LNS_const_add_pc = 8, LNS_fixed_advance_pc = 9,
    LNS_set_prologue_end = 10, LNS_set_epilogue_begin = 11, LNS_set_isa = 12,
    LNE_end_sequence = 1, LNE_set_address = 2, LNE_define_file = 3
};

// The rows of all programs stand in this one list. A program finds its first row through
// DWlnOpcode_pos and its last one by DWLN_LAST.
DWlnOpcodeList& rows() { return dw_main().dwarf_line_sub; }

// The output forms whose set-address operands stay relocated: the relocation
// supplies the address, the operand is 0.
bool relocatableOutput() {
    // encodeProgram asks this to choose between a 0 operand and the relocated field.
    int form = cd_formCommand()->m_form;
    return form == CD_FORM_RELOCATE || form == CD_FORM_LIBRARY || form == CD_FORM_SECTREL || form == CD_FORM_DOBJ;
}

const char* illegal = "Illegal format (line opcode)";
}  // namespace

// ---- rows ----

DWLine* DWlnOpcode::line() const { return DWLineList::at(Line_pos); }

uint16_t DWlnOpcode::addAddress(uint32_t n) {
    // The sum is taken in 64 bits, so that an address passing 0xFFFFFFFF is reported instead of
    // wrapping to a low one.
    if (static_cast<uint64_t>(Address) + n > 0xFFFFFFFFu) {
        internal("3695", __LINE__, "Address calculation error.", "(DWlnOpcode::addAddress)");
        return 0;
    }
    Address += n;
    return 1;
}

uint16_t DWlnOpcode::subAddress(uint32_t n) {
    // Checked before the subtraction, as the unsigned address would otherwise wrap to a very high
    // one. The row stays unchanged on failure.
    if (Address < n) {
        if (cd_checkItem("DW_LIN", 2)) dw_main().dwarf_line.dump();
        internal("3695", __LINE__, "Address calculation error.", "(DWlnOpcode::subAddress)");
        return 0;
    }
    Address -= n;
    return 1;
}

// Gives the one-byte opcode that advances address and line together and appends a row, or -1 when
// encodeProgram has to write separate advances and a copy. It inverts the decoding in
// createlnOpcode. With OpBase 10, LineRange 12, LineBase -3 and MinInstLen 4, a step of 1 line and
// 8 bytes gives 10 + 2 * 12 + 3 + 1 = 38.
int DWlnOpcode::getSpecialOpcode(uint32_t previousLine, uint32_t previousAddress) const {
    const DWLine* l = line();
    if (!l || !l->LineRange || !l->MinInstLen) return -1;
    // Both as unsigned numbers: a line that decreases never takes a special
    // opcode.
    uint32_t dl = Line - previousLine, da = Address - previousAddress;
    if (dl > 127 || da > 255) return -1;
    uint32_t m = l->MinInstLen, r = l->LineRange, b = l->OpBase;
    int32_t base = l->LineBase;
    int32_t line = static_cast<int32_t>(dl);
    // The largest address step to consider, rounded up to a whole instruction. With OpBase 10,
    // LineRange 12 and MinInstLen 4 it is 234 * 4 / 12 = 78, rounded to 80.
    uint8_t maxAdvance = static_cast<uint8_t>(((256 - r - b) * m) / r);
    while (maxAdvance % m) ++maxAdvance;
    // At the largest step the line advance is cut off where the opcode would pass 255. The
    // narrowing to 8 bits adds the missing 256: with LineBase -3 and the step 80 from above, -3 -
    // 240 - 10 - 1 = -254 becomes 2, and 10 + 240 + 3 + 2 is 255.
    int8_t maxLineAtMax = static_cast<int8_t>(base - static_cast<int32_t>(maxAdvance / m) * r - b - 1);
    bool fits;
    if (da < maxAdvance) fits = base <= line && line <= base + static_cast<int32_t>(r) - 1;
    else if (da == maxAdvance) fits = base <= line && line <= maxLineAtMax;
    else fits = false;
    // An address step that is no multiple of the instruction length cannot be expressed in a
    // special opcode.
    if (!fits || da % m) return -1;
    int32_t opcode = static_cast<int32_t>(b + (da / m) * r) - base + line;
    return opcode >= static_cast<int32_t>(b) && opcode <= 255 ? opcode : -1;
}

// Adjusts one row to an edit of the size bytes at address at: kind 0 deletes them, kind 1 inserts
// them, another kind replaces them by size2 bytes. In a deletion, mode 1 drops the rows from there
// on instead of moving them up. The result is 1 when the row was changed or lies in the deleted
// range, 0 when the edit does not touch it and -1 after an address error.
int DWlnOpcode::updateAddress(int kind, int mode, uint32_t base, uint32_t at, uint32_t size, uint32_t size2) {
    // Address counts within the run; base turns it into an address of the same kind as at. The
    // sums are 64 bits wide, so that a range at the top of the address space does not wrap.
    uint64_t a = static_cast<uint64_t>(base) + Address;
    uint64_t end = static_cast<uint64_t>(at) + size;
    bool sequenceEnd = Status & DWLN_END_SEQUENCE;
    // The end of a sequence marks the byte after its code: code deleted from
    // there on is not the sequence's.
    if (a < at || (kind == 0 && sequenceEnd && a == at)) return 0;
    if (a < end) {
        switch (kind) {
        // A row exactly at the start of the deleted code stays unmarked in the other modes: it
        // then describes the code that moves up to this address. Rows behind the start are marked,
        // and the end row is moved instead, so that the sequence keeps its end.
        case 0:
            if (mode == 1) Status |= SetAddr ? DWLN_REMOVED_ALL : DWLN_REMOVED;
            else if (sequenceEnd) return subAddress(size) ? 1 : -1;
            else if (a != at) Status |= DWLN_REMOVED;
            return 1;
        // Code inserted at a row's own address leaves that row where it is, so the new bytes
        // belong to its line. An end row at that address moves, because the inserted bytes extend
        // the sequence.
        case 1:
            if (a != at || sequenceEnd) return addAddress(size) ? 1 : -1;
            return 0;
        default:
            if (a != at) {
                Status |= DWLN_REMOVED;
                return 1;
            }
            return 0;
        }
    }
    // Rows behind the edited range move by the change in size. With base 0x1000, a deletion of 4
    // bytes at 0x1010 takes a row from Address 0x20 to 0x1C; replacing 8 bytes by 12 adds 4.
    switch (kind) {
    case 0:
        if (mode == 1) {
            Status |= DWLN_REMOVED;
            if (SetAddr) Status |= DWLN_REMOVED_ALL;
            return 1;
        }
        return subAddress(size) ? 1 : -1;
    case 1: return addAddress(size) ? 1 : -1;
    default:
        if (size < size2) return addAddress(size2 - size) ? 1 : -1;
        return subAddress(size - size2) ? 1 : -1;
    }
}

void DWlnOpcode::dump() const {
    DWRelocationList& relocations = dw_main().m_relocations;
    if (SetAddr && RelPos) {
        const char* name = OBSymbolList::nameOf(relocations.symbolOf(RelPos));
        printf("  %s:%#08x\n", name ? name : "", static_cast<uint32_t>(relocations.getAddend(RelPos)));
    }
    printf("  %#08x %5d %5d %s %#03x    %2d      ", Address, static_cast<int>(Line), static_cast<int>(File),
           dw_formatPosition(Line_pos), Status, SetAddr);
    printf("%s %#08x   %#08x  %01x \n", dw_formatPosition(reinterpret_cast<void*>(static_cast<uintptr_t>(RelPos))),
           SetAddrOff, EditOffset, ShowSorce);
}

// Stores a heap copy of the row, which the list owns until removeAll. The null position is
// returned after the message, so callers need not report again.
CMPosition DWlnOpcodeList::addRow(const DWlnOpcode& row) {
    DWlnOpcode* r = new (std::nothrow) DWlnOpcode(row);
    CMPosition p = r ? addTail(r) : nullptr;
    if (!p) {
        delete r;
        CMMessage::instance().putMessage(3320);
        return nullptr;
    }
    // createlnOpcode keeps its relocation and operand offset until the next set-address, so rows
    // after the first of a run arrive with them too. They are cleared here, which leaves the
    // relocation with one row: searchLine and updateLine find a run by it.
    if (!r->SetAddr) {
        r->RelPos = 0;
        r->SetAddrOff = 0xFFFFFFFFu;
    }
    // 0xFFFFFFFF means that no output offset is known yet; the size pass fills it in for rows
    // whose set-address is written.
    r->EditOffset = 0xFFFFFFFFu;
    return p;
}

namespace {
// One run of a sequence: the rows from a set-address up to the next one.
struct LineRun {
    std::vector<void*> rows;
    uint32_t at = 0;  // the address its set-address names
};

// Where the code that a set-address names ends: its piece's end for a
// section symbol, else the end of the symbol.
uint32_t runCodeEnd(const DWRelocationList& relocations, DWRelPos r) {
    CMPosition symbol = relocations.symbolOf(r);
    const OBSymbol* s = OBSymbolList::at(symbol);
    // 0 means that the end is unknown; orderSequence then leaves the end row's address alone.
    if (!s) return 0;
    if (s->type() != STT_SECTION) return dw_symbolAddress(symbol) + s->m_size;
    const OBSectionSub* piece = OBSectionSubList::at(s->m_piece);
    return piece ? piece->m_address + piece->m_size : 0;
}

// Orders the runs of one sequence (its rows from first up to its end row).
void orderSequence(const DWRelocationList& relocations, const std::vector<CMPosition>& positions) {
    std::vector<LineRun> runs;
    // The loop leaves out the last position, the end row: it must stay last whatever the order of
    // the runs. The sequence is left as it is when a row is marked removed, when a set-address has
    // no relocation symbol or when rows stand before the first set-address, since such runs cannot
    // be placed by address.
    for (size_t i = 0; i + 1 < positions.size(); ++i) {
        auto* r = static_cast<DWlnOpcode*>(positions[i]->m_data);
        if (r->Status & (DWLN_REMOVED | DWLN_REMOVED_ALL)) return;
        if (r->SetAddr) {
            if (!r->RelPos || !relocations.symbolOf(r->RelPos)) return;
            runs.push_back({{}, relocations.getTargetAddress(r->RelPos)});
        }
        if (runs.empty()) return;
        runs.back().rows.push_back(r);
    }
    auto* end = static_cast<DWlnOpcode*>(positions.back()->m_data);
    if (runs.size() < 2 || (end->Status & DWLN_REMOVED)) return;
    auto byAddress = [](const LineRun& a, const LineRun& b) { return a.at < b.at; };
    // A sequence already in order keeps its end row's address as well, not just its rows.
    if (std::is_sorted(runs.begin(), runs.end(), byAddress)) return;
    // Stable, so that runs naming the same address keep their input order.
    std::stable_sort(runs.begin(), runs.end(), byAddress);
    size_t k = 0;
    // The row pointers move between the list nodes while the nodes stay in place. The program's
    // DWlnOpcode_pos therefore still names its first row, and DWLN_LAST stays at the end, because
    // the end row was not moved.
    for (const LineRun& run : runs)
        for (void* row : run.rows) positions[k++]->m_data = row;
    // The rows count from their set-address's operand: the end row, from the
    // last run's.
    const auto* last = static_cast<const DWlnOpcode*>(runs.back().rows.front());
    const uint32_t codeEnd = runCodeEnd(relocations, last->RelPos);
    // If the last run starts at 0x8100 with operand 0 and its code ends at 0x8140, the end row
    // gets Address 0x40.
    if (codeEnd > runs.back().at) end->Address = last->SetAddrValue + (codeEnd - runs.back().at);
}
}  // namespace

void DWlnOpcodeList::orderRuns(const DWLine& program) {
    const DWRelocationList& relocations = dw_main().m_relocations;
    std::vector<CMPosition> sequence;
    // Positions are gathered up to an end row and ordered as one sequence. Rows without an end row
    // behind them are not reordered. The walk must stop at DWLN_LAST, because the next program's
    // rows follow in the same list.
    for (CMPosition p = program.DWlnOpcode_pos; p; p = p->m_next) {
        cm_pollInterrupt();
        const DWlnOpcode* r = at(p);
        if (!r) return;
        sequence.push_back(p);
        if (r->Status & DWLN_END_SEQUENCE) {
            orderSequence(relocations, sequence);
            sequence.clear();
        }
        if (r->Status & DWLN_LAST) break;
    }
}

// Carries one code edit into the rows, beginning at start, which must be a set-address row. Each
// set-address decides anew whether the rows behind it belong to the edited symbol, and
// updateAddress then changes those rows one by one. Rows already changed are not restored when a
// later one fails.
uint16_t DWlnOpcodeList::updateLine(int kind, int mode, CMPosition symbol, CMPosition start, uint32_t edit,
                                    uint32_t size, uint32_t size2, bool oneSequence) {
    if (!start) {
        internal("3691", __LINE__, "p_LnOpcodePos is null.", "(DWlnOpcodeList::updateLine)");
        return 0;
    }
    if (size == 0) return 1;
    DWlnOpcode* first = at(start);
    if (!first) {
        internal("3696", __LINE__, "Line opecode pointer is null.", "(DWlnOpcodeList::updateLine)");
        return 0;
    }
    if (!first->SetAddr) {
        internal("3692", __LINE__, "Line opecode pointer error.", "(DWlnOpcodeList::updateLine)");
        return 0;
    }
    DWRelocationList& relocations = dw_main().m_relocations;
    bool inRange = false;
    int last = 0;
    uint32_t base = 0;
    for (CMPosition p = start; p; p = p->m_next) {
        cm_pollInterrupt();
        DWlnOpcode* r = at(p);
        if (r->SetAddr) {
            // The run just finished was changed by the edit, and the next one has its own
            // set-address, so the work is done.
            if (inRange && last == 1) break;
            // Code that starts behind the edit moves with its set-address
            // relocation: its rows are not moved again here.
            if (p != start && r->RelPos &&
                static_cast<uint64_t>(relocations.getTargetAddress(r->RelPos)) > edit)
                break;
            inRange = false;
            if (r->RelPos && relocations.symbolOf(r->RelPos) == symbol) {
                // Row addresses already contain the operand, so it is taken off the run's start.
                // With the symbol at 0x8000, addend 0x40 and operand 0x40, base is 0x8000, and a
                // row with Address 0x48 stands for 0x8048.
                base = dw_symbolAddress(symbol) + static_cast<uint32_t>(relocations.getAddend(r->RelPos)) -
                       r->SetAddrValue;
                // A base above the edited address leaves the run out: its rows are passed over
                // until the next set-address.
                inRange = base <= edit;
            }
        }
        if (inRange) {
            last = r->updateAddress(kind, mode, base, edit, size, size2);
            if (last < 0) return 0;
        }
        // Unless a single sequence was asked for, the walk goes on into the next one, also across
        // programs, as long as both belong to the same piece.
        if (r->Status & DWLN_END_SEQUENCE) {
            if (oneSequence) break;
            const DWlnOpcode* next = p->m_next ? at(p->m_next) : nullptr;
            if (!next || !next->line() || !r->line() || next->line()->Manager_p != r->line()->Manager_p) break;
        }
    }
    return 1;
}

// Runs after the size pass, which sets EditOffset to where the set-address instruction starts in
// the new piece. The operand lies 3 bytes further, behind the 0 byte, the length and the
// sub-opcode: an instruction at 0x40 has its relocation at 0x43.
void DWlnOpcodeList::updateRelocationOffset() {
    DWRelocationList& relocations = dw_main().m_relocations;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const DWlnOpcode* r = at(p);
        if (r->SetAddr && !(r->Status & (DWLN_REMOVED | DWLN_REMOVED_ALL)) && r->RelPos &&
            r->EditOffset != 0xFFFFFFFFu)
            relocations.setOffset(r->RelPos, r->EditOffset + 3);
        else if (r->SetAddr && r->RelPos && (r->Status & (DWLN_REMOVED | DWLN_REMOVED_ALL)))
            relocations.markDeleted(r->RelPos);  // its operand is no longer written
    }
}

void DWlnOpcodeList::removeAll() {
    // The rows are deleted while the nodes still lead to them; the base class clears the list
    // afterwards.
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        delete at(p);
    }
    CMPoolList::removeAll();
}

// ---- programs ----

uint16_t DWLineList::createlnOpcode(uint32_t& offset, uint32_t end, CMPosition piece, CMPosition program,
                                    DWRelPos& cursor, CMPosition& firstRow) {
    DWLine* l = at(program);
    DWManager* m = dw_managerAt(piece);
    const OBObject* o = m->object();
    DWRelocationList& relocations = dw_main().m_relocations;
    // The registers of the line-number machine. Opcodes change them, and a row is a snapshot taken
    // by the lambda below.
    DWlnOpcode state;
    state.Line_pos = program;
    CMPosition first = nullptr, made = nullptr;
    // 1 from a set-address until the next row is made. That row carries SetAddr and thereby opens
    // a run.
    uint16_t pending = 0;
    DWRelPos relocation = 0;
    uint32_t operandAt = 0, operand = 0;
    auto row = [&](uint8_t status, uint16_t show) -> bool {
        DWlnOpcode r = state;
        r.Status = status;
        r.SetAddr = pending;
        r.ShowSorce = show;
        r.RelPos = relocation;
        r.SetAddrOff = operandAt;
        r.SetAddrValue = operand;
        made = rows().addRow(r);
        if (!made) return false;
        if (!first) first = made;
        return true;
    };
    auto bad = [&](const char* routine) -> uint16_t {
        internal("3040", __LINE__, illegal, routine);
        return 0;
    };
    while (offset < end) {
        cm_pollInterrupt();
        uint32_t opcode = dw_read(o, offset++, 1);
        if (opcode == 0) {
            uint32_t length = dw_readULEB128(o, offset);
            // The length includes the sub-opcode byte, so 0 is malformed. It is compared with the
            // bytes left rather than added to offset, which could wrap.
            if (length == 0 || offset >= end || length > end - offset) return bad("createlnOpcode()");
            uint32_t next = offset + length;
            uint32_t sub = dw_read(o, offset++, 1);
            if (sub == LNE_end_sequence) {
                if (!row(DWLN_END_SEQUENCE, 0)) return 0;
                // The next sequence starts from these register values, and encodeProgram resets
                // its own copies to the same ones. If the two differed, the advances written would
                // be wrong.
                state.Address = 0;
                state.Line = 1;
                state.File = 1;
                pending = 0;
                relocation = 0;
                operandAt = 0xFFFFFFFFu;
                operand = 0;
            } else if (sub == LNE_set_address) {
                // Two set-addresses in succession: the first gets a row that shows no source line,
                // so that its operand and relocation are not lost.
                if (pending && !row(0, 0)) return 0;
                // Without its unit's address size the operand cannot be read.
                if (l->addressSize != 2 && l->addressSize != 4)
                    return bad("createlnOpcode() :address size 0");
                // With 4-byte addresses the length must be 5, the sub-opcode and the operand.
                if (length - 1 != l->addressSize) return bad("createlnOpcode() :DW_LNE_set_address");
                // The relocations of the piece stand in offset order: one before
                // the operand belongs to no operand (the check after the program
                // reports it).
                DWRelPos candidate = cursor ? relocations.nextRelocationOfPiece(cursor)
                                            : relocations.findFirstRelocation(piece);
                relocation = 0;
                // The cursor moves on only when the relocation stands exactly at the operand.
                // Otherwise it stays, and the set-address is kept with its literal operand and no
                // relocation.
                if (candidate && relocations.offsetOf(candidate) == offset) {
                    relocation = candidate;
                    cursor = candidate;
                }
                operandAt = offset;
                operand = dw_read(o, offset, l->addressSize);
                state.Address = operand;
                pending = 1;
            } else if (sub != LNE_define_file) {
                return bad("createlnOpcode()");
            }
            // Continuing from the stated length passes over what was not read, such as the
            // contents of a define_file.
            offset = next;
        } else if (opcode < l->OpBase) {
            // OpBase from the header decides what counts as a standard opcode: with OpBase 10 the
            // byte 10 is a special opcode and does not come here.
            switch (opcode) {
            case LNS_copy:
                if (!row(0, 1)) return 0;
                pending = 0;
                break;
            case LNS_advance_pc: state.Address += dw_readULEB128(o, offset) * l->MinInstLen; break;
            case LNS_advance_line: state.Line += static_cast<uint32_t>(dw_readSLEB128(o, offset)); break;
            case LNS_set_file: state.File = dw_readULEB128(o, offset); break;
            // The operand is read just to move offset behind it; the rows hold no column.
            case LNS_set_column: dw_readULEB128(o, offset); break;
            case LNS_const_add_pc:
                if (!l->LineRange) return bad("createlnOpcode()");
                // This is the address step of special opcode 255 without its line step: with
                // OpBase 10, LineRange 12 and MinInstLen 4 it is 245 / 12 = 20 instructions, 80
                // bytes.
                state.Address += ((255 - l->OpBase) / l->LineRange) * l->MinInstLen;
                break;
            case LNS_fixed_advance_pc:
                // Unlike the other advances, this operand is a plain 2-byte number and is not
                // multiplied by the instruction length.
                state.Address += dw_read(o, offset, 2);
                offset += 2;
                break;
            case LNS_set_isa: dw_readULEB128(o, offset); break;
            case LNS_negate_stmt:
            case LNS_set_basic_block:
            case LNS_set_prologue_end:
            case LNS_set_epilogue_begin: break;
            default: {
                // A standard opcode this reader does not know: its operands are
                // passed over by the count that the header gives for it.
                uint32_t count = dw_read(o, l->OpcodeLenOffset + opcode - 1, 1);
                for (uint32_t k = 0; k < count && offset < end; ++k) dw_readULEB128(o, offset);
                break;
            }
            }
        } else {
            if (!l->LineRange) return bad("createlnOpcode()");
            // With OpBase 10, LineRange 12, LineBase -3 and MinInstLen 4, opcode 75 gives 65: the
            // address grows by 5 * 4 = 20 and the line by -3 + 5 = 2.
            uint32_t adjusted = opcode - l->OpBase;
            state.Address += (adjusted / l->LineRange) * l->MinInstLen;
            state.Line += static_cast<uint32_t>(l->LineBase + static_cast<int32_t>(adjusted % l->LineRange));
            if (!row(0, 1)) return 0;
            pending = 0;
        }
        // Operands are read before their end is known, so an instruction that ran past the program
        // is refused here.
        if (offset > end) return bad("createlnOpcode()");
    }
    // The rows of the next program will follow directly in the list, so the last one is marked. A
    // program without rows has no mark, and firstRow becomes null.
    if (made) rows().at(made)->Status |= DWLN_LAST;
    firstRow = first;
    return 1;
}

// Decodes the programs of one .debug_line piece, one behind the other, into DWLine entries and
// rows. A piece already parsed gives 1 at once, so calling again does no harm. The relocation
// cursor runs through the whole piece, across its programs.
uint16_t DWLineList::createLine(CMPosition piecePos, DWManager* infoPiece) {
    DWManager* piece = dw_managerAt(piecePos);
    if (!piece) {
        internal("3690", __LINE__, "POSITION parameter is null.", "(DWLineList::createLine)");
        return 0;
    }
    if (piece->isParsed()) return 1;
    if (!piece->createPositionList()) return 0;
    const OBObject* o = piece->object();
    uint32_t size = piece->size();
    DWRelocationList& relocations = dw_main().m_relocations;
    DWUnitList& units = dw_main().dwarf_unit;
    DWRelPos cursor = 0;
    CMPosition firstNode = nullptr, lastNode = nullptr;
    uint32_t offset = 0;
    while (offset < size) {
        cm_pollInterrupt();
        DWLine* l = new (std::nothrow) DWLine;
        if (!l) {
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        l->TopOffset = offset;
        // The line header read here holds no address size, so it comes from the unit that uses
        // this table. createlnOpcode refuses a set-address when it is neither 2 nor 4.
        l->addressSize = static_cast<uint8_t>(units.getLineAdrSize(offset, infoPiece));
        l->Manager_p = piece;
        // A program whose header or length runs past the piece is refused.
        if (size - offset < 15) {
            delete l;
            internal("3040", __LINE__, "Illegal format (line header)", "DWLineList::createLine()");
            return 0;
        }
        l->TotalLen = dw_read(o, offset, 4);
        l->Ver = static_cast<uint16_t>(dw_read(o, offset + 4, 2));
        l->PrologueLen = dw_read(o, offset + 6, 4);
        l->MinInstLen = static_cast<uint8_t>(dw_read(o, offset + 10, 1));
        l->DefIsStmt = static_cast<uint8_t>(dw_read(o, offset + 11, 1));
        l->LineBase = static_cast<int8_t>(dw_read(o, offset + 12, 1));
        l->LineRange = static_cast<uint8_t>(dw_read(o, offset + 13, 1));
        l->OpBase = static_cast<uint8_t>(dw_read(o, offset + 14, 1));
        l->OpcodeLenOffset = offset + 15;
        // TotalLen does not count its own 4 bytes, and PrologueLen counts from behind its own
        // field at byte 10. Both ends are 64 bits wide, so that large lengths cannot wrap past the
        // check below.
        uint64_t end = static_cast<uint64_t>(offset) + 4 + l->TotalLen;
        uint64_t program = static_cast<uint64_t>(offset) + 10 + l->PrologueLen;
        if (end > size || program > end || l->OpBase == 0 || l->OpcodeLenOffset + (l->OpBase - 1) > program) {
            delete l;
            internal("3040", __LINE__, "Illegal format (line header)", "DWLineList::createLine()");
            return 0;
        }
        // The header is walked by its own numbers: the opcode lengths by the
        // opcode base, the program from the header length.
        uint32_t at = l->OpcodeLenOffset + (l->OpBase - 1);
        bool ok = true;
        try {
            // An empty string ends the directory list and, in the loop after it, the file list.
            // Reaching the program before that string means a malformed header.
            while (ok) {
                if (at >= program) {
                    ok = false;
                    break;
                }
                uint32_t length;
                const char* s = dw_readString(o, at, length);
                at += length + 1;
                if (!length) break;
                l->directories.push_back(s);
            }
            while (ok) {
                if (at >= program) {
                    ok = false;
                    break;
                }
                uint32_t length;
                const char* s = dw_readString(o, at, length);
                at += length + 1;
                if (!length) break;
                DWLineFile f;
                f.name = s;
                f.directory = dw_readULEB128(o, at);
                // These two numbers of a file entry are read only to get past them; the name and
                // the directory index are kept.
                dw_readULEB128(o, at);
                dw_readULEB128(o, at);
                l->files.push_back(f);
            }
        } catch (const std::bad_alloc&) {
            delete l;
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        // The loops check the position before an entry, not behind it, so a last entry that ran
        // into the program is caught here.
        if (!ok || at > program) {
            delete l;
            internal("3040", __LINE__, "Illegal format (line header)", "DWLineList::createLine()");
            return 0;
        }
        l->OpcodeOffset = static_cast<uint32_t>(program);
        // From here on the list owns the program, so the later error returns do not delete it.
        CMPosition node = addTail(l);
        if (!node) {
            delete l;
            CMMessage::instance().putMessage(3320);
            return 0;
        }
        units.setLineTable(offset, infoPiece, node);
        if (!piece->addPosition(node)) return 0;
        if (!firstNode) firstNode = node;
        lastNode = node;
        uint32_t cur = l->OpcodeOffset;
        CMPosition first = nullptr;
        // A program that ends with its header is valid: it has no rows, and DWlnOpcode_pos stays
        // null.
        if (cur < end && !createlnOpcode(cur, static_cast<uint32_t>(end), piecePos, node, cursor, first)) return 0;
        l->DWlnOpcode_pos = first;
        // Every relocation inside the program must be a set-address operand's:
        // another one would be lost when the program is encoded again.
        DWRelPos next = cursor ? relocations.nextRelocationOfPiece(cursor) : relocations.findFirstRelocation(piecePos);
        if (next && relocations.offsetOf(next) < end) {
            internal("3041", __LINE__, "Cannot find relocation table", "DWLineList::createLine()");
            return 0;
        }
        // The end was checked to lie at least 10 bytes further on, so the loop moves forward even
        // with odd lengths.
        offset = static_cast<uint32_t>(end);
    }
    // The programs of all pieces share one list; a continueFlag of 0 marks the last one of a
    // piece. searchLine, programAt and outLine stop there, and calculateSize starts a new piece.
    if (lastNode) at(lastNode)->continueFlag = 0;
    piece->m_entryList = firstNode;
    if (cd_checkItem("DW_LIN", 1)) dump();
    return 1;
}

// Finds the row whose set-address operand carries the given relocation: first the program that
// covers offset, then the row in it. Null arguments are reported; a piece not yet parsed or a
// relocation not found gives null without a message.
CMPosition DWLineList::searchLine(CMPosition piecePos, uint32_t offset, DWRelPos relocation) const {
    if (!piecePos || !relocation) {
        internal("3690", __LINE__, "POSITION parameter is null.", "(DWLineList::searchLine)");
        return nullptr;
    }
    const DWManager* piece = dw_managerAt(piecePos);
    if (!piece || !piece->isParsed()) return nullptr;
    for (CMPosition p = piece->m_entryList; p; p = p->m_next) {
        cm_pollInterrupt();
        const DWLine* l = at(p);
        // The program covers TotalLen + 4 bytes, as TotalLen leaves out the length field.
        if (offset >= l->TopOffset && offset - l->TopOffset < l->TotalLen + 4) {
            for (CMPosition r = l->DWlnOpcode_pos; r; r = r->m_next) {
                cm_pollInterrupt();
                const DWlnOpcode* row = DWlnOpcodeList::at(r);
                if (!row) {
                    internal("3693", __LINE__, "POSITION parameter is null.", "(DWLineList::searchLine)");
                    return nullptr;
                }
                if (row->RelPos == relocation) return r;
            }
            return nullptr;
        }
        if (!l->continueFlag) break;
    }
    return nullptr;
}

int DWLineList::compareFile(CMPosition a, uint32_t fileA, CMPosition b, uint32_t fileB) {
    const DWLine* la = at(a);
    const DWLine* lb = at(b);
    // File numbers start at 1, and 0 or one beyond the table cannot be looked up. Such a pair
    // counts as different, so 1 can come back for either order of the arguments.
    if (!la || !lb || fileA == 0 || fileB == 0 || fileA > la->files.size() || fileB > lb->files.size()) return 1;
    const DWLineFile& x = la->files[fileA - 1];
    const DWLineFile& y = lb->files[fileB - 1];
    int c = strcmp(x.name, y.name);
    if (c) return c < 0 ? -1 : 1;
    if (x.directory && y.directory) {
        if (x.directory > la->directories.size() || y.directory > lb->directories.size()) return 1;
        c = strcmp(la->directories[x.directory - 1], lb->directories[y.directory - 1]);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // Without a directory on both sides the names alone decide. If just one file has a directory,
    // they are taken as different.
    return x.directory == 0 && y.directory == 0 ? 0 : 1;
}

const DWLine* DWLineList::programAt(const DWManager* piece, uint32_t offset) {
    if (!piece || !piece->isParsed()) return nullptr;
    for (CMPosition p = piece->m_entryList; p; p = p->m_next) {
        const DWLine* l = at(p);
        if (l->TopOffset == offset) return l;
        if (!l->continueFlag) break;
    }
    return nullptr;
}

// Writes one program from its copied header and its rows. With sizing set it also records where
// each set-address lands; running is the size of the programs before this one in the piece. Both
// passes go through this code, so that their sizes agree.
uint16_t DWLineList::encodeProgram(DWLine& l, std::vector<uint8_t>& out, uint32_t running, bool sizing) const {
    const OBObject* o = l.Manager_p->object();
    bool big = o && o->getMode() != OBObject::ORDER_LITTLE;
    DWInstruction w(32, big, out);
    DWRelocationList& relocations = dw_main().m_relocations;
    size_t start = out.size();
    try {
        // The header is copied as it stands, with its directory and file tables, so the file
        // numbers in the rows stay valid.
        uint32_t header = l.PrologueLen + 10;
        const uint8_t* bytes = o ? o->data() : nullptr;
        if (!bytes || l.TopOffset + header > o->getSize()) {
            internal("3040", __LINE__, "Illegal format (line header)", "DWLineList::outLine()");
            return 0;
        }
        out.insert(out.end(), bytes + l.TopOffset, bytes + l.TopOffset + header);
    } catch (const std::bad_alloc&) {
        CMMessage::instance().putMessage(3320);
        return 0;
    }
    bool relocatable = relocatableOutput();
    uint32_t line = 1, file = 1, address = 0, sequenceEnd = 0;
    // True until the sequence has written a set-address. A sequence that lost them all then gets
    // no end_sequence either.
    bool endPending = true;
    for (CMPosition p = l.DWlnOpcode_pos; p; p = p->m_next) {
        cm_pollInterrupt();
        DWlnOpcode* r = DWlnOpcodeList::at(p);
        bool removed = r->Status & (DWLN_REMOVED | DWLN_REMOVED_ALL);
        if (r->File != file && !w.outSetFile(r->File)) return 0;
        if (r->SetAddr && !(r->Status & DWLN_REMOVED_ALL)) {
            // The offset counts from the start of the piece: 0x100 bytes of earlier programs and
            // 0x40 written in this one give 0x140.
            if (sizing) r->EditOffset = running + static_cast<uint32_t>(out.size() - start);
            const OBSymbol* s = r->RelPos ? OBSymbolList::at(relocations.symbolOf(r->RelPos)) : nullptr;
            sequenceEnd = s ? s->m_size : 0;
            // The operand: 0 where the relocation stays with the output, the
            // relocated field otherwise (the debug relocations are applied
            // before the pieces are written), the stored literal without one.
            uint32_t operand = r->SetAddrValue;
            // The size pass may use 0 as well: the operand has a fixed length, so its value does
            // not change the size.
            if (r->RelPos) operand = relocatable || sizing ? 0 : dw_read(o, r->SetAddrOff, l.addressSize);
            if (!(l.addressSize == 2 ? w.outSetAddress2Value(operand) : w.outSetAddress4Value(operand))) return 0;
            // Not the operand just written: the rows count from the input operand. With
            // SetAddrValue 0x40 and 0x8040 written, a row at 0x48 still needs an advance of 8.
            address = r->SetAddrValue;
            endPending = false;
        }
        if (!removed) {
            if (r->Status & DWLN_PROLOGUE_END) {
                if (!w.outPrologueEnd()) return 0;
            } else if (r->Status & DWLN_EPILOGUE_BEGIN) {
                if (!w.outEpilogueBegin()) return 0;
            } else {
                // A special opcode also appends a row when it is read, so rows that show no source
                // line get plain advances without a copy.
                int special = r->ShowSorce ? r->getSpecialOpcode(line, address) : -1;
                if (special >= 0) {
                    if (!w.outOp(static_cast<uint8_t>(special))) return 0;
                } else {
                    if (r->Line != line && !w.outAdvanceLine(line, r->Line)) return 0;
                    if (r->Address != address && !w.outAdvancePc(address, r->Address, l.MinInstLen)) return 0;
                    if (r->ShowSorce && !w.outCopy()) return 0;
                }
            }
            line = r->Line;
            address = r->Address;
        }
        // Kept for removed rows too, because their set_file was written above and readers of the
        // program will have taken it.
        file = r->File;
        if (r->Status & DWLN_END_SEQUENCE) {
            if (!endPending) {
                // A removed end row still has to close the sequence. It is placed at the size of
                // the last set-address's symbol, or at the current address when that size is 0:
                // from address 0x20 with size 0x30 the advance is 0x10.
                if (r->Status & DWLN_REMOVED) {
                    if (!sequenceEnd) sequenceEnd = address;
                    r->Address = sequenceEnd;
                    if (!w.outAdvancePc(address, r->Address, l.MinInstLen)) return 0;
                }
                if (!w.outEndSequence()) return 0;
            }
            line = 1;
            file = 1;
            address = 0;
            endPending = true;
        }
        if (r->Status & DWLN_LAST) break;
    }
    // Replaces the length copied with the header. The field does not count itself, so 100 bytes
    // written give 96; i runs from its most significant byte.
    uint32_t length = static_cast<uint32_t>(out.size() - start);
    for (int i = 0; i < 4; ++i)
        out[start + (big ? i : 3 - i)] = static_cast<uint8_t>((length - 4) >> (8 * (3 - i)));
    return 1;
}

// Encodes each program into a scratch buffer to learn its size. It must come before outLine, which
// checks against NewSize, and before updateRelocationOffset, which needs the offsets recorded in
// the rows.
uint16_t DWLineList::calculateSize() {
    if (cd_checkItem("DW_LIN", 3)) dump();
    std::vector<uint8_t> scratch;
    uint32_t running = 0;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        DWLine* l = at(p);
        scratch.clear();
        if (!encodeProgram(*l, scratch, running, true)) return 0;
        l->NewOffset = running;
        l->NewSize = static_cast<uint32_t>(scratch.size());
        // The new unit length goes into the contents: the header is copied from
        // there when the program is written.
        OBObject* o = l->Manager_p->object();
        if (o) o->set(l->TopOffset, 4, l->NewSize - 4);
        running += l->NewSize;
        // Offsets count within a piece: its last program gives the piece its new size, and the
        // next piece starts at 0 again.
        if (!l->continueFlag) {
            l->Manager_p->m_piece->m_size = running;
            running = 0;
        }
    }
    return 1;
}

// Writes the programs of one piece, from first up to the one whose continueFlag is 0.
uint16_t DWLineList::outLine(std::vector<uint8_t>& out, CMPosition first) const {
    uint32_t running = 0;
    for (CMPosition p = first; p; p = p->m_next) {
        cm_pollInterrupt();
        DWLine* l = at(p);
        size_t before = out.size();
        if (!encodeProgram(*l, out, running, false)) return 0;
        // The sizes of the pieces were set by calculateSize, so a program of another length would
        // move what follows it. A row changed between the two passes is one way to get here.
        if (out.size() - before != l->NewSize) {
            internal("3001", __LINE__, "Illegal section sub size", "DWLineList::outLine()");
            return 0;
        }
        running += l->NewSize;
        if (!l->continueFlag) break;
    }
    return 1;
}

void DWLineList::dump() const {
    printf("\n//////// .debug_line Table\n\n");
    int number = 0;
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const DWLine* l = at(p);
        printf("debug_line(%d) : POSITION=%s\n", number++, dw_formatPosition(p));
        const OBSectionSub* piece = l->Manager_p ? l->Manager_p->m_piece : nullptr;
        const OBModule* module = piece ? OBModuleList::at(piece->m_module) : nullptr;
        printf("  Module name : %s\n", module ? module->getDisplayName().c_str() : "");
        printf("  TotalLen Ver  PrologueLen MinInstLen DefIsStmt LineBase LineRange OpBase\n");
        printf("  %#08x %4d %#08x    %4d       %4d      %4d     %4d     %4d\n", l->TotalLen, l->Ver, l->PrologueLen,
               l->MinInstLen, l->DefIsStmt, l->LineBase, l->LineRange, l->OpBase);
        printf("  TopOffset OpcodeLenOffset OpcodeOffset DWlnOpcode_pos Manager_p\n");
        printf("  %#08x  %#08x        %#08x     %s ", l->TopOffset, l->OpcodeLenOffset, l->OpcodeOffset,
               dw_formatPosition(l->DWlnOpcode_pos));
        printf("%s\n", dw_formatPosition(l->Manager_p));
        printf("\n//////// .debug_line Sub Table\n\n");
        printf("  Address  Line  File  Line_pos Status SetAddr RelPos   SetAddrOff EditOffset  ShowSorce \n");
        for (CMPosition r = l->DWlnOpcode_pos; r; r = r->m_next) {
            const DWlnOpcode* row = DWlnOpcodeList::at(r);
            row->dump();
            // Without this stop the listing would run on into the rows of the following programs.
            if (row->Status & DWLN_LAST) break;
        }
    }
}

void DWLineList::removeAll() {
    // Frees the programs but not their rows, which belong to DWlnOpcodeList and go with its own
    // removeAll.
    for (CMPosition p = getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        delete at(p);
    }
    CMPoolList::removeAll();
}
