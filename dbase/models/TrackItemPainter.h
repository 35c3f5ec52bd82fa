#pragma once

#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>

class QPainter;
class QPalette;
class QRect;

namespace dj::dbase {

class StyledCellCache;

// A drawn cell of the track table (rating stars, a cover or preview, an icon, a key name
// in its colour), carried in the model's cell data and drawn by the delegate and editor.
class TrackItemPainter
{
public:
    enum EditMode : int {
        Stars = 0,
        Level = 1,
        Text = 2,
        SmoothImage = 3,
        ColouredText = 4,
        Centred = 5,
        Image = 6,
        Centred7 = 7,
        Centred8 = 8,
        Centred9 = 9,
    };

    static constexpr int kStarPixels = 16;

    // The value a cell gives when it holds no painter: no star of five.
    TrackItemPainter() = default;
    TrackItemPainter(int starCount, int maxStarCount, int level, QString imagePath, QString text);
    TrackItemPainter(QColor colour, QString colouredText);
    explicit TrackItemPainter(QImage image);
    TrackItemPainter(QImage image, QString centredText);

    // The painter a QVariant holds, or the default value.
    static TrackItemPainter fromVariant(const QVariant& value);

    // With texts, the texts of the cell are laid out once across repaints.
    void paint(QPainter* painter, const QRect& rect, const QPalette& palette, int mode, StyledCellCache* texts = nullptr) const;
    QSize sizeHint() const;

    int starCount() const { return m_starCount; }
    int maxStarCount() const { return m_maxStarCount; }
    void setStarCount(int count) { m_starCount = count; }
    void setMaxStarCount(int count) { m_maxStarCount = count; }
    int level() const { return m_level; }
    const QString& text() const { return m_text; }
    const QImage& image() const { return m_image; }
    const QColor& colour() const { return m_colour; }
    const QString& colouredText() const { return m_colouredText; }
    const QString& centredText() const { return m_centredText; }

private:
    int m_starCount = 0;
    int m_maxStarCount = 5;
    int m_level = 0;
    QString m_imagePath;
    QString m_text;
    QImage m_image;
    QColor m_colour;
    QString m_colouredText;
    QString m_centredText;
};

} // namespace dj::dbase

Q_DECLARE_METATYPE(dj::dbase::TrackItemPainter)
