/* What a pointer parameter reaches is the caller's storage: a call may
 * change it.  Each function reads through its parameter, calls a function
 * that writes the caller's global the parameter points to, and reads
 * again, in a loop (where the read must not leave the loop) and in a
 * straight line; through a character, a member and an element. */
#include "out.h"

static char text[4] = "ab";
static struct pair {
    int first, second;
} pair = {3, 4};
static int table[3] = {5, 6, 7};
static int calls;

static int touch_text(const char *s)
{
    ++calls;
    text[0] = *s;
    return 1;
}

static void touch_pair(void) { pair.second += 10; }

static void touch_table(int k) { table[1] = k; }

/* the count of places in s1 whose character is *s2, which the call makes
 * the character just matched */
static int matches(const char *s1, const char *s2)
{
    int k = 0;
    for (; *s1; s1++)
        if (*s1 == *s2 && touch_text(s1 + 1))
            k++;
    return k;
}

static int member_around_call(struct pair *p)
{
    int before = p->second;
    touch_pair();
    return before * 100 + p->second;
}

static int element_in_loop(int *v)
{
    int i, sum = 0;
    for (i = 0; i < 3; i++) {
        sum += v[1];
        touch_table(sum);
    }
    return sum;
}

int main(void)
{
    put_hex((unsigned)matches("abbbc", text));
    put_hex((unsigned)calls);
    put_hex((unsigned)member_around_call(&pair));
    put_hex((unsigned)element_in_loop(table));
    return 0;
}
