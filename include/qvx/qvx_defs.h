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
/* The calling convention of every exported function: cdecl on Windows, the default here. */
#  define QVX_CALL
/* Marks a declaration as exported: dllexport or dllimport on Windows, default visibility
 * elsewhere. */
#  define QVX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#  define QVX_EXTERN_C_BEGIN extern "C" {
#  define QVX_EXTERN_C_END }
#else
/* Opens the C-linkage block of a header (extern "C" { under C++, nothing under C). */
#  define QVX_EXTERN_C_BEGIN
/* Closes the block QVX_EXTERN_C_BEGIN opened. */
#  define QVX_EXTERN_C_END
#endif

/* Every text a function copies into a caller's buffer fits in this many bytes unless the
 * function's own description says otherwise. */
#define QVX_TEXT_SIZE 80
/* Every buffer that receives the data of one frame must hold this many bytes. */
#define QVX_FRAME_DATA_SIZE 32

#endif
