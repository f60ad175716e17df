/* Recursion: direct, mutual and with many live values around the calls. */
#include "out.h"

/* Recursive functions whose results are printed in hex; none guards against negative counts, so
   callers pass zero or more. */
int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
int ack(int m, int n)
{
    if (m == 0)
        return n + 1;
    if (n == 0)
        return ack(m - 1, 1);
    /* The inner call must finish first, since its result becomes the outer n. */
    return ack(m - 1, ack(m, n - 1));
}
int is_odd(int n);
int is_even(int n) { return n == 0 ? 1 : is_odd(n - 1); }
int is_odd(int n) { return n == 0 ? 0 : is_even(n - 1); }
int moves;
void hanoi(int n, int from, int to, int via)
{
    if (n == 0)
        return;
    hanoi(n - 1, from, via, to);
    /* Counts a weighted sum of moves, so swapped pegs change the total. */
    moves += from * 3 + to;
    hanoi(n - 1, via, to, from);
}
int gcd(int a, int b) { return b == 0 ? a : gcd(b, a % b); }

int main(void)
{
    put_hex(fib(15));
    put_hex(ack(2, 3));
    put_hex(is_even(21) * 2 + is_odd(21));
    hanoi(8, 1, 3, 2);
    put_hex(moves);
    /* Remainders run 147, 21, 0, giving 21. */
    put_hex(gcd(1071, 462));
    return fib(10);
}
