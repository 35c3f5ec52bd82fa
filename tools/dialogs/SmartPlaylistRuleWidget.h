#pragma once

// One rule row of the smart-playlist editor: field, operator, value and, for "Is in the
// last", the unit. The value field checks what is typed against the field.
#include "dbase/InternalPlaylist.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

class QCalendarWidget;
class QComboBox;
class QCompleter;
class QDate;
class QDialog;
class QLineEdit;
class SvgButton;

namespace dj {

class SmartPlaylistRuleWidget : public QWidget
{
    Q_OBJECT

public:
    SmartPlaylistRuleWidget(const dj::dbase::SmartPlaylistSetRules& rule, const QList<QString>& keyNames,
        const QList<QString>& genreNames, QWidget* parent);
    ~SmartPlaylistRuleWidget() override;

    dj::dbase::SmartPlaylistSetRules getRule() const;

    void updateView();
    void updateLineInput();
    void addCompleter(const QList<QString>& names);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The date picker, for tests and the screenshots.
    QDialog* calendarPopup() const { return m_calendarPopup; }

signals:
    void vsyncUpdate();
    void removeRule(dj::SmartPlaylistRuleWidget* row);

public slots:
    void receivedRuleNameChanged(int index);
    void receivedRuleParamChanged(int index);
    void deleteButtonPressed();
    void dateSelected(const QDate& date);
    void textChanged(const QString& text);
    void textEditingFinished();

private:
    bool isDateByCalendar() const;

    QComboBox* m_ruleName = nullptr;
    QComboBox* m_ruleParam = nullptr;
    QLineEdit* m_ruleValue = nullptr;
    QComboBox* m_period = nullptr;
    SvgButton* m_delete = nullptr;
    int m_rule = 9;
    int m_param = 6;
    int m_periodValue = 0;
    QVariant m_value;
    QCalendarWidget* m_calendar = nullptr;
    QDialog* m_calendarPopup = nullptr;
    QCompleter* m_completer = nullptr;
    QStringList m_genreNames;
    QStringList m_keyNames;
};

} // namespace dj
