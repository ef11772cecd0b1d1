#include "app/form1.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>

#include "app/ini_settings_store.h"
#include "app/input_list_events.h"
#include "app/qt_clipboard.h"
#include "app/qt_services.h"
#include "app/window_look.h"
#include "inputs/add_files.h"
#include "inputs/posix_file_system.h"
#include "inputs/web_addresses.h"
#include "platform/filesystem.h"
#include "platform/program_folder.h"
#include "platform/tempfile.h"
#include "samples/samples.h"
#include "settings/truth_value.h"

namespace vlmk {
namespace {

// The key code the list's key handler is given: the Windows virtual-key
// code of the key (Delete, the keypad's too, is 46), 0 for keys it does not
// tell apart.
int windowsKeyCode(int key) {
    switch (key) {
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        default:
            break;
    }
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z)) {
        return key;
    }
    return 0;
}

}  // namespace

void endProcessNow() {
    RemoveAllTempFiles();
    std::fflush(nullptr);
    std::_Exit(0);
}

// What the extraction run and the commands reach through the window.
class Form1::Host : public EventLoop, public MessageBox, public Reporter, public LinkOptions {
public:
    explicit Host(Form1& form) : form_(form) {}

    void yield() override { form_.yieldToEvents(); }
    bool turn() override { return form_.yieldToEvents(); }

    void information(const std::string& text) override {
        form_.progress_->refresh(/*force=*/true);
        form_.ListView2->rows().flush();
        form_.dialogs_->message(text, form_.appTitle_, MessageButtons::Ok, MessageIcon::None);
    }

    void report(const std::string& message) override {
        form_.progress_->refresh(/*force=*/true);
        form_.ListView2->rows().flush();
        form_.dialogs_->message(displayText(message), kReportCaption, MessageButtons::Ok,
                                MessageIcon::Warning);
    }

    bool href() const override { return form_.Check1->isChecked(); }
    bool src() const override { return form_.Check2->isChecked(); }

private:
    Form1& form_;
};

// The run's progress caption, then the observer the services name.
class Form1::Observers : public RunObserver {
public:
    Observers(RunObserver& first, RunObserver* second) : first_(first), second_(second) {}

    void entryStarted(int position, int count, const std::string& text) override {
        first_.entryStarted(position, count, text);
        if (second_ != nullptr) second_->entryStarted(position, count, text);
    }
    void entryFinished(int position, EntryOutcome outcome,
                       const std::string& description) override {
        first_.entryFinished(position, outcome, description);
        if (second_ != nullptr) second_->entryFinished(position, outcome, description);
    }

private:
    RunObserver& first_;
    RunObserver* second_;
};

Form1::Form1(Form1Services services, QWidget* parent)
    : QWidget(parent),
      dialogs_(services.dialogs),
      shell_(services.shell),
      clipboard_(services.clipboard),
      settings_(services.settings),
      files_(services.files),
      screen_(services.screen),
      programFolder_(std::move(services.programFolder)),
      ping_(std::move(services.ping)),
      drawHomePageNumber_(std::move(services.drawHomePageNumber)),
      endProcess_(std::move(services.endProcess)),
      yieldClock_(std::move(services.yieldClock)) {
    if (dialogs_ == nullptr) {
        ownDialogs_ = std::make_unique<QtDialogs>(this);
        dialogs_ = ownDialogs_.get();
    }
    if (shell_ == nullptr) {
        ownShell_ = std::make_unique<QtShellOpener>();
        shell_ = ownShell_.get();
    }
    if (clipboard_ == nullptr) {
        ownClipboard_ = std::make_unique<QtClipboard>();
        clipboard_ = ownClipboard_.get();
    }
    if (settings_ == nullptr) {
        ownSettings_ = std::make_unique<IniSettingsStore>();
        settings_ = ownSettings_.get();
    }
    if (files_ == nullptr) {
        ownFiles_ = std::make_unique<PosixFileSystem>();
        files_ = ownFiles_.get();
    }
    if (screen_ == nullptr) {
        ownScreen_ = std::make_unique<QtPointerPosition>();
        screen_ = ownScreen_.get();
    }
    if (programFolder_.empty())
        programFolder_ =
            FindProgramFolder(QCoreApplication::applicationDirPath().toStdString(), PathExists);
    if (!ping_) ping_ = [this](const std::string& host) { return runPing(host, &events()); };
    if (!drawHomePageNumber_) drawHomePageNumber_ = drawOneInHundred;
    if (!endProcess_) endProcess_ = endProcessNow;
    if (!yieldClock_) {
        yieldClock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }

    buildControls();
    host_ = std::make_unique<Host>(*this);
    progress_ = std::make_unique<RunProgress>(
        [this](const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); },
        [this] { return ListView2->rows().sinkRows(); });
    observers_ = std::make_unique<Observers>(*progress_, services.runObserver);
    extraction_ = std::make_unique<Extraction>(
        vlmk::Host{*ListView1, ListView2->rows(), *host_, *host_, *this, *host_, *host_,
                   observers_.get()},
        services.extraction);
    results_ = std::make_unique<ResultsCommands>(ResultsHost{
        *ListView2, *dialogs_, *clipboard_, *this, *host_, *host_, textFileSlot_, appTitle_});
    inputListEvents_ = std::make_unique<InputListEvents>(
        *ListView1, [this] { return inputsHost(); }, *screen_, programFolder_);
}

Form1::~Form1() = default;

Reporter& Form1::reporter() { return *host_; }
MessageBox& Form1::messages() { return *host_; }
EventLoop& Form1::events() { return *host_; }

void Form1::buildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(px(8040), px(7320));
    setFont(arialBold(9));
    setBackground(this, Qt::white);
    setMouseTracking(true);

    auto makeList = [this](const char* name, QRect geometry, const char* tip) {
        auto* list = new ReportListView(this);
        list->setObjectName(QLatin1String(name));
        list->setGeometry(geometry);
        list->setToolTip(QString::fromUtf8(tip));
        // The whole list, header and scroll bars too, follows the list's
        // hover rule.
        for (QWidget* part : {list->viewport(), list->horizontalHeader()->viewport(),
                              static_cast<QWidget*>(list->verticalScrollBar()),
                              static_cast<QWidget*>(list->horizontalScrollBar())}) {
            part->setMouseTracking(true);
            part->installEventFilter(this);
            listParts_.push_back(part);
        }
        return list;
    };
    ListView1 = makeList("ListView1", twipsRect(120, 120, 7800, 1575), kListView1Tip);
    ListView2 = makeList("ListView2", twipsRect(120, 4640, 7800, 1575), kListView2Tip);

    const QFont buttonFont = arialBold(11.25);
    auto makeButton = [&](const char* name, const char* caption, QRect geometry) {
        auto* button = new QPushButton(QString::fromUtf8(caption), this);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(geometry);
        button->setFont(buttonFont);
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, Qt::white);
        button->setPalette(palette);
        button->setMouseTracking(true);
        button->installEventFilter(this);
        return button;
    };
    PushButton5 = makeButton("PushButton5", "Add URL", twipsRect(120, 2290, 3840, 405));
    PushButton13 = makeButton("PushButton13", "Load URL List From Text File",
                              twipsRect(4080, 2290, 3840, 405));
    PushButton11 = makeButton("PushButton11", "Clear List", twipsRect(120, 2800, 3840, 405));
    PushButton7 =
        makeButton("PushButton7", "Start Extracting Links", twipsRect(120, 4125, 7800, 405));
    PushButton6 =
        makeButton("PushButton6", "Save Results As Text File", twipsRect(120, 6300, 3840, 405));
    PushButton1 =
        makeButton("PushButton1", "Save As Comma Delimited", twipsRect(4080, 6300, 3840, 405));
    PushButton9 = makeButton("PushButton9", "Clear Results", twipsRect(4080, 6810, 3840, 405));
    PushButton2 =
        makeButton("PushButton2", "Copy Results To Clipboard", twipsRect(120, 6810, 3840, 405));
    PushButton3 =
        makeButton("PushButton3", "Load Sample/Example Files", twipsRect(4080, 2800, 3840, 405));
    PushButton4 = makeButton("PushButton4", "Add HTML File(s)", twipsRect(120, 1780, 3840, 405));
    PushButton8 =
        makeButton("PushButton8", "Add All HTML Files In Folder", twipsRect(4080, 1780, 3840, 405));

    Frame1 = new Frame(QStringLiteral("Link Types"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twipsRect(120, 3270, 7800, 735));
    setBackground(Frame1, Qt::white);
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);
    Check2 = new QCheckBox(QStringLiteral("SRCs"), Frame1);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check2->setGeometry(twipsRect(1680, 300, 1335, 255));
    setBackground(Check2, Qt::white);
    Check1 = new QCheckBox(QStringLiteral("HREFs"), Frame1);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(twipsRect(240, 300, 1335, 255));
    setBackground(Check1, Qt::white);

    const QList<QWidget*> tabOrder = {ListView1,    ListView2,   PushButton5, PushButton13,
                                      PushButton11, PushButton7, PushButton6, PushButton1,
                                      PushButton9,  PushButton2, PushButton3, PushButton4,
                                      PushButton8,  Check2,      Check1};
    for (qsizetype i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(PushButton7, &QPushButton::clicked, this, [this] { PushButton7_Click(); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
    connect(PushButton6, &QPushButton::clicked, this, [this] { results_->PushButton6_Click(); });
    connect(PushButton1, &QPushButton::clicked, this, [this] { results_->PushButton1_Click(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { results_->PushButton2_Click(); });
    connect(PushButton9, &QPushButton::clicked, this, [this] { results_->PushButton9_Click(); });
    // The results list's double-click (anywhere in it) and key presses.
    ListView2->installEventFilter(this);
    connect(PushButton4, &QPushButton::clicked, this, [this] { PushButton4_Click(); });
    connect(PushButton5, &QPushButton::clicked, this, [this] { PushButton5_Click(); });
    connect(PushButton8, &QPushButton::clicked, this, [this] { PushButton8_Click(); });
    connect(PushButton11, &QPushButton::clicked, this, [this] { PushButton11_Click(); });
    connect(PushButton13, &QPushButton::clicked, this, [this] { PushButton13_Click(); });
    // toggled, not clicked: the value is stored at every change, also when
    // start-up sets it.
    connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    connect(Check2, &QCheckBox::toggled, this, [this] { Check2_Click(); });
}

void Form1::Form_Load() {
    Procedure proc(reporter(), kFormLoadLocation);
    proc.step(100, [&] { ApplySkin(); });
    proc.step(102, [&] { CheckOnline(); });
    const std::string handPath = programFolder_ + "/HAND-M.CUR";
    if (proc.test(106, [&] { return PathExists(handPath); })) {
        proc.step(108, [&] { loadHandCursor(handPath); });
    }
    proc.step(110, [&] { VisitHomePage(); });
    if (proc.test(110, [&] { return settings_->get(kSnapshotKey, "").empty(); })) {
        proc.step(110, [&] { PrepareSampleList(); });
    }
    proc.step(128, [&] { setWindowTitle(QString::fromUtf8(kProductName)); });
    proc.step(128, [&] { setWindowIcon(applicationIcon()); });
    proc.step(128, [&] { SetAppTitle(); });
    proc.step(130, [&] { ListView1->rows().setHeaderText(QStringLiteral("HTML File(s)")); });
    proc.step(132, [&] { ListView1->setColumnWidth(0, px(7000)); });
    proc.step(134, [&] { ListView2->rows().setHeaderText(QStringLiteral("Result(s)")); });
    proc.step(136, [&] { ListView2->setColumnWidth(0, px(7000)); });
    proc.step(138, [&] { Check1->setChecked(readTruth(settings_->get("Check1", "1"))); });
    proc.step(140, [&] { Check2->setChecked(readTruth(settings_->get("Check2", "0"))); });
}

void Form1::ApplySkin() {
    if (!IsExistingFile(programFolder_ + "/x/o.cjs")) return;
    const QColor buttonFace = QGuiApplication::palette().color(QPalette::Active, QPalette::Button);
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(Frame1),
                            static_cast<QWidget*>(Check1), static_cast<QWidget*>(Check2)}) {
        setBackground(widget, buttonFace);
    }
}

void Form1::CheckOnline() {
    checkOnline(settings_->get(kPingHostKey, kDefaultPingHost), ping_, messages());
}

void Form1::VisitHomePage() {
    const int drawn = drawHomePageNumber_();
    visitHomePage(settings_->get(kHomePageKey, kDefaultHomePage), drawn, *shell_);
}

void Form1::PrepareSampleList() {
    vlmk::PrepareSampleList({*settings_, *dialogs_, *shell_, programFolder_, appTitle_, &events()});
}

void Form1::SetAppTitle() { appTitle_ = deriveAppTitle(kProductName); }

void Form1::loadHandCursor(const std::string& path) {
    const QString file = QString::fromStdString(path);
    const QPixmap image(file);
    if (image.isNull()) return;  // Qt cannot read it: the pointing hand stays
    const QPoint hotSpot = cursorHotSpot(file);
    handCursor_ = QCursor(image, hotSpot.x(), hotSpot.y());
    handImageLoaded_ = true;
    if (pointerMode_ == PointerMode::kCustom) setCursor(handCursor_);
}

void Form1::PushButton7_Click() {
    // A start during a run is the run's to ignore; the caption stays its.
    if (extracting()) return;
    progress_->runStarted();
    struct Ended {
        RunProgress& progress;
        ~Ended() { progress.runEnded(); }
    } ended{*progress_};
    extraction_->PushButton7_Click();
    ListView2->rows().flush();
}

void Form1::PushButton3_Click() {
    vlmk::PushButton3_Click(
        *ListView1, {*settings_, *dialogs_, *shell_, programFolder_, appTitle_, &events()},
        reporter());
}

InputsHost Form1::inputsHost() {
    return {*ListView1, *dialogs_, reporter(), *settings_, *this, events(), *files_,
            textFileSlot_, appTitle_};
}

void Form1::PushButton4_Click() { vlmk::PushButton4_Click(inputsHost()); }

void Form1::PushButton5_Click() { vlmk::PushButton5_Click(inputsHost()); }

void Form1::PushButton8_Click() { vlmk::PushButton8_Click(inputsHost()); }

void Form1::PushButton11_Click() { inputListEvents_->editor().PushButton11_Click(); }

void Form1::PushButton13_Click() { vlmk::PushButton13_Click(inputsHost()); }

void Form1::Check1_Click() { storeCheckValue("Check1", kCheck1Location, Check1->isChecked()); }

void Form1::Check2_Click() { storeCheckValue("Check2", kCheck2Location, Check2->isChecked()); }

void Form1::storeCheckValue(const char* key, const char* location, bool checked) {
    try {
        settings_->put(key, checked ? "1" : "0");
    } catch (const std::exception& e) {
        Procedure(reporter(), location).fail(100, e.what());
    }
}

void Form1::setMode(int mode) {
    pointerMode_ = mode;
    switch (mode) {
        case PointerMode::kBusy:
            setCursor(Qt::WaitCursor);
            break;
        case PointerMode::kCustom:
            setCursor(handCursor_);
            break;
        default:
            unsetCursor();
            break;
    }
}

void Form1::hover(int mode) {
    if (pointerMode_ != PointerMode::kBusy && pointerMode_ != mode) setMode(mode);
}

bool Form1::yieldToEvents() {
    if (lastYield_ && yieldClock_() - *lastYield_ < kYieldBudget.count()) return false;
    ListView1->flush();
    // Announcing rows makes the list re-measure every row it has, so a run
    // shows its rows ten times a second rather than at every turn. Commands
    // in between still meet every row: they read the store, and any change
    // announces the pending rows first.
    const std::int64_t now = yieldClock_();
    if (!lastAnnounce_ || now - *lastAnnounce_ >= kAnnounceInterval.count()) {
        ListView2->rows().flush();
        lastAnnounce_ = now;
    }
    progress_->refresh();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastYield_ = yieldClock_();
    return true;
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView2 || watched == ListView2->viewport()) {
        if (results2Event(watched, event)) return true;
    }
    if (event->type() != QEvent::MouseMove) {
        if (inputListEvents_ && watched == ListView1->viewport() &&
            inputListEvents_->handle(event)) {
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (qobject_cast<QPushButton*>(watched) != nullptr) {
        hover(PointerMode::kCustom);
        // A button ignores a move with no mouse button down, which would
        // hand it on to the window background and its own hover rule.
        return static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton;
    }
    if (watched == Frame1 ||
        std::find(listParts_.begin(), listParts_.end(), watched) != listParts_.end()) {
        hover(PointerMode::kDefault);
    }
    if (inputListEvents_ && watched == ListView1->viewport() && inputListEvents_->handle(event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool Form1::results2Event(QObject* watched, QEvent* event) {
    if (watched == ListView2 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        const int shift = (modifiers & Qt::ShiftModifier ? 1 : 0) |
                          (modifiers & Qt::ControlModifier ? 2 : 0) |
                          (modifiers & Qt::AltModifier ? 4 : 0);
        results_->ListView2_KeyDown(windowsKeyCode(key->key()), shift);
        return false;  // the key goes on to the list
    }
    if (watched != ListView2->viewport()) return false;
    switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            // The first click has selected the row under the pointer, if any;
            // the list's own double-click handling would select again.
            results_->ListView2_DblClick();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            // A click over no row leaves the selection as it was.
            const QPoint at = static_cast<const QMouseEvent*>(event)->position().toPoint();
            return ListView2->positionAt(at.x(), at.y()) == 0;
        }
        default:
            return false;
    }
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    hover(PointerMode::kDefault);
    QWidget::mouseMoveEvent(event);
}

// Keys the focused control leaves alone come here; a dialog is a window of
// its own, so its Escape never reaches this.
void Form1::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        stopExtracting();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form1::showEvent(QShowEvent* event) {
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = this->screen()) {
            // The frame's size is not known before it is shown; the client
            // area is what gets centred.
            setGeometry(QRect(screen->availableGeometry().center() - rect().center(), size()));
        }
    }
    QWidget::showEvent(event);
}

// Closing ends the program. In the middle of a run it ends at once, since
// the run's loop and its worker threads are still live; otherwise Qt ends
// it the ordinary way (the clipboard is handed over, main() removes any
// temporary file).
void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    if (extracting()) endProcess_();
}

}  // namespace vlmk
