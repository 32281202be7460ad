// Where the program keeps "Restore.ini" and "youcantrashme.dat".
#pragma once

#include <string>

// $MORUNATA_HOME when set, else $XDG_CONFIG_HOME/morunata, else
// ~/.config/morunata; always with a trailing '/'. Creates nothing.
std::string LinuxProgramFolder();

// Creates the folder and its missing parents, each private to the user;
// whether it exists afterwards.
bool MakeProgramFolder(const std::string& folder);
