int leaf(int x);
int sink;

int keeps(int a, int b)
{
    int kept = a * 3;
    int r = leaf(b);
    sink = r;
    return kept + r;
}

int drops(int a)
{
    int r = leaf(a);
    return leaf(r + 1);
}
