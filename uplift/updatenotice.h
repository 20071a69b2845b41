#pragma once

#include <QString>

// What the online upgrade tells the user. This version fetches and runs nothing: it names
// the installed version and says where an update would come from, if anywhere.
namespace UpdateNotice {

// The version of the suite this library was built with, e.g. "2.01".
[[nodiscard]] QString installedVersion();
// The caption of the message.
[[nodiscard]] QString caption();
// The message for an installed version and the configured update source (empty: none).
[[nodiscard]] QString text(const QString& version, const QString& server);

// Shows the message for the install folder's settings, modally, until the user closes it.
void show(const QString& installDir);

} // namespace UpdateNotice
