/* The CLAP interface header is plain C: a C host can include it as it is. */
#include "clap/clap_abi.h"

int clapAbiHeaderCompilesAsC(void) { return (int)sizeof(clap_plugin); }
