/*
 * Builds the smart playlist form in code, fills it from an existing record or a new one, and
 * writes the form back when OK is pressed. Each condition is a SmartPlaylistRuleWidget that holds
 * its own edits; m_rows keeps the rows in display order and is what OkPressed reads, while
 * m_rulesLayout only places them. Key and genre names are loaded before the first row is made,
 * because each row takes both lists in its constructor. The vsyncUpdate signal is passed on to the
 * add button and to the rows so that their SVG buttons can repaint. After acceptance the record is
 * available from getSmartPlaylist().
 */
#include "tools/dialogs/SmartPlaylistDialog.h"

#include "core/ConstantsTables.h"
#include "core/QFNameValidator.h"
#include "core/global_settings.h"
#include "dbase/FPlaylistDatabase.h"
#include "tools/dialogs/SmartPlaylistRuleWidget.h"
#include "tools/dialogs/ToolStyle.h"
#include "view/skin/SkinPrompt.h"
#include "view/widgets/ModalDialogManager.h"
#include "view/widgets/SvgButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace dj {

using namespace dj::dbase;
using namespace dj::toolstyle;

namespace {

// The name becomes the object name by which the constructor finds the line again for the light
// theme, so renaming a line means changing that loop too.
QFrame* blackLine(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: #000000; border: none;"));
    return line;
}

const char* const kBoxSheet
    = "QDialog {background-color: #000000;} QLabel {font-weight: bold; color: #E6E6E6;}"
      "QPushButton {background-color: #191919; border: 1px solid #60b1d6; border-radius: 1px; padding: 6px;"
      " font: bold 12px \"roboto\"; color: #b3b3b3; min-width: 75px;}";

} // namespace

SmartPlaylistDialog::SmartPlaylistDialog(const QString& path, bool edit, QWidget* parent)
    : SmartPlaylistEditor(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("smart_playlist_dialog"));
    setFixedSize(590, 370);
    setWindowTitle(tr("Smart Playlist"));
    // Rewritten for the light theme once, with the dialog's lines, once the form is built.
    setStyleSheet(QStringLiteral("QDialog, QLabel {background-color: #2b2b2b; color: #ffffff; font: 13px \"roboto\";}"));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(5);
    auto* title = new QLabel(tr("SMARTLIST SETTINGS"), this);
    title->setObjectName(QStringLiteral("labelTitle"));
    title->setFixedHeight(30);
    layout->addWidget(title);
    layout->addWidget(blackLine(this, "line"));

    auto* nameRow = new QHBoxLayout;
    auto* nameColumn = new QVBoxLayout;
    auto* nameLabel = new QLabel(tr("LIST NAME"), this);
    nameLabel->setObjectName(QStringLiteral("labelListName"));
    nameLabel->setFixedWidth(200);
    nameLabel->setMinimumHeight(10);
    nameLabel->setMaximumHeight(30);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("textName"));
    m_name->setFixedSize(250, 25);
    nameColumn->addWidget(nameLabel);
    nameColumn->addWidget(m_name);
    nameRow->addLayout(nameColumn);
    nameRow->addItem(new QSpacerItem(10, 5, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(nameRow);

    auto* conditions = new QWidget(this);
    conditions->setObjectName(QStringLiteral("widgetConditions"));
    conditions->setFixedHeight(150);
    auto* conditionsColumn = new QVBoxLayout(conditions);
    conditionsColumn->setSpacing(5);
    conditionsColumn->setContentsMargins(0, 0, 0, 0);
    auto* matchLabel = new QLabel(tr("MATCH"), conditions);
    matchLabel->setObjectName(QStringLiteral("labelMatch"));
    conditionsColumn->addWidget(matchLabel);
    auto* matchRow = new QHBoxLayout;
    m_match = new QComboBox(conditions);
    m_match->setObjectName(QStringLiteral("comboSmartMatchRule"));
    m_match->setFixedSize(100, 30);
    auto* following = new QLabel(tr("following conditions"), conditions);
    following->setObjectName(QStringLiteral("label"));
    m_add = new SvgButton(conditions);
    m_add->setObjectName(QStringLiteral("buttonAddConnections"));
    matchRow->addWidget(m_match);
    matchRow->addWidget(following);
    matchRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    matchRow->addWidget(m_add);
    conditionsColumn->addLayout(matchRow);
    // Rows are 32 pixels high with 2 between them, so five need 5 * 32 + 4 * 2 = 168 pixels, more
    // than the 150 of the whole conditions block. The rest is reached by scrolling.
    auto* scroll = new QScrollArea(conditions);
    scroll->setObjectName(QStringLiteral("rulsScrolArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* contents = new QWidget(scroll);
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setStyleSheet(lightIfNeeded(
        QStringLiteral("QWidget#scrollAreaWidgetContents {background-color: #1f1f1f; color: #ffffff; font: 13px \"roboto\";}")));
    m_rulesLayout = new QVBoxLayout(contents);
    m_rulesLayout->setContentsMargins(0, 0, 0, 0);
    m_rulesLayout->setSpacing(2);
    // Without the top alignment a few fixed-height rows would be spread over the free height.
    m_rulesLayout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(contents);
    conditionsColumn->addWidget(scroll);
    layout->addWidget(conditions);
    layout->addWidget(blackLine(this, "line_2"));

    auto* refreshRow = new QHBoxLayout;
    refreshRow->setContentsMargins(0, 2, 0, 2);
    auto* refreshLabel = new QLabel(tr("Live Refresh"), this);
    refreshLabel->setObjectName(QStringLiteral("labelRefresh"));
    m_refresh = new QCheckBox(QString(), this);
    m_refresh->setObjectName(QStringLiteral("checkRefresh"));
    refreshRow->addWidget(refreshLabel);
    refreshRow->addWidget(m_refresh);
    refreshRow->addItem(new QSpacerItem(40, 30, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(refreshRow);
    layout->addWidget(blackLine(this, "line_3"));

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("layoutOkCancel"));
    buttons->setSpacing(6);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addItem(new QSpacerItem(131, 31, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    // The separator lines carry style sheets of their own, so each is converted by name in
    // addition to the dialog. The name field gets its own background only in the dark theme.
    if (global_settings.isLightTheme()) {
        global_settings.convertWidgetToLightTheme(this);
        for (const char* line : {"line", "line_2", "line_3"})
            global_settings.convertWidgetToLightTheme(findChild<QFrame*>(QLatin1String(line)));
    } else
        m_name->setStyleSheet(QStringLiteral("background-color: rgb(26, 26, 26);"));
    m_match->setItemDelegate(new QStyledItemDelegate(m_match));

    // The enum value travels as item data, so findData below and the read in OkPressed depend
    // neither on the order of the entries nor on their translation.
    m_match->addItem(tr("one of the"), int(SMART_MATCH_ANY));
    m_match->addItem(tr("all of the"), int(SMART_MATCH_ALL));
    m_name->setValidator(new QFNameValidator(m_name));

    // A key rule stores the name as text, so the notation setting decides which spelling the rows
    // offer, accept and save.
    const bool standard = global_settings.general.get().tonalityStandardNotation;
    for (int i = 0; i < KEY_COUNT; ++i)
        m_keyNames << QString::fromLatin1(standard ? key_name[size_t(i)] : open_key_name[size_t(i)]);
    m_genreNames = GenresLoader().GetGenres();

    connect(m_add, &SvgButton::clicked, this, qOverload<>(&SmartPlaylistDialog::addNewRule));
    connect(m_ok, &QPushButton::clicked, this, &SmartPlaylistDialog::OkPressed);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &SmartPlaylistDialog::vsyncUpdate, m_add, &SvgButton::repaint_if_needed);
    m_add->load(QStringLiteral(":/browser/cell_zoomin_library.svg"), true, false, 1.0f, true, false, false);
    m_add->setToolTip(tr("Add new rule"));
    m_add->setFixedSize(19, 19);
    m_ok->setStyleSheet(buttonSheet("min-width: 82px; min-height: 26px;"));
    m_cancel->setStyleSheet(buttonSheet("min-width: 82px; min-height: 26px;"));

    if (edit) {
        m_playlist = FPlaylistDatabase::getInstance()->getPlaylistByFullPath(path);
        // When the path finds no record, m_playlist stays null and the form unfilled; OkPressed
        // tests the pointer for this case.
        if (!m_playlist) {
            reject();
            return;
        }
        m_match->setCurrentIndex(m_match->findData(int(m_playlist->getSmartPlaylistMatch())));
        m_refresh->setChecked(m_playlist->getLiveRefresh());
        m_name->setText(m_playlist->getName());
        for (const SmartPlaylistSetRules& rule : m_playlist->getSmartPlayPlaylistSetRules())
            addNewRule(rule, m_keyNames, m_genreNames);
    } else {
        // In edit mode path is the full path of an existing record; here it is handed to the new
        // one. A new list starts without rows, so OK is refused until a condition has been added.
        m_playlist = InternalPlaylistPtr::create(PLAYLIST_TYPE_SMART, path, QString(), QString());
        m_match->setCurrentIndex(m_match->findData(int(SMART_MATCH_ALL)));
        m_refresh->setChecked(true);
    }
}

SmartPlaylistDialog::~SmartPlaylistDialog() = default;

void SmartPlaylistDialog::registerWithBrowser()
{
    // Code that knows only the SmartPlaylistEditor interface can open this dialog through the
    // maker, so this has to run before the first editor is requested. A dialog made with a null
    // parent has to be deleted by whoever asked for it.
    dj::view::SmartPlaylistEditor::maker() = [](const QString& path, bool editing, QWidget* parent) {
        return new SmartPlaylistDialog(path, editing, parent);
    };
}

// Serves stored and new rules alike. The row starts as a child of the dialog, but adding it to
// m_rulesLayout moves it to the scroll area's contents widget, which then owns it. It must also
// enter m_rows, or OkPressed would leave its rule out.
void SmartPlaylistDialog::addNewRule(
    const SmartPlaylistSetRules& rule, const QList<QString>& keyNames, const QList<QString>& genreNames)
{
    auto* row = new SmartPlaylistRuleWidget(rule, keyNames, genreNames, this);
    connect(this, &SmartPlaylistDialog::vsyncUpdate, row, &SmartPlaylistRuleWidget::vsyncUpdate);
    connect(row, &SmartPlaylistRuleWidget::removeRule, this, &SmartPlaylistDialog::removeRule);
    m_rulesLayout->addWidget(row);
    m_rows.append(row);
}

void SmartPlaylistDialog::addNewRule()
{
    SmartPlaylistSetRules fresh;
    // 9 and 6 lie one past the last field (8) and the last operator (5), and the row turns them
    // into defaults: field 9 fails its range test and selects the first entry, and operator 6
    // becomes 0, EqualTo.
    fresh.rule = 9;
    fresh.param = 6;
    fresh.period = 0;
    addNewRule(fresh, m_keyNames, m_genreNames);
}

// This runs inside a signal sent by the row itself, from a click on its own button, so the row
// must outlive the call and deleteLater is used. Until it is gone, OK can no longer pick up its
// rule, and the disconnect stops further repaint signals.
void SmartPlaylistDialog::removeRule(SmartPlaylistRuleWidget* row)
{
    disconnect(this, &SmartPlaylistDialog::vsyncUpdate, row, nullptr);
    m_rulesLayout->removeWidget(row);
    m_rows.removeAll(row);
    row->deleteLater();
}

void SmartPlaylistDialog::OkPressed()
{
    if (!m_playlist)
        return;
    // From here each way out has to dispose of the box: queue hands it to the ModalDialogManager,
    // while the name clash and the successful path delete it.
    auto* box = new QMessageBox(QMessageBox::NoIcon, tr("Error"), QString(), QMessageBox::Ok, this);
    QString sheet = lightIfNeeded(QLatin1String(kBoxSheet));
    global_settings.convertStyleSheetPalette(sheet);
    box->setStyleSheet(sheet);
    const auto queue = [box](const QString& text) {
        box->setText(text);
        ModalDialogManager::instance()->addDialog(box);
    };

    const QString name = m_name->text();
    if (name.isEmpty()) {
        queue(tr("Enter a valid file name first!"));
        return;
    }
    // An unchanged name skips the lookup, which would otherwise find the record being edited. With
    // the path "Sets" and the name "Warmup" the candidate is "Sets/Warmup", so the same name under
    // another path is no clash.
    if (name != m_playlist->getName()) {
        const QString candidate = m_playlist->getPath() + QLatin1Char('/') + name;
        if (FPlaylistDatabase::getInstance()->getPlaylistByFullPath(candidate)) {
            box->setText(tr("A playlist with this name already exists!"));
            // Unlike the queued messages, this one must be finished when the call returns, because
            // the box is deleted next. The name is then selected, ready to be typed over.
            dj::view::SkinPrompt::instance().execMessageBox(*box);
            delete box;
            m_name->setFocus();
            m_name->selectAll();
            return;
        }
    }
    // Only the number of rows is tested here; each row filters its own text while it is edited.
    if (m_rows.isEmpty()) {
        queue(tr("Please enter a condition!"));
        return;
    }
    delete box;
    // The list is built anew from the rows, so removed conditions drop out and the order on screen
    // is the order stored.
    QList<SmartPlaylistSetRules> rules;
    for (const SmartPlaylistRuleWidget* row : std::as_const(m_rows))
        rules.append(row->getRule());
    m_playlist->setName(name);
    m_playlist->setSmartPlaylistMatch(SmartPlaylistMatchRules_enum(m_match->currentData().toInt()));
    m_playlist->setLiveRefresh(m_refresh->isChecked());
    m_playlist->setSmartPlayPlaylistSetRules(rules);
    // Accepting comes last so that anything reacting to it finds the record complete.
    accept();
}

} // namespace dj
