/* qvx: Keypad, display, light, audio, vibra and accessory tests. Include qvx.h rather than this file. */
#ifndef QVX_UI_TESTS_H
#define QVX_UI_TESTS_H

#include "qvx_defs.h"

QVX_EXTERN_C_BEGIN

QVX_EXTERN_C_END

#endif
