/* A literal-pool word that reads as a conditional branch: func_2 stores
   0x8BC6F8B8 in g_16, and the pool entry's first halfword is BF with a
   backward displacement.  Once string_unify deletes pool entries and the code
   behind moves up, the entry must keep its bits; the checksum of g_16 makes
   the program exit 1 otherwise.  Reduced from a random program; the layout
   matters, so small edits hide the fault. */
extern int __sys3(int n, long a, long b, long c);
void exit(int s) { __sys3(1, s, 0, 0); for (;;) ; }
char safe_div_func_int8_t_s_s_si1;
char safe_div_func_int8_t_s_s_si2;
char(safe_div_func_int8_t_s_s)(void) {
  return safe_div_func_int8_t_s_s_si1 == 0 && safe_div_func_int8_t_s_s_si2 == 0
             ? 0
             : safe_div_func_int8_t_s_s_si1 / safe_div_func_int8_t_s_s_si2;
}
int safe_rshift_func_int8_t_s_s_right;
char safe_rshift_func_int8_t_s_s_left;
char(safe_rshift_func_int8_t_s_s)(void) {
  return safe_rshift_func_int8_t_s_s_left ||
         safe_rshift_func_int8_t_s_s_left >> safe_rshift_func_int8_t_s_s_right;
}
int safe_rshift_func_int8_t_s_u_right;
char(safe_rshift_func_int8_t_s_u)(char left) {
  return left || left >> safe_rshift_func_int8_t_s_u_right;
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
unsigned safe_sub_func_uint16_t_u_u_ui2;
short safe_sub_func_uint16_t_u_u_ui1;
short(safe_sub_func_uint16_t_u_u)(void) {
  return safe_sub_func_uint16_t_u_u_ui1 - safe_sub_func_uint16_t_u_u_ui2;
}
int crc32_context;
int crc32_gentab_j;
void crc32_gentab(void) {
  static crc;
  for (;;)
    for (; crc32_gentab_j; crc32_gentab_j++)
      crc ? 0 : 1;
}
void crc32_byte(int b) {
  crc32_context = crc32_context >> 8 & 5 ^ crc32_context ^ b & 15;
}
void platform_main_end(unsigned crc) { exit(crc != 4294967282); }
unsigned g_16;
char g_26;
int g_27;
short g_28;
static func_2(void);
void func_1(void) { g_28 ^= func_2(); }
int func_2(void) {
  g_16 = 0x8BC6F8B8;
  safe_div_func_int8_t_s_s() &&
      safe_rshift_func_int8_t_s_u((0 == g_16 != 1) > 295444);
  g_27 &= safe_mod_func_int32_t_s_s();
  return g_16;
}
int main_i;
int main(void) {
  func_1();
  for (; main_i < 3;) {
    unsigned val = g_16;
    for (; main_i < 4; main_i++, val >>= 8)
      crc32_byte(val & 15);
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
  platform_main_end(crc32_context ^ 4294967295);
  return 0;
}
