// The ROM/RAM table of initialized data.
#include "OB/ob_romramtbl.h"

#include <algorithm>
#include <cstring>

#include "CD/cd_command.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "OB/ob_head.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_sect.h"
#include "OB/ob_str.h"
#include "OB/ob_iop.h"
#include "cmn/bytes.h"

namespace {
// Collects pairs of ROM and RAM sections for initialized data, checks them, and links the paired
// sections and pieces through the link fields of their heads. Control runs through setRomRamTable:
// readObjectFiles passes the table to an optimizer hook, checkRomRamTable compares piece sizes,
// and applyRomRamTable changes the model and then empties the table. The shared state is
// m_records, filled by setIopRomRamSection, in which a section stands in at most one record and
// one role. Checking has to come before applying, because applying links a non-empty RAM piece to
// its ROM piece without comparing their sizes.
const char* const kSource = "OB/ob_romramtbl";
const uint32_t kRomSide = 0xFFFFFFFEu;

// A linear search that gives the first piece of the module, or null when the section has none; a
// module is identified by its list position, not by its name.
OBSectionSub* pieceOfModule(const OBSection& section, CMPosition module) {
    for (CMPosition p = section.m_pieces.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSectionSub* piece = static_cast<OBSectionSub*>(p->m_data);
        if (piece && piece->m_module == module) return piece;
    }
    return nullptr;
}

// Sections and pieces are linked by their 1-based place in their list.
uint32_t indexOf(const CMList& list, const void* item) {
    uint32_t n = 1;
    for (CMPosition p = list.getHeadPosition(); p; p = p->m_next, ++n)
        if (p->m_data == item) return n;
    // Counting starts at 1, so 0 is free to mean that the item is not in the list.
    return 0;
}

const char* nameOf(const OBLinkModel& model, const OBSectionBase& s) {
    const char* n = model.m_sectionNames.getStringPtr(s.m_name);
    return n ? n : "";
}

CMString moduleName(CMPosition module) {
    const OBModule* m = OBModuleList::at(module);
    return m ? m->m_name : CMString("");
}

void notMapped(const OBLinkModel& model, const OBSection& rom, const OBSection& ram, CMPosition module) {
    // The temporary string from moduleName lives until the call ends, so its c_str pointer holds
    // while the message is put out.
    CMMessage::instance().putMessage(2112, nameOf(model, rom), nameOf(model, ram), moduleName(module).c_str());
}
}  // namespace

OBRomRamTable& ob_romRamTable() {
    static OBRomRamTable table;
    return table;
}

bool OBRomRamTable::setIopRomRamSection(OBLinkModel& model, CMPosition romAt, CMPosition ramAt, CMPosition module) {
    CMMessage& msg = CMMessage::instance();
    OBSection* rom = OBSectionList::at(romAt);
    OBSection* ram = OBSectionList::at(ramAt);
    if (!rom || !ram) {
        msg.internalError("7540", kSource, __LINE__, "Illegal position", "setIopRomRamSection()");
        return false;
    }
    // An absolute section on either side refuses the pair. The message names the module of that
    // section's first piece, not the module that asked; null is passed on when the section has no
    // piece.
    for (OBSection* s : {rom, ram}) {
        if (s->m_absolute != 1) continue;
        CMPosition head = s->m_pieces.getHeadPosition();
        const OBSectionSub* first = head ? static_cast<const OBSectionSub*>(head->m_data) : nullptr;
        notMapped(model, *rom, *ram, first ? first->m_module : nullptr);
        return false;
    }
    const OBSectionSub* romPiece = pieceOfModule(*rom, module);
    const OBSectionSub* ramPiece = pieceOfModule(*ram, module);
    if (!romPiece || !ramPiece) {
        msg.internalError("7540", kSource, __LINE__, "Section-sub of the module not found", "setIopRomRamSection()");
        return false;
    }
    // As in ELF, type 1 has contents and type 8 takes no file space. The sizes must be equal here,
    // so an empty RAM piece is refused against a ROM piece of 0x40 bytes; checkRomRamTable accepts
    // that case only for modules the record does not name.
    if (romPiece->m_type != 1 || ramPiece->m_type != 8 || romPiece->m_size != ramPiece->m_size) {
        msg.internalError("7541", kSource, __LINE__, "Illegal ROM/RAM section-sub", "setIopRomRamSection()");
        return false;
    }
    for (Record& r : m_records) {
        cm_pollInterrupt();
        if (r.m_rom == romAt && r.m_ram == ramAt) {
            r.m_modules.push_back(module);
            return true;
        }
        // With (A, B) recorded, a second (A, B) only adds its module, while (A, C), (C, B), (B, C)
        // and (C, A) are refused. A section head has room for the links of one pair only.
        if (r.m_rom == romAt || r.m_ram == ramAt || r.m_rom == ramAt || r.m_ram == romAt) {
            notMapped(model, *rom, *ram, module);
            return false;
        }
    }
    Record r;
    r.m_rom = romAt;
    r.m_ram = ramAt;
    r.m_modules.push_back(module);
    m_records.push_back(std::move(r));
    return true;
}

bool OBRomRamTable::checkRomRamTable(OBLinkModel& model) {
    bool ok = true;
    for (const Record& r : m_records) {
        const OBSection* rom = OBSectionList::at(r.m_rom);
        const OBSection* ram = OBSectionList::at(r.m_ram);
        if (!rom || !ram) continue;
        for (CMPosition q = ram->m_pieces.getHeadPosition(); q; q = q->m_next) {
            cm_pollInterrupt();
            const OBSectionSub* piece = static_cast<const OBSectionSub*>(q->m_data);
            if (!piece) continue;
            // Modules named in the record had their sizes compared when setIopRomRamSection took
            // them, so only the others are measured.
            if (std::find(r.m_modules.begin(), r.m_modules.end(), piece->m_module) != r.m_modules.end()) continue;
            const OBSectionSub* partner = pieceOfModule(*rom, piece->m_module);
            // Against a ROM piece of 0x40 bytes, a RAM piece of 0x40 or 0 fits and one of 0x20
            // does not; without a ROM piece only an empty one fits. The loop goes on after a
            // misfit, so a single run reports them all.
            bool fits = partner ? piece->m_size == 0 || partner->m_size == piece->m_size : piece->m_size == 0;
            if (fits) continue;
            notMapped(model, *rom, *ram, piece->m_module);
            ok = false;
        }
    }
    return ok;
}

void OBRomRamTable::applyRomRamTable(OBLinkModel& model) {
    CMMessage& msg = CMMessage::instance();
    CMList& sections = model.m_sections.m_sections;
    for (const Record& r : m_records) {
        OBSection* rom = OBSectionList::at(r.m_rom);
        OBSection* ram = OBSectionList::at(r.m_ram);
        if (!rom || !ram) continue;
        // Both sides take the stricter alignment: 4 and 8 give 8 for each.
        uint32_t align = std::max(rom->m_align, ram->m_align);
        rom->m_align = ram->m_align = align;
        uint32_t ramIndex = indexOf(sections, ram);
        CMPosition previous = nullptr;  // the RAM side's place of the last pair
        for (CMPosition p = rom->m_pieces.getHeadPosition(); p; p = p->m_next) {
            cm_pollInterrupt();
            OBSectionSub* romPiece = static_cast<OBSectionSub*>(p->m_data);
            if (!romPiece) continue;
            OBSectionSub* ramPiece = pieceOfModule(*ram, romPiece->m_module);
            if (ramPiece && ramPiece->m_size == 0) {
                ramPiece->m_size = romPiece->m_size;
                // The low three attribute bits come from the ROM piece alone: 0x13 joined with 0x2
                // gives 0x10 | 0x2 = 0x12.
                ramPiece->m_attribute = (ramPiece->m_attribute & ~7u) | romPiece->m_attribute;
                if (!ram->addSize(romPiece->m_size)) {
                    msg.putMessage(3320);
                    return;
                }
            } else if (!ramPiece) {
                // The copied head brings the ROM piece's size and alignment; name, type and
                // attribute are then replaced by those of a RAM piece, with the writable bit set.
                OBSectionInfo info = romPiece->headInfo();
                info.m_name = ram->m_name;
                info.m_type = 8;
                info.m_attribute = romPiece->m_attribute | 1;
                CMPosition made = model.m_pieces.create(info);
                // create has already put out message 3320 when it gives null.
                if (!made) return;
                ramPiece = OBSectionSubList::at(made);
                ramPiece->m_module = romPiece->m_module;
                ramPiece->m_owner = ram;
                // Keeps the RAM pieces in the order of the ROM pieces. With ROM modules A, B, C
                // and RAM pieces for A and C, the new piece for B goes in after A's; a piece made
                // before there is any pair goes to the head.
                if (previous) ram->m_pieces.insertAfter(previous, ramPiece);
                else ram->m_pieces.addHead(ramPiece);
                if (!model.m_symbols.createRamSectionSymbol(made, ramPiece->m_module, nameOf(model, *rom), ram->m_name)) {
                    msg.internalError("7541", kSource, __LINE__, "Can't create RAM Section Symbol",
                                      "applyRomRamTable()");
                    return;
                }
                if (!ram->addSize(romPiece->m_size)) {
                    msg.putMessage(3320);
                    return;
                }
            }
            romPiece->m_romLink = kRomSide;
            // New pieces are appended to the model's list, so places stored for earlier pairs stay
            // valid as later ones are made.
            romPiece->m_ramLink = indexOf(model.m_pieces.m_pieces, ramPiece);
            ramPiece->m_romLink = indexOf(model.m_pieces.m_pieces, romPiece);
            romPiece->m_pair = ramPiece->m_pair = 1;
            uint32_t larger = std::max(romPiece->m_align, ramPiece->m_align);
            romPiece->m_align = ramPiece->m_align = larger;
            previous = ram->m_pieces.find(ramPiece);
        }
        rom->m_romLink = kRomSide;
        rom->m_ramLink = ramIndex;
        ram->m_romLink = indexOf(sections, rom);
        rom->m_pair = ram->m_pair = 1;
    }
    clearRomRamTable();
}

bool OBRomRamTable::readObjectFiles(OBLinkModel& model) {
    const OBOptimizerHooks& hooks = ob_optimizerHooks();
    // Without a hook, or with any result but 1, this is false and setRomRamTable drops the table.
    return hooks.initDataSections && hooks.initDataSections(model, *this) == 1;
}

void OBRomRamTable::setRomRamTable(OBLinkModel& model, int form) {
    if (model.m_elfHeader.m_machine != EM_PQ) return;
    // The order matters: the form is tested last, so a relocatable output still gets the messages
    // of the check although nothing is paired.
    if (!readObjectFiles(model) || !checkRomRamTable(model) || form == CD_FORM_RELOCATE) {
        clearRomRamTable();
        return;
    }
    applyRomRamTable(model);
}
