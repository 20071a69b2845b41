#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

// What the hidden browser asks of a renderer: one page, loaded with its scripts on, read
// back as HTML once it has settled.
struct RenderRequest {
  QUrl url;
  int timeoutMs = 30000; // the page's time-out; 0: none
  bool pictures = false; // whether the page loads its pictures
};

// A rendered page: its document as HTML (already decoded), the address it ended at after
// its redirects, and the charset it came in; or why it could not be rendered.
struct RenderedPage {
  QString html;
  QString url;
  QString encoding;
  QString failure;     // "" when the page was rendered
  bool settled = true; // false: read as it stood when its time-out ended
};
Q_DECLARE_METATYPE(RenderedPage)

// Renders pages whose documents are built by their scripts. The hidden browser starts one
// when the first load asks for it and hands it every such load; the renderer answers each
// ticket once with rendered (always from the event loop), unless the ticket was cancelled.
class ScriptRenderer : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  virtual void render(quint64 ticket, const RenderRequest& request) = 0;
  virtual void cancel(quint64 ticket) = 0;

Q_SIGNALS:
  void rendered(quint64 ticket, const RenderedPage& page);
};
