// CMString: the linker's own character string.  Every file name, option value,
// symbol and section name and message argument passes through it.  Texts are
// zero-terminated single-byte sequences; the buffer is owned and may be absent
// for an empty string.  Allocation failures report 3320 and leave the string
// consistent (unchanged or empty).
#pragma once
#include <cstdarg>
#include <cstdint>
#include <ctime>

class CMString {
public:
    CMString();
    CMString(const char* text);
    CMString(const CMString& other);
    explicit CMString(char c);
    ~CMString();

    CMString& operator=(const char* text);
    CMString& operator=(const CMString& other);
    CMString& operator=(char c);
    CMString& operator+=(const char* text);
    CMString& operator+=(char c);
    CMString& operator+=(const CMString& other);

    friend CMString operator+(const CMString& a, const CMString& b);
    friend CMString operator+(const CMString& a, const char* b);
    friend CMString operator+(const char* a, const CMString& b);
    friend CMString operator+(const CMString& a, char b);
    friend CMString operator+(char a, const CMString& b);

    int32_t getLength() const { return m_length; }
    int32_t getCapacity() const { return m_capacity; }
    bool isEmpty() const { return m_length == 0; }
    // The text; never null (an empty string gives "").
    const char* c_str() const { return m_buffer ? m_buffer : ""; }
    operator const char*() const { return c_str(); }
    bool hasBuffer() const { return m_buffer != nullptr; }

    void empty();
    // The string becomes the length bytes at text (which may lie in its own buffer).
    void assign(const char* text, int32_t length);
    void reserve(int32_t n);
    int resize(int32_t n);

    CMString mid(int32_t start) const;
    CMString mid(int32_t start, int32_t count) const;
    CMString left(int32_t n) const;
    CMString right(int32_t n) const;
    CMString splitAt(char c);

    int32_t find(char c) const;
    int32_t findMB(char c) const;
    int32_t reverseFind(char c) const;
    int32_t reverseFindByte(char c) const;
    int32_t countChar(char c) const;
    int32_t find(const char* pattern) const;
    int compare(const char* text) const;
    int compareN(const char* text, int32_t n) const;
    int compareNoCase(const char* text) const;
    int matchWildcard(const char* pattern) const;
    char charAt(int32_t index) const;
    const char* getPtrAt(int32_t index) const;

    void makeUpper();
    void makeLower();
    void trimLeft(char c = 0);
    void trimRight(char c = 0);
    void trim(char c = 0) { trimLeft(c); trimRight(c); }
    char* getWorkBuffer(int32_t n);

    static CMString format(const char* fmt, ...);
    static CMString formatV(const char* fmt, va_list args);

    static int32_t instanceCount();

private:
    void assignText(const char* text, int32_t length);
    bool appendText(const char* text, int32_t length);

    int32_t m_length = 0;
    int32_t m_capacity = 0;
    char* m_buffer = nullptr;
    char* m_workBuffer = nullptr;
};

// The time the outputs carry: SOURCE_DATE_EPOCH when set (checked at the
// start of the run), otherwise the clock.
time_t cm_now();
// The calendar parts of such a time: in UTC under SOURCE_DATE_EPOCH (the
// same in every time zone), otherwise in local time.
bool cm_calendar(time_t when, struct tm* parts);

// The 14-character stamp YYYYMMDDhhmmss of a time in local time, zero-terminated,
// that the side files and the binary map carry; false when it cannot be formatted.
bool cm_formatStamp(time_t when, char stamp[15]);
