/* _rnd: adds one to the last of n decimal digits when up is set; returns 1
   when the carry ran out of the first digit, which then is "1" followed by
   zeros. */
#include "_libc.h"

int _rnd(char *digits, int n, int up) {
  int i;
  if (!up) return 0;
  for (i = n - 1; i >= 0; i--) {
    if (digits[i] != '9') {
      digits[i]++;
      return 0;
    }
    digits[i] = '0';
  }
  if (n > 0) digits[0] = '1';
  return 1;
}
