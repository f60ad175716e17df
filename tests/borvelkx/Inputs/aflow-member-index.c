/* Subscripts of loops that the array analysis cannot take as counted loops:
   the counter is a structure member, the subscript a volatile, the counter
   a global. */
typedef struct { long start; } Range;
int *arr;
int a[3];
volatile int v;
int g;
int garr[10];
int member(long b0, long b1)
{
    Range r;
    int s = 0;
    for (r.start = b1 - 2; r.start >= b0; r.start--)
        s += arr[r.start];
    return s;
}
int volatile_index(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += a[v];
    return s;
}
int global_counter(void)
{
    int s = 0;
    for (g = 0; g < 10; g++)
        s += garr[g];
    return s;
}
