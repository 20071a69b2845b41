#pragma once

#include <QString>

#include <cstdio>
#include <cstdlib>

// A rule a fuzz target checks beyond "does not crash": when it breaks, the input is a find.
inline void fuzzCheck(bool ok, const char* rule, const QString& detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "fuzz rule broken: %s\n%s\n", rule, detail.toUtf8().constData());
  std::abort();
}
