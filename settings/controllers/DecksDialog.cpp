/*
 * Builds a small form with two boxes of four decks each and turns the picks into a pair of
 * zero-based indices. A caller fills the boxes through setDecks, runs the dialog through the
 * replaceable runner and then reads getDecks. The combo boxes hold the only state, and OK and
 * Cancel merely set the dialog's result, so getDecks gives the boxes' current picks after either
 * one and the caller has to look at the result.
 */
#include "settings/controllers/DecksDialog.h"

#include "core/global_settings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace dj {

namespace {

const char* const kDecksDialogSheet
    = "QDialog { background: #000000; }\n"
      "QLabel { font-family: roboto; font-size: 13px; color: #b3b3b3; }\n"
      "QComboBox { color: #b3b3b3; background: #191919; border: 1px solid #000000; min-height: 24px; padding-left: 4px; }\n"
      "QComboBox:hover { background: #2b2b2b; color: #ffffff; }";
const char* const kDecksButtonSheet
    = "QPushButton { background-color: #191919; border: 1px solid #60b1d6; color: #b3b3b3; font-weight: bold;"
      " font-size: 12px; }\n"
      "QPushButton:hover { background-color: #2b2b2b; color: #ffffff; }\n"
      "QPushButton:pressed { background-color: #141414; color: #4C4C4C; }";

} // namespace

DecksDialog::DecksDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DecksDialog"));
    setWindowTitle(tr("Decks"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(10);
    grid->addWidget(new QLabel(tr("Select the target deck from the incoming MIDI commands."), this), 0, 0, 1, 5);
    grid->addWidget(new QLabel(tr("MIDI 1"), this), 1, 0);
    grid->addWidget(new QLabel(tr("MIDI 2"), this), 2, 0);
    m_deck1 = new QComboBox(this);
    m_deck1->setObjectName(QStringLiteral("_deck1_combo"));
    m_deck2 = new QComboBox(this);
    m_deck2->setObjectName(QStringLiteral("_deck2_combo"));
    // Items go in by deck number, so an index is the deck less one: "Quvara 3" is index 2.
    for (QComboBox* box : {m_deck1, m_deck2})
        for (int deck = 1; deck <= 4; ++deck)
            box->addItem(QStringLiteral("Quvara %1").arg(deck));
    grid->addWidget(m_deck1, 1, 2, 1, 3);
    grid->addWidget(m_deck2, 2, 2, 1, 3);
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    QString buttons = global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kDecksButtonSheet));
    global_settings.convertStyleSheetPalette(buttons);
    for (QPushButton* b : {ok, cancel}) {
        b->setFixedSize(90, 30);
        b->setStyleSheet(buttons);
    }
    grid->addWidget(ok, 3, 3);
    grid->addWidget(cancel, 3, 4);
    connect(ok, &QPushButton::released, this, &QDialog::accept);
    connect(cancel, &QPushButton::released, this, &QDialog::reject);
    setStyleSheet(global_settings.convertStyleSheetIfLightTheme(QString::fromLatin1(kDecksDialogSheet)));
}

void DecksDialog::setDecks(int first, int second)
{
    // A new combo box stands on its first item, so setDecks(-1, -1) on a new dialog gives the pair
    // 0, 1.
    if (first != -1)
        m_deck1->setCurrentIndex(first);
    m_deck2->setCurrentIndex(second == -1 ? 1 : second);
}

QPair<int, int> DecksDialog::getDecks() const
{
    return {m_deck1->currentIndex(), m_deck2->currentIndex()};
}

DecksDialog::Runner& DecksDialog::runner()
{
    // One runner serves all dialogs: it is made on the first call and returned by reference, so an
    // assignment to it lasts until the next one.
    static Runner run = [](DecksDialog& dialog) { return dialog.exec(); };
    return run;
}

} // namespace dj
