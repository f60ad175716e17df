/* A program that ends through exit from inside a loop of a switch: the
 * counts are written before the call of exit, which ends the run at once. */
extern void _exit(int status);

void exit(int status) { _exit(status); }

int step(int k)
{
    switch (k % 4) {
    case 0: return k + 3;
    case 1: return k * 2;
    case 2: return k - 1;
    default: return k / 2;
    }
}

int main(void)
{
    int i, v = 1;
    for (i = 0; i < 50; i++) {
        v = step(v + i);
        if (v > 200)
            exit(v & 0x7f);
    }
    return v & 0x7f;
}
