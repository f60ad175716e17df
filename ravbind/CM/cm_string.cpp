// CMString implementation.  Buffers come from malloc so that a failed allocation
// can be reported as message 3320 instead of an exception.
#include "CM/cm_string.h"
#include "platform/clock.h"

#include <new>
#include <initializer_list>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CM/cm_interrupt.h"
#include "CM/cm_message.h"

namespace {
// Holds text as a heap buffer with a length and a capacity, where the capacity counts the
// terminator. Assignments go through assignText, which reuses a buffer that is large enough, and
// appends go through appendText, which builds a new one of exact size each time. Searches and cuts
// work on bytes and hand back copies. formatV sizes its buffer from a first walk over the format
// before printing. g_instances counts living strings so that the last one can free the shared
// wildcard buffer.
int32_t g_instances = 0;
// One scratch buffer serves all matchWildcard calls, so two matches must not run at the same time.
char* g_patternBuffer = nullptr;
size_t g_patternSize = 0;

void reportNoMemory() { CMMessage::instance().putMessage(3320, nullptr, nullptr, nullptr); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A request for 0 bytes becomes 1, so a null result can only mean that memory ran out.
char* allocZero(size_t n) { return static_cast<char*>(calloc(n ? n : 1, 1)); }
// A buffer that the caller fills whole, terminator included: taken from the heap's
// small-block caches, which zero-filled blocks bypass.
char* allocFilled(size_t n) { return static_cast<char*>(malloc(n ? n : 1)); }
}  // namespace

int32_t CMString::instanceCount() { return g_instances; }

CMString::CMString() { ++g_instances; }

CMString::CMString(const char* text) {
    ++g_instances;
    // Null or empty text allocates nothing, so such a string has a null buffer, which
    // matchWildcard and getPtrAt treat as a case of its own.
    if (text && *text) assignText(text, static_cast<int32_t>(strlen(text)));
}

CMString::CMString(const CMString& other) {
    ++g_instances;
    if (other.m_length > 0) assignText(other.m_buffer, other.m_length);
}

CMString::CMString(char c) {
    ++g_instances;
    m_buffer = allocZero(10);
    if (!m_buffer) { reportNoMemory(); return; }
    m_capacity = 10;
    m_buffer[0] = c;
    m_length = c ? 1 : 0;
}

CMString::~CMString() {
    free(m_buffer);
    free(m_workBuffer);
    if (--g_instances == 0) {
        free(g_patternBuffer);
        g_patternBuffer = nullptr;
        // The size must go back to 0 with the pointer; otherwise a later match would think the
        // freed buffer large enough.
        g_patternSize = 0;
    }
}

void CMString::assignText(const char* text, int32_t length) {
    if (length < 0) length = 0; /* a text of 2 GB or more does not fit the length */
    // One byte is needed for the terminator: capacity 10 takes 9 characters, and 10 characters
    // move to a buffer of 11. The old buffer is freed only once the new one exists, so a failure
    // keeps the old text.
    if (m_capacity <= length) {
        char* nb = allocFilled(static_cast<size_t>(length) + 1);
        if (!nb) { reportNoMemory(); return; }
        free(m_buffer);
        m_buffer = nb;
        m_capacity = length + 1;
    }
    // The text may lie in this string's own buffer, so the ranges can overlap. Such a text is
    // shorter than the capacity and never takes the branch that frees the buffer.
    memmove(m_buffer, text, static_cast<size_t>(length));
    m_buffer[length] = 0;
    m_length = length;
}

void CMString::assign(const char* text, int32_t length) {
    if (!text || length <= 0) {
        empty();
        return;
    }
    assignText(text, length);
}

CMString& CMString::operator=(const char* text) {
    // Null gives an empty string that does own a buffer, unlike construction from null.
    if (!text) {
        if (!m_buffer) {
            m_buffer = allocZero(10);
            if (!m_buffer) { reportNoMemory(); m_length = 0; return *this; }
            m_capacity = 10;
        }
        m_buffer[0] = 0;
        m_length = 0;
        return *this;
    }
    if (text == m_buffer) return *this;
    assignText(text, static_cast<int32_t>(strlen(text)));
    return *this;
}

CMString& CMString::operator=(const CMString& other) {
    if (&other == this) return *this;
    if (other.m_length == 0) { empty(); return *this; }
    assignText(other.m_buffer, other.m_length);
    return *this;
}

CMString& CMString::operator=(char c) {
    if (!m_buffer) {
        m_buffer = allocZero(10);
        if (!m_buffer) { reportNoMemory(); m_length = 0; return *this; }
        m_capacity = 10;
    }
    m_buffer[0] = c;
    m_buffer[1] = 0;
    m_length = c ? 1 : 0;
    return *this;
}

bool CMString::appendText(const char* text, int32_t length) {
    if (length <= 0) return true;
    // Every append allocates and copies the whole text, so building a long string character by
    // character gets slower as it grows. If memory runs out, the text stays as it was.
    char* nb = allocFilled(static_cast<size_t>(m_length) + length + 1);
    if (!nb) { reportNoMemory(); return false; }
    if (m_length) memcpy(nb, m_buffer, static_cast<size_t>(m_length));
    memcpy(nb + m_length, text, static_cast<size_t>(length));
    nb[m_length + length] = 0;
    free(m_buffer);
    m_buffer = nb;
    m_length += length;
    m_capacity = m_length + 1;
    return true;
}

CMString& CMString::operator+=(const char* text) {
    if (text) {
        CMString copy(text);  // the text may live in this string's own buffer
        appendText(copy.c_str(), copy.m_length);
    }
    return *this;
}
// A null character is not appended, which keeps the length in step with the terminator.
CMString& CMString::operator+=(char c) { if (c) appendText(&c, 1); return *this; }
CMString& CMString::operator+=(const CMString& other) {
    if (&other == this) { CMString copy(other); appendText(copy.c_str(), copy.m_length); }
    else appendText(other.c_str(), other.m_length);
    return *this;
}

CMString operator+(const CMString& a, const CMString& b) { CMString r(a); r += b; return r; }
CMString operator+(const CMString& a, const char* b) { CMString r(a); r += b; return r; }
CMString operator+(const char* a, const CMString& b) { CMString r(a); r += b; return r; }
CMString operator+(const CMString& a, char b) { CMString r(a); r += b; return r; }
CMString operator+(char a, const CMString& b) { CMString r(a); r += b; return r; }

// Keeps the buffer and its capacity for the next assignment.
void CMString::empty() {
    m_length = 0;
    if (m_buffer) m_buffer[0] = 0;
}

// Throws the current text away. n counts bytes including the terminator, so n = 10 has room for 9
// characters.
void CMString::reserve(int32_t n) {
    free(m_buffer);
    m_buffer = nullptr;
    m_length = 0;
    m_capacity = 0;
    if (n <= 0) return;
    m_buffer = allocZero(static_cast<size_t>(n));
    if (!m_buffer) { reportNoMemory(); return; }
    m_capacity = n;
}

// Changes the room, not the text, unless the text is too long: "abc" resized to 5 keeps length 3
// with capacity 6, resized to 2 it becomes "ab". If the length already equals n, nothing is done,
// even if the capacity is larger.
int CMString::resize(int32_t n) {
    if (n < 0) n = 0;
    if (m_length == n) return 1;
    char* nb = allocZero(static_cast<size_t>(n) + 1);
    if (!nb) { reportNoMemory(); return 0; }
    int32_t keep = m_length < n ? m_length : n;
    if (keep) memcpy(nb, m_buffer, static_cast<size_t>(keep));
    free(m_buffer);
    m_buffer = nb;
    m_length = keep;
    m_capacity = n + 1;
    return 1;
}

CMString CMString::mid(int32_t start) const {
    if (start < 0) start = 0;
    if (start >= m_length) return CMString();
    return CMString(m_buffer + start);
}

CMString CMString::mid(int32_t start, int32_t count) const {
    if (start < 0) start = 0;
    if (start >= m_length || count <= 0) return CMString();
    // Comparing with the remainder avoids an overflow of start + count. With length 5, start 3 and
    // count 10, count becomes 2.
    if (count > m_length - start) count = m_length - start;
    CMString r;
    r.assignText(m_buffer + start, count);
    return r;
}

CMString CMString::left(int32_t n) const {
    if (n < 1) return CMString();
    return mid(0, n);
}

CMString CMString::right(int32_t n) const {
    if (n < 1 || m_length == 0) return CMString();
    if (n > m_length) n = m_length;
    return mid(m_length - n, n);
}

// Returns the part before the first c and keeps the part after it: "a=b=c" split at '=' returns
// "a" and leaves "b=c". Without a c the whole text is returned and this string ends up empty, so
// repeated calls use it up.
CMString CMString::splitAt(char c) {
    int32_t at = find(c);
    if (at < 0) {
        CMString whole(*this);
        free(m_buffer);
        m_buffer = nullptr;
        m_length = 0;
        m_capacity = 0;
        return whole;
    }
    // Both parts are copied out before this string is overwritten, as they are read from its
    // buffer.
    CMString before = left(at);
    CMString after = mid(at + 1);
    *this = after;
    return before;
}

int32_t CMString::find(char c) const {
    // A null character is never found, not even at the terminator.
    if (!c || m_length == 0) return -1;
    const char* p = static_cast<const char*>(memchr(m_buffer, c, static_cast<size_t>(m_length)));
    return p ? static_cast<int32_t>(p - m_buffer) : -1;
}

// The linker runs in the "C" locale, where every character is one byte, so the
// multibyte-aware searches step byte by byte.
int32_t CMString::findMB(char c) const { return find(c); }

int32_t CMString::reverseFind(char c) const { return reverseFindByte(c); }

int32_t CMString::reverseFindByte(char c) const {
    if (!m_buffer || m_length == 0) return -1;
    for (int32_t i = m_length - 1; i >= 0; --i)
        if (m_buffer[i] == c) return i;
    return -1;
}

int32_t CMString::countChar(char c) const {
    int32_t n = 0;
    for (int32_t i = 0; i < m_length; ++i) {
        cm_pollInterrupt();
        if (m_buffer[i] == c) ++n;
    }
    return n;
}

int32_t CMString::find(const char* pattern) const {
    // A null or empty pattern is found at 0, even in an empty string.
    if (!pattern || !*pattern) return 0;
    if (m_length == 0) return -1;
    const char* p = strstr(m_buffer, pattern);
    return p ? static_cast<int32_t>(p - m_buffer) : -1;
}

// strcmp promises only the sign of its result, so it is brought down to -1, 0 or 1.
static int sign3(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int CMString::compare(const char* text) const {
    if (!text) return m_length ? 1 : 0;
    if (m_length == 0) return -1;
    return sign3(strcmp(m_buffer, text));
}

int CMString::compareN(const char* text, int32_t n) const {
    if (!text) return m_length ? 1 : 0;
    if (m_length == 0) return -1;
    int32_t tl = static_cast<int32_t>(strlen(text));
    // n outside 1 to the length of text becomes that length, which makes this a prefix test:
    // "abcdef" against "abc" with n = 0 gives 0.
    if (n < 1 || n > tl) n = tl;
    return sign3(strncmp(m_buffer, text, static_cast<size_t>(n)));
}

int CMString::compareNoCase(const char* text) const {
    if (!text) return m_length ? 1 : 0;
    int32_t tl = static_cast<int32_t>(strlen(text));
    int32_t upto = m_length < tl ? m_length : tl;
    const char* s = c_str();
    // The loop includes the terminator of the shorter text, so a difference in length decides when
    // the rest is equal: "ab" against "ABC" compares 0 with 'C' and gives -1.
    for (int32_t i = 0; i <= upto; ++i) {
        int a = toupper(static_cast<unsigned char>(s[i]));
        int b = toupper(static_cast<unsigned char>(text[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

namespace {
// Matches the text against the segments from index seg on.
bool matchSegments(const char* text, char** segs, int count, int seg) {
    for (; seg < count; ++seg) {
        cm_pollInterrupt();
        if (strcmp(segs[seg], "*") == 0) {
            if (seg + 1 == count) return true;
            // In a run of stars all but the last are skipped.
            if (strcmp(segs[seg + 1], "*") == 0) continue;
            const char* lit = segs[seg + 1];
            size_t ll = strlen(lit);
            // Each place where the literal occurs is tried, because the first may leave text over.
            // For "*ab" on "xabab" the match at 1 leaves "ab" and fails; the one at 3 leaves
            // nothing and succeeds.
            for (const char* at = strstr(text, lit); at; at = strstr(at + 1, lit)) {
                if (matchSegments(at + ll, segs, count, seg + 2)) return true;
            }
            return false;
        }
        size_t ll = strlen(segs[seg]);
        // A literal with no star before it must match right here.
        if (strncmp(text, segs[seg], ll) != 0) return false;
        text += ll;
    }
    return *text == 0;
}
}  // namespace

// Returns 0 for a match, 1 for none and -1 if there is no buffer, no pattern or no memory. A
// string that never got a buffer gives -1 even for "*".
int CMString::matchWildcard(const char* pattern) const {
    if (!m_buffer || !pattern) return -1;
    size_t pl = strlen(pattern);
    // A pattern of pl characters has at most pl segments, each in a slot of pl + 1 bytes. For
    // "a*b" the slots are 4 bytes wide; three of them use 12 of the 17 bytes.
    size_t need = (pl + 1) * (pl + 1) + 1;
    if (g_patternSize < need) {
        char* nb = static_cast<char*>(calloc(need, 1));
        if (!nb) { reportNoMemory(); return -1; }
        free(g_patternBuffer);
        g_patternBuffer = nb;
        g_patternSize = need;
    }
    // Split the pattern into literal runs and single "*" segments, each in a slot
    // as wide as the pattern.
    int count = 0;
    char** segs = static_cast<char**>(calloc(pl + 1, sizeof(char*)));
    if (!segs) { reportNoMemory(); return -1; }
    for (size_t i = 0; i < pl;) {
        char* slot = g_patternBuffer + static_cast<size_t>(count) * (pl + 1);
        // The buffer still holds earlier patterns, and the zeros also supply the terminator of the
        // segment.
        memset(slot, 0, pl + 1);
        if (pattern[i] == '*') {
            slot[0] = '*';
            ++i;
        } else {
            size_t j = 0;
            while (i < pl && pattern[i] != '*') slot[j++] = pattern[i++];
        }
        segs[count++] = slot;
    }
    bool ok = matchSegments(m_buffer, segs, count, 0);
    free(segs);
    return ok ? 0 : 1;
}

char CMString::charAt(int32_t index) const {
    // An index equal to the length is allowed and reads the terminator.
    if (index < 0 || index > m_length || m_length == 0) return 0;
    return m_buffer[index];
}

const char* CMString::getPtrAt(int32_t index) const {
    if (!m_buffer) return "";
    if (index < 0) return m_buffer;
    if (m_length == 0) return m_buffer;
    // An index past the end is drawn back to the last character: length 3 and index 9 give the
    // address of character 2.
    if (index > m_length - 1) index = m_length - 1;
    return m_buffer + index;
}

void CMString::makeUpper() {
    // toupper is defined only for unsigned char values and EOF, so a negative char has to be
    // converted first.
    for (int32_t i = 0; i < m_length; ++i) m_buffer[i] = static_cast<char>(toupper(static_cast<unsigned char>(m_buffer[i])));
}
void CMString::makeLower() {
    for (int32_t i = 0; i < m_length; ++i) m_buffer[i] = static_cast<char>(tolower(static_cast<unsigned char>(m_buffer[i])));
}

// Blanks, tabs and newlines go in any case; c names one more character to remove, and 0 means
// none.
void CMString::trimLeft(char c) {
    if (m_length == 0) return;
    int32_t i = 0;
    while (i < m_length && (isBlank(m_buffer[i]) || (c && m_buffer[i] == c))) ++i;
    if (i == 0) return;
    // The rest is copied first because it lies in the buffer that the assignment overwrites.
    CMString rest(m_buffer + i);
    *this = rest;
    if (rest.m_length == 0) empty();
}

void CMString::trimRight(char c) {
    if (m_length == 0) return;
    int32_t n = m_length;
    while (n > 0 && (isBlank(m_buffer[n - 1]) || (c && m_buffer[n - 1] == c))) --n;
    if (n == m_length) return;
    m_buffer[n] = 0;
    m_length = n;
}

// Gives a zero-filled copy apart from the text, so writing to it does not change the string. The
// string owns it and frees it on the next successful call or in the destructor, which makes
// earlier pointers invalid. Length 5 with n = 8 gives 9 bytes, with n = 3 it gives 7.
char* CMString::getWorkBuffer(int32_t n) {
    if (n < 0) return nullptr;
    int32_t size = n >= m_length ? n : m_length + 1;
    if (size < 1) size = 1;
    char* nb = allocZero(static_cast<size_t>(size) + 1);
    if (!nb) { reportNoMemory(); return nullptr; }
    if (m_length) memcpy(nb, m_buffer, static_cast<size_t>(m_length < size ? m_length : size));
    free(m_workBuffer);
    m_workBuffer = nb;
    return m_workBuffer;
}

// Walks the format once to check it and estimate the length of the result, taking
// the arguments in step so that "*" widths and string lengths can be seen.
static long estimateFormat(const char* fmt, va_list args) {
    long total = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') { ++total; continue; }
        ++p;
        if (*p == '%') { ++total; continue; }
        long extra = 0;
        while (*p && strchr("-+0 #", *p)) { if (*p == '#') extra += 2; ++p; }
        long width = 0, precision = -1;
        if (*p == '*') { width = va_arg(args, int); ++p; }
        else while (isdigit(static_cast<unsigned char>(*p))) width = width * 10 + (*p++ - '0');
        // A negative width or precision passed through "*" makes the whole format fail.
        if (width < 0) return -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            if (*p == '*') { precision = va_arg(args, int); ++p; }
            else while (isdigit(static_cast<unsigned char>(*p))) precision = precision * 10 + (*p++ - '0');
            if (precision < 0) return -1;
        }
        int size = 0;  // 0 int, 1 long, 2 long long
        if (strncmp(p, "I64", 3) == 0) { size = 2; p += 3; }
        else if (*p == 'l' && p[1] == 'l') { size = 2; p += 2; }
        else if (*p == 'l') { size = 1; ++p; }
        else if (*p == 'h' || *p == 'F' || *p == 'N') ++p;
        else if (*p == 'L') { ++p; }
        long prec = precision < 0 ? 0 : precision;
        long n = 0;
        switch (*p) {
        case 'c': case 'C': (void)va_arg(args, int); n = width > 2 ? width : 2; break;
        case 's': case 'S': {
            const char* s = va_arg(args, const char*);
            // A null string counts as 6 characters, the length of "(null)". strlen runs even when
            // a precision is given, so the argument must be terminated.
            long len = s ? static_cast<long>(strlen(s)) : 6;
            if (precision >= 0 && len > precision) len = precision;
            n = len > width ? len : width;
            break;
        }
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
            // The argument must be taken with its true type, or every later one would be read from
            // the wrong place.
            if (size == 2) (void)va_arg(args, long long);
            else if (size == 1) (void)va_arg(args, long);
            else (void)va_arg(args, int);
            n = width + prec > 32 ? width + prec : 32;
            break;
        case 'p': (void)va_arg(args, void*); n = width + prec > 32 ? width + prec : 32; break;
        case 'e': case 'g': case 'G':
            (void)va_arg(args, double);
            n = width + prec > 128 ? width + prec : 128;
            break;
        case 'f': (void)va_arg(args, double); n = prec + 312 > 128 ? prec + 312 : 128; break;
        case 'n': (void)va_arg(args, int*); n = 0; break;
        // An unknown conversion has an argument of unknown size, so the walk cannot go on and
        // formatV returns an empty string.
        default: return -1;
        }
        total += n + extra;
    }
    return total;
}

CMString CMString::formatV(const char* fmt, va_list args) {
    if (!fmt) return CMString();
    va_list probe;
    // The estimate uses up the argument list it walks, so it gets a copy and args stays fresh for
    // vsnprintf.
    va_copy(probe, args);
    long estimate = estimateFormat(fmt, probe);
    va_end(probe);
    if (estimate <= 0) return CMString();
    char* buf = allocZero(static_cast<size_t>(estimate) + 1);
    if (!buf) { reportNoMemory(); return CMString(); }
    int printed = vsnprintf(buf, static_cast<size_t>(estimate) + 1, fmt, args);
    CMString result;
    // vsnprintf returns the length the full text would need, and strlen sees what fitted. If the
    // text was cut short the first is larger, and the result stays empty rather than truncated.
    if (printed >= 0 && printed <= static_cast<int>(strlen(buf))) result = buf;
    free(buf);
    return result;
}

CMString CMString::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    CMString r = formatV(fmt, args);
    va_end(args);
    return r;
}

time_t cm_now() {
    time_t when;
    bool utc;
    Plat_BuildTime(&when, &utc);
    return when;
}

bool cm_calendar(time_t when, struct tm* parts) {
    time_t ignored;
    bool utc = false;
    // Called only for the UTC flag, so that the parts follow the same choice of zone as the build
    // time; the time it returns is not used.
    Plat_BuildTime(&ignored, &utc);
    return Plat_BuildTimeParts(when, utc, parts);
}

bool cm_formatStamp(time_t when, char stamp[15]) {
    struct tm local;
    // A four-digit year and five two-digit fields make 14 characters, and the terminator fills the
    // 15th byte. strftime returns 0 if the text does not fit, so a longer year gives false, and
    // stamp must not be read then.
    return cm_calendar(when, &local) && strftime(stamp, 15, "%Y%m%d%H%M%S", &local) == 14;
}
