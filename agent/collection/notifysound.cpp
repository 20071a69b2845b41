/*
 * Loads the sound file into a heap-allocated effect and starts playing it once loading reports
 * ready. The effect deletes itself on a load error or when playback stops, so the caller keeps no
 * handle.
 */
#include "agent/collection/notifysound.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

void playNotifySound(const QString& path) {
  if (!QFileInfo(path).isFile()) return;
  auto* effect = new QSoundEffect;
  effect->setSource(QUrl::fromLocalFile(path));
  QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
    if (effect->status() == QSoundEffect::Ready)
      effect->play();
    else if (effect->status() == QSoundEffect::Error)
      effect->deleteLater();
  });
  QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
    if (!effect->isPlaying()) effect->deleteLater();
  });
}
