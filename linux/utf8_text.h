// The character type the program's text reaches X in.
#pragma once

// Qt hands every text to the C library as UTF-8, whatever the locale; Xlib
// then encodes the window's WM_NAME by the locale's character type. With no
// locale set (ssh, `su -`, containers) or one that is not UTF-8, other X
// clients would read the title's UTF-8 bytes as Latin-1. Call once Qt has
// taken the user's locale: the character type becomes UTF-8's, the rest of
// the locale stays the user's.
void UseUtf8CharacterType();
