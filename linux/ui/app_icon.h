// The application icon, drawn for this program (icons/morunata.svg) and
// rendered to the sizes a desktop asks for.
#pragma once

#include <QIcon>

// Every size of the icon, from the program's resources.
QIcon AppIcon();
