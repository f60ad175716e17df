/* Nested loops with break, continue and a switch: values cross many blocks. */
int classify(int v)
{
    switch (v & 7) {
    case 0: return 3;
    case 1: case 2: return v;
    case 5: return -v;
    default: return v >> 1;
    }
}
int main(void)
{
    int i, j, s = 0, odd = 0;
    for (i = 0; i < 12; i++) {
        if (i == 9)
            break;
        for (j = i; j < 15; j += 2) {
            if (j % 3 == 0)
                continue;
            s += classify(i * j);
            if (s > 1000)
                s -= 999;
        }
        if (i & 1)
            odd++;
    }
    return (s * 7 + odd) & 0xff;
}
