#pragma once

class InstallPaths;

// Builds once what the store keeps beside the catalog tables of Catalog.ini (counts, title
// index, sort indexes) when a store made before them is opened, on a worker thread, with a
// progress window when it takes a while; the agent may write the store meanwhile. A failed or
// interrupted build only leaves the reader counting and searching row by row; the next start
// goes on with it.
void buildStoreUpkeep(const InstallPaths& paths);
