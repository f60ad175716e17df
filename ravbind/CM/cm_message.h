// CMMessage: the one message store of the linker.  Every user-visible report is a
// numbered message with a level (I, W, E, F, internal) and up to three string
// arguments.  Messages are stored and printed together; a message of a stopping
// level ends the run after everything stored has been printed.
#pragma once
#include <cstdint>
#include <cstdio>

#include "CM/cm_list.h"
#include "CM/cm_string.h"

// Thrown by value for fatal conditions (3320 when an array cannot grow); caught in main.
class CMBlockErr {
public:
    explicit CMBlockErr(uint32_t number) : m_number(number) {}
    uint32_t m_number;
};

struct CMMessageEntry {
    uint32_t m_number;
    const char* m_text;  // the text after the "** L%04d (%c) " prefix
};

// The message table, ascending, ended by number 0xFFFFFFFF.
extern const CMMessageEntry g_cmMessageTable[];

class IOFile;

// Writes the list file with the error list when a message stops the run; the list
// writer of the outputs installs one, until then the error list is left out.
typedef void (*CMErrorListWriter)();

class CMMessage {
public:
    CMMessage();
    ~CMMessage();
    static CMMessage& instance();

    void putMessage(uint32_t number, const char* a1 = nullptr, const char* a2 = nullptr,
                    const char* a3 = nullptr);
    void flushMessage();
    void setErrorStop(uint16_t on);
    void setErrorStopWithList(uint16_t on);
    uint16_t getErrorStop() const { return m_errorStop; }
    int writeMessages(IOFile& file);
    const char* makeErrorPosition(const char* path, unsigned long line, const char* reason);
    // Message 4000 with the internal code, a position built from the source and line,
    // and the function text.
    void internalError(const char* code, const char* source, unsigned long line,
                       const char* reason, const char* function);

    // The total-size text: an empty line, then the RAM data, ROM data and program
    // totals, one a line.
    static CMString totalSizeText(uint32_t ramData, uint32_t romData, uint32_t program);
    void addTotalSizeReport(uint32_t ramData, uint32_t romData, uint32_t program);
    void printTotalSizeReports();
    void clearTotalSizeReports();

    int setStateByLevel(uint32_t state, uint32_t level);
    int setState(uint32_t number, uint32_t state, uint32_t level);
    int setStateRange(uint32_t from, uint32_t to, uint32_t state, uint32_t level);
    int changeLevel(uint32_t number, uint32_t level);
    int changeLevelRange(uint32_t from, uint32_t to, uint32_t level);
    int changeLevelAll(uint32_t level);
    uint32_t getLevel(uint32_t number) const;
    uint32_t isSuppressed(uint32_t number) const;
    void reset();

    uint32_t getEntryCount() const { return m_entryCount; }
    uint32_t getNumberAt(uint32_t index) const { return g_cmMessageTable[index].m_number; }
    uint32_t getStoredCount() const { return m_stored.getCount(); }
    uint16_t getOutputError() const { return m_outputError; }
    // Renders one message as it is printed ("** L%04d (%c) text").
    CMString render(uint32_t number, const char* a1, const char* a2, const char* a3) const;

    CMErrorListWriter m_errorListWriterFactory = nullptr;

private:
    struct Stored {
        uint32_t m_number;
        CMString m_arg[3];
    };
    uint32_t indexOf(uint32_t number) const;
    bool stops(uint32_t number) const;
    void stop(bool withList);
    // Turning the error stop on stops at once when a stored message already asks it.
    void switchErrorStop(uint16_t on, bool withList);
    void printOne(const Stored& s) const;
    void clearStore();

    uint32_t* m_state = nullptr;
    uint32_t* m_level = nullptr;
    CMPoolList m_stored{50};
    uint16_t m_errorStop = 1;
    uint32_t m_levelCount[5] = {0, 0, 0, 0, 0};
    uint32_t m_entryCount = 0;
    uint32_t m_firstNumber = 0;
    uint32_t m_lastNumber = 0;
    char* m_position = nullptr;
    bool m_writingErrorList = false;
    CMPoolList m_totalSizeReports{50};
    uint16_t m_outputError = 0;
};
