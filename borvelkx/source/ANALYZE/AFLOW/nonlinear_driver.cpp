/*
 * The developer's harness of the nonlinear expression engine: commands and
 * expressions read from standard input build a stack of trees, a range list
 * and an approximation mode, and the trees, comparisons, monotonicity
 * answers and variable orders are printed.  Its variables are letters kept
 * in the place of Objects; the tree dump names them by their letter.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ANALYZE/AFLOW/nonlinear.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/nonlinear";

[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

Object* letter(char c) { return reinterpret_cast<Object*>(static_cast<uintptr_t>(static_cast<unsigned char>(c))); }
bool is_letter_variable(uintptr_t v) { return v < 256; }

const char* kind_text(int32_t k)
{
    static const char* const texts[] = { "", "HEAD, ", "ADD, ", "MUL, ", "DIV, ", "POW, ", "RANGE, ", "ID, ",
                                         "CONST, ", "INFINITY, ", "MAX, ", "MIN, ", "UNKNOWN, " };
    return k >= 1 && k <= 12 ? texts[k] : "";
}

void print_node(FILE* f, const NL_Tree* t, int32_t level)
{
    if (!t)
        return;
    std::fprintf(f, "%*s[ ", level * 4 + 1, "");
    const int32_t k = NL_Kind_Of(t);
    if (k == NL_ID) {
        if (is_letter_variable(t->value))
            std::fprintf(f, "ID, Name=%c, ", static_cast<char>(t->value));
        else
            std::fprintf(f, "ID, Name=%s, ", Dflow_Name_Of_Object(reinterpret_cast<const Object*>(t->value)));
    } else if (k == NL_CONST)
        std::fprintf(f, "CONST, Constant=%d, ", (int32_t)(intptr_t)t->value);
    else
        std::fputs(kind_text(k), f);
    if (t->coeff != 1)
        std::fprintf(f, "Coeff = %d, ", t->coeff);
    if (t->power != 1)
        std::fprintf(f, "Power = %d, ", t->power);
    std::fputs(NL_Is_Simplified(t) ? "S=TRUE " : "S=FALSE ", f);
    std::fputs(" ]\n", f);
    if (k == NL_ADD)
        for (const NL_Tree* e = t->op1; e; e = e->next)
            print_node(f, e, level + 1);
    else {
        print_node(f, t->op1, level + 1);
        print_node(f, t->op2, level + 1);
    }
}

struct Driver {
    FILE* in = nullptr;
    FILE* out = nullptr;
    std::vector<NL_Tree*> stack;
    NL_Range_Entry* ranges = nullptr;
    int32_t mode = NOT_APPROX;

    bool read_line(std::string* line)
    {
        char buffer[255];
        if (!std::fgets(buffer, sizeof buffer, in))
            return false;
        *line = buffer;
        while (!line->empty() && (line->back() == '\n' || line->back() == '\r'))
            line->pop_back();
        return true;
    }

    NL_Tree* pop()
    {
        if (stack.empty())
            fail(__LINE__, "式のスタックが空");
        NL_Tree* t = stack.back();
        stack.pop_back();
        return t;
    }

    /* one word of a range line */
    static NL_Tree* word_tree(const std::string& w)
    {
        if (w == "inf")
            return NL_New_Infinity(1);
        if (!w.empty() && std::isalpha(static_cast<unsigned char>(w[0])))
            return NL_New_ID(letter(w[0]));
        return NL_New_Const((int32_t)std::strtol(w.c_str(), nullptr, 10));
    }

    NL_Tree* read_expression()
    {
        std::string line;
        if (!read_line(&line))
            fail(__LINE__, "式がない");
        std::vector<NL_Tree*> operands;
        NL_Tree* current = nullptr;
        bool pending = false, negate = false;
        int64_t number = 0;
        auto take_number = [&](int64_t* v) {
            if (!pending)
                return false;
            *v = negate ? -number : number;
            pending = negate = false;
            number = 0;
            return true;
        };
        auto pop_operand = [&]() {
            if (operands.empty())
                fail(__LINE__, "式が不正");
            NL_Tree* t = operands.back();
            operands.pop_back();
            return t;
        };
        for (size_t i = 0; i < line.size() && i < 255; ++i) {
            const char ch = line[i];
            if (ch == ' ' || ch == '\t')
                break;
            if (ch == '(' || ch == ':' || ch == '[')
                continue;
            if (std::isdigit(static_cast<unsigned char>(ch))) {
                number = number * 10 + (ch - '0');
                pending = true;
                continue;
            }
            if (ch == '~') {
                negate = true;
                continue;
            }
            if (line.compare(i, 3, "inf") == 0) {
                current = NL_New_Infinity(negate ? -1 : 1);
                negate = false;
                i += 2;
                continue;
            }
            if (std::isalpha(static_cast<unsigned char>(ch))) {
                current = NL_New_ID(letter(ch));
                int64_t c = 0;
                if (take_number(&c))
                    NL_Set_Coeff(current, (int32_t)c);
                continue;
            }
            if (std::strchr("+-*/^", ch)) {
                NL_Tree* first = pop_operand();
                NL_Tree* second = pop_operand();
                NL_Tree* n;
                if (ch == '+' || ch == '-') {
                    n = NL_New_Node(NL_ADD);
                    NL_Prepend(n, first);
                    if (ch == '-')
                        NL_Set_Coeff(second, -second->coeff);
                    NL_Append(n, second);
                } else {
                    n = NL_New_Node(ch == '*' ? NL_MUL : ch == '/' ? NL_DIV : NL_POW);
                    NL_Set_Op1(n, first);
                    NL_Set_Op2(n, second);
                }
                int64_t c = 0;
                if (take_number(&c))
                    NL_Set_Coeff(n, (int32_t)c);
                current = n;
                continue;
            }
            if (ch == ')') {
                int64_t v = 0;
                const bool has = take_number(&v);
                if (current) {
                    if (has)
                        NL_Set_Power(current, (int32_t)v);
                    operands.push_back(current);
                } else if (has)
                    operands.push_back(NL_New_Const((int32_t)v));
                current = nullptr;
                continue;
            }
            if (ch == ']') {
                NL_Tree* upper = pop_operand();
                NL_Tree* lower = pop_operand();
                NL_Tree* r = NL_New_Node(NL_RANGE);
                NL_Set_Op1(r, lower);
                NL_Set_Op2(r, upper);
                operands.push_back(r);
                continue;
            }
        }
        if (operands.empty())
            fail(__LINE__, "式が不正");
        return operands.back();
    }

    void read_ranges()
    {
        std::string line;
        if (!read_line(&line))
            return;
        const long n = std::strtol(line.c_str(), nullptr, 10);
        NL_Range_Entry* list = nullptr;
        for (long k = 0; k < n; ++k) {
            if (!read_line(&line))
                break;
            std::vector<std::string> words;
            for (size_t p = 0; p < line.size();) {
                while (p < line.size() && line[p] == ' ')
                    ++p;
                size_t q = p;
                while (q < line.size() && line[q] != ' ')
                    ++q;
                if (q > p)
                    words.push_back(line.substr(p, q - p));
                p = q;
            }
            if (words.size() < 4)
                fail(__LINE__, "範囲の行が不正");
            NL_Range_Entry* e = NL_New_Range_Entry();
            e->variable = letter(words[0][0]);
            e->lower = word_tree(words[1]);
            e->upper = word_tree(words[2]);
            e->step = word_tree(words[3]);
            e->next = list;
            if (list)
                list->prev = e;
            list = e;
        }
        ranges = list;
    }

    void run()
    {
        struct Command {
            const char* upper;
            const char* lower;
            int32_t code;
        };
        static const Command commands[] = {
            { "EXP", "exp", 1 },       { "RANGE", "range", 2 },   { "SIMPLIFY", "simplify", 3 },
            { "SUBSTITUTE", "substitute", 4 }, { "ADD", "add", 5 }, { "SUB", "sub", 6 },
            { "MUL", "mul", 7 },       { "DIV", "div", 8 },       { "POW", "pow", 9 },
            { "PRINT", "print", 10 },  { "POP", "pop", 11 },      { "APPROX", "approx", 12 },
            { "MONO", "mono", 13 },    { "CMP", "cmp", 14 },      { "ORDER", "order", 15 },
            { "FLASH_STACK", "flash_stack", 16 }, { "FLASH_DICT", "flash_dict", 17 }, { "SPACE", "space", 18 },
        };
        std::string line;
        while (read_line(&line)) {
            if (line.empty() || line[0] != '#')
                continue;
            const char* word = line.c_str() + 1;
            int32_t code = 0;
            for (const Command& c : commands)
                if (std::strncmp(word, c.upper, std::strlen(c.upper)) == 0 ||
                    std::strncmp(word, c.lower, std::strlen(c.lower)) == 0) {
                    code = c.code;
                    break;
                }
            switch (code) {
            case 1: stack.push_back(read_expression()); break;
            case 2: read_ranges(); break;
            case 3: {
                NL_Tree* h = NL_Wrap_Head(pop());
                NL_Simplify(h, ranges, mode);
                stack.push_back(NL_Unwrap_Head(h));
                break;
            }
            case 4: {
                NL_Tree* h = NL_Wrap_Head(pop());
                NL_Evaluate_Range(h, ranges, 0);
                stack.push_back(h);
                break;
            }
            case 5:
            case 6: {
                NL_Tree* t1 = pop();
                NL_Tree* t2 = pop();
                if (code == 6)
                    NL_Set_Coeff(t2, -1);
                NL_Tree* n = NL_New_Node(NL_ADD);
                NL_Prepend(n, t1);
                NL_Prepend(n, t2);
                stack.push_back(n);
                break;
            }
            case 7:
            case 8:
            case 9: {
                NL_Tree* t1 = pop();
                NL_Tree* t2 = pop();
                NL_Tree* n = NL_New_Node(code == 7 ? NL_MUL : code == 8 ? NL_DIV : NL_POW);
                NL_Set_Op1(n, t1);
                NL_Set_Op2(n, t2);
                stack.push_back(n);
                break;
            }
            case 10:
                if (!stack.empty())
                    NL_Print_Tree(out, stack.back());
                break;
            case 11: NL_Free_Tree(pop()); break;
            case 12: {
                std::string w;
                if (!read_line(&w))
                    break;
                if (w.rfind("LARGE", 0) == 0 || w.rfind("large", 0) == 0)
                    mode = LARGE;
                else if (w.rfind("SMALL", 0) == 0 || w.rfind("small", 0) == 0)
                    mode = SMALL;
                else
                    mode = NOT_APPROX;
                break;
            }
            case 13: {
                std::string w;
                if (!read_line(&w) || w.empty())
                    fail(__LINE__, "変数がない");
                NL_Tree* t = pop();
                static const char* const texts[] = { "単調性不明", "不変", "単調増加", "単調減少" };
                std::fprintf(out, "%s\n", texts[NL_Monotonicity(t, letter(w[0]), ranges)]);
                stack.push_back(t);
                break;
            }
            case 14: {
                NL_Tree* t1 = pop();
                NL_Tree* t2 = pop();
                switch (NL_Compare(t2, t1, ranges, 0)) {
                case NL_CMP_UNKNOWN: std::fputs("不明\n", out); break;
                case NL_CMP_GREATER: std::fputs("＞\n", out); break;
                case NL_CMP_LESS: std::fputs("＜\n", out); break;
                case NL_CMP_EQUAL: std::fputs("＝\n", out); break;
                default: break;
                }
                break;
            }
            case 15: {
                NL_Tree* t = pop();
                NL_Order_Record* order = NL_Order_Variables(t, ranges);
                for (NL_Order_Record* r = order; r; r = r->next)
                    std::fprintf(out, "%c  ", static_cast<char>(r->key));
                std::fputs("\n", out);
                NL_Free_Order_List(order);
                break;
            }
            case 16: stack.clear(); break;
            case 17: ranges = nullptr; break;
            case 18: std::fputs("\n", out); break;
            default: fail(__LINE__, "Invalid Command for Nonlinear Test");
            }
        }
        std::fflush(out);
    }
};
} // namespace

void NL_Print_Tree(FILE* stream, const NL_Tree* tree) { print_node(stream, tree, 0); }

void NL_Test_Driver_On(FILE* in, FILE* out)
{
    NL_Init();
    Driver d;
    d.in = in;
    d.out = out;
    d.run();
}

void NL_Test_Driver(void) { NL_Test_Driver_On(stdin, stdout); }
