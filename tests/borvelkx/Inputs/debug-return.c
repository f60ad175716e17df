/* Return addresses for the debugging information: a leaf that keeps its
 * return address in PR, and two callers that save PR in their frames. */
int g;
int leaf(int a) { return a + 1; }
int add(int a, int b)
{
    int s;
    s = leaf(a) + b;
    g = s * 2;
    return s;
}
int main(void)
{
    int x = add(1, 2);
    return x + g;
}
