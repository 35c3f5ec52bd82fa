#pragma once

// A check box whose indicator is an SvgButton and whose caption names the state
// ("YES" / "NO" unless the owner gives other words).
#include <QCheckBox>

class SvgButton;

class SvgCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit SvgCheckBox(QWidget* parent = nullptr);

    SvgButton* load(const QString& path, bool centreVertically, float dx, float dy);
    void setDefaultText(const QString& checked, const QString& unchecked, int offset);
    SvgButton* getIcon() const { return m_indicator; }
    QString captionChecked() const { return m_checkedText; }
    QString captionUnchecked() const { return m_uncheckedText; }

signals:
    void clickedSvg();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SvgButton* m_indicator = nullptr;
    QString m_checkedText;
    QString m_uncheckedText;
    int m_offset = 30;
};
