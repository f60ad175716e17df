// The symbol address file.  The sections named by fsymbol are taken in the
// option's order; each gets the global symbols defined in it (walked in the order
// of the global name hash, then sorted by address, equal addresses keeping that
// order), and the whole text is built in memory and written through a temporary
// file, so an aborted run leaves no half-written file.
#include "IO/io_fsym.h"
#include "CD/cd_access.h"

#include <algorithm>
#include <ctime>
#include <cstring>
#include <vector>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "IO/io_o_mng.h"
#include "OB/ob_hash.h"
#include "OB/ob_link.h"
#include "OB/ob_modul.h"
#include "OB/ob_sect.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"

namespace {
bool deleted(const OBSymbol& s) { return (s.m_status & 9) != 0; }
// When a link leads to a local definition, these types decide its fate in collectSectionSymbols:
// one of a plain type needs support from the same name group, one of another type is taken at
// once.
bool plainType(const OBSymbol& s) {
    uint8_t t = s.type();
    return t == STT_NOTYPE || t == STT_OBJECT || t == STT_FUNC || t == MORDASK_STT_BIT_SYMBOL;
}
void internal(const char* code, int line, const char* reason, const char* function) {
    CMMessage::instance().internalError(code, "IO/io_fsym", static_cast<unsigned long>(line), reason, function);
}
IOFSymbol::SectionRecord* recordAt(CMPosition p) { return static_cast<IOFSymbol::SectionRecord*>(p->m_data); }
// Each record goes with its own list, but the symbols in that list are borrowed from the symbol
// list and stay. Emptying records leaves no pointer to a deleted record.
void freeRecords(CMList& records) {
    for (CMPosition p = records.getHeadPosition(); p; p = p->m_next) delete recordAt(p);
    records.removeAll();
}
}  // namespace

CMString IOFSymbol::nameOf(const OBSymbol* symbol) {
    const char* n = OBSymbolList::nameOfOffset(symbol->m_name);
    return CMString(n ? n : "");
}

CMString IOFSymbolKX::setSymbolAddressString(const OBSymbol* symbol) {
    if (!symbol) {
        internal("0224", __LINE__, "parameter pclsSym is NULL", "IOFSymbolKX::setSymbolAddressString()");
        return CMString("");
    }
    return nameOf(symbol) + CMString::format(": .equ h'%08lx", static_cast<unsigned long>(OBSymbolList::getValue(*symbol)));
}

CMString IOFSymbolVN::setSymbolAddressString(const OBSymbol* symbol) {
    if (!symbol) {
        internal("0225", __LINE__, "parameter pclsSym is NULL", "IOFSymbolVN::setSymbolAddressString()");
        return CMString("");
    }
    return nameOf(symbol) + CMString::format(": .equ h'%08lx", static_cast<unsigned long>(OBSymbolList::getValue(*symbol)));
}

// Nine digits put a zero ahead of any 32-bit value, so that 0xffff0000 is written 0ffff0000h and
// the number begins with a digit, not a letter, before its h suffix.
CMString IOFSymbolWZ::setSymbolAddressString(const OBSymbol* symbol) {
    if (!symbol) {
        internal("0226", __LINE__, "parameter pclsSym is NULL", "IOFSymbolWZ::setSymbolAddressString()");
        return CMString("");
    }
    return nameOf(symbol) + CMString::format(" .equ %09lxh", static_cast<unsigned long>(OBSymbolList::getValue(*symbol)));
}

// Walks the names of each bucket and, within a name, the entries that share it. The result is true
// once symbols are appended and false when the section yields none.
bool IOFSymbol::collectSectionSymbols(CMList& symbols, const OBSection& section) {
    OBSymbolHash* hash = m_model.m_symbols.getHash(1);
    std::vector<OBSymbol*> chosen;
    for (uint32_t b = 0; hash && b < OBSymbolHash::BUCKETS; ++b) {
        for (OBSymbolHashSub head = hash->getBucket(b); head; head = head.nextInBucket()) {
            for (OBSymbolHashSub e = head; e; e = e.next()) {
                cm_pollInterrupt();
                OBSymbol* s = OBSymbolList::at(e.position());
                if (!s || deleted(*s)) continue;
                OBSymbol* candidate = nullptr;
                // A global entry that is neither undefined nor common stands for itself; another
                // entry counts only through the definition it is linked to, and an unlinked one is
                // passed over.
                if (s->binding() == STB_GLOBAL && s->m_sectionIndex != SHN_UNDEF && s->m_sectionIndex != SHN_COMMON) {
                    candidate = s;
                } else {
                    OBSymbol* d = s->m_linkStatus == 1 ? OBSymbolList::at(s->m_link) : nullptr;
                    if (!d) continue;
                    if (d->binding() != STB_LOCAL || !plainType(*d)) {
                        candidate = d;
                    } else {
                        // A local definition of a plain type is accepted only if a later entry of
                        // the same name leads to a symbol that is not local or not plain. An
                        // undefined entry is first followed to its definition; d is what gets
                        // listed, not the symbol that confirmed it.
                        for (OBSymbolHashSub f = e.next(); f && !candidate; f = f.next()) {
                            OBSymbol* t = OBSymbolList::at(f.position());
                            if (t && t->m_sectionIndex == SHN_UNDEF && t->type() <= STT_FUNC)
                                t = t->m_linkStatus == 1 ? OBSymbolList::at(t->m_link) : nullptr;
                            if (t && (t->binding() != STB_LOCAL || !plainType(*t))) candidate = d;
                        }
                        if (!candidate) continue;
                    }
                }
                if (deleted(*candidate) || candidate->m_sectionKind == 1) continue;
                const OBSectionSub* piece = OBSectionSubList::at(candidate->m_piece);
                if (!piece || piece->m_owner != &section) continue;
                // Several references may be linked to one definition; without this test its name
                // would be exported and equated more than once.
                if (std::find(chosen.begin(), chosen.end(), candidate) != chosen.end()) continue;
                CMString name = nameOf(candidate);
                // The limit leaves room for the equate: in the KX form 8175 characters of name and
                // 17 of colon, directive and eight digits make the line limit 8192, in the WZ form
                // 8174 and 16 make 8190. A longer name costs that symbol its place, with message
                // 2340, and the walk goes on.
                if (static_cast<uint32_t>(name.getLength()) > getMaxNameLength()) {
                    const OBModule* m = OBModuleList::at(candidate->m_module);
                    CMString shown = name.getLength() > 20 ? name.left(20) + "..." : name;
                    CMString sectionName(m_model.m_sectionNames.getStringPtr(section.m_name));
                    CMMessage::instance().putMessage(2340, m ? m->getDisplayName().c_str() : "", sectionName.c_str(),
                                                     shown.c_str());
                    continue;
                }
                chosen.push_back(candidate);
            }
        }
    }
    if (chosen.empty()) return false;
    std::stable_sort(chosen.begin(), chosen.end(), [](const OBSymbol* a, const OBSymbol* b) {
        return OBSymbolList::getValue(*a) < OBSymbolList::getValue(*b);
    });
    for (OBSymbol* s : chosen)
        if (!symbols.addTail(s)) {
            CMMessage::instance().putMessage(3320);
            return false;
        }
    return true;
}

int IOFSymbol::setOutputFsymList(const CMList& sectionNames, CMList& records, bool& some) {
    some = false;
    for (CMPosition p = sectionNames.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const char* name = static_cast<CDTextItem*>(p->m_data)->m_text.c_str();
        SectionRecord* record = new (std::nothrow) SectionRecord;
        // Once in the list, a record is reached by the caller's freeRecords; one that the list did
        // not take must be deleted here.
        if (!record || !records.addTail(record)) {
            delete record;
            CMMessage::instance().putMessage(3320);
            return -1;
        }
        record->m_name = name;
        // A name without a section gets message 1100 but keeps its empty record, so it still
        // appears in the file's header and under its own section heading.
        OBSection* section = OBSectionList::at(m_model.m_sections.findListNoAster(name));
        if (!section) {
            CMMessage::instance().putMessage(1100, name, "fsymbol");
            continue;
        }
        if (collectSectionSymbols(record->m_symbols, *section)) some = true;
    }
    return 0;
}

int IOFSymbol::writeHeader(CMString& text, const CMList& records) {
    time_t now = cm_now();
    if (now == static_cast<time_t>(-1)) {
        internal("0220", __LINE__, "time error", "IOFSymbol::writeHeader()");
        return -1;
    }
    struct tm local;
    if (!cm_calendar(now, &local)) {
        internal("0221", __LINE__, "local time error", "IOFSymbol::writeHeader()");
        return -1;
    }
    text += CMString::format(";%s %d.%02d.%02d\n", "DEDOVERIDU VURIDAV EDEDOV GENERATED FILE", local.tm_year + 1900,
                             local.tm_mon + 1, local.tm_mday);
    CMString line(";fsymbol = ");
    // The count starts at 11, the length of the text already in the line. A piece that would pass
    // the limit moves whole to a new line, which opens with a semicolon to stay a comment: at
    // column 8185 a piece of 8 characters would pass 8192 and is moved.
    uint32_t column = 11;
    for (CMPosition p = records.getHeadPosition(); p; p = p->m_next) {
        CMString piece = recordAt(p)->m_name;
        if (p->m_next) piece += ", ";
        uint32_t length = static_cast<uint32_t>(piece.getLength());
        if (column + length > getMaxLineLength()) {
            line += "\n;";
            line += piece;
            column = length;
        } else {
            line += piece;
            column += length;
        }
    }
    line += "\n\n";
    text += line;
    return 0;
}

void IOFSymbol::writeSymbols(CMString& text, const CMList& symbols) {
    for (CMPosition p = symbols.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBSymbol* s = static_cast<const OBSymbol*>(p->m_data);
        text += getExportDirective();
        text += nameOf(s);
        text += "\n";
        text += setSymbolAddressString(s);
        text += "\n";
    }
}

void IOFSymbol::writeSections(CMString& text, const CMList& records) {
    for (CMPosition p = records.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const SectionRecord* r = recordAt(p);
        text += ";SECTION NAME = ";
        // 16 is the length of the heading just written, so with a limit of 8192 a section name of
        // more than 8176 characters goes to a comment line of its own.
        if (16 + static_cast<uint32_t>(r->m_name.getLength()) > getMaxLineLength()) text += "\n;";
        text += r->m_name;
        text += "\n";
        writeSymbols(text, r->m_symbols);
    }
    text += " .end\n";
}

int IOFSymbol::outputFsymbolFile(const CMList& sectionNames) {
    CMList records;
    bool some = false;
    if (setOutputFsymList(sectionNames, records, some) != 0) {
        freeRecords(records);
        return -1;
    }
    // Finding no symbol at all is only reported: the file is still written, with its header,
    // section headings and closing .end.
    if (!some) CMMessage::instance().putMessage(1150, "fsymbol");
    const char* first = cd_outputCommand()->getFirstFileName();
    CMString name(first ? first : "");
    splitPathName(name, "fsy");
    CMString text;
    int result = writeHeader(text, records);
    if (result == 0) {
        writeSections(text, records);
        if (!io_writeComplete(name.c_str(), reinterpret_cast<const uint8_t*>(text.c_str()),
                              static_cast<uint32_t>(text.getLength())))
            result = -1;
    }
    freeRecords(records);
    return result;
}
