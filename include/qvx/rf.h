/* qvx: RF calibration. Include qvx.h rather than this file. */
#ifndef QVX_RF_H
#define QVX_RF_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

QVX_EXTERN_C_END

#endif
