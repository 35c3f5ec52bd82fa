/*
 * Edits one DeckEffectConfig made of a command, a curve and an off behaviour. A change to any of
 * them ends in changed, which gathers a complete record from the controls and m_curve and emits
 * it. setData runs the other way and raises m_refresh, so that filling the controls is not
 * reported as an edit. The curve has no control of its own: the intervals button opens an editor
 * whose saved points return through intervalWindowResults.
 */
#include "settings/effects/DeckEffectWidget.h"

#include "settings/effects/EffectsStyle.h"
#include "settings/effects/IntermediatePointsWidget.h"
#include "view/widgets/ModalDialogManager.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

DeckEffectWidget::DeckEffectWidget(QWidget* parent)
    : QWidget(parent)
    , m_curve {QPointF(0.0, 0.0), QPointF(1.0, 1.0)}
{
    setObjectName(QStringLiteral("DeckEffectWidget"));
    setWindowTitle(tr("Form"));
    resize(580, 77);
    auto* layout = new QVBoxLayout(this);
    auto* line = new QHBoxLayout();
    m_command = new QComboBox(this);
    m_command->setObjectName(QStringLiteral("_commandComboBox"));
    line->addWidget(m_command);
    m_intervals = new QPushButton(tr("I"), this);
    m_intervals->setObjectName(QStringLiteral("_intervalsButton"));
    m_intervals->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_intervals->setMaximumHeight(30);
    line->addWidget(m_intervals);
    m_offBox = new QGroupBox(tr("Off behavior"), this);
    m_offBox->setObjectName(QStringLiteral("groupBox"));
    auto* offLayout = new QVBoxLayout(m_offBox);
    m_snap = new QRadioButton(tr("Snap to center"), m_offBox);
    m_snap->setObjectName(QStringLiteral("_snapToCenterRadioButton"));
    m_snap->setChecked(true);
    m_nothing = new QRadioButton(tr("Do nothing"), m_offBox);
    m_nothing->setObjectName(QStringLiteral("_doNothingRadioButton"));
    m_buttonGroup = new QButtonGroup(this);
    m_buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    m_buttonGroup->addButton(m_snap);
    m_buttonGroup->addButton(m_nothing);
    offLayout->addWidget(m_snap);
    offLayout->addWidget(m_nothing);
    line->addWidget(m_offBox);
    line->addItem(new QSpacerItem(20, 20, QSizePolicy::Maximum, QSizePolicy::Minimum));
    m_remove = new QPushButton(tr("X"), this);
    m_remove->setObjectName(QStringLiteral("_removePushButton"));
    line->addWidget(m_remove);
    line->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(line);
    auto* rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("line"));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setLineWidth(1);
    layout->addWidget(rule);

    // setData can select only an action listed here or added later with addCommand.
    for (dj::UIActionEnum action : {dj::UIActionEnum::key, dj::UIActionEnum::level, dj::UIActionEnum::crossfader,
             dj::UIActionEnum::bass, dj::UIActionEnum::medium, dj::UIActionEnum::high})
        addCommand(action);
    m_command->setCurrentIndex(0);

    // The signals are connected after the commands are filled in and the first is selected, so
    // building the widget emits no change.
    connect(m_intervals, &QPushButton::clicked, this, &DeckEffectWidget::showIntervalWindow);
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (!m_refresh)
            emit removeDeckEffect();
    });
    connect(m_command, &QComboBox::currentIndexChanged, this, &DeckEffectWidget::changed);
    // Unlike the combo box's currentIndexChanged, clicked stays silent when setData checks a
    // button from code.
    connect(m_snap, &QRadioButton::clicked, this, &DeckEffectWidget::changed);
    connect(m_nothing, &QRadioButton::clicked, this, &DeckEffectWidget::changed);
    const QString sheet = dj::audio::themedButtonStyleSheet();
    m_intervals->setStyleSheet(sheet);
    m_remove->setStyleSheet(sheet);
}

DeckEffectWidget::~DeckEffectWidget() = default;

void DeckEffectWidget::addCommand(dj::UIActionEnum action)
{
    // The action's number is stored as item data, which findData searches in setData and
    // currentData returns for the record.
    m_command->addItem(dj::get_action_name(action), int(action));
}

void DeckEffectWidget::changed()
{
    if (!m_refresh)
        emit deckEffectChanged(getDeckEffectConfig());
}

dj::DeckEffectConfig DeckEffectWidget::getDeckEffectConfig() const
{
    dj::DeckEffectConfig record;
    // An empty selection gives action 0.
    record.action = m_command->currentIndex() >= 0 ? m_command->currentData().toInt() : 0;
    // 0 means snap to center and 1 means do nothing, the same codes setData reads back.
    record.off = m_snap->isChecked() ? 0 : (m_nothing->isChecked() ? 1 : 0);
    record.points = m_curve;
    return record;
}

void DeckEffectWidget::setData(const dj::DeckEffectConfig& record)
{
    m_refresh = true;
    const int index = m_command->findData(record.action);
    // An action that is not in the list leaves both the command and the curve as they were; the
    // off behaviour below is still taken from the record.
    if (index >= 0) {
        m_command->setCurrentIndex(index);
        m_curve = record.points;
    }
    // A code other than 0 or 1 leaves the buttons unchanged.
    if (record.off == 0)
        m_snap->setChecked(true);
    else if (record.off == 1)
        m_nothing->setChecked(true);
    // Each path through setData has to reach this line, or later user edits would stay unreported.
    m_refresh = false;
}

void DeckEffectWidget::showIntervalWindow()
{
    // An empty curve is replaced by the straight line from (0, 0) to (1, 1), so the editor has two
    // end points to start from. The replacement is not announced by itself.
    if (m_curve.isEmpty())
        m_curve = {QPointF(0.0, 0.0), QPointF(1.0, 1.0)};
    auto* editor = new IntermediatePointsWidget(this, m_curve, 0.0f, 1.0f);
    // New points are taken over only when the editor emits pointsSaved.
    connect(editor, &IntermediatePointsWidget::pointsSaved, this, &DeckEffectWidget::intervalWindowResults);
    ModalDialogManager::instance()->addDialog(editor);
}

void DeckEffectWidget::intervalWindowResults(QList<QPointF> points)
{
    // The points are stored first, because changed reads m_curve to build the record.
    m_curve = std::move(points);
    changed();
}
