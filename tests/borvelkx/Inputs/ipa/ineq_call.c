/* f(5) clears h[0][1] to h[0][4], within one row as long as n is at most 5, and adds one to each
   u, so main returns 0 + 1. */
int h[4][5];
int u[8];
void f(int n)
{
    int j;
    for (j = 1; j < n; j++)
        h[0][j] = 0;
    for (j = 0; j < 8; j++)
        u[j] = u[j] + 1;
}
int main(void) { f(5); return h[0][2] + u[3]; }
