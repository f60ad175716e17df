/* Calls whose result is returned beside other returned values: one arm a
 * call, the other a constant; two calls under a conditional; a switch of
 * calls and constants; a call whose result is used after it (no tail call)
 * in the same function as one that is.  Each result is checked against the
 * same arithmetic made without the calls; main returns 42 when all agree. */
int calls;

int triple(int x)
{
    calls++;
    return x * 3 + 1;
}

int halve(int x)
{
    calls++;
    return x / 2;
}

int arm_or_three(int x)
{
    if (x)
        return triple(x);
    return 3;
}

int either(int x)
{
    return x > 4 ? triple(x) : halve(x);
}

int pick(int k, int x)
{
    switch (k) {
    case 0: return triple(x);
    case 1: return halve(x + 10);
    case 2: return 7;
    default: return triple(x) + halve(x);
    }
}

int used_after(int x)
{
    if (x < 0)
        return halve(-x);
    return triple(x) - 1;
}

int main(void)
{
    int x, k, bad = 0;
    for (x = -3; x < 9; x++) {
        if (arm_or_three(x) != (x ? x * 3 + 1 : 3))
            bad |= 1;
        if (either(x) != (x > 4 ? x * 3 + 1 : x / 2))
            bad |= 2;
        if (used_after(x) != (x < 0 ? -x / 2 : x * 3))
            bad |= 4;
        for (k = 0; k < 4; k++)
            if (pick(k, x) != (k == 0 ? x * 3 + 1 : k == 1 ? (x + 10) / 2 : k == 2 ? 7 : x * 3 + 1 + x / 2))
                bad |= 8;
    }
    if (calls != 11 + 12 + 12 + 4 * 12)
        bad |= 16;
    return bad ? bad : 42;
}
