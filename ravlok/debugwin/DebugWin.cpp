/*
 * Shows the bus trace live beside the simulator's controls, and saves, records and sends from the
 * same window. A timer drives it: a refresh reads the bus state, moves new trace entries into the
 * table, feeds the recording and collects the reply to a command sent by hand. The table and the
 * recording each remember the last sequence number they took from the shared ring, so one can
 * stand still while the other goes on. Sending runs on another thread and hands its reply back
 * through a future; the widgets are touched on the GUI thread alone.
 */
#include "debugwin/DebugWin.h"

#include "debugwin/AuxOutputsView.h"
#include "debugwin/FrameInput.h"
#include "debugwin/SimPanels.h"
#include "debugwin/TraceExport.h"
#include "debugwin/TraceFilter.h"
#include "debugwin/TraceModel.h"
#include "debugwin/WindowPlacement.h"
#include "devices/FrameMeaning.h"
#include "link/Clock.h"
#include "link/CommandNames.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <climits>

namespace ravlok::debugwin {

namespace {

constexpr int kDefaultWidth = 1400;
constexpr int kDefaultHeight = 800;
constexpr int kSimWidth = 430;

// Two upper-case digits a byte with a space between: the bytes 11 and 5 give "0B 05". No bytes
// give an empty string.
QString hexBytes(const std::vector<uint8_t>& bytes) {
    QString out;
    for (uint8_t b : bytes) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

} // namespace

// The widgets come first and the timer last, because refresh uses the table, the labels and the
// splitter without testing them for null. The source is kept by reference and must live longer
// than the window.
DebugWin::DebugWin(DebugSource& source, SimPanelRegistry& panels, QWidget* parent)
    : QWidget(parent, Qt::Window), m_source(source), m_panels(panels) {
    setObjectName(QStringLiteral("MDBDebugWin"));
    setWindowTitle(QStringLiteral("MDB Debug"));
    resize(kDefaultWidth, kDefaultHeight);
    // The first save dialog opens here; askSavePath then moves it to the folder last chosen.
    m_lastFolder = QDir::homePath();
    // sendFrame asks through this function, so setConfirm can put another answer in place of the
    // message box. No is the default button: a stray Enter does not send.
    m_confirm = [this](const QString& question) {
        return QMessageBox::question(this, tr("Send a command"), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };

    auto* outer = new QVBoxLayout(this);

    auto* busRow = new QHBoxLayout;
    auto* busCaption = new QLabel(tr("Bus:"), this);
    busCaption->setObjectName(QStringLiteral("busCaption"));
    m_busDescription = new QLabel(this);
    m_busDescription->setObjectName(QStringLiteral("busDescription"));
    m_busDescription->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = m_busDescription->font();
    bold.setBold(true);
    m_busDescription->setFont(bold);
    busRow->addWidget(busCaption);
    busRow->addWidget(m_busDescription, 1);
    outer->addLayout(busRow);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("debugSplitter"));
    m_splitter->setChildrenCollapsible(false);
    auto* traceBox = new QGroupBox(tr("Bus trace"), m_splitter);
    traceBox->setObjectName(QStringLiteral("traceBox"));
    buildTrace(traceBox);
    auto* simBox = new QGroupBox(tr("Simulator"), m_splitter);
    simBox->setObjectName(QStringLiteral("simBox"));
    buildSimulator(simBox);
    // The order matters: index 0 is the trace and index 1 the simulator, for the stretch factors
    // and sizes below and for showSimulatorInFull.
    m_splitter->addWidget(traceBox);
    m_splitter->addWidget(simBox);
    // A wider window gives the room to the trace; the simulator keeps its width.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setSizes({kDefaultWidth - kSimWidth, kSimWidth});
    outer->addWidget(m_splitter, 1);

    // Runs from construction on, whether or not the window has been shown, because the trace is
    // fetched while hidden too.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("traceTimer"));
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &DebugWin::refresh);
    m_timer->start();
    showCount();
}

DebugWin::~DebugWin() {
    // The window goes with the event loop: what came since the last refresh goes to the
    // recording before its files close.
    stopRecording();
    // A command sent by hand still on the bus: its reply has nowhere to go, but the source it
    // runs on must outlive it.
    if (m_sending.valid())
        m_sending.wait();
}

void DebugWin::buildTrace(QWidget* box) {
    auto* layout = new QVBoxLayout(box);
    auto* tools = new QHBoxLayout;

    m_pause = new QCheckBox(tr("Pause"), box);
    m_pause->setObjectName(QStringLiteral("tracePause"));
    m_pause->setToolTip(tr("Stop the view; the library keeps tracing, a recording goes on, and "
                           "the view catches up when it is resumed."));
    // Resuming fetches at once instead of waiting for the next tick. m_lastSeq stood still during
    // the pause, so what the ring still holds from that time comes in as one batch.
    connect(m_pause, &QCheckBox::toggled, this, [this](bool paused) {
        if (!paused)
            fetchTrace();
        showCount();
    });
    m_clear = new QPushButton(tr("Clear"), box);
    m_clear->setObjectName(QStringLiteral("traceClear"));
    connect(m_clear, &QPushButton::clicked, this, &DebugWin::clearTrace);
    m_saveText = new QPushButton(tr("Save as text..."), box);
    m_saveText->setObjectName(QStringLiteral("traceSaveText"));
    m_saveText->setToolTip(
        tr("Everything the library holds, with a header: date, port, versions."));
    connect(m_saveText, &QPushButton::clicked, this, &DebugWin::saveText);
    m_savePcap = new QPushButton(tr("Save as pcap..."), box);
    m_savePcap->setObjectName(QStringLiteral("traceSavePcap"));
    m_savePcap->setToolTip(tr("A capture file for Wireshark: with the MDB dissector we ship "
                              "(any version), or link type MDB (300, Wireshark 4.2 and later)."));
    connect(m_savePcap, &QPushButton::clicked, this, &DebugWin::savePcap);
    m_record = new QPushButton(tr("Record to file..."), box);
    m_record->setObjectName(QStringLiteral("traceRecord"));
    m_record->setCheckable(true);
    m_record->setToolTip(tr("Write every entry to a text file as it happens, for long runs."));
    // Connected to clicked, not toggled: the setChecked calls in the recording methods emit
    // toggled, and would otherwise come back into toggleRecording.
    connect(m_record, &QPushButton::clicked, this, &DebugWin::toggleRecording);
    m_recordPcap = new QCheckBox(tr("and pcap"), box);
    m_recordPcap->setObjectName(QStringLiteral("traceRecordPcap"));
    m_recordRotate = new QSpinBox(box);
    m_recordRotate->setObjectName(QStringLiteral("traceRecordRotate"));
    m_recordRotate->setRange(1, 4096);
    m_recordRotate->setValue(100);
    m_recordRotate->setSuffix(tr(" MB"));
    m_recordRotate->setPrefix(tr("new file every "));
    m_recordRotate->setToolTip(tr("A recording goes on in a new file at this size."));

    tools->addWidget(m_pause);
    tools->addSpacing(8);
    tools->addWidget(m_clear);
    tools->addWidget(m_saveText);
    tools->addWidget(m_savePcap);
    tools->addSpacing(8);
    tools->addWidget(m_record);
    tools->addWidget(m_recordPcap);
    tools->addWidget(m_recordRotate);
    tools->addStretch();
    layout->addLayout(tools);
    layout->addWidget(buildFilterRow(box));

    // The model holds the rows and the filter decides which of them show. The table works on the
    // filter, so a row number from the view has to be mapped before it is used on m_model, as
    // copySelection does.
    m_model = new TraceModel(this);
    m_filter = new TraceFilter(*m_model, this);
    m_table = new QTableView(box);
    m_table->setObjectName(QStringLiteral("traceTable"));
    m_table->setModel(m_filter);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setShowGrid(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    // One fixed height for the rows, set from the font on the next line, so a long trace needs no
    // measuring row by row.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    QHeaderView* header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    m_table->setTextElideMode(Qt::ElideRight);
    // There are no rows yet: this sizes the columns from their headings and sample texts.
    fitColumns(-1);
    layout->addWidget(m_table, 1);

    auto* copy = new QAction(tr("Copy"), m_table);
    copy->setObjectName(QStringLiteral("traceCopy"));
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the table itself has the focus, so the text fields and the
    // selectable labels keep their own Copy.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &DebugWin::copySelection);
    m_table->addAction(copy);
    // The table's own actions form its context menu, so Copy appears there without further code.
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);

    layout->addWidget(buildSendRow(box));

    // Counts and messages take the room they are given and never push the splitter: a longer
    // text ("- paused") is cut, not widened into.
    auto* statusRow = new QHBoxLayout;
    m_traceStatus = new QLabel(box);
    m_traceStatus->setObjectName(QStringLiteral("traceStatus"));
    m_traceStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_message = new QLabel(box);
    m_message->setObjectName(QStringLiteral("traceMessage"));
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusRow->addWidget(m_traceStatus, 1);
    statusRow->addWidget(m_message, 2);
    layout->addLayout(statusRow);
}

// Called before the model and the filter exist, so nothing in here may use them directly; the
// handlers do so later, when the user changes something. Filtering leaves the rows in the model,
// and a wider filter brings them back.
QWidget* DebugWin::buildFilterRow(QWidget* box) {
    auto* row = new QWidget(box);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(tr("Show:"), row);
    m_address = new QComboBox(row);
    m_address->setObjectName(QStringLiteral("traceAddress"));
    // -1 means no address filter; the handler below turns it into nullopt. Real addresses are
    // unsigned bytes and cannot clash with it.
    m_address->addItem(tr("all addresses"), -1);
    // One item per device kind the library can decode: a new kind shows up by its table row.
    for (const devices::FrameDecoder& d : devices::frameDecoders())
        m_address->addItem(QStringLiteral("%1 %2")
                               .arg(d.address, 2, 16, QLatin1Char('0'))
                               .toUpper()
                               .arg(QString::fromStdString(link::deviceName(d.address))),
                           int(d.address));
    m_hideIdle = new QCheckBox(tr("hide idle POLL"), row);
    m_hideIdle->setObjectName(QStringLiteral("traceHideIdle"));
    m_hideIdle->setToolTip(tr("Hide each POLL that was answered by a bare ACK, and that ACK."));
    m_search = new QLineEdit(row);
    m_search->setObjectName(QStringLiteral("traceSearch"));
    m_search->setPlaceholderText(tr("Search: words, command, meaning ..."));
    m_search->setClearButtonEnabled(true);
    layout->addWidget(caption);
    layout->addWidget(m_address);
    layout->addWidget(m_hideIdle);
    layout->addWidget(m_search, 1);

    // Connect after the items are added: the first item moves the combo box from index -1 to 0,
    // and that signal would reach the handler while m_filter is not yet made.
    connect(m_address, &QComboBox::currentIndexChanged, this, [this] {
        const int a = m_address->currentData().toInt();
        m_filter->setAddress(a < 0 ? std::nullopt : std::optional<uint8_t>(uint8_t(a)));
        showCount();
        // The rows under the old scroll position have changed, so the view goes to the newest one.
        // Being at the bottom also makes fetchTrace follow new entries again.
        m_table->scrollToBottom();
    });
    connect(m_hideIdle, &QCheckBox::toggled, this, [this](bool hide) {
        m_filter->setHideIdle(hide);
        showCount();
        m_table->scrollToBottom();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter->setSearch(text);
        showCount();
        m_table->scrollToBottom();
    });
    return row;
}

QWidget* DebugWin::buildSendRow(QWidget* box) {
    auto* row = new QWidget(box);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(tr("Send:"), row);
    m_sendText = new QLineEdit(row);
    m_sendText->setObjectName(QStringLiteral("traceSendFrame"));
    m_sendText->setPlaceholderText(tr("address byte and data in hex, e.g. 0B (changer POLL)"));
    m_sendText->setToolTip(tr("One MDB command on the open bus; the checksum is added. "
                              "DISPENSE, PAYOUT and ESCROW ask first."));
    // Room for 28 digits, which is nine bytes written as "0B "; a longer command scrolls inside
    // the field.
    const int digit = m_sendText->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    m_sendText->setMinimumWidth(digit * 28);
    m_send = new QPushButton(tr("Send"), row);
    m_send->setObjectName(QStringLiteral("traceSend"));
    m_sendResult = new QLabel(row);
    m_sendResult->setObjectName(QStringLiteral("traceSendResult"));
    // The label asks for no width of its own, so a long reply is cut instead of widening the
    // window; showSendResult puts the full text in the tooltip.
    m_sendResult->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_sendResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(caption);
    layout->addWidget(m_sendText);
    layout->addWidget(m_send);
    layout->addWidget(m_sendResult, 1);
    connect(m_send, &QPushButton::clicked, this, &DebugWin::sendFrame);
    // Enter in the field still arrives while the Send button is disabled, which is why sendFrame
    // tests m_sending itself.
    connect(m_sendText, &QLineEdit::returnPressed, this, &DebugWin::sendFrame);
    return row;
}

void DebugWin::buildSimulator(QWidget* box) {
    auto* layout = new QVBoxLayout(box);
    m_aux = new AuxOutputsView(box);
    layout->addWidget(m_aux);

    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("simScroll"));
    // Lets the controls take the width of the scroll area; without it they would keep their own
    // size when the splitter moves.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_simControls = new QWidget(scroll);
    m_simControls->setObjectName(QStringLiteral("simControls"));
    m_simLayout = new QVBoxLayout(m_simControls);
    m_simLayout->setContentsMargins(0, 0, 0, 0);
    m_simNote = new QLabel(m_simControls);
    m_simNote->setObjectName(QStringLiteral("simNote"));
    m_simNote->setWordWrap(true);
    m_simLayout->addWidget(m_simNote);
    // This stretch has to stay last. rebuildPanels inserts right after the note, so the panels
    // pack at the top and the stretch takes the spare height.
    m_simLayout->addStretch();
    scroll->setWidget(m_simControls);
    layout->addWidget(scroll, 1);
}

void DebugWin::refresh() {
    // Only a visible window shows the bus state. The trace is fetched and recorded while hidden
    // too, so that nothing drops out of the ring unseen.
    if (isVisible())
        showBus(m_source.bus());
    // Pause skips just this step. The recording below reads the ring from its own position and
    // does not depend on the table having been filled.
    if (!m_pause->isChecked())
        fetchTrace();
    recordTrace();
    showSendResult();
}

void DebugWin::showEvent(QShowEvent* event) {
    placeFirstTime();
    QWidget::showEvent(event);
    // The bus line, lamps and panels are not updated while the window is hidden, so bring them up
    // to date now instead of at the next tick.
    refresh();
    m_table->scrollToBottom();
    // Once laid out, the simulator's panels get the width they need.
    QTimer::singleShot(0, this, [this] { showSimulatorInFull(); });
}

// Works on the first show only, so a window that is hidden and shown again stays where the user
// has put it.
void DebugWin::placeFirstTime() {
    if (m_placed)
        return;
    m_placed = true;
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Fit the screen before looking for a place: on an area of 1280 by 1000 the default size
    // becomes 1280 by 800.
    resize(std::min(width(), area.width()), std::min(height(), area.height()));
    // Beside the main window, never over it; frames are a little larger than the widgets.
    if (const QWidget* main = applicationMainWindow(this)) {
        // Before the window manager has added a frame, the frame geometry can be no larger than
        // the widget. expandedTo makes sure that the difference taken below is not negative.
        const QSize frame = frameGeometry().size().expandedTo(size());
        // Opened while the main window is first shown, its frame is not known yet: allow for a
        // title bar and borders, so that it is not covered at its bottom (the status bar).
        QRect other = main->frameGeometry();
        if (other == main->geometry())
            other = other.marginsAdded(QMargins(8, 40, 8, 8));
        const QRect at = placeBeside(other, frame, area);
        // The rectangle includes the frame, while resize wants the size without it. With a frame
        // of 1416 by 848 around 1400 by 800, the 16 and 48 pixels are taken off again; move, in
        // contrast, places the frame's corner.
        resize(at.size() - (frame - size()));
        move(at.topLeft());
    }
}

void DebugWin::showBus(const BusView& bus) {
    QString text;
    if (!bus.open)
        text = tr("closed");
    else if (bus.simulated)
        text = QStringLiteral("Simulated bus");
    else
        text = QString::fromStdString(bus.description);
    if (m_busDescription->text() != text)
        m_busDescription->setText(text);
    // A closed bus is passed on without outputs whatever bus.aux holds; the second argument picks
    // which of the two notes explains the grey lamps.
    m_aux->showOutputs(bus.open ? bus.aux : std::nullopt, bus.open);

    const bool wantPanels = bus.open && bus.simulated;
    // Rebuild when panels have to appear or go, and also when a different simulated bus is open. A
    // bus closed and opened again between two ticks looks simulated both times, and only the
    // generation tells that the panels belong to the earlier one.
    if (wantPanels != m_panelsBuilt || (wantPanels && bus.generation != m_panelGeneration))
        rebuildPanels(bus);
}

void DebugWin::rebuildPanels(const BusView& bus) {
    // Called from the timer, never from a panel's own handler, so deleting at once is safe.
    for (QWidget* panel : m_simPanels)
        delete panel;
    m_simPanels.clear();
    // This records that panels were called for, not that there are any: with no factories it still
    // becomes true, and the next tick does not rebuild. Both values are set before the early
    // return below for the same reason.
    m_panelsBuilt = bus.open && bus.simulated;
    m_panelGeneration = bus.generation;

    if (!m_panelsBuilt) {
        m_simNote->setText(tr("Simulator controls appear here while the simulated bus is open."));
        m_simNote->show();
        return;
    }
    // The panels go right below the note, and the index moves on with each one, so they stand in
    // the order of the factories.
    int at = m_simLayout->indexOf(m_simNote) + 1;
    for (const SimPanelFactory& factory : m_panels.factories()) {
        auto* frame = new QGroupBox(factory.title, m_simControls);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(6, 6, 6, 6);
        // A factory may return null; the frame made for it is then deleted and takes no place in
        // the layout.
        if (QWidget* panel = factory.create(m_source, frame)) {
            frameLayout->addWidget(panel);
            // A wheel turned while scrolling through the panels must not change a coin type.
            for (QWidget* control : panel->findChildren<QWidget*>())
                if (qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSpinBox*>(control)) {
                    // StrongFocus takes focus from a click or Tab but not from the wheel.
                    // Otherwise the first wheel step could give the control the focus, and
                    // eventFilter would let the following ones change its value.
                    control->setFocusPolicy(Qt::StrongFocus);
                    control->installEventFilter(this);
                }
            m_simLayout->insertWidget(at++, frame);
            // The frame is what is kept for deletion, since it owns the panel inside it and takes
            // that along.
            m_simPanels.push_back(frame);
        } else {
            delete frame;
        }
    }
    m_simNote->setText(tr("No simulator panels are installed."));
    m_simNote->setVisible(m_simPanels.empty());
    showSimulatorInFull();
}

// Installed on the combo and spin boxes of the simulator panels. A wheel turn over one without the
// focus scrolls the panels instead; one that was clicked or tabbed into handles its wheel as
// usual.
bool DebugWin::eventFilter(QObject* watched, QEvent* event) {
    auto* control = qobject_cast<QWidget*>(watched);
    if (event->type() != QEvent::Wheel || !control || control->hasFocus())
        return QWidget::eventFilter(watched, event);
    // The scroll area is two levels up: setWidget places the controls inside the viewport, and the
    // viewport's parent is the scroll area.
    if (auto* scroll =
            m_simControls->parentWidget()
                ? qobject_cast<QScrollArea*>(m_simControls->parentWidget()->parentWidget())
                : nullptr)
        QCoreApplication::sendEvent(scroll->verticalScrollBar(), event);
    // True ends the event here, so the control does not act on it as well.
    return true;
}

// Only ever widens the simulator side. If it already has the width it needs, for example because
// the user dragged the splitter, the sizes stay as they are.
void DebugWin::showSimulatorInFull() {
    // The panels are as wide as their controls; the splitter gives them that much, the frame and
    // the scroll bar included, and the trace the rest.
    QWidget* simBox = m_splitter->widget(1);
    auto* scroll = simBox->findChild<QScrollArea*>(QStringLiteral("simScroll"));
    const QList<int> sizes = m_splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (!scroll || total <= 0)
        return; // not laid out yet: the next show does it
    // The width lost between the box and the visible part of the scroll area: borders, margins and
    // a scroll bar if one shows. The sum below counts at least 24 pixels for it.
    const int around = simBox->width() - scroll->viewport()->width();
    const int need = m_simControls->minimumSizeHint().width() + std::max(around, 24) +
                     scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The trace keeps room for its columns; the panels get what their buttons need beyond that.
    const int traceAtLeast = std::min(total / 2, 360);
    // With 1400 in all, 430 for the simulator and a need of 480, the sizes become 920 and 480.
    // With 600 in all the trace is guaranteed 300, so the simulator gets 300 and its panels
    // scroll. Both expressions add up to the total.
    if (sizes.value(1) < need)
        m_splitter->setSizes(
            {std::max(total - need, traceAtLeast), std::min(need, total - traceAtLeast)});
}

void DebugWin::fetchTrace() {
    // The table holds as much as the library: a transaction makes up to three rows of two
    // entries, so twice the ring's entries in rows.
    const size_t capacity = m_source.trace().capacity();
    // Worked out on each fetch, because the ring's capacity can change when a bus is opened. 1000
    // entries give 2000 rows; the upper bound keeps a very large capacity within an int.
    const int rows = static_cast<int>(std::min<size_t>(capacity * 2, INT_MAX / 2));
    if (rows != m_model->maxRows())
        m_model->setMaxRows(rows);

    std::vector<link::TraceEntry> entries = m_source.trace().since(m_lastSeq);
    if (entries.empty())
        return;
    // The numbers run on without holes, so a jump means that the ring dropped entries before they
    // were read. With m_lastSeq at 10 and the first new entry at 15, numbers 11 to 14 are gone: 15
    // - 10 - 1 = 4. The first batch after Clear is exempt.
    if (!m_gapExpected && entries.front().seq > m_lastSeq + 1)
        m_lost += entries.front().seq - m_lastSeq - 1;
    m_gapExpected = false;
    // Has to be read before the entries are moved into m_wire below.
    m_lastSeq = entries.back().seq;

    // Follow new entries unless the user scrolled up to read, as a terminal does.
    QScrollBar* bar = m_table->verticalScrollBar();
    // Taken before the append, because new rows raise the maximum and a view at the bottom would
    // no longer look so. One step short of the bottom still counts as following.
    const bool follow = bar->value() >= bar->maximum() - 1;
    const int first = m_model->rowCount();
    m_model->append(m_wire.feed(std::move(entries)));
    // Measures the last 200 rows at least, and all the new ones if a larger batch makes the table
    // grow. From 1450 to 1500 rows it starts at 1300; from 1000 to 1500 it starts at 1000. Once
    // the table is full its count stops growing, and the old count alone would point past the new
    // rows.
    fitColumns(std::max(0, std::min(first, m_model->rowCount() - 200)));
    if (follow)
        m_table->scrollToBottom();
    showCount();
}

// Does nothing unless a recording is on, so the timer, Clear and the start and stop methods can
// call it freely.
void DebugWin::recordTrace() {
    if (!m_recorder.recording())
        return;
    std::vector<link::TraceEntry> entries = m_source.trace().since(m_recordSeq);
    uint64_t lost = 0;
    if (!entries.empty()) {
        // At 0 no entry has been taken yet, so a higher first number is no loss. Otherwise the
        // count works as in fetchTrace, but for the recording's own position: the view and the
        // file can miss different entries.
        if (m_recordSeq != 0 && entries.front().seq > m_recordSeq + 1)
            lost = entries.front().seq - m_recordSeq - 1;
        m_recordSeq = entries.back().seq;
    }
    std::string error;
    // The recorder is called with the current time even when nothing new has come.
    if (!m_recorder.record(std::move(entries), lost, link::nowUs(), error)) {
        m_record->setChecked(false);
        m_record->setText(tr("Record to file..."));
        showMessage(QString::fromStdString(error));
    }
}

void DebugWin::clearTrace() {
    recordTrace(); // what the ring holds goes to the recording before it is cleared
    m_source.trace().clear();
    m_model->clear();
    // m_wire carries state from one batch to the next, and the entries behind that state have just
    // been cleared.
    m_wire.reset();
    // Entries that arrived after the last fetch were cleared without being shown. The next batch
    // may therefore start beyond m_lastSeq + 1, and fetchTrace must not report that jump as lost.
    m_gapExpected = true;
    m_lost = 0;
    showCount();
}

void DebugWin::fitColumns(int firstRow) {
    // Columns as wide as their content, measured on the rows that came; never narrower, so
    // that the table does not jump, and the long ones capped so that the meaning (the last
    // column, which takes what is left) stays in view; a cut cell shows in full as its tooltip.
    // firstRow < 0: the widths of the empty table.
    const bool initial = firstRow < 0;
    firstRow = std::max(firstRow, 0);
    QHeaderView* header = m_table->horizontalHeader();
    const QFontMetrics fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QFontMetrics normal(m_table->font());
    const int pad = 16;
    // Stops before Meaning, the last column, which stretches over whatever width the others leave.
    for (int c = 0; c < TraceModel::Meaning; ++c) {
        // These columns are measured in the fixed-width font, the others in the table's own;
        // headings are measured in the table's font throughout.
        const bool mono = c == TraceModel::Time || c == TraceModel::Delta ||
                          c == TraceModel::Words || c == TraceModel::Address;
        const QFontMetrics& fm = mono ? fixed : normal;
        int width = normal.horizontalAdvance(
                        m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
                    pad;
        // The sample texts give the time columns a sensible width while there are no rows, so they
        // do not start at the width of their headings.
        if (c == TraceModel::Time)
            width = std::max(width, fm.horizontalAdvance(QStringLiteral("00:00:00.000")) + pad);
        if (c == TraceModel::Delta)
            width = std::max(width, fm.horizontalAdvance(QStringLiteral("+10000.000")) + pad);
        for (int r = firstRow; r < m_model->rowCount(); ++r)
            width = std::max(width, fm.horizontalAdvance(m_model->text(r, c)) + pad);
        // The limit is 20 digits for the words, 27 average characters for the command and 16 for
        // the rest. The next step raises a limit that is smaller than the delta sample, so that
        // text fits whatever the font.
        const int cap = c == TraceModel::Words     ? fm.horizontalAdvance(QLatin1Char('0')) * 20
                        : c == TraceModel::Command ? fm.averageCharWidth() * 27
                                                   : fm.averageCharWidth() * 16;
        width = std::min(width,
                         std::max(cap, fm.horizontalAdvance(QStringLiteral("+10000.000")) + pad));
        // After the first call a column can grow but not shrink. One that the user has made wider
        // keeps its width; one made narrower grows again when a wider row arrives.
        if (initial || width > header->sectionSize(c))
            header->resizeSection(c, width);
    }
}

// Builds one line from the parts that apply, such as "1200 entries, 40 shown, 3 lost (trace buffer
// full) - paused". Callers run it after a change to the rows, the filter, the pause or the
// recording.
void DebugWin::showCount() {
    const int rows = m_model->rowCount();
    QString text = rows == 1 ? tr("1 entry") : tr("%1 entries").arg(rows);
    if (m_filter->active())
        text += tr(", %1 shown").arg(m_filter->rowCount());
    if (m_lost > 0)
        text += tr(", %1 lost (trace buffer full)").arg(m_lost);
    if (m_pause->isChecked())
        text += tr(" - paused");
    // The file stands in the message beside it, once.
    if (m_recorder.recording())
        text += tr(" - recording");
    m_traceStatus->setText(text);
    m_traceStatus->setToolTip(text);
}

void DebugWin::showMessage(const QString& text) {
    m_message->setText(text);
    // The label can be cut to the room it has, so the tooltip carries the whole text.
    m_message->setToolTip(text);
}

// Returns an empty path when the user cancels, and the remembered folder then stays as it was. The
// suggested name holds the time to the second, so that one save does not propose the name of the
// one before.
QString DebugWin::askSavePath(const QString& title, const QString& suffix, const QString& filters,
                              QString* chosenFilter) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suggestion =
        QDir(m_lastFolder).filePath(QStringLiteral("mdb-trace-%1.%2").arg(stamp, suffix));
    const QString path =
        QFileDialog::getSaveFileName(this, title, suggestion, filters, chosenFilter);
    if (!path.isEmpty())
        m_lastFolder = QFileInfo(path).absolutePath();
    return path;
}

TraceHeader DebugWin::traceHeader() const {
    TraceHeader h;
    // Wall-clock milliseconds since the epoch, turned into microseconds.
    h.writtenUs = static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()) * 1000;
    const BusView bus = m_source.bus();
    // Describes the bus at the moment of saving or of starting a recording; the entries in the
    // ring may have come in earlier.
    h.port = bus.open ? bus.port + " (" + bus.description + ")" : "bus closed";
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    h.program = (version.isEmpty() ? name : name + QLatin1Char(' ') + version).toStdString();
    h.library = libraryVersionText();
    h.ringCapacity = m_source.trace().capacity();
    return h;
}

// Takes its rows from the ring, not from the table, so neither the filter nor a paused view
// changes what is saved. The outcome goes to the message line, and false leaves it to the caller
// to show more.
bool DebugWin::saveTextTo(const QString& path) {
    size_t rows = 0;
    const QByteArray bytes = traceTextFromRing(m_source.trace(), traceHeader(), &rows);
    QString error;
    if (!writeTraceFile(path, bytes, &error)) {
        showMessage(error);
        return false;
    }
    showMessage(tr("Saved %1 rows to %2").arg(rows).arg(path));
    return true;
}

bool DebugWin::savePcapTo(const QString& path, uint32_t linkType) {
    size_t packets = 0;
    const std::vector<uint8_t> bytes =
        pcapFromRing(m_source.trace(), currentWallClockOffsetUs(), linkType, &packets);
    QString error;
    // fromRawData wraps the vector's memory without copying it, so bytes has to stay alive and
    // unchanged until the write has returned.
    if (!writeTraceFile(path,
                        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<qsizetype>(bytes.size())),
                        &error)) {
        showMessage(error);
        return false;
    }
    showMessage(tr("Saved %1 packets to %2").arg(packets).arg(path));
    return true;
}

void DebugWin::saveText() {
    const QString path = askSavePath(tr("Save trace as text"), QStringLiteral("txt"),
                                     tr("Text files (*.txt);;All files (*)"));
    // On failure saveTextTo has just put its error into m_message, and the box repeats that text.
    if (!path.isEmpty() && !saveTextTo(path))
        QMessageBox::warning(this, tr("Save as text"), m_message->text());
}

void DebugWin::savePcap() {
    const QString forAny = tr("pcap for Wireshark with our MDB dissector, any version (*.pcap)");
    const QString for42 = tr("pcap with link type MDB, Wireshark 4.2 and later (*.pcap)");
    // The dialog writes the filter that was picked back into this string, and the link type is
    // chosen by comparing it with for42. The two filter texts must therefore stay different in
    // each translation.
    QString chosen = forAny;
    const QString path = askSavePath(tr("Save trace as pcap"), QStringLiteral("pcap"),
                                     forAny + QStringLiteral(";;") + for42, &chosen);
    if (path.isEmpty())
        return;
    const uint32_t linkType = chosen == for42 ? kLinkTypeMdb : kLinkTypeUser0;
    if (!savePcapTo(path, linkType))
        QMessageBox::warning(this, tr("Save as pcap"), m_message->text());
}

bool DebugWin::startRecording(const QString& path) {
    TraceRecorder::Options options;
    options.path = path.toStdString();
    options.pcap = m_recordPcap->isChecked();
    // The shift turns megabytes into bytes: 100 becomes 104857600. The value is widened first,
    // because the largest setting, 4096, gives 4294967296, which does not fit in 32 bits.
    options.rotateBytes = static_cast<uint64_t>(m_recordRotate->value()) << 20;
    std::string error;
    // From what is new: what the ring holds already can be saved with "Save as text".
    m_recordSeq = m_lastSeq;
    // Entries the ring dropped before the start must not count as lost by this recording. If the
    // view stopped at 10 and the ring now begins at 15, the position becomes 14 and the first
    // batch shows no gap.
    if (const auto held = m_source.trace().since(m_recordSeq); !held.empty())
        m_recordSeq = held.front().seq - 1;
    if (!m_recorder.start(options, traceHeader(), error)) {
        showMessage(QString::fromStdString(error));
        m_record->setChecked(false);
        return false;
    }
    m_record->setChecked(true);
    m_record->setText(tr("Stop recording"));
    // The options were copied at the start, so changing these controls during a recording would
    // have no effect on it.
    m_recordPcap->setEnabled(false);
    m_recordRotate->setEnabled(false);
    showMessage(tr("Recording to %1").arg(QString::fromStdString(m_recorder.textPath())));
    // Writes what has come in since the chosen position right away instead of at the next tick.
    recordTrace();
    showCount();
    return true;
}

void DebugWin::stopRecording() {
    if (!m_recorder.recording())
        return;
    // Take in what arrived since the last tick first, so that it is in the file and in the totals
    // reported below.
    recordTrace();
    // Path, part number and entry count are read after that last write, which can still change
    // them, and before stop ends the recording they describe.
    const QString where = QString::fromStdString(m_recorder.textPath());
    const int parts = m_recorder.part();
    const auto entries = static_cast<qulonglong>(m_recorder.entries());
    m_recorder.stop();
    m_record->setChecked(false);
    m_record->setText(tr("Record to file..."));
    m_recordPcap->setEnabled(true);
    m_recordRotate->setEnabled(true);
    showMessage(
        parts > 1
            ? tr("Recorded %1 entries in %2 files, the last %3").arg(entries).arg(parts).arg(where)
            : tr("Recorded %1 entries to %2").arg(entries).arg(where));
    showCount();
}

void DebugWin::toggleRecording() {
    // The recorder decides, not the button: the click has already flipped the button's checked
    // state by the time this runs.
    if (m_recorder.recording()) {
        stopRecording();
        return;
    }
    const QString path = askSavePath(tr("Record the trace to"), QStringLiteral("txt"),
                                     tr("Text files (*.txt);;All files (*)"));
    if (path.isEmpty()) {
        // Undo the check mark that the click has set, since nothing was started.
        m_record->setChecked(false);
        return;
    }
    startRecording(path);
}

// The function must not be empty, because sendFrame calls it directly and an empty std::function
// throws. It runs on the GUI thread and answers true to send.
void DebugWin::setConfirm(std::function<bool(const QString&)> confirm) {
    m_confirm = std::move(confirm);
}

void DebugWin::sendFrame() {
    // The future is valid from the start of a send until showSendResult takes the reply, so this
    // also holds off a second command while a finished reply waits for the next tick.
    if (m_sending.valid())
        return; // one at a time; the button is off meanwhile
    std::string why;
    // Text that does not parse leaves the reason in why, and nothing is sent.
    const auto request = parseFrameText(m_sendText->text().toStdString(), why);
    if (!request) {
        m_sendResult->setText(QString::fromStdString(why));
        return;
    }
    const QString name = QString::fromStdString(link::commandName(*request));
    // The question is put only for commands that movesMoney picks out; others go straight on. It
    // shows the bytes beside the name, so the user confirms what will really be sent.
    if (link::movesMoney(*request) &&
        !m_confirm(tr("%1 (%2) moves money. Send it?").arg(name, hexBytes(*request)))) {
        m_sendResult->setText(tr("not sent"));
        return;
    }
    // Kept because the text field may be edited before the reply comes; showSendResult needs the
    // request that was sent to name the command and decode the answer.
    m_sentRequest = *request;
    m_send->setEnabled(false);
    m_sendResult->setText(tr("%1 ...").arg(name));
    // The bus lock may be held for seconds (a scan, a payout): wait for it away from the GUI.
    DebugSource* source = &m_source;
    // The task gets the source pointer and its own copy of the request, and touches no member of
    // the window. The async policy is needed: a deferred task would not report ready to the zero
    // wait in showSendResult, and the reply would not be collected.
    m_sending = std::async(std::launch::async,
                           [source, request = *request] { return source->sendFrame(request); });
}

void DebugWin::showSendResult() {
    using namespace std::chrono_literals;
    // A wait of zero only asks whether the reply is there, so the GUI does not block; if it is
    // not, a later tick asks again.
    if (!m_sending.valid() || m_sending.wait_for(0s) != std::future_status::ready)
        return;
    // get also makes the future invalid, which is what allows the next send.
    const FrameReply reply = m_sending.get();
    m_send->setEnabled(true);
    QString text = QString::fromStdString(link::commandName(m_sentRequest)) + QStringLiteral(": ") +
                   QString::fromStdString(reply.outcome);
    // The text grows by what is known: name and outcome, then the data bytes if there are any,
    // then their meaning if the decoders give one.
    if (!reply.reply.empty()) {
        text += QLatin1Char(' ') + hexBytes(reply.reply);
        const std::string meaning = devices::replyMeaning(m_sentRequest, reply.reply);
        if (!meaning.empty())
            text += QStringLiteral(" = ") + QString::fromStdString(meaning);
    }
    m_sendResult->setText(text);
    m_sendResult->setToolTip(text);
}

void DebugWin::copySelection() {
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // The selection lists rows in the order they were selected, so sort them to copy from top to
    // bottom as they appear in the view.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    // The indexes belong to the filter. With rows hidden, view row 3 may be row 10 of the model,
    // so each is mapped before its line is read.
    for (const QModelIndex& index : rows)
        text += QString::fromStdString(m_model->line(m_filter->mapToSource(index).row())) +
                QLatin1Char('\n');
    // With no row selected the clipboard keeps what it holds.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

} // namespace ravlok::debugwin
