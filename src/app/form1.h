// Form1, the main window: the input list, the results list, the "Link
// Types" options and the eleven push buttons, laid out at fixed positions;
// the start-up sequence (Form_Load); the pointer mode; the handlers of the
// commands built so far.
//
// Everything the window reaches outside itself comes through Form1Services
// (form1_services.h), so tests replace each of them.
//
// The class is defined across form1.cpp (wiring, start-up and commands),
// form1_controls.cpp (the controls and their connections) and
// form1_events.cpp (pointer, keys, mouse and the event loop's turns).
#pragma once

#include <QCursor>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/form1_services.h"
#include "app/report_list_view.h"
#include "engine/extraction.h"
#include "engine/run_host.h"
#include "host/text_file_slot.h"
#include "inputs/inputs_host.h"
#include "results/results_commands.h"
#include "samples/samples.h"
#include "window_logic/run_progress.h"
#include "window_logic/startup.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace vlmk {

// Check-box clicks have no report of their own; a failed write of their
// value is still shown, under these locations.
inline constexpr const char* kCheck1Location = "in Vellumark2021/08/31.Form1.Check1_Click ";
inline constexpr const char* kCheck2Location = "in Vellumark2021/08/31.Form1.Check2_Click ";

inline constexpr const char* kReportCaption = "Application Error";
inline constexpr const char* kListView1Tip =
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
    "window to reveal full names.";
inline constexpr const char* kListView2Tip =
    "Double-click item to remove it. Move | line to right and out of window to reveal full names.";

class InputListEvents;

class Form1 : public QWidget, public PointerMode {
    Q_OBJECT

public:
    explicit Form1(Form1Services services = {}, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence; call once, before the window is shown.
    void Form_Load();

    // Handlers.
    void PushButton7_Click();
    void PushButton3_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton8_Click();
    void PushButton11_Click();
    void PushButton13_Click();
    void Check1_Click();
    void Check2_Click();

    // Start-up procedures.
    void ApplySkin();
    void CheckOnline();
    void VisitHomePage();
    void PrepareSampleList();
    void SetAppTitle();

    // The caption of every message box that names none of its own.
    const std::string& appTitle() const { return appTitle_; }
    bool extracting() const { return extraction_->extracting(); }
    // Escape in the window: the run stops after the document at hand.
    void stopExtracting() { extraction_->requestStop(); }

    // PointerMode: 0 default, 11 busy (hourglass), 99 the hand.
    int mode() const override { return pointerMode_; }
    void setMode(int mode) override;
    // Whether mode 99 shows the image of HAND-M.CUR (else Qt's pointing
    // hand).
    bool handImageLoaded() const { return handImageLoaded_; }

    // Lets pending events run; at most once per yield budget (kYieldBudget),
    // so a caller may call it as often as it likes. Rows found by a run are
    // announced to the results list before a turn at most once per
    // kAnnounceInterval. Returns whether the events ran.
    bool yieldToEvents();
    // The least time between two turns of the event loop from yieldToEvents.
    static constexpr std::chrono::milliseconds kYieldBudget{5};
    static constexpr std::chrono::milliseconds kAnnounceInterval{100};

    const std::string& programFolder() const { return services_.programFolder; }
    Dialogs& dialogs() { return *services_.dialogs; }
    SettingsStore& settings() { return *services_.settings; }
    ShellOpener& shell() { return *services_.shell; }
    Clipboard& clipboard() { return *services_.clipboard; }
    TextFileSlot& textFileSlot() { return textFileSlot_; }
    // The results list's commands (PushButton6, 1, 2, 9 and ListView2's
    // double-click and Delete key).
    ResultsCommands& results() { return *results_; }
    // What the input-list commands work on.
    InputsHost inputsHost();
    Reporter& reporter();
    MessageBox& messages();
    EventLoop& events();

    // The controls, named as the window knows them.
    ReportListView* ListView1 = nullptr;
    ReportListView* ListView2 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* PushButton3 = nullptr;
    QPushButton* PushButton4 = nullptr;
    QPushButton* PushButton5 = nullptr;
    QPushButton* PushButton6 = nullptr;
    QPushButton* PushButton7 = nullptr;
    QPushButton* PushButton8 = nullptr;
    QPushButton* PushButton9 = nullptr;
    QPushButton* PushButton11 = nullptr;
    QPushButton* PushButton13 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Host;
    class Observers;

    void buildControls();
    // What the sample commands work with, as things stand now.
    SampleContext sampleContext();
    void loadHandCursor(const std::string& path);
    void storeCheckValue(const char* key, const char* location, bool checked);
    // The hover rule: any mode but busy becomes `mode`.
    void hover(int mode);
    // ListView2's double-click and key events, and its clicks over no row;
    // true when the event is consumed.
    bool results2Event(QObject* watched, QEvent* event);

    // Every service filled; the real ones it uses are in ownServices_, which
    // outlives everything below that may reach them.
    OwnedServices ownServices_;
    Form1Services services_;
    // What the run and the commands reach through the window; first, since
    // the real ping yields to it.
    std::unique_ptr<Host> host_;

    // The product name until SetAppTitle derives the title (a box shown by
    // an earlier start-up step still has a caption).
    std::string appTitle_ = kProductName;
    int pointerMode_ = PointerMode::kDefault;
    QCursor handCursor_{Qt::PointingHandCursor};
    bool handImageLoaded_ = false;
    bool centred_ = false;
    std::optional<std::int64_t> lastYield_;     // when the event loop last turned
    std::optional<std::int64_t> lastAnnounce_;  // when a run's rows were last announced
    TextFileSlot textFileSlot_;
    // Viewports, headers and scroll bars of both lists.
    std::vector<QObject*> listParts_;

    std::unique_ptr<RunProgress> progress_;
    std::unique_ptr<Observers> observers_;
    std::unique_ptr<InputListEvents> inputListEvents_;
    std::unique_ptr<Extraction> extraction_;
    std::unique_ptr<ResultsCommands> results_;
};

}  // namespace vlmk
