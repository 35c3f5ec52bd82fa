#pragma once

// The skin button: built from one descriptor string, it sends action triples when used,
// lights from engine messages and draws itself from state images, a colour list or an SVG.
#include "core/AUDIOEnum.h"
#include "core/AudioRecords.h"
#include "core/DJErrorEnum.h"
#include "core/SettingsCategory_enum.h"
#include "core/UIActionEnum.h"
#include "core/control_value.h"
#include "view/skin/ActionRecord.h"
#include "view/skin/DJWidget.h"
#include "view/skin/MappingDataPtr.h"

#include <QBitmap>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QVariant>
#include <array>
#include <functional>
#include <tuple>
#include <memory>

class ButtonViewComboBox;
class QMenu;
class QSvgRenderer;


namespace dj::view {

class textzone_view;

// Actions whose buttons can't be learned (ended by 273).
extern const std::array<int, 3> unlearnableButton;

class button_view : public DJWidget
{
    Q_OBJECT

public:
    using PaintHook = std::function<void(button_view*, QPainter*)>;

    using ActionRecord = SkinActionRecord;
    enum Record { DefaultRecord = 0, LeftRecord = 1, RightRecord = 2, DoubleClickRecord = 3 };
    enum Look { Normal = 0, Hover, Pressed, Selected, SelectedHover, SelectedPressed };

    static constexpr const char* kImageRoot = ":/ResSkin/res/res_skin/";
    static constexpr const char* kSvgRoot = ":/ResSkin/res/res_skin/vectorial/";

    button_view(QWidget* parent, const QString& descriptor);
    ~button_view() override;

    void loadEverything(const QString& descriptor);
    void load(const QString& svgPath);
    void initConnections(GUIView* hub) override;
    void setChannel(int channel) override;
    void setChannelAndValueForPerformanceSampler(int channel, double value, bool temporary);
    UIActionEnum getDefaultAction() const { return m_records[DefaultRecord].action; }
    bool eventHasNoAction(QMouseEvent* event, bool doubleClick) const;
    void connectGrid();

    // The text-zone descriptor of a button descriptor's label; empty without a label.
    static QString labelDescriptor(const QString& descriptor);

    // Owners' drawing hooks, by paint state 0-7.
    void setPaintHook(int state, PaintHook hook);
    // Another button that lights and presses together with this one; it may go away.
    void setLinkedPartner(button_view* partner) { m_partner = partner; }

    const ActionRecord& record(Record which) const { return m_records[which]; }
    textzone_view* label() const { return m_label; }
    bool isColourMode() const { return m_colourMode; }
    bool isSelectable() const { return m_selectable; }
    bool isLit() const { return m_lit; }
    void setLit(bool lit);
    bool isLearnable() const { return m_learnable; }
    bool isMappable() const { return m_mappable; }
    bool isPressedDown() const { return m_pressed; }
    // Presses of the mouse or a touch the button has taken since it was made.
    int pressesTaken() const { return m_pressesTaken; }
    bool isHovered() const { return m_hovered; }
    bool isDirty() const { return m_dirty; }
    void setHighlight(bool on);
    QColor stateColour(Look look) const { return m_colours[size_t(look)]; }
    const QImage& stateImage(Look look) const { return m_images[size_t(look)]; }
    QString svgElement(Look look) const { return m_svgNames[size_t(look)]; }
    // Paint state 0-6 from the current flags (hover read from the last paint).
    int paintState() const;
    ButtonViewComboBox* comboBox() const { return m_combo; }
    int currentDeckModeItem() const { return m_currentDeckModeItem; }
    void setBeatJumpMultiplier(double factor) { m_beatJumpMultiplier = factor; }
    void setDeckPlaying(int deck, bool playing);
    void setSamplerInfo(const AUDIODeckSamplersInfo& info) { m_samplers = info; }
    void setMediaInfo(const AudioMediaInfo& media) { m_media = media; }
    void setSnapSize(double size) { m_snapSize = size; }
    void setAutoloop(bool on) { m_autoloop = on; }
    bool isHighlighted() const { return m_highlight; }
    bool deckPlaying(int deck) const { return deck >= 1 && deck <= 4 && m_deckPlaying[size_t(deck - 1)]; }
    bool cueHasLoopLength() const { return m_cueHasLoopLength; }
    bool cueIsSavedLoop() const { return m_cueIsSavedLoop; }
    double snapSize() const { return m_snapSize; }
    const AudioMediaInfo& mediaInfo() const { return m_media; }
    // The sync look: engaged, named deck, lit.
    std::array<bool, 3> syncDisplay() const { return {m_syncEngaged, m_syncThisDeck, m_syncLit}; }

public slots:
    void resize_received(float fx, float fy);
    void received_audio_position_changed(dj::AUDIOEnum property, int deck, QVariant value);
    virtual void received_audio_property_changed(dj::AUDIOEnum property, int deck, QVariant value);
    void app_settings_changed(dj::SettingsCategory_enum category);
    void pitch_timer_timedout();
    void midi_signal_timer_timedout();
    void repaint_if_needed();
    void received_mapping_mode_changed(dj::MappingData* data);
    void currentIndexChanged(const QString& text, bool fromUser);
    void currentIndexChanged(int index, bool fromUser);
    void addAudioEffectItems();

signals:
    void do_action(dj::UIActionEnum action, int channel, dj::control_value value);
    void send_error(dj::DJErrorEnum code, int deck, QVariant value);
    void toggled(bool on);
    void clicked();

protected:
    // For views that configure the button themselves.
    void setAllRecords(const ActionRecord& record) { m_records.fill(record); }
    // Another action for one mouse use (right click, double click), same channel and value.
    void setRecordAction(Record which, UIActionEnum action) { m_records[size_t(which)].action = action; }
    void setSelectable(bool on) { m_selectable = on; }
    void markDirty() { m_dirty = true; }
    void adoptLabel(textzone_view* label) { m_label = label; }

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void handleClick(QMouseEvent* event, bool doubleClick);
    // Asks what the press needs (menus, files); false stops the press.
    bool prepareAction(ActionRecord& record);
    void moveGridRepeat();
    void loadColours(const QString& list);
    void loadImages(const QString& base);
    void learnReport(const ActionRecord& record);
    void paintWash(QPainter& painter);
    void paintSvgElement(
        QPainter& painter, QSvgRenderer& renderer, size_t documentKey, const QString& element, const QRectF& bounds);
    // The last element this button drew and its bitmap: a repaint showing the same element
    // skips formatting the shared cache's key.
    using SvgElementShown = std::tuple<size_t, QString, QRectF, QSize, qreal>;
    SvgElementShown m_svgElementShown;
    QPixmap m_svgElementBitmap;
    void rebuildTint();
    void warnOnce(const QString& message);
    // Engine messages, in the order the dispatch runs them.
    void stateForEveryButton(AUDIOEnum property, int deck, const QVariant& value);
    void stateForSelectable(AUDIOEnum property, int deck, const QVariant& value);
    void stateForOwnChannel(AUDIOEnum property, int deck, const QVariant& value);
    void stateForAnyDeck(AUDIOEnum property, int deck, const QVariant& value);
    void samplerPadState(const AUDIODeckSamplersInfo& info);
    // Changes the lit flag; a change is announced and repainted.
    void light(bool on);
    void showSync(bool engaged, bool thisDeck, bool syncLit);
    void buildChoiceBox(const QString& look);
    // The choice goes out (or is learned); the action and channel are the default record's.
    void sendChoice(const control_value& value, bool fromUser);
    void refuseDeckMode(const QString& text, int deck);
    void selectDeckModeItem(int key);
    void choiceBoxState(AUDIOEnum property, int deck, const QVariant& value);
    int buttonNumber() const { return int(m_records[DefaultRecord].value.number); }

    std::array<PaintHook, 8> m_hooks;
    textzone_view* m_label = nullptr;
    bool m_colourMode = false;
    bool m_learnable = true;
    bool m_mappable = false;
    std::array<QColor, 6> m_colours;
    std::array<QImage, 6> m_images;
    QImage m_tintedMask;
    std::shared_ptr<QSvgRenderer> m_svg;
    std::shared_ptr<QSvgRenderer> m_svgLight;
    std::array<size_t, 2> m_svgKeys {}; // dark and light document
    std::array<QString, 6> m_svgNames;
    std::array<QRectF, 6> m_svgBounds;
    QBitmap m_shape;
    QBitmap m_colourMask;
    std::array<QImage, 2> m_syncImages;
    bool m_syncEngaged = false;
    bool m_syncThisDeck = false;
    bool m_syncLit = false;
    QPointer<button_view> m_partner;
    bool m_pressed = false;
    int m_pressesTaken = 0;
    std::array<bool, 4> m_deckPlaying {};
    std::array<ActionRecord, 4> m_records;
    int m_lastButton = 0;
    QSize m_baseSize {-1, -1};
    QPoint m_basePos;
    AUDIOEffects m_effects;
    AUDIODeckSamplersInfo m_samplers;
    int m_deckMode = 0;
    double m_snapSize = 0.0;
    double m_samplerQuantization = 1.0;
    AudioMediaInfo m_media;
    QTimer m_pitchTimer;
    QTimer m_midiSignalTimer;
    double m_beatJumpMultiplier = 1.0;
    bool m_touchPressed = false;
    bool m_highlight = false;
    bool m_light = false;
    QByteArray m_svgSource;
    QTimer m_moveGridTimer;
    ButtonViewComboBox* m_combo = nullptr;
    bool m_autoloop = true;
    bool m_selectable = false;
    bool m_lit = false;
    bool m_dirty = false;
    bool m_hovered = false;
    bool m_warned = false;
    bool m_cueIsSavedLoop = false;
    bool m_cueHasLoopLength = false;
    std::array<bool, 4> m_deckInUse {};
    bool m_deckMode2Allowed = false;
    std::array<AUDIOLoop, 4> m_slicerLoops;
    std::array<int, 4> m_slicerMin {-1, -1, -1, -1};
    std::array<int, 4> m_slicerMax {-1, -1, -1, -1};
    control_value m_comboValue {CONTROL_AUTO};
    int m_currentEffect = 0;
    int m_currentDeckModeItem = 0;
    bool m_refilling = false;
};

} // namespace dj::view
