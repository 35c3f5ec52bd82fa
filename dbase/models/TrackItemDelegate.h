#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>
#include <memory>
#include <utility>

namespace dj::dbase {

class StyledCellCache;

// Progress of a row being processed, keyed by its path: (style, percent). Style 0 draws
// the analysis bar, any other style the download pattern and bar.
using ProgressRows = QHash<QString, std::pair<int, float>>;

// Draws and edits the track table's cells: row backgrounds, drop markers, progress bars,
// the grid, and the cells the model hands over as painter values.
class TrackItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    TrackItemDelegate(QWidget* parent, int highlightedRow, QColor highlight, int channel, bool style);
    ~TrackItemDelegate() override;

    void setFont(const QFont& font) { m_font = font; }
    bool setRowUnderDrag(int row);
    bool setRowAboveDrag(int row);
    int rowUnderDrag() const { return m_rowUnderDrag; }
    int rowAboveDrag() const { return m_rowAboveDrag; }
    void setAlternatingRowColor(const QString& colour);
    // Even rows get the alternating colour only while this is set (it starts set).
    void setAlternatingRows(bool on) { m_alternatingRows = on; }
    bool alternatingRows() const { return m_alternatingRows; }
    void updateProgressRows(const ProgressRows* rows, int progressWidth);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

signals:
    void setTag(QModelIndex index, QString text) const;

public slots:
    void commitAndCloseEditor();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The fixed colours of the row backgrounds and grid in the theme and palette in force.
    struct Colours
    {
        bool light = false;
        bool alternatePalette = false;
        bool valid = false;
        QColor base;
        QColor surface;
        QColor text;
        QColor greyed;
        QColor selection;
        QColor marker;
        QColor grid;
    };

    void followTheme() const;
    QColor fixed(const char* name) const;
    const Colours& colours() const;

    QFont m_font;
    int m_highlightedRow = -1;
    mutable QColor m_highlight;
    int m_channel = 0;
    bool m_style = false;
    int m_progressWidth = 0;
    const ProgressRows* m_progressRows = nullptr;
    bool m_themeAtConstruction = false;
    mutable bool m_currentTheme = false;
    mutable QString m_alternatingColour;
    mutable QColor m_alternatingColourValue;
    mutable Colours m_colours;
    std::unique_ptr<StyledCellCache> m_cells;
    bool m_alternatingRows = true;
    int m_rowUnderDrag = -1;
    int m_rowAboveDrag = -1;
};

} // namespace dj::dbase
