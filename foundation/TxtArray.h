// TxtArray.h — the growable line array: an owned, null-terminated array of text copies that can
// be passed wherever a line array is expected.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tTxt {
    int nLines;   /* lines in use */
    int nSlots;   /* capacity of Lines, in slots */
    char **Lines; /* owned copies; Lines[nLines] is always null */
} tTxt;

tTxt *Txt_New(int nLines);
int Txt_Append(tTxt *txt, char **lines);
int Txt_AddLine(tTxt *txt, int index, const char *text);
tTxt *Txt_Dup(char **lines);
void Txt_Clear(tTxt *txt);
void Txt_Delete(tTxt *txt);

#ifdef __cplusplus
}
#endif
