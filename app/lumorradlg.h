#pragma once
// The operator's console (dialog 102): starts the scene generation and the middleware
// join, shows the vehicle's position and view angles ten times a second, and ends the
// program with EXIT.
//
// Controls carry their resource identifier as object name ("1" for EXIT, "1000" to
// "1013" for the buttons and edits, "59393" for the status bar, "108" and "109" for
// its panes); labels, which have no identifier, are named "static".

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QStringList>

class QContextMenuEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimerEvent;

class CLumorraDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CLumorraDlg(QWidget* parent = nullptr);
  ~CLumorraDlg() override;

  // The right-click menu, which stands in for the system menu's "&About Lumorra..."
  // item (X11 gives a dialog no system menu of its own).
  QMenu* contextMenu() const { return contextMenu_; }

 public slots:
  void OnStartSceneGeneration();
  void OnJoinTena();
  void OnResignTena();
  void OnExit();
  void OnRefreshTimer(int timerId);
  void showAboutBox();

  // Escape and the caption's close button end the program the way EXIT does.
  void reject() override;

 protected:
  void timerEvent(QTimerEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void createControls();
  void createStatusBar();
  // Copies the edits' texts into the strings (fromControls) or back.
  void updateData(bool fromControls);
  // Asks both threads to stop and gives them two seconds to see it.
  void requestStopAndWait();
  // The second status pane: short notes on what the program is doing, composed here
  // only (the first pane belongs to "Joined TENA"): the middleware's state, the object
  // followed (when the configuration names one), the scene's end, and problems found
  // in the configuration files.
  QString statusPane1Text() const;
  void refreshStatusPane1();
  // Reads the configuration files as the threads will, without boxes, and keeps what is
  // wrong with them for the status bar.
  void checkSceneFile();
  void checkMiddlewareFile();

  QIcon appIcon;
  int refreshTimerId = 0;
  QStatusBar* statusBar = nullptr;
  QLabel* statusPane0 = nullptr;
  QLabel* statusPane1 = nullptr;
  QPushButton* exitButton = nullptr;
  QPushButton* startSceneButton = nullptr;
  QPushButton* joinTenaButton = nullptr;
  QPushButton* resignTenaButton = nullptr;
  QString xText, yText, zText, rollText, pitchText, yawText;
  QLineEdit* xEdit = nullptr;
  QLineEdit* yEdit = nullptr;
  QLineEdit* zEdit = nullptr;
  QLineEdit* rollEdit = nullptr;
  QLineEdit* pitchEdit = nullptr;
  QLineEdit* yawEdit = nullptr;
  QMenu* contextMenu_ = nullptr;
  QStringList sceneFileProblems_;
  QStringList middlewareFileProblems_;
};
