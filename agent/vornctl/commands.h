#pragma once

#include "shared/installpaths.h"

#include <QStringList>

// The subcommands of vornctl. Each gets the arguments after its name (with --install
// already taken out) and returns the process's exit code.
int runCollect(const QStringList& args, const InstallPaths& install);
int runTransfer(const QStringList& args, const InstallPaths& install);
// post needs no install folder: the atom table belongs to the user.
int runPost(const QStringList& args);
