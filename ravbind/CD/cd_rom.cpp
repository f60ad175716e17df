// The rom option: pairs "ROM=RAM" of sections.  The ROM section keeps the
// initialized data at its load address; the RAM section becomes a data-less
// mirror of it (one uninitialized piece per ROM piece, same sizes and
// alignments), placed by the start option like any other section, so that code
// that refers to the RAM side gets run-time addresses while the bytes stay in ROM
// for the start-up code to copy.
#include "CD/cd_linkopts.h"

#include <new>
#include <cstdio>
#include <cstring>

#include "CD/cd_rules.h"
#include "CD/cd_tokenizer.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "OB/ob_link.h"
#include "OB/ob_sect.h"
#include "OB/ob_str.h"

namespace {
const uint8_t kRomRules[16] = {2, 3, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
// Stored in m_romLink to mark the ROM side of a pair. The RAM side holds the place of its ROM
// partner there instead, and kUnpaired stands for a section without a role. Both values lie far
// above any real place in a list.
const uint32_t kRomSide = 0xFFFFFFFEu;
const uint32_t kUnpaired = 0xFFFFFFFFu;

void trimAll(CMString& s) {
    s.trim('\t');
    s.trim('\n');
    s.trim('\t');
}

// Sections and pieces are linked by their 1-based place in their list, which
// stays fixed while the link runs (pieces and sections are only appended).
uint32_t indexOf(const CMList& list, const void* item) {
    // Counting from 1 leaves 0 free to mean that the item is not in the list.
    uint32_t n = 1;
    for (CMPosition p = list.getHeadPosition(); p; p = p->m_next, ++n)
        if (p->m_data == item) return n;
    return 0;
}

// Returns false so that a bool function can report and leave in one statement; onStart turns the
// false into -1.
bool internal(int line) {
    CMMessage::instance().internalError("7790", "cd_rom_ul", line, "Illegal pointer", "onStart()");
    return false;
}
}  // namespace

// Returns 0 when either new name already stands on either side of the pair, else -1. After A=B,
// both B=C and C=A are therefore found, so a section can take part in one pair only.
int CDRomCommand::findItem(const CDRomPair& pair, const char* rom, const char* ram) {
    if (pair.m_rom.isEmpty() || pair.m_ram.isEmpty()) return -1;
    const char* names[2] = {pair.m_rom.c_str(), pair.m_ram.c_str()};
    for (const char* n : names)
        if (strcmp(n, rom) == 0 || strcmp(n, ram) == 0) return 0;
    return -1;
}

int CDRomCommand::onStore(CDArgument& argument, CMList& added) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer splitter;
    if (!splitListValue(argument, splitter)) return -1;
    while (const char* token = splitter.getNextToken()) {
        CMString rom, ram;
        if (!parseRomPair(token, rom, ram)) continue;
        // A pair of equal names is treated like a repeated one: message 1012, and the item is
        // skipped.
        bool duplicate = strcmp(rom.c_str(), ram.c_str()) == 0;
        for (CMPosition p = m_values.getHeadPosition(); p && !duplicate;)
            duplicate = findItem(*static_cast<CDRomPair*>(m_values.getNext(p)), rom.c_str(), ram.c_str()) == 0;
        if (duplicate) {
            msg.putMessage(1012, getName(), token);
            continue;
        }
        CDRomPair* pair = new (std::nothrow) CDRomPair;
        if (!pair) {
            msg.putMessage(3320);
            return -1;
        }
        pair->m_rom = rom;
        pair->m_ram = ram;
        if (!addValue(pair, added)) return -1;
    }
    // The test is on the whole list, not on this argument: an argument that adds nothing is still
    // accepted while m_values holds a pair.
    if (m_values.isEmpty()) return -1;
    return markStored(0);
}

// Splits and checks one item. On false a message has been put, and rom and ram may already hold
// text that the caller must not use.
bool CDRomCommand::parseRomPair(const char* token, CMString& rom, CMString& ram) {
    CMMessage& msg = CMMessage::instance();
    CDParamTokenizer halves;
    if (!halves.tokenize(token, "=", nullptr, CDParamTokenizer::FIRST) || halves.getCount() != 2) {
        msg.putMessage(2011, getName(), token);
        return false;
    }
    rom = halves.getToken(0);
    ram = halves.getToken(1);
    trimAll(rom);
    trimAll(ram);
    if (rom.isEmpty() || ram.isEmpty()) {
        msg.putMessage(2011, getName(), token);
        return false;
    }
    for (const CMString* name : {&rom, &ram}) {
        if (!isSymbolName(name->c_str())) {
            msg.putMessage(2014, getName(), name->c_str());
            return false;
        }
        if (isDivideSctName(name->c_str())) {
            msg.putMessage(1193, name->c_str(), getName());
            return false;
        }
    }
    return true;
}

int CDRomCommand::checkCommand(int form, int process) {
    // This form is accepted without consulting the rule table, so the checked mark is set by hand.
    if (form == CD_FORM_DOBJ) {
        m_checked = 1;
        return 0;
    }
    return checkWithRules(form, process, kRomRules);
}

void CDRomCommand::dump() {
    cd_dumpHeading(*this);
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        const CDRomPair* pair = static_cast<const CDRomPair*>(m_values.getNext(p));
        printf("\t<%s>=<%s>\n", pair->m_rom.c_str(), pair->m_ram.c_str());
    }
}

// Makes the RAM pieces of a pair: one uninitialized piece per ROM piece, in
// order, each linked to its ROM piece.
bool CDRomCommand::copyPieces(OBLinkModel& model, OBSection& rom, OBSection& ram) {
    // Looked up once: the loop appends pieces, not sections, so the place of the RAM section
    // cannot change.
    uint32_t ramIndex = indexOf(model.m_sections.m_sections, &ram);
    for (CMPosition p = rom.m_pieces.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        OBSectionSub* romPiece = static_cast<OBSectionSub*>(p->m_data);
        if (!romPiece) return internal(__LINE__);
        OBSectionInfo info;
        info.m_name = ram.m_name;
        // This type makes the piece data-less. Attribute, size, alignment and overlay place are
        // taken from the ROM piece, but none of its bytes.
        info.m_type = 8;
        info.m_attribute = romPiece->m_attribute;
        info.m_size = romPiece->m_size;
        info.m_align = romPiece->m_align;
        // The link is the place in the piece list of the whole model, not in the list of this
        // section.
        info.m_romLink = indexOf(model.m_pieces.m_pieces, romPiece);
        info.m_overlayGroup = romPiece->m_overlayGroup;
        info.m_overlayNumber = romPiece->m_overlayNumber;
        CMPosition at = model.m_pieces.create(info);
        if (!at) return false;
        OBSectionSub* piece = OBSectionSubList::at(at);
        piece->m_module = romPiece->m_module;
        piece->m_owner = &ram;
        // The piece list and the size of the RAM section must grow together, so that the section
        // ends up as large as its pieces need.
        ram.m_pieces.addTail(piece);
        if (!ram.addSize(piece->m_size)) {
            CMMessage::instance().putMessage(3320);
            return false;
        }
        romPiece->m_romLink = kRomSide;
        // The new piece was just appended, so the count is its 1-based place. It must be read
        // before another piece is created.
        romPiece->m_ramLink = model.m_pieces.getCount();
        const char* romName = model.m_sectionNames.getStringPtr(rom.m_name);
        if (!model.m_symbols.createRamSectionSymbol(at, piece->m_module, romName ? romName : "", ram.m_name)) {
            CMMessage::instance().internalError("7541", "OB/ob_sect_ul2", __LINE__, "Can't create RAM Section Symbol",
                                                "copySectionSub()");
            return false;
        }
    }
    // The sections are linked after all pieces are made. If the ROM section is third and the RAM
    // section seventh, the ROM side holds kRomSide and 7, and the RAM side holds 3. onStart relies
    // on the kRomSide mark to see that the pair was really made.
    rom.m_romLink = kRomSide;
    rom.m_ramLink = ramIndex;
    ram.m_romLink = indexOf(model.m_sections.m_sections, &rom);
    return true;
}

// Used when the RAM section does not exist yet. The new section takes attribute and alignment from
// the ROM section, and copyPieces gives it its pieces and size. False ends the link step.
bool CDRomCommand::createRAM(OBLinkModel& model, OBSection& rom, const char* ramName) {
    int64_t name = model.m_sectionNames.addString(ramName);
    if (name < 0) return false;
    OBSectionInfo info;
    info.m_name = static_cast<uint32_t>(name);
    info.m_type = 8;
    info.m_attribute = rom.m_attribute;
    info.m_align = rom.m_align;
    CMPosition at = model.m_sections.create(info, nullptr);
    if (!at) return false;
    return copyPieces(model, rom, *OBSectionList::at(at));
}

// Fits an existing RAM section to its ROM section, then copies the pieces. A section that cannot
// be used gives a message and true, so that onStart goes on with the next pair; false comes from
// copyPieces alone.
bool CDRomCommand::notcreateRAM(OBLinkModel& model, OBSection& rom, OBSection& ram, const char* ramName) {
    CMMessage& msg = CMMessage::instance();
    // The RAM section has to be empty, because the mirrored pieces would otherwise be put behind
    // its own contents and no longer match the ROM section.
    if (ram.m_size != 0) {
        msg.putMessage(2110, ramName);
        return true;
    }
    if (ram.m_absolute == 1) {
        msg.putMessage(2111, "rom", ramName);
        return true;
    }
    uint16_t machine = model.m_elfHeader.m_machine;
    bool wzOrPq = machine == EM_WZ || machine == EM_PQ;
    // The WZ and PQ families take over the ROM attribute if the ROM section has contents;
    // otherwise the bits are joined. With ROM 2 and RAM 1 the result is 2 in the first case and 3
    // in the second.
    if (rom.m_attribute != ram.m_attribute) {
        if (wzOrPq && rom.m_size != 0) ram.m_attribute = rom.m_attribute;
        else ram.m_attribute |= rom.m_attribute;
    }
    // With ROM alignment 4 and RAM alignment 16, a WZ link with a non-empty ROM section gives the
    // RAM section 4. PQ gives 16 to both, so the ROM section changes too. Other machines give the
    // RAM section 16 and put message 1130.
    if (rom.m_align != ram.m_align) {
        uint32_t larger = rom.m_align > ram.m_align ? rom.m_align : ram.m_align;
        if (machine == EM_WZ) {
            ram.m_align = rom.m_size != 0 ? rom.m_align : larger;
        } else if (machine == EM_PQ) {
            rom.m_align = ram.m_align = larger;
        } else {
            const char* romName = model.m_sectionNames.getStringPtr(rom.m_name);
            msg.putMessage(1130, romName ? romName : "", ramName);
            ram.m_align = larger;
        }
    }
    return copyPieces(model, rom, ram);
}

// Applies the pairs in the order given. Pairs that do not fit the sections get a message and are
// skipped; -1 is kept for internal errors and for a mirror that could not be made.
int CDRomCommand::onStart(OBLinkModel& model) {
    if (m_stored != 1) return 0;
    CMMessage& msg = CMMessage::instance();
    uint16_t machine = model.m_elfHeader.m_machine;
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        cm_pollInterrupt();
        const CDRomPair* pair = static_cast<const CDRomPair*>(m_values.getNext(p));
        OBSection* rom = OBSectionList::at(model.m_sections.findListNoAster(pair->m_rom.c_str()));
        if (!rom) {
            msg.putMessage(2132, pair->m_rom.c_str(), "rom");
            continue;
        }
        // internal returns false, so the result here is -1.
        if (rom->m_pieces.isEmpty()) return internal(__LINE__) ? 0 : -1;
        if (rom->m_absolute == 1) {
            msg.putMessage(2111, "rom", pair->m_rom.c_str());
            continue;
        }
        // Objects of the PQ family may carry ROM/RAM roles of their own.
        if (machine == EM_PQ && rom->m_romLink != kUnpaired && rom->m_romLink != kRomSide) {
            // A link that is neither mark is a list place, so the section named as ROM is already
            // the RAM side of another pair.
            msg.putMessage(2113, "rom");
            continue;
        }
        OBSection* ram = OBSectionList::at(model.m_sections.findListNoAster(pair->m_ram.c_str()));
        // The ROM section already has its mirror, so nothing is copied. The option just has to
        // name the same partner; a different or absent RAM section gives 2113.
        if (machine == EM_PQ && rom->m_romLink == kRomSide) {
            if (!ram || indexOf(model.m_sections.m_sections, ram) != rom->m_ramLink) msg.putMessage(2113, "rom");
            continue;
        }
        // The same test from the other side: the RAM section already mirrors a ROM section, which
        // must be the one named here.
        if (machine == EM_PQ && ram && ram->m_romLink != kUnpaired) {
            if (ram->m_romLink != indexOf(model.m_sections.m_sections, rom)) msg.putMessage(2113, "rom");
            continue;
        }
        bool made = ram ? notcreateRAM(model, *rom, *ram, pair->m_ram.c_str())
                        : createRAM(model, *rom, pair->m_ram.c_str());
        if (!made) return -1;
        // notcreateRAM also returns true for a pair it refused. The kRomSide mark shows that the
        // link was made and that m_ramLink can be used.
        if ((machine == EM_WZ || machine == EM_PQ) && rom->m_romLink == kRomSide) {
            // The RAM side of these families is marked writable, with its pieces.
            OBSection* partner = static_cast<OBSection*>(model.m_sections.m_sections.getAtIndex(rom->m_ramLink - 1));
            if (!partner) return internal(__LINE__) ? 0 : -1;
            // This has to follow the copying, which gives the RAM pieces the attributes of their
            // ROM pieces and so would not set this bit by itself.
            partner->m_attribute |= 1;
            for (CMPosition q = partner->m_pieces.getHeadPosition(); q; q = q->m_next)
                static_cast<OBSectionSub*>(q->m_data)->m_attribute |= 1;
        }
    }
    return 0;
}

// Works for EM_PT alone and returns 1 in every case. It covers pairs whose RAM section is not in
// the model, so that references to its bounds still find a symbol.
int CDRomCommand::defineRamBoundSymbols(OBLinkModel& model) {
    if (m_stored != 1 || model.m_elfHeader.m_machine != EM_PT) return 1;
    for (CMPosition p = m_values.getHeadPosition(); p;) {
        cm_pollInterrupt();
        const CDRomPair* pair = static_cast<const CDRomPair*>(m_values.getNext(p));
        if (model.m_sections.findListNoAster(pair->m_ram.c_str())) continue;
        // For a pair D=R without a section R this defines __TOP_R and __END_R.
        model.m_symbols.defineTopEndSymbol((CMString("__TOP_") + pair->m_ram.c_str()).c_str());
        model.m_symbols.defineTopEndSymbol((CMString("__END_") + pair->m_ram.c_str()).c_str());
    }
    return 1;
}
