/* reads the scratch array its caller filled for this call, and fills the
 * one its caller reads after the call */
extern int tmp[4];
extern int row[6];
int mix(int k) { return tmp[k % 4] - tmp[3 - k % 4]; }
void fill(int k)
{
    int j;
    for (j = 0; j < 6; j++)
        row[j] = k * 7 + j * j;
}
