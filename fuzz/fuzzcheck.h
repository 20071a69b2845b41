#pragma once

#include <QString>

#include <cstdio>
#include <cstdlib>

// A rule a fuzz target checks beyond "does not crash": when it breaks, the input is a find.
inline void fuzzCheck(bool ok, const char* rule, const QString& detail = {}) {
  if (ok) return;
  QString shown;
  for (const QChar c : detail)
    shown += c.isPrint() || c == u'\n' ? QString(c) : QStringLiteral("\\x{%1}").arg(c.unicode(), 0, 16);
  std::fprintf(stderr, "fuzz rule broken: %s\n%s\n", rule, shown.toUtf8().constData());
  std::abort();
}
