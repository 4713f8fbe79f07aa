/* The library's identity texts. Plain #defines only: the Windows resource compiler reads
 * this file too, and the build takes the version resource's numbers from QVX_VERSION_TEXT. */
#ifndef QVX_TRANSPORT_VERSION_H
#define QVX_TRANSPORT_VERSION_H

#define QVX_VERSION_TEXT "QVX 95 Library V4.72 EGold"
#define QVX_COPYRIGHT_TEXT "Copyright (c) 2004-2026 the qvx developers"

#endif
