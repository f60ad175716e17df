/* Calls through the TBR function table: functions of this unit (one static,
 * one recursive, one called by its address), a function of the second unit
 * (tbrpeer.c) that calls back into this one, and a name long enough to take
 * a line of its own in the table.  main returns 42 when every value is right. */
extern int peer_twice(int);
static int square(int x) { return x * x; }
int add_one(int x) { return x + 1; }
int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }
int a_rather_long_function_name(int x) { return add_one(x) + square(x); }
int (*pick(void))(int) { return add_one; }
int main(void)
{
    int bad = 0;
    if (square(7) != 49) bad |= 1;
    if (fact(5) != 120) bad |= 2;
    if (a_rather_long_function_name(3) != 13) bad |= 4;
    if (pick()(9) != 10) bad |= 8;
    if (peer_twice(20) != 42) bad |= 16;
    return bad ? bad : 42;
}
