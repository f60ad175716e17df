/*
 * The region-expression reader of the interactive region-operation test: a
 * small scanner and a parser of one input line, and the test itself, which
 * reads two region expressions at a time and prints their union,
 * difference, intersection and comparison.
 *
 * Line forms: an expression; "!" and a region expression; "@" and a region;
 * an empty line.  A region is "(" dimensions ")", or "(" small dimensions
 * ")" ".." "(" large dimensions ")"; a dimension is an expression (one
 * point) or expression ":" expression.  "NULL" stands for an open bound.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BackMain/back_exit.h"
#include "IP_AFLOW/ar_region.h"
#include "MEM/mem_mgr.h"

namespace ipa {

namespace {

// Turns typed lines into expressions, regions and region expressions, and runs the region
// operations on pairs of them. yylex takes characters from pushback or scan_in and leaves its
// result in token, token_value and token_text; Parser descends through the grammar one token ahead
// and stores what it built in last_exp, last_rgnexp or last_rgn. A syntax error is thrown as
// ParseError and caught in yyparse, which skips the rest of the line. ar_rgnexp_test_on sets up
// memory, declared bounds and streams before its loop calls ar_rgnexp_read, because region
// normalises against gdimrlulist while parsing.
enum Token {
    TK_EOF = 0,
    TK_NUMBER = 257,
    TK_IDENT = 258,
    TK_MOD = 259,
    TK_MAX = 260,
    TK_MIN = 261,
    TK_END = 262,
    TK_DOTDOT = 264,
    TK_REGION = 265,
    TK_SINGLE = 266,
    TK_NULL = 267
};

// Counts nested grammar calls, not parentheses: a parenthesis costs three levels (expression,
// term, primary), so a plain expression line can nest 49 of them, which makes 150.
constexpr int STACK_DEPTH = 150;
// Also the length of the bounds list built by ar_rgnexp_test_on. ar_rgn_norm raises a logical
// error for a region with more dimensions than that list, so the parser must refuse it first.
constexpr int MAX_DIMS = 9;

FILE* scan_in = stdin;
FILE* scan_err = stderr;
std::vector<int> pushback;

int token;
int saw_eof;
int32_t token_value;
std::string token_text;

exp* last_exp;
rgnexp* last_rgnexp;
rgn* last_rgn;

int next_char()
{
    // Characters come back last in, first out, so a caller returning several must unread them in
    // reverse order.
    if (!pushback.empty()) {
        int c = pushback.back();
        pushback.pop_back();
        return c;
    }
    return std::fgetc(scan_in);
}

void unread(int c)
{
    if (c != EOF) pushback.push_back(c);
}

int yylex()
{
    for (;;) {
        int c = next_char();
        token_text.clear();
        if (c == EOF) {
            saw_eof = 1;
            return TK_EOF;
        }
        if (c == ' ' || c == '\t') continue;
        token_text = static_cast<char>(c);
        if (c == '\n' || c == ';') return TK_END;
        if (std::isdigit(c)) {
            int64_t v = c - '0';
            for (c = next_char(); c != EOF && std::isdigit(c); c = next_char()) {
                token_text += static_cast<char>(c);
                v = v * 10 + (c - '0');
                // Capping after each digit keeps the next multiplication by ten well inside 64
                // bits; 9999999999 reads as 2147483647.
                if (v > INT32_MAX) v = INT32_MAX;
            }
            unread(c);
            token_value = static_cast<int32_t>(v);
            return TK_NUMBER;
        }
        if (c >= 'a' && c <= 'z') {
            for (c = next_char(); c != EOF && ((c >= 'a' && c <= 'z') || std::isdigit(c)); c = next_char())
                token_text += static_cast<char>(c);
            unread(c);
            if (token_text == "mod") return TK_MOD;
            if (token_text == "max") return TK_MAX;
            if (token_text == "min") return TK_MIN;
            // The first four characters are packed from the high byte down and padded with zeros:
            // "ab" gives 0x61620000. Longer names that agree in their first four characters are
            // therefore the same name.
            uint32_t word = 0;
            for (size_t i = 0; i < 4; ++i)
                word |= static_cast<uint32_t>(i < token_text.size() ? static_cast<unsigned char>(token_text[i]) : 0)
                        << (24 - 8 * i);
            token_value = static_cast<int32_t>(word);
            return TK_IDENT;
        }
        if (c == '.') {
            int d = next_char();
            if (d == '.') {
                token_text = "..";
                return TK_DOTDOT;
            }
            unread(d);
        } else if (c == 'N') {
            std::string seen = "N";
            int d;
            while (seen.size() < 4 && (d = next_char()) != EOF && d == "NULL"[seen.size()]) seen += static_cast<char>(d);
            if (seen == "NULL") {
                token_text = seen;
                return TK_NULL;
            }
            // For "NUX" the X goes back first and then the U, so they are read again in their
            // original order; the N itself drops to the echo below.
            if (seen.size() < 4 && d != EOF) unread(d);
            for (size_t i = seen.size(); i > 1; --i) unread(seen[i - 1]);
        } else if (c == '!') {
            return TK_REGION;
        } else if (c == '@') {
            return TK_SINGLE;
        } else if (std::strchr("()*+,-/:[]", c)) {
            // A single character is its own token code; the named tokens start at 257 and cannot
            // collide with it.
            return c;
        }
        // A character that starts no token is echoed and skipped, and scanning goes on without an
        // error.
        std::fputc(c, ar_out);
    }
}

void yyerror(const char* message) { std::fprintf(scan_err, "%s: '%s'\n", message, token_text.c_str()); }

struct ParseError {
    bool overflow;
};

class Parser {
public:
    void advance() { token = yylex(); }

    [[noreturn]] void error(const char* message, bool overflow = false)
    {
        yyerror(message);
        throw ParseError{overflow};
    }

    void expect(int t)
    {
        if (token != t) error("syntax error");
        advance();
    }

    // If the constructor throws, its destructor does not run and the count stays one too high,
    // which is why line starts again from 0.
    struct Depth {
        explicit Depth(Parser& p) : p_(p)
        {
            if (++p_.depth_ > STACK_DEPTH) p_.error("yacc stack overflow", true);
        }
        ~Depth() { --p_.depth_; }
        Parser& p_;
    };

    exp* primary()
    {
        Depth d(*this);
        switch (token) {
        case TK_NUMBER: {
            // The constant is built before advance, which may overwrite token_value.
            exp* n = ar_exp_newcnst(token_value);
            advance();
            // A number directly followed by a name is a product: 3n means 3*n.
            if (token == TK_IDENT) {
                // The packed characters themselves travel in the pointer argument; it is not an
                // address to read from.
                exp* id = ar_exp_newname(reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(token_value))));
                advance();
                return ar_exp_newbin(T_MUL, 1, n, id);
            }
            return n;
        }
        case TK_IDENT: {
            exp* id = ar_exp_newname(reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(token_value))));
            advance();
            return id;
        }
        case TK_NULL:
            advance();
            return nullptr;
        case '-': {
            advance();
            exp* e = primary();
            // A constant nobody holds can be negated in place; a held one may be in use elsewhere,
            // so a new one is made. The unsigned subtraction avoids signed overflow.
            if (e && e->tcode == T_CNST && e->wrefcnt == 0) {
                e->wcoef = static_cast<int32_t>(0u - static_cast<uint32_t>(e->wcoef));
                return e;
            }
            if (e && e->tcode == T_CNST) return ar_exp_newcnst(static_cast<int32_t>(0u - static_cast<uint32_t>(e->wcoef)));
            return ar_exp_newbin(T_MUL, 1, ar_exp_newcnst(-1), e);
        }
        case TK_MOD:
        case TK_MAX:
        case TK_MIN: {
            int op = token == TK_MOD ? T_MOD : token == TK_MAX ? T_MAX : T_MIN;
            advance();
            expect('(');
            exp* l = expression();
            expect(',');
            exp* r = expression();
            expect(')');
            return ar_exp_newbin(op, 1, l, r);
        }
        case '(': {
            advance();
            exp* e = expression();
            expect(')');
            return e;
        }
        default:
            error("syntax error");
        }
    }

    exp* term()
    {
        Depth d(*this);
        exp* e = primary();
        // Looping rather than recursing makes the operators group from the left: 8/4/2 is (8/4)/2.
        while (token == '*' || token == '/') {
            int op = token == '*' ? T_MUL : T_DIV;
            advance();
            e = ar_exp_newbin(op, 1, e, primary());
        }
        return e;
    }

    exp* expression()
    {
        Depth d(*this);
        exp* e = term();
        while (token == '+' || token == '-') {
            int op = token == '+' ? T_ADD : T_SUB;
            advance();
            e = ar_exp_newbin(op, 1, e, term());
        }
        return e;
    }

    ar_listdesc dimensions()
    {
        Depth d(*this);
        ar_listdesc list;
        for (;;) {
            exp* lo = ar_exp_normal(expression());
            // A dimension without ':' uses one expression for both bounds, which makes it a single
            // point.
            exp* hi = lo;
            if (token == ':') {
                advance();
                hi = ar_exp_normal(expression());
            }
            if (list.count == MAX_DIMS) error("region has more than 9 dimensions");
            // The flags start at 0 because ar_rgn_norm works them out once the region is complete.
            ar_list_append(list, ar_rlu_new(0, lo, hi));
            if (token != ',') return list;
            advance();
        }
    }

    rgn* region()
    {
        Depth d(*this);
        expect('(');
        ar_listdesc small = dimensions();
        expect(')');
        // Without a ".." part, the one list of ranges serves as both the small and the large side.
        ar_listdesc large = small;
        if (token == TK_DOTDOT) {
            advance();
            expect('(');
            large = dimensions();
            expect(')');
            // ar_rgn_norm pairs the two lists cell by cell, so unequal lengths are stopped here as
            // an input error.
            if (large.count != small.count) error("the two lists have different dimensions");
        }
        rgn* made = ar_rgn_new(0, small, large.lhead);
        rgn* r = ar_rgn_norm(made);
        // Normalising may return the region it was given, which must then not be deleted.
        // Otherwise the hold protects the new region while the raw one goes, and the release takes
        // that count back.
        if (r != made) {
            ar_hold(r);
            ar_rgn_del0ref(made);
            ar_release(r);
        }
        return r;
    }

    rgnexp* region_expression()
    {
        Depth d(*this);
        ar_listdesc list;
        ar_list_append(list, region());
        // A '+' seen here follows a closing parenthesis and joins regions; inside the parentheses
        // expression has already taken it as addition.
        while (token == '+') {
            advance();
            ar_list_append(list, region());
        }
        return ar_rgnexp_new(ar_list_flags(list.lhead), list);
    }

    /* one line; true when a line was there */
    bool line()
    {
        depth_ = 0;
        advance();
        if (token == TK_EOF) return false;
        switch (token) {
        case TK_END:
            clear();
            return true;
        case TK_REGION:
            advance();
            // Each form sets just its own result; the other two keep what an earlier line left
            // until clear is called.
            last_rgnexp = region_expression();
            break;
        case TK_SINGLE:
            advance();
            last_rgn = region();
            break;
        default:
            last_exp = ar_exp_normal(expression());
            break;
        }
        // The result is already stored at this point; trailing text makes recover clear it again.
        if (token != TK_END && token != TK_EOF) error("syntax error");
        return true;
    }

    static void clear()
    {
        last_exp = nullptr;
        last_rgnexp = nullptr;
        last_rgn = nullptr;
    }

    // Skips to the end of the bad line so that the next parse starts on a fresh one. If the error
    // came at the line end itself, nothing more is read.
    void recover()
    {
        clear();
        while (token != TK_END && token != TK_EOF) advance();
    }

private:
    int depth_ = 0;
};

} // namespace

void ar_parser_open(FILE* in, FILE* err)
{
    scan_in = in;
    scan_err = err;
    pushback.clear();
    saw_eof = 0;
    Parser::clear();
}

// Returns -1 at end of input, 1 after a nesting overflow and 0 otherwise. A syntax error also
// gives 0, so callers must check the parsed result for null.
int yyparse()
{
    Parser p;
    try {
        return p.line() ? 0 : -1;
    } catch (const ParseError& e) {
        if (e.overflow) {
            p.recover();
            return 1;
        }
        p.recover();
        return 0;
    }
}

exp* ar_parsed_exp() { return last_exp; }
rgnexp* ar_parsed_rgnexp() { return last_rgnexp; }
rgn* ar_parsed_rgn() { return last_rgn; }

rgnexp* ar_rgnexp_read()
{
    for (;;) {
        std::fputs("input rgnexp: ", ar_out);
        // Reads one character ahead to notice the end of input before a parse is started.
        int c = next_char();
        if (c == EOF) return nullptr;
        unread(c);
        // Pushed last and so read first, the '!' makes the line a region expression without the
        // user typing it.
        pushback.push_back('!');
        Parser::clear();
        saw_eof = 0;
        int status = yyparse();
        // A last line without a newline also sets saw_eof, yet its result still counts. A bad
        // line, or an empty one, leads to another prompt as long as input remains.
        if (status < 0 || (saw_eof && !last_rgnexp)) return nullptr;
        ar_rgnexp_print(last_rgnexp);
        if (last_rgnexp) return last_rgnexp;
    }
}

namespace {

bool read_line(std::string& text)
{
    text.clear();
    for (;;) {
        int c = next_char();
        // Text cut off by the end of input still counts as a line; an empty line ended by a
        // newline does too.
        if (c == EOF) return !text.empty();
        if (c == '\n') return true;
        text += static_cast<char>(c);
    }
}

} // namespace

void ar_rgnexp_test_on(FILE* in, FILE* out, FILE* err)
{
    FILE* saved_out = ar_out;
    ar_out = out;
    MemSection* debug_mem_section = nullptr;
    CreateMemSection(&debug_mem_section, "debug_mem_section");
    MemSection* saved_section = ar_get_memsection();
    ar_set_memsection(debug_mem_section);
    ar_pool_create();
    ar_init();
    ar_use_ipd_names = 0;
    ar_sw_nodict = 1;
    // The lower bound is 1 and the upper bound is open, so a typed low bound of 0 is clamped to 1
    // and a typed constant high bound is left alone.
    rlu* dim = ar_rlu_new(0x1A8, ar_exp_newcnst(1), nullptr);
    ar_hold(dim);
    ar_listdesc dims;
    // One range object stands in all nine cells, since the test gives every dimension the same
    // bounds.
    for (int i = 0; i < MAX_DIMS; ++i) ar_list_append(dims, dim);
    gdimrlu = dim;
    gdimrlulist = dims.lhead;
    ar_parser_open(in, err);

    std::fputs("\n", out);
    std::fputs("*** test of rgnexp operation ***\n", out);
    std::fputs("1. You input two rgnexp. \n", out);
    std::fputs("2. Add, diff and mult of those regnexp may be printed.\n", out);
    std::fputs("\n", out);
    for (;;) {
        rgnexp* a = ar_rgnexp_read();
        if (!a) break;
        // Held so that reading the second operand and the operations below cannot free it.
        ar_hold(a);
        std::fputs("\n", out);
        rgnexp* b = ar_rgnexp_read();
        if (!b) break;
        ar_hold(b);
        std::fputs("\n", out);
        std::fputs("\nlrexp1 + lrexp2 = \n", out);
        ar_rgnexp_print(ar_rgnexp_add(a, b));
        std::fputs("\n", out);
        std::fputs("\nlrexp1 - lrexp2 = \n", out);
        ar_rgnexp_print(ar_rgnexp_sub(a, b));
        std::fputs("\n", out);
        std::fputs("\nlrexp1 * lrexp2 = \n", out);
        ar_rgnexp_print(ar_rgnexp_mult(a, b));
        int aprox1 = 2, aprox2 = 2;
        // When both operands are exact, their small and large sides agree and the choice makes no
        // difference, so the question is skipped. The Japanese prompt offers 1 for the shrinking
        // and 2 for the enlarging approximation.
        if (!((a->wflags & RLU_EXACT) && (b->wflags & RLU_EXACT))) {
            std::fputs("\n", out);
            Back_PrintSjis(out, "***** 比較 ******\n");
            Back_PrintSjis(out, "比較に際して縮小／拡大近似のどちらを使うか指定して下さい。\n\n");
            Back_PrintSjis(out, "  aprox1 ： lrexp1の近似方法\n");
            Back_PrintSjis(out, "  aprox2 ： lrexp2の近似方法\n");
            Back_PrintSjis(out, "  指定する値：　1: 縮小近似, 2:拡大近似。\n\n");
            std::fputs("input aprox1, aprox2 =", out);
            std::string text;
            if (!read_line(text)) break;
            // Unless two numbers are read, both fall back to 2, even if the first was valid.
            if (std::sscanf(text.c_str(), "%d%d", &aprox1, &aprox2) != 2) aprox1 = aprox2 = 2;
            if (aprox1 != 1) aprox1 = 2;
            if (aprox2 != 1) aprox2 = 2;
            std::fprintf(out, "aprox1, aprox2 = %d, %d\n", aprox1, aprox2);
        }
        std::fputs("\nlrexp1 comp lrexp2 = ", out);
        ar_cmprslt_print(ar_rgnexp_comp(a, aprox1, b, aprox2));
        std::fputs("\n", out);
        std::fputs("--------------------------------------------------\n", out);
    }
    std::fflush(out);
    // The region package is shut down while its section is still current, and the saved section is
    // put back before the test's own is deleted.
    ar_term();
    ar_set_memsection(saved_section);
    DeleteMemSection(debug_mem_section);
    ar_out = saved_out;
}

// Does not return: the process exits once the test loop ends.
void ar_rgnexp_test()
{
    ar_rgnexp_test_on(stdin, stdout, stderr);
    std::fflush(stdout);
    std::exit(BACK_EXIT_SUCCESS);
}

} // namespace ipa
