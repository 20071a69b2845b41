#pragma once

#include <QString>

// What the library's two exports do, for the bulletin store of an install folder. The
// exports pass the folder of the program that loaded the library.
namespace DirectEntry {

// Asks the maker's server for news first and shows the window, modally, only when new
// items came. A failed request shows nothing.
void showUpdateForm(const QString& installDir);
// Shows the window modally until the user closes it.
void showDirectForm(const QString& installDir);

} // namespace DirectEntry
