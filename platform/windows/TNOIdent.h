/* TNOIdent.h — the identification scan of a TNO MF-Tyre/MF-Swift library file. */
#ifndef VQ_TNOIDENT_H
#define VQ_TNOIDENT_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Room for the identification's version text: at most 10 characters and the terminator. */
#define TNO_VERSION_SIZE 11

/* Scans the file from its position for the first complete identification text "DELFT-TYRE
   MF-Tyre/MF-Swift <version>" (white space of any length between the parts, none included) and
   stores its version text (at most 10 characters; taken as text it ends at a NUL byte). 1 when an
   identification with a version was found, else 0 (version then empty). */
int TNO_ScanIdent(FILE *file, char version[TNO_VERSION_SIZE]);

#ifdef __cplusplus
}
#endif

#endif
