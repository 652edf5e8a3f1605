#pragma once

#include <QString>

namespace vk::folders {

// Where an installed program keeps what it reads but never writes. Installed, the
// programs lie in <prefix>/bin, the decoder library in the private folder
// <prefix>/lib/velkora and the decoder data and demo templates in
// <prefix>/share/velkora; in a build folder everything lies beside the programs.

// <prefix>/share/velkora beside the program folder <prefix>/bin; empty when that
// folder does not exist (a build folder, a copied program folder).
QString sharedData(const QString& programFolder);

// True when the program runs from an installed tree (the shared folder exists).
bool installed(const QString& programFolder);

// The folder of the VIN decoder's data files: the program folder when it holds the
// system file NKSYSTEM.BIN, otherwise the shared folder when that holds it,
// otherwise the program folder (whose missing file the decoder then reports).
QString vinData(const QString& programFolder);

// The folder of what the program writes beside itself (the error log Fserror.log,
// the "Data" folder, the daily backup archives): the program folder, or for an
// installed program, whose folder is not the user's to write, the per-user folder
// $XDG_DATA_HOME/velkora (normally ~/.local/share/velkora), created when missing.
QString writable(const QString& programFolder);

// The VIN decoder library libNK_LIB.so: in the program folder when it is there,
// otherwise in the private library folder <prefix>/lib/velkora when it is there,
// otherwise the program folder's (whose load then fails with its reason).
QString decoderLibrary(const QString& programFolder);

} // namespace vk::folders
