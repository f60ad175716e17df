/* Case values folded as the target computes them. */
static int arr[8];
int x, y;
int f(int a)
{
  switch (a) {
  /* Only the low eight bits remain: 300 - 256 = 44. */
  case (char)300: break;             /* 44 */
  case (unsigned char)-1: break;     /* 255 */
  case (short)0x18000: break;        /* -32768 */
  case 1 << 64: break;               /* 0 */
  case -8 >> 1: break;               /* -4 */
  case (int)2.5 + 1: break;          /* 3 */
  /* The product 4.5 is computed first and then truncated. */
  case (int)(1.5 * 3.0): break;      /* 4 */
  /* Pointer subtraction counts elements, not bytes. */
  case &arr[3] - &arr[1]: break;     /* 2 */
  case 'a' + sizeof(int) * 2: break; /* 105 */
  case 1 ? 7 : 8: break;             /* 7 */
  /* The value 0 is already taken by the 1 << 64 case above. */
  case 5 / 0: break;                 /* 1501, folded to 0: a duplicate */
  case &x - &y: break;               /* 1020, 0: a duplicate */
  case a: break;                     /* 2306 */
  case 2.5: break;                   /* 2306 */
  }
  return a;
}
