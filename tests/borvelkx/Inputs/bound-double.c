/* Combines double parameters with constants: scale(2.0) is 6.5 and sum3(2.0, 2.0, 1.0) is 9.0. */
double scale(double a) { return a * 3.25; }
double sum3(double a, double b, double c) { return a * 1.5 + b * 2.5 + c; }
