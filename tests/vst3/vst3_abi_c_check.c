/* The VST 3 declarations compile as C too, with every layout assertion. */
#include "vst3/vst3_abi.h"

int vst3AbiHeaderCompilesAsC(void) { return (int)sizeof(vst3_process_data); }
