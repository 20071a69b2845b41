#pragma once

#include <QString>

// Plays a sound file to its end without holding up the caller; a missing or unreadable
// file plays nothing (there is no fallback sound).
void playNotifySound(const QString& path);
