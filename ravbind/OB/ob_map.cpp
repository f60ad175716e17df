// The linkage list of a link: its model and its writers.
#include "OB/ob_idprotect.h"
#include "CD/cd_access.h"
#include "CD/cd_optcmds.h"
#include "OB/ob_map.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <map>
#include <new>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_linkopts.h"
#include "CD/cd_table.h"
#include "CM/cm_demangle.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "IO/io_o_mng.h"
#include "CV/cv_merge.h"
#include "OB/ob_crc.h"
#include "OB/ob_head.h"
#include "OB/ob_obj.h"
#include "OB/ob_link.h"
#include "OB/ob_sect_ul.h"
#include "OB/ob_start.h"

namespace {
bool internal(const char* code, const char* text, unsigned long line, const char* function) {
    CMMessage::instance().internalError(code, "OB/ob_map", line, text, function);
    return false;
}

std::string hex8(uint32_t v) {
    char t[16];
    snprintf(t, sizeof t, "%08x", v);
    return t;
}
std::string num8(uint32_t v) {
    char t[16];
    snprintf(t, sizeof t, "%8x", v);
    return t;
}
std::string hexN(uint32_t v) {
    char t[16];
    snprintf(t, sizeof t, "%x", v);
    return t;
}
const std::string kIndent(34, ' ');

// At most one of the normal list and the error list is written in a job.
bool g_listWritten = false;
const CVMerge* g_currentMerge = nullptr;

bool listedType(uint8_t type) {
    return type == STT_NOTYPE || type == STT_OBJECT || type == STT_FUNC || type == STT_ENTRY_POINT;
}
}  // namespace

// The first line of every list file of the linker: the title, padded to 50
// characters, and the time of the run; then the heading of the options.
bool ob_listHead(std::string& out) {
    char now[21];
    time_t t = cm_now();
    struct tm local;
    if (!cm_calendar(t, &local) || strftime(now, sizeof now, "%d-%b-%Y %H:%M:%S", &local) == 0) return false;
    out = std::string(g_cdTitle) + " (" + cm_getVersionPrefix() + g_cdVersion + ")";
    if (out.size() < 50) out.append(50 - out.size(), ' ');
    out += std::string(now) + "\n\n*** Options ***\n\n";
    return true;
}

OBMapManage::~OBMapManage() {
    for (MapSymbol* s : m_symbols) delete s;
}

void OBMapOptimizerRecords::order() {
    std::sort(m_symbols.begin(), m_symbols.end(),
              [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
}

const OBMapOptimizerFields* OBMapOptimizerRecords::find(const OBSymbol* symbol) const {
    auto at = std::lower_bound(m_symbols.begin(), m_symbols.end(), symbol,
                               [](const auto& kept, const OBSymbol* s) { return std::less<>()(kept.first, s); });
    return at != m_symbols.end() && at->first == symbol ? &at->second : nullptr;
}

uint8_t OBMapManage::showSet() {
    // The option's check has removed what the form and process cannot show and
    // filled in the form's default set.
    CDShowCommand* show = cd_showCommand();
    if (!show || !show->m_stored) return SHOW_SYMBOL | SHOW_REFERENCE;
    return static_cast<uint8_t>(show->m_items);
}

// The output sections in placement order (the start groups, then the sections no
// group holds), each with its pieces in the section's order.
bool OBMapManage::createSectionList() {
    std::vector<const OBSection*> order;
    auto add = [&order](const OBSection* s) {
        for (const OBSection* o : order)
            if (o == s) return;
        order.push_back(s);
    };
    OBStartList& start = ob_startList();
    for (CMPosition g = start.m_groups.getHeadPosition(); g; g = g->m_next)
        for (CMPosition r = OBStartList::groupAt(g)->m_records.getHeadPosition(); r; r = r->m_next)
            if (const OBSection* s = OBStartManage::at(r)->m_section) add(s);
    for (CMPosition p = m_model.m_sections.m_sections.getHeadPosition(); p; p = p->m_next) add(OBSectionList::at(p));
    for (const OBSection* s : order) {
        cm_pollInterrupt();
        MapSection section;
        const char* name = m_model.m_sectionNames.getStringPtr(s->m_name);
        if (!name) return internal("7820", "Illegal pointer", __LINE__, "OBMapSection()");
        section.m_name = name;
        section.m_start = s->m_address;
        section.m_size = s->m_size;
        section.m_end = s->m_size ? s->m_address + s->m_size - 1 : s->m_address;
        section.m_align = s->m_align;
        section.m_section = s;
        for (CMPosition p = s->m_pieces.getHeadPosition(); p; p = p->m_next) {
            const OBSectionSub* sub = static_cast<const OBSectionSub*>(p->m_data);
            if (!sub) return internal("7820", "Illegal pointer", __LINE__, "createSectionSubList()");
            MapPiece piece;
            piece.m_start = sub->m_address;
            piece.m_size = sub->m_size;
            piece.m_end = sub->m_size ? sub->m_address + sub->m_size - 1 : sub->m_address;
            piece.m_piece = sub;
            if (const OBModule* m = OBModuleList::at(sub->m_module)) {
                piece.m_fileName = m->m_fileName.c_str();
                if (m->m_fileType == FT_LIB) piece.m_area = m->m_libraryFileName.c_str();
            }
            section.m_pieces.push_back(piece);
        }
        m_sections.push_back(std::move(section));
    }
    return true;
}

// The listed symbols: defined program symbols of the types object, function,
// entry and none; each goes to its piece (absolute ones to their module), and the
// symbols of a piece are ordered by address.
bool OBMapManage::createSymbolList() {
    std::map<const OBModule*, size_t> moduleIndex;
    for (CMPosition p = m_model.m_modules.m_modules.getHeadPosition(); p; p = p->m_next) {
        const OBModule* m = OBModuleList::at(p);
        moduleIndex[m] = m_modules.size();
        MapModule entry;
        entry.m_fileName = m->m_fileName.c_str();
        if (m->m_fileType == FT_LIB) entry.m_area = m->m_libraryFileName.c_str();
        m_modules.push_back(entry);
    }
    std::map<const OBSectionSub*, MapPiece*> pieceOf;
    for (MapSection& s : m_sections)
        for (MapPiece& p : s.m_pieces) pieceOf[p.m_piece] = &p;
    for (CMPosition p = m_model.m_symbols.getList().getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const OBSymbol* s = OBSymbolList::at(p);
        if (!s || s->m_sectionIndex == SHN_UNDEF || s->m_sectionKind == 1 || !listedType(s->type())) continue;
        if (s->m_sectionIndex == SHN_COMMON) continue;
        // A symbol dropped without the optimizer's deletion (a generated one
        // the pass marked when it ended) reaches no output module: not listed.
        if ((s->m_status & 9) == 1) continue;
        uint8_t binding = s->binding();
        if (binding > STB_WEAK) return internal("7842", "Illegal symbol binding", __LINE__, "createSymbolList()");
        MapSymbol* symbol = new (std::nothrow) MapSymbol;
        if (!symbol) {
            CMMessage::instance().putMessage(3320);
            return false;
        }
        m_symbols.push_back(symbol);
        const char* raw = OBSymbolList::nameOfOffset(s->m_name);
        const char* shown = nullptr;
        demangleSymbolName(raw ? raw : "", &shown);
        symbol->m_name = shown ? shown : "";
        symbol->m_value = OBSymbolList::getValue(*s);
        symbol->m_size = s->m_size;
        symbol->m_type = s->type() == STT_OBJECT ? 1 : s->type() == STT_FUNC ? 2 : s->type() == STT_ENTRY_POINT ? 4 : 8;
        symbol->m_binding = binding == STB_LOCAL ? 1 : binding == STB_GLOBAL ? 2 : 4;
        symbol->m_symbol = s;
        // What the optimizer recorded of the symbol, kept when it released its records.
        if (const OBMapOptimizerRecords* kept = m_model.keptOptimizerRecords()) symbol->m_optimizer = kept->find(s);
        // What the optimizer deleted is listed apart, in symbol-table order.
        // Its size is the one the optimizer recorded when it deleted the symbol.
        if (s->m_status & 8) {
            if (symbol->m_optimizer && symbol->m_optimizer->m_kind == OBMapOptimizerFields::KIND_DELETED)
                symbol->m_size = symbol->m_optimizer->m_deletedSize;
            m_deletedSymbols.push_back(symbol);
            continue;
        }
        if (s->m_sectionIndex == SHN_ABS) {
            auto m = moduleIndex.find(OBModuleList::at(s->m_module));
            if (m == moduleIndex.end()) return internal("7810", "Illegal pointer", __LINE__, "relateSectionSymbol()");
            m_modules[m->second].m_absolute.push_back(symbol);
            continue;
        }
        // A symbol of a program section stands in one of its pieces: one without
        // a piece (a common the allocation gave none) would be listed nowhere.
        if (s->m_sectionKind == 0 && !s->m_piece.get())
            return internal("7841", "Illegal position", __LINE__, "editSectionTable()");
        auto piece = pieceOf.find(OBSectionSubList::at(s->m_piece));
        if (piece == pieceOf.end()) continue;  // a piece that is not output (debugging information)
        piece->second->m_symbols.push_back(symbol);
    }
    // By value; of equal values the later symbol comes first.
    for (MapSection& s : m_sections) {
        for (MapPiece& piece : s.m_pieces) {
            std::reverse(piece.m_symbols.begin(), piece.m_symbols.end());
            std::stable_sort(piece.m_symbols.begin(), piece.m_symbols.end(),
                             [](const MapSymbol* a, const MapSymbol* b) { return a->m_value < b->m_value; });
        }
    }
    return true;
}

void OBMapManage::outMappingList(std::string& out) const {
    out += "\n*** Mapping List ***\n";
    out += "\nSECTION                            START      END         SIZE   ALIGN\n\n";
    for (const MapSection& s : m_sections) {
        out += s.m_name + "\n";
        out += kIndent + hex8(s.m_start) + "  " + hex8(s.m_end) + "  " + num8(s.m_size) + "   " + hexN(s.m_align) + "\n";
    }
}

std::string OBMapManage::infoText(const MapSymbol& s) {
    static const char* const kTypes[9] = {"", "data ", "func ", "", "entry", "", "", "", "none "};
    return std::string(kTypes[s.m_type]) + (s.m_binding == 1 ? ",l" : s.m_binding == 2 ? ",g" : ",w");
}

std::string OBMapManage::countText(uint32_t count) const {
    return (m_show & SHOW_REFERENCE) ? num8(count) : std::string("       * ");
}

std::string OBMapManage::symbolLines(const MapSymbol& s) const {
    std::string info = infoText(s);
    std::string counts = countText(s.optimizer().m_count);
    // What the optimizer made, changed or moved, behind a blank.
    std::string opt;
    const uint8_t marks = s.optimizer().m_marks;
    if (m_optimize && (marks & (OBMapOptimizerFields::MARK_CREATED | OBMapOptimizerFields::MARK_CHANGED |
                                OBMapOptimizerFields::MARK_MOVED))) {
        opt = " ";
        if (marks & OBMapOptimizerFields::MARK_CREATED) opt += " cr";
        if (marks & OBMapOptimizerFields::MARK_CHANGED) opt += " ch";
        if (marks & OBMapOptimizerFields::MARK_MOVED) opt += " mv";
    }
    return "  " + s.m_name + "\n" + kIndent + hex8(s.m_value) + "  " + num8(s.m_size) + "   " + info + "  " + counts +
           opt + "\n";
}

void OBMapManage::outSymbolList(std::string& out) const {
    out += "\n*** Symbol List ***\n";
    out += "\nSECTION=\n";
    out += "FILE=                               START        END    SIZE\n";
    out += "  SYMBOL                            ADDR        SIZE    INFO      COUNTS  OPT\n";
    for (const MapSection& s : m_sections) {
        cm_pollInterrupt();
        bool sectionWritten = false;
        bool pairWritten = false;
        bool runStart = false;
        std::string area;
        uint32_t start = 0, end = 0, size = 0;
        int answer = 0;
        for (size_t i = 0; i < s.m_pieces.size(); ++i) {
            const MapPiece& piece = s.m_pieces[i];
            runStart = false;
            if (piece.m_area.empty()) {
                area.clear();
                start = piece.m_start;
                end = piece.m_end;
                size = piece.m_size;
                pairWritten = false;
            } else if (piece.m_area != area || i == 0 || s.m_pieces[i - 1].m_area != area) {
                // A run of pieces from one library: the range of all that library's
                // pieces in this section.
                area = piece.m_area;
                runStart = true;
                pairWritten = false;
                bool first = true, symbols = false;
                uint32_t lastEnd = 0;
                for (const MapPiece& p : s.m_pieces) {
                    if (p.m_area != area) continue;
                    if (first) start = p.m_start;
                    first = false;
                    lastEnd = p.m_start + p.m_size;
                    symbols = symbols || !p.m_symbols.empty();
                }
                size = lastEnd - start;
                end = size ? lastEnd - 1 : start;
                answer = symbols ? 1 : size ? 2 : 3;
            }
            bool listed = !piece.m_symbols.empty() || (piece.m_area.empty() && piece.m_size != 0) ||
                          (runStart && answer == 2);
            if (!listed) continue;
            if (!sectionWritten) out += "\nSECTION=" + s.m_name + "\n";
            sectionWritten = true;
            if (!pairWritten) {
                out += "FILE=" + piece.m_fileName + "\n";
                out += kIndent + hex8(start) + "  " + hex8(end) + "  " + num8(size) + "\n";
            }
            pairWritten = !piece.m_area.empty();
            for (const MapSymbol* symbol : piece.m_symbols) out += symbolLines(*symbol);
        }
    }
    outAbsoluteSymbols(out);
}

void OBMapManage::outAbsoluteSymbols(std::string& out) const {
    bool any = false;
    std::string lastArea;
    for (const MapModule& m : m_modules) {
        if (m.m_absolute.empty()) continue;
        if (!any) out += "\nAbsolute value symbols\n";
        any = true;
        if (m.m_area.empty() || m.m_area != lastArea) out += "FILE=" + m.m_fileName + "\n";
        lastArea = m.m_area;
        for (const MapSymbol* symbol : m.m_absolute) out += symbolLines(*symbol);
    }
}

// The optimizer's lists: what it deleted, the variables reached by 8-bit and by
// 16-bit absolute accesses and the functions whose calls it counted, each in
// symbol-table order.  Without the optimizer's records they hold their
// headings only.
void OBMapManage::outOptimizerLists(std::string& out) const {
    uint16_t machine = m_model.m_elfHeader.m_machine;
    if (machine == 88 || machine == 120) return;
    out += "\n*** Delete Symbols ***\n";
    out += "\nSYMBOL                                SIZE    INFO\n";
    if (m_show & SHOW_SYMBOL) {
        if (!m_deletedSymbols.empty()) out += "\n";
        for (const MapSymbol* s : m_deletedSymbols) out += s->m_name + "\n" + kIndent + num8(s->m_size) + "    " + infoText(*s) + "\n";
    }
    if (machine == 117 || machine == 173) return;
    using Fields = OBMapOptimizerFields;
    out += "\n*** Variable Accessible with Abs8 ***\n";
    out += "\nSYMBOL                                SIZE    COUNTS  OPTIMIZE\n";
    outOptimizerKindRows(out, Fields::KIND_ABS8, Fields::MARK_ABS8);
    out += "\n*** Variable Accessible with Abs16 ***\n";
    out += "\nSYMBOL                                SIZE    COUNTS  OPTIMIZE\n";
    outOptimizerKindRows(out, Fields::KIND_ABS16, Fields::MARK_ABS16);
    out += "\n*** Function Call ***\n";
    out += "\nSYMBOL                              COUNTS  OPTIMIZE\n";
    outOptimizerKindRows(out, Fields::KIND_CALL, Fields::MARK_CALL);
}

// The symbols of one of the optimizer's kinds with their counts (the accesses
// of a variable, behind its size, or the calls of a function); "done" where
// the optimizer gave the accesses or the calls the kind's form (applied).
void OBMapManage::outOptimizerKindRows(std::string& out, uint8_t kind, uint8_t applied) const {
    const bool calls = kind == OBMapOptimizerFields::KIND_CALL;
    bool first = true;
    for (const MapSymbol* s : m_symbols) {
        const OBMapOptimizerFields& o = s->optimizer();
        if (o.m_kind != kind) continue;
        if (first) out += "\n";
        first = false;
        out += s->m_name + "\n" + kIndent;
        if (!calls) out += num8(s->m_size) + "  ";
        out += countText(calls ? o.m_callCount : o.m_accessCount);
        if (m_optimize && (o.m_marks & applied)) out += "  done";
        out += "\n";
    }
}

void OBMapManage::outTotalSectionSize(std::string& out) const {
    uint32_t ramData = 0, romData = 0, program = 0;
    ob_totalSizes(m_model.m_sections, ramData, romData, program);
    out += "\n*** Total Section Size ***\n";
    out += CMMessage::totalSizeText(ramData, romData, program).c_str();
}

namespace {
// The CRC that a conversion stored, with the address the crc option gave.
bool outCRCcode(const OBCrc* crc, std::string& out) {
    CDCrcCommand* command = cd_crcCommand();
    if (!command || !crc) return internal("7818", "Cannot Access to crc Command Instance", __LINE__, "outCRCcode()");
    out += "\n*** CRC Code ***\n";
    if (!crc->m_generated) return true;
    // The code is listed as four digits: only a 16-bit CRC has that form.
    if (command->getCrcSize() != 2) return internal("7819", "Illegal CRC code size ", __LINE__, "outCRCcode()");
    char text[64];
    snprintf(text, sizeof text, "\nCODE    : %04x\nADDRESS : %08x\n", crc->getCRC(), command->m_address);
    out += text;
    return true;
}
}  // namespace

// The ID code and the protect (or OFSREG) code of a PQ or PY output: the fixed
// addresses of the output's model with the values written there, or the bytes
// the linked image holds where no object gave one ("--" where no program piece
// covers an address), and the ID code's text.
bool OBMapManage::outIdCodeInformation(std::string& out) const {
    const OBElfHeader& header = m_model.m_elfHeader;
    if (header.m_machine != EM_PQ && header.m_machine != EM_PY) return true;
    CDCommand* form = getCommandByID(CD_CMD_FORM);
    if (form && static_cast<CDFormCommand*>(form)->m_form == CD_FORM_RELOCATE) return true;
    OBIdProtect::Info info;
    if (!ob_idProtect().getIdProtectInfo(m_model, info)) return false;
    out += "\n*** ID code information ***\n";
    out += "\nCHARACTOR STRING=\"" + info.m_text + "\"";
    out += "\nNUMERICAL VALUE=\n";
    for (int i = 0; i < 7; ++i) out += "  " + info.m_address[i] + ": " + info.m_value[i] + "\n";
    out += "\n*** Protect code or OFSREG code information ***\n\n";
    out += "  " + info.m_protectAddress + ": " + info.m_protectValue + "\n";
    return true;
}

int OBMapManage::handleList(const OBCrc* crc) {
    cm_pollInterrupt();
    g_listWritten = true;
    CDListCommand* list = cd_listCommand();
    if (!list) return internal("7810", "Illegal pointer", __LINE__, "handleList()");
    if (!list->m_stored || list->m_fileName.isEmpty()) return 1;
    m_show = showSet();
    // The option checks leave the section item to the librarian's list and give
    // this list only the forms of a link, a conversion or a strip.
    const CDFormCommand* form = cd_formCommand();
    if (m_show == SHOW_SECTION || (form && (form->m_form == CD_FORM_OBJECT || form->m_form == CD_FORM_LIBRARY)))
        return internal("7812", "Illegal commad parameter", __LINE__, "checkCommand()");
    m_optimize = optimizeFlag();
    std::string head;
    if (!ob_listHead(head)) return internal("7813", "Illegal time", __LINE__, "outHeaderMessage()");
    if (!createSectionList()) return 0;
    std::string body;
    // A stripped file's list says what the run did, not what the file holds.
    CDCommand* strip = getCommandByID(CD_CMD_STRIP);
    const bool stripped = strip && strip->m_stored;
    const bool dump = stripped ? cd_checkItem("MAP", 3) : crc ? cd_checkItem("MAP", 1) || cd_checkItem("MAP", 2)
                                                              : cd_checkItem("MAP", 1);
    if (stripped) {
        int written = ob_writeListFile(list->m_fileName.c_str(), head, body);
        if (written && dump) dumpMapManage();
        return written;
    }
    outMappingList(body);
    if (m_show & SHOW_TOTAL_SIZE) outTotalSectionSize(body);
    CDCommand* crcOption = getCommandByID(CD_CMD_CRC);
    if (crc && crcOption && crcOption->m_stored && !outCRCcode(crc, body)) return 0;
    if (!outIdCodeInformation(body)) return 0;
    if (m_show != 0) {
        if (!createSymbolList()) return 0;
        if (m_show & (SHOW_SYMBOL | SHOW_REFERENCE)) {
            outSymbolList(body);
            outOptimizerLists(body);
        }
        if ((m_show & SHOW_VECTOR) && !outVectorLists(body)) return 0;
        if (m_show & SHOW_XREFERENCE) {
            if (!createXrefModel()) return 0;
            runTracer();
            if (!outCrossReference(body)) return 0;
        }
    }
    int written = ob_writeListFile(list->m_fileName.c_str(), head, body);
    if (written && dump) dumpMapManage();
    return written;
}

void OBMapManage::dumpMapSymbol(const MapSymbol& s) const {
    printf("            %s\n", s.m_name.c_str());
    printf("            Address  =[%x] ", s.m_value);
    printf(" Size     =[%x] ", s.m_size);
    printf(" Type     =[%d] ", s.m_type);
    printf(" Binding  =[%d]\n", s.m_binding);
    const OBMapOptimizerFields& o = s.optimizer();
    printf("            Opt type =[%d] ", o.m_kind);
    printf(" Opt cnt  =[%d] ", static_cast<int>(o.m_count));
    printf(" Opt inf  =[%d]\n", o.m_marks);
    printf("            del size =[%d] ", static_cast<int>(o.m_deletedSize));
    printf(" abs cnt  =[%d] ", static_cast<int>(o.m_accessCount));
    printf(" func cnt =[%d]\n", static_cast<int>(o.m_callCount));
}

bool OBMapManage::optimizeFlag() {
    CDCommand* optimize = getCommandByID(CD_CMD_OPTIMIZE);
    return optimize && optimize->m_stored == 1 && !optimize->m_negated;
}

void OBMapManage::dumpMapManage() const {
    printf("\n<<<<<Map Manage>>>>>\n");
    if (m_show == 0) printf("  show[OFF],");
    else if (m_show == SHOW_SYMBOL) printf("  show[SYMBOL],");
    else if (m_show == SHOW_REFERENCE) printf("  show[REFERENCE],");
    CDCommand* strip = getCommandByID(CD_CMD_STRIP);
    printf("%s", strip && strip->m_stored ? "strip[ON]," : "strip[OFF],");
    printf("%s", optimizeFlag() ? "optimize[ON]," : "optimize[OFF],");
    const CDFormCommand* form = cd_formCommand();
    const bool relocatable = form && (form->m_form == CD_FORM_RELOCATE || form->m_form == CD_FORM_SECTREL ||
                                      form->m_form == CD_FORM_DOBJ);
    printf("%s", relocatable ? "form[REL]\n" : "form[ABS]\n");
    for (const MapSection& section : m_sections) {
        cm_pollInterrupt();
        printf("\n    <<<Section>>>\n");
        printf("    %s\n", section.m_name.c_str());
        printf("      Start =[%x] ", section.m_start);
        printf(" End   =[%x] ", section.m_end);
        printf(" Size  =[%x] ", section.m_size);
        printf(" Align =[%x]\n", section.m_align);
        for (const MapPiece& piece : section.m_pieces) {
            printf("\n        <<Section Sub>>\n");
            printf("        %s\n", section.m_name.c_str());
            printf("        Start =[%x] ", piece.m_start);
            printf(" End   =[%x] ", piece.m_end);
            printf(" Size  =[%x] ", piece.m_size);
            printf(" Align =[%x]\n", section.m_align);
            printf("        module   =[%s]\n\n", piece.m_fileName.c_str());
            printf("            <Symbol in SectionSub>\n");
            for (const MapSymbol* s : piece.m_symbols) dumpMapSymbol(*s);
        }
    }
    if (!m_modules.empty()) {
        printf("\n    absolute symbol value\n");
        for (const MapModule& module : m_modules) {
            printf("\n        module   =[%s]\n\n", module.m_fileName.c_str());
            for (const MapSymbol* s : module.m_absolute) dumpMapSymbol(*s);
        }
    }
    printf("\n    Symbol List\n");
    for (const MapSymbol* s : m_symbols) dumpMapSymbol(*s);
    if (!m_xrefModules.empty()) {
        printf("\n    OBMapRelocation List\n");
        for (const XrefModule& module : m_xrefModules) {
            printf("        module=[%s]\n", module.m_fileName.c_str());
            for (const MapSymbol* s : module.m_symbols) {
                const char* raw = nullptr;
                if (s->m_symbol) {
                    OBString* names = m_model.m_symbols.names();
                    raw = names ? names->getStringPtr(s->m_symbol->m_name) : nullptr;
                }
                printf("            %s\n", raw ? raw : s->m_name.c_str());
                for (const MapReference& r : s->m_references) {
                    printf("                OB(m_offset)=%08x", r.m_location);
                    for (const MapReference& t : r.m_traced) printf(", DA(m_offset)=%08x", t.m_location);
                    printf("\n");
                }
            }
        }
    }
    fflush(stdout);
}

int ob_writeListFile(const char* name, const std::string& head, const std::string& body) {
    IOCompleteFile file(name);
    if (!file.open() || !file.write(head.data(), static_cast<uint32_t>(head.size()))) return 0;
    CDCommandExecutor* executor = cd_getExecutor();
    bool ok = !executor || executor->writeOptions(file.getFile());
    const char* errors = "\n*** Error information ***\n";
    ok = ok && file.write(errors, static_cast<uint32_t>(strlen(errors)));
    ok = ok && CMMessage::instance().writeMessages(file.getFile());
    ok = ok && file.write(body.data(), static_cast<uint32_t>(body.size()));
    if (!ok) {
        file.abandon();
        CMMessage::instance().putMessage(3302, name);
        return 0;
    }
    return file.commit() ? 1 : 0;
}

void OBMapManage::setCurrentMerge(const CVMerge* merge) { g_currentMerge = merge; }
void OBMapManage::resetForNextJob() {
    ob_clearCapturedRelocations();
    g_listWritten = false;
    g_currentMerge = nullptr;
}

namespace {
std::string mergeLine(const char* format, uint32_t start, uint32_t end, uint32_t size) {
    char text[96];
    snprintf(text, sizeof text, format, start, end, size);
    return text;
}
const char* kMergeColumns = "FILE               START            END              SIZE\n";
}  // namespace

int OBMapManage::handleListMerge(const CVMerge* merge) {
    g_listWritten = true;
    CDListCommand* list = cd_listCommand();
    if (!list) return internal("7810", "Illegal pointer", __LINE__, "handleListMerge()") ? 0 : -1;
    if (!list->m_stored) return 0;
    if (list->m_fileName.isEmpty()) return -1;
    std::string head;
    if (!ob_listHead(head)) return internal("7813", "Illegal time", __LINE__, "outHeaderMessage()") ? 0 : -1;
    std::string body;
    if (merge) {
        body += "\n*** Entry address ***\n";
        if (merge->m_ulEntry != 0) body += hex8(merge->m_ulEntry) + "\n";
        body += "\n*** Combine information ***\n";
        for (size_t i = 0; i < merge->m_runs.size(); ++i) {
            cm_pollInterrupt();
            const CVMergeRun& run = merge->m_runs[i];
            if (i == 0) body += kMergeColumns;
            body += run.m_file + "\n";
            body += mergeLine("                   %08x         %08x         %x\n", run.m_start, run.m_end, run.m_size);
        }
        body += "\n*** Conflict information ***\n";
        for (size_t i = 0; i < merge->m_overlaps.size(); ++i) {
            cm_pollInterrupt();
            const CVMergeOverlap& o = merge->m_overlaps[i];
            if (i == 0) body += kMergeColumns;
            body += "Conflict " + std::to_string(i + 1) + "\n";
            body += mergeLine("                   %08x         %08x         %x\n", o.m_start, o.m_end, o.m_size);
            body += o.m_first + "\n" + o.m_second + "\n\n";
        }
        body += "\n";
    }
    return ob_writeListFile(list->m_fileName.c_str(), head, body) ? 0 : -1;
}

int OBMapManage::handleErrorList() {
    if (g_listWritten) return 1;
    g_listWritten = true;
    CDCommand* form = getCommandByID(CD_CMD_FORM);
    CMMainFrame* frame = CMMainFrame::instance();
    if (!frame || !frame->m_model || !form) return 0;
    if (g_currentMerge) return handleListMerge(g_currentMerge) == 0;
    // The librarian's list is its own.
    int value = static_cast<CDFormCommand*>(form)->m_form;
    if (value == CD_FORM_LIBRARY || value == CD_FORM_OBJECT || getCommandByID(CD_CMD_EXTRACT)->m_stored) return 1;
    bool strip = getCommandByID(CD_CMD_STRIP)->m_stored;
    CDListCommand* list = cd_listCommand();
    if (!list || !list->m_stored || list->m_fileName.isEmpty()) return 1;
    std::string head;
    if (!ob_listHead(head)) return 0;
    std::string body;
    OBLinkModel& model = *frame->m_model;
    // The mapping list only once the sections have their addresses; a strip's
    // list is the head part alone.
    if (!strip && (model.m_symbols.m_absoluteValues || model.m_symbols.m_relocatableValues)) {
        OBMapManage map(model);
        map.m_show = showSet();
        if (map.createSectionList()) {
            map.outMappingList(body);
            if (map.m_show & SHOW_TOTAL_SIZE) map.outTotalSectionSize(body);
        }
    }
    return ob_writeListFile(list->m_fileName.c_str(), head, body);
}
