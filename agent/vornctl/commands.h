#pragma once

#include "shared/installpaths.h"

#include <QStringList>

// The subcommands of vornctl. Each gets the arguments after its name (with --install
// already taken out) and returns the process's exit code.
int runCollect(const QStringList& args, const InstallPaths& install);
int runTransfer(const QStringList& args, const InstallPaths& install);
// The parts of runTransfer that vornctl collect uses for the transfer after its chain.
class AgentCore;
int checkTransfer(bool all, const QString& catalog, const InstallPaths& install);
int transferWith(AgentCore& core, bool all, const QString& catalog);
// A dry run of a catalog's sites: 0 when every site tried yields, 1 when one would yield
// nothing, 2 for a usage error or an unknown catalog or site.
int runTry(const QStringList& args, const InstallPaths& install);
// store migrate | check: 0 when done (or the store is right), 1 on failure or a fault found,
// 2 for a usage error.
int runStore(const QStringList& args, const InstallPaths& install);
// post needs no install folder: the atom table belongs to the user.
int runPost(const QStringList& args);
// The rules proposed from one page, or only its body (--body); no install folder either.
// 0 when it proposes rules (or finds a body), 1 when the page holds nothing to propose
// from (empty, not a text page, no body), 2 for a usage error or a file that cannot be read.
int runSuggest(const QStringList& args);
