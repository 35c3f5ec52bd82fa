#include "core/console_id.h"

namespace dj {

namespace {

bool repliesMatch(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    QString x = a;
    QString y = b;
    for (qsizetype i = 0; i < x.size(); ++i) {
        if (x[i] == u'?' || y[i] == u'?') {
            x[i] = u'0';
            y[i] = u'0';
        }
    }
    return x == y;
}

bool sharesPortName(const QStringList& a, const QStringList& b)
{
    if (a.isEmpty() && b.isEmpty())
        return true;
    for (const QString& name : a) {
        if (b.contains(name))
            return true;
    }
    return false;
}

} // namespace

bool operator==(const console_id& a, const console_id& b)
{
    if (!a.identityReply.isEmpty() && !b.identityReply.isEmpty())
        return repliesMatch(a.identityReply, b.identityReply);
    const bool sameFlags = a.hid == b.hid && a.wheelStop == b.wheelStop && a.dualUsb == b.dualUsb;
    if (a.vid || a.pid || b.vid || b.pid)
        return a.vid == b.vid && a.pid == b.pid && sameFlags;
    return sameFlags && sharesPortName(a.portNames, b.portNames);
}

QString get_string_from_console_id(const console_id& id)
{
    return id.portNames.join(u'@') + u'&' + QString::number(id.vid, 16) + u'&' + QString::number(id.pid, 16) + u'&'
        + id.identityReply + u'&' + (id.hid ? u'1' : u'0') + u'&' + (id.known ? u'1' : u'0');
}

bool& valueForDeviceName(QList<QPair<QString, bool>>& list, const QString& name)
{
    for (auto& entry : list) {
        if (entry.first == name)
            return entry.second;
    }
    list.append(qMakePair(name, false));
    return list.last().second;
}

} // namespace dj
