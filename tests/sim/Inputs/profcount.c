/* The profile that counting f of profloop.c leaves: f's counter table laid
 * out as the compiler lays it out (function and unit names, then one
 * counter per edge, by block number), counted through the run time as the
 * counted edges are taken, and written by the run time's result printer
 * before the program ends.  The block numbers are those that the back end
 * gives f's blocks at -optimize=1: 1 start, 2 prologue, 3 the loop's guard,
 * 12 the loop's entry, 6 the test of i & 1, 7 the addition, 8 the loop's
 * test, 13 the loop's exit, 9 the epilogue. */
extern void __add_new_counter_to_list(char **pointer, char *table, const char *file_name, const char *phase_name);
extern void __BB_exec_countup(char *table, int offset);
extern void __print_result_func(void);

struct counter {
    double count;
    int source;
    int target;
};

#define EDGES 11
static struct {
    int counters, function_length, unit_length, first;
    char function_name[8];
    char unit_name[16];
    struct counter counter[EDGES];
} table = {EDGES, 1, 12, 40, "f", "profloop.cif",
           {{0, 1, 2}, {0, 2, 3}, {0, 3, 12}, {0, 3, 9}, {0, 12, 6}, {0, 6, 7}, {0, 6, 8}, {0, 7, 8}, {0, 8, 6},
            {0, 8, 13}, {0, 13, 9}}};
static char *pointer;

#define COUNT(k) __BB_exec_countup(pointer, 40 + 16 * (k))

int f(int n)
{
    int i = 0, s = 0;
    __add_new_counter_to_list(&pointer, (char *)&table, "profile", "lil_gen");
    COUNT(0);
    COUNT(1);
    if (i < n) {
        COUNT(2);
        COUNT(4);
        for (;;) {
            if (i & 1) {
                COUNT(5);
                s += i;
                COUNT(7);
            } else {
                COUNT(6);
            }
            i++;
            if (!(i < n))
                break;
            COUNT(8);
        }
        COUNT(9);
        COUNT(10);
    } else {
        COUNT(3);
    }
    return s;
}

int main(void)
{
    int r = f(10) & 0x7f;
    /* f is entered twice: its table is registered once */
    f(0);
    __print_result_func();
    return r;
}
