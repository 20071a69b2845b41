#pragma once

#include "mapdesk/mapdeskconnections.h"
#include "mapdesk/userdatabase.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QTreeWidgetItem;
class TfrmConn;
class TfrmDataPropty;
class TfrmSeditor;
class TfrmSetValues;

namespace Ui {
class TfrmMain;
}

// The association manager's main window: the tree of connections and their tables, the
// fields of the clicked table with their associations, and the commands on both. The
// windows it opens are created with it, once, and only shown and hidden afterwards.
class TfrmMain : public QMainWindow {
  Q_OBJECT
public:
  // The kind of a tree node, kept in its data.
  enum NodeKind { RootNode = 1, ConnectionNode, TableNode };
  enum { KindRole = Qt::UserRole + 1, ReachableRole };
  enum Column { FieldColumn, TypeColumn, LengthColumn, AssociationColumn, ColumnCount };

  // installDir: the folder of the install tree (the program's own folder when empty).
  explicit TfrmMain(const QString& installDir = {}, QWidget* parent = nullptr);
  ~TfrmMain() override;

  void BuildConnectionTree();
  // The click on a tree node: on a table, its fields are listed.
  void tvwMainClick(QTreeWidgetItem* node);
  void ShowTableFields(const QList<UserDatabase::Field>& fields);

  void NewConnection();           // ToolButton1, N1, N13
  void DeleteConnection();        // ToolButton2, D1, D2
  void ConnectionProperties();    // ToolButton3, N2, P1
  void RenameConnection();        // N11, X1
  void DefineAssociation();       // N6, N9, N19, N20
  void CancelAssociation();       // N8, N21
  void FieldProperties();         // N7, N23
  void TableInformation();        // N31
  void CancelTableAssociations(); // N32

  [[nodiscard]] int FieldTotal() const { return m_fieldTotal; }
  [[nodiscard]] const QString& ConnectionName() const { return m_connectionName; }
  [[nodiscard]] const QString& InstallDir() const { return m_installDir; }
  [[nodiscard]] MapdeskConnections& connections() { return m_connections; }
  [[nodiscard]] QAction* command(const QString& name) const;
  [[nodiscard]] TfrmConn* frmConn() const { return m_frmConn; }
  [[nodiscard]] TfrmDataPropty* frmDataPropty() const { return m_frmDataPropty; }
  [[nodiscard]] TfrmSetValues* frmSetValues() const { return m_frmSetValues; }
  [[nodiscard]] TfrmSeditor* frmSeditor() const { return m_frmSeditor; }

private:
  struct Command;
  void FormCreate();
  void BuildCommands();
  void enableCommands(const QStringList& names, bool enabled);
  void fieldRowSelected();
  void updateRowToolTip(QTreeWidgetItem* row);
  // The table and connection whose fields the list shows, when a table node is selected.
  [[nodiscard]] bool selectedTableAndField(QString* connection, QString* table, QString* field) const;
  [[nodiscard]] QTreeWidgetItem* connectionNode(const QString& name) const;

  std::unique_ptr<Ui::TfrmMain> ui;
  QString m_installDir;
  MapdeskConnections m_connections;
  QString m_connectionName;
  int m_fieldTotal = 0;
  QString m_listConnection; // whose table the field list shows
  QString m_listTable;
  QMenu* m_popupMenu1 = nullptr;
  QMenu* m_mnuMain = nullptr;
  TfrmConn* m_frmConn = nullptr;
  TfrmDataPropty* m_frmDataPropty = nullptr;
  TfrmSetValues* m_frmSetValues = nullptr;
  TfrmSeditor* m_frmSeditor = nullptr;
};
