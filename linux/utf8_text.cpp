/*
 * Sets LC_CTYPE to C.UTF-8 unless its codeset is UTF-8 already; if setlocale fails, the locale
 * stays unchanged.
 */
#include "utf8_text.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>

void UseUtf8CharacterType()
{
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}
