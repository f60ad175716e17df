/*
 * SortMessageFile: reorders the optimization-message file of a unit into
 * reading order.  The writers append records as the optimizers find them; the
 * sort reads the file in up to three passes, placing each record behind the
 * loop header it belongs to (loop optimizer and pseudo-vectorization records),
 * gathering the parallelization records, and writes the list back with the
 * internal record numbers replaced by the ones the reader knows and without
 * the loop serials.
 */
#include "BackMain/logical_message.h"

#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum LineKind { LINE_P, LINE_L, LINE_SERIAL_H, LINE_PLAIN_H, LINE_OTHER };

struct MessageLine {
    MessageLine* next;
    MessageLine* prev;
    char* text;
    int kind;
    long serial;       /* -1 when the record has none */
    long number;
    int number_pos;    /* offset of the number's first digit, -1 when none */
    int letter_pos;    /* offset of the L or H after the serial */
};

struct SortState {
    MemSection* section = nullptr;
    MessageLine* head = nullptr;
    MessageLine* tail = nullptr;
    MessageLine* last_result = nullptr;
    MessageLine* cursor = nullptr;
    bool renumber_pending = false;
    bool duplicate_check = false;
    bool seen_35_38 = false;
};

long ReadNumber(const char* p, int max_digits, int* length) {
    long value = 0;
    int n = 0;
    while (n < max_digits && std::isdigit(static_cast<unsigned char>(p[n]))) value = value * 10 + (p[n++] - '0');
    *length = n;
    return value;
}

void Classify(MessageLine* m) {
    const char* t = m->text;
    int len;
    m->serial = -1;
    m->number_pos = -1;
    m->letter_pos = 0;
    if (t[0] == 'P') {
        m->kind = LINE_P;
        m->number = ReadNumber(t + 1, 7, &len);
        m->number_pos = 1;
    } else if (t[0] == 'l') {
        long serial = ReadNumber(t + 1, 15, &len);
        char c = t[1 + len];
        if (len > 0 && (c == 'L' || c == 'H')) {
            m->kind = c == 'L' ? LINE_L : LINE_SERIAL_H;
            m->serial = serial;
            m->letter_pos = 1 + len;
            m->number_pos = 2 + len;
            m->number = ReadNumber(t + m->number_pos, 7, &len);
        } else {
            m->kind = LINE_OTHER;
            m->number = std::strtol(t + 1, nullptr, 10);
            m->number_pos = 1;
        }
    } else if (t[0] == 'H') {
        m->kind = LINE_PLAIN_H;
        m->number = ReadNumber(t + 1, 7, &len);
        m->number_pos = 1;
    } else {
        m->kind = LINE_OTHER;
        m->number = t[0] ? std::strtol(t + 1, nullptr, 10) : 0;
        m->number_pos = 1;
    }
}

bool IsH(const MessageLine* m) { return m->kind == LINE_SERIAL_H || m->kind == LINE_PLAIN_H; }
bool IsL(const MessageLine* m) { return m->kind == LINE_L; }
bool In(long n, long lo, long hi) { return n >= lo && n <= hi; }
bool IsHeaderNumber(long n) { return n == 32 || n == 33 || n == 34 || n == 41 || n == 42 || n == 1000 || n == 1001; }

void Append(SortState& s, MessageLine* m) {
    m->next = nullptr;
    m->prev = s.tail;
    if (s.tail)
        s.tail->next = m;
    else
        s.head = m;
    s.tail = m;
}

void InsertBefore(SortState& s, MessageLine* at, MessageLine* m) {
    if (!at) {
        Append(s, m);
        return;
    }
    m->next = at;
    m->prev = at->prev;
    if (at->prev)
        at->prev->next = m;
    else
        s.head = m;
    at->prev = m;
}

void InsertAfter(SortState& s, MessageLine* at, MessageLine* m) {
    if (!at) {
        InsertBefore(s, s.head, m);
        return;
    }
    InsertBefore(s, at->next, m);
}

MessageLine* NewLine(SortState& s, const std::string& text) {
    MessageLine* m =
        static_cast<MessageLine*>(AllocSectionMemZero(s.section, static_cast<int32_t>(sizeof(MessageLine))));
    m->text = static_cast<char*>(AllocSectionMem(s.section, static_cast<int32_t>(text.size() + 1)));
    std::memcpy(m->text, text.c_str(), text.size() + 1);
    Classify(m);
    return m;
}

/* Reads the file line by line; a last line without its line feed is ignored. */
template <typename Place>
bool ReadPass(SortState& s, const char* file_name, Place place) {
    FILE* file = std::fopen(file_name, "r");
    if (!file) return false;
    std::string line;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') {
            place(NewLine(s, line));
            line.clear();
        }
    }
    if (std::fclose(file) != 0) LOGICAL_ERROR(1, "bef_file close error");
    return true;
}

void SetNumberDigits(MessageLine* m, const char* digits) {
    std::memcpy(m->text + m->number_pos, digits, 2);
    m->number = std::strtol(m->text + m->number_pos, nullptr, 10);
}

void RenumberHeaders(SortState& s) {
    for (MessageLine* m = s.head; m; m = m->next) {
        if (!((IsL(m) && m->number == 33) || m->number == 34)) continue;
        for (MessageLine* k = m->next; k; k = k->next)
            if (IsL(k) && k->serial == m->serial &&
                (k->number == 32 || k->number == 33 || k->number == 34 || k->number == 41 || k->number == 1000)) {
                SetNumberDigits(m, m->number == 33 ? "44" : "45");
                break;
            }
    }
    s.renumber_pending = false;
}

void PlaceResult(SortState& s, MessageLine* m) {
    if (!opt_lopt_pseudovec_is_performed) {
        Append(s, m);
        if (In(m->number, 1, 12)) s.last_result = m;
        return;
    }
    if (s.renumber_pending) RenumberHeaders(s);
    bool after_header = false;
    for (MessageLine* k = s.head; k; k = k->next) {
        if (!IsL(k)) continue;
        if (!after_header) {
            if (k->serial == m->serial && IsHeaderNumber(k->number)) after_header = true;
            continue;
        }
        bool both_results = In(k->number, 1, 12) && In(m->number, 1, 12) && k->serial == m->serial;
        bool both_vector = In(k->number, 51, 52) && In(m->number, 51, 52);
        if (both_results || both_vector) {
            after_header = false;
            continue;
        }
        InsertBefore(s, k, m);
        if (In(m->number, 1, 12)) s.last_result = m;
        return;
    }
    if (opt_lopt_loop_diag && !after_header) return;
    Append(s, m);
    if (In(m->number, 1, 12)) s.last_result = m;
}

bool HasLText(const SortState& s, const MessageLine* m) {
    for (MessageLine* k = s.head; k; k = k->next)
        if (k->text[0] == 'l' && std::strcmp(k->text, m->text) == 0) return true;
    return false;
}

void PlacePass1(SortState& s, MessageLine* m) {
    if (opt_par_message && IsH(m)) return;
    if (!IsL(m)) {
        Append(s, m);
        return;
    }
    long n = m->number;
    if (In(n, 1, 12) || In(n, 51, 52)) {
        PlaceResult(s, m);
    } else if (In(n, 13, 16)) {
        if (!s.last_result) return;
        InsertAfter(s, s.last_result, m);
        s.last_result = m;
    } else if (n == 22) {
        if (!opt_lopt_loop_diag_limit) {
            m->text[m->number_pos] = '1';
            m->text[m->number_pos + 1] = ' ';
            m->number = 1;
        }
        Append(s, m);
    } else if ((n == 30 || n == 40) && !opt_lopt_loop_diag_limit) {
        return;
    } else if (n == 35 || n == 38) {
        s.seen_35_38 = true;
    } else if (n == 36 || n == 37 || n == 39 || n == 40) {
        if (!(s.duplicate_check && HasLText(s, m))) Append(s, m);
        s.duplicate_check = true;
    } else if (In(n, 21, 43) || n == 1000 || n == 1001) {
        if (n == 32 || n == 33 || n == 34 || n == 41 || n == 42 || n == 43 || n == 1000 || n == 1001)
            s.duplicate_check = false;
        if (n == 33 || n == 34) s.renumber_pending = true;
        Append(s, m);
    } else {
        InsertBefore(s, s.head, m);
    }
}

void PlacePass2(SortState& s, MessageLine* m) {
    if (!IsL(m) || (m->number != 35 && m->number != 38)) return;
    for (MessageLine* k = s.head; k; k = k->next) {
        if (!IsL(k)) continue;
        if (std::strcmp(k->text, m->text) == 0) return;
        if (k->serial >= m->serial) {
            InsertBefore(s, k, m);
            return;
        }
    }
    Append(s, m);
}

void PlacePass3WithLoops(SortState& s, MessageLine* m) {
    if (m->kind == LINE_SERIAL_H) {
        if (In(m->number, 16, 25) && !opt_back_output_detail_parallel_diagnosis) return;
        for (MessageLine* k = s.head; k; k = k->next)
            if (((IsL(k) || k->kind == LINE_SERIAL_H) && k->serial > m->serial) ||
                (IsL(k) && k->serial == m->serial)) {
                InsertBefore(s, k, m);
                return;
            }
        Append(s, m);
    } else if (m->kind == LINE_PLAIN_H) {
        Append(s, m);
    }
}

void PlacePass3Alone(SortState& s, MessageLine* m) {
    if (In(m->number, 16, 25) && !opt_back_output_detail_parallel_diagnosis) return;
    if (m->kind == LINE_PLAIN_H) {
        Append(s, m);
        return;
    }
    InsertAfter(s, s.cursor, m);
    s.cursor = m;
}

void AddMarkers(SortState& s) {
    MessageLine* first = s.head;
    while (first && first->text[0] == ' ') first = first->next;
    if (!first) return;
    if (first->text[0] == 'l') InsertBefore(s, first, NewLine(s, "_L\n"));
    for (MessageLine* k = first; k; k = k->next)
        if (k->text[0] == 'H') {
            InsertBefore(s, k, NewLine(s, "_S\n"));
            break;
        }
}

void PutText(FILE* file, const char* text) {
    for (const char* p = text; *p; ++p) {
        if (std::fputc(*p, file) == EOF) LOGICAL_ERROR(1, "bef_file put error");
        if (*p == '\n') break;
    }
}

void WriteList(SortState& s, const char* file_name) {
    FILE* file = std::fopen(file_name, "w");
    if (!file) return;
    for (MessageLine* m = s.head; m; m = m->next) {
        if (IsL(m) && (m->number == 1000 || m->number == 1001)) continue;
        const char* text = m->text;
        if (IsL(m) || m->kind == LINE_SERIAL_H) text += m->letter_pos;
        if (IsL(m) && In(m->number, 42, 45)) {
            static const char* const replaced[] = {"32", "41", "33", "34"};
            std::string line = text;
            std::memcpy(&line[1], replaced[m->number - 42], 2);
            PutText(file, line.c_str());
        } else {
            PutText(file, text);
        }
    }
    if (std::fclose(file) != 0) LOGICAL_ERROR(1, "bef_file close error");
}

}  // namespace

void SortMessageFile(const char* file_name) {
    if (!file_name) return;
    bool loops = opt_lopt_loop_diag || opt_lopt_pseudovec_diag;
    if (!loops && !opt_par_message) return;
    SortState s;
    MemSection* memsection;
    CreateMemSection(&memsection, "&memsection");
    s.section = memsection;
    bool ok = true;
    if (loops) ok = ReadPass(s, file_name, [&](MessageLine* m) { PlacePass1(s, m); });
    if (ok && opt_lopt_loop_diag && s.seen_35_38) ok = ReadPass(s, file_name, [&](MessageLine* m) { PlacePass2(s, m); });
    if (ok && opt_par_message) {
        if (loops)
            ok = ReadPass(s, file_name, [&](MessageLine* m) { PlacePass3WithLoops(s, m); });
        else
            ok = ReadPass(s, file_name, [&](MessageLine* m) { PlacePass3Alone(s, m); });
        if (ok) AddMarkers(s);
    }
    if (ok) WriteList(s, file_name);
    DeleteMemSection(memsection);
}

void SortMessageFile(void) { SortMessageFile(LogicalMsg_FileName); }
