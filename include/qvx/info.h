/* qvx: Identity, versions and hardware information. Include qvx.h rather than this file. */
#ifndef QVX_INFO_H
#define QVX_INFO_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

QVX_EXTERN_C_END

#endif
