/* Double constants on a model without FPU: each is stored into its variable
 * as two words of integer constants in the target's byte order, and the
 * runtime routines compare and add the variables.  Each right result adds
 * its bit to the exit status. */
double g, h;
int main(void)
{
    int s = 0;
    g = 5.0;
    h = -0.75;
    if (g == 5.0) s += 1;
    if (h < 0.0) s += 2;
    if (g + h == 4.25) s += 4;
    return s;
}
