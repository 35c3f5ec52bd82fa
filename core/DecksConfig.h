#pragma once

#include <QMetaType>
#include <QString>
#include <array>
#include <cstdint>

class QDomDocument;
class QDomElement;

// A deck layout: stored as a "decks" element under "skin" in config.xml and inside
// controller mapping files.
struct DecksConfig
{
    enum DeckMode_enum : int32_t {
        MODE_2H = 0,
        MODE_2V = 1,
        MODE_4H = 2,
        MODE_4V = 3,
        MODE_2H_BROWSER = 4,
        MODE_4H_BROWSER = 5,
        MODE_PREPARE = 6,
    };
    static constexpr int DECK_MODE_COUNT = 7;

    // What a deck slot holds.
    enum DeckType : int32_t {
        DECK_PLAYER = 0,
        DECK_SAMPLER_4 = 1, // 4 cells, 4 pages
        DECK_SAMPLER_8 = 2, // 8 cells, 2 pages
        DECK_SAMPLER_16 = 3, // 16 cells, 1 page
        DECK_EXTERNAL = 4,
        DECK_DUAL_USE = 5,
    };
    static constexpr int DECK_TYPE_COUNT = 6;
    static constexpr int DECK_COUNT = 4;

    struct Deck
    {
        DeckType type = DECK_PLAYER;
        QString loadName; // a file under the demo folder; empty for none

        friend bool operator==(const Deck&, const Deck&) = default;
    };

    QString name; // controller port name, empty for the program's own layout
    DeckMode_enum mode = MODE_2H;
    bool hasMotorJog = false;
    int maxPitchRange = 0; // percent; 0 when the layout sets no limit
    bool hasDualUsb = false;
    bool showEffects = true;
    bool showMixer = true;
    bool showRecording = true;
    bool loaded = false; // set by LoadDecks when an element was read
    std::array<Deck, DECK_COUNT> decks {};

    // Reads a "decks" element; a null or foreign element leaves the record as it is and
    // returns false. Unknown modes and deck types fall back to 2H and player.
    bool LoadDecks(const QDomElement& element);
    // Appends this layout as a "decks" element to parent.
    void SaveDecks(QDomDocument& document, QDomElement& parent) const;

    // Sampler pages for a deck type (4, 2, 1), 0 for the others.
    static int samplerPages(DeckType type);
    // "2H" ... "Prepare"; empty for other numbers. The inverse gives -1 when unknown.
    static QString modeName(int mode);
    static int modeFromName(const QString& name);

    // Equal layouts; the loaded flag tells how a record came about and takes no part.
    friend bool operator==(const DecksConfig& a, const DecksConfig& b)
    {
        return a.name == b.name && a.mode == b.mode && a.hasMotorJog == b.hasMotorJog
            && a.maxPitchRange == b.maxPitchRange && a.hasDualUsb == b.hasDualUsb && a.showEffects == b.showEffects
            && a.showMixer == b.showMixer && a.showRecording == b.showRecording && a.decks == b.decks;
    }
};

Q_DECLARE_METATYPE(DecksConfig)
