// The message store: lookup, levels and suppression, the stored-message list, the
// stop rule and printing.
#include "CM/cm_message.h"

#include <new>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "IO/io_file.h"

namespace {
// Queues numbered reports and decides which of them end the run. putMessage finds the number in
// the table, drops it if its state is 1, queues a record and, when stops() says so, goes on to
// stop(), which empties the queue to stdout and leaves through exitLinker. Levels and states sit
// in two arrays that run parallel to the table, so each lookup or change first turns a number into
// a table index. The level is read when a message arrives and again when it is printed, so a
// change made in between affects messages already waiting.
const char kLevelLetters[] = "IWEF-";

// The twelve messages that mark the output as erroneous for the error list.
bool isOutputErrorNumber(uint32_t n) {
    static const uint32_t numbers[] = {2017, 2311, 2320, 2321, 2322, 2323,
                                       2330, 2331, 2332, 2401, 2410, 2416};
    for (uint32_t v : numbers)
        if (v == n) return true;
    return false;
}
}  // namespace

CMMessage& CMMessage::instance() {
    static CMMessage store;
    return store;
}

CMMessage::CMMessage() {
    // The end mark sets the count. A level is the thousands digit of the number, capped at 4, so
    // 2310 counts under level 2 and 4000 under level 4.
    while (g_cmMessageTable[m_entryCount].m_number != 0xFFFFFFFFu) {
        uint32_t lv = g_cmMessageTable[m_entryCount].m_number / 1000;
        if (lv > 4) lv = 4;
        ++m_levelCount[lv];
        ++m_entryCount;
    }
    m_firstNumber = g_cmMessageTable[0].m_number;
    // This reads the entry before the end mark, so the table needs at least one real entry.
    m_lastNumber = g_cmMessageTable[m_entryCount - 1].m_number;
    m_state = static_cast<uint32_t*>(calloc(m_entryCount, sizeof(uint32_t)));
    m_level = static_cast<uint32_t*>(calloc(m_entryCount, sizeof(uint32_t)));
    // putMessage works through both arrays, so a failure to allocate them is printed directly and
    // ends the process here.
    if (!m_state || !m_level) {
        printf("** L3320 (F) Memory overflow\n");
        printf("\nDedoveridu Vuridav Ededov Abort\n");
        fflush(stdout);
        exit(1);
    }
    reset();
}

CMMessage::~CMMessage() {
    clearStore();
    clearTotalSizeReports();
    free(m_state);
    free(m_level);
    free(m_position);
}

uint32_t CMMessage::indexOf(uint32_t number) const {
    for (uint32_t i = 0; i < m_entryCount; ++i)
        if (g_cmMessageTable[i].m_number == number) return i;
    return m_entryCount;
}

// Drops waiting messages and size reports without printing them, and takes every level back to the
// one its number implies, undoing changeLevel and setState. The installed list writer stays.
void CMMessage::reset() {
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        m_state[i] = 0;
        uint32_t lv = g_cmMessageTable[i].m_number / 1000;
        m_level[i] = lv > 4 ? 4 : lv;
    }
    m_errorStop = 1;
    clearStore();
    clearTotalSizeReports();
    m_outputError = 0;
}

void CMMessage::clearStore() {
    // The list holds bare pointers, so the records have to be deleted before removeAll forgets
    // them. The position moves on before its record goes.
    for (CMPosition p = m_stored.getHeadPosition(); p;) delete static_cast<Stored*>(m_stored.getNext(p));
    m_stored.removeAll();
}

// An unknown number gives an empty text and the letter '-'. Number 20 at level 0 starts as "**
// L0020 (I) ", padded to four digits.
CMString CMMessage::render(uint32_t number, const char* a1, const char* a2, const char* a3) const {
    uint32_t i = indexOf(number);
    const char* text = i < m_entryCount ? g_cmMessageTable[i].m_text : "";
    uint32_t lv = i < m_entryCount ? m_level[i] : 4;
    char prefix[32];
    snprintf(prefix, sizeof prefix, "** L%04u (%c) ", number, kLevelLetters[lv]);
    CMString out(prefix);
    const char* args[3] = {a1, a2, a3};
    int next = 0;
    for (const char* p = text; *p; ++p) {
        // Only "%s" is replaced; another percent sign is copied as it stands. A null argument adds
        // nothing but still uses up its place, and a fourth "%s" vanishes. Inserted arguments are
        // not scanned again.
        if (p[0] == '%' && p[1] == 's') {
            if (next < 3 && args[next]) out += args[next];
            ++next;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

void CMMessage::printOne(const Stored& s) const {
    fflush(nullptr);
    CMString line = render(s.m_number, s.m_arg[0].c_str(), s.m_arg[1].c_str(), s.m_arg[2].c_str());
    fputs(line.c_str(), stdout);
    fputs("\n", stdout);
    fflush(stdout);
}

bool CMMessage::stops(uint32_t number) const {
    // Numbers from 3000 up stop whatever their level and whatever m_errorStop says. Below that the
    // current level counts: 1100 raised to level 2 stops, 2310 lowered to level 1 does not.
    if (number > 2999) return true;
    uint32_t i = indexOf(number);
    return m_errorStop == 1 && i < m_entryCount && m_level[i] >= 2;
}

void CMMessage::putMessage(uint32_t number, const char* a1, const char* a2, const char* a3) {
    uint32_t i = indexOf(number);
    CMString codeArgs[3];
    // An unknown number is reported as 4000 with the place of this check. codeArgs owns the
    // strings because a1 to a3 must stay valid until they are copied into the record. 4000 itself
    // must be in the table, as its index is used without another test.
    if (i == m_entryCount) {
        codeArgs[0] = "1020";
        codeArgs[1] = makeErrorPosition(__FILE__, __LINE__, "Error number abnormal.");
        codeArgs[2] = "CMMessage::putMessage";
        number = 4000;
        i = indexOf(number);
        a1 = codeArgs[0].c_str();
        a2 = codeArgs[1].c_str();
        a3 = codeArgs[2].c_str();
    }
    // This comes before the marking and the stop test, so a suppressed message has no effect at
    // all.
    if (m_state[i] == 1) return;
    if (isOutputErrorNumber(number)) m_outputError = 1;
    Stored* rec = new (std::nothrow) Stored;
    // With no record to queue, the waiting messages are printed first to keep the order, then this
    // one from a record on the stack, and the run ends.
    if (!rec || !m_stored.addTail(rec)) {
        delete rec;
        flushMessage();
        Stored direct;
        direct.m_number = number;
        direct.m_arg[0] = a1;
        direct.m_arg[1] = a2;
        direct.m_arg[2] = a3;
        printOne(direct);
        printf("** L3320 (F) Memory overflow\n");
        CMMainFrame::exitLinker(1);
    }
    rec->m_number = number;
    rec->m_arg[0] = a1;
    rec->m_arg[1] = a2;
    rec->m_arg[2] = a3;
    if (!stops(number)) return;
    stop(true);
}

void CMMessage::stop(bool withList) {
    // A stop that an interrupt caused (a child the terminal interrupted too)
    // ends as the interrupt; an interrupted run writes no list, so the list of
    // an earlier run stays.
    if (CMInterruptFlag::instance().get() == 1) cm_pollInterrupt();
    if (CMInterruptFlag::instance().get() == 2) withList = false;
    // The writer runs before flushMessage because the flush empties the store that writeMessages
    // reads. The flag covers a message that stops the run while the list is being written: it
    // skips the writer and goes straight to the flush.
    if (withList && !m_writingErrorList && m_errorListWriterFactory) {
        m_writingErrorList = true;
        m_errorListWriterFactory();
        m_writingErrorList = false;
    }
    flushMessage();
    CMMainFrame::exitLinker(1);
}

void CMMessage::internalError(const char* code, const char* source, unsigned long line,
                              const char* reason, const char* function) {
    CMString position = makeErrorPosition(source, line, reason);
    putMessage(4000, code, position.c_str(), function);
}

void CMMessage::flushMessage() {
    if (m_stored.isEmpty()) return;
    fputs("\n", stdout);
    for (CMPosition p = m_stored.getHeadPosition(); p;) {
        Stored* s = static_cast<Stored*>(m_stored.getNext(p));
        // Suppression is tested again here, so a message queued earlier and suppressed since is
        // freed without being printed.
        if (isSuppressed(s->m_number) != 1) printOne(*s);
    }
    clearStore();
    fflush(stdout);
}

void CMMessage::switchErrorStop(uint16_t on, bool withList) {
    uint16_t old = m_errorStop;
    // stops() reads m_errorStop, so the new value must be in place before the scan. Only a change
    // from 0 to 1 scans the waiting messages.
    m_errorStop = on;
    if (old != 0 || on != 1) return;
    for (CMPosition p = m_stored.getHeadPosition(); p;) {
        Stored* s = static_cast<Stored*>(m_stored.getNext(p));
        if (stops(s->m_number)) stop(withList);
    }
}

void CMMessage::setErrorStop(uint16_t on) { switchErrorStop(on, false); }

void CMMessage::setErrorStopWithList(uint16_t on) { switchErrorStop(on, true); }

// Leaves the messages in the store, so a later flush still prints them. An empty store writes
// nothing and counts as success; 0 means a write failed.
int CMMessage::writeMessages(IOFile& file) {
    if (m_stored.isEmpty()) return 1;
    if (!file.ioWriteString("\n")) return 0;
    for (CMPosition p = m_stored.getHeadPosition(); p;) {
        Stored* s = static_cast<Stored*>(m_stored.getNext(p));
        if (isSuppressed(s->m_number) == 1) continue;
        CMString line = render(s->m_number, s->m_arg[0].c_str(), s->m_arg[1].c_str(), s->m_arg[2].c_str());
        line += "\n";
        if (!file.ioWriteString(line.c_str())) return 0;
    }
    return 1;
}

const char* CMMessage::makeErrorPosition(const char* path, unsigned long line, const char* reason) {
    const char* module = "";
    if (path) {
        module = path;
        for (const char* p = path; *p; ++p)
            if (*p == '\\' || *p == ':' || *p == '/') module = p + 1;
    }
    char lineText[48];
    snprintf(lineText, sizeof lineText, " Line:%lu / ", line);
    size_t len = strlen("File:") + strlen(module) + strlen(lineText) + (reason ? strlen(reason) : 0);
    free(m_position);
    m_position = static_cast<char*>(calloc(len + 1, 1));
    if (!m_position) {
        putMessage(3320);
        return "";
    }
    snprintf(m_position, len + 1, "File:%s%s%s", module, lineText, reason ? reason : "");
    return m_position;
}

CMString CMMessage::totalSizeText(uint32_t ramData, uint32_t romData, uint32_t program) {
    return CMString::format(
        "\nRAMDATA SECTION:  %08x Byte(s)\nROMDATA SECTION:  %08x Byte(s)\nPROGRAM SECTION:  %08x Byte(s)\n",
        ramData, romData, program);
}

void CMMessage::addTotalSizeReport(uint32_t ramData, uint32_t romData, uint32_t program) {
    CMString report = totalSizeText(ramData, romData, program);
    // format gives back an empty string when it fails, and this text is never empty otherwise.
    if (report.isEmpty()) { putMessage(3320); return; }
    CMString* kept = new (std::nothrow) CMString(report);
    if (!kept) { putMessage(3320); return; }
    if (!m_totalSizeReports.addTail(kept)) delete kept;
}

// Prints without removing, so the reports appear again on a second call unless
// clearTotalSizeReports ran.
void CMMessage::printTotalSizeReports() {
    if (m_totalSizeReports.isEmpty()) return;
    fputs("\n", stdout);
    for (CMPosition p = m_totalSizeReports.getHeadPosition(); p;)
        fputs(static_cast<CMString*>(m_totalSizeReports.getNext(p))->c_str(), stdout);
    fflush(stdout);
}

void CMMessage::clearTotalSizeReports() {
    for (CMPosition p = m_totalSizeReports.getHeadPosition(); p;)
        delete static_cast<CMString*>(m_totalSizeReports.getNext(p));
    m_totalSizeReports.removeAll();
}

int CMMessage::setStateByLevel(uint32_t state, uint32_t level) {
    for (uint32_t i = 0; i < m_entryCount; ++i)
        if (m_level[i] == level) m_state[i] = state;
    return 1;
}

// Suppressing also drops the level to 0, because isSuppressed heeds the state only there. Lifting
// it with state 0 works only if the current level equals the one passed, and does not bring the
// old level back. Levels 3 and 4 are refused.
int CMMessage::setState(uint32_t number, uint32_t state, uint32_t level) {
    uint32_t i = indexOf(number);
    if (i == m_entryCount || m_level[i] >= 3 || state >= 2) return 0;
    if (state == 0) {
        if (m_level[i] == level) m_state[i] = 0;
    } else {
        m_level[i] = 0;
        m_state[i] = 1;
    }
    return 1;
}

int CMMessage::setStateRange(uint32_t from, uint32_t to, uint32_t state, uint32_t level) {
    if (from > to) { uint32_t t = from; from = to; to = t; }
    if (state >= 2) return 0;
    int result = 1;
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        uint32_t n = g_cmMessageTable[i].m_number;
        if (n < from || n > to) continue;
        // A fatal or internal entry turns the result to 0, but the rest of the range is still
        // changed.
        if (m_level[i] >= 3) { result = 0; continue; }
        if (state == 0) { if (m_level[i] == level) m_state[i] = 0; }
        else { m_level[i] = 0; m_state[i] = 1; }
    }
    return result;
}

int CMMessage::changeLevel(uint32_t number, uint32_t level) {
    if (level >= 3) return 0;
    uint32_t i = indexOf(number);
    if (i == m_entryCount || m_level[i] >= 3) return 0;
    m_level[i] = level;
    return 1;
}

int CMMessage::changeLevelRange(uint32_t from, uint32_t to, uint32_t level) {
    if (level >= 3) return 0;
    if (from > to) { uint32_t t = from; from = to; to = t; }
    int result = 1;
    bool above = false;
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        uint32_t n = g_cmMessageTable[i].m_number;
        if (n > to) above = true;
        if (n < from || n > to) continue;
        if (m_level[i] >= 3) { result = 0; continue; }
        m_level[i] = level;
    }
    // Success also needs a table number beyond the upper end: a range reaching the last entry
    // returns 0 although its levels were changed.
    if (!above) result = 0;
    return result;
}

int CMMessage::changeLevelAll(uint32_t level) { return changeLevelRange(m_firstNumber, 2999, level); }

uint32_t CMMessage::getLevel(uint32_t number) const {
    uint32_t i = indexOf(number);
    // 5 lies outside the real levels 0 to 4 and marks an unknown number.
    return i == m_entryCount ? 5 : m_level[i];
}

uint32_t CMMessage::isSuppressed(uint32_t number) const {
    uint32_t i = indexOf(number);
    // 2 means the state does not apply, because the number is unknown or its level is above 0.
    // Callers treat only 1 as suppressed.
    if (i == m_entryCount || m_level[i] != 0) return 2;
    return m_state[i];
}
