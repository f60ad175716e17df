/* Double arithmetic through the runtime routines on a model without
 * double-precision registers: sums, differences, products, quotients and
 * negations, nested and assigned, and comparisons of the results with
 * values computed by hand; each right result adds its bit to the exit
 * status. */
double a = 1.5, b = -2.25, c = 10.0, four = 4.0;
double sum = -0.75, quarter = 16.46875, mixed = 3.2916666666666665;
double r, s, t;
int main(void)
{
    int status = 0;
    r = a + b;
    if (r == sum) status += 1;
    s = a * b + c / a;
    if (s > sum && s < c) status += 2;
    t = -(a - c) * (b + c);
    r = t / four;
    if (r == quarter) status += 4;
    if (a < b) status += 64;
    if (a >= b) status += 8;
    if (r != quarter) status += 64;
    if (-a < b) status += 64;
    if (a - a == b - b) status += 16;
    if (a * four - c / four == c - b - a - c + a * a) status += 32;
    return status;
}
