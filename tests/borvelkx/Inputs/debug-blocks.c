/* Lexical blocks for the debugging information: blocks nested in a loop, a
 * block without declarations between two with them, blocks nested two deep,
 * and a static function before them that has no blocks of its own. */
int g;
static void none(void) { }
int f(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        int sq = i * i;
        if (sq > 10) {
            g = 1;
        }
        {
            int k = sq + 1;
            s += k;
        }
    }
    {
        int z = s;
        {
            int w = z + 1;
            g = w;
        }
    }
    return s;
}
int main(void)
{
    none();
    {
        int q = f(4);
        g += q;
    }
    return g;
}
