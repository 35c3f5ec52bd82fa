/*
 * Checks what the tag readers return for small audio files and pack descriptions built on the
 * spot. A typical case writes a file into the fixture's folder, puts chosen frames, pictures or
 * raw bytes in it, and reads it back through read(), which goes to the shared TagsManagement
 * instance. TagLib objects live in inner blocks or in mp3With, so the file is saved and closed
 * before a reader opens it. TearDown drops the shared instance, so the next test starts with a new
 * one. The free helpers build the frames and byte payloads that the cases combine.
 */
#include "TagTestFiles.h"
#include "support/AudioFileFixture.h"
#include "support/TestHome.h"
#include "support/WavFixture.h"
#include "dbase/Track.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include "core/global_settings.h"

#include <taglib/asffile.h>
#include <taglib/id3v2tag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>

using namespace quvara::test;
using dj::audio::TagsManagement;

namespace {

class TagReadersTest : public ::testing::Test
{
protected:
    // mkpath also succeeds when the folder is already there, and nothing here empties it. Tests
    // that reuse a file name therefore remove the file or overwrite it first.
    void SetUp() override
    {
        folder = testHome() + QStringLiteral("/music");
        QDir().mkpath(folder);
    }
    void TearDown() override { TagsManagement::deleteInstance(); }

    // An MP3 whose ID3v2.4 tag the callback fills.
    QString mp3With(const std::function<void(TagLib::ID3v2::Tag*)>& fill, const QString& name = "t.mp3")
    {
        const QString path = folder + u'/' + name;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void
        // and this one returns the path.
        EXPECT_TRUE(writeAudioFile(path, AudioFileKind::Mp3, 0.3));
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        // Passing true creates the tag when the file has none, so the callback gets a tag it can
        // fill. The file object keeps ownership of it.
        fill(file.ID3v2Tag(true));
        // StripOthers removes other kinds of tag, leaving ID3v2 as the one source a reader can
        // take values from.
        file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4);
        return path;
    }

    QString folder;
};

// Encodes a single-colour square in memory. PNG is lossless, so one decoded pixel is enough to
// tell exactly which picture a reader chose.
QByteArray pngOf(int side, Qt::GlobalColor color)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// The explicit length matters: payloads such as le32(5) contain zero bytes, which would end a C
// string early.
TagLib::ByteVector bytes(const QByteArray& data)
{
    return TagLib::ByteVector(data.constData(), unsigned(data.size()));
}

void addText(TagLib::ID3v2::Tag* tag, const char* id, const char* text)
{
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::Latin1);
    frame->setText(text);
    // The tag takes ownership of the frame, so it must not be deleted here; the same holds in the
    // two helpers below.
    tag->addFrame(frame);
}

// Stores arbitrary bytes under a description, which is how the private values in these tests are
// labelled.
void addGeob(TagLib::ID3v2::Tag* tag, const char* description, const QByteArray& payload)
{
    auto* geob = new TagLib::ID3v2::GeneralEncapsulatedObjectFrame();
    geob->setDescription(description);
    geob->setObject(bytes(payload));
    tag->addFrame(geob);
}

// Frames keep the order in which they are added, and the ratings test depends on that order.
void addPopm(TagLib::ID3v2::Tag* tag, const QString& email, int rating)
{
    auto* popm = new TagLib::ID3v2::PopularimeterFrame();
    popm->setEmail(TagLib::String(email.toUtf8().constData(), TagLib::String::UTF8));
    popm->setRating(rating);
    tag->addFrame(popm);
}

// Gives the four bytes lowest first whatever the host's byte order: 5 becomes 05 00 00 00. Serves
// both the private tag numbers and the RIFF chunk sizes.
QByteArray le32(qint32 value)
{
    QByteArray out(4, 0);
    qToLittleEndian(value, out.data());
    return out;
}

} // namespace

TEST_F(TagReadersTest, DispatchBySuffix)
{
    // The upper-case suffix must lead to the same reader as a lower-case one.
    const QString upper = mp3With([](TagLib::ID3v2::Tag* t) { t->setTitle("Upper"); }, "Song.MP3");
    EXPECT_EQ(read(upper).title, "Upper");

    // The same bytes under another suffix lose their title, which shows that the suffix and not
    // the content selects the reader. The file name is filled in all the same.
    const QString aac = folder + "/song.aac";
    QFile::copy(upper, aac);
    const dj::AudioMediaInfo info = read(aac);
    EXPECT_TRUE(info.title.isEmpty());
    EXPECT_EQ(info.fileName, "song.aac");

    // This test never writes the pack, so the genre has to come from the path alone.
    const dj::AudioMediaInfo pack = read(folder + "/pack.djz");
    EXPECT_EQ(pack.genre, "SamplePack");
    EXPECT_TRUE(pack.title.isEmpty());
}

TEST_F(TagReadersTest, Id3v2HidesId3v1AndFillsEmptyFields)
{
    // The unrelated object frame keeps the ID3v2 tag from being empty, as TagLib does not write an
    // empty one. The tag then exists but has no title.
    const QString path = mp3With([](TagLib::ID3v2::Tag* t) { addGeob(t, "OTHER", "x"); });
    {
        TagLib::MPEG::File file(QFile::encodeName(path).constData());
        file.ID3v1Tag(true)->setTitle("from v1");
        // DoNotDuplicate is essential: by default TagLib copies ID3v1 values into the empty ID3v2
        // fields on saving, and the title would then be found in both tags.
        file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v4,
            TagLib::File::DoNotDuplicate);
    }
    dj::AudioMediaInfo info;
    info.title = "initial";
    // Called directly instead of through read(), which starts from a fresh info. Here the title is
    // preset, so an empty result proves that the reader overwrote it.
    TagsManagement::getInstance()->readTags(path, &info, false);
    EXPECT_TRUE(info.title.isEmpty());
    EXPECT_EQ(info.year, "0");
    EXPECT_EQ(info.trackNumber, "0");

    // Without an ID3v2 tag the ID3v1 tag is read; its bytes as UTF-8 when they are, else Latin-1.
    for (const auto& [raw, expected] :
        {std::pair {QByteArray("Caf\xc3\xa9"), QString("Café")}, std::pair {QByteArray("Caf\xe9"), QString("Café")}}) {
        const QString v1 = folder + "/v1.mp3";
        QFile::remove(v1);
        ASSERT_TRUE(writeAudioFile(v1, AudioFileKind::Mp3, 0.3));
        {
            TagLib::MPEG::File file(QFile::encodeName(v1).constData());
            // Declaring the bytes Latin-1 maps each one to a single character, so they reach the
            // tag unchanged. C3 A9 is valid UTF-8 for é, while a lone E9 is not and has to be
            // taken as Latin-1.
            file.ID3v1Tag(true)->setTitle(TagLib::String(raw.constData(), TagLib::String::Latin1));
            file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripOthers);
        }
        const dj::AudioMediaInfo v1Info = read(v1);
        EXPECT_EQ(v1Info.title, expected);
        // ID3v1 has no composer field, so nothing may turn up here.
        EXPECT_TRUE(v1Info.composer.isEmpty());
    }
}

TEST_F(TagReadersTest, TextEncodingsOfId3v2Frames)
{
    for (const TagLib::String::Type encoding :
        {TagLib::String::UTF16BE, TagLib::String::UTF8, TagLib::String::UTF16, TagLib::String::Latin1}) {
        SCOPED_TRACE(int(encoding));
        const QString path = mp3With([&](TagLib::ID3v2::Tag* t) {
            auto* title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", encoding);
            // The text is decoded from UTF-8 once and is the same each time; the frame's own
            // encoding decides which bytes end up in the file.
            title->setText(TagLib::String("Caf\xc3\xa9", TagLib::String::UTF8));
            t->addFrame(title);
        });
        EXPECT_EQ(read(path).title, QStringLiteral("Caf\u00e9"));
    }
}

TEST_F(TagReadersTest, PopularimeterRatings)
{
    // Taken from the settings rather than written out, so the test follows whatever address the
    // reader treats as its own.
    const QString own = dj::global_settings.general.get().ratingEmail;
    struct Case
    {
        QList<std::pair<QString, int>> frames;
        int rating;
    };
    // The expected stars fit 255 split into five steps of 51, rounded up: 51 gives 1, 52 and 64
    // give 2, 255 gives 5. A frame with the own address wins whether it comes first or last; when
    // none has it, the last frame counts, so 255 followed by 64 gives 2.
    const Case cases[] = {
        {{{"x", 0}}, 0},
        {{{"x", 1}}, 1},
        {{{"x", 51}}, 1},
        {{{"x", 52}}, 2},
        {{{"x", 255}}, 5},
        {{{own, 255}, {"x", 64}}, 5},
        {{{"x", 64}, {own, 255}}, 5},
        {{{"x", 255}, {"y", 64}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "expected " << c.rating);
        const QString path = mp3With([&](TagLib::ID3v2::Tag* t) {
            for (const auto& [email, rating] : c.frames)
                addPopm(t, email, rating);
        });
        EXPECT_EQ(read(path).rating, c.rating);
    }
}

TEST_F(TagReadersTest, TempoTextsAndPrivateNumbers)
{
    struct Case
    {
        const char* tbpm;
        float bpm;
    };
    // Tempos from 40 to 300 are accepted, both ends included, and anything else reads as 0. A
    // decimal comma is refused rather than cut to 128. The last three texts cover values that are
    // not finite, or that no longer fit once narrowed to float.
    const Case cases[] = {{"128.5", 128.5f}, {"128,5", 0.0f}, {"35", 0.0f}, {"301", 0.0f}, {"40", 40.0f},
        {"300", 300.0f}, {"nan", 0.0f}, {"inf", 0.0f}, {"1e308", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tbpm);
        const QString path = mp3With([&](TagLib::ID3v2::Tag* t) { addText(t, "TBPM", c.tbpm); });
        EXPECT_EQ(read(path).bpm, c.bpm);
    }

    // A key without a waveform does not count; outside values are ignored.
    const QString keyOnly = mp3With([](TagLib::ID3v2::Tag* t) { addGeob(t, "QUVARA_KEY_DATA", le32(5)); });
    // -1 stands for no key. The value 5 itself is not the reason for the refusal, the missing
    // waveform is.
    EXPECT_EQ(read(keyOnly).key, -1);
    const QByteArray waveform(8192, 'a');
    const QString bad = mp3With([&](TagLib::ID3v2::Tag* t) {
        // A waveform of accepted size comes first, so the key and rating below are refused for
        // their values and not because the waveform is missing.
        addGeob(t, "QUVARA_WAVEFORM_DATA", waveform);
        addGeob(t, "QUVARA_KEY_DATA", le32(99));
        addGeob(t, "QUVARA_FIRST_BEAT_DATA", QByteArray(4, 0));
        addGeob(t, "QUVARA_RATING_DATA", le32(9));
    });
    const dj::AudioMediaInfo info = read(bad);
    EXPECT_EQ(info.key, -1);
    EXPECT_EQ(info.firstBeat, 0.0);
    EXPECT_EQ(info.rating, 0);
    EXPECT_EQ(info.waveform, waveform);

    // One byte less than the 8192 accepted above, and 10 MiB: both must leave the waveform empty
    // rather than shortened or padded.
    for (const int size : {8191, 10 * 1024 * 1024}) {
        const QString odd = mp3With([&](TagLib::ID3v2::Tag* t) {
            addGeob(t, "QUVARA_WAVEFORM_DATA", QByteArray(size, 'b'));
        });
        EXPECT_TRUE(read(odd).waveform.isEmpty()) << size;
    }
}

TEST_F(TagReadersTest, CoverOnlyReads)
{
    // Each image has its own colour, so the colour of a cover identifies the picture it came from.
    const QByteArray red = pngOf(4, Qt::red);
    const QByteArray blue = pngOf(4, Qt::blue);
    const QByteArray green = pngOf(4, Qt::green);

    // MP3: the first APIC frame only, and only with a MIME type.
    const QString mp3 = mp3With([&](TagLib::ID3v2::Tag* t) {
        // This frame has picture data but no MIME type. The usable one after it must not be tried,
        // so the result is no cover at all.
        auto* empty = new TagLib::ID3v2::AttachedPictureFrame();
        empty->setPicture(bytes(red));
        t->addFrame(empty);
        auto* good = new TagLib::ID3v2::AttachedPictureFrame();
        good->setMimeType("image/png");
        good->setPicture(bytes(blue));
        t->addFrame(good);
    });
    EXPECT_TRUE(read(mp3, true).cover.isNull());

    // FLAC: the last front cover, else the last back cover, else the first picture.
    struct Case
    {
        QList<int> types;
        QColor expected;
    };
    const QByteArray images[] = {red, blue, green};
    // Picture i uses images[i]; type 3 is a front cover and 4 a back cover. In {4, 3, 3} the last
    // front cover is the third picture, green. In {0, 4} the back cover is blue. {0, 5} has
    // neither, so the first picture, red, is used.
    const Case cases[] = {{{4, 3, 3}, Qt::green}, {{0, 4}, Qt::blue}, {{0, 5}, Qt::red}};
    for (const Case& c : cases) {
        const QString flac = folder + "/cover.flac";
        QFile::remove(flac);
        ASSERT_TRUE(writeAudioFile(flac, AudioFileKind::Flac, 0.3));
        {
            TagLib::FLAC::File file(QFile::encodeName(flac).constData());
            for (int i = 0; i < c.types.size(); ++i) {
                auto* picture = new TagLib::FLAC::Picture();
                picture->setType(TagLib::FLAC::Picture::Type(c.types[i]));
                picture->setMimeType("image/png");
                picture->setData(bytes(images[i]));
                // The file takes ownership of the picture, as the Vorbis comment does further
                // down.
                file.addPicture(picture);
            }
            file.save();
        }
        const QImage cover = read(flac, true).cover;
        // Fatal on purpose, since pixel() needs an image that is not null.
        ASSERT_FALSE(cover.isNull());
        EXPECT_EQ(QColor(cover.pixel(0, 0)), c.expected);
    }

    // Ogg: the first picture whatever its type.
    const QString ogg = folder + "/cover.ogg";
    ASSERT_TRUE(writeAudioFile(ogg, AudioFileKind::OggVorbis, 0.3));
    {
        TagLib::Ogg::Vorbis::File file(QFile::encodeName(ogg).constData());
        for (const QByteArray& image : {red, blue}) {
            auto* picture = new TagLib::FLAC::Picture();
            picture->setType(TagLib::FLAC::Picture::Other);
            picture->setMimeType("image/png");
            picture->setData(bytes(image));
            file.tag()->addPicture(picture);
        }
        file.save();
    }
    EXPECT_EQ(QColor(read(ogg, true).cover.pixel(0, 0)), QColor(Qt::red));

    // A picture declaring 100,000 x 100,000 pixels gives no cover.
    QByteArray huge = red;
    // A PNG starts with an 8-byte signature, then the header chunk's length and type, 4 bytes
    // each. Width therefore sits at offset 16 and height at 20, both big-endian. Decoded at 4
    // bytes a pixel, the declared size would need 40 GB.
    qToBigEndian<quint32>(100000, huge.data() + 16);
    qToBigEndian<quint32>(100000, huge.data() + 20);
    const QString hugeMp3 = mp3With([&](TagLib::ID3v2::Tag* t) {
        auto* apic = new TagLib::ID3v2::AttachedPictureFrame();
        apic->setMimeType("image/png");
        apic->setPicture(bytes(huge));
        t->addFrame(apic);
    }, "huge.mp3");
    EXPECT_TRUE(read(hugeMp3, true).cover.isNull());
}

TEST_F(TagReadersTest, Mp4AndAsfSpecifics)
{
    const QString m4a = folder + "/t.m4a";
    // Checked before anything is written: lacking either encoder skips both halves of the test.
    if (!canEncode(AudioFileKind::M4a) || !canEncode(AudioFileKind::Wma))
        GTEST_SKIP() << "no AAC or WMA encoder in this FFmpeg";
    struct Case
    {
        const char* what;
        std::optional<QByteArray> privateBpm;
        float expected;
    };
    QByteArray exact(4, 0);
    const float value = 127.5f;
    // Copies the float's raw bits, unlike the ASF values below, which are digits written as text.
    std::memcpy(exact.data(), &value, 4);
    // The standard tempo of 128 is written in each case. A valid private value takes precedence
    // over it, and a private value of the wrong length gives 0 instead of falling back to 128.
    const Case cases[] = {{"tmpo alone", std::nullopt, 128.0f}, {"private float", exact, 127.5f},
        {"private of 3 bytes", QByteArray(3, 1), 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m4a);
        ASSERT_TRUE(writeAudioFile(m4a, AudioFileKind::M4a, 0.3));
        {
            TagLib::MP4::File file(QFile::encodeName(m4a).constData());
            file.tag()->setTitle("t");
            file.tag()->setItem("tmpo", TagLib::MP4::Item(128));
            // Private values are stored as Base64 text, so the reader must decode them before it
            // can judge their length.
            if (c.privateBpm)
                file.tag()->setItem("----:com.MORVELLAN.QUVARA:BPM",
                    TagLib::MP4::Item(TagLib::StringList(TagLib::String(c.privateBpm->toBase64().constData()))));
            file.save();
        }
        EXPECT_EQ(read(m4a).bpm, c.expected);
    }

    // ASF in cover-only mode: danceability read, the key dropped without a waveform.
    const QString wma = folder + "/t.wma";
    ASSERT_TRUE(writeAudioFile(wma, AudioFileKind::Wma, 0.3));
    {
        TagLib::ASF::File file(QFile::encodeName(wma).constData());
        file.tag()->setTitle("t");
        file.tag()->setAttribute("QUVARA/DANCEABILITY", TagLib::String(QByteArray("1.5").toBase64().constData()));
        file.tag()->setAttribute("QUVARA/KEY", TagLib::String(QByteArray("3").toBase64().constData()));
        file.save();
    }
    const dj::AudioMediaInfo info = read(wma, true);
    EXPECT_EQ(info.danceability, 1.5f);
    EXPECT_EQ(info.key, -1);
}

TEST_F(TagReadersTest, SamplePackDescriptions)
{
    const QString packFolder = folder + "/pack";
    QDir().mkpath(packFolder);
    QImage(4, 4, QImage::Format_RGB32).save(packFolder + "/cover.png");
    // A real image outside the pack folder, so the refusal of "../outside.png" cannot be put down
    // to a missing file.
    QImage(4, 4, QImage::Format_RGB32).save(folder + "/outside.png");
    struct Case
    {
        const char* xml;
        bool cover;
        const char* title;
    };
    // A cover counts only when it lies in the pack's folder, but a refused cover does not cost the
    // title. The nested entities grow tenfold at each level: 10, 100, then 1000 characters.
    const Case cases[] = {
        {"<pack title=\"Pack\" bpm=\"124\" key=\"3\" cover-image=\"cover.png\"/>", true, "Pack"},
        {"<pack title=\"Up\" cover-image=\"../outside.png\"/>", false, "Up"},
        {"<pack title=\"Abs\" cover-image=\"/etc/passwd\"/>", false, "Abs"},
        {"<other title=\"No\"/>", false, ""},
        {"not xml at all", false, ""},
        {"<!DOCTYPE pack [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><pack title=\"&c;\"/>",
            false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const QString path = packFolder + "/default.djs";
        ASSERT_TRUE(writeBytes(path, c.xml));
        const dj::AudioMediaInfo coverOnly = read(path, true);
        EXPECT_EQ(!coverOnly.cover.isNull(), c.cover);
        // A null title marks the entity case, where only the cover is checked.
        if (c.title) {
            EXPECT_EQ(coverOnly.title, QString::fromLatin1(c.title));
        }
        // The cover belongs to cover-only mode, so a full read leaves it null even where the image
        // is valid.
        EXPECT_TRUE(read(path, false).cover.isNull());
    }
    const QString path = packFolder + "/default.djs";
    ASSERT_TRUE(writeBytes(path, "<pack title=\"Pack\" bpm=\"124\" key=\"3\"/>"));
    const dj::AudioMediaInfo info = read(path);
    EXPECT_EQ(info.bpm, 124.0f);
    EXPECT_EQ(info.path, QFileInfo(path).canonicalFilePath());
}

TEST_F(TagReadersTest, AcidTempo)
{
    // Builds one RIFF chunk: id, little-endian size, body. An odd body gets a padding byte that
    // the size does not count, so "abc" is stored with size 3 yet takes 12 bytes in all.
    const auto chunk = [](const char* id, const QByteArray& body) {
        QByteArray out(id, 4);
        out += le32(qint32(body.size()));
        out += body;
        if (body.size() % 2)
            out += char(0);
        return out;
    };
    // The tempo fills the last four bytes of the 24-byte body, at offset 20. A 4-byte body, as in
    // one case below, ends before it.
    const auto acidWith = [](float tempo) {
        QByteArray acid(24, 0);
        std::memcpy(acid.data() + 20, &tempo, 4);
        return acid;
    };
    const QByteArray acid = acidWith(128.0f);
    // The size covers the "WAVE" mark and the chunks, not the 8 bytes before it: with one 32-byte
    // acid chunk it is 36.
    const auto riff = [](const char* magic, const QByteArray& chunks) {
        return QByteArray(magic, 4) + le32(qint32(4 + chunks.size())) + QByteArray("WAVE") + chunks;
    };
    // A chunk header that claims 4 GiB less one byte and has no body. Added up in 32 bits, the
    // size plus its padding byte wraps to 0 and a reader would land on the acid chunk that
    // follows; the expected 0 rules that out.
    QByteArray huge("junk", 4);
    huge += QByteArray("\xff\xff\xff\xff", 4);
    struct Case
    {
        const char* what;
        QByteArray file;
        float tempo;
    };
    const Case cases[] = {
        {"after an odd-sized chunk", riff("RIFF", chunk("junk", "abc") + chunk("acid", acid)), 128.0f},
        {"first chunk", riff("RIFF", chunk("acid", acid)), 128.0f},
        {"no acid chunk", riff("RIFF", chunk("fmt ", QByteArray(16, 0))), 0.0f},
        {"RIFX", riff("RIFX", chunk("acid", acid)), 0.0f},
        {"RF64", riff("RF64", chunk("acid", acid)), 0.0f},
        {"size 0xFFFFFFFF", riff("RIFF", huge + chunk("acid", acid)), 0.0f},
        {"acid of 4 bytes", riff("RIFF", chunk("acid", QByteArray(4, 1))), 0.0f},
        // Tempos read from damaged chunks: only the range a tag may carry is believed.
        {"6.1e29", riff("RIFF", chunk("acid", acidWith(6.1e29f))), 0.0f},
        {"3.3e12", riff("RIFF", chunk("acid", acidWith(3.3e12f))), 0.0f},
        {"4.8e-36", riff("RIFF", chunk("acid", acidWith(4.8e-36f))), 0.0f},
        {"0.38", riff("RIFF", chunk("acid", acidWith(0.38f))), 0.0f},
        {"lowest", riff("RIFF", chunk("acid", acidWith(40.0f))), 40.0f},
        {"highest", riff("RIFF", chunk("acid", acidWith(300.0f))), 300.0f},
        {"just above", riff("RIFF", chunk("acid", acidWith(300.5f))), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder + "/acid.wav";
        ASSERT_TRUE(writeBytes(path, c.file));
        EXPECT_EQ(dj::audio::getWavAcidBpm(path), c.tempo);
    }
}
