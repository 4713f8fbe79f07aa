/* qvx: linkage and calling-convention macros shared by every qvx header. */
#ifndef QVX_DEFS_H
#define QVX_DEFS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#if defined(_WIN32)
#  define QVX_CALL __cdecl
#  if defined(QVX_BUILDING_LIBRARY)
#    define QVX_API __declspec(dllexport)
#  else
#    define QVX_API __declspec(dllimport)
#  endif
#else
#  define QVX_CALL
#  define QVX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#  define QVX_EXTERN_C_BEGIN extern "C" {
#  define QVX_EXTERN_C_END }
#else
#  define QVX_EXTERN_C_BEGIN
#  define QVX_EXTERN_C_END
#endif

/* Every text a function copies into a caller's buffer fits in this many bytes unless the
 * function's own description says otherwise. */
#define QVX_TEXT_SIZE 80
/* Every buffer that receives the data of one frame must hold this many bytes. */
#define QVX_FRAME_DATA_SIZE 32

#endif
