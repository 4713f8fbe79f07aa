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
 * Threads: a port may be driven from a thread of its own, one thread per port being the
 * usual way to test several phones at once. Each call holds the ports it uses until it
 * returns (a call with two ports takes them in the order of their slots), so two threads
 * on one port get whole calls one after the other, never interleaved bytes. The last-error
 * word and the store-error number are process-wide by default: a failure on one thread may
 * be read on another, and with ports on several threads the reading may come from another
 * thread's failure. With "ErrorWordPerThread"=dword:1 under [QVX_Library] in the settings
 * (read at the process's first call) each thread reads its own, as with errno. The
 * library's own decisions (a block skipped because the phone lacks it) always use the
 * number of the call that made them. The EES (WEes...) serves one port at a time and block
 * text files are parsed one at a time: their state is process-wide. So are the values set
 * for all ports (the boot block, dwServiceBaseAdr): set them before the threads start. */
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
