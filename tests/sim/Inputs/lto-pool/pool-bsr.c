/* As pool-bf.c, with the literal 0xB5C6F8B8, whose first halfword reads as a
   BSR reaching 2,956 bytes forward, past the code: taken for a branch, its
   target lies where the optimizer has no code and the link stopped with an
   internal error.  The program exits 0. */
extern int __sys3(int n, long a, long b, long c);
void exit(int s) {
  __sys3(1, 0, 0, 0);
  for (;;)
    ;
}
char safe_div_func_int8_t_s_s_si1;
char(safe_div_func_int8_t_s_s)(char si2) {
  return safe_div_func_int8_t_s_s_si1 && si2 == 0 / si2;
}
int safe_rshift_func_int8_t_s_s_right;
char safe_rshift_func_int8_t_s_s_left;
char(safe_rshift_func_int8_t_s_s)(void) {
  return safe_rshift_func_int8_t_s_s_left || safe_rshift_func_int8_t_s_s_right
             ? 0
             : safe_rshift_func_int8_t_s_s_left >>
                   safe_rshift_func_int8_t_s_s_right;
}
int safe_rshift_func_int8_t_s_u_right;
char(safe_rshift_func_int8_t_s_u)(char left) {
  return left || safe_rshift_func_int8_t_s_u_right >= 2
             ? 0
             : left >> safe_rshift_func_int8_t_s_u_right;
}
short safe_mul_func_int16_t_s_s_si2;
short safe_mul_func_int16_t_s_s_si1;
short(safe_mul_func_int16_t_s_s)(void) {
  return safe_mul_func_int16_t_s_s_si1 * safe_mul_func_int16_t_s_s_si2;
}
int safe_mod_func_int32_t_s_s_si2;
int safe_mod_func_int32_t_s_s_si1;
int(safe_mod_func_int32_t_s_s)(void) {
  return safe_mod_func_int32_t_s_s_si2 ||
         safe_mod_func_int32_t_s_s_si1 == 83647 &&
             safe_mod_func_int32_t_s_s_si2 % 3;
}
int crc32_context;
int crc32_gentab_j;
void crc32_gentab(void) {
  static crc;
  for (;;)
    for (; crc32_gentab_j; crc32_gentab_j++)
      crc ? 0 : 1;
}
void crc32_byte(int b) { crc32_context = crc32_context >> crc32_context & 5; }
void platform_main_end(unsigned crc) {}
unsigned g_16;
char g_26;
int g_27;
short g_28;
static func_2(int);
void func_1(void) { g_28 ^= func_2(1); }
int func_2(int p_3) {
  short __trans_tmp_3;
  g_16 = 0xB5C6F8B8;
  __trans_tmp_3 = safe_mul_func_int16_t_s_s();
  safe_div_func_int8_t_s_s(__trans_tmp_3 && p_3);
  safe_rshift_func_int8_t_s_u((g_16 != 1) > 295444);
  g_27 &= safe_mod_func_int32_t_s_s();
  return g_16;
}
int main_i;
int main(void) {
  for (; main_i < 3;) {
    unsigned val = g_16;
    for (; main_i < 4; main_i++)
      crc32_byte(val & 5);
  }
  {
    int val = g_26 >>= 8;
    for (; main_i < 4;)
      val >>= 8;
    for (; main_i < 4;) {
      val >>= 8;
      for (; main_i;)
        val & 5;
    }
  }
  platform_main_end(crc32_context ^ 5);
  return 0;
}
