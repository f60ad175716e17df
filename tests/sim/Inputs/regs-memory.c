/* Arrays, pointers and structures in a loop; statics updated inside it. */
struct pt { int x, y; };
static struct pt pts[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
int table[10];
static int total;
int sum(const int *p, int n)
{
    int s = 0;
    while (n-- > 0)
        s += *p++;
    return s;
}
int main(void)
{
    int i, j;
    struct pt acc;
    acc.x = 0;
    acc.y = 0;
    for (i = 0; i < 10; i++)
        table[i] = i * i - 3 * i;
    for (j = 0; j < 4; j++) {
        acc.x += pts[j].x * j;
        acc.y -= pts[j].y;
        total += sum(table, j + 5);
    }
    return (total + acc.x * 3 + acc.y) & 0xff;
}
