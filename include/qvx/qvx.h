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
 * Threads: a port may be driven from a thread of its own. Each call holds the ports it
 * uses until it returns, so two threads on one port get whole calls one after the other,
 * never interleaved bytes. The last-error word and the store-error number are process-wide
 * (a failure on one thread may be read on another) and safe to touch from several threads;
 * with ports on several threads the reading may come from another thread's failure. The EES
 * (WEes...) serves one port at a time and block text files are read one at a time: their
 * state is process-wide. */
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
