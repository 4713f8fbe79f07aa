/* qvx: drive a GSM phone or wireless module over a serial cable.
 *
 * One header for the whole library. Every function is exported with C linkage and the
 * cdecl convention under its plain name. Functions return 1 for success and 0 for
 * failure unless their comment says otherwise; the reason of a failure is in the
 * last-error word (WComGetLastError). Port handles are the 32-bit values WComOpen returns.
 * Besides the pairs each function's comment lists, any call that cannot finish for want of
 * memory stores (QVX_Library, 59), for another internal fault (QVX_Library, 60), and
 * returns its failure value.
 *
 * The library is used from one thread at a time: its state is process-wide. */
#ifndef QVX_H
#define QVX_H

#include "qvx_defs.h"

#include "transport.h"
#include "commands.h"
#include "memory.h"
#include "stores.h"
#include "connection.h"
#include "info.h"
#include "rf.h"
#include "dsp_sensors.h"
#include "ui_tests.h"
#include "links.h"
#include "peripherals.h"

#endif
