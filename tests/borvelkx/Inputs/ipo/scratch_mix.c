extern int tmp[4];
/* reads the scratch array its caller filled for this call */
int mix(int k)
{
    return tmp[k % 4] - tmp[3 - k % 4];
}
