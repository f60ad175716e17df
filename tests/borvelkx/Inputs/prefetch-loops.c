/* the loop leaves at its top: its back edge comes from a block with one successor */
int top(int *p)
{
    int s = 0;
    for (;;) {
        if (*p == 0) break;
        s += *p++;
    }
    return s;
}
extern void note(int);
/* a call in the body */
void calls(int *p, int n)
{
    int i;
    for (i = 0; i < n; i++) note(p[i]);
}
