#include "app/lumorradlg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QStringList>
#include <QThread>
#include <QTimerEvent>
#include <cstdio>
#include <string>
#include <vector>

#include "app/aboutdlg.h"
#include "app/appicon.h"
#include "app/dialogfont.h"
#include "app/dialogunits.h"
#include "preflight/preflight.h"
#include "middleware/middlewarestatus.h"
#include "middleware/middlewarethread.h"
#include "platform/text/cnumber.h"
#include "scene/scenethread.h"
#include "state/emulatorstate.h"

namespace {

constexpr int kRefreshIntervalMs = 100;
constexpr unsigned long kSceneStartPauseMs = 5000;
constexpr unsigned long kJoinPauseMs = 1000;
constexpr unsigned long kExitPauseMs = 2000;
constexpr double kDegreesPerRadian = 57.2957795;
constexpr int kStatusPane1Reserve = 125;  // pixels left to the second status pane
const QColor kStatusBarColour(180, 180, 100);

// "%f" as in the C locale: the toolkit has switched the process to the user's locale,
// whose decimal point may be a comma.
QString formatFixed(double value) { return QString::fromStdString(platform::text::formatFixedC(value)); }

QStringList toStringList(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  return list;
}

QLineEdit* makeEdit(QWidget* parent, const char* id, QRect rect) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(id);
  edit->setGeometry(rect);
  edit->setFrame(true);
  edit->setReadOnly(false);
  edit->setFocusPolicy(Qt::StrongFocus);
  return edit;
}

QPushButton* makeButton(QWidget* parent, const char* id, const char* text, QRect rect) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setObjectName(id);
  button->setGeometry(rect);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

void makeLabel(QWidget* parent, const char* text, QRect rect) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName("static");
  label->setGeometry(rect);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFocusPolicy(Qt::NoFocus);
}

}  // namespace

CLumorraDlg::CLumorraDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      appIcon(applicationIcon()) {
  setObjectName("102");
  setWindowTitle("Lumorra");
  setFont(dialogFont());
  setFixedSize(dialogunits::sizeToPixels(320, 222));
  move(dialogunits::pointToPixels(357, 337));

  createControls();

  setWindowIcon(appIcon);
  refreshTimerId = startTimer(kRefreshIntervalMs);
  createStatusBar();

  // At once, so that files can be mended before anything is started; the log keeps
  // them too.
  checkSceneFile();
  checkMiddlewareFile();
  for (const QString& problem : sceneFileProblems_ + middlewareFileProblems_) {
    std::fprintf(stderr, "Lumorra: configuration problem: %s\n", problem.toLocal8Bit().constData());
  }
  refreshStatusPane1();
}

CLumorraDlg::~CLumorraDlg() = default;

void CLumorraDlg::createControls() {
  using dialogunits::toPixels;
  exitButton = makeButton(this, "1", "EXIT", toPixels(263, 7, 50, 16));
  exitButton->setDefault(true);
  startSceneButton = makeButton(this, "1000", "Start Scene Generation", toPixels(7, 7, 92, 22));
  joinTenaButton = makeButton(this, "1001", "Join TENA", toPixels(7, 33, 92, 20));
  resignTenaButton = makeButton(this, "1002", "Resign TENA", toPixels(7, 57, 91, 20));
  xEdit = makeEdit(this, "1004", toPixels(209, 154, 90, 15));
  yEdit = makeEdit(this, "1005", toPixels(209, 172, 90, 15));
  zEdit = makeEdit(this, "1006", toPixels(209, 193, 90, 15));
  makeLabel(this, "X", toPixels(189, 154, 18, 13));
  makeLabel(this, "Y", toPixels(189, 173, 18, 13));
  makeLabel(this, "Z", toPixels(189, 189, 18, 13));
  makeLabel(this, "Roll", toPixels(19, 172, 24, 15));
  rollEdit = makeEdit(this, "1010", toPixels(49, 172, 90, 15));
  pitchEdit = makeEdit(this, "1011", toPixels(49, 193, 90, 15));
  makeLabel(this, "Pitch", toPixels(19, 193, 24, 15));
  yawEdit = makeEdit(this, "1013", toPixels(49, 154, 89, 16));
  makeLabel(this, "Yaw", toPixels(19, 154, 24, 15));
  makeLabel(this, "View Angles", toPixels(71, 143, 39, 8));
  makeLabel(this, "View Position", toPixels(233, 143, 42, 8));

  QWidget* tabOrder[] = {exitButton, startSceneButton, joinTenaButton, resignTenaButton, xEdit,
                         yEdit,      zEdit,            rollEdit,       pitchEdit,        yawEdit};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
    setTabOrder(tabOrder[i - 1], tabOrder[i]);
  }

  connect(startSceneButton, &QPushButton::clicked, this, &CLumorraDlg::OnStartSceneGeneration);
  connect(joinTenaButton, &QPushButton::clicked, this, &CLumorraDlg::OnJoinTena);
  connect(resignTenaButton, &QPushButton::clicked, this, &CLumorraDlg::OnResignTena);
  connect(exitButton, &QPushButton::clicked, this, &CLumorraDlg::OnExit);

  contextMenu_ = new QMenu(this);
  QAction* about = contextMenu_->addAction("&About Lumorra...");
  about->setObjectName("16");
  connect(about, &QAction::triggered, this, &CLumorraDlg::showAboutBox);
}

void CLumorraDlg::createStatusBar() {
  statusBar = new QStatusBar(this);
  statusBar->setObjectName("59393");
  statusBar->setSizeGripEnabled(false);
  statusBar->setAutoFillBackground(true);
  QPalette palette = statusBar->palette();
  palette.setColor(QPalette::Window, kStatusBarColour);
  statusBar->setPalette(palette);

  statusPane0 = new QLabel(statusBar);
  statusPane0->setObjectName("108");
  statusPane0->setFixedWidth(width() - kStatusPane1Reserve);
  statusPane1 = new QLabel(statusBar);
  statusPane1->setObjectName("109");
  statusBar->addWidget(statusPane0, 0);
  statusBar->addWidget(statusPane1, 1);

  const int height = statusBar->sizeHint().height();
  statusBar->setGeometry(0, this->height() - height, width(), height);
  statusBar->show();
}

void CLumorraDlg::updateData(bool fromControls) {
  struct Binding {
    QString* text;
    QLineEdit* edit;
  };
  const Binding bindings[] = {{&xText, xEdit},       {&yText, yEdit},         {&zText, zEdit},
                              {&rollText, rollEdit}, {&pitchText, pitchEdit}, {&yawText, yawEdit}};
  for (const Binding& binding : bindings) {
    if (fromControls) {
      *binding.text = binding.edit->text();
    } else {
      binding.edit->setText(*binding.text);
    }
  }
}

void CLumorraDlg::OnStartSceneGeneration() {
  // There is one viewer, so startSceneGeneration refuses a second scene thread and any
  // start after a scene has ended; the button stays disabled meanwhile, and a refused
  // press does nothing. The files may have been mended since they were last checked;
  // no scene thread reads them while none runs.
  if (sceneGenerationRunning() || sceneGenerationEnded()) return;
  checkSceneFile();
  refreshStatusPane1();
  if (!startSceneGeneration()) return;
  startSceneButton->setEnabled(false);
  // Gives the scene thread time to open its window; the dialog does not respond meanwhile.
  QThread::msleep(kSceneStartPauseMs);
}

void CLumorraDlg::OnJoinTena() {
  // One middleware thread at a time: presses queued while the dialog slept, or a held
  // Enter key, must not start more.
  if (middlewareThreadRunning()) return;
  checkMiddlewareFile();
  spawnMiddlewareThread();
  joinTenaButton->setEnabled(false);
  QThread::msleep(kJoinPauseMs);
  // Shown whether or not the join succeeds; a failed join shows its own box.
  const QString status = QStringLiteral("Joined TENA");
  updateData(true);
  statusPane0->setText(status);
  statusPane0->repaint();
  updateData(false);
  refreshStatusPane1();
}

void CLumorraDlg::OnResignTena() { resignMiddlewareThreads(); }

void CLumorraDlg::OnRefreshTimer(int /*timerId*/) {
  xText = formatFixed(EmulatorState.posX);
  yText = formatFixed(EmulatorState.posY);
  zText = formatFixed(EmulatorState.posZ);
  rollText = formatFixed(EmulatorState.roll * kDegreesPerRadian);
  pitchText = formatFixed(EmulatorState.pitch * kDegreesPerRadian);
  yawText = formatFixed(EmulatorState.yaw * kDegreesPerRadian);
  xEdit->setText(xText);
  yEdit->setText(yText);
  zEdit->setText(zText);
  rollEdit->setText(rollText);
  pitchEdit->setText(pitchText);
  yawEdit->setText(yawText);
  // The scene runs once per process: once it has ended (its window closed), the button
  // stays disabled and the status bar says why.
  startSceneButton->setEnabled(!sceneGenerationRunning() && !sceneGenerationEnded());
  // Enabled again once the thread has resigned, or has ended after a failed join.
  joinTenaButton->setEnabled(!middlewareThreadRunning());
  refreshStatusPane1();
}

QString CLumorraDlg::statusPane1Text() const {
  QStringList notes;
  notes << QString::fromStdString(describeMiddlewareAndFollowing(middlewareStatus()));
  if (sceneGenerationEnded()) notes << QStringLiteral("Scene ended");
  notes << sceneFileProblems_ << middlewareFileProblems_;
  return notes.join(QStringLiteral("; "));
}

void CLumorraDlg::refreshStatusPane1() {
  const QString status = statusPane1Text();
  if (statusPane1->text() == status) return;
  statusPane1->setText(status);
  // The pane is narrow; its tool tip shows every note whole, one to a line.
  statusPane1->setToolTip(status.split(QStringLiteral("; ")).join(QLatin1Char('\n')));
}

void CLumorraDlg::checkSceneFile() { sceneFileProblems_ = toStringList(preflight::checkSceneFile().problems); }

void CLumorraDlg::checkMiddlewareFile() {
  // Quietly: the middleware thread reports on standard output what its reading finds.
  middlewareFileProblems_ = toStringList(preflight::checkMiddlewareFile(false, true).problems);
}

void CLumorraDlg::timerEvent(QTimerEvent* event) {
  OnRefreshTimer(event->timerId());
  QDialog::timerEvent(event);
}

void CLumorraDlg::requestStopAndWait() {
  sceneStopRequested = true;
  middlewareStopRequested = true;
  // The threads are joined when the program ends; this pause keeps the dialog on
  // screen while they see the flags.
  QThread::msleep(kExitPauseMs);
}

void CLumorraDlg::OnExit() {
  requestStopAndWait();
  updateData(true);
  accept();
}

void CLumorraDlg::reject() {
  requestStopAndWait();
  QDialog::reject();
}

void CLumorraDlg::showAboutBox() {
  // Modal to the dialog only, as a child dialog is: message boxes of the threads stay
  // usable meanwhile.
  CAboutDlg about(this);
  about.setWindowModality(Qt::WindowModal);
  about.exec();
}

void CLumorraDlg::contextMenuEvent(QContextMenuEvent* event) {
  contextMenu_->exec(event->globalPos());
}
