/* TireTNOMF61.h — the Windows program's tire kinds TNO_MF61 and TNO_MF62 on the outside TNO
   MF-Tyre/MF-Swift library: finding, testing and loading that library. */
#ifndef VQ_TIRETNOMF61_H
#define VQ_TIRETNOMF61_H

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

/* Finds the TNO library ("TNO_MF62.LibPath", "TNO_MF61.LibPath" or "lib64/tno_delfttyre.dll" under
   the installation directory), tests its identification and version and loads it with its own
   directory at the front of PATH; PATH has its old value again when it returns. The library's
   handle, or none after a logged error. */
void *TNO_LoadDll(void);

#ifdef __cplusplus
}
#endif

#endif
