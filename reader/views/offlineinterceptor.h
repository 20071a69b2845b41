#pragma once

#include <QWebEngineUrlRequestInterceptor>

#include <atomic>

// Offline work for the record view: while on, every request for a network address is
// refused, so a page shows only what lies on this machine.
class OfflineInterceptor : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  void setOffline(bool offline) { m_offline = offline; }
  [[nodiscard]] bool isOffline() const { return m_offline; }

  // Addresses that need no network: files, resources, inline data and the empty page.
  [[nodiscard]] static bool isLocal(const QUrl& url);

  void interceptRequest(QWebEngineUrlRequestInfo& info) override; // runs on the engine's IO thread

private:
  std::atomic<bool> m_offline{false};
};
