/* qvx: Camera, FM radio, USB and call tests. Include qvx.h rather than this file. */
#ifndef QVX_PERIPHERALS_H
#define QVX_PERIPHERALS_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

QVX_EXTERN_C_END

#endif
