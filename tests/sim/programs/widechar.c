/* Wide character constants and wide string literals: their values, wide
 * strings as arrays of wchar_t (static, automatic, members, joined), and
 * wide character constants in #if. */
#include <stddef.h>
#include "out.h"

#if L'\0' == 0 && L'A' == 65
#define IN_IF 1
#else
#define IN_IF 0
#endif

struct named { int n; wchar_t name[4]; };
/* The three letters and the terminator exactly fill name; a fourth letter would leave no zero for
   the "member" check to find. */
struct named one = {7, L"abc"};
wchar_t text[] = L"wide";
/* Elements past the end of the literal are zeroed, which the test of sized[5] relies on. */
wchar_t sized[6] = L"ab";
const char *odd = "odd";
wchar_t *pointer = L"xyz";
wchar_t joined[] = L"ab" L"cd";
wchar_t mixed[] = "ef" L"gh";

/* A failure shows only in the printed text: main returns 0 whatever the checks find. */
void check(const char *name, int ok)
{
    put_str(name);
    put_str(ok ? " ok\n" : " wrong\n");
}

int count(const wchar_t *s)
{
    int n = 0;
    while (s[n])
        ++n;
    return n;
}

int main(void)
{
    wchar_t local[] = L"hi!";
    wchar_t c = L'q';
    check("constant", L'a' == 97 && c == 'q');
    /* L'\377' is 255 because the constant is wide; a plain '\377' is negative where char is
       signed. */
    check("escapes", L'\x1234' == 0x1234 && L'\377' == 255 && L'\n' == 10 && L'\0' == 0);
    check("if", IN_IF);
    check("array", text[0] == 'w' && text[3] == 'e' && text[4] == 0 && sizeof text / sizeof text[0] == 5);
    check("bound", sized[1] == 'b' && sized[2] == 0 && sized[5] == 0);
    check("member", one.n == 7 && one.name[2] == 'c' && one.name[3] == 0);
    check("pointer", pointer[2] == 'z' && count(pointer) == 3 && odd[2] == 'd');
    check("joined", count(joined) == 4 && joined[3] == 'd');
    check("mixed", count(mixed) == 4 && mixed[0] == 'e' && mixed[3] == 'h');
    check("automatic", local[2] == '!' && count(local) == 3);
    check("literal", L"abc"[1] == 'b' && count(L"four") == 4);
    /* The escape takes all four hex digits, so element 0 is 0x4142, not 0x41. */
    check("hex string", L"\x4142"[0] == 0x4142);
    return 0;
}
