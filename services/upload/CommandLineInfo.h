#pragma once

// The description of one upload: named text properties (file, title, tags, sharing, licence,
// cover, access token).
#include <QMap>
#include <QObject>
#include <QString>

namespace dj::upload {

class CommandLineInfo : public QObject
{
    Q_OBJECT

public:
    explicit CommandLineInfo(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    void setProperty(const QString& name, const QString& value) { m_values.insert(name, value); }
    QString getProperty(const QString& name) const { return m_values.value(name); }

private:
    QMap<QString, QString> m_values;
};

} // namespace dj::upload
