/*
 * Checks how logo_view renders its normal and alternate picture at the screen's pixel ratio, and
 * how dropzone_view turns a drop into a do_action signal. The drop tests build mime data, hand it
 * to a zone and read the signal's arguments: 0 is the action, 1 the channel it is for, 2 the
 * control_value. The data-supported check is static and so shared between zones; a test that sets
 * it has to clear it again.
 */
#include "view/skin/dropzone_view.h"
#include "view/skin/logo_view.h"

#include "SkinTestSupport.h"
#include "core/DragAndDrop.h"
#include "core/global_settings.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using dj::control_value;
using dj::global_settings;
using dj::UIActionEnum;
using dj::view::dropzone_view;
using dj::view::logo_view;

namespace {

class LogoTest : public skintest::SkinTest
{ };

// The zone's own drop handling, as the application-wide filter calls it.
class Zone : public dropzone_view
{
public:
    using dropzone_view::dropzone_view;
    using dropzone_view::dropEvent;
    using dropzone_view::eventFilter;
};

class DropTest : public skintest::SkinTest
{
protected:
    // Calls the zone's handler directly, so no drag-enter has to come first. The event only
    // borrows the mime data; the caller keeps ownership and may drop the same object again.
    static void drop(Zone& zone, QMimeData* mime)
    {
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        zone.dropEvent(&event);
    }
    // Returns a new object that the caller must own, hence the unique_ptr around the results.
    static QMimeData* files(const QStringList& paths)
    {
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        mime->setUrls(urls);
        return mime;
    }
};

} // namespace

TEST_F(LogoTest, RenderNormalAndAlternateAtThePixelRatio)
{
    const qreal r = qApp->devicePixelRatio();
    // Set before the logo is built and left on to the end of the test, so the plain logo further
    // down keeps its #00a4ff accent although the global palette is on.
    global_settings.alternatePalette = true;
    logo_view led(nullptr, "test/logo_led;1;1");
    // The picture is measured in device pixels, the widget limit in logical ones: at a ratio of
    // 1.5 the picture is 9 by 9 while maximumSize stays 6 by 6.
    const int pixels = qRound(6 * r);
    ASSERT_EQ(led.normalImage().size(), QSize(pixels, pixels));
    EXPECT_EQ(led.maximumSize(), QSize(6, 6));
    EXPECT_EQ(led.normalImage().pixelColor(1, 1).name(), "#5632ed");
    EXPECT_EQ(led.alternateImage().pixelColor(1, 1).name(), "#ff8000");
    led.resize(6, 6);
    // Switching between the two pictures must paint what is already rendered, so the count taken
    // here may not grow.
    const int renders = led.renderCount();
    led.setUseAlternateLogo(true);
    EXPECT_EQ(skintest::pixelAt(skintest::render(led, r), 3, 3).name(), "#ff8000");
    led.setUseAlternateLogo(false);
    EXPECT_EQ(skintest::pixelAt(skintest::render(led, r), 3, 3).name(), "#5632ed");
    EXPECT_EQ(led.renderCount(), renders);

    led.ModifiIconSizeRatio(0.5f);
    EXPECT_EQ(led.normalImage().size(), QSize(qRound(pixels * 0.5), qRound(pixels * 0.5)));
    // Rounding happens twice, first to whole device pixels and then back to logical ones. At a
    // ratio of 1.5, 9 * 0.5 = 4.5 becomes 5, and 5 / 1.5 = 3.33 becomes 3.
    EXPECT_EQ(led.maximumSize(), QSize(qRound(qRound(pixels * 0.5) / r), qRound(qRound(pixels * 0.5) / r)));
    EXPECT_FALSE(led.alternateImage().isNull());

    // Without the palette flag the accent stays; a missing alternate file gives the dark image.
    logo_view plain(nullptr, "test/logo_plain");
    EXPECT_EQ(plain.normalImage().pixelColor(1, 1).name(), "#00a4ff");
    logo_view missing(nullptr);
    EXPECT_TRUE(missing.setLogo(":/ResSkin/res/res_skin/vectorial/test/logo_plain.svg", false,
        ":/ResSkin/res/res_skin/vectorial/test/nothing.svg", 1.0));
    EXPECT_EQ(missing.normalImage(true), missing.normalImage(false));
    // A missing normal file makes setLogo fail, whereas the missing alternate file above still
    // counts as success.
    EXPECT_FALSE(missing.setLogo(":/nothing.svg", false, QString(), 1.0));
}

TEST_F(DropTest, DropsLoadSampleOrRefuse)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a.wav");
    const QString b = dir.filePath("b.wav");
    // Empty files are enough, because the load below is expected for a file without any audio in
    // it. Each is closed when its QFile leaves the loop body.
    for (const QString& path : {a, b}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QWidget parent;
    Zone deck(&parent, "1;0");
    deck.resize(100, 100);
    // This spy lives to the end of the test and its count adds up: 1 after the load, 2 after the
    // missing file. The refusals further down are proved by it staying at 2.
    QSignalSpy spy(&deck, &dropzone_view::do_action);

    // Three files load the first.
    std::unique_ptr<QMimeData> three(files({a, b, b}));
    drop(deck, three.get());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.last().at(0).value<UIActionEnum>(), UIActionEnum::load);
    EXPECT_EQ(spy.last().at(2).value<control_value>().text, a);

    // A missing file is reported with its path.
    std::unique_ptr<QMimeData> missing(files({dir.filePath("gone.wav")}));
    drop(deck, missing.get());
    EXPECT_EQ(spy.last().at(0).value<UIActionEnum>(), UIActionEnum::browser_error);
    EXPECT_EQ(spy.last().at(2).value<control_value>().text,
        QString("File %1 does not exist. Please relocate.").arg(dir.filePath("gone.wav")));

    // An empty URL list does nothing.
    auto empty = std::make_unique<QMimeData>();
    empty->setUrls({});
    drop(deck, empty.get());
    EXPECT_EQ(spy.count(), 2);

    // Sampler pad 3002: a local file is sampled, a stream is not.
    Zone pad(&parent, "3002;0");
    QSignalSpy padSpy(&pad, &dropzone_view::do_action);
    std::unique_ptr<QMimeData> stream(files({"/stream/1"}));
    // The text marks the drop as a stream although it also carries a file URL. Nothing exists at
    // that path, yet the pad stays silent instead of reporting a missing file as the deck did.
    stream->setText("TIDAL://");
    drop(pad, stream.get());
    EXPECT_EQ(padSpy.count(), 0);
    std::unique_ptr<QMimeData> local(files({a}));
    drop(pad, local.get());
    ASSERT_EQ(padSpy.count(), 1);
    EXPECT_EQ(padSpy.last().at(0).value<UIActionEnum>(), UIActionEnum::sample_load);
    // A pad gets the path in extra, where a deck's load gets it in text.
    EXPECT_EQ(padSpy.last().at(2).value<control_value>().extra.toString(), a);

    // A deck's loop dropped on the pad becomes a sample on the source deck.
    std::unique_ptr<QMimeData> loop(dj::getMimeDataForDeck(1, QString()));
    drop(pad, loop.get());
    ASSERT_EQ(padSpy.count(), 2);
    EXPECT_EQ(padSpy.last().at(0).value<UIActionEnum>(), UIActionEnum::drag2sample);
    // The action is addressed to deck 1, where the loop comes from; the pad it should land on
    // travels as the number.
    EXPECT_EQ(padSpy.last().at(1).toInt(), 1);
    EXPECT_EQ(padSpy.last().at(2).value<control_value>().number, 3002);

    // Internal drops: same deck, channel 1000, forged sources and empty paths do nothing.
    std::unique_ptr<QMimeData> own(dj::getMimeDataForDeck(1, a));
    drop(deck, own.get());
    Zone thousand(&parent, "1000;0");
    QSignalSpy thousandSpy(&thousand, &dropzone_view::do_action);
    drop(thousand, own.get());
    EXPECT_EQ(thousandSpy.count(), 0);
    Zone deck2(&parent, "2;0");
    QSignalSpy deck2Spy(&deck2, &dropzone_view::do_action);
    std::unique_ptr<QMimeData> blank(dj::getMimeDataForDeck(1, QString()));
    drop(deck2, blank.get());
    // The path is a real file here, so the source number alone must cause the refusal.
    for (int source : {7, -1}) {
        std::unique_ptr<QMimeData> forged(dj::getMimeDataForDeck(source, a));
        drop(deck2, forged.get());
        drop(pad, forged.get());
    }
    EXPECT_EQ(deck2Spy.count(), 0);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(padSpy.count(), 2);
    // The payload that deck 1 refused as its own loads on deck 2, which shows that the refusals
    // above were not due to a broken payload.
    drop(deck2, own.get());
    ASSERT_EQ(deck2Spy.count(), 1);
    EXPECT_EQ(deck2Spy.last().at(2).value<control_value>().text, a);
}

// Files a deck cannot play are taken from the drag and refused with their name and the reason;
// nothing is loaded. Names are given as the file system holds them, in bytes.
TEST_F(DropTest, FilesThatCannotBePlayedAreNamedWithTheReason)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    const auto touch = [](const QByteArray& path) {
        QFile file(QFile::decodeName(path));
        return file.open(QIODevice::WriteOnly);
    };
    const QByteArray plain = root + "/plain.wav";
    ASSERT_TRUE(touch(plain));
    // The byte 0xff cannot occur in UTF-8. The file is created under a plain name and renamed with
    // the system call, since a trip through QString might not give that byte back.
    const QByteArray notUtf8 = root + "/bad \xff name.wav";
    ASSERT_EQ(::rename(plain.constData(), notUtf8.constData()), 0);
    const QByteArray newline = root + "/two\nlines.wav";
    ASSERT_TRUE(touch(root + "/x.wav"));
    ASSERT_EQ(::rename((root + "/x.wav").constData(), newline.constData()), 0);
    const QByteArray dangling = root + "/dangling.wav";
    ASSERT_EQ(::symlink((root + "/gone.wav").constData(), dangling.constData()), 0);
    // Each link names the other. The first can be made before its target exists, because symlink
    // does not look at the target.
    const QByteArray loopA = root + "/loop a.wav";
    const QByteArray loopB = root + "/loop b.wav";
    ASSERT_EQ(::symlink(loopB.constData(), loopA.constData()), 0);
    ASSERT_EQ(::symlink(loopA.constData(), loopB.constData()), 0);
    // The .wav ending keeps the file type from being the reason for the refusal.
    const QByteArray folder = root + "/folder.wav";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QString shown = dir.path();
    struct Case
    {
        const char* what;
        QByteArray path;
        QString text;
    };
    // In the expected texts the bad byte appears as the replacement character and the line break
    // as a backslash and an n, so the message stays readable on one line.
    const Case cases[] = {
        {"not UTF-8", notUtf8, "Cannot play " + shown + QString::fromUtf8("/bad \xEF\xBF\xBD name.wav") + ": its name is not valid UTF-8"},
        {"a line break", newline, "Cannot play " + shown + "/two\\nlines.wav: its name holds a line break"},
        {"a dangling link", dangling,
            "Cannot play " + shown + "/dangling.wav: it is a link to " + shown + "/gone.wav, which does not exist"},
        {"links to each other", loopA, "Cannot play " + shown + "/loop a.wav: it is a link that leads back to itself"},
        {"a folder", folder, "Cannot play " + shown + "/folder.wav: it is a folder, not an audio file"},
    };
    QWidget parent;
    Zone deck(&parent, "1;0");
    deck.resize(100, 100);
    Zone pad(&parent, "3002;0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (Zone* zone : {&deck, &pad}) {
            QSignalSpy spy(zone, &dropzone_view::do_action);
            auto mime = std::make_unique<QMimeData>();
            // The URL is built from percent-encoded bytes, with the slashes left alone, so that
            // 0xff reaches the zone as %FF instead of being changed on the way through a QString.
            mime->setUrls({QUrl::fromEncoded("file://" + c.path.toPercentEncoding("/"))});
            // Taken from the drag, so that the drop can say why.
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
            dropzone_view::setDataSupportedCheck([](const QMimeData*) { return false; });
            // QApplication delivers a drag-enter only to a widget that accepts drops. The check
            // above answers no for any data, so acceptance must come from the zone wanting to
            // explain the refusal.
            static_cast<QWidget*>(zone)->setAcceptDrops(true);
            QApplication::sendEvent(zone, &enter);
            EXPECT_TRUE(enter.isAccepted());
            drop(*zone, mime.get());
            // Cleared before the ASSERT, which leaves the function on failure and would otherwise
            // carry the check into later tests.
            dropzone_view::setDataSupportedCheck(nullptr);
            ASSERT_EQ(spy.count(), 1);
            EXPECT_EQ(spy.last().at(0).value<UIActionEnum>(), UIActionEnum::browser_error);
            EXPECT_EQ(spy.last().at(2).value<control_value>().text, c.text);
        }
    }
    // A file of a type the library does not play is named too.
    ASSERT_TRUE(touch(root + "/notes.txt"));
    std::unique_ptr<QMimeData> text(files({shown + "/notes.txt"}));
    dropzone_view::setDataSupportedCheck([](const QMimeData*) { return false; });
    QSignalSpy spy(&deck, &dropzone_view::do_action);
    drop(deck, text.get());
    dropzone_view::setDataSupportedCheck(nullptr);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.last().at(2).value<control_value>().text,
        "Cannot play " + shown + "/notes.txt: it is not a file type this program plays");
}

TEST_F(DropTest, TheZoneTakesDropsOverWidgetsCoveringIt)
{
    QWidget window;
    window.resize(200, 200);
    Zone zone(&window, "1;0");
    zone.setGeometry(0, 0, 100, 100);
    auto* cover = new QWidget(&window);
    cover->setGeometry(10, 10, 50, 50);
    window.show();
    QSignalSpy spy(&zone, &dropzone_view::do_action);
    QTemporaryDir dir;
    const QString a = dir.filePath("a.wav");
    QFile file(a);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    std::unique_ptr<QMimeData> mime(files({a}));
    QDropEvent inside(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // The point (5, 5) is local to the cover, which sits at (10, 10), so it maps to (15, 15) in
    // the window and lies inside the zone's 100 by 100 area.
    EXPECT_TRUE(zone.eventFilter(cover, &inside));
    EXPECT_EQ(spy.count(), 1);
    QDropEvent outside(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // Now the same local point maps to (155, 155), outside the zone, and the filter must return
    // false so that the event goes on to the cover.
    cover->move(150, 150);
    EXPECT_FALSE(zone.eventFilter(cover, &outside));
}
