/*
 * Declares a widget that turns one deck command into a DeckEffectConfig and back. An owner fills
 * it with setData, which sends no change signal, then receives the whole record after each edit.
 * The remove button only emits removeDeckEffect, so taking the widget away is up to the receiver.
 */
#pragma once

#include "audio/effects/zpeffects/IAudioEffect.h"
#include "core/UIActionEnum.h"

#include <QList>
#include <QPointF>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

// One deck command of a double effect: the action, its curve over the knob and what the
// deck gets when the effect is switched off.
class DeckEffectWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DeckEffectWidget(QWidget* parent = nullptr);
    ~DeckEffectWidget() override;

    void addCommand(dj::UIActionEnum action);
    dj::DeckEffectConfig getDeckEffectConfig() const;
    void setData(const dj::DeckEffectConfig& record);

    QComboBox* commandComboBox() const { return m_command; }
    QPushButton* intervalsButton() const { return m_intervals; }
    QPushButton* removeButton() const { return m_remove; }
    QRadioButton* snapToCenterButton() const { return m_snap; }
    QRadioButton* doNothingButton() const { return m_nothing; }

signals:
    void deckEffectChanged(dj::DeckEffectConfig record);
    void removeDeckEffect();

public slots:
    void showIntervalWindow();
    // Stores the points and emits deckEffectChanged.
    void intervalWindowResults(QList<QPointF> points);

private:
    void changed();

    QComboBox* m_command = nullptr;
    QPushButton* m_intervals = nullptr;
    QGroupBox* m_offBox = nullptr;
    QRadioButton* m_snap = nullptr;
    QRadioButton* m_nothing = nullptr;
    QButtonGroup* m_buttonGroup = nullptr;
    QPushButton* m_remove = nullptr;
    // Starts as the line from (0, 0) to (1, 1). setData may leave it empty, and opening the editor
    // then restores that line.
    QList<QPointF> m_curve;
    // True only while setData runs; changed and the remove button emit nothing during that time.
    bool m_refresh = false;
};
