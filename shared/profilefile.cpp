#include "shared/profilefile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QString decodeLine(const QByteArray& bytes, bool utf8) {
  if (utf8) return QString::fromUtf8(bytes);
  // Each line is whole: a character cut off at its end must read as a replacement character,
  // as it does in the middle of a line, not vanish while the decoder waits for more bytes.
  // The line break the line had (never part of a character) ends the sequence.
  QStringDecoder dec("GB18030");
  QString text = dec.decode(bytes + '\n');
  if (text.endsWith(u'\n')) text.chop(1);
  return text;
}

QByteArray encodeText(const QString& text, bool utf8) {
  if (utf8) return text.toUtf8();
  QStringEncoder enc("GB18030");
  return enc.encode(text);
}

// Length of a text in code page 936 bytes.
int ansiLength(const QString& text) {
  QStringEncoder enc("GB18030");
  return QByteArray(enc.encode(text)).size();
}

// The longest head of text that fits in maxBytes code page 936 bytes, cut between characters.
QString cutToBytes(const QString& text, int maxBytes) {
  QStringEncoder enc("GB18030");
  QByteArray all = enc.encode(text);
  if (all.size() <= maxBytes) return text;
  int bytes = 0;
  int i = 0;
  while (i < text.size()) {
    const int len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    QStringEncoder e("GB18030");
    const int b = QByteArray(e.encode(QStringView(text).mid(i, len))).size();
    if (bytes + b > maxBytes) break;
    bytes += b;
    i += len;
  }
  return text.left(i);
}

bool sameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A line break in a written name or value would end the line and start a new key or
// section, so each break becomes one space. Names are looked up the same way, so a name
// read back finds what was written under it.
QString oneLine(const QString& text) {
  QString out = text;
  out.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
  return out;
}

QString unquote(const QString& value) {
  if (value.size() >= 2) {
    const QChar first = value.front();
    if ((first == u'"' || first == u'\'') && value.back() == first) return value.mid(1, value.size() - 2);
  }
  return value;
}

// An exclusive advisory lock on ".<name>.lock" beside a profile file, held while one change
// reads, modifies and replaces the file, so two processes (or threads) never write over each
// other's change. Readers take no lock: the file is replaced by a rename, so they always see
// a whole file. The lock file stays; removing it would let two writers lock different files.
// It is private to its owner (0600), so no other user can hold it and stop the owner's
// changes. A change waits for another's lock at most waitMs; a lock held longer belongs to a
// program that hangs, and the change fails with a message that says so instead of hanging too.
class ChangeLock {
public:
  ChangeLock(const QString& path, int waitMs) {
    const QFileInfo info(path);
    const QByteArray lockPath =
        QFile::encodeName(info.dir().filePath(u'.' + info.fileName() + QStringLiteral(".lock")));
    m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
      m_error = QStringLiteral("Cannot open the lock file %1: %2")
                    .arg(QFile::decodeName(lockPath), QString::fromLocal8Bit(std::strerror(errno)));
      return;
    }
    // A lock file an older version made open to others is made private.
    struct stat st {};
    if (::fstat(m_fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0077) != 0) ::fchmod(m_fd, 0600);
    const QDeadlineTimer deadline(waitMs);
    int rc = 0;
    while ((rc = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || deadline.hasExpired()) break;
      QThread::msleep(std::min<qint64>(kRetryMs, std::max<qint64>(1, deadline.remainingTime())));
    }
    if (rc != 0) {
      m_error = errno == EWOULDBLOCK
                    ? QStringLiteral("Cannot change %1: another program has held its lock file %2 for more than "
                                     "%3 seconds; the change was not made")
                          .arg(path, QFile::decodeName(lockPath))
                          .arg(waitMs / 1000.0)
                    : QStringLiteral("Cannot lock %1: %2")
                          .arg(QFile::decodeName(lockPath), QString::fromLocal8Bit(std::strerror(errno)));
      ::close(m_fd);
      m_fd = -1;
    }
  }
  ~ChangeLock() {
    if (m_fd >= 0) ::close(m_fd); // closing the last descriptor releases the lock
  }
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

  [[nodiscard]] bool held() const { return m_fd >= 0; }
  [[nodiscard]] const QString& error() const { return m_error; }

private:
  static constexpr qint64 kRetryMs = 20;
  int m_fd = -1;
  QString m_error;
};

} // namespace

struct ProfileFile::Line {
  enum Kind { Blank, Comment, Section, Key };
  QByteArray text; // the line's bytes without its terminator
  QByteArray eol;  // "\r\n", "\n" or "" for a last line without one
  Kind kind = Blank;
  QString name;  // section or key name, trimmed
  QString value; // key value, trimmed and unquoted
};

struct ProfileFile::Document {
  QList<Line> lines;
  bool utf8 = false;
  QByteArray eol = "\r\n"; // for lines the writer adds

  int findSection(const QString& section) const {
    const QString name = oneLine(section).trimmed();
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].kind == Line::Section && sameName(lines[i].name, name)) return i;
    return -1;
  }
  // One past the last line of the section whose header is at index header.
  int sectionEnd(int header) const {
    int i = header + 1;
    while (i < lines.size() && lines[i].kind != Line::Section)
      ++i;
    return i;
  }
  int findKey(int header, const QString& key) const {
    const QString name = oneLine(key).trimmed();
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i)
      if (lines[i].kind == Line::Key && sameName(lines[i].name, name)) return i;
    return -1;
  }
  void setLine(int index, const QString& text) {
    lines[index].text = encodeText(text, utf8);
    if (lines[index].eol.isEmpty()) lines[index].eol = eol;
  }
  void insertLine(int index, const QString& text) {
    if (index > 0 && lines[index - 1].eol.isEmpty()) lines[index - 1].eol = eol;
    Line l;
    l.text = encodeText(text, utf8);
    l.eol = eol;
    l.kind = Line::Key;
    lines.insert(index, l);
  }
};

ProfileFile::ProfileFile(QString path) : m_path(std::move(path)) {}

ProfileFile::Document ProfileFile::load() const {
  Document doc;
  QFile f(m_path);
  if (!f.open(QIODevice::ReadOnly)) return doc;
  QByteArray bytes = f.readAll();
  if (bytes.startsWith(kUtf8Bom)) {
    doc.utf8 = true;
    bytes.remove(0, kUtf8Bom.size());
  }
  bool eolSeen = false;
  qsizetype pos = 0;
  while (pos < bytes.size()) {
    qsizetype nl = bytes.indexOf('\n', pos);
    Line line;
    if (nl < 0) {
      line.text = bytes.mid(pos);
      pos = bytes.size();
    } else {
      qsizetype end = nl;
      if (end > pos && bytes[end - 1] == '\r') --end;
      line.text = bytes.mid(pos, end - pos);
      line.eol = bytes.mid(end, nl + 1 - end);
      pos = nl + 1;
      if (!eolSeen) {
        doc.eol = line.eol;
        eolSeen = true;
      }
    }
    const QString text = decodeLine(line.text, doc.utf8).trimmed();
    if (text.isEmpty()) {
      line.kind = Line::Blank;
    } else if (text.startsWith(u'[')) {
      line.kind = Line::Section;
      // The name runs to the last "]", so an address such as "http://h/?id=[3]" names a section.
      const int close = text.lastIndexOf(u']');
      line.name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
    } else if (text.startsWith(u';')) {
      line.kind = Line::Comment;
    } else {
      line.kind = Line::Key;
      const int eq = text.indexOf(u'=');
      line.name = (eq < 0 ? text : text.left(eq)).trimmed();
      line.value = eq < 0 ? QString() : unquote(text.mid(eq + 1).trimmed());
    }
    doc.lines.append(line);
  }
  return doc;
}

bool ProfileFile::save(const Document& doc) {
  QByteArray out;
  if (doc.utf8) out += kUtf8Bom;
  for (const Line& l : doc.lines) {
    out += l.text;
    out += l.eol;
  }
  const bool created = !QFile::exists(m_path);
  QSaveFile f(m_path);
  if (!f.open(QIODevice::WriteOnly)) {
    m_lastError = f.errorString();
    return false;
  }
  if (created && m_newFilePermissions) f.setPermissions(m_newFilePermissions);
  if (f.write(out) != out.size() || !f.commit()) {
    m_lastError = f.errorString();
    return false;
  }
  m_lastError.clear();
  return true;
}

bool ProfileFile::failLock(const QString& error) {
  m_lastError = error;
  return false;
}

QString ProfileFile::readString(const QString& section, const QString& key, const QString& def) const {
  const Document doc = load();
  const int header = doc.findSection(section);
  if (header < 0) return def;
  const int line = doc.findKey(header, key);
  if (line < 0) return def;
  return cutToBytes(doc.lines[line].value, kMaxValueBytes);
}

int ProfileFile::readInteger(const QString& section, const QString& key, int def) const {
  QString text = readString(section, key);
  if (text.isEmpty()) return def;
  bool ok = false;
  int value = 0;
  if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    value = text.mid(2).toInt(&ok, 16);
  else
    value = text.toInt(&ok, 10);
  return ok ? value : def;
}

bool ProfileFile::readBool(const QString& section, const QString& key, bool def) const {
  return readInteger(section, key, def ? 1 : 0) != 0;
}

QStringList ProfileFile::readSection(const QString& section) const {
  QStringList keys;
  const Document doc = load();
  const int header = doc.findSection(section);
  if (header < 0) return keys;
  const int end = doc.sectionEnd(header);
  // Each name takes its length and a terminating zero; one byte stays for the list's end.
  int used = 0;
  for (int i = header + 1; i < end; ++i) {
    if (doc.lines[i].kind != Line::Key) continue;
    const int need = ansiLength(doc.lines[i].name) + 1;
    if (used + need > kMaxKeyListBytes - 1) break;
    used += need;
    keys << doc.lines[i].name;
  }
  return keys;
}

QList<std::pair<QString, QString>> ProfileFile::readSectionValues(const QString& section) const {
  QList<std::pair<QString, QString>> pairs;
  const QStringList keys = readSection(section);
  const Document doc = load();
  const int header = doc.findSection(section);
  if (header < 0) return pairs;
  // Duplicate keys read the first value, as a single read would.
  for (const QString& key : keys) {
    const int line = doc.findKey(header, key);
    pairs.append({key, line < 0 ? QString() : cutToBytes(doc.lines[line].value, kMaxValueBytes)});
  }
  return pairs;
}

QStringList ProfileFile::readSections() const {
  QStringList names;
  const Document doc = load();
  for (const Line& l : doc.lines)
    if (l.kind == Line::Section) names << l.name;
  return names;
}

bool ProfileFile::sectionExists(const QString& section) const {
  return load().findSection(section) >= 0;
}

bool ProfileFile::valueExists(const QString& section, const QString& key) const {
  const Document doc = load();
  const int header = doc.findSection(section);
  return header >= 0 && doc.findKey(header, key) >= 0;
}

bool ProfileFile::writeString(const QString& sectionName, const QString& keyName, const QString& value) {
  const QString section = oneLine(sectionName);
  const QString key = oneLine(keyName);
  const QString v = oneLine(value);
  const ChangeLock lock(m_path, m_lockWaitMs);
  if (!lock.held()) return failLock(lock.error());
  Document doc = load();
  const int header = doc.findSection(section);
  if (header < 0) {
    if (m_blankBeforeNewSection && !doc.lines.isEmpty() && doc.lines.last().kind != Line::Blank) {
      doc.insertLine(doc.lines.size(), QString());
      doc.lines.last().kind = Line::Blank;
    }
    doc.insertLine(doc.lines.size(), u'[' + section + u']');
    doc.lines.last().kind = Line::Section;
    doc.insertLine(doc.lines.size(), key + u'=' + v);
    return save(doc);
  }
  const int line = doc.findKey(header, key);
  if (line >= 0) {
    doc.setLine(line, doc.lines[line].name + u'=' + v);
    return save(doc);
  }
  int at = header + 1;
  const int end = doc.sectionEnd(header);
  for (int i = header + 1; i < end; ++i)
    if (doc.lines[i].kind == Line::Key) at = i + 1;
  doc.insertLine(at, key + u'=' + v);
  return save(doc);
}

bool ProfileFile::writeInteger(const QString& section, const QString& key, int value) {
  return writeString(section, key, QString::number(value));
}

bool ProfileFile::writeBool(const QString& section, const QString& key, bool value) {
  return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool ProfileFile::deleteKey(const QString& section, const QString& key) {
  const ChangeLock lock(m_path, m_lockWaitMs);
  if (!lock.held()) return failLock(lock.error());
  Document doc = load();
  const int header = doc.findSection(section);
  if (header < 0) return true;
  const int line = doc.findKey(header, key);
  if (line < 0) return true;
  doc.lines.removeAt(line);
  return save(doc);
}

bool ProfileFile::eraseSection(const QString& section) {
  const ChangeLock lock(m_path, m_lockWaitMs);
  if (!lock.held()) return failLock(lock.error());
  Document doc = load();
  const int header = doc.findSection(section);
  if (header < 0) return true;
  doc.lines.remove(header, doc.sectionEnd(header) - header);
  return save(doc);
}
