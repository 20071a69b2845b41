#pragma once

#include "shared/installpaths.h"

#include <QStringList>

// The subcommands of vornctl. Each gets the arguments after its name (with --install
// already taken out) and returns the process's exit code.
int runCollect(const QStringList& args, const InstallPaths& install);
int runTransfer(const QStringList& args, const InstallPaths& install);
// A dry run of a catalog's sites: 0 when every site tried yields, 1 when one would yield
// nothing, 2 for a usage error or an unknown catalog or site.
int runTry(const QStringList& args, const InstallPaths& install);
// post needs no install folder: the atom table belongs to the user.
int runPost(const QStringList& args);
