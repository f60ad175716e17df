/* Conversions of floating values where double may be the single format
   (-fpu=single, -double=float): every value is a float, so that the host's
   double holds the same value and the library's exact output matches.  Each
   line names its case. */
#include <stdio.h>
#include <stdlib.h>

static const float values[] = { /* normal values: the units flush denormals */
                               1.5f, 0.1f, 12345.678f, -2.25e-5f, 3.4028235e38f, 1.17549435e-38f,
                               -0.0f, 16777216.0f, 0.3333333f, 1.0e10f, 7.0f};
static const char *const formats[] = {"%f", "%e", "%g", "%.3f", "%.10e", "%.9g", "%+12.4f", "%-14.2E", "%#.0f", "%G"};
static const char *const texts[] = {"0.375", "-12.5", "1e10", "6.103515625e-05", "3.0517578125E-5", "  42", " -7.25e+2x"};

int main(void) {
  char buf[96];
  unsigned i, j;
  for (i = 0; i < sizeof values / sizeof values[0]; i++)
    for (j = 0; j < sizeof formats / sizeof formats[0]; j++) {
      sprintf(buf, formats[j], (double)values[i]);
      printf("printf %u %s: [%s]\n", i, formats[j], buf);
    }
  for (i = 0; i < sizeof texts / sizeof texts[0]; i++) {
    float f = 0;
    double d = 0;
    char *end;
    int n = sscanf(texts[i], "%f", &f);
    printf("sscanf %s: %d %.9g\n", texts[i], n, (double)f);
    n = sscanf(texts[i], "%lf", &d);
    printf("sscanf-l %s: %d %.9g\n", texts[i], n, (double)(float)d);
    d = strtod(texts[i], &end);
    printf("strtod %s: %.9g rest [%s]\n", texts[i], (double)(float)d, end);
    printf("atof %s: %.9g\n", texts[i], (double)(float)atof(texts[i]));
  }
  return 0;
}
