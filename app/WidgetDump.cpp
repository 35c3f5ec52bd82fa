#include "app/WidgetDump.h"

#include "analysis/WaveformReaderThread.h"
#include "settings/VerticalTabBar.h"
#include "tools/mix/MatchSongList.h"
#include "view/main/sampler/performance_sampler_cell.h"
#include "view/skin/DJWidget.h"
#include "view/skin/button_view.h"
#include "view/skin/slider_view.h"
#include "view/skin/textzone_view.h"
#include "view/waveform/WaveformDisplay.h"
#include "view/waveform/WaveformState.h"
#include "view/waveform/rhythm_view.h"
#include "view/widgets/ArrowButton.h"
#include "view/widgets/SvgButton.h"
#include "view/widgets/SvgCheckBox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QTreeView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTabBar>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace dj::main {

namespace {

int g_pipe[2] = {-1, -1};

void onRequest(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
}

void putGeometry(QJsonObject& entry, const QRect& global)
{
    entry["x"] = global.x();
    entry["y"] = global.y();
    entry["w"] = global.width();
    entry["h"] = global.height();
}

QRect globalRect(const QWidget* widget, const QRect& local)
{
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

// The deck a skin control belongs to, its visible text and its state.
void describeSkinControl(QJsonObject& entry, const view::DJWidget* widget)
{
    if (const auto* zone = qobject_cast<const view::textzone_view*>(widget)) {
        entry["deck"] = zone->channel();
        entry["text"] = zone->isTextShown() ? zone->displayText() : QString();
    } else if (const auto* button = qobject_cast<const view::button_view*>(widget)) {
        entry["deck"] = button->record(view::button_view::DefaultRecord).channel;
        // A SYNC button shows its engaged state in its own colours rather than as lit.
        entry["lit"] = button->isLit() || button->syncDisplay()[0];
        entry["presses"] = button->pressesTaken();
        if (button->label())
            entry["text"] = button->label()->displayText();
    } else if (const auto* slider = qobject_cast<const view::slider_view*>(widget)) {
        entry["deck"] = slider->record(view::slider_view::DefaultRecord).channel;
        entry["value"] = slider->value();
    } else if (const auto* rhythm = qobject_cast<const view::rhythm_view*>(widget)) {
        // Frames the waveform has drawn: tells a picture that stands from a grab that does.
        if (view::WaveformDisplay* display = rhythm->display()) {
            const view::WaveformState& state = display->state();
            entry["frames"] = state.framesDrawn();
            entry["firstBeat"] = state.firstBeat();
            entry["position"] = state.mainPosition();
            QJsonArray stems; // the weights drawn now (vocals, melody, bass, drums): 1 plays, 0 muted
            for (const float weight : state.waveformUniforms().stemsModes)
                stems.append(double(weight));
            entry["stems"] = stems;
            // How far the stem images it drew from are whole (track fraction): the colours
            // of the stems are final up to there.
            if (const WaveformReaderThread* reader = state.reader())
                entry["stemsTo"] = reader->stemsTakenTo();
        }
    }
}

void describeWidget(QJsonObject& entry, const QWidget* widget)
{
    if (const auto* skin = qobject_cast<const view::DJWidget*>(widget))
        describeSkinControl(entry, skin);
    else if (const auto* song = qobject_cast<const dj::SongItem*>(widget))
        entry["text"] = song->titleText(); // a suggestion or plan row paints its own title
    else if (const auto* cell = qobject_cast<const view::performance_sampler_cell*>(widget)) {
        entry["text"] = cell->sampleName();  // the sample a pad holds, as its label shows it
        entry["lit"] = cell->isActive();  // its label bright: a sample is loaded on it, or plays
        if (cell->sampleLength() > 0.0)  // it shows its sample's progress: the sample plays
            entry["position"] = cell->samplePosition() / cell->sampleLength();
    }
    else if (const auto* box = qobject_cast<const SvgCheckBox*>(widget)) {
        // It paints its own caption for each state, not its button text.
        entry["text"] = box->isChecked() ? box->captionChecked() : box->captionUnchecked();
        entry["lit"] = box->isChecked();
    } else if (const auto* svg = qobject_cast<const SvgButton*>(widget)) {
        // Toggle buttons of the title bar (the visuals button) show their state as lit.
        if (svg->isCheckable())
            entry["lit"] = svg->isChecked();
    } else if (const auto* arrow = qobject_cast<const ArrowButton*>(widget)) {
        entry["text"] = arrow->labelText(); // it draws its own text, not the button's
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        entry["text"] = button->text();
        if (button->isCheckable())
            entry["lit"] = button->isChecked();
    } else if (const auto* label = qobject_cast<const QLabel*>(widget))
        entry["text"] = label->text();
    else if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        entry["text"] = edit->text();
    else if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        entry["text"] = combo->currentIndex() < 0 ? combo->placeholderText() : combo->currentText();
}

bool isWorthListing(const QWidget* widget)
{
    return widget->isWindow() || qobject_cast<const view::DJWidget*>(widget) ||
           qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLabel*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QTabBar*>(widget) ||
           qobject_cast<const QMenu*>(widget) || !widget->toolTip().isEmpty() ||
           (!widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_"));
}

// The rows an item view shows, each with the texts of its visible columns; a tree's
// expanded children count as rows too, in the order they are drawn.
void listRows(QJsonArray& list, const QAbstractItemView* view, int window)
{
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    const auto* tree = qobject_cast<const QTreeView*>(view);
    const QRect viewport = view->viewport()->rect();
    const QModelIndex top = view->indexAt(viewport.topLeft() + QPoint(1, 1));
    QModelIndex first = top.isValid() ? top.siblingAtColumn(0) : model->index(0, 0);
    for (QModelIndex at = first; at.isValid();
         at = tree ? tree->indexBelow(at) : model->index(at.row() + 1, 0, at.parent())) {
        if (view->visualRect(at).top() > viewport.bottom())
            break;
        QRect rect;
        QStringList cells;
        for (int column = 0; column < model->columnCount(at.parent()); ++column) {
            const QModelIndex index = at.siblingAtColumn(column);
            const QRect cell = view->visualRect(index);
            if (!cell.isValid() || !cell.intersects(viewport))
                continue;
            rect = rect.united(cell.intersected(viewport));
            cells << index.data(Qt::DisplayRole).toString();
        }
        if (rect.isEmpty())
            continue;
        QJsonObject entry;
        entry["name"] = view->objectName();
        entry["class"] = QStringLiteral("row");
        entry["row"] = at.row();
        entry["text"] = cells.join(QStringLiteral(" | "));
        // A selected row shows as lit.
        if (const QItemSelectionModel* selection = view->selectionModel())
            entry["lit"] = selection->isSelected(at) || selection->isRowSelected(at.row(), at.parent());
        entry["window"] = window;
        putGeometry(entry, globalRect(view->viewport(), rect));
        list.append(entry);
    }
}

// The sections of a header as entries of their own, with their titles: where a column is
// on screen.
void listSections(QJsonArray& list, const QHeaderView* header, int window)
{
    const QAbstractItemModel* model = header->model();
    if (!model)
        return;
    const bool across = header->orientation() == Qt::Horizontal;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        // Where it is, also when scrolled out of sight or of no width: a person scrolls to it.
        const int at = header->sectionViewportPosition(section);
        const QRect rect = across ? QRect(at, 0, header->sectionSize(section), header->viewport()->height())
                                  : QRect(0, at, header->viewport()->width(), header->sectionSize(section));
        QJsonObject entry;
        entry["name"] = header->objectName();
        entry["class"] = QStringLiteral("section");
        entry["row"] = section;
        entry["text"] = model->headerData(section, header->orientation(), Qt::DisplayRole).toString();
        entry["window"] = window;
        putGeometry(entry, globalRect(header->viewport(), rect));
        list.append(entry);
    }
}

// Each tab of a bar as its own entry: the title as drawn, lit for the one drawn selected.
void listTabs(QJsonArray& list, const QTabBar* bar, int window)
{
    const auto* vertical = qobject_cast<const VerticalTabBar*>(bar);
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        QJsonObject entry;
        entry["name"] = bar->objectName();
        entry["class"] = QStringLiteral("tab");
        entry["row"] = i;
        // The vertical bar draws its titles in capitals and its own shared selection.
        entry["text"] = vertical ? bar->tabText(i).toUpper() : bar->tabText(i);
        entry["lit"] = vertical ? i == VerticalTabBar::index : i == bar->currentIndex();
        entry["enabled"] = bar->isTabEnabled(i);
        entry["window"] = window;
        putGeometry(entry, globalRect(bar, bar->tabRect(i)));
        list.append(entry);
    }
}

// The entries of an open menu, which are actions rather than widgets.
void listMenuItems(QJsonArray& list, const QMenu* menu, int window)
{
    for (QAction* action : menu->actions()) {
        const QRect rect = menu->actionGeometry(action);
        if (!action->isVisible() || action->isSeparator() || rect.isEmpty())
            continue;
        QJsonObject entry;
        entry["name"] = menu->objectName();
        entry["class"] = QStringLiteral("menuitem");
        entry["text"] = QString(action->text()).remove(QLatin1Char('&'));
        entry["enabled"] = action->isEnabled();
        if (action->isCheckable())
            entry["lit"] = action->isChecked();
        entry["window"] = window;
        putGeometry(entry, globalRect(menu, rect));
        list.append(entry);
    }
}

} // namespace

WidgetDump* WidgetDump::installFromEnvironment(QObject* parent)
{
    const QString path = qEnvironmentVariable("QUVARA_WIDGET_DUMP");
    return path.isEmpty() ? nullptr : new WidgetDump(path, parent);
}

WidgetDump::WidgetDump(QString path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
{
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WidgetDump::readSignal);
    struct sigaction action {};
    action.sa_handler = onRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
}

WidgetDump::~WidgetDump()
{
    if (!m_notifier)
        return;
    ::signal(SIGUSR1, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void WidgetDump::readSignal()
{
    char buffer[16];
    while (::read(g_pipe[1], buffer, sizeof buffer) > 0) { }
    write();
}

namespace {

// A window keeps the number it was first listed with for as long as it lives, so a reader
// can tell one window's widgets from another's across dumps: the toolkit's list of windows
// is in no set order, and a tooltip or a popup showing would shift a count of them.
int windowNumber(QWidget* top)
{
    static const char* const kProperty = "quvaraDumpWindow";
    static int next = 0;
    const QVariant number = top->property(kProperty);
    if (number.isValid())
        return number.toInt();
    top->setProperty(kProperty, next);
    return next++;
}

} // namespace

QByteArray WidgetDump::snapshot(int serial)
{
    QJsonArray list;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* top : windows) {
        if (!top->isVisible())
            continue;
        const int window = windowNumber(top);
        QList<QWidget*> widgets {top};
        widgets += top->findChildren<QWidget*>();
        for (const QWidget* widget : widgets) {
            // A dialog or popup whose parent lies in this window is a window of its own and
            // is listed under its own number, once.
            if (widget != top && widget->window() != top)
                continue;
            if (!widget->isVisible() || !isWorthListing(widget))
                continue;
            QJsonObject entry;
            entry["name"] = widget->objectName();
            entry["class"] = QString::fromLatin1(widget->metaObject()->className());
            entry["window"] = window;
            entry["enabled"] = widget->isEnabled();
            if (!widget->toolTip().isEmpty())
                entry["tip"] = widget->toolTip();
            if (widget->isWindow()) {
                entry["text"] = widget->windowTitle();
                entry["modal"] = widget->isModal();
                entry["active"] = widget->isActiveWindow();
            } else {
                describeWidget(entry, widget);
                // The widget keys go to: a reader types only once its field has it.
                if (widget->hasFocus())
                    entry["focus"] = true;
            }
            putGeometry(entry, globalRect(widget, widget->rect()));
            list.append(entry);
            if (const auto* header = qobject_cast<const QHeaderView*>(widget))
                listSections(list, header, window);
            else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget))
                listRows(list, view, window);
            else if (const auto* bar = qobject_cast<const QTabBar*>(widget))
                listTabs(list, bar, window);
            else if (const auto* menu = qobject_cast<const QMenu*>(widget))
                listMenuItems(list, menu, window);
        }
    }
    QJsonObject document;
    document["serial"] = serial;
    document["widgets"] = list;
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

bool WidgetDump::write()
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(snapshot(++m_serial));
    return file.commit();
}

} // namespace dj::main
