/*
 * Reads the catalogue of mappable actions from XML and answers whether an action is in it.
 * loadMappingActions picks the file, readMappingActions turns its elements into entries, and
 * parseMappingValueList expands their value lists. The result goes into globalMappingActionList,
 * which isMappableAction searches, so loading has to come first. Rows with an unknown control type
 * or action are left out without stopping the read.
 */
#include "midi/MappingAction.h"

#include "core/paths.h"
#include "core/global_settings.h"

#include <QDomDocument>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace dj {

QList<MappingAction> globalMappingActionList;

namespace {

Q_LOGGING_CATEGORY(lcCatalogue, "quvara.midi.catalogue")

constexpr qint64 kMaxCatalogueBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxRangeItems = 1024;

std::optional<double> readNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?\d+(\.\d+)?$)"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}

// An optional sign, digits with an optional decimal part, or such a number "/" another.
std::optional<double> readItem(const QString& item)
{
    const QString text = item.trimmed();
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return readNumber(text);
    const auto top = readNumber(text.left(slash).trimmed());
    // Only the first slash divides: "-1/4" gives -0.25, while "1/2/3" leaves "2/3" as the lower
    // part, which is no number, so the item is refused.
    const auto bottom = readNumber(text.mid(slash + 1).trimmed());
    if (!top || !bottom || *bottom == 0.0)
        return std::nullopt;
    return *top / *bottom;
}

std::optional<MappingControlType_enum> readControlType(const QString& text)
{
    if (text == QLatin1String("button"))
        return MAPPING_CONTROL_BUTTON;
    if (text == QLatin1String("knob"))
        return MAPPING_CONTROL_KNOB;
    if (text == QLatin1String("encoder"))
        return MAPPING_CONTROL_ENCODER;
    if (text == QLatin1String("output"))
        return MAPPING_CONTROL_OUTPUT;
    return std::nullopt;
}

std::optional<UIActionEnum> actionByExactName(const QString& name)
{
    // The whole name must match, including case.
    const QByteArray utf8 = name.toUtf8();
    for (const UIActionRow& row : actionTable()) {
        if (utf8 == row.name)
            return row.id;
    }
    return std::nullopt;
}

} // namespace

// "1...3;1/2" gives 1, 2, 3 and 0.5. Range items are labelled with their number, a single item
// with its text as written, here "1/2". Items that cannot be read are skipped and the rest kept.
QList<QPair<QString, double>> parseMappingValueList(const QString& text)
{
    QList<QPair<QString, double>> items;
    for (const QString& item : text.split(u';', Qt::SkipEmptyParts)) {
        if (item.contains(QLatin1String("..."))) {
            const QStringList parts = item.split(QStringLiteral("..."), Qt::SkipEmptyParts);
            if (parts.size() != 2)
                continue;
            bool okA = false, okB = false;
            const qlonglong a = parts[0].trimmed().toLongLong(&okA);
            const qlonglong b = parts[1].trimmed().toLongLong(&okB);
            // Refuses descending ranges and those above 1024 items: "0...1023" is expanded,
            // "0...1024" is dropped whole.
            if (!okA || !okB || b < a || b - a >= kMaxRangeItems)
                continue;
            for (qlonglong n = a; n <= b; ++n)
                items.append({QString::number(n), double(n)});
            continue;
        }
        if (const auto number = readItem(item))
            items.append({item, *number});
    }
    return items;
}

QList<MappingAction> readMappingActions(const QString& path)
{
    QList<MappingAction> list;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCatalogue) << "cannot read" << path << file.errorString();
        return list;
    }
    // Checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > kMaxCatalogueBytes) {
        qCWarning(lcCatalogue) << "refused" << path << "of" << file.size() << "bytes";
        return list;
    }
    QDomDocument document;
    QString message;
    int line = 0;
    if (!document.setContent(QString::fromUtf8(file.readAll()), &message, &line)) {
        qCWarning(lcCatalogue) << "cannot parse" << path << message << "line" << line;
        return list;
    }
    const QDomElement root = document.documentElement();
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        // A comment or text node becomes a null element with empty attributes, so the control type
        // check below skips it.
        const QDomElement e = node.toElement();
        const auto type = readControlType(e.attribute(QStringLiteral("controlType")));
        if (!type)
            continue;
        MappingAction entry;
        entry.controlType = *type;
        entry.shortText = e.attribute(QStringLiteral("shortText"));
        entry.longText = e.attribute(QStringLiteral("longText"));
        entry.noAssignment = e.attribute(QStringLiteral("noAssignment")) == QLatin1String("true");
        const auto action = actionByExactName(e.attribute(QStringLiteral("action")));
        if (!action)
            continue;
        entry.action = *action;
        entry.actionValue = get_value_by_string_value(e.attribute(QStringLiteral("actionValue")));
        entry.parameter1Text = e.attribute(QStringLiteral("parameter1Text"));
        bool ok = false;
        entry.channelMultiplier = e.attribute(QStringLiteral("channelMultiplier")).toInt(&ok);
        if (!ok)
            entry.channelMultiplier = 0;
        entry.valueList = parseMappingValueList(e.attribute(QStringLiteral("valueList")));
        // A row with a value list sets one of those values, whatever kind the actionValue text
        // gave.
        if (!entry.valueList.isEmpty())
            entry.actionValue.kind = CONTROL_SET;
        list.append(entry);
    }
    return list;
}

void loadMappingActions()
{
    QString path = QStringLiteral(":/midi/mapping/mappingActions.xml");
    // The user's file replaces the built-in catalogue as a whole; the two are not merged. It is
    // used only when loading from files is switched on and the file exists.
    if (LoadConfigFromFile()) {
        const QString user = get_user_directory() + QStringLiteral("/mappingActions.xml");
        if (QFile::exists(user))
            path = user;
    }
    // Appends without clearing, so this should run once: a second call would add the rows again.
    globalMappingActionList.append(readMappingActions(path));
}

bool isMappableAction(UIActionEnum action)
{
    // False for every action while the list is empty, as it is before loading or after a failed
    // read.
    return std::any_of(globalMappingActionList.cbegin(), globalMappingActionList.cend(),
        [&](const MappingAction& entry) { return entry.action == action; });
}

} // namespace dj
