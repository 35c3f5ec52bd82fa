#include "core/DecksConfig.h"

#include "core/NameTable.h"

#include <QDomDocument>
#include <QDomElement>
#include <array>

namespace {

constexpr std::array<const char*, DecksConfig::DECK_MODE_COUNT> kModeNames = {
    "2H",
    "2V",
    "4H",
    "4V",
    "2H_Browser",
    "4H_Browser",
    "Prepare",
};
constexpr std::array<const char*, DecksConfig::DECK_TYPE_COUNT> kTypeNames = {
    "player",
    "sampler4",
    "sampler8",
    "sampler16",
    "external",
    "dual",
};

const QString kDecks = QStringLiteral("decks");
const QString kDeck = QStringLiteral("deck");

QString decksBoolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

bool decksReadBool(const QDomElement& e, const QString& attr, bool fallback)
{
    if (!e.hasAttribute(attr))
        return fallback;
    const QString v = e.attribute(attr).trimmed();
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1");
}

DecksConfig::DeckType decksReadType(const QString& text)
{
    const int named = dj::indexOfName(kTypeNames, text, Qt::CaseInsensitive);
    if (named >= 0)
        return static_cast<DecksConfig::DeckType>(named);
    bool ok = false;
    const int code = text.toInt(&ok);
    if (ok && code >= 0 && code < DecksConfig::DECK_TYPE_COUNT)
        return static_cast<DecksConfig::DeckType>(code);
    return DecksConfig::DECK_PLAYER;
}

} // namespace

QString DecksConfig::modeName(int mode)
{
    if (mode < 0 || mode >= DECK_MODE_COUNT)
        return {};
    return QString::fromLatin1(kModeNames[static_cast<size_t>(mode)]);
}

int DecksConfig::modeFromName(const QString& name)
{
    return dj::indexOfName(kModeNames, name, Qt::CaseInsensitive);
}

int DecksConfig::samplerPages(DeckType type)
{
    switch (type) {
    case DECK_SAMPLER_4:
        return 4;
    case DECK_SAMPLER_8:
        return 2;
    case DECK_SAMPLER_16:
        return 1;
    default:
        return 0;
    }
}

bool DecksConfig::LoadDecks(const QDomElement& element)
{
    if (element.isNull() || element.tagName() != kDecks)
        return false;
    DecksConfig c;
    c.name = element.attribute(QStringLiteral("name"));
    const int m = modeFromName(element.attribute(QStringLiteral("mode")));
    c.mode = m < 0 ? MODE_2H : static_cast<DeckMode_enum>(m);
    c.hasMotorJog = decksReadBool(element, QStringLiteral("hasMotorJog"), false);
    bool ok = false;
    const int range = element.attribute(QStringLiteral("maxPitchRange")).toInt(&ok);
    c.maxPitchRange = ok && range > 0 ? range : 0;
    c.hasDualUsb = decksReadBool(element, QStringLiteral("hasDualUsb"), false);
    c.showEffects = decksReadBool(element, QStringLiteral("effects"), true);
    c.showMixer = decksReadBool(element, QStringLiteral("mixer"), true);
    c.showRecording = decksReadBool(element, QStringLiteral("recording"), true);
    for (QDomElement d = element.firstChildElement(kDeck); !d.isNull(); d = d.nextSiblingElement(kDeck)) {
        const int number = d.attribute(QStringLiteral("number")).toInt(&ok);
        if (!ok || number < 1 || number > DECK_COUNT)
            continue;
        Deck& deck = c.decks[static_cast<size_t>(number - 1)];
        deck.type = decksReadType(d.attribute(QStringLiteral("type")));
        deck.loadName = d.attribute(QStringLiteral("load"));
    }
    c.loaded = true;
    *this = c;
    return true;
}

void DecksConfig::SaveDecks(QDomDocument& document, QDomElement& parent) const
{
    QDomElement e = document.createElement(kDecks);
    e.setAttribute(QStringLiteral("name"), name);
    e.setAttribute(QStringLiteral("mode"), modeName(mode).isEmpty() ? modeName(MODE_2H) : modeName(mode));
    e.setAttribute(QStringLiteral("hasMotorJog"), decksBoolText(hasMotorJog));
    e.setAttribute(QStringLiteral("maxPitchRange"), maxPitchRange);
    e.setAttribute(QStringLiteral("hasDualUsb"), decksBoolText(hasDualUsb));
    e.setAttribute(QStringLiteral("effects"), decksBoolText(showEffects));
    e.setAttribute(QStringLiteral("mixer"), decksBoolText(showMixer));
    e.setAttribute(QStringLiteral("recording"), decksBoolText(showRecording));
    for (int i = 0; i < DECK_COUNT; ++i) {
        const Deck& deck = decks[static_cast<size_t>(i)];
        QDomElement d = document.createElement(kDeck);
        d.setAttribute(QStringLiteral("number"), i + 1);
        const int type = deck.type >= 0 && deck.type < DECK_TYPE_COUNT ? deck.type : DECK_PLAYER;
        d.setAttribute(QStringLiteral("type"), QLatin1String(kTypeNames[static_cast<size_t>(type)]));
        d.setAttribute(QStringLiteral("load"), deck.loadName);
        e.appendChild(d);
    }
    parent.appendChild(e);
}
