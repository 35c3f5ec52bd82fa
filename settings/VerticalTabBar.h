#pragma once

// The settings window's tab bar: horizontal, upper-case titles on tabs placed on the left,
// the selected row in the accent colour with a small arrow, the hovered row in white; the
// wheel steps through the tabs. Every bar of the process draws the same selected row.
#include <QTabBar>
#include <QTabWidget>

namespace dj {

class VerticalTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit VerticalTabBar(QWidget* parent = nullptr);

    // The row every vertical tab bar draws as selected.
    static int index;

    void setColor(const QString& colour);
    QString color() const { return m_colour; }
    int hoverRow() const { return m_hoverRow; }

public slots:
    static void setTabBarClicked(int row);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_colour;
    int m_hoverRow = 0;
};

class VerticalTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit VerticalTabWidget(QWidget* parent = nullptr);

    VerticalTabBar* verticalTabBar() const { return m_bar; }
    void setColor(const QString& colour);

private:
    VerticalTabBar* m_bar;
};

} // namespace dj
