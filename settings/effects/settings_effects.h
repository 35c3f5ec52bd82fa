#pragma once

#include "audio/effects/zpeffects/IAudioEffect.h"
#include "settings/settings_panel.h"

#include <QList>
#include <QPointer>
#include <functional>

class DeckEffectWidget;
class FilterTabWidget;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace dj::audio {

class AlwaysShowCornerWidgetStyle;
class CAudioDoubleEffect;
class CAudioEffectZPEffect;
class EffectConfig;

// The Effects tab: the program's custom effects and double effects, edited in place while
// the decks play them. OK writes the effect list to the user folder's fx.xml.
class settings_effects : public dj::settings_panel
{
    Q_OBJECT
public:
    // Tree item types.
    enum ItemType { EffectsGroup = 0, DoubleEffectsGroup = 1, SingleEffect = 2, DoubleEffect = 3, EffectHalf = 4 };
    static constexpr int kEffectIdRole = Qt::UserRole + 1;

    explicit settings_effects(EffectConfig* list, QWidget* parent = nullptr);
    ~settings_effects() override;

    void refreshCustomEffectsListView();
    QTreeWidgetItem* addTreeItemForEffect(IAudioEffect* effect);
    void addDeckAction(const dj::DeckEffectConfig& record);
    void updateDeckEffects();
    void populateDeckActionsWidgets(QTreeWidgetItem* item);
    void removeAllDeckEffectWidgets();
    // The effect of the first selected item, looked up in the list by id (null when gone).
    IAudioEffect* selectedEffect() const;
    CAudioEffectZPEffect* selectedChain() const;
    // Whether anything was changed since the last save.
    bool hasUnsavedChanges() const { return m_changed; }

    void open_settings() override { }
    void close_settings() override;
    bool apply_settings() override;

    // The menus, for the tests and the gallery: each is shown by its button; a test may pick
    // the entry to take instead of the user (`chooser` returns the chosen action or null).
    using MenuChooser = std::function<QAction*(QMenu&)>;
    static void setMenuChooser(MenuChooser chooser);

    // Widgets, by their form names.
    QTreeWidget* tree() const { return m_tree; }
    FilterTabWidget* tabWidget() const { return m_tabs; }
    QPushButton* addFilterButton() const { return m_plus; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* deleteButton() const { return m_delete; }
    QLineEdit* nameEdit() const { return m_name; }
    QCheckBox* alwaysEnabledCheckBox() const { return m_alwaysEnabled; }
    QCheckBox* hiddenCheckBox() const { return m_hidden; }
    QComboBox* priorityComboBox() const { return m_priority; }
    QPushButton* param1TextButton() const { return m_param1Text; }
    QSpinBox* onTimeSpinBox() const { return m_onTime; }
    QSpinBox* offTimeSpinBox() const { return m_offTime; }
    QGroupBox* smoothGroupBox() const { return m_smoothBox; }
    QSlider* smoothingSlider() const { return m_smoothing; }
    QWidget* detailWidget() const { return m_detail; }
    QWidget* effectConfigWidget() const { return m_effectConfig; }
    QWidget* doubleEffectConfigWidget() const { return m_doubleConfig; }
    QPushButton* addDeckCommandButton() const { return m_addDeckCommand; }
    QList<DeckEffectWidget*> deckEffectWidgets() const;
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    static QString noPaneText() { return QStringLiteral("No settings for this filter type"); }

public slots:
    void currentCustomEffectNameChanged(const QString& text);
    void receiveAllwaysEnabled(bool on);
    void receiveHiddenEnabled(bool on);
    void receivePriorityChanged(int index);
    void receiveOnTransitionTimeChanged(int ms);
    void receiveOffTransitionTimeChanged(int ms);
    void receiveSmoothingEnabledChanged(bool on);
    void receiveSmoothingFactorChanged(int value);
    void createCustomEffect(bool);
    void removeCustomEffect(bool);
    void currentCustomEffectChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void selectParam1Text(bool);
    void addFilter(bool);
    void removeFilter(int index);
    void moveFilter(int from, int to);
    void addDeckAction();
    void receiveDeckEffectChanged(dj::DeckEffectConfig record);
    void receiveRemoveDeckEffect();
    void markChanged() { m_changed = true; }

private:
    void setupUi();
    // A property slot's change on the selected chain (nothing while the view is filled).
    void changeSelectedChain(const std::function<void(CAudioEffectZPEffect&)>& change);
    void fillTabs(CAudioEffectZPEffect* effect);
    QWidget* paneParent() const;
    void clearTabs();
    void listGone();
    void effectAboutToBeRemoved(IAudioEffect* effect, int effectId);
    IAudioEffect* effectOf(const QTreeWidgetItem* item) const;
    IAudioEffect* listEffectById(int id) const;
    QString knobText(CAudioEffectZPEffect* effect) const;
    QAction* runMenu(QMenu& menu);
    QString freeName(const QString& base) const;

    QPointer<EffectConfig> m_list;
    AlwaysShowCornerWidgetStyle* m_tabStyle = nullptr;
    QTreeWidgetItem* m_effectsItem = nullptr;
    QTreeWidgetItem* m_doubleEffectsItem = nullptr;
    bool m_refresh = false;
    bool m_changed = false;

    QTreeWidget* m_tree = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_delete = nullptr;
    QWidget* m_detail = nullptr;
    QFrame* m_mainFrame = nullptr;
    QLineEdit* m_name = nullptr;
    QWidget* m_effectConfig = nullptr;
    QCheckBox* m_alwaysEnabled = nullptr;
    QCheckBox* m_hidden = nullptr;
    QComboBox* m_priority = nullptr;
    QPushButton* m_param1Text = nullptr;
    QSpinBox* m_onTime = nullptr;
    QSpinBox* m_offTime = nullptr;
    QGroupBox* m_smoothBox = nullptr;
    QSlider* m_smoothing = nullptr;
    FilterTabWidget* m_tabs = nullptr;
    QPushButton* m_plus = nullptr;
    QWidget* m_doubleConfig = nullptr;
    QVBoxLayout* m_deckEffects = nullptr;
    QPushButton* m_addDeckCommand = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    // Tab pages the page made itself (for filters without a pane); panes belong to filters.
    QList<QPointer<QWidget>> m_placeholders;
};

} // namespace dj::audio
