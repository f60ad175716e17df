/* Static and automatic initializers: scalars, arrays, strings, structures,
 * nested aggregates, partly initialized aggregates and addresses. */
#include "out.h"

struct item {
    char name[6];
    short count;
    int price;
};

int counter = 17;
static int hidden = -4;
char greeting[] = "hi there\n";
const char *message = "static pointer\n";
/* The last three elements have no initializer and are zero. */
int squares[8] = {0, 1, 4, 9, 16};
/* "paper" and its terminating zero fill the six bytes of name exactly; a longer name would lose
   the terminator. */
struct item items[] = {{"pen", 3, 120}, {"ink", 10, 45}, {"paper", 500, 2}};
int *where = &squares[3];
unsigned char bytes[3][2] = {{1, 2}, {3}, {5, 6}};

int sum_items(const struct item *it, int n)
{
    int s = 0, i;
    for (i = 0; i < n; i++)
        s += it[i].count * it[i].price + it[i].name[0];
    return s;
}

int main(void)
{
    int local = counter * 2 + hidden;
    int arr[5] = {5, 4, 3};
    char word[] = "auto";
    struct item one = {"cup", 2, 300};
    static int calls = 100;
    int i, s = 0;
    put_str(greeting);
    put_str(message);
    put_hex(local);
    for (i = 0; i < 8; i++)
        s = s * 3 + squares[i];
    put_hex(s);
    /* s is not reset, so this hash also depends on the squares summed before it. */
    for (i = 0; i < 5; i++)
        s = s * 5 + arr[i];
    put_hex(s);
    put_str(word);
    put_str("\n");
    put_hex(sum_items(items, 3) + sum_items(&one, 1));
    /* With bytes[1][1] zero from the short row {3}, this is 9 + 3 * 16 + 0 + 6 = 63. */
    put_hex(*where + bytes[1][0] * 16 + bytes[1][1] * 256 + bytes[2][1]);
    calls++;
    put_hex(calls);
    return items[2].name[4];
}
