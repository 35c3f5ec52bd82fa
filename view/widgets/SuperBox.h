/*
 * A combo box whose entries exist twice, in QComboBox and in its SuperPopup, row for row, so
 * entries have to be changed through the methods declared here. Opening the list and repainting
 * after it closes are only flagged; nothing happens until showPopupIfNeeded() is called.
 */
#pragma once

// The skinned combo box: paints itself in the dark or light look and shows its own popup
// list (SuperPopup). A click only asks for the popup; it opens on the window's next
// repaint tick (showPopupIfNeeded).
#include "core/UIActionEnum.h"

#include <QComboBox>
#include <QImage>
#include <QRectF>
#include <QSvgRenderer>
#include <utility>

class SuperPopup;

class SuperBox : public QComboBox
{
    Q_OBJECT

public:
    SuperBox(QWidget* parent, dj::UIActionEnum action, std::pair<unsigned int, unsigned int> offsets, bool checkMarks);

    void addItem(const QString& text, const QVariant& value = QVariant());
    void insertItem(int index, const QString& text, const QVariant& value = QVariant());
    void removeItem(int index);
    void setFlags(Qt::ItemFlag flag, bool on, const QVariant& value);
    QString getSheet() const;
    bool lightMode() const { return m_light; }
    SuperPopup* popup() const { return m_popup; }
    bool isPopupRequested() const { return m_popupRequested; }
    bool isHovered() const { return m_hovered; }

    bool placeBelow = true;
    bool shortText = false;

    virtual void updateMode();
    void showPopup() override;
    void hidePopup() override;

public slots:
    void clear();
    void setCurrentIndexNoSignal(int index);
    void setCurrentText(const QString& text);
    void showPopupIfNeeded();

signals:
    // Emitted when the pointer enters while the list is closed. The name hides
    // QComboBox::addItems(), which would fill the box but not the list.
    void addItems();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    bool closeArrowShown() const;

    // A child of the box, deleted with it.
    SuperPopup* m_popup = nullptr;
    bool m_light = false;
    bool m_checkMarks = false;
    dj::UIActionEnum m_action;
    bool m_popupRequested = false;
    bool m_updateRequested = false;
    bool m_hovered = false;
    QSvgRenderer m_openRenderer;
    QSvgRenderer m_closeRenderer;
    // Belongs to m_arrow: the two are switched together between the open and the close arrow.
    QRectF m_arrowBox;
    QRectF m_openBox;
    QRectF m_closeBox;
    QImage m_arrow;
    QImage m_open;
    QImage m_close;
    QImage m_openLight;
    QImage m_closeLight;
    // The first moves the text, the second the arrow; being unsigned, they are meant as shifts to
    // the right.
    std::pair<unsigned int, unsigned int> m_offsets;
    double m_ratio = 1.0;
};
