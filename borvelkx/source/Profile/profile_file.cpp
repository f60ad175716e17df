/*
 * Reader of the profile information file: a text of function records, each a
 * fixed run of labels, the lengths of the unit and function names, the two
 * names and the count points.  The reader looks for the record of one unit
 * and one function, skipping any text and every other record; a number that
 * is not there (a sign, a letter, the end of the file) is a broken record,
 * never a zero, and a broken record gives the function no profile at all.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/commandline.h"
#include "BackMain/function_record.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Profile/profile.h"
#include "platform/fs.h"

namespace {

const char LABEL_COUNT[] = ": Count Point Number : ";
const char LABEL_UNIT_LENGTH[] = ": Source File Name Length : ";
const char LABEL_FUNCTION_LENGTH[] = ": Function Name Length : ";
const char LABEL_UNIT[] = ": Source File Name : ";
const char LABEL_FUNCTION[] = ": Function Name : ";

const char MSG_FORMAT[] = "プロファイルのフォーマットが違う\n";
const char MSG_READ_FAILED[] = "存在するプロファイルからのデータ読み込みに失敗\n";

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

/* Skips blanks and comments (a semicolon to the end of the line); the next
 * character, left unread, or EOF. */
int skip_blanks(std::FILE* f)
{
    for (;;) {
        int c = std::getc(f);
        if (c == ';') {
            while (c != '\n' && c != EOF) c = std::getc(f);
            if (c == EOF) return EOF;
            continue;
        }
        if (is_blank(c)) continue;
        if (c != EOF) std::ungetc(c, f);
        return c;
    }
}

/* Matches the characters of text from the stream; the first one that differs
 * is consumed. */
bool match(std::FILE* f, const char* text)
{
    for (; *text; ++text)
        if (std::getc(f) != (unsigned char)*text) return false;
    return true;
}

/* An unsigned decimal integer after blanks; false when no digit is there.  A
 * value beyond the 32-bit range reads as -1, a number no block can have. */
bool read_integer(std::FILE* f, int32_t* value)
{
    if (!is_digit(skip_blanks(f))) return false;
    int64_t v = 0;
    int c;
    while (is_digit(c = std::getc(f)))
        if (v <= INT32_MAX) v = v * 10 + (c - '0');
    if (c != EOF) std::ungetc(c, f);
    *value = v > INT32_MAX ? -1 : (int32_t)v;
    return true;
}

/* A count: digits, then maybe a point and fraction digits, accumulated digit
 * by digit in double precision. */
bool read_count(std::FILE* f, double* value)
{
    if (!is_digit(skip_blanks(f))) return false;
    double v = 0.0;
    int c;
    while (is_digit(c = std::getc(f))) v = v * 10.0 + (c - '0');
    if (c == '.') {
        double weight = 1.0;
        while (is_digit(c = std::getc(f))) {
            weight *= 0.1;
            v += (c - '0') * weight;
        }
    }
    if (c != EOF) std::ungetc(c, f);
    *value = v;
    return true;
}

/* The next n characters equal name, which has exactly n characters. */
bool read_name(std::FILE* f, int32_t n, const char* name)
{
    bool same = true;
    const size_t length = name ? std::strlen(name) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const int c = std::getc(f);
        if (c == EOF) return false;
        if ((size_t)i >= length || name[i] != (char)c) same = false;
    }
    return same && length == (size_t)n;
}

/* One count point; false (with its message) stops the reading. */
bool read_count_point(std::FILE* f, CountPoint* p)
{
    double count;
    if (!read_count(f, &count)) {
        Back_PrintSjis(stderr, "%s", MSG_READ_FAILED);
        return false;
    }
    if (count >= HUGE_VAL) {
        Back_PrintSjis(stderr, "遷移回数がオーバーフローしている\n");
        count = HUGE_VAL;
    }
    if (!(count >= 0.0)) {
        Back_PrintSjis(stderr, "遷移回数がマイナス\n");
        return false;
    }
    int32_t source, target;
    if (!read_integer(f, &source) || !read_integer(f, &target)) {
        Back_PrintSjis(stderr, "%s", MSG_READ_FAILED);
        return false;
    }
    if (source < 0 || target < 0) {
        Back_PrintSjis(stderr, "プロファイルのデータフォーマットが違う\n");
        return false;
    }
    p->count = count;
    p->source = source;
    p->target = target;
    return true;
}

} // namespace

CountPoint* Profile_ReadRecord(
    std::FILE* f, const char* unit_name, const char* function_name, MemSection* section, int32_t* count)
{
    *count = 0;
    if (skip_blanks(f) == EOF) return nullptr;
    for (;;) {
        int c;
        while ((c = std::getc(f)) != ':' && c != EOF) { }
        if (c == EOF) {
            Back_PrintSjis(stderr, "関数%sのプロファイル情報は存在しない\n", function_name ? function_name : "");
            return nullptr;
        }
        if (match(f, LABEL_COUNT + 1)) {
            int32_t n, unit_length, function_length;
            if (!read_integer(f, &n)) {
                Back_PrintSjis(stderr, "%s", MSG_FORMAT);
                return nullptr;
            }
            bool well_formed = skip_blanks(f) != EOF && match(f, LABEL_UNIT_LENGTH) && read_integer(f, &unit_length)
                && skip_blanks(f) != EOF && match(f, LABEL_FUNCTION_LENGTH) && read_integer(f, &function_length)
                && skip_blanks(f) != EOF && match(f, LABEL_UNIT);
            if (well_formed && (n < 0 || unit_length < 0 || function_length < 0)) well_formed = false;
            if (!well_formed) {
                Back_PrintSjis(stderr, "%s", MSG_FORMAT);
            } else {
                skip_blanks(f);
                if (read_name(f, unit_length, unit_name)) {
                    skip_blanks(f);
                    match(f, LABEL_FUNCTION);
                    skip_blanks(f);
                    if (read_name(f, function_length, function_name)) {
                        /* the points are gathered as they are read: the count the
                         * record announces may be anything */
                        std::vector<CountPoint> read;
                        for (int32_t i = 0; i < n; ++i) {
                            CountPoint p;
                            if (!read_count_point(f, &p)) return nullptr; /* a record not read whole gives no table */
                            if (i >= INT32_MAX / (int32_t)sizeof(CountPoint) - 1) {
                                Back_PrintSjis(stderr, "%s", MSG_FORMAT);
                                return nullptr; /* more than one section block holds */
                            }
                            read.push_back(p);
                        }
                        auto* points = static_cast<CountPoint*>(
                            AllocSectionMemZero(section, (int32_t)sizeof(CountPoint) * (n > 0 ? n : 1)));
                        std::copy(read.begin(), read.end(), points);
                        *count = n;
                        return points;
                    }
                }
            }
        }
        if (skip_blanks(f) == EOF) return nullptr;
    }
}

const char* Profile_UnitName(void)
{
    static std::string name;
    /* The source file (file 1 of the unit) names the unit: prog.c is prog.cif,
     * whatever temporary the driver gave the back end. */
    const char* source = KX_FindFunctionEntry(1);
    if (source && *source) {
        name = Plat_BaseName(source);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0) name.erase(dot);
        name += ".cif";
        return name.c_str();
    }
    name = CmdLine_UnitFileName ? Plat_BaseName(CmdLine_UnitFileName) : "";
    return name.c_str();
}

CountPoint* Profile_ReadFile(int32_t* count)
{
    *count = 0;
    const char* file_name = Profile_FileName() && *Profile_FileName() ? Profile_FileName() : "profile";
    std::FILE* f = std::fopen(file_name, "r");
    if (!f) {
        Back_PrintSjis(stderr, "ソースファイル%sのプロファイルはオープンできませんでした\n\n", Profile_UnitName());
        return nullptr;
    }
    CountPoint* points = Profile_ReadRecord(f, Profile_UnitName(), current_function_name, ProfileMemSection, count);
    std::fclose(f);
    return points;
}
