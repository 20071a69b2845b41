#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class CommandTable;
class QMenu;
class QWidget;

// The reader's commands that leave the reader: the agent (started with the window, driven by
// command atoms, asked to close with the window), the other programs and libraries of the
// install tree, the help and licence files, the maker's web pages, the collection history
// and the record file dialogs.
class OutsideCommands {
public:
  // How programs, files and the two libraries are reached; tests put recorders in their place.
  struct Launchers {
    std::function<bool(const QString& program)> start; // without waiting
    std::function<bool(const QUrl& address)> open;     // the desktop's open action
    std::function<void()> showUpdate;                  // ShowUpdate of libUplift.so
    std::function<void()> showDirectForm;              // ShowDirectForm of libDirect.so
  };

  // The caption the agent's main window listens under for the close request.
  static inline const QString kAgentCaption = QStringLiteral("Vorn设置");
  // The caption of the download program, which its empty-list box shares.
  static inline const QString kDownloadCaption = QStringLiteral("按列表下载");
  static inline const QString kRecordFilter = QStringLiteral("KV纪录文件(*.KVR);;KV纪录集文件(*.KVS)");

  OutsideCommands(QString installDir, QWidget* window);

  // Adds the commands that leave the reader to the window's table: the record files, the
  // agent's commands (receive, transfer, automatic work, settings, logs), the other programs,
  // help and licence, and the two receive buttons of the tool bar.
  void registerCommands(CommandTable& table);
  // One entry per catalog in the drop-downs of the two receive buttons, each posting the
  // catalog's command; the captions are the catalog names as they are.
  void addCatalogEntries(QMenu* get, QMenu* into, const QStringList& catalogs);
  // The maker's web pages, as the settings name them.
  void addWebPages(QMenu* menu);

  void setLaunchers(Launchers launchers) { m_launchers = std::move(launchers); }
  [[nodiscard]] const Launchers& launchers() const { return m_launchers; }

  // bin/Agent; a second agent ends by itself, and a failure to start passes silently.
  void StartAgent();
  // Posts a command atom for the agent; nothing answers.
  void SendAgentCommand(const QString& command);
  // Asks the agent's main window to close and waits for its answer; nothing when none listens.
  void CloseAgentWindow();

  void StartProgram(const QString& relativePath); // Mapdesk, Sitedesk
  void DownloadByList();
  void Upload();
  void OnlineUpgrade();
  void ShowBulletin();
  void OpenHelp();
  void OpenLicense();
  void OpenWebPage(const QString& address);
  void ClearHistory();
  void OpenRecordFile();
  void SaveRecordFileAs();
  void SaveRecordFile();

private:
  [[nodiscard]] QString path(const QString& relative) const;

  QString m_installDir;
  QWidget* m_window;
  Launchers m_launchers;
};
