/* Double constants on a model whose floating-point unit has single-precision
 * arithmetic only: stored into a variable (from the literal pool into a
 * register pair), passed to a function whose result comes back through the
 * caller's area, negated, and compared through the runtime routines.  Each
 * right result adds its bit to the exit status. */
double g, h, k;
double id(double x) { return x; }
int main(void)
{
    int status = 0;
    g = 5.0;
    h = id(2.5);
    k = -0.75;
    if (g == 5.0) status += 1;
    if (h == 2.5) status += 2;
    if (g - h == 2.5) status += 4;
    if (k < 0.0 && k > -1.0) status += 8;
    return status;
}
