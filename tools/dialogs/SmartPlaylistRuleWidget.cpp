/*
 * Edits one condition of a smart playlist as a row of field, operator, value and, for InTheLast, a
 * period. The chosen field decides what follows it: it rebuilds the operators, clears the value
 * and sets up or drops the name completer. m_rule and m_param mirror the two combo boxes and steer
 * the text filter, the event filter and the calendar, while value and period are read from their
 * widgets in getRule(). The constructor fills the row before connecting its signals, so a stored
 * value is shown without passing through the filter for typed text.
 */
#include "tools/dialogs/SmartPlaylistRuleWidget.h"

#include "core/global_settings.h"
#include "tools/dialogs/ToolStyle.h"
#include "view/widgets/SvgButton.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace dj {

namespace {

// These numbers are stored in the rule, and updateView also uses them as positions in the field
// list, so their order must agree with smartRuleFields().
enum Field { Artist = 0, Bpm, Comments, DateAdded, Genre, Key, Rating, Year, Energy };
// Contains, 5, is the highest operator. receivedRuleNameChanged treats 6 and above as not set, so
// adding an operator means moving that limit.
enum Operator { EqualTo = 0, DifferentThan, LessThan, GreaterThan, InTheLast, Contains };

// The order matters, since the first entry is also the fallback for an operator the field does not
// offer. Genre, Key and Rating take the default branch.
QList<int> operatorsOf(int field)
{
    switch (field) {
    case Artist:
    case Comments:
        return {EqualTo, DifferentThan, Contains};
    case Bpm:
    case Year:
    case Energy:
        return {EqualTo, DifferentThan, LessThan, GreaterThan};
    case DateAdded:
        return {InTheLast, EqualTo, DifferentThan, LessThan, GreaterThan};
    default:
        return {EqualTo, DifferentThan};
    }
}

// A number missing from the table gives an empty text; the combo box entry would be blank but
// still carry the number.
QString operatorText(int param)
{
    for (const auto& [value, text] : dj::dbase::smartRuleOperators())
        if (value == param)
            return text;
    return {};
}

const char* const kComboSheet
    = "QComboBox {min-height: 26px; padding-left: 10px; padding-right: 10px; color: #b3b3b3;"
      " background-color: #191919; border: 1px solid #000000; font: 13px \"roboto\";}"
      "QComboBox QAbstractItemView {color: #b3b3b3; background-color: #191919; border: 1px solid #000000;"
      " selection-color: #ffffff; selection-background-color: #2b2b2b;}"
      "QComboBox::down-arrow {image: url(:/settings/res/settings/arrow_open.svg); width: 18px; height: 18px;}"
      "QComboBox::down-arrow:on {image: url(:/settings/res/settings/arrow_close.svg);}";


// addCompleter tells QCompleter that its names are sorted without regard to case, and the
// completer searches on that basis. An unsorted list could hide matching names.
QStringList sortedCaseInsensitively(QStringList names)
{
    std::sort(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

} // namespace

SmartPlaylistRuleWidget::SmartPlaylistRuleWidget(const dj::dbase::SmartPlaylistSetRules& rule,
    const QList<QString>& keyNames, const QList<QString>& genreNames, QWidget* parent)
    : QWidget(parent)
    , m_rule(rule.rule)
    , m_param(rule.param)
    , m_periodValue(rule.period)
    , m_value(rule.value)
    , m_genreNames(sortedCaseInsensitively(genreNames))
    , m_keyNames(sortedCaseInsensitively(keyNames))
{
    setObjectName(QStringLiteral("smart_playlist_rule_widget"));
    setMinimumWidth(200);
    setMaximumWidth(1000);
    setFixedHeight(32);
    resize(460, 32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 5, 0);
    m_ruleName = new QComboBox(this);
    m_ruleName->setObjectName(QStringLiteral("comboRuleName"));
    m_ruleName->setMinimumWidth(100);
    m_ruleParam = new QComboBox(this);
    m_ruleParam->setObjectName(QStringLiteral("comboRuleParam"));
    m_ruleParam->setFixedWidth(110);
    m_ruleParam->setMaximumHeight(30);
    m_ruleValue = new QLineEdit(this);
    m_ruleValue->setObjectName(QStringLiteral("textRuleValue"));
    m_ruleValue->setMinimumWidth(100);
    m_ruleValue->setFixedHeight(30);
    m_period = new QComboBox(this);
    m_period->setObjectName(QStringLiteral("comboAditionalRuleParam"));
    m_period->setFixedWidth(100);
    m_period->setMaximumHeight(30);
    m_delete = new SvgButton(this);
    m_delete->setObjectName(QStringLiteral("buttonDelete"));
    row->addWidget(m_ruleName);
    row->addWidget(m_ruleParam);
    row->addWidget(m_ruleValue);
    row->addWidget(m_period);
    row->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    row->addWidget(m_delete);

    for (QComboBox* combo : {m_ruleName, m_ruleParam, m_period}) {
        combo->setStyleSheet(toolstyle::lightIfNeeded(QLatin1String(kComboSheet)));
        // With this delegate the popup's entries follow the QAbstractItemView part of the sheet.
        combo->setItemDelegate(new QStyledItemDelegate(combo));
    }

    updateView();

    connect(m_ruleName, &QComboBox::currentIndexChanged, this, &SmartPlaylistRuleWidget::receivedRuleNameChanged);
    connect(m_ruleParam, &QComboBox::currentIndexChanged, this, &SmartPlaylistRuleWidget::receivedRuleParamChanged);
    connect(this, &SmartPlaylistRuleWidget::vsyncUpdate, m_delete, &SvgButton::repaint_if_needed);
    connect(m_delete, &SvgButton::clicked, this, &SmartPlaylistRuleWidget::deleteButtonPressed);
    connect(m_ruleValue, &QLineEdit::textChanged, this, &SmartPlaylistRuleWidget::textChanged);
    connect(m_ruleValue, &QLineEdit::editingFinished, this, &SmartPlaylistRuleWidget::textEditingFinished);

    m_delete->load(QStringLiteral(":/browser/cell_zoomout_library.svg"), true, false, 1.0f, true, false, false);
    m_delete->setFixedSize(19, 19);
    m_delete->setToolTip(tr("Remove this rule"));

    m_ruleValue->installEventFilter(this);
    // Dropped text and the context menu's paste would bypass the key handling in eventFilter, so
    // both are switched off.
    m_ruleValue->setAcceptDrops(false);
    m_ruleValue->setContextMenuPolicy(Qt::NoContextMenu);
    if (!global_settings.isLightTheme())
        m_ruleValue->setStyleSheet(QStringLiteral("background-color: rgb(24, 24, 24);"));

    // The popup has no parent, so the destructor has to delete it.
    m_calendarPopup = new QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    m_calendar = new QCalendarWidget(m_calendarPopup);
    m_calendar->resize(350, 200);
    // The activated signal comes with a double click or Enter, so a single click only moves the
    // selection.
    connect(m_calendar, &QCalendarWidget::activated, this, &SmartPlaylistRuleWidget::dateSelected);
}

// The line edit is a child widget and is destroyed after this body, so its filter is removed
// before the popup that the filter uses. The completer has no parent and QLineEdit does not own
// it, hence the explicit delete.
SmartPlaylistRuleWidget::~SmartPlaylistRuleWidget()
{
    m_ruleValue->removeEventFilter(this);
    delete m_completer;
    delete m_calendarPopup; // owns the calendar
}

void SmartPlaylistRuleWidget::updateView()
{
    const QSignalBlocker nameBlocker(m_ruleName);
    const QSignalBlocker periodBlocker(m_period);
    m_ruleName->clear();
    for (const auto& [value, text] : dj::dbase::smartRuleFields())
        m_ruleName->addItem(text, value);
    m_period->clear();
    m_period->addItem(tr("Days"), 0);
    m_period->addItem(tr("Months"), 1);
    m_period->setVisible(m_param == InTheLast);
    m_period->setCurrentIndex(m_periodValue != 0 ? 1 : 0);
    // The field number serves as the list position: 4 selects the fifth entry, and anything
    // outside 0 to 8 selects the first.
    m_ruleName->setCurrentIndex(m_rule >= 0 && m_rule < 9 ? m_rule : 0);
    receivedRuleNameChanged(m_ruleName->currentIndex());
    // The value goes in last because receivedRuleNameChanged clears the line through
    // updateLineInput.
    m_ruleValue->setText(m_value.toString());
}

void SmartPlaylistRuleWidget::receivedRuleNameChanged(int)
{
    const int field = m_ruleName->currentData().toInt();
    m_rule = field >= 0 && field <= 8 ? field : 0;
    // Once connected, rebuilding the list passes through its first entry, so a field the
    // user picks starts on its first operator; a row being built keeps its stored one.
    m_ruleParam->clear();
    const QList<int> operators = operatorsOf(m_rule);
    for (int param : operators)
        m_ruleParam->addItem(operatorText(param), param);
    if (m_param >= 6)
        m_param = 0;
    // Bpm with a stored Contains (5) gives -1 here and falls back to the first entry, EqualTo (0).
    // m_param is then read back so that it matches what is shown.
    const int at = int(operators.indexOf(m_param));
    m_ruleParam->setCurrentIndex(at < 0 ? 0 : at);
    m_param = m_ruleParam->currentData().toInt();
    m_period->setVisible(m_param == InTheLast);
    updateLineInput();
}

void SmartPlaylistRuleWidget::receivedRuleParamChanged(int index)
{
    // Clearing the operator list sends index -1, which counts as operator 0.
    const int param = index >= 0 && index < m_ruleParam->count() ? m_ruleParam->itemData(index).toInt() : 0;
    // Under InTheLast the value is a count, under the other DateAdded operators a date, so a
    // change in either direction empties it. Going from LessThan to GreaterThan keeps the text.
    if (m_param == InTheLast)
        m_ruleValue->clear();
    m_param = param;
    m_period->setVisible(param == InTheLast);
    if (param == InTheLast)
        m_ruleValue->clear();
}

void SmartPlaylistRuleWidget::updateLineInput()
{
    m_ruleValue->clear();
    if (m_rule == Key) {
        addCompleter(m_keyNames);
    } else if (m_rule == Genre) {
        addCompleter(m_genreNames);
    } else {
        m_ruleValue->setCompleter(nullptr);
        delete m_completer;
        m_completer = nullptr;
    }
}

void SmartPlaylistRuleWidget::addCompleter(const QList<QString>& names)
{
    // The line edit has to let go of the old completer before it is deleted.
    m_ruleValue->setCompleter(nullptr);
    delete m_completer;
    m_completer = new QCompleter(names);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    m_completer->popup()->setStyleSheet(toolstyle::lightIfNeeded(QStringLiteral(
        "QListView {border: 1px solid #000000; outline: 0; font-size: 13px; color: #ffffff; background-color: #191919;}")));
    m_ruleValue->setCompleter(m_completer);
}

bool SmartPlaylistRuleWidget::isDateByCalendar() const
{
    return m_rule == DateAdded && m_param != InTheLast;
}

// Returning true swallows the key, Backspace included, so a calendar date can only be replaced by
// picking another. Mouse presses return false and still reach the line edit.
bool SmartPlaylistRuleWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_ruleValue)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return isDateByCalendar();
    case QEvent::MouseButtonPress:
        if (m_rule == Genre || m_rule == Key) {
            m_calendarPopup->close();
            if (QCompleter* completer = m_ruleValue->completer()) {
                // A click changes no text, so the prefix is set by hand; an empty one lists all
                // the names.
                completer->setCompletionPrefix(m_ruleValue->text());
                completer->complete();
            }
        } else if (isDateByCalendar()) {
            const auto* press = static_cast<QMouseEvent*>(event);
            m_calendarPopup->setGeometry(QRect(press->globalPosition().toPoint(), QSize(350, 200)));
            // exec() blocks until the popup closes, which dateSelected does once a date is chosen.
            m_calendarPopup->exec();
        }
        return false;
    default:
        return false;
    }
}

void SmartPlaylistRuleWidget::dateSelected(const QDate& date)
{
    m_calendarPopup->close();
    // The rule keeps the date as this text, so code that reads the value has to expect day, month,
    // year.
    m_ruleValue->setText(date.toString(QStringLiteral("dd/MM/yyyy")));
}

// Rejected text loses its last character, and setText calls this slot again until the rest passes
// or is empty. For Bpm, "128.5" becomes "128." and then "128". For Energy, "7" is outside 1 to 6
// and leaves an empty line. Artist and Comments accept any text.
void SmartPlaylistRuleWidget::textChanged(const QString& text)
{
    if (text.isEmpty())
        return;
    bool passes = true;
    bool ok = false;
    switch (m_rule) {
    case Bpm:
    case Year:
        // The conversion stands left of && because it sets ok, which is read on the right.
        passes = text.toInt(&ok, 10) > 0 && ok;
        break;
    case DateAdded:
        if (m_param == InTheLast)
            passes = text.toInt(&ok, 10) > 0 && ok;
        break;
    case Genre:
    case Key: {
        // Escaping makes characters such as brackets or dots in a name match literally. Text
        // passes while at least one name begins with it, so an empty name list lets nothing
        // through.
        const QRegularExpression prefix(
            QLatin1Char('^') + QRegularExpression::escape(text), QRegularExpression::CaseInsensitiveOption);
        const QStringList& names = m_rule == Genre ? m_genreNames : m_keyNames;
        passes = std::any_of(names.cbegin(), names.cend(), [&](const QString& n) { return prefix.match(n).hasMatch(); });
        break;
    }
    case Rating: {
        const int rating = text.toInt(&ok, 10);
        passes = text.size() == 1 && ok && rating >= 0 && rating <= 5;
        break;
    }
    case Energy: {
        const int energy = text.toInt(&ok, 10);
        passes = ok && energy >= 1 && energy <= 6;
        break;
    }
    default:
        break;
    }
    if (!passes)
        m_ruleValue->setText(text.left(text.size() - 1));
}

// The typing filter accepts beginnings, but a finished value must be a whole name. "Hou" passes
// while typing and is cleared here, and so is "house" if the list has only "House", since
// contains() respects case.
void SmartPlaylistRuleWidget::textEditingFinished()
{
    if (m_rule != Genre && m_rule != Key)
        return;
    const QStringList& names = m_rule == Genre ? m_genreNames : m_keyNames;
    if (!names.contains(m_ruleValue->text()))
        m_ruleValue->clear();
}

void SmartPlaylistRuleWidget::deleteButtonPressed()
{
    // The receiver must not delete the row directly, because the button's click is still being
    // handled.
    emit removeRule(this);
}

dj::dbase::SmartPlaylistSetRules SmartPlaylistRuleWidget::getRule() const
{
    dj::dbase::SmartPlaylistSetRules rule;
    rule.rule = m_rule;
    rule.param = m_param;
    // The period is read even while its box is hidden, so it has a meaning only together with
    // InTheLast.
    rule.period = m_period->currentData().toInt();
    // Numbers are stored as text too: a tempo of 120 is the string "120".
    rule.value = m_ruleValue->text();
    return rule;
}

} // namespace dj
