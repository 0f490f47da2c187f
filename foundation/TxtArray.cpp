// TxtArray.cpp — the growable line array (tTxt): lines are owned copies and the slot after the
// last line is always null.
#include "TxtArray.h"

#include "Log.h"

#include <cstdlib>
#include <cstring>

namespace {

bool growTo(tTxt *txt, int slots)
{
    void *p = realloc(txt->Lines, (size_t)slots * sizeof(char *));
    if (p == nullptr)
        return false;
    txt->Lines = static_cast<char **>(p);
    for (int i = txt->nSlots; i < slots; i++)
        txt->Lines[i] = nullptr;
    txt->nSlots = slots;
    return true;
}

} // namespace

extern "C" {

tTxt *Txt_New(int nLines)
{
    int slots = nLines <= 0 ? 16 : nLines + 1;
    tTxt *txt = static_cast<tTxt *>(calloc(1, sizeof(tTxt)));
    if (txt != nullptr)
        txt->Lines = static_cast<char **>(calloc((size_t)slots, sizeof(char *)));
    if (txt == nullptr || txt->Lines == nullptr) {
        free(txt);
        LogErrF(EC_General, "Can't create txt object (nLines=%d)", nLines);
        return nullptr;
    }
    txt->nSlots = slots;
    return txt;
}

int Txt_AddLine(tTxt *txt, int index, const char *text)
{
    if (txt == nullptr)
        return -1;
    if (txt->nLines + 2 >= txt->nSlots && !growTo(txt, txt->nSlots * 2)) {
        LogErrF(EC_General, "Can't add lines to text object (nLines=%d)", txt->nLines);
        return -1;
    }
    char *copy = strdup(text != nullptr ? text : "");
    if (copy == nullptr) {
        LogErrF(EC_General, "Can't add lines to text object (nLines=%d)", txt->nLines);
        return -1;
    }
    // An index beyond the last line appends.
    if (index < 0 || index > txt->nLines)
        index = txt->nLines;
    memmove(txt->Lines + index + 1, txt->Lines + index, (size_t)(txt->nLines - index) * sizeof(char *));
    txt->Lines[index] = copy;
    txt->nLines++;
    txt->Lines[txt->nLines] = nullptr;
    return 0;
}

int Txt_Append(tTxt *txt, char **lines)
{
    if (txt == nullptr)
        return -1;
    int n = 0;
    while (lines != nullptr && lines[n] != nullptr)
        n++;
    int slots = txt->nSlots;
    while (txt->nLines + n + 1 >= slots)
        slots *= 2;
    if (slots != txt->nSlots && !growTo(txt, slots)) {
        LogErrF(EC_General, "Can't add lines to text object (nLines=%d)", txt->nLines);
        return -1;
    }
    for (int i = 0; i < n; i++) {
        char *copy = strdup(lines[i]);
        if (copy == nullptr) {
            LogErrF(EC_General, "Can't add lines to text object (nLines=%d)", txt->nLines);
            return -1;
        }
        txt->Lines[txt->nLines++] = copy;
    }
    txt->Lines[txt->nLines] = nullptr;
    return 0;
}

tTxt *Txt_Dup(char **lines)
{
    int n = 0;
    while (lines != nullptr && lines[n] != nullptr)
        n++;
    tTxt *txt = Txt_New(n);
    if (txt != nullptr && Txt_Append(txt, lines) != 0) {
        Txt_Delete(txt);
        return nullptr;
    }
    return txt;
}

void Txt_Clear(tTxt *txt)
{
    if (txt == nullptr)
        return;
    for (int i = 0; i < txt->nLines; i++) {
        free(txt->Lines[i]);
        txt->Lines[i] = nullptr;
    }
    txt->nLines = 0;
}

void Txt_Delete(tTxt *txt)
{
    if (txt == nullptr)
        return;
    Txt_Clear(txt);
    free(txt->Lines);
    free(txt);
}

} // extern "C"
