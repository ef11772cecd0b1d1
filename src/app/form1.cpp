/*
 * Wiring, start-up and command handlers of the main window. The constructor first makes `Host`,
 * which serves the window as event loop, message box, reporter and link options. It then fills the
 * missing services, builds the controls, and creates the run progress, observer chain, extraction,
 * results commands and input-list events in that order, because each takes references to what was
 * made before it. `Form_Load` runs the start-up steps through a `Procedure`. Most button handlers
 * forward to free functions, each given a context built fresh at the call.
 */
#include "app/form1.h"

#include <QCheckBox>
#include <QGuiApplication>

#include "app/input_list_events.h"
#include "app/window_look.h"
#include "inputs/add_files.h"
#include "inputs/web_addresses.h"
#include "platform/filesystem.h"
#include "samples/samples.h"
#include "settings/truth_value.h"

namespace vlmk {

// What the extraction run and the commands reach through the window.
class Form1::Host : public EventLoop, public MessageBox, public Reporter, public LinkOptions {
public:
    explicit Host(Form1& form) : form_(form) {}

    // Yields and drops whether the events ran; `turn` returns that result to its caller.
    void yield() override { form_.yieldToEvents(); }
    bool turn() override { return form_.yieldToEvents(); }

    // Forces the progress caption and flushes pending result rows before the modal box opens, so
    // the window shows the run's current state while the box waits.
    void information(const std::string& text) override {
        form_.progress_->refresh(/*force=*/true);
        form_.ListView2->rows().flush();
        form_.dialogs().message(text, form_.appTitle_, MessageButtons::Ok, MessageIcon::None);
    }

    // Same refresh as `information`, but the text goes through `displayText` and the box carries
    // `kReportCaption` and a warning icon.
    void report(const std::string& message) override {
        form_.progress_->refresh(/*force=*/true);
        form_.ListView2->rows().flush();
        form_.dialogs().message(displayText(message), kReportCaption, MessageButtons::Ok,
                                MessageIcon::Warning);
    }

    // Read from the check boxes each time they are asked, so a change during a run takes effect at
    // the next question.
    bool href() const override { return form_.Check1->isChecked(); }
    bool src() const override { return form_.Check2->isChecked(); }

private:
    Form1& form_;
};

// The run's progress caption, then the observer the services name.
class Form1::Observers : public RunObserver {
public:
    // `second` may be null; `first` is always told before `second`.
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
    : QWidget(parent), services_(std::move(services)) {
    host_ = std::make_unique<Host>(*this);
    // `host_` must exist before this call, since the defaults get `*host_`. The real services
    // returned are kept in `ownServices_`, which the header declares first so they outlive every
    // member reaching them.
    ownServices_ = fillDefaultServices(services_, *this, *host_);
    buildControls();
    // The row lambda reaches `ListView2` only when called, but `buildControls` has run by then
    // anyway.
    progress_ = std::make_unique<RunProgress>(
        [this](const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); },
        [this] { return ListView2->rows().sinkRows(); });
    observers_ = std::make_unique<Observers>(*progress_, services_.runObserver);
    // The observer is `Observers`, so the progress caption is updated before any observer from the
    // services.
    extraction_ = std::make_unique<Extraction>(vlmk::Host{.inputs = *ListView1,
                                                          .results = ListView2->rows(),
                                                          .reporter = *host_,
                                                          .messages = *host_,
                                                          .pointer = *this,
                                                          .events = *host_,
                                                          .options = *host_,
                                                          .observer = observers_.get()},
                                               services_.extraction);
    results_ = std::make_unique<ResultsCommands>(ResultsHost{.list = *ListView2,
                                                             .dialogs = dialogs(),
                                                             .clipboard = clipboard(),
                                                             .pointer = *this,
                                                             .events = *host_,
                                                             .reporter = *host_,
                                                             .textFileSlot = textFileSlot_,
                                                             .appTitle = appTitle_});
    // Passing a lambda rather than an `InputsHost` lets each event see the current `appTitle_` and
    // services.
    inputListEvents_ = std::make_unique<InputListEvents>(
        *ListView1, [this] { return inputsHost(); }, *services_.screen, services_.programFolder);
}

Form1::~Form1() = default;

Reporter& Form1::reporter() { return *host_; }
MessageBox& Form1::messages() { return *host_; }
EventLoop& Form1::events() { return *host_; }

// Each step and test is run by the `Procedure` with the number beside it; 110 and 128 serve more
// than one step.
void Form1::Form_Load() {
    Procedure proc(reporter(), kFormLoadLocation);
    proc.step(100, [&] { ApplySkin(); });
    proc.step(102, [&] { CheckOnline(); });
    const std::string handPath = services_.programFolder + "/HAND-M.CUR";
    // Without HAND-M.CUR, `handCursor_` keeps the Qt pointing hand it starts with.
    if (proc.test(106, [&] { return PathExists(handPath); })) {
        proc.step(108, [&] { loadHandCursor(handPath); });
    }
    proc.step(110, [&] { VisitHomePage(); });
    // The sample list is prepared only while the snapshot setting is absent or empty.
    if (proc.test(110, [&] { return settings().get(kSnapshotKey, "").empty(); })) {
        proc.step(110, [&] { PrepareSampleList(); });
    }
    proc.step(128, [&] { setWindowTitle(QString::fromUtf8(kProductName)); });
    proc.step(128, [&] { setWindowIcon(applicationIcon()); });
    // Runs after any box that earlier steps may show, so those boxes carry the product name as
    // their caption.
    proc.step(128, [&] { SetAppTitle(); });
    proc.step(130, [&] { ListView1->rows().setHeaderText(QStringLiteral("HTML File(s)")); });
    proc.step(132, [&] { ListView1->setColumnWidth(0, px(7000)); });
    proc.step(134, [&] { ListView2->rows().setHeaderText(QStringLiteral("Result(s)")); });
    proc.step(136, [&] { ListView2->setColumnWidth(0, px(7000)); });
    // With nothing stored, Check1 starts checked ("1") and Check2 unchecked ("0").
    proc.step(138, [&] { Check1->setChecked(readTruth(settings().get("Check1", "1"))); });
    proc.step(140, [&] { Check2->setChecked(readTruth(settings().get("Check2", "0"))); });
}

void Form1::ApplySkin() {
    // Applies only when x/o.cjs is in the program folder; the form, frame and both check boxes
    // then get the active palette's button colour.
    if (!IsExistingFile(services_.programFolder + "/x/o.cjs")) return;
    const QColor buttonFace = QGuiApplication::palette().color(QPalette::Active, QPalette::Button);
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(Frame1),
                            static_cast<QWidget*>(Check1), static_cast<QWidget*>(Check2)}) {
        setBackground(widget, buttonFace);
    }
}

void Form1::CheckOnline() {
    checkOnline(settings().get(kPingHostKey, kDefaultPingHost), services_.ping, messages());
}

void Form1::VisitHomePage() {
    const int drawn = services_.drawHomePageNumber();
    visitHomePage(settings().get(kHomePageKey, kDefaultHomePage), drawn, shell());
}

void Form1::PrepareSampleList() { vlmk::PrepareSampleList(sampleContext()); }

SampleContext Form1::sampleContext() {
    return {.settings = settings(),
            .dialogs = dialogs(),
            .shell = shell(),
            .programFolder = services_.programFolder,
            .appTitle = appTitle_,
            .events = &events()};
}

void Form1::SetAppTitle() { appTitle_ = deriveAppTitle(kProductName); }

void Form1::PushButton7_Click() {
    // A start during a run is the run's to ignore; the caption stays its.
    if (extracting()) return;
    progress_->runStarted();
    // The destructor calls `runEnded` however `run` leaves, even by exception; the flush below
    // happens only on a normal return.
    struct Ended {
        RunProgress& progress;
        ~Ended() { progress.runEnded(); }
    } ended{*progress_};
    extraction_->run();
    ListView2->rows().flush();
}

void Form1::PushButton3_Click() {
    vlmk::PushButton3_Click(*ListView1, sampleContext(), reporter());
}

InputsHost Form1::inputsHost() {
    return {.list = *ListView1,
            .dialogs = dialogs(),
            .reporter = reporter(),
            .settings = settings(),
            .pointer = *this,
            .events = events(),
            .files = *services_.files,
            .textFile = textFileSlot_,
            .appTitle = appTitle_};
}

void Form1::PushButton4_Click() { vlmk::PushButton4_Click(inputsHost()); }

void Form1::PushButton5_Click() { vlmk::PushButton5_Click(inputsHost()); }

void Form1::PushButton8_Click() { vlmk::PushButton8_Click(inputsHost()); }

void Form1::PushButton11_Click() { inputListEvents_->editor().PushButton11_Click(); }

void Form1::PushButton13_Click() { vlmk::PushButton13_Click(inputsHost()); }

void Form1::Check1_Click() { storeCheckValue("Check1", kCheck1Location, Check1->isChecked()); }

void Form1::Check2_Click() { storeCheckValue("Check2", kCheck2Location, Check2->isChecked()); }

// A failed write is reported as step 100 under `location`; the check box keeps the state the user
// gave it.
void Form1::storeCheckValue(const char* key, const char* location, bool checked) {
    try {
        settings().put(key, checked ? "1" : "0");
    } catch (const std::exception& e) {
        Procedure(reporter(), location).fail(100, e.what());
    }
}

}  // namespace vlmk
