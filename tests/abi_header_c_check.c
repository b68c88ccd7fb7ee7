/* The interface header is plain C: a C host can include it as it is. */
#include "framework/vst2_abi.h"

int abiHeaderCompilesAsC(void) { return (int)sizeof(AEffect); }
