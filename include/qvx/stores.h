/* qvx: Block stores: EES in phone flash, the EELITE and EEFULL block service, block text files. Include qvx.h rather than this file. */
#ifndef QVX_STORES_H
#define QVX_STORES_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- EES: the library's block store in phone flash ------------------------------------ */

/* ---- EELITE and EEFULL block service -------------------------------------------------- */

/* ---- Block text files ----------------------------------------------------------------- */

QVX_EXTERN_C_END

#endif
