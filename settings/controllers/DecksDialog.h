#pragma once

// Which program decks a controller's two MIDI decks address ("Quvara 1" to "Quvara 4").
#include <QDialog>
#include <QPair>
#include <functional>

class QComboBox;

namespace dj {

class DecksDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DecksDialog(QWidget* parent = nullptr);

    // Combo indices 0-3; a first of -1 leaves the first combo, a second of -1 shows "Quvara 2".
    void setDecks(int first, int second);
    QPair<int, int> getDecks() const;
    QComboBox* getDeck1ComboBox() const { return m_deck1; }
    QComboBox* getDeck2ComboBox() const { return m_deck2; }

    // How the page runs the dialog (modally); tests replace it to answer it.
    using Runner = std::function<int(DecksDialog& dialog)>;
    static Runner& runner();

private:
    QComboBox* m_deck1 = nullptr;
    QComboBox* m_deck2 = nullptr;
};

} // namespace dj
