#pragma once

#include <QIcon>
#include <QList>

// The agent's pictures: the desktop theme's where it has one, else drawn here.
namespace AgentPictures {
// The menu's picture list (23x23): 0 collect, 1 transfer, 2 settings.
QList<QIcon> menu();
// The tray icon.
QIcon tray();
} // namespace AgentPictures
