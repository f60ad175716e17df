/* A loop with a branch inside, the program of the profile feedback tests:
 * main's value is its exit status. */
int f(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        if (i & 1)
            s += i;
    return s;
}

int main(void) { return f(10) & 0x7f; }
