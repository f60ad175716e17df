/* Calls variadic functions with and without extra arguments, and a fixed one beside them. */
int gv(int n, ...);
int two(int a, int b, ...);
int fixed(int a, int b, int c);
void calls(void)
{
    gv(1);
    gv(1, 2, 3);
    two(1, 2, 3, 4);
    fixed(1, 2, 3);
}
