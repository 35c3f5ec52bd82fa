/*
 * Turns mouse events on a settings page's widgets into info texts, and supplies styling helpers
 * and exclusive icon buttons for the pages. Texts are kept untranslated under a widget's object
 * name; the event filter looks the name up on enter and leave, translates it and emits updateInfo.
 * A stack of entered names lets a leave fall back to a widget still under the cursor. The keyboard
 * table differs: its text depends on the hovered column, so hover events rewrite its entry first.
 */
#include "settings/settings_panel.h"

#include "core/global_settings.h"
#include "view/widgets/SvgButton.h"
#include "view/widgets/SvgCheckBox.h"
#include "view/widgets/invertWidget.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QTableWidget>

namespace dj {

namespace {

const QString kKeyboardTable = QStringLiteral("hKeyboardTable");
// The macro only marks the literal for translation and leaves it as it is. Its context has to
// match the one infoText() passes to translate(), or the lookup finds nothing and the English text
// is shown.
const char* const kKeyColumnText = QT_TRANSLATE_NOOP(
    "dj::view::GUIView", "Double click on a cell to assign a Keyboard Key to a command");
const char* const kActionColumnText = QT_TRANSLATE_NOOP(
    "dj::view::GUIView", "Double click on a cell to edit the action assigned to the Keyboard key");

} // namespace

settings_panel::settings_panel(SettingsCategory_enum category, QWidget* parent)
    : SettingsPageBase(parent, Qt::WindowFlags())
    , m_category(category)
{
    m_titleFont.setFamily(QStringLiteral("roboto"));
    m_titleFont.setWeight(QFont::Weight(900));
    m_titleFont.setPixelSize(11);
    // 100 percent is the font's normal spacing, so 125 sets the letters a quarter wider apart.
    m_titleFont.setLetterSpacing(QFont::PercentageSpacing, 125);
}

settings_panel::~settings_panel() = default;

void settings_panel::addInfo(const QString& objectName, const QList<const char*>& texts)
{
    // Only the pointers are stored, so the texts must outlive the page, as string literals do.
    m_infoTexts.insert(objectName, texts);
}

QString settings_panel::infoText(const QString& objectName) const
{
    QString text;
    // The parts are joined without a separator, so each must bring its own spaces. An unknown name
    // yields an empty list and so an empty text.
    for (const char* part : m_infoTexts.value(objectName))
        text += QCoreApplication::translate("dj::view::GUIView", part);
    return text;
}

void settings_panel::keyboardTableHover(QObject* watched)
{
    auto* table = qobject_cast<QTableWidget*>(watched);
    if (!table)
        return;
    QTableWidgetItem* item = table->itemAt(table->mapFromGlobal(QCursor::pos()));
    if (!item || !item->tableWidget())
        return;
    const char* text = nullptr;
    if (item->column() == 0)
        text = kKeyColumnText;
    else if (item->column() == 1)
        text = kActionColumnText;
    else
        return;
    // Hover moves arrive in quick succession. Comparing the stored text with the wanted one means
    // updateInfo is emitted when the column changes, not at each move; the size test also keeps
    // front() off an empty list.
    const QList<const char*> current = m_infoTexts.value(kKeyboardTable);
    if (current.size() == 1 && qstrcmp(current.front(), text) == 0)
        return;
    addInfo(kKeyboardTable, {text});
    emit updateInfo(infoText(kKeyboardTable));
}

QString settings_panel::enclosingInfo(const QString& leaving)
{
    // Drops the left widget together with whatever was entered after it. With the stack [group,
    // row, slider], leaving row removes slider and row, and group is tested next.
    while (!m_hoverStack.isEmpty()) {
        if (m_hoverStack.takeLast() == leaving)
            break;
    }
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    // An entry that no longer lies under the cursor is removed too, so a missed leave cannot keep
    // its text alive. The entry that matches stays on the stack, since the mouse is still inside
    // it.
    while (!m_hoverStack.isEmpty()) {
        const QString name = m_hoverStack.last();
        // Several widgets may share an object name; one visible match under the cursor is enough.
        for (QWidget* widget : findChildren<QWidget*>(name)) {
            if (!widget->isVisible())
                continue;
            // Brings the widget's rectangle into page coordinates, the same ones the cursor was
            // mapped to.
            const QRect area(widget->mapTo(this, QPoint(0, 0)), widget->size());
            if (area.contains(cursor))
                return infoText(name);
        }
        m_hoverStack.removeLast();
    }
    return QString();
}

bool settings_panel::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    const QString name = widget ? widget->objectName() : QString();
    const QEvent::Type type = event->type();
    // Only the hover types end here. Enter and leave of the table go on to the stack handling
    // below, like those of other widgets.
    if (name == kKeyboardTable
        && (type == QEvent::HoverEnter || type == QEvent::HoverMove || type == QEvent::HoverLeave)) {
        keyboardTableHover(watched);
        return QObject::eventFilter(watched, event);
    }
    if (type == QEvent::Enter) {
        if (widget) {
            m_hoverStack.append(name);
            emit updateInfo(infoText(name));
        } else {
            emit updateInfo(QString());
        }
    } else if (type == QEvent::Leave) {
        // A leave seen before its enter (or of a widget we never saw) empties the stack.
        const bool known = m_hoverStack.contains(name);
        if (!known)
            m_hoverStack.clear();
        // enclosingInfo() also trims the stack, so it must run for every known leave, even if
        // nobody listens to the signal.
        emit updateInfo(known ? enclosingInfo(name) : QString());
    }
    // QObject's filter returns false, so the page merely observes and the widget still receives
    // its event.
    return QObject::eventFilter(watched, event);
}

void settings_panel::invertColor(QWidget* widget)
{
    if (!widget)
        return;
    static constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
    static constexpr QPalette::ColorRole kRoles[] = {QPalette::Highlight, QPalette::HighlightedText,
        QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText, QPalette::Button,
        QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Mid, QPalette::BrightText, QPalette::Base,
        QPalette::Window, QPalette::Shadow, QPalette::AlternateBase, QPalette::ToolTipBase, QPalette::ToolTipText,
        QPalette::NoRole};
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : kGroups) {
        for (QPalette::ColorRole role : kRoles) {
            QColor colour = palette.brush(group, role).color();
            global_settings.convertColorToLightTheme(colour);
            // The brush is replaced by a solid one, so a gradient or texture in the palette is
            // lost. Roles missing from the list, such as Link, keep their colour.
            palette.setBrush(group, role, QBrush(colour, Qt::SolidPattern));
        }
    }
    widget->setPalette(palette);
}

void settings_panel::invertWidget(QWidget* widget)
{
    // The qualification is essential: a bare invertWidget would name this member and recurse
    // without end.
    dj::view::invertWidget(widget);
}

void settings_panel::connectIconButon(SvgButton* button, const QList<SvgCheckBox*>& boxes)
{
    if (!button)
        return;
    // With the button as context, the connection ends with it. The boxes are captured as plain
    // pointers and must stay alive as long as the button can toggle.
    QObject::connect(button, &SvgButton::toggled, button, [button, boxes](bool checked) {
        if (checked) {
            for (SvgCheckBox* box : boxes) {
                SvgButton* indicator = box ? box->getIcon() : nullptr;
                if (!indicator)
                    continue;
                // The button must itself be the indicator of one of the boxes; otherwise checking
                // it would uncheck the whole set.
                const bool wanted = indicator == button;
                if (indicator->isChecked() != wanted) {
                    indicator->setChecked(wanted);
                    indicator->update();
                }
            }
            return;
        }
        // Another checked indicator means the selection has merely moved. If B is checked and that
        // unchecks A, A's handler finds B checked and stops here. If none is checked, the button
        // turns itself on again, so the last choice cannot be switched off.
        for (SvgCheckBox* box : boxes) {
            if (box && box->getIcon() && box->getIcon()->isChecked())
                return;
        }
        if (!button->isChecked()) {
            button->setChecked(true);
            button->update();
        }
    });
}

QString settingsComboStyleSheet()
{
    static const QString sheet = QStringLiteral(
        "QComboBox {padding-left: 10px; padding-right: 10px; color: #b3b3b3; background-color: #191919; "
        "border: 1px solid #000000; font-family: \"roboto\"; font-size: 13px;}"
        "QComboBox:hover, QPushButton:hover {color: #ffffff; background-color: #2b2b2b;}"
        "QComboBox:on {color: #b3b3b3; background-color: #191919;}"
        "QAbstractItemView {border: 1px solid #000000; outline: none; font-family: \"roboto\"; font-size: 13px;}"
        "QAbstractItemView::item {padding-left: 8px; color: #b3b3b3; background-color: #191919; height: 26px;}"
        "QAbstractItemView::item:selected {border-top: 1px solid #000000; border-bottom: 1px solid #000000; "
        "color: #ffffff; background-color: #2b2b2b;}"
        "QAbstractItemView::item:disabled {color: #808080;}"
        "QComboBox::drop-down {border: 0px; padding-right: 10px;}"
        "QComboBox::down-arrow {image: url(:/settings/res/settings/arrow_open.svg); width: 18px; height: 18px;}"
        "QComboBox::down-arrow:on {image: url(:/settings/res/settings/arrow_close.svg); width: 18px; height: 18px;}"
        "QScrollBar:vertical {background-color: #000000; margin: 10px 0px 10px 0px; width: 11px;}"
        "QScrollBar::handle:vertical {width: 11px; background-color: #262626; border: 1px solid #000000; "
        "border-right: 0px;}"
        "QScrollBar::add-line:vertical {background-color: #000000; height: 10px; subcontrol-position: bottom; "
        "subcontrol-origin: margin;}"
        "QScrollBar::sub-line:vertical {background-color: #000000; height: 10px; subcontrol-position: top; "
        "subcontrol-origin: margin; margin-top: 0px;}"
        "QScrollBar::up-arrow:vertical {padding-left: 1px; width: 12px; height: 12px; "
        "image: url(:/browser/scroll_top_arrow.svg);}"
        "QScrollBar::down-arrow:vertical {padding-left: 1px; width: 12px; height: 12px; "
        "image: url(:/browser/scroll_bottom_arrow.svg);}"
        "QScrollBar::up-arrow:vertical:hover {width: 12px; height: 12px; "
        "image: url(:/browser/scroll_top_arrow_hover.svg);}"
        "QScrollBar::down-arrow:vertical:hover {width: 12px; height: 12px; "
        "image: url(:/browser/scroll_bottom_arrow_hover.svg);}"
        "QScrollBar::add-page:vertical {background-color: none;}"
        "QScrollBar::sub-page:vertical {background-color: none;}"
        "QScrollBar:horizontal {background-color: #000000; margin: 0px 10px 0px 10px; height: 11px;}"
        "QScrollBar::handle:horizontal {height: 11px; background-color: #262626; border: 1px solid #000000; "
        "border-bottom: 0px;}"
        "QScrollBar::add-line:horizontal {background-color: #000000; width: 10px; subcontrol-position: right; "
        "subcontrol-origin: margin;}"
        "QScrollBar::sub-line:horizontal {background-color: #000000; width: 10px; subcontrol-position: left; "
        "subcontrol-origin: margin;}"
        "QScrollBar::left-arrow:horizontal {padding-top: 1px; width: 12px; height: 12px; "
        "image: url(:/browser/h_scroll_left_arrow.svg);}"
        "QScrollBar::right-arrow:horizontal {padding-top: 1px; width: 12px; height: 12px; "
        "image: url(:/browser/h_scroll_right_arrow.svg);}"
        "QScrollBar::left-arrow:horizontal:hover {width: 12px; height: 12px; "
        "image: url(:/browser/h_scroll_left_hover.svg);}"
        "QScrollBar::right-arrow:horizontal:hover {width: 12px; height: 12px; "
        "image: url(:/browser/h_scroll_right_arrow_hover.svg);}"
        "QScrollBar::add-page:horizontal {background-color: none;}"
        "QScrollBar::sub-page:horizontal {background-color: none;}");
    // The sheet is built once, but the conversion runs at every call, so its result is not frozen
    // at the first one.
    return global_settings.convertStyleSheetIfLightTheme(sheet);
}

} // namespace dj

SuperView::SuperView(QWidget* parent)
    : QListView(parent)
{
    // The sheet is set on the view itself, so it overrides the selected-item colours inherited
    // from a parent's sheet.
    connect(this, &QListView::pressed, this, [this](const QModelIndex&) {
        setStyleSheet(dj::global_settings.convertStyleSheetIfLightTheme(
            QStringLiteral("QAbstractItemView::item:selected {color: #4c4c4c; background-color: #141414;}")));
    });
}

void SuperView::mouseReleaseEvent(QMouseEvent* event)
{
    // Clearing the view's own sheet lets the inherited rules apply again. It happens before the
    // base class handles the release, so slots triggered by that already see the normal look.
    setStyleSheet(QString());
    QListView::mouseReleaseEvent(event);
}
