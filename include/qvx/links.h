/* qvx: IrDA, OBEX and Bluetooth. Include qvx.h rather than this file. */
#ifndef QVX_LINKS_H
#define QVX_LINKS_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

QVX_EXTERN_C_END

#endif
