/* qvx: Block stores: EES in phone flash, the EELITE and EEFULL block service, block text files. Include qvx.h rather than this file. */
#ifndef QVX_STORES_H
#define QVX_STORES_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- EES: the library's block store in phone flash ------------------------------------ */

/* ---- EELITE and EEFULL block service -------------------------------------------------- */

/* ---- Block text files -----------------------------------------------------------------
 * Backup and restore of a whole store in a text file. The FILE * these functions take must
 * come from this library's own C runtime, for example from WFileOpen: a FILE * of another C
 * runtime (an application built against a different one on Windows) is not supported. */

/* Called after each block written: the first and last block identifier of the run and the
 * identifier just written. */
typedef void (QVX_CALL *QvxProgress)(uint16_t first, uint16_t last, uint16_t current);

/* fopen with the standard modes; other readers and writers may share the file. NULL when it
 * cannot be opened. */
QVX_API FILE *QVX_CALL WFileOpen(const char *name, const char *mode);
/* Returns 0, or -1 when closing fails. */
QVX_API int32_t QVX_CALL WFileClose(FILE *file);

QVX_EXTERN_C_END

#endif
