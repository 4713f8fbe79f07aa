/* qvx: Service mode, boot ROM, pings, power, the AT channel, boot core. Include qvx.h rather than this file. */
#ifndef QVX_CONNECTION_H
#define QVX_CONNECTION_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

/* ---- Boot ROM dialogue and pings ------------------------------------------------------ */

/* ---- AT-command channel --------------------------------------------------------------- */

/* ---- Service-mode entry and mode switching -------------------------------------------- */

/* ---- Boot-core check ------------------------------------------------------------------ */

/* ---- Phone power and power saving ----------------------------------------------------- */

QVX_EXTERN_C_END

#endif
