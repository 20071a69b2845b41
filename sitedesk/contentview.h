#pragma once

#include <QImage>
#include <QTextBrowser>

// A collected article's content shown as the reader would lay it out, for the dry run and the
// picked cut. The content is the sites' own HTML: its pictures and links load nothing, neither
// from this machine nor from the network (the picture list names the pictures).
class ContentView : public QTextBrowser {
  Q_OBJECT
public:
  explicit ContentView(QWidget* parent = nullptr) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
  }

  // An empty answer, not a null one: for a null one the document reads local files itself.
  QVariant loadResource(int type, const QUrl&) override {
    return type == QTextDocument::ImageResource ? QVariant(QImage()) : QVariant(QString());
  }
};
