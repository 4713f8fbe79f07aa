/* qvx: Phone memory: peek, poke, flash blocks, EEPROM, allocation, application data. Include qvx.h rather than this file. */
#ifndef QVX_MEMORY_H
#define QVX_MEMORY_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- Peek, poke, flash blocks, EEPROM, allocation ------------------------------------- */

/* ---- Application data and OTP fields -------------------------------------------------- */

QVX_EXTERN_C_END

#endif
