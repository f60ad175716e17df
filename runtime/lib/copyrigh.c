/* copyrigh: the library's copyright notice; kxstdgen compiles it first,
   which also tells it the options in force. */
const char _kx_copyright[] = "KX C library. Copyright (C) KX Toolchain Developers. All rights reserved.";
