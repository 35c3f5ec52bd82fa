// quvara_mock_services: the update catalogue and the two usage endpoints on 127.0.0.1, for a
// look at the update offer, the news and the usage reports with `make run`. It prints the
// config.xml lines that point a profile at it and one line per usage report it receives.
#include "support/MockHttpServer.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quvara::test::MockHttpServer server;
    const QString base = server.url(QString());
    const QByteArray catalogue = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<catalogue>
  <versions>
    <version soft="quvara" os="LINUX"><number>9.0</number><url>%1/download</url>
      <changelogUrl>%1/notes</changelogUrl><imgURL>%1/picture.svg</imgURL><date>January 1, 2027</date></version>
  </versions>
  <news_v2 id="1" language="default"><html>%1/news</html></news_v2>
  <notifications>
    <target name="academy" id="1"><text>Learn the basics in the academy.</text></target>
    <target name="help" id="1"><text>%1/help</text></target>
  </notifications>
</catalogue>
)")
                                     .arg(base)
                                     .toUtf8();
    server.route("/quvara.xml", {200, "application/xml", catalogue});
    server.route("/notes", {200, "text/html", "<h2>Quvara 9.0</h2><p>Everything is faster.</p>"});
    server.route("/news", {200, "text/html", "<h2>Hello from the mock</h2><p>This news came from "
                                             "quvara_mock_services. <a href=\"cmd://showfx\">Show effects</a></p>"});
    server.route("/help", {200, "text/html", "Press <b>?</b> for help."});
    server.route("/download", {200, "text/html", "<p>Quvara 9.0 would be here.</p>"});
    server.route("/mp/collect", {204, "text/plain", {}});
    server.route("/trackers.php", {200, "text/plain", QByteArray(40, '0')});

    QTextStream out(stdout);
    out << "Add to <general> of ~/Documents/Quvara/config.xml (usage reports only with the last four):\n"
        << "  <update-catalogue-url>" << base << "/quvara.xml</update-catalogue-url>\n"
        << "  <last-update></last-update>\n"
        << "  <analytics-endpoint>" << base << "</analytics-endpoint>\n"
        << "  <analytics-measurement-id>G-MOCK000000</analytics-measurement-id>\n"
        << "  <analytics-api-secret>mock-secret</analytics-api-secret>\n"
        << "  <tracker-endpoint>" << base << "/trackers.php</tracker-endpoint>\n"
        << "  <usage-choices-version>1</usage-choices-version><analytics>1</analytics><quvara-tracker>1</quvara-tracker>\n"
        << Qt::flush;
    qsizetype shown = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (; shown < server.received().size(); ++shown) {
            const auto& request = server.received()[shown];
            out << request.line.split(' ').value(1).split('?').value(0) << " " << request.body.left(400) << "\n"
                << Qt::flush;
        }
    });
    poll.start(200);
    return app.exec();
}
