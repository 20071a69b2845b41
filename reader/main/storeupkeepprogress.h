#pragma once

class InstallPaths;

// Builds once what the store keeps beside the catalog tables of Catalog.ini (counts, title
// index, sort indexes) when a store made before them is opened, on a worker thread, with a
// progress window when it takes a while. A failed build only leaves the reader counting and
// searching row by row; it is tried again at the next start.
void buildStoreUpkeep(const InstallPaths& paths);
