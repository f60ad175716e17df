/* A csmith program reduced: the extension removal after allocation chased
 * the only use of a result round a loop of one block and never ended. */
  typedef signed char int8_t;
        typedef unsigned char uint8_t;
        typedef short int16_t;
        typedef int int32_t;
        typedef unsigned int uint32_t;
           static uint8_t (safe_rshift_func_uint8_t_u_u)(uint8_t left, unsigned int right ) {}
        struct S0 {
          int32_t f0;
       };
        static int32_t g_2[1];
        static int32_t g_3[2];
        static int32_t g_4 = 0;
        static int16_t g_19[2];
        
        static uint32_t g_40 = 0xD42F5340;
        
        static int32_t func_1() {
           int8_t l_12 = 4;
           int32_t l_20 = 0xF7806AA1;
           struct S0 l_29 ;
           int i;
           for (i = 0;
       i < 1;
       g_3[1] -= 1)     {
              uint8_t l_7;
              uint32_t l_22 = 1U;
              
              for (i = 0;
      (g_4 <= 0);
      g_4 += 1)         {
                 uint32_t l_21 = 0x915BB002;
                 int32_t l_23 = 0x0FF68E10;
                 l_23 |= (((safe_rshift_func_int8_t_s_s(l_7, (safe_mul_func_uint8_t_u_u(((safe_mod_func_int16_t_s_s((l_12 ^ (safe_rshift_func_uint8_t_u_u((l_20 = (g_19[0] ^= 0)), l_21))), l_12)) & g_2[0]), l_22)))) & g_4) <= 0x142B622B);
             }
              l_20 |= func_24();
          }
       }
