/*
 * Runs the settings page on which custom effects are created, edited and deleted. The tree mirrors
 * the effects of an EffectConfig; selecting an item loads its effect into the detail widgets,
 * whose signals write changes back to the selected effect. Effects are looked up in the list by id
 * when needed instead of being held by pointer. m_refresh keeps the value handlers from writing
 * back while the page itself fills the widgets. Edits call markChanged, and apply_settings saves
 * the list if m_changed is set.
 */
#include "settings/effects/settings_effects.h"

#include "audio/effects/EffectSettings.h"
#include "audio/effects/zpeffects/CAudioDoubleEffect.h"
#include "audio/effects/zpeffects/CAudioEffectZPEffect.h"
#include "audio/effects/zpeffects/EffectConfig.h"
#include "audio/effects/zpeffects/ZPFilterBase.h"
#include "core/global_settings.h"
#include "core/settings_manager.h"
#include "settings/effects/DeckEffectWidget.h"
#include "settings/effects/EffectsStyle.h"
#include "settings/effects/FilterTabWidget.h"
#include "settings/effects/SelectEffectParamText.h"
#include "settings/settings_window.h"
#include "view/widgets/ModalDialogManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace dj::audio {
namespace {

constexpr int kPriorityLevel0 = 12000;
constexpr int kPriorityLevel1 = -4900;
// The smoothing slider moves in whole steps that stand for a factor from 0 to 1, so 0.25 is step
// 2500.
constexpr int kSmoothingSteps = 10000;

settings_effects::MenuChooser& menuChooser()
{
    static settings_effects::MenuChooser chooser;
    return chooser;
}

} // namespace

// The chooser is one function-local static, so it applies to every instance of the page. Passing
// an empty one brings back the real menu in runMenu.
void settings_effects::setMenuChooser(MenuChooser chooser)
{
    menuChooser() = std::move(chooser);
}

settings_effects::settings_effects(EffectConfig* list, QWidget* parent)
    : dj::settings_panel(SETTINGS_EFFECTS, parent)
    , m_list(list)
{
    // The sheet before the children: set afterwards, it would style every one of them again
    // (each combo box making its popup list for it).
    setStyleSheet(lightThemed(effectsWidgetStyleSheet()));
    setupUi();

    // The "+" corner button, the tab connections and the corner style.
    m_plus = new QPushButton(tr("+"), m_tabs);
    m_plus->setMaximumWidth(32);
    m_tabs->setCornerWidget(m_plus, Qt::TopRightCorner);
    connect(m_plus, &QPushButton::clicked, this, &settings_effects::addFilter);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &settings_effects::removeFilter);
    connect(m_tabs, &FilterTabWidget::tabMoved, this, &settings_effects::moveFilter);
    m_tabs->clear();
    m_tabStyle = new AlwaysShowCornerWidgetStyle(m_tabs->style()->objectName());
    // QWidget::setStyle does not take ownership, which is why the page keeps the pointer and
    // deletes the style itself.
    m_tabs->setStyle(m_tabStyle);

    m_detail->hide();
    m_effectsItem = new QTreeWidgetItem(QStringList(tr("Effects")), EffectsGroup);
    m_doubleEffectsItem = new QTreeWidgetItem(QStringList(tr("Double effects")), DoubleEffectsGroup);
    m_tree->addTopLevelItem(m_effectsItem);
    m_tree->addTopLevelItem(m_doubleEffectsItem);
    m_effectsItem->setExpanded(true);
    m_doubleEffectsItem->setExpanded(true);

    connect(m_name, &QLineEdit::textChanged, this, &settings_effects::currentCustomEffectNameChanged);
    connect(m_alwaysEnabled, &QCheckBox::toggled, this, &settings_effects::receiveAllwaysEnabled);
    connect(m_hidden, &QCheckBox::toggled, this, &settings_effects::receiveHiddenEnabled);
    connect(m_priority, &QComboBox::currentIndexChanged, this, &settings_effects::receivePriorityChanged);
    connect(m_onTime, &QSpinBox::valueChanged, this, &settings_effects::receiveOnTransitionTimeChanged);
    connect(m_offTime, &QSpinBox::valueChanged, this, &settings_effects::receiveOffTransitionTimeChanged);
    connect(m_smoothBox, &QGroupBox::toggled, this, &settings_effects::receiveSmoothingEnabledChanged);
    connect(m_smoothing, &QSlider::valueChanged, this, &settings_effects::receiveSmoothingFactorChanged);
    connect(m_create, &QPushButton::clicked, this, &settings_effects::createCustomEffect);
    connect(m_delete, &QPushButton::clicked, this, &settings_effects::removeCustomEffect);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &settings_effects::currentCustomEffectChanged);
    connect(m_param1Text, &QPushButton::clicked, this, &settings_effects::selectParam1Text);
    // Both group items must exist by now, as the effects' items are created under them.
    refreshCustomEffectsListView();

    // The page's own OK/Cancel line.
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(10, 10, 40, 35);
    buttons->setSpacing(10);
    buttons->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_ok = new QPushButton(tr("OK"), this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    const QString buttonSheet = themedButtonStyleSheet();
    for (QPushButton* b : {m_create, m_delete, m_param1Text, m_addDeckCommand, m_plus})
        b->setStyleSheet(buttonSheet);
    QFont spaced = m_ok->font();
    spaced.setLetterSpacing(QFont::PercentageSpacing, 125);
    for (QPushButton* b : {m_ok, m_cancel}) {
        b->setStyleSheet(buttonSheet + QStringLiteral("QPushButton {min-width: 90px;}"));
        b->setFont(spaced);
        b->setFixedSize(90, 30);
        buttons->addWidget(b);
    }
    // The cast relies on setupUi having installed a QVBoxLayout as the page's layout; the buttons
    // thus land below the form.
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
    connect(m_ok, &QPushButton::released, this, [] {
        // The window is looked up at the click, not when the page is built. If there is none, or
        // it is of another type, the button does nothing.
        if (auto* window = qobject_cast<dj::settings_window*>(dj::settings_manager::instance()->settingsWindow()))
            window->apply_settings();
    });
    connect(m_cancel, &QPushButton::released, this, [] {
        if (auto* window = qobject_cast<dj::settings_window*>(dj::settings_manager::instance()->settingsWindow()))
            window->cancel_settings();
    });
    // addDeckAction has two overloads; qOverload<> picks the one without arguments, which also
    // drops the button's checked flag.
    connect(m_addDeckCommand, &QPushButton::clicked, this, qOverload<>(&settings_effects::addDeckAction));

    if (m_list) {
        // The list goes at engine release, before the pages: nothing of it may be kept.
        connect(m_list, &QObject::destroyed, this, &settings_effects::listGone);
        connect(m_list, &EffectConfig::customEffectListElementAboutToBeRemoved, this,
            &settings_effects::effectAboutToBeRemoved);
    }
}

settings_effects::~settings_effects()
{
    // Keeps the value handlers quiet should taking the page apart change a widget.
    m_refresh = true;
    clearTabs();
    // The tab widget's style must outlive it.
    delete m_tabs;
    delete m_tabStyle;
}

// Just creates and arranges the widgets. The constructor connects their signals afterwards, so the
// starting values set here reach no handler. The constructor also depends on the page's own layout
// being made at the end of this method.
void settings_effects::setupUi()
{
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("settings_effects"));
    auto* formLayout = new QHBoxLayout(form);
    formLayout->setSpacing(0);

    auto* left = new QVBoxLayout();
    m_tree = new QTreeWidget(form);
    m_tree->setObjectName(QStringLiteral("_customFilterTreeWidget"));
    m_tree->setColumnCount(1);
    m_tree->setHeaderHidden(true);
    m_tree->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_tree->setMaximumWidth(200);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_tree->setIndentation(20);
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(false);
    left->addWidget(m_tree);
    auto* treeButtons = new QHBoxLayout();
    m_create = new QPushButton(tr("Create effect"), form);
    m_create->setObjectName(QStringLiteral("_createEffectPushButton"));
    m_delete = new QPushButton(tr("Delete effect"), form);
    m_delete->setObjectName(QStringLiteral("_deleteEffectPushButton"));
    treeButtons->addWidget(m_create);
    treeButtons->addWidget(m_delete);
    left->addLayout(treeButtons);
    formLayout->addLayout(left);
    formLayout->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_detail = new QWidget(form);
    m_detail->setObjectName(QStringLiteral("_detailWidget"));
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_mainFrame = new QFrame(m_detail);
    m_mainFrame->setObjectName(QStringLiteral("_mainSettingsFrame"));
    detailLayout->addWidget(m_mainFrame);
    auto* frameLayout = new QVBoxLayout(m_mainFrame);

    auto* nameLine = new QHBoxLayout();
    auto* nameLabel = new QLabel(tr("Custom effect name"), m_mainFrame);
    nameLabel->setObjectName(QStringLiteral("label"));
    m_name = new QLineEdit(m_mainFrame);
    m_name->setObjectName(QStringLiteral("_currentEffectName"));
    nameLine->addWidget(nameLabel);
    nameLine->addWidget(m_name);
    frameLayout->addLayout(nameLine);

    m_effectConfig = new QWidget(m_mainFrame);
    m_effectConfig->setObjectName(QStringLiteral("_effectConfigWidget"));
    auto* config = new QVBoxLayout(m_effectConfig);
    config->setContentsMargins(0, 0, 0, 0);
    auto* flags = new QHBoxLayout();
    m_alwaysEnabled = new QCheckBox(tr("Always enabled"), m_effectConfig);
    m_alwaysEnabled->setObjectName(QStringLiteral("_allwaysEnabledCheckBox"));
    flags->addWidget(m_alwaysEnabled);
    flags->addItem(new QSpacerItem(70, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_hidden = new QCheckBox(tr("Hidden"), m_effectConfig);
    m_hidden->setObjectName(QStringLiteral("_hiddenCheckBox"));
    flags->addWidget(m_hidden);
    flags->addItem(new QSpacerItem(70, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    flags->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* priorityLabel = new QLabel(tr("Priority"), m_effectConfig);
    priorityLabel->setObjectName(QStringLiteral("label_4"));
    m_priority = new QComboBox(m_effectConfig);
    m_priority->setObjectName(QStringLiteral("_priorityComboBox"));
    m_priority->addItems({tr("Before deck volume"), tr("After deck volume")});
    m_priority->setMinimumWidth(100);
    flags->addWidget(priorityLabel);
    flags->addWidget(m_priority);
    config->addLayout(flags);

    auto* textLine = new QHBoxLayout();
    auto* textLabel = new QLabel(tr("Param1 text"), m_effectConfig);
    textLabel->setObjectName(QStringLiteral("label_5"));
    m_param1Text = new QPushButton(tr("None"), m_effectConfig);
    m_param1Text->setObjectName(QStringLiteral("_param1TextButton"));
    textLine->addWidget(textLabel);
    textLine->addWidget(m_param1Text);
    textLine->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    config->addLayout(textLine);

    auto* times = new QHBoxLayout();
    // Builds both time fields alike. Negative times are allowed, down to -30000 ms, and 1000 is
    // merely what the field holds until an effect is loaded.
    auto makeTime = [&](const QString& text, const char* labelName, const char* name) {
        auto* label = new QLabel(text, m_effectConfig);
        label->setObjectName(QLatin1String(labelName));
        auto* spin = new QSpinBox(m_effectConfig);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(-30000, 30000);
        spin->setValue(1000);
        times->addWidget(label);
        times->addWidget(spin);
        return spin;
    };
    m_onTime = makeTime(tr("On transition time(ms):"), "label_2", "_effectOnTransitionTimeSpinBox");
    m_offTime = makeTime(tr("Off transition time(ms):"), "label_3", "_effectOffTransitionTimeSpinBox");
    times->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    config->addLayout(times);

    m_smoothBox = new QGroupBox(tr("Enable parameter smoothing"), m_effectConfig);
    m_smoothBox->setObjectName(QStringLiteral("_smoothGroupBox"));
    m_smoothBox->setCheckable(true);
    m_smoothBox->setStyleSheet(filterGroupBoxStyleSheet());
    auto* smoothLayout = new QVBoxLayout(m_smoothBox);
    m_smoothing = new QSlider(Qt::Horizontal, m_smoothBox);
    m_smoothing->setObjectName(QStringLiteral("_smoothingHorizontalSlider"));
    m_smoothing->setRange(0, kSmoothingSteps);
    m_smoothing->setPageStep(10);
    m_smoothing->setToolTip(tr("<html><head/><body><p>Move to right increase parameter smoothing. Use this to remove "
                               "click artifacts when modifying mapped parameters from the UI.</p><p>Note this will "
                               "also increase parameter change latency.</p></body></html>"));
    smoothLayout->addWidget(m_smoothing);
    config->addWidget(m_smoothBox);
    m_tabs = new FilterTabWidget(m_effectConfig);
    config->addWidget(m_tabs, 1);
    frameLayout->addWidget(m_effectConfig, 1);

    // Shares the frame with m_effectConfig: currentCustomEffectChanged shows one and hides the
    // other, depending on the kind of item selected.
    m_doubleConfig = new QWidget(m_mainFrame);
    m_doubleConfig->setObjectName(QStringLiteral("_doubleEffectConfigWidget"));
    m_doubleConfig->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* doubleLayout = new QVBoxLayout(m_doubleConfig);
    // Holds the deck command widgets. Their order in this layout is the order in which
    // updateDeckEffects stores the commands.
    m_deckEffects = new QVBoxLayout();
    m_deckEffects->setObjectName(QStringLiteral("_deckEffects"));
    doubleLayout->addLayout(m_deckEffects);
    auto* addLine = new QHBoxLayout();
    addLine->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_addDeckCommand = new QPushButton(tr("Add deck command"), m_doubleConfig);
    m_addDeckCommand->setObjectName(QStringLiteral("_addDeckCommandPushButton"));
    addLine->addWidget(m_addDeckCommand);
    addLine->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    doubleLayout->addLayout(addLine);
    doubleLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    frameLayout->addWidget(m_doubleConfig, 1);
    formLayout->addWidget(m_detail, 1);

    // The group box was given a sheet of its own that did not go through lightThemed, so it is
    // converted separately here.
    if (dj::global_settings.isLightTheme())
        dj::global_settings.convertWidgetToLightTheme(m_smoothBox);
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(form, 1);
}

// ---- tree ---------------------------------------------------------------------------------------

void settings_effects::refreshCustomEffectsListView()
{
    // The two headings stay and only their children go; takeChildren detaches the items, so they
    // have to be deleted here.
    for (QTreeWidgetItem* group : {m_effectsItem, m_doubleEffectsItem})
        qDeleteAll(group->takeChildren());
    if (!m_list)
        return;
    // getEffect returning null past the last index is what ends this loop.
    for (int i = 0; IAudioEffect* e = m_list->getEffect(i); ++i)
        addTreeItemForEffect(e);
}

// Adds one item for a single effect, or an item with two children for a double one, and returns
// the top item. An effect of another kind gets no item and null is returned. The id stored under
// kEffectIdRole is what effectOf goes by later.
QTreeWidgetItem* settings_effects::addTreeItemForEffect(IAudioEffect* effect)
{
    auto makeItem = [](QTreeWidgetItem* parent, IAudioEffect* e, int type, const QVariant& pointer) {
        auto* item = new QTreeWidgetItem(parent, QStringList(e->GetName()), type);
        item->setData(0, Qt::UserRole, pointer);
        item->setData(0, kEffectIdRole, e->GetEffectId());
        return item;
    };
    if (auto* single = qobject_cast<CAudioEffectZPEffect*>(effect))
        return makeItem(m_effectsItem, single, SingleEffect, QVariant::fromValue(single));
    if (auto* twin = qobject_cast<CAudioDoubleEffect*>(effect)) {
        QTreeWidgetItem* item = makeItem(m_doubleEffectsItem, twin, DoubleEffect, QVariant::fromValue(twin));
        // effectOf tells the halves apart by child index, so the left one must be added first, as
        // child 0.
        makeItem(item, twin->leftEffect(), EffectHalf, QVariant::fromValue(twin->leftEffect()));
        makeItem(item, twin->rightEffect(), EffectHalf, QVariant::fromValue(twin->rightEffect()));
        item->setExpanded(true);
        return item;
    }
    return nullptr;
}

// Null tells the caller that the effect has left the list, or that there is no list.
IAudioEffect* settings_effects::listEffectById(int id) const
{
    if (!m_list)
        return nullptr;
    for (int i = 0; IAudioEffect* e = m_list->getEffect(i); ++i) {
        if (e->GetEffectId() == id)
            return e;
    }
    return nullptr;
}

IAudioEffect* settings_effects::effectOf(const QTreeWidgetItem* item) const
{
    // Resolved through the list every time: an effect pointer kept in the tree may be gone.
    if (!item)
        return nullptr;
    switch (item->type()) {
    case SingleEffect:
    case DoubleEffect:
        return listEffectById(item->data(0, kEffectIdRole).toInt());
    // A half is reached through its parent: the parent's id gives the double effect, then child 0
    // picks the left half and the other child the right. The recursion goes one level, because the
    // parent is a DoubleEffect item.
    case EffectHalf: {
        auto* twin = qobject_cast<CAudioDoubleEffect*>(effectOf(item->parent()));
        if (!twin)
            return nullptr;
        const int half = item->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(item));
        return half == 0 ? static_cast<IAudioEffect*>(twin->leftEffect()) : twin->rightEffect();
    }
    default:
        return nullptr;
    }
}

// Null when nothing is selected, when a group heading is selected, or when the effect is no longer
// in the list.
IAudioEffect* settings_effects::selectedEffect() const
{
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    return selected.isEmpty() ? nullptr : effectOf(selected.first());
}

// A double effect fails this cast and gives null, so what is changed through this method is a
// single effect or one half.
CAudioEffectZPEffect* settings_effects::selectedChain() const
{
    return qobject_cast<CAudioEffectZPEffect*>(selectedEffect());
}

// A missing effect and an empty text both read as "none", so the button that shows it is not left
// blank.
QString settings_effects::knobText(CAudioEffectZPEffect* effect) const
{
    const QString text = effect ? effect->GetFriendlyParamValue(0) : QString();
    return text.isEmpty() ? tr("none") : text;
}

void settings_effects::currentCustomEffectChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    if (!current) {
        m_detail->hide();
        return;
    }
    // The setters below emit the same signals as the user's edits. Without this flag, loading an
    // effect would write the values straight back and mark the page changed.
    m_refresh = true;
    IAudioEffect* effect = effectOf(current);
    auto* chain = qobject_cast<CAudioEffectZPEffect*>(effect);
    // A single effect and one half of a double effect are edited with the same widgets. A heading,
    // or an item whose effect is gone, falls to the last branch, which hides the detail.
    if ((current->type() == SingleEffect || current->type() == EffectHalf) && chain) {
        m_name->setText(chain->GetName());
        m_effectConfig->show();
        m_detail->show();
        m_doubleConfig->hide();
        m_alwaysEnabled->setChecked(chain->getAllwayEnabled());
        m_hidden->setChecked(chain->getHidden());
        // Entry 0 is before and entry 1 after the deck volume. The order of the combo box texts
        // matters, because receivePriorityChanged passes the bare index on as the level.
        m_priority->setCurrentIndex(chain->GetCurrentPriorityLevel() == IAudioEffect::PriorityAfterVolume ? 1 : 0);
        m_onTime->setValue(chain->getOnTransitionTime());
        m_offTime->setValue(chain->getOffTransitionTime());
        m_smoothBox->setChecked(chain->getSmoothingEnabled());
        const double factor = double(chain->getSmoothFactor());
        // NaN and infinity become 0, since casting them to int is undefined. The fraction of a
        // step is cut off: a factor of 0.12345 gives step 1234.
        m_smoothing->setValue(std::isfinite(factor) ? int(std::trunc(factor * kSmoothingSteps)) : 0);
        m_param1Text->setText(knobText(chain));
        fillTabs(chain);
    } else if (current->type() == DoubleEffect && effect) {
        m_name->setText(effect->GetName());
        m_effectConfig->hide();
        m_detail->show();
        m_doubleConfig->show();
        // The page shows deck commands for a double effect, so the filter tabs of the previous
        // selection have to go.
        clearTabs();
    } else {
        m_detail->hide();
        clearTabs();
    }
    // Runs after each of the branches: for a heading or a vanished effect it just removes the
    // widgets of the previous selection.
    populateDeckActionsWidgets(current);
    m_refresh = false;
}

// An installed chooser takes the place of the pop-up menu and answers with an action as exec does.
// exec gives null when the menu is dismissed, so callers must check the result.
QAction* settings_effects::runMenu(QMenu& menu)
{
    if (menuChooser())
        return menuChooser()(menu);
    return menu.exec(QCursor::pos());
}

// Counts up from 1 to the first name the list does not have: with "Custom effect 1" taken the
// answer is "Custom effect 2". Without a list the first name is returned, so the loop still ends.
QString settings_effects::freeName(const QString& base) const
{
    for (int k = 1;; ++k) {
        const QString name = base + QString::number(k);
        if (!m_list || m_list->getEffectIndex(name) < 0)
            return name;
    }
}

void settings_effects::createCustomEffect(bool)
{
    if (!m_list)
        return;
    QMenu menu(this);
    QAction* single = menu.addAction(QStringLiteral("Create effect"));
    QAction* twin = menu.addAction(QStringLiteral("Create double effect"));
    QAction* chosen = runMenu(menu);
    // Besides a dismissed menu, this turns away an action that is neither of the two, which an
    // installed chooser could return.
    if (!chosen || (chosen != single && chosen != twin))
        return;
    IAudioEffect* effect = nullptr;
    if (chosen == single) {
        effect = new CAudioEffectZPEffect(kPriorityLevel0, kPriorityLevel1, this);
        effect->SetName(freeName(tr("Custom effect ")));
    } else {
        effect = new CAudioDoubleEffect(this, kPriorityLevel0, kPriorityLevel1);
        effect->SetName(freeName(tr("Custom double effect ")));
    }
    // The effect must be in the list before its item becomes current. Selecting the item resolves
    // the effect through the list, and would otherwise find nothing and hide the detail.
    m_list->addEffect(effect);
    markChanged();
    if (QTreeWidgetItem* item = addTreeItemForEffect(effect))
        m_tree->setCurrentItem(item);
}

void settings_effects::removeCustomEffect(bool)
{
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty() || !m_list)
        return;
    QTreeWidgetItem* item = selected.first();
    // A half cannot be deleted on its own, and the group headings are not effects.
    if (item->type() != SingleEffect && item->type() != DoubleEffect)
        return;
    IAudioEffect* effect = effectOf(item);
    if (effect) {
        // The panes of its filters go with it: leave the tabs first.
        clearTabs();
        for (int i = 0; IAudioEffect* listed = m_list->getEffect(i); ++i) {
            // removeEffect takes an index, so the effect's place is searched for. The loop stops
            // right after the removal, because both the index and the pointer are stale from then
            // on.
            if (listed == effect) {
                m_list->removeEffect(i);
                break;
            }
        }
        markChanged();
    }
    // The announced removal drops the item; an item whose effect was already gone goes here.
    if (!effect)
        delete item;
}

// Called through the list's signal before an effect is removed, whoever asked for the removal.
// Items are matched by the stored id, so the effect itself is not touched.
void settings_effects::effectAboutToBeRemoved(IAudioEffect*, int effectId)
{
    for (QTreeWidgetItem* group : {m_effectsItem, m_doubleEffectsItem}) {
        // Runs backwards because deleting an item shifts the ones after it down by one.
        for (int i = group->childCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* item = group->child(i);
            if (item->data(0, kEffectIdRole).toInt() != effectId)
                continue;
            // The open tabs may belong to this item or to one of its halves, so the current item's
            // parent is compared as well. This has to happen before the item is deleted.
            if (m_tree->currentItem() == item || (m_tree->currentItem() && m_tree->currentItem()->parent() == item))
                clearTabs();
            delete item;
        }
    }
}

// Runs on each change of the text. A name the list already has is not taken over: the effect keeps
// its last accepted name while the field shows what was typed. With "Echo 1" taken, typing "Echo
// 12" goes from "Echo " straight to "Echo 12".
void settings_effects::currentCustomEffectNameChanged(const QString& text)
{
    if (m_refresh || !m_list)
        return;
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    if (selected.isEmpty())
        return;
    IAudioEffect* effect = effectOf(selected.first());
    if (!effect || m_list->getEffectIndex(text) >= 0)
        return;
    effect->SetName(text);
    selected.first()->setText(0, text);
    markChanged();
    // Emitted after SetName, so that a listener reading the effect finds the new name.
    emit m_list->customEffectEdit(effect);
}

// The common path of the flag, priority, time and smoothing handlers. A change is dropped during a
// refresh or when no single effect or half is selected, so the handlers need no such checks, and a
// change that is applied also marks the page.
void settings_effects::changeSelectedChain(const std::function<void(CAudioEffectZPEffect&)>& change)
{
    if (m_refresh)
        return;
    if (CAudioEffectZPEffect* e = selectedChain()) {
        change(*e);
        markChanged();
    }
}

void settings_effects::receiveAllwaysEnabled(bool on)
{
    changeSelectedChain([&](CAudioEffectZPEffect& e) { e.setAllwayEnabled(on); });
}

void settings_effects::receiveHiddenEnabled(bool on)
{
    changeSelectedChain([&](CAudioEffectZPEffect& e) { e.setHidden(on); });
}

void settings_effects::receivePriorityChanged(int index)
{
    // A combo box reports -1 when it has no current entry, and that is not a level to pass on.
    if (index >= 0)
        changeSelectedChain([&](CAudioEffectZPEffect& e) { e.setPriorityLevel(index); });
}

void settings_effects::receiveOnTransitionTimeChanged(int ms)
{
    changeSelectedChain([&](CAudioEffectZPEffect& e) { e.setOnTransitionTime(ms); });
}

void settings_effects::receiveOffTransitionTimeChanged(int ms)
{
    changeSelectedChain([&](CAudioEffectZPEffect& e) { e.setOffTransitionTime(ms); });
}

void settings_effects::receiveSmoothingEnabledChanged(bool on)
{
    changeSelectedChain([&](CAudioEffectZPEffect& e) { e.setSmoothingEnabled(on); });
}

void settings_effects::receiveSmoothingFactorChanged(int value)
{
    // The reverse of the step computed on loading: step 2500 is stored as 0.25.
    changeSelectedChain([&](CAudioEffectZPEffect& e) { e.setSmoothFactor(float(value) / float(kSmoothingSteps)); });
}

void settings_effects::selectParam1Text(bool)
{
    SelectEffectParamText dialog(this);
    CAudioEffectZPEffect* e = selectedChain();
    if (!e)
        return;
    const QString current = CAudioEffectZPEffect::effectTextToString(e->getEffectText(0));
    // The candidates are asked for at the knob's present position, with the fraction dropped.
    const int position = int(e->GetParamValue(0));
    const QList<ZPFilterBase*> filters = e->getFilterList();
    for (int f = 0; f < filters.size(); ++f) {
        // Mapping numbers count from 1 and GetParamInfo's parameters from 0, hence n - 1 here and
        // in the identifier. Mapping number 3 of the second filter becomes EffectText {1, 2}.
        for (int n : filters[f]->getParamMapingsForFilter(0)) {
            const ZPFilterParamInfo info = filters[f]->GetParamInfo(n - 1, position);
            const QString id = CAudioEffectZPEffect::effectTextToString(EffectText {f, n - 1});
            // The option equal to the effect's present text is checked; if none matches, "No text"
            // stays checked.
            dialog.addOption(info.valueText, filters[f]->GetFilterName(), info.name, id, id == current);
        }
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The effect may have gone while the dialog ran.
    if (selectedChain() != e)
        return;
    e->setCurrentEffectText(0, CAudioEffectZPEffect::effectTextFromString(dialog.getChoice()));
    m_param1Text->setText(knobText(e));
    markChanged();
}

// ---- filter tabs ------------------------------------------------------------------------------

void settings_effects::clearTabs()
{
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (const QPointer<QWidget>& placeholder : std::as_const(m_placeholders))
        delete placeholder.data();
    m_placeholders.clear();
}

// A pane built where its tab shows it: one made without a parent and moved into the tabs
// has its whole style worked out again under the page's sheet (each combo box making its
// list there), which cost more than building the pane.
QWidget* settings_effects::paneParent() const
{
    // QTabWidget keeps its pages in a stacked widget. The search is limited to direct children, so
    // that a stack inside some pane is not taken for it.
    auto* stack = m_tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return stack ? static_cast<QWidget*>(stack) : m_tabs;
}

// Puts the tabs in the order of the effect's filters. removeFilter and moveFilter hand tab indexes
// to the effect as filter indexes, so tab i must stay filter i.
void settings_effects::fillTabs(CAudioEffectZPEffect* effect)
{
    clearTabs();
    if (!effect)
        return;
    for (ZPFilterBase* filter : effect->getFilterList()) {
        QWidget* pane = filter->GetSettingsUi(paneParent());
        if (!pane) {
            // A filter without a pane still gets a tab; leaving it out would shift the indexes of
            // the filters after it.
            pane = new QLabel(noPaneText());
            m_placeholders.append(pane);
        }
        // Selecting an effect again runs this connect again for the same filters. The unique
        // connection keeps one edit from calling markChanged several times.
        connect(filter, &ZPFilterBase::paneEdited, this, &settings_effects::markChanged, Qt::UniqueConnection);
        m_tabs->addTab(pane, filter->GetFilterName());
    }
}

void settings_effects::addFilter(bool)
{
    QMenu menu(this);
    menu.addSection(QStringLiteral("Effects"));
    for (int row = 0; row < 17; ++row) {
        // Rows 0 to 14 stand under the first heading, rows 15 and 16 under the second.
        if (row == 15)
            menu.addSection(QStringLiteral("Quvara"));
        // The action's text doubles as the type name given to CreateFilterInstance below, so it
        // must stay exactly as in the table and not be translated.
        menu.addAction(QString::fromLatin1(kZPFilterTypeTable[row].name));
    }
    QAction* chosen = runMenu(menu);
    if (!chosen || chosen->isSeparator())
        return;
    // Looked up after the menu has closed, because the selection may have changed while it was
    // open.
    CAudioEffectZPEffect* e = selectedChain();
    if (!e)
        return;
    const QString name = chosen->text();
    ZPFilterBase* filter = ZPFilterBase::CreateFilterInstance(name, float(effectSampleRate()), 2);
    if (!filter)
        return;
    QWidget* pane = filter->GetSettingsUi(paneParent());
    if (!e->addFilter(filter)) {
        // The effect did not take the filter, so it still belongs to this method and has to be
        // deleted here.
        delete filter;
        return;
    }
    if (!pane) {
        pane = new QLabel(noPaneText());
        m_placeholders.append(pane);
    }
    connect(filter, &ZPFilterBase::paneEdited, this, &settings_effects::markChanged, Qt::UniqueConnection);
    m_tabs->setCurrentIndex(m_tabs->addTab(pane, name));
    markChanged();
}

void settings_effects::removeFilter(int index)
{
    CAudioEffectZPEffect* e = selectedChain();
    if (!e || index < 0 || index >= m_tabs->count())
        return;
    // Fetched before the tab is removed; afterwards the same index means the next page.
    QWidget* page = m_tabs->widget(index);
    m_tabs->removeTab(index);
    for (int i = 0; i < m_placeholders.size(); ++i) {
        // A placeholder label is this page's own and is deleted with its entry. A pane supplied by
        // the filter is not in this list and is left alone.
        if (m_placeholders[i] == page) {
            delete page;
            m_placeholders.removeAt(i);
            break;
        }
    }
    // The tab is gone by now, so the pane is no longer shown when its filter is removed. The tab
    // index serves as the filter index.
    e->removeFilter(index);
    markChanged();
}

void settings_effects::moveFilter(int from, int to)
{
    if (CAudioEffectZPEffect* e = selectedChain()) {
        e->swapFilters(from, to);
        markChanged();
    }
}

// ---- deck commands ------------------------------------------------------------------------

QList<DeckEffectWidget*> settings_effects::deckEffectWidgets() const
{
    QList<DeckEffectWidget*> widgets;
    for (int i = 0; i < m_deckEffects->count(); ++i) {
        if (auto* w = qobject_cast<DeckEffectWidget*>(m_deckEffects->itemAt(i)->widget()))
            widgets.append(w);
    }
    return widgets;
}

void settings_effects::removeAllDeckEffectWidgets()
{
    // takeAt hands over the layout item but not its widget's lifetime, so both are deleted, the
    // widget first because it is reached through the item.
    while (QLayoutItem* item = m_deckEffects->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// The old widgets are removed even when the new item has no effect, so commands of the previous
// selection do not stay on show.
void settings_effects::populateDeckActionsWidgets(QTreeWidgetItem* item)
{
    removeAllDeckEffectWidgets();
    IAudioEffect* effect = effectOf(item);
    if (!effect)
        return;
    for (const dj::DeckEffectConfig& record : effect->GetDeckCommands())
        addDeckAction(record);
}

void settings_effects::addDeckAction(const dj::DeckEffectConfig& record)
{
    auto* widget = new DeckEffectWidget(this);
    // Filled before the signals are connected, so that loading a record does not count as an edit
    // and get stored again.
    widget->setData(record);
    connect(widget, &DeckEffectWidget::deckEffectChanged, this, &settings_effects::receiveDeckEffectChanged);
    connect(widget, &DeckEffectWidget::removeDeckEffect, this, &settings_effects::receiveRemoveDeckEffect);
    m_deckEffects->addWidget(widget);
}

void settings_effects::addDeckAction()
{
    // The empty record is shown first; updateDeckEffects then reads it back from its widget and
    // stores it with the others.
    addDeckAction(dj::DeckEffectConfig {});
    updateDeckEffects();
}

// The widgets hold the current state: the whole list is read from them in layout order and
// replaces the effect's commands. That is why receiveDeckEffectChanged can ignore the record it is
// given.
void settings_effects::updateDeckEffects()
{
    IAudioEffect* effect = selectedEffect();
    if (!effect)
        return;
    QList<dj::DeckEffectConfig> records;
    for (DeckEffectWidget* w : deckEffectWidgets())
        records.append(w->getDeckEffectConfig());
    effect->SetDeckCommands(records);
    // The decks' copies take the new list from the list's effect (the page edits no copies).
    emit effect->configChanged(effect);
    markChanged();
}

void settings_effects::receiveDeckEffectChanged(dj::DeckEffectConfig)
{
    updateDeckEffects();
}

void settings_effects::receiveRemoveDeckEffect()
{
    for (DeckEffectWidget* w : deckEffectWidgets()) {
        if (w == sender()) {
            // Taken out of the layout first, as updateDeckEffects would otherwise collect the
            // removed command again. deleteLater is needed because the widget is still emitting
            // the signal that led here; it is hidden since it lives on until control returns to
            // the event loop.
            m_deckEffects->removeWidget(w);
            w->deleteLater();
            w->hide();
            updateDeckEffects();
            return;
        }
    }
}

// ---- page operations ------------------------------------------------------------------------

void settings_effects::listGone()
{
    // Empties what was built from the list's effects: tabs, deck command widgets and tree items.
    // The headings stay, and the flag silences the value handlers meanwhile.
    m_refresh = true;
    clearTabs();
    removeAllDeckEffectWidgets();
    for (QTreeWidgetItem* group : {m_effectsItem, m_doubleEffectsItem})
        qDeleteAll(group->takeChildren());
    m_detail->hide();
    m_refresh = false;
}

void settings_effects::close_settings()
{
    // Depends on the selection alone: the signal goes out even if nothing was edited, and not at
    // all when no item is selected.
    if (!m_tree->selectedItems().isEmpty())
        emit dj::global_settings.settings_changed(SETTINGS_EFFECTS);
}

bool settings_effects::apply_settings()
{
    // Having nothing to save counts as success.
    if (!m_changed || !m_list)
        return true;
    if (!m_list->save()) {
        auto* box = new QMessageBox(QMessageBox::Critical, tr("Effects"),
            tr("The effects could not be saved to %1.").arg(m_list->userFilePath()), QMessageBox::Ok);
        ModalDialogManager::instance()->addDialog(box);
        return false;
    }
    // Reached after a successful save only. A failed one leaves the flag set, so the next call
    // tries again.
    m_changed = false;
    return true;
}

} // namespace dj::audio
