#pragma once

// The base of every settings page: the eight operations the window and the store drive,
// the page's category, the heading font, and the info texts the page shows in its info
// label while the mouse is over one of its widgets.
#include "core/SettingsCategory_enum.h"
#include "core/SettingsWindowBase.h"

#include <QComboBox>
#include <QPointer>
#include <QFont>
#include <QListView>
#include <QMap>
#include <QStringList>

class SvgButton;
class SvgCheckBox;

namespace dj {

class settings_panel : public SettingsPageBase
{
    Q_OBJECT

public:
    explicit settings_panel(SettingsCategory_enum category, QWidget* parent = nullptr);
    ~settings_panel() override;

    SettingsCategory_enum category() const { return m_category; }
    const QFont& titleFont() const { return m_titleFont; }

    // Replaces the texts stored for that object name. The page installs itself as event
    // filter of the widget and gives it that name.
    void addInfo(const QString& objectName, const QList<const char*>& texts);
    // The translated, joined info text of an object name (empty when it has none).
    QString infoText(const QString& objectName) const;
    QStringList hoverStack() const { return m_hoverStack; }

    bool eventFilter(QObject* watched, QEvent* event) override;

    static void invertColor(QWidget* widget);
    static void invertWidget(QWidget* widget);
    // Makes the button one member of an exclusive set formed by the boxes' indicators:
    // exactly one stays checked.
    static void connectIconButon(SvgButton* button, const QList<SvgCheckBox*>& boxes);

public slots:
    virtual bool apply_settings() { return true; }
    virtual void cancel_settings() { }
    virtual void default_settings() { }

signals:
    void updateInfo(QString text);

private:
    void keyboardTableHover(QObject* watched);
    QString enclosingInfo(const QString& leaving);

    QFont m_titleFont;
    QMap<QString, QList<const char*>> m_infoTexts;
    const SettingsCategory_enum m_category;
    QStringList m_hoverStack;
};

// The style sheet of the settings pages' drop-down lists.
QString settingsComboStyleSheet();

} // namespace dj

// A list view whose pressed item shows grey on near-black until the button is released.
class SuperView : public QListView
{
public:
    explicit SuperView(QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A drop-down list in the settings style whose popup shows a View. The view is made before the
// first popup, not with the list: the pages hold dozens of lists that are seldom opened, and
// making their views was a fifth of building the pages at start-up.
template <typename View>
class TemplateViewComboBox : public QComboBox
{
public:
    explicit TemplateViewComboBox(QWidget* parent = nullptr)
        : QComboBox(parent)
    {
        setStyleSheet(dj::settingsComboStyleSheet());
        connect(this, &QComboBox::activated, this, [this](int) {
            if (m_view)
                m_view->setStyleSheet(QString());
        });
    }

    View* listView()
    {
        if (!m_view) {
            m_view = new View(this);
            setView(m_view);
        }
        return m_view;
    }
    void showPopup() override
    {
        listView();
        QComboBox::showPopup();
    }

private:
    QPointer<View> m_view;
};

class SuperViewComboBox : public TemplateViewComboBox<SuperView>
{
public:
    explicit SuperViewComboBox(QWidget* parent = nullptr)
        : TemplateViewComboBox<SuperView>(parent)
    { }
};
