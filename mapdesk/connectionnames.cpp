#include "mapdesk/connectionnames.h"

#include "shared/associationformat.h"

namespace {

// Characters that break a section or key line of an INI file.
QString iniRefusal(const QString& name) {
  for (const QChar c : {u'[', u']', u'='})
    if (name.contains(c)) return QStringLiteral("名称中不能含有“%1”").arg(c);
  if (name.trimmed().startsWith(u';')) return QStringLiteral("名称不能以“;”开头");
  if (name != name.trimmed()) return QStringLiteral("名称的首尾不能是空格");
  for (const QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return QStringLiteral("名称中不能含有控制字符");
  return {};
}

} // namespace

QString ConnectionNames::refusal(const QString& name) {
  if (name.trimmed().isEmpty()) return QStringLiteral("名称不能为空");
  if (QString why = iniRefusal(name); !why.isEmpty()) return why;
  // Characters that no file name may hold on any system a copy of Datacon may travel to.
  for (const QChar c : {u'/', u'\\', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
    if (name.contains(c)) return QStringLiteral("连接名称是文件名，不能含有“%1”").arg(c);
  if (name == u"." || name == u".." || name.endsWith(u'.')) return QStringLiteral("连接名称是文件名，不能以“.”结尾");
  if (!Association::isUsableConnectionName(name)) return QStringLiteral("该名称已被系统文件占用");
  return {};
}

QString ConnectionNames::associationRefusal(const QString& table, const QString& field) {
  if (QString why = iniRefusal(table); !why.isEmpty()) return QStringLiteral("表名“%1”：").arg(table) + why;
  if (QString why = iniRefusal(field); !why.isEmpty()) return QStringLiteral("字段名“%1”：").arg(field) + why;
  return {};
}
