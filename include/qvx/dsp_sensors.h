/* qvx: DSP, sensors and analog measurement. Include qvx.h rather than this file. */
#ifndef QVX_DSP_SENSORS_H
#define QVX_DSP_SENSORS_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

QVX_EXTERN_C_END

#endif
