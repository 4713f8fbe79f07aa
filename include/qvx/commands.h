/* qvx: Send-only command messages and the level-1 request helpers. Include qvx.h rather than this file. */
#ifndef QVX_COMMANDS_H
#define QVX_COMMANDS_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

QVX_EXTERN_C_END

#endif
