#include "agent/collection/collectionlog.h"
#include "agent/collection/newscollection.h"
#include "agent/collection/picturenames.h"

#include "platform/webfetch.h"
#include "shared/profilefile.h"
#include "store/collectionstore.h"
#include "store/runjournal.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// The picture phase of a catalog run: pictures are fetched beside the pages, written whole and
// crossed off the run's journal a few at a time.

using namespace Qt::Literals::StringLiterals;

namespace {

// Writes a file whole under a temporary name and puts it in place, so that no reader ever
// sees half a picture. Not synced to the disk: the store's commits are not either, so a
// crash of the program loses nothing and a power cut loses both alike. Neither name is
// followed when it is a link: the temporary file is made new (a leftover one is removed
// first), and the rename replaces whatever stands at the final name.
bool writeWhole(const QString& path, const QByteArray& bytes) {
  const QByteArray part = QFile::encodeName(path + u".part"_s);
  const QByteArray target = QFile::encodeName(path);
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(part.constData(), flags, 0644);
  if (fd < 0 && errno == EEXIST && ::unlink(part.constData()) == 0) fd = ::open(part.constData(), flags, 0644);
  if (fd < 0) {
    qCWarning(lcCollection) << "picture not copied:" << path << std::strerror(errno);
    return false;
  }
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  const int writeErrno = errno;
  if (::close(fd) != 0 || done != bytes.size()) {
    qCWarning(lcCollection) << "picture not copied:" << path
                            << std::strerror(done != bytes.size() ? writeErrno : errno);
    ::unlink(part.constData());
    return false;
  }
  if (std::rename(part.constData(), target.constData()) != 0) {
    qCWarning(lcCollection) << "picture not copied:" << path << std::strerror(errno);
    ::unlink(part.constData());
    return false;
  }
  return true;
}

} // namespace

void TNewsCollection::queuePicture(const QString& address, const QString& file, qint64 seq) {
  // A later picture of the same name is already there.
  if (m_writtenSeq.value(file, -1) > seq) {
    pictureHandled({}, seq);
    return;
  }
  // An address fetched before is copied from where it was written, not fetched again.
  const auto fetched = m_fetchedTo.constFind(address);
  if (fetched != m_fetchedTo.constEnd()) {
    const QString target = PictureNames::withExtension(file, QFileInfo(*fetched).suffix());
    bool there = *fetched == target;
    if (!there) {
      QFile source(*fetched);
      there = source.open(QIODevice::ReadOnly) && writeWhole(target, source.readAll());
    }
    if (there) {
      m_writtenSeq[file] = seq;
      if (*fetched != target) ++m_picturesCopied;
      if (m_journal && !m_journal->pictureRenamed(file, seq, target))
        qCWarning(lcCollection) << "the row of a picture is not renamed:" << m_journal->lastError();
      pictureHandled(file, seq);
      return;
    }
  }
  PictureFiles& files = m_pictureFiles[address];
  if (files.files.isEmpty() && !m_fetching.contains(address)) m_toFetch << address;
  files.files << file;
  files.seqs << seq;
  fetchNextPictures();
}

void TNewsCollection::fetchNextPictures() {
  if (m_abandoning) return;
  while (!m_toFetch.isEmpty()) {
    const QUrl url(m_toFetch.first());
    const bool web = WebFetch::serves(url);
    // The web fetcher opens at most Parallel connections and starts a waiting picture as soon
    // as one is free, on its own thread; a few more than it opens are handed to it, so that
    // no connection waits for this thread to hand over the next. Others come Parallel at a time.
    if (m_inFlight >= (web ? 2 * m_parallel : m_parallel)) break;
    const QString address = m_toFetch.takeFirst();
    m_fetching.insert(address);
    ++m_inFlight;
    // Web pictures come through libcurl, which reads an answer in blocks; others through Qt.
    if (web) {
      if (!m_web) {
        m_web = std::make_unique<WebFetch>();
        m_web->setMaxConnections(m_parallel);
      }
      WebFetch::Limits limits;
      limits.maxBytes = m_pictureMaxBytes;
      limits.stallMs = m_pictureTimeoutMs;
      limits.redirects = 10;
      auto ticket = std::make_shared<quint64>(0);
      *ticket = m_web->get(url, limits, [this, address, ticket](const WebFetch::Answer& answer) {
        m_pictureFetches.removeAll(*ticket);
        const bool ok = answer.error == QNetworkReply::NoError && !answer.tooLarge &&
                        (answer.status == 0 || (answer.status >= 200 && answer.status < 300));
        pictureFetched(address, ok, answer.body,
                       answer.tooLarge              ? QStringLiteral("larger than the size cap")
                       : answer.errorText.isEmpty() ? QStringLiteral("HTTP status %1").arg(answer.status)
                                                    : answer.errorText);
      });
      m_pictureFetches << *ticket;
      continue;
    }
    if (!m_network) {
      m_network = std::make_unique<QNetworkAccessManager>();
      m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    QNetworkRequest request{url};
    request.setMaximumRedirectsAllowed(10);
    request.setTransferTimeout(m_pictureTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    m_pictureReplies << reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64 expected) {
      if (received > m_pictureMaxBytes || expected > m_pictureMaxBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
      reply->deleteLater();
      m_pictureReplies.removeAll(reply);
      if (m_abandoning) return;
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      const bool ok = reply->error() == QNetworkReply::NoError && (status == 0 || (status >= 200 && status < 300));
      pictureFetched(address, ok, ok ? reply->readAll() : QByteArray(), reply->errorString());
    });
  }
}

void TNewsCollection::pictureFetched(const QString& address, bool ok, const QByteArray& bytes, const QString& why) {
  if (m_abandoning) return;
  --m_inFlight;
  m_fetching.remove(address);
  const PictureFiles files = m_pictureFiles.take(address);
  // The next picture is on its way while this one is checked and written.
  fetchNextPictures();
  if (ok) {
    CopyCachedImage(address, bytes, files);
  } else {
    qCDebug(lcCollection) << "picture not fetched:" << address << why;
    // Refused or failed, the picture is handled; only a run that ends first leaves it.
    for (const qint64 seq : files.seqs)
      pictureHandled({}, seq);
  }
  if (m_finishingPictures && m_inFlight == 0 && m_toFetch.isEmpty())
    finishPictures();
  else
    fetchNextPictures();
}

bool TNewsCollection::CopyCachedImage(const QString& address, const QByteArray& bytes, const PictureFiles& files) {
  // Only a picture is kept, and under the extension of what it is: a page can name any
  // address as its picture, and what lands here is published.
  const QString extension = PictureNames::pictureExtension(bytes);
  if (extension.isEmpty()) {
    qCInfo(lcCollection) << "not a picture, not copied:" << address;
    for (const qint64 seq : files.seqs)
      pictureHandled({}, seq);
    return false;
  }
  bool all = true;
  QSet<QString> written;
  for (int i = 0; i < files.files.size(); ++i) {
    const QString& path = files.files.at(i);
    const qint64 seq = files.seqs.at(i);
    if (m_writtenSeq.value(path, -1) > seq) {
      pictureHandled({}, seq);
      continue;
    }
    if (written.contains(path)) { // the same address twice for one file
      m_writtenSeq[path] = seq;
      pictureHandled(path, seq);
      continue;
    }
    written.insert(path);
    const QString target = PictureNames::withExtension(path, extension);
    if (!writeWhole(target, bytes)) {
      pictureHandled({}, seq);
      all = false;
      continue;
    }
    if (m_journal && !m_journal->pictureRenamed(path, seq, target))
      qCWarning(lcCollection) << "the row of a picture is not renamed:" << m_journal->lastError();
    m_writtenSeq[path] = seq;
    m_fetchedTo.insert(address, target);
    ++m_picturesCopied;
    pictureHandled(path, seq);
  }
  return all;
}

void TNewsCollection::pictureHandled(const QString& file, qint64 seq) {
  // Told to the journal a few at a time: a picture handled again after a crash is only
  // written again under the same name.
  m_handledPictures.append({file, seq});
  if (m_handledPictures.size() == 1) QTimer::singleShot(200, this, &TNewsCollection::flushHandledPictures);
}

void TNewsCollection::flushHandledPictures() {
  if (m_handledPictures.isEmpty() || !m_journal) return;
  // A store that went away keeps them as still to fetch; the next run fetches them again.
  if (m_storeLost) {
    m_handledPictures.clear();
    return;
  }
  if (!m_journal->picturesHandled(std::exchange(m_handledPictures, {})))
    qCWarning(lcCollection) << "the run's journal is not written:" << m_journal->lastError();
}

void TNewsCollection::finishPictures() {
  flushHandledPictures();
  m_journal.reset();
  m_store.reset();
  m_siteFile.reset();
  m_scriptFile.reset();
  m_historyFile.reset();
  if (m_network) m_network->clearAccessCache();
  if (auto done = std::exchange(m_finished, nullptr)) done();
}
