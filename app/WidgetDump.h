#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace dj::main {

// Developer switch for tests that drive the running program from outside: with
// QUVARA_WIDGET_DUMP naming a file, SIGUSR1 makes the program rewrite that file with every
// visible widget a person could read or press (object name, class, deck, visible text,
// tooltip, state, global geometry; the tabs of tab bars and the entries of open menus too),
// as one JSON document whose "serial" counts the requests.
class WidgetDump : public QObject
{
    Q_OBJECT

public:
    // Installed only when the variable is set; nullptr otherwise.
    static WidgetDump* installFromEnvironment(QObject* parent);

    WidgetDump(QString path, QObject* parent);
    ~WidgetDump() override;

    // The document the file receives, for the widgets on screen now.
    static QByteArray snapshot(int serial);
    bool write();

private:
    void readSignal();

    QString m_path;
    int m_serial = 0;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace dj::main
