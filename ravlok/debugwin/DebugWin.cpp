#include "debugwin/DebugWin.h"

#include "debugwin/AuxOutputsView.h"
#include "debugwin/SimPanels.h"
#include "debugwin/TraceExport.h"
#include "debugwin/TraceModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace ravlok::debugwin {

DebugWin::DebugWin(DebugSource& source, SimPanelRegistry& panels, QWidget* parent)
    : QWidget(parent, Qt::Window), m_source(source), m_panels(panels) {
    setObjectName(QStringLiteral("MDBDebugWin"));
    setWindowTitle(QStringLiteral("MDB Debug"));
    resize(1200, 660);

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

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("debugSplitter"));
    splitter->setChildrenCollapsible(false);
    auto* traceBox = new QGroupBox(tr("Bus trace"), splitter);
    traceBox->setObjectName(QStringLiteral("traceBox"));
    buildTrace(traceBox);
    auto* simBox = new QGroupBox(tr("Simulator"), splitter);
    simBox->setObjectName(QStringLiteral("simBox"));
    buildSimulator(simBox);
    splitter->addWidget(traceBox);
    splitter->addWidget(simBox);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({880, 320});
    outer->addWidget(splitter, 1);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("traceTimer"));
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &DebugWin::refresh);
    m_timer->start();
    showCount();
}

void DebugWin::buildTrace(QWidget* box) {
    auto* layout = new QVBoxLayout(box);
    auto* tools = new QHBoxLayout;

    m_pause = new QCheckBox(tr("Pause"), box);
    m_pause->setObjectName(QStringLiteral("tracePause"));
    m_pause->setToolTip(tr("Stop the view; the library keeps tracing and the view catches up "
                           "when it is resumed."));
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
    connect(m_saveText, &QPushButton::clicked, this, &DebugWin::saveText);
    m_savePcap = new QPushButton(tr("Save as pcap..."), box);
    m_savePcap->setObjectName(QStringLiteral("traceSavePcap"));
    m_savePcap->setToolTip(tr("A capture file with link type MDB (300), for Wireshark."));
    connect(m_savePcap, &QPushButton::clicked, this, &DebugWin::savePcap);

    tools->addWidget(m_pause);
    tools->addSpacing(8);
    tools->addWidget(m_clear);
    tools->addWidget(m_saveText);
    tools->addWidget(m_savePcap);
    tools->addStretch();
    m_traceStatus = new QLabel(box);
    m_traceStatus->setObjectName(QStringLiteral("traceStatus"));
    tools->addWidget(m_traceStatus);
    layout->addLayout(tools);

    m_model = new TraceModel(this);
    m_table = new QTableView(box);
    m_table->setObjectName(QStringLiteral("traceTable"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setShowGrid(false);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    QHeaderView* header = m_table->horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const int digit = m_table->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    header->resizeSection(TraceModel::Time, digit * 12);
    header->resizeSection(TraceModel::Direction, digit * 7);
    header->resizeSection(TraceModel::Address, digit * 6);
    header->resizeSection(TraceModel::Command, digit * 34);
    header->resizeSection(TraceModel::Outcome, digit * 30);
    // The words take what is left; a long block shows in full in its tooltip.
    header->setSectionResizeMode(TraceModel::Words, QHeaderView::Stretch);
    header->setStretchLastSection(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(m_table, 1);

    auto* copy = new QAction(tr("Copy"), m_table);
    copy->setObjectName(QStringLiteral("traceCopy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &DebugWin::copySelection);
    m_table->addAction(copy);
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void DebugWin::buildSimulator(QWidget* box) {
    auto* layout = new QVBoxLayout(box);
    m_aux = new AuxOutputsView(box);
    layout->addWidget(m_aux);

    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("simScroll"));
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
    m_simLayout->addStretch();
    scroll->setWidget(m_simControls);
    layout->addWidget(scroll, 1);
}

void DebugWin::refresh() {
    // Only a visible window shows the bus state. The trace is fetched while hidden too, so that
    // nothing drops out of the ring unseen.
    if (isVisible())
        showBus(m_source.bus());
    if (!m_pause->isChecked())
        fetchTrace();
}

void DebugWin::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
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
    m_aux->showOutputs(bus.open ? bus.aux : std::nullopt, bus.open);

    const bool wantPanels = bus.open && bus.simulated;
    if (wantPanels != m_panelsBuilt || (wantPanels && bus.generation != m_panelGeneration))
        rebuildPanels(bus);
}

void DebugWin::rebuildPanels(const BusView& bus) {
    // Called from the timer, never from a panel's own handler, so deleting at once is safe.
    for (QWidget* panel : m_simPanels)
        delete panel;
    m_simPanels.clear();
    m_panelsBuilt = bus.open && bus.simulated;
    m_panelGeneration = bus.generation;

    if (!m_panelsBuilt) {
        m_simNote->setText(tr("Simulator controls appear here while the simulated bus is open."));
        m_simNote->show();
        return;
    }
    int at = m_simLayout->indexOf(m_simNote) + 1;
    for (const SimPanelFactory& factory : m_panels.factories()) {
        auto* frame = new QGroupBox(factory.title, m_simControls);
        auto* frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(6, 6, 6, 6);
        if (QWidget* panel = factory.create(m_source, frame)) {
            frameLayout->addWidget(panel);
            m_simLayout->insertWidget(at++, frame);
            m_simPanels.push_back(frame);
        } else {
            delete frame;
        }
    }
    m_simNote->setText(tr("No simulator panels are installed."));
    m_simNote->setVisible(m_simPanels.empty());
}

void DebugWin::fetchTrace() {
    std::vector<link::TraceEntry> entries = m_source.trace().since(m_lastSeq);
    if (entries.empty())
        return;
    if (!m_gapExpected && entries.front().seq > m_lastSeq + 1)
        m_lost += entries.front().seq - m_lastSeq - 1;
    m_gapExpected = false;
    m_lastSeq = entries.back().seq;

    QScrollBar* bar = m_table->verticalScrollBar();
    const bool follow = bar->value() >= bar->maximum();
    m_model->append(m_wire.feed(std::move(entries)));
    if (follow)
        m_table->scrollToBottom();
    showCount();
}

void DebugWin::clearTrace() {
    m_source.trace().clear();
    m_model->clear();
    m_wire.reset();
    m_gapExpected = true;
    m_lost = 0;
    showCount();
}

void DebugWin::showCount() {
    const int rows = m_model->rowCount();
    QString text = rows == 1 ? tr("1 entry") : tr("%1 entries").arg(rows);
    if (m_lost > 0)
        text += tr(", %1 lost (trace buffer full)").arg(m_lost);
    if (m_pause->isChecked())
        text += tr(" - paused");
    m_traceStatus->setText(text);
}

namespace {

QString defaultPath(const char* suffix) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return QDir::home().filePath(QStringLiteral("mdb-trace-%1.%2").arg(stamp, suffix));
}

} // namespace

void DebugWin::saveText() {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save trace as text"), defaultPath("txt"),
                                     tr("Text files (*.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    const std::vector<link::TraceEntry> entries = m_model->entries();
    QString error;
    if (!saveTraceText(path, entries, m_model->baseUs(), &error))
        QMessageBox::warning(this, tr("Save as text"), error);
}

void DebugWin::savePcap() {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save trace as pcap"), defaultPath("pcap"),
                                     tr("pcap files (*.pcap);;All files (*)"));
    if (path.isEmpty())
        return;
    const std::vector<link::TraceEntry> entries = m_model->entries();
    QString error;
    if (!saveTracePcap(path, entries, currentWallClockOffsetUs(), &error))
        QMessageBox::warning(this, tr("Save as pcap"), error);
}

void DebugWin::copySelection() {
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex& index : rows)
        text += QString::fromStdString(m_model->line(index.row())) + QLatin1Char('\n');
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

} // namespace ravlok::debugwin
